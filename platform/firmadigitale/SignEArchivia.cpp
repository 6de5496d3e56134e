/*
 * Signs files with a store certificate and can also file the results in an archive folder, keeping
 * the session in the object: whether it is open, the Signer in use, the archive settings and the
 * last error. ApriDispositivo must succeed before either signing call, and archiving needs
 * SetArchivio too. Both calls get the key through signer and write the .p7s through sign;
 * FirmaEArchivia then copies the pieces to a free name from ArchivePath.
 */
#include "SignEArchivia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Cms.h"
#include "Prompter.h"

namespace firmadigitale {

// For type "Fatture", 5 March 2024 and "doc.pdf" the path is Fatture/2024/20240305_doc.pdf under
// folder, or 20240305_doc_1.pdf if that exists. The number goes before the complete suffix, so
// "a.tar.gz" becomes "20240305_a_1.tar.gz", and it is built from the original name each time, so
// numbers do not pile up.
QString ArchivePath(const QString& folder, const QString& tipo, const QDate& data, const QString& fileName) {
  const QString dir = QDir(folder).filePath(tipo + QLatin1Char('/') + QString::number(data.year()));
  const QString base = data.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + fileName;
  QString candidate = QDir(dir).filePath(base);
  const QFileInfo fi(base);
  for (int n = 1; QFileInfo::exists(candidate); ++n) {
    const QString suffix = fi.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + fi.completeSuffix();
    candidate = QDir(dir).filePath(fi.baseName() + QStringLiteral("_%1").arg(n) + suffix);
  }
  return candidate;
}

void TSignEArchivia::SetArchivio(const QString& folder, const QString& idCert, int) {
  m_folder = folder;
  m_idArchivio = idCert;
}

bool TSignEArchivia::ApriDispositivo(const QString& idCert) {
  m_error.clear();
  m_signer.reset();
  if (idCert.isEmpty()) {
    // The certificate is named later (FirmaSolo): the store must hold one.
    m_opened = !ListCertificates().isEmpty();
    if (!m_opened) m_error = QStringLiteral("Nessun certificato presente");
    return m_opened;
  }
  // With an id the key is opened right away, so a password prompt or a wrong password shows up
  // here and not at the first signature.
  m_opened = signer(idCert);
  return m_opened;
}

// Keeps the Signer already held when the id is empty or matches it, so that a password is not
// asked again for each file. Another id replaces it, and if that fails no Signer is held.
bool TSignEArchivia::signer(const QString& idCert) {
  if (m_signer && (idCert.isEmpty() || m_signer->id.compare(idCert, Qt::CaseInsensitive) == 0)) return true;
  m_signer = OpenFromStore(idCert, m_error);
  return m_signer != nullptr;
}

// Dereferences m_signer, so signer must have returned true first; both callers ensure this with
// their short-circuit test.
bool TSignEArchivia::sign(const QString& file) {
  const QByteArray sig = SignFileDetached(file, *m_signer, m_error);
  return !sig.isEmpty() && WriteFileAtomic(file + QStringLiteral(".p7s"), sig, m_error);
}

bool TSignEArchivia::FirmaSolo(const QString& file, const QString& idCert, int) {
  m_error.clear();
  if (!m_opened) {
    m_error = QStringLiteral("Dispositivo di firma non aperto");
    return false;
  }
  return signer(idCert) && sign(file);
}

bool TSignEArchivia::FirmaEArchivia(const QString& file, const QString& parametri, const QString& tipo,
                                    const QDate& data) {
  m_error.clear();
  if (!m_opened) {
    m_error = QStringLiteral("Dispositivo di firma non aperto");
    return false;
  }
  if (m_folder.isEmpty()) {
    m_error = QStringLiteral("Cartella di archiviazione non impostata");
    return false;
  }
  if (!QFileInfo::exists(file)) {
    m_error = QStringLiteral("File non trovato ") + file;
    return false;
  }
  // The signature is written beside the source file before anything is archived, and it stays
  // there if a later step fails.
  if (!signer(m_idArchivio) || !sign(file)) return false;
  const QString target = ArchivePath(m_folder, tipo.isEmpty() ? QStringLiteral("Altri_Documenti") : tipo, data,
                                     QFileInfo(file).fileName());
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    m_error = QStringLiteral("Impossibile creare la cartella ") + QFileInfo(target).absolutePath();
    return false;
  }
  const QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + parametri.toUtf8() +
                         QByteArrayLiteral("\r\n");
  // QFile::copy refuses to overwrite, hence the free name sought above. The .xml comes last and is
  // written atomically, so a failure leaves none behind and only the two copies need removing.
  if (!QFile::copy(file, target) || !QFile::copy(file + QStringLiteral(".p7s"), target + QStringLiteral(".p7s")) ||
      !WriteFileAtomic(target + QStringLiteral(".xml"), xml, m_error)) {
    // An archive copy without its pieces is no archive copy.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".p7s"));
    // QFile::copy sets no message here, whereas WriteFileAtomic has already set its own.
    if (m_error.isEmpty()) m_error = QStringLiteral("Impossibile archiviare il file ") + file;
    return false;
  }
  return true;
}

// Dropping the Signer frees the key. The archive settings go too, so SetArchivio must be called
// again after reopening.
void TSignEArchivia::Chiudi() {
  m_signer.reset();
  m_opened = false;
  m_folder.clear();
  m_idArchivio.clear();
}

// Returns false both on cancel and on failure; after a cancel or a blank name m_error is empty,
// which tells the two apart.
bool TSignEArchivia::CreaCertificato(QString& idCert) {
  idCert.clear();
  m_error.clear();
  QString nome;
  if (!ui::inputQuery(QStringLiteral("Nuovo certificato"), QStringLiteral("Titolare del certificato (nome e cognome)"),
                      nome) ||
      nome.trimmed().isEmpty())
    return false;
  QString password;
  if (!ui::passwordQuery(QStringLiteral("Nuovo certificato"),
                         QStringLiteral("Password del certificato (vuota: nessuna password)"), password))
    return false;
  idCert = CreateSelfSigned(nome.trimmed(), password, m_error);
  return !idCert.isEmpty();
}

}  // namespace firmadigitale

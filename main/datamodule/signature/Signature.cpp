/*
 * Signs stored files and PDFs through a library loaded on first use, or through the Wacom device
 * for PDFs when that is selected. A stored path is first turned into an existing local file by
 * localFile, then signed, and for an FTP file the detached signature is sent back to the store.
 * Only after that do the callers that keep a row write its digest and signed mark, so a failure on
 * the way leaves the row as it was. Entry points load the library before they use its function
 * pointers, and settings and rows are reached through the context.
 */
#include "Signature.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "Alias.h"
#include "FbDatabase.h"
#include "DMCltFields.h"
#include "Ftp.h"
#include "LmError.h"
#include "LogFile.h"
#include "OnDemandLibrary.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "RecOp.h"
#include "SignatureContext.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"
#include "Folders.h"

// Read by the first LoadSignatureLibrary call of an object; changing it later has no effect on
// that object, because the outcome is kept.
const char* TSignature::LibraryFile = firmadigitale::LibraryFile;

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("firma")); }

// The hourglass for the length of a call.
struct WaitCursor {
  // The override cursor exists only in a GUI application, so both ends make the same test and each
  // cursor set is matched by one restore.
  WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
  }
};

// The signing object, released in every case.
struct Object {
  // Takes over the object returned by m_get and gives it back with Release. Where a WaitCursor is
  // declared after it, the cursor is restored first and the object released last.
  explicit Object(ISignEArchivia* o) : p(o) {}
  ~Object() {
    if (p) p->Release();
  }
  ISignEArchivia* operator->() const { return p; }
  ISignEArchivia* p;
};

// Looks at the last suffix without regard to case: "a.PDF" is a PDF, "a.pdf.p7s" is not.
bool isPdf(const QString& f) { return QFileInfo(f).suffix().toLower() == QLatin1String("pdf"); }

// Gives 0 for a missing, closed or empty dataset and for a column it does not have, so callers
// need no checks of their own.
double amount(ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() && !d->isEmpty() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f ? f->asFloat() : 0.0;
}

}  // namespace

// m_dm refers to the object m_context owns. This relies on m_context being declared before m_dm in
// the class, since members are initialised in declaration order.
TSignature::TSignature(std::unique_ptr<TSignatureContext> context) : m_context(std::move(context)), m_dm(*m_context) {}
// Defined here, where the context and library classes are complete; the unique_ptr members need
// that to delete them.
TSignature::~TSignature() = default;

// m_handle holds the state: 0 not tried yet, 1 loaded, -1 failed. Any value but 0 is returned at
// once, so a failure is logged and shown a single time per object.
int TSignature::LoadSignatureLibrary() {
  if (m_handle != 0) return m_handle;
  m_lib = std::make_unique<loader::OnDemandLibrary>(LibraryFile, loader::OnDemandLibrary::Suite);
  // This entry point alone decides success. The ones resolved further down are optional, and the
  // methods that use them test the pointer first.
  if (!m_lib->resolve("GetSignEArchivia", m_get)) {
    m_handle = -1;
    logLine(m_lib->error());
    ui::messageDlg(QStringLiteral("Impossibile caricare la dll per la firma digitale (QSFirmaDigitale.dll)"),
                   ui::Kind::Information, {ui::Button::Ok}, ui::Button::Ok, QStringLiteral("Errore"));
    return m_handle;
  }
  m_lib->resolve("GetHashFileSHA256", m_hash);
  m_lib->resolve("SelezionaCertificato", m_select);
  m_lib->resolve("SalvaCertificatopfx", m_savePfx);
  m_lib->resolve("SelezionaCommonName", m_commonName);
  if (m_hash) {
    // The thumbnails check their fingerprints from now on.
    GetHashFileSHA256Fn hash = m_hash;
    // The lambda keeps a copy of the function pointer and not this object, so the hasher does not
    // reach back into TSignature.
    m_dm.SetFileHasher([hash](const QString& f) { return hash(f); });
  }
  m_handle = 1;
  return m_handle;
}

bool TSignature::Wacom() const { return m_dm.QuorDevice().UseWacom; }

QString TSignature::Impostazione(const char* column) const {
  const QString own = FieldText(m_dm.DataFileSettings(), column);
  return own.isEmpty() ? FieldText(m_dm.ChartSettings(), column) : own;
}

// The first character picks the route: "-" is fetched from the FTP store, "+" or ":" is an alias
// to resolve, anything else is already a path. Exceptions from the fetch or the alias lookup pass
// through to the caller.
TSignature::TLocal TSignature::localFile(const QString& ffile) {
  TLocal out;
  out.stored = ffile;
  if (ffile.startsWith(QLatin1Char('-'))) {
    out.ftp = true;
    out.local = m_dm.RecuperaFileImgDoc(ffile);
  } else if (ffile.startsWith(QLatin1Char('+')) || ffile.startsWith(QLatin1Char(':'))) {
    out.local = m_dm.AliasToPath(ffile);
  } else {
    out.local = ffile;
  }
  out.local = settings::nativePath(out.local);
  // An empty local path is the one sign of a missing file that callers test; stored and ftp stay
  // filled in.
  if (out.local.isEmpty() || !QFileInfo::exists(out.local)) out.local.clear();
  return out;
}

// For a local or alias file there is nothing to send and the answer is true. For an FTP file the
// signature of "x.pdf" is expected beside the local copy as "x.pdf.p7s" and goes to the remote
// path with the same ending.
bool TSignature::uploadSignature(const TLocal& file) {
  // The store keeps the signature beside its file: the local copy's ".p7s" goes
  // with the temporary files.
  if (!file.ftp) return true;
  const QString sig = file.local + QStringLiteral(".p7s");
  try {
    net::FtpClient& ftp = m_dm.FtpStoreClient();
    // A connection that was already open belongs to someone else and is left open; one opened here
    // is closed after the upload.
    const bool was = ftp.connected();
    if (!was) m_dm.ConnettiServerFtp(ftp);
    ftp.put(sig, stored::RemotePath(file.stored) + QStringLiteral(".p7s"));
    if (!was) m_dm.DisconnettiServerFtp();
  } catch (const std::exception& e) {
    // A signature that did not reach the store counts as no signature: the local one is deleted
    // and false keeps the callers from marking the row.
    logLine(QStringLiteral("Firma di %1 non inviata all'archivio FTP: %2").arg(file.stored, QString::fromUtf8(e.what())));
    ui::error(QStringLiteral("Impossibile inviare la firma del file all'archivio FTP: il file non risulta firmato"));
    QFile::remove(sig);
    return false;
  }
  QFile::remove(sig);
  return true;
}

// Collects values from whatever rows are current and changes nothing. Without an open invoice row
// the invoice fields stay as a new TParametriFirma has them, and the document fields likewise.
TParametriFirma TSignature::ParametriCorrenti(const QString& tipo) const {
  TParametriFirma p;
  p.tipo = tipo;
  p.pazienteCaricato = m_dm.CurId() > 0;
  ds::DataSet* fat = m_dm.Invoices();
  if (fat && fat->active() && !fat->isEmpty()) {
    p.cognome = FieldText(fat, "cognome");
    p.nome = FieldText(fat, "nome");
    p.cf = FieldText(fat, "CF");
    p.numero = FieldText(fat, "NUMERO");
    p.data = fat->fieldByName(QStringLiteral("DATA")).asDate();
    p.importo = amount(fat, "IMPORTO");
    p.importoTasse = amount(fat, "IMPORTO_TASSE");
    p.importoIva = amount(fat, "IMPORTOIVA");
    p.importoRa = amount(fat, "IMPORTORA");
  }
  p.cfBersani = FieldText(m_dm.PatientRow(), "CF_BERSANI");
  p.allCog = FieldText(m_dm.PatientRow(), "ALL_COG");
  p.cfPaziente = FieldText(m_dm.PatientRow(), "CF");
  if (m_dm.StoredDocuments()->active() && !m_dm.StoredDocuments()->isEmpty()) {
    p.docTipo = FieldText(m_dm.StoredDocuments(), "TIPO");
    p.docTitolo = FieldText(m_dm.StoredDocuments(), "TITOLO");
  }
  p.oggi = QDate::currentDate();
  return p;
}

// Signs one local file and files it in the signed folder. The device must be opened first, then
// the archive set, then the file signed. Returns true only when the upload for an FTP file
// succeeded as well.
bool TSignature::archive(const TLocal& file, const TParametriFirma& params) {
  // Needed even though dofirmafile loads the library: with a Wacom device it skips that step, and
  // a file that is not a PDF still arrives here.
  if (LoadSignatureLibrary() < 0) return false;
  Object sign(m_get());
  WaitCursor wait;
  // Impostazione looks in the data file's settings before the clinic's, so that dataset has to be
  // open before the folder and subject are read.
  if (!m_dm.DataFileSettings()->active()) m_dm.DataFileSettings()->open();
  const QString folder = Impostazione("SIGNED_FOLDER");
  const QString subject = Impostazione("SIGNED_SUBJECT");
  if (!sign->ApriDispositivo(subject)) {
    logLine(QStringLiteral("Dispositivo di firma non trovato: %1").arg(sign->UltimoErrore()));
    ui::showMessage(QStringLiteral("Dispositivo di firma non trovato"));
    return false;
  }
  const TArchiviazione a = ParametriArchiviazione(params);
  sign->SetArchivio(folder, subject, 1);
  const bool ok = sign->FirmaEArchivia(file.local, a.xml, a.tipo, QDate::currentDate());
  // The error text is copied before Chiudi, so it does not depend on what closing the device does
  // to it.
  const QString why = sign->UltimoErrore();
  sign->Chiudi();
  if (!ok) {
    logLine(QStringLiteral("Firma di %1 non riuscita: %2").arg(file.local, why));
    ui::error(QStringLiteral("Firma digitale non riuscita: ") + why);
    return false;
  }
  return uploadSignature(file);
}

// Chooses the device. Wacom handles PDFs only; other files, and all files without Wacom, go to
// archive. An empty or missing file gives false without a message.
bool TSignature::dofirmafile(const QString& ffile, const QString& tipo) {
  if (ffile.isEmpty()) return false;
  const bool wacom = Wacom();
  if (!wacom && LoadSignatureLibrary() < 0) return false;
  // Tested on the stored name before localFile, so nothing is downloaded for a file that will be
  // refused.
  if (wacom && ffile.startsWith(QLatin1Char('-')) && isPdf(ffile))
    throw lm::Error(QStringLiteral("Ftp non supporta la firma con software Wacom"));
  const TLocal file = localFile(ffile);
  if (file.local.isEmpty()) return false;
  if (wacom && isPdf(file.local)) {
    const bool lettere = m_dm.PrintKind() == QLatin1String("Lettere") && m_dm.StoredDocuments()->active();
    // The reason shown is the document title while letters are printed, otherwise the kind: tipo
    // "Fatturazione" gives "Firma Fatturazione".
    const QString reason = QStringLiteral("Firma ") + (lettere ? FieldText(m_dm.StoredDocuments(), "TITOLO") : tipo);
    const QString signer = FieldText(m_dm.PatientRow(), "NOME") + QLatin1Char(' ') + FieldText(m_dm.PatientRow(), "COGNOME");
    m_dm.QuorDevice().FirmaWacom(file.local, signer, reason);
    return true;
  }
  return archive(file, ParametriCorrenti(tipo));
}

// Signs without archiving. A missing file, a missing device or a failed signature throws; false is
// left for a library that did not load or a failed upload.
bool TSignature::dofirmafileSolo(const QString& ffile) {
  if (LoadSignatureLibrary() < 0) return false;
  const TLocal file = localFile(ffile);
  if (file.local.isEmpty()) throw lm::Error(QStringLiteral("File non trovato ") + ffile);
  Object sign(m_get());
  WaitCursor wait;
  if (!sign->ApriDispositivo(QString())) {
    logLine(QStringLiteral("Dispositivo di firma non trovato: %1").arg(sign->UltimoErrore()));
    throw lm::Error(QStringLiteral("Dispositivo di firma non trovato"));
  }
  if (!m_dm.DataFileSettings()->active()) m_dm.DataFileSettings()->open();
  if (!sign->FirmaSolo(file.local, Impostazione("SIGNED_SUBJECT"), 1)) {
    logLine(QStringLiteral("Firma di %1 non riuscita: %2").arg(file.local, sign->UltimoErrore()));
    throw lm::Error(QStringLiteral("Firma digitale non riuscita: ") + sign->UltimoErrore());
  }
  return uploadSignature(file);
}

// A null result means that no digest is available, and callers store it as it is. That covers PDFs
// under Wacom, a library without the hash function, a file that is missing or cannot be fetched,
// and an empty digest. No exception from localFile gets out.
QVariant TSignature::FileHashSha256(const QString& path) {
  if (Wacom() && isPdf(path)) return {};
  if (LoadSignatureLibrary() < 0 || !m_hash) return {};
  TLocal file;
  try {
    file = localFile(path);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Impronta di %1 non calcolata: %2").arg(path, QString::fromUtf8(e.what())));
    return {};
  }
  if (file.local.isEmpty()) return {};
  const QString digest = m_hash(file.local);
  return digest.isEmpty() ? QVariant() : QVariant(digest);
}

// Signs a document or image chosen by its ids instead of the current rows. Images (idtipo 10) are
// looked up through ds by its two parameters; for other kinds dsdocupdate must already stand on
// the document's row, and ds may hold the invoice.
bool TSignature::dofirmafiledaIdDoc(int iddoc, int idxdb, int codiceCliente, int idtipo, ds::SqlDataSet* ds,
                                    ds::SqlDataSet* dsdocupdate) {
  // The signing folder and subject come from the current data file, so the document's own file has
  // to be current before archive reads them. It stays current afterwards.
  if (m_dm.CurIdFile() != idxdb) m_dm.SetCurIdFile(idxdb);
  // The patient's registry values for the parameters, read without moving the current patient.
  TParametriFirma p = ParametriCorrenti(QString());
  {
    db::Query q(m_dm.DataFile(idxdb), m_dm.DataFileTransaction(idxdb));
    // the full name is the registry's calculated ALL_COG, made here from its columns
    q.setSQL(QStringLiteral("select COGNOME, NOME, CONIUGE, CF, CF_BERSANI from ANAGRAFICA where CODICE_CLIENTE = :c"));
    q.bind(QStringLiteral("c"), codiceCliente);
    q.execute();
    const bool found = q.next();
    // Gives an empty string when the patient was not found, so the values of the current patient,
    // read just above, are replaced in either case.
    auto text = [&](const char* c) { return found ? q.variant(q.columnIndex(QString::fromLatin1(c))).toString().trimmed() : QString(); };
    p.allCog = found ? PatientFullName(text("COGNOME"), text("NOME"), text("CONIUGE")) : QString();
    p.cfPaziente = text("CF");
    p.cfBersani = text("CF_BERSANI");
  }
  // Call it only after a successful signature and with the row's dataset still open. The digest is
  // computed before edit, and commitRetaining makes the change permanent while keeping the
  // transaction usable.
  auto mark = [this](ds::SqlDataSet* row, const QString& file) {
    const QVariant hash = FileHashSha256(file);
    row->edit();
    row->fieldByName(QStringLiteral("HASH")).setValue(hash);
    row->fieldByName(QStringLiteral("SIGNED")).setAsString(QStringLiteral("1"));
    row->post();
    if (row->transaction()) row->transaction()->commitRetaining();
  };
  if (idtipo == 10) {
    const QString mode = FieldText(m_dm.ChartSettings(), "SIGNED_IMG");
    // "1" signs the image alone and leaves its row untouched; "2" signs, archives and marks the
    // row. Any other value means that image signing is off.
    if (mode != QLatin1String("1") && mode != QLatin1String("2"))
      throw lm::Error(QStringLiteral("Firma digitale delle imagini non è abilitata"));
    ds->close();
    ds->paramByName(QStringLiteral("codice_cliente")).setValue(codiceCliente);
    ds->paramByName(QStringLiteral("iddoc")).setValue(iddoc);
    ds->open();
    // Copied out of the row because ds is closed before the name is used again in the error text
    // and in dofirmafileSolo.
    const QString stored = FieldText(ds, "EXTFILE");
    const TLocal file = localFile(stored);
    if (file.local.isEmpty()) {
      ds->close();
      throw lm::Error(QStringLiteral("File non trovato ") + stored);
    }
    if (mode == QLatin1String("1")) {
      ds->close();
      return dofirmafileSolo(stored);
    }
    // ParametriArchiviazione has no branch for this kind, so images are archived under
    // "Altri_Documenti" with Tipo "Immagini".
    p.tipo = QStringLiteral("Immagini");
    p.pazienteCaricato = false;
    if (!archive(file, p)) {
      ds->close();
      return false;
    }
    mark(ds, stored);
    ds->close();
    return true;
  }
  const QString tipo = idtipo == 5 ? QStringLiteral("Fatture_passive")
                       : idtipo == 1 ? QStringLiteral("Fatturazione")
                       : idtipo == 0 ? QStringLiteral("Lettere")
                                     : QStringLiteral("Altro");
  p.tipo = tipo;
  if ((idtipo == 1 || idtipo == 5) && ds && ds->active() && !ds->isEmpty()) {
    p.cognome = FieldText(ds, "cognome");
    p.nome = FieldText(ds, "nome");
    p.cf = FieldText(ds, "CF");
    p.numero = FieldText(ds, "NUMERO");
    p.data = ds->fieldByName(QStringLiteral("DATA")).asDate();
    p.importo = amount(ds, "IMPORTO");
    p.importoTasse = amount(ds, "IMPORTO_TASSE");
    p.importoIva = amount(ds, "IMPORTOIVA");
    p.importoRa = amount(ds, "IMPORTORA");
  }
  // Decides the layout of an invoice's parameters: with a code above 0 the amounts are listed,
  // with 0 or less just the patient and document data.
  p.pazienteCaricato = codiceCliente > 0;
  p.docTipo = FieldText(dsdocupdate, "TIPO");
  p.docTitolo = FieldText(dsdocupdate, "TITOLO");
  const QString link = FieldText(dsdocupdate, "LINK");
  const TLocal file = localFile(link);
  bool ok = false;
  if (!file.local.isEmpty() && archive(file, p)) {
    mark(dsdocupdate, link);
    ok = true;
  }
  // Closed after success and failure alike; the caller must open it again before the next
  // document.
  dsdocupdate->close();
  return ok;
}

// Signs source into destination with the certificate set up in the digital forms' settings. False
// also means that signing is switched off there, which is not logged.
bool TSignature::doFirmapdf(const QString& source, const QString& destination, const QString& reason,
                            const QString& patient) {
  if (LoadSignatureLibrary() < 0) return false;
  ds::SqlDataSet* row = m_dm.DigitalForms();
  if (!row->active()) row->open();
  const QJsonObject settings =
      QJsonDocument::fromJson(row->isEmpty() ? QByteArray() : row->fieldByName(QStringLiteral("STRUCT_1")).asBytes())
          .object();
  // An empty row or unreadable JSON gives an empty object and ends here, so the certificate column
  // below is read only when a row exists.
  if (!settings.value(QStringLiteral("FirmaDigitale")).toBool()) return false;
  const QString idCert = settings.value(QStringLiteral("IDCert")).toString();
  // Both conditions are needed: with CertCA true but IDCert empty, the certificate stored in
  // STRUCT_2 is used and the id is passed as empty.
  const bool fromStore = settings.value(QStringLiteral("CertCA")).toBool() && !idCert.isEmpty();
  const QByteArray cert = fromStore ? QByteArray() : row->fieldByName(QStringLiteral("STRUCT_2")).asBytes();
  Object sign(m_get());
  WaitCursor wait;
  const bool ok = sign->FirmaPdf(source, destination, reason, patient, cert,
                                 settings.value(QStringLiteral("CertPassw")).toBool(), fromStore ? idCert : QString());
  if (!ok) logLine(QStringLiteral("Pdf %1 non firmato: %2").arg(source, sign->UltimoErrore()));
  return ok;
}

QString TSignature::SelectCertificato() {
  if (LoadSignatureLibrary() < 0 || !m_select) return {};
  WaitCursor wait;
  return m_select();
}

bool TSignature::doSaveCertPfx(const QString& idCert, ds::DataSet* dataSet, const QString& fieldName) {
  if (LoadSignatureLibrary() < 0 || !m_savePfx) return false;
  WaitCursor wait;
  return m_savePfx(idCert, dataSet, fieldName);
}

// Returns whatever id the library filled in. A failure without an error text shows no box.
QString TSignature::doCreaCertificato() {
  if (LoadSignatureLibrary() < 0) return {};
  Object sign(m_get());
  QString id;
  if (!sign->CreaCertificato(id) && !sign->UltimoErrore().isEmpty())
    ui::error(QStringLiteral("Certificato non creato: ") + sign->UltimoErrore());
  return id;
}

QString TSignature::doselezionaCommonName(const QString& idCert) {
  if (LoadSignatureLibrary() < 0 || !m_commonName) return {};
  return m_commonName(idCert);
}

void TSignature::doverificafile(const QString&, bool) {
  ui::showMessage(QStringLiteral("Devo ricercare il file nell'elenco di archiviazione e mostrare la validità della firma"));
}

// True means that the operator was found, not that a picture was loaded: with a null FIRMA the
// image is left as it was. An empty strop stands for the logged operator. The search moves the
// current row of the operators' dataset.
bool TSignature::CaricaFirmaMedico(QImage& image, const QString& strop) {
  const QString code = strop.isEmpty() ? m_dm.RecOpState().Sigla : strop;
  if (code.isEmpty()) return false;
  try {
    ds::SqlDataSet* ops = m_dm.Operators();
    if (!ops->active()) ops->open();
    if (!ops->locate(QStringLiteral("SIGLA"), code)) return false;
    ds::Field* f = ops->findField(QStringLiteral("FIRMA"));
    if (f && !f->isNull()) image.loadFromData(f->asBytes());
    return true;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Firma dell'operatore %1 non caricata: %2").arg(code, QString::fromUtf8(e.what())));
    return false;
  }
}

// Works on the open supplier-invoice dialog's document when it offers one, else on the data
// module's. Missing rights or a dialog without a file throw; no row, no link or a "no" to the
// question ends quietly.
void TSignature::ActionFirmaIBDocExecute() {
  if (!m_dm.CanMeFirm()) throw lm::Error(QStringLiteral("Utente non abilitato alla firma digitale"));
  if (m_fatForn && !m_fatForn->HasFile()) throw lm::Error(QStringLiteral("Documento mancante"));
  ds::SqlDataSet* doc = m_fatForn && m_fatForn->DocDataSet() ? m_fatForn->DocDataSet() : m_dm.StoredDocuments();
  if (!doc->active() || doc->isEmpty()) return;
  const QString link = FieldText(doc, "LINK");
  if (link.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Vuoi apporre la firma digitale al documento?"), ui::Button::Yes)) return;
  const QString tipo = FieldText(doc, "IDTIPO") == QLatin1String("5") ? QStringLiteral("Fatture_passive") : QString();
  if (!dofirmafile(link, tipo)) return;
  // Taken after signing and before edit, so the row is not left in edit mode while the file is
  // fetched and read.
  const QVariant hash = FileHashSha256(link);
  doc->edit();
  doc->fieldByName(QStringLiteral("SIGNED")).setAsString(QStringLiteral("1"));
  doc->fieldByName(QStringLiteral("HASH")).setValue(hash);
  doc->post();
  if (m_fatForn) m_fatForn->DocumentoFirmato();
  if (!Wacom())
    ui::messageDlg(QStringLiteral("Operazione di Firma terminata con successo"), ui::Kind::Information, {ui::Button::Ok},
                   ui::Button::Ok, QStringLiteral("Firma digitale"));
}

// The bound command keeps a pointer to this object, which must therefore live as long as the
// command can be triggered.
void TSignature::Wire() {
  m_dm.Action(QStringLiteral("ActionFirmaIBDoc"))->setText(QStringLiteral("Firma"));
  m_dm.BindCommand("ActionFirmaIBDoc", [this] { ActionFirmaIBDocExecute(); });
  // Signing an image (TImgFirmaDlg) is bound with the image commands.
  m_dm.Action(QStringLiteral("ActionImgSign"))->setText(QStringLiteral("Gestione Firma Digitale e/o impronta file"));
}

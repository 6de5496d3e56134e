#pragma once
// The digital-signature library libQSFirmaDigitale.so as its callers see it:
// the signing object's operations and the exported functions, looked up by name
// after the library was opened. Callers include this header only; they never
// link the library.
#include <QDate>
#include <QString>

namespace ds {
class DataSet;
}

// One signing sequence: ApriDispositivo, then SetArchivio, FirmaEArchivia,
// Chiudi; or ApriDispositivo, then FirmaSolo. Freed with Release().
class ISignEArchivia {
public:
  // Archive folder and certificate for FirmaEArchivia; flag 1: sign as well as archive.
  virtual void SetArchivio(const QString& folder, const QString& idCert, int flag) = 0;
  // Signs file (detached signature file + ".p7s") and copies file, signature and
  // parameters into the archive folder. False when nothing was signed.
  virtual bool FirmaEArchivia(const QString& file, const QString& parametri, const QString& tipo,
                              const QDate& data) = 0;
  // Signs file only: file + ".p7s" beside it. False when nothing was signed.
  virtual bool FirmaSolo(const QString& file, const QString& idCert, int flag) = 0;
  virtual void Chiudi() = 0;
  // Finds the certificate (empty: the one certificate of the store) and its key,
  // asking the key's password through the prompter. False: not found, or the
  // password was wrong or not given.
  virtual bool ApriDispositivo(const QString& idCert) = 0;
  // A new self-signed certificate in the store; idCert receives its identifier,
  // empty when the user cancelled.
  virtual bool CreaCertificato(QString& idCert) = 0;
  // Signs source into destination inside the PDF. certificato: a PKCS #12 file's
  // bytes (empty: idCert of the store); password: the certificate has one.
  virtual bool FirmaPdf(const QString& source, const QString& destination, const QString& motivo,
                        const QString& firmatario, const QByteArray& certificato, bool password,
                        const QString& idCert) = 0;
  // Why the last operation failed ("" after a success).
  virtual QString UltimoErrore() const = 0;
  virtual void Release() = 0;

protected:
  virtual ~ISignEArchivia() = default;
};

// The exports, by name.
extern "C" {
using GetSignEArchiviaFn = ISignEArchivia* (*)();
using GetHashFileSHA256Fn = QString (*)(const QString& path);        // "" when the file cannot be read
using SelezionaCertificatoFn = QString (*)();                         // "" when cancelled
using SalvaCertificatopfxFn = bool (*)(const QString& idCert, ds::DataSet* dataSet, const QString& fieldName);
using SelezionaCommonNameFn = QString (*)(const QString& idCert);
}

namespace firmadigitale {
// File name of the library in the program's folder.
inline constexpr const char* LibraryFile = "libQSFirmaDigitale.so";
}  // namespace firmadigitale

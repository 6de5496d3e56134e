#pragma once
// TSignature: the data module's side of digital signatures. It opens the
// signature library (libQSFirmaDigitale.so) from the program's folder on first
// use and keeps it, signs stored files (sign only, sign and archive), computes
// their digests, signs documents and images of any patient, and serves the
// certificate calls of the settings pages. TDMClt holds one and forwards the
// names the program knows (dofirmafile, FileHashSha256 ...); what the gateway reads
// of the data module comes through a TSignatureContext (SignatureContext.h).
// A failed signature reports false and changes no row.
#include <QString>
#include <QVariant>
#include <memory>

#include "QSFirmaDigitale.h"
#include "SignatureParams.h"

class TDMClt;
class TSignatureContext;
class QImage;
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds
namespace loader {
class OnDemandLibrary;
}

// What "Firma" needs of the supplier-invoice dialog (TFatFornDlg) while it is
// open: the dialog registers itself with TSignature::SetFatForn for the time it
// is shown and unregisters (nullptr) before it goes.
class IFatFornFirma {
public:
  virtual ~IFatFornFirma() = default;
  virtual bool HasFile() const = 0;             // its file label is not empty
  virtual ds::SqlDataSet* DocDataSet() = 0;     // its DSDoc; nullptr: the data module's documents
  virtual void DocumentoFirmato() = 0;          // signed mark shown, "Firma" box hidden, action refreshed
};

class TSignature {
public:
  explicit TSignature(std::unique_ptr<TSignatureContext> context);
  // On the data module's context (DMCltSignature.cpp).
  explicit TSignature(TDMClt& dm);
  ~TSignature();
  // Binds "Firma" (ActionFirmaIBDoc), the image signing (waiting for its dialog) and the device settings.
  void Wire();

  // The library's file in the program's folder; tests name one that does not exist.
  static const char* LibraryFile;
  int LoadSignatureLibrary();  // 1, or -1 (the failure box shown once, no retry)

  bool dofirmafile(const QString& ffile, const QString& tipo);
  bool dofirmafileSolo(const QString& ffile);
  QVariant FileHashSha256(const QString& path);
  bool dofirmafiledaIdDoc(int iddoc, int idxdb, int codiceCliente, int idtipo, ds::SqlDataSet* ds,
                          ds::SqlDataSet* dsdocupdate);
  bool doFirmapdf(const QString& source, const QString& destination, const QString& reason, const QString& patient);
  QString SelectCertificato();
  bool doSaveCertPfx(const QString& idCert, ds::DataSet* dataSet, const QString& fieldName);
  QString doCreaCertificato();
  QString doselezionaCommonName(const QString& idCert);
  void doverificafile(const QString& ffile, bool detached);
  bool CaricaFirmaMedico(QImage& image, const QString& strop);
  void ActionFirmaIBDocExecute();
  void SetFatForn(IFatFornFirma* dialog) { m_fatForn = dialog; }

  // The parameters for the current rows of the data module (invoice, patient, document).
  TParametriFirma ParametriCorrenti(const QString& tipo) const;
  // A Wacom tablet is the signature device.
  bool Wacom() const;
  // The setting of the current data file when not empty, else the clinic's.
  QString Impostazione(const char* column) const;

private:
  struct TLocal {
    QString local, stored;
    bool ftp = false;
  };
  // The local file of a stored path (alias resolved, FTP copy fetched); empty when missing.
  TLocal localFile(const QString& ffile);
  bool archive(const TLocal& file, const TParametriFirma& params);
  bool uploadSignature(const TLocal& file);

  std::unique_ptr<TSignatureContext> m_context;
  TSignatureContext& m_dm;
  std::unique_ptr<loader::OnDemandLibrary> m_lib;
  int m_handle = 0;
  GetSignEArchiviaFn m_get = nullptr;
  GetHashFileSHA256Fn m_hash = nullptr;
  SelezionaCertificatoFn m_select = nullptr;
  SalvaCertificatopfxFn m_savePfx = nullptr;
  SelezionaCommonNameFn m_commonName = nullptr;
  IFatFornFirma* m_fatForn = nullptr;
};

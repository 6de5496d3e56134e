#pragma once
// The signing object handed out by GetSignEArchivia.
#include <memory>

#include "CertStore.h"
#include "QSFirmaDigitale.h"

namespace firmadigitale {

// Where FirmaEArchivia puts a signed file: <folder>/<tipo>/<yyyy>/<yyyyMMdd>_<name>,
// beside it <that>.p7s and <that>.xml (the parameters). A name taken already gets
// "_1", "_2" ... before its extension.
QString ArchivePath(const QString& folder, const QString& tipo, const QDate& data, const QString& fileName);

class TSignEArchivia final : public ISignEArchivia {
public:
  void SetArchivio(const QString& folder, const QString& idCert, int flag) override;
  bool FirmaEArchivia(const QString& file, const QString& parametri, const QString& tipo,
                      const QDate& data) override;
  bool FirmaSolo(const QString& file, const QString& idCert, int flag) override;
  void Chiudi() override;
  bool ApriDispositivo(const QString& idCert) override;
  bool CreaCertificato(QString& idCert) override;
  bool FirmaPdf(const QString& source, const QString& destination, const QString& motivo,
                const QString& firmatario, const QByteArray& certificato, bool password,
                const QString& idCert) override;
  QString UltimoErrore() const override { return m_error; }
  void Release() override { delete this; }

private:
  bool signer(const QString& idCert);
  bool sign(const QString& file);

  std::unique_ptr<Signer> m_signer;
  bool m_opened = false;
  QString m_folder, m_idArchivio, m_error;
};

}  // namespace firmadigitale

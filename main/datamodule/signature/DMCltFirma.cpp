/*
 * Forwards free-function calls to the data module's TSignature, which keeps the loaded library and
 * the device state.
 */
#include "DMCltFirma.h"

#include "DMClt.h"
#include "Signature.h"

QString doCreaCertificato(TDMClt& dm) { return dm.Firma().doCreaCertificato(); }
QString doselezionacert(TDMClt& dm) { return dm.Firma().SelectCertificato(); }
QString doselezionaCommonName(TDMClt& dm, const QString& idCert) { return dm.Firma().doselezionaCommonName(idCert); }
bool doSaveCertPfx(TDMClt& dm, const QString& idCert, ds::DataSet* dataSet, const QString& fieldName) {
  return dm.Firma().doSaveCertPfx(idCert, dataSet, fieldName);
}
bool doFirmapdf(TDMClt& dm, const QString& source, const QString& destination, const QString& patient,
                const QString& reason) {
  // Patient and reason change places here: TSignature takes the reason first, and both are
  // strings, so the compiler cannot catch a mix-up.
  return dm.Firma().doFirmapdf(source, destination, reason, patient);
}

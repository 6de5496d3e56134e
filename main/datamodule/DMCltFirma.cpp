/*
 * Forwards each certificate and signing call to the signature object that dmshared::Firma gives
 * for the data module, keeping no state here.
 */
#include "DMCltFirma.h"

#include "DMShared.h"
#include "signature/Signature.h"

QString doCreaCertificato(TDMClt& dm) { return dmshared::Firma(dm).doCreaCertificato(); }
QString doselezionacert(TDMClt& dm) { return dmshared::Firma(dm).SelectCertificato(); }
QString doselezionaCommonName(TDMClt& dm, const QString& idCert) { return dmshared::Firma(dm).doselezionaCommonName(idCert); }
bool doSaveCertPfx(TDMClt& dm, const QString& idCert, ds::DataSet* dataSet, const QString& fieldName) {
  return dmshared::Firma(dm).doSaveCertPfx(idCert, dataSet, fieldName);
}
bool doFirmapdf(TDMClt& dm, const QString& source, const QString& destination, const QString& patient,
                const QString& reason) {
  // The gateway takes the reason before the patient; both are strings, so a swap would still
  // compile.
  return dmshared::Firma(dm).doFirmapdf(source, destination, reason, patient);
}

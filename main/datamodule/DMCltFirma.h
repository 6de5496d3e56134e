#pragma once
// The certificate calls of the settings pages ("Mod. Digitale", "Firma
// digitale"): the practice certificate of the PDF files signed on the tablet.
// They go to the signature gateway (signature/Signature.h), which opens the
// signature library on first use; with the library missing nothing is chosen,
// stored or signed.
#include <QString>

class TDMClt;
namespace ds {
class DataSet;
}

QString doCreaCertificato(TDMClt& dm);
QString doselezionacert(TDMClt& dm);  // SelectCertificato
QString doselezionaCommonName(TDMClt& dm, const QString& idCert);
bool doSaveCertPfx(TDMClt& dm, const QString& idCert, ds::DataSet* dataSet, const QString& fieldName);
bool doFirmapdf(TDMClt& dm, const QString& source, const QString& destination, const QString& patient,
                const QString& reason);

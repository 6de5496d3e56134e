#pragma once
// The practice certificate that signs the PDF files coming back from the tablet.
// The signature library is not part of this system yet: each call answers as it
// does when that library is missing (nothing chosen, nothing stored or signed)
// and logs "servizio non ancora disponibile". The calls take the data module
// whose IMP_MODULE row 27 holds the certificate.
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

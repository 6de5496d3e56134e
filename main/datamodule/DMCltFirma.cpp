#include "DMCltFirma.h"

#include "LogFile.h"

namespace {
void unavailable(const char* call) {
  WriteLogLine(QStringLiteral("%1: servizio non ancora disponibile").arg(QString::fromLatin1(call)),
               QStringLiteral("messaggi"));
}
}  // namespace

QString doCreaCertificato(TDMClt&) {
  unavailable("doCreaCertificato");
  return {};
}

QString doselezionacert(TDMClt&) {
  unavailable("doselezionacert");
  return {};
}

QString doselezionaCommonName(TDMClt&, const QString&) {
  unavailable("doselezionaCommonName");
  return {};
}

bool doSaveCertPfx(TDMClt&, const QString&, ds::DataSet*, const QString&) {
  unavailable("doSaveCertPfx");
  return false;
}

bool doFirmapdf(TDMClt&, const QString&, const QString&, const QString&, const QString&) {
  unavailable("doFirmapdf");
  return false;
}

#include "AgreementReport.h"

#include "DMClt.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

QString AgreementReport(TDMClt& dm, const char* column) {
  const QString conv = FieldText(dm.IBAn, "CONVENZIONATO");
  if (conv.isEmpty() || !dm.IBDatabaseConfig->connected()) return {};
  if (!dm.IBConv->active()) dm.IBConv->open();
  if (!dm.IBConv->locate(QStringLiteral("DESCRIZIONE"), conv)) return {};
  return FieldText(dm.IBConv, column);
}

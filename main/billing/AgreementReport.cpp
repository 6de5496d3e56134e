/*
 * Finds the agreement named in CONVENZIONATO by its DESCRIZIONE and returns the requested column,
 * or an empty string without a name, connection or match.
 */
#include "AgreementReport.h"

#include "DMShared.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

QString AgreementReport(TDMClt& dm, const char* column) {
  const QString conv = FieldText(dmshared::IBAn(dm), "CONVENZIONATO");
  if (conv.isEmpty() || !dmshared::ConfigDatabase(dm)->connected()) return {};
  if (!dmshared::IBConv(dm)->active()) dmshared::IBConv(dm)->open();
  if (!dmshared::IBConv(dm)->locate(QStringLiteral("DESCRIZIONE"), conv)) return {};
  return FieldText(dmshared::IBConv(dm), column);
}

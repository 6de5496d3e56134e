// Price lists of the data module: a new list from a typed name and the list of lists
// (MemDBCod). The naming rule and the table's layout are main/chart's (PriceList.h).
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PriceList.h"
#include "Prompter.h"
#include "SqlDataSet.h"

#include <vector>

bool TDMClt::CreaListino(const QString& typed) {
  QString why;
  const QString name = chart::NewPriceListName(typed, &why);
  if (name.isEmpty()) {
    ui::showMessage(why);
    return false;
  }
  try {
    execcommandconfig(chart::CreatePriceListSql(name));
  } catch (const std::exception& e) {
    // A refused statement must not stay pending in the configuration transaction,
    // where a later commit would still make the table.
    try {
      if (IBTransactionConfig->inTransaction()) IBTransactionConfig->rollbackRetaining();
    } catch (const std::exception& r) {
      WriteLogLine(QStringLiteral("Listino %1: annullamento non riuscito: %2").arg(name, QString::fromUtf8(r.what())),
                   QStringLiteral("messaggi"));
    }
    ui::showMessage(QStringLiteral("Impossibile creare il listino %1:\n%2").arg(name, QString::fromUtf8(e.what())));
    return false;
  }
  RiempiMemDBCod(name);
  return true;
}

void TDMClt::RiempiMemDBCod(const QString& positionOn) {
  // The lists are read first: a failing read leaves MemDBCod as it was.
  std::vector<QString> local, external;
  IBDSElencoCod->close();
  IBDSElencoCod->open();
  for (IBDSElencoCod->first(); !IBDSElencoCod->eof(); IBDSElencoCod->next())
    local.push_back(IBDSElencoCod->field(0).asString().trimmed());
  IBDSElencoCod->close();
  // The external lists were listed from their own database at start; they stay, after
  // the others. Every row counts, also those the department filter hides.
  const bool filtered = MemDBCod->filtered();
  MemDBCod->setFiltered(false);
  if (!MemDBCod->active()) MemDBCod->open();
  for (MemDBCod->first(); !MemDBCod->eof(); MemDBCod->next())
    if (MemDBCod->fieldByName(QStringLiteral("GDB_EXT")).asBoolean())
      external.push_back(MemDBCod->fieldByName(QStringLiteral("NOME")).asString());
  MemDBCod->emptyTable();
  auto add = [this](const QString& name, bool ext) {
    MemDBCod->append();
    MemDBCod->fieldByName(QStringLiteral("NOME")).setAsString(name);
    MemDBCod->fieldByName(QStringLiteral("GDB_EXT")).setAsBoolean(ext);
    MemDBCod->post();
  };
  for (const QString& n : local) add(n, false);
  for (const QString& n : external) add(n, true);
  MemDBCod->setFiltered(filtered);
  MemDBCod->first();
  if (!positionOn.isEmpty()) MemDBCod->locate(QStringLiteral("NOME"), positionOn);
}

void TDMClt::ModificaListino(const QString& NomeListino) {
  QString name = NomeListino.trimmed();
  if (name.isEmpty()) {
    if (FPrezzario.isEmpty()) AssegnaPrezziario();
    name = FPrezzario;
  }
  if (name.isEmpty()) {
    // No folder loaded gives no list: the default list of the module shown, else
    // the first list of the practice.
    if (!IBModuliDef->active()) IBModuliDef->open();
    if (FCurModulo > 0 && IBModuliDef->locate(QStringLiteral("MODULO"), FCurModulo))
      name = FieldText(IBModuliDef, "PREZZIARIO").trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('*'))) {
      if (!MemDBCod->active() || MemDBCod->isEmpty()) RiempiMemDBCod(QString());
      MemDBCod->first();
      name = MemDBCod->isEmpty() ? QString() : FieldText(MemDBCod, "NOME").trimmed();
    }
  }
  if (name.isEmpty()) {
    ui::showMessage(QStringLiteral("Nessun listino prestazioni: crearne uno in Configurazione generale"));
    return;
  }
  ActionChiudiAnExecute();
  // No patient may be loaded while the list changes under the chart's codes; the
  // settings dialog, which holds -1 already, gets its value back.
  const int previous = CurId();
  FPatient->SetCurId(-1);
  const auto after = [this, previous] {
    FPatient->SetCurId(previous < 0 ? previous : 0);
    // The codes of the list in use are read again: a code added or changed in
    // the editor is offered by the treatment choice at once, not after a restart.
    if (IBDSCodici->active()) {
      IBDSCodici->close();
      SetPrezzario(FPrezzario);
    }
  };
  try {
    DMDialogs().CodiciList(name, nullptr);
  } catch (...) {
    after();
    throw;
  }
  after();
}

/*
 * Sums one year's accounting records into a twelve-row memory table, with customers and suppliers
 * side by side. CalcolaMesi resets the table and passes each file to ElaboraFile, which runs one
 * grouped query per month and adds the result to what earlier files left in that row. Set kind,
 * year and intest before the call, as they shape the query. Errors travel up as exceptions and end
 * the run, while a stop is passed on through the stopped flag.
 */
#include "EconomicCharts.h"

#include <QTime>

#include "FbDatabase.h"

using ds::FieldType;

TEconomicCharts::TEconomicCharts() {
  dxMemDataFatt.setObjectName(QStringLiteral("dxMemDataFatt"));
  dxMemDataFatt.addField(QStringLiteral("Mese"), FieldType::String, 15);
  dxMemDataFatt.addField(QStringLiteral("Clienti"), FieldType::Currency);
  dxMemDataFatt.addField(QStringLiteral("Fornitori"), FieldType::Currency);
  dxMemDataFatt.addCalcField(QStringLiteral("Saldo"), FieldType::Currency);
  dxMemDataFatt.onCalcFields = [](ds::DataSet& t) {
    const Currency s = t.fieldByName(QStringLiteral("Clienti")).asCurrency() - t.fieldByName(QStringLiteral("Fornitori")).asCurrency();
    ds::Field& saldo = t.fieldByName(QStringLiteral("Saldo"));
    // Equal sides, such as 100 and 100, leave Saldo empty instead of showing a zero.
    if (s.raw() == 0) saldo.clear();
    else saldo.setAsCurrency(s);
  };
  dxMemDataFatt.open();
}

bool TEconomicCharts::CalcolaMesi(const std::vector<db::Database*>& files, bool archive, const QStringList& monthNames) {
  dxMemDataFatt.disableControls();
  // the months in calendar order, whatever column the user sorted the grid on
  dxMemDataFatt.setIndexFieldNames(QString());
  dxMemDataFatt.emptyTable();
  std::vector<std::vector<QVariant>> rows;
  // Only the name is given, so both amounts start empty and a month without records stays so.
  for (int m = 0; m < 12; ++m) rows.push_back({monthNames.value(m)});
  dxMemDataFatt.appendRows(std::move(rows));
  stopped = false;
  bool ok = true;
  for (size_t i = 0; i < files.size() && ok; ++i) {
    if (stopRequested && stopRequested(int(i), int(files.size()))) {
      stopped = true;
      ok = false;
      break;
    }
    if (!files[i]) continue;
    try {
      ElaboraFile(files[i]);
      // ElaboraFile returns normally after a stop, so only this flag tells a stopped file from a
      // finished one.
      if (stopped) {
        ok = false;
        break;
      }
    } catch (const std::exception& e) {
      // The archive is not one of the ticked files, so it is reported as -1 instead of a position.
      if (onFileError) onFileError(archive ? -1 : int(i), QString::fromUtf8(e.what()));
      ok = false;
    }
  }
  dxMemDataFatt.first();
  dxMemDataFatt.enableControls();
  return ok;
}

void TEconomicCharts::ElaboraFile(db::Database* d) {
  db::Transaction* tr = d->defaultTransaction();
  if (!d->connected()) d->open();
  db::Query q(d, tr);
  q.setSQL(QStringLiteral("SELECT Sum(Importo) As Importo, Sum(Importo_Tasse) As ImportoTasse, Sum(ImportoIva) As ImportoIva, "
                          "Sum(ImportoRa)  AS ImportoRa, Tipo\nFROM \ncontab\n") +
           charts::EconomicCondition(kind, !intest.isEmpty()) + QStringLiteral("\nGROUP BY Tipo"));
  const int cClienti = dxMemDataFatt.fieldByName(QStringLiteral("Clienti")).index();
  const int cFornitori = dxMemDataFatt.fieldByName(QStringLiteral("Fornitori")).index();
  for (int m = 1; m <= 12; ++m) {
    try {
      tr->startIfNeeded();
      QDate d1, d2;
      charts::MonthBounds(year, m, d1, d2);
      q.clearBindings();
      q.bind(QStringLiteral("D1"), d1);
      // the month's last instant: a record stamped later on its last day belongs to it
      q.bind(QStringLiteral("D2"), QDateTime(d2, QTime(23, 59, 59, 999)));
      if (!intest.isEmpty()) q.bind(QStringLiteral("INTEST"), intest);
      q.execute();
      // Takes up the sums of earlier files: with 100 from the first file and 50 from the second,
      // the row is written as 150. valueAt counts rows from 0, setRecNo below from 1.
      const QVariant c0 = dxMemDataFatt.valueAt(m - 1, cClienti), f0 = dxMemDataFatt.valueAt(m - 1, cFornitori);
      std::optional<Currency> clienti = c0.isNull() ? std::nullopt : std::optional<Currency>(c0.value<Currency>());
      std::optional<Currency> fornitori = f0.isNull() ? std::nullopt : std::optional<Currency>(f0.value<Currency>());
      while (q.next()) {
        const Currency a = q.value(0).asCurrency() + q.value(1).asCurrency() + q.value(2).asCurrency() + q.value(3).asCurrency();
        charts::AddEconomicRow(kind, q.value(4).asInteger(), a, clienti, fornitori);
      }
      q.close();
      tr->commit();
      dxMemDataFatt.setRecNo(m);
      dxMemDataFatt.edit();
      // A side without records is not written, so it stays empty and does not turn into 0.
      if (clienti) dxMemDataFatt.field(cClienti).setAsCurrency(*clienti);
      if (fornitori) dxMemDataFatt.field(cFornitori).setAsCurrency(*fornitori);
      dxMemDataFatt.post();
    } catch (...) {
      // The month's row is written only after the commit, so a failing query leaves it as it was.
      // The rethrow lets CalcolaMesi report the file.
      if (tr->inTransaction()) tr->rollback();
      throw;
    }
    // Asked only after a month is posted, so a stop never leaves a month half added.
    if (StopRow(-1)) return;
  }
}

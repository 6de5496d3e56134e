/*
 * Builds one delete statement from the ticked boxes and runs it on each connected data file in
 * turn. Every file commits before the next one starts, so a failure undoes only the file it occurs
 * in and ends the run.
 */
#include "SupplierPeriod.h"

#include <QStringList>

#include "FbDatabase.h"

namespace money {

QString StatementPeriodoForn(const TPeriodoForn& p) {
  QStringList kinds;
  if (p.pagamenti) kinds << QStringLiteral("tipo = 8");
  if (p.fatturePagate) kinds << QStringLiteral("(tipo = 7 and Pagato = '1')");
  // due dates of suppliers only: patients' settled due dates stay
  if (p.scadenze)
    kinds << QStringLiteral("(tipo = 2 and Pagato = '1' and codice_cliente in "
                            "(select a.codice_cliente from anagrafica a where a.cli_for = 1))");
  // With no condition the text would end in an empty "()", so the caller gets an empty string and
  // deletes nothing.
  if (kinds.isEmpty()) return {};
  // The brackets keep the "or" terms inside the date range; without them the second and third
  // kinds would be deleted for all dates.
  return QStringLiteral("delete from contab where data between :d1 and :d2 and (") + kinds.join(QStringLiteral(" or ")) +
         QStringLiteral(")");
}

TPeriodoFornError::TPeriodoFornError(int index, const QString& f, const QString& message)
    : std::runtime_error(message.toStdString()), fileIndex(index), file(f) {}

int EliminaPeriodoForn(const std::vector<db::Database*>& files, const TPeriodoForn& p) {
  const QString sql = StatementPeriodoForn(p);
  if (sql.isEmpty()) return 0;
  int rows = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    db::Database* file = files[i];
    if (!file || !file->connected()) continue;
    db::Transaction tr(file);
    try {
      tr.start();
      db::Query q(file, &tr);
      q.setSQL(sql);
      q.bind(QStringLiteral("d1"), p.dal);
      q.bind(QStringLiteral("d2"), p.al);
      q.execute();
      rows += q.rowsAffected();
      tr.commit();
    } catch (const std::exception& e) {
      if (tr.inTransaction()) tr.rollback();
      // The index is the position in files, with skipped entries counted.
      throw TPeriodoFornError(int(i), file->databaseName(), QString::fromUtf8(e.what()));
    }
  }
  return rows;
}

}  // namespace money

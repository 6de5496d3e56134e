/*
 * Adds a missing row to CONTI, with the count by SIGLA and the insert in one transaction on the
 * given connection.
 */
#include "MoneyAccounts.h"

#include "FbDatabase.h"

namespace money {

bool EnsureContoIn(db::Database& config, const QString& sigla, const QString& tipo, const QString& descrizione,
                   const QString& escluso) {
  if (!config.connected()) return false;
  db::Transaction tr(&config);
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select count(*) from CONTI where SIGLA = :SIGLA"));
  q.bind(QStringLiteral("SIGLA"), sigla);
  if (q.scalar().toInt() > 0) {
    tr.commit();
    return false;
  }
  db::Query ins(&config, &tr);
  // An empty escluso keeps ESCLUSO_RED out of the column list, so the column is not written with
  // an empty text. The :ESCLUSO parameter exists only in the second statement, which is why its
  // bind below depends on the same test.
  ins.setSQL(escluso.isEmpty()
                 ? QStringLiteral("insert into CONTI (SIGLA, TIPO, DESCRIZIONE) values (:SIGLA, :TIPO, :DESCRIZIONE)")
                 : QStringLiteral("insert into CONTI (SIGLA, TIPO, DESCRIZIONE, ESCLUSO_RED) values "
                                  "(:SIGLA, :TIPO, :DESCRIZIONE, :ESCLUSO)"));
  ins.bind(QStringLiteral("SIGLA"), sigla);
  ins.bind(QStringLiteral("TIPO"), tipo);
  ins.bind(QStringLiteral("DESCRIZIONE"), descrizione);
  if (!escluso.isEmpty()) ins.bind(QStringLiteral("ESCLUSO"), escluso);
  ins.execute();
  tr.commit();
  return true;
}

}  // namespace money

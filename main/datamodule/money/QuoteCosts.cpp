/*
 * Reads price lists, their cost figures and a folder's recorded costs straight from the databases
 * by SQL. The two list readers share one helper that picks the database, checks the table name and
 * runs the statement, then copy the rows into value containers. Transactions on the list databases
 * are started when needed and left open here, so ending them falls to other code.
 */
#include "QuoteCosts.h"

#include <memory>

#include "DMCltCartelle.h"
#include "MoneyContext.h"
#include "DataSet.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace money {

namespace {

// A price list's statement on its database: "*" names the external one. The
// table name is checked, never pasted as typed.
void openList(TMoneyContext& dm, const QString& listName, db::Query*& out, std::unique_ptr<db::Query>& holder,
              const QString& sqlWithTable) {
  // Trimming comes first so that a leading blank can't hide the star: " *COD1" is external and
  // passes "COD1" to the name check.
  const QString name = listName.trimmed();
  const bool external = name.startsWith(QLatin1Char('*'));
  const QString table = folders::PriceListTable(external ? name.mid(1) : name);
  // An empty result means refusal, thrown before either database is opened or a transaction
  // started.
  if (table.isEmpty()) throw ds::Error(QStringLiteral("Nome di listino non valido: %1").arg(name));
  db::Database* file = external ? dm.PriceListDatabase() : dm.ConfigurationDatabase();
  db::Transaction* tr = external ? dm.PriceListTransaction() : dm.ConfigurationTransaction();
  if (!file->connected()) file->open();
  tr->startIfNeeded();
  holder = std::make_unique<db::Query>(file, tr);
  // SQL can't bind a table name as a parameter, so the checked name is put into the text in place
  // of %1.
  holder->setSQL(sqlWithTable.arg(table));
  holder->execute();
  // Only borrowed: the pointer is valid as long as the caller keeps holder alive.
  out = holder.get();
}

}  // namespace

QList<TPrezzoListino> PrezziListino(TMoneyContext& dm, const QString& listName) {
  db::Query* q = nullptr;
  std::unique_ptr<db::Query> holder;
  openList(dm, listName, q, holder,
           QStringLiteral("select terapia,PROGRESSIVO,prezzo,prezzo1,prezzo2 from %1 order by terapia,PROGRESSIVO"));
  QList<TPrezzoListino> out;
  while (q->next()) {
    TPrezzoListino r;
    r.terapia = q->value(0).asString().trimmed();
    r.progressivo = q->value(1).asInteger();
    // Columns 2, 3 and 4 (prezzo, prezzo1, prezzo2) land in slots 0, 1 and 2, so the select's
    // column order matters.
    for (int i = 0; i < 3; ++i) r.prezzo[i] = q->value(2 + i).asCurrency();
    out << r;
  }
  return out;
}

QStringList TabelleListino(TMoneyContext& dm) {
  db::Database* file = dm.ConfigurationDatabase();
  dm.ConfigurationTransaction()->startIfNeeded();
  db::Query q(file, dm.ConfigurationTransaction());
  q.setSQL(QStringLiteral("select trim(rdb$relation_name) from rdb$relations where rdb$relation_name starting with "
                          "'COD' and coalesce(rdb$system_flag, 0) = 0 order by rdb$relation_name"));
  q.execute();
  QStringList out;
  while (q.next()) out << q.value(0).asString().trimmed();
  return out;
}

QHash<QString, TCostoListino> CostiListino(TMoneyContext& dm, const QString& listName) {
  db::Query* qp = nullptr;
  std::unique_ptr<db::Query> holder;
  openList(dm, listName, qp, holder,
           QStringLiteral("select terapia,COSTOLAB,COSTOMAT,PERCOP,tipopercop from %1 where progressivo = 0"));
  db::Query& q = *qp;
  QHash<QString, TCostoListino> out;
  while (q.next()) {
    const QString code = q.value(0).asString().trimmed();
    // Without this skip, insert would replace the earlier entry.
    if (out.contains(code)) continue;  // the first row of a code counts, as a lookup finds it
    TCostoListino c;
    c.COSTOLAB = q.value(1).asCurrency();
    c.COSTOMAT = q.value(2).asCurrency();
    c.PERCOP = q.value(3).asInteger();
    c.tipopercop = q.value(4).asString().trimmed();
    out.insert(code, c);
  }
  return out;
}

Currency CostiSostenuti(TMoneyContext& dm, int cliente, int cartella) {
  // Runs in the folder's own transaction, so the sum includes its uncommitted changes.
  db::Query q(dm.Folder()->database(), dm.Folder()->transaction());
  q.setSQL(QStringLiteral("select sum(importo) as importo from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and "
                          "NUMERO_CARTELLA = :NUMERO_CARTELLA and Tipo = 11"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.execute();
  Currency sum;
  if (q.next()) sum = q.value(0).asCurrency();
  q.close();
  return sum;
}

}  // namespace money

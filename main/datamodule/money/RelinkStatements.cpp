/*
 * Reads and writes the links between chart rows (clinica) and the payments and invoices of contab,
 * for one folder of one patient. A chart row carries two separate links, IDPAG with DATA_PAGATO
 * and IDFATT with DATA_FATT, so the reading and the writing each go through the same steps once
 * per link. Each public function opens a transaction of its own on the data file passed in, and
 * the writing ones commit as their last database step. No state is kept between calls.
 */
#include "RelinkStatements.h"

#include "FbDatabase.h"

namespace money {

namespace {

// Values are stored by column position, so the column order of the SQL text is what the reader of
// a list relies on. Both parameters are bound each time: the text has to contain :Cod and :Cart.
QList<QVariantList> select(db::Database& file, db::Transaction& tr, const QString& sql, int cod, int cart) {
  QList<QVariantList> out;
  db::Query q(&file, &tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("Cod"), cod);
  q.bind(QStringLiteral("Cart"), cart);
  q.execute();
  const int n = q.columnCount();
  while (q.next()) {
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) row << q.variant(i);
    out << row;
  }
  return out;
}

}  // namespace

TRelinkLists LeggiRelink(db::Database& file, int cod, int cart) {
  if (!file.connected()) file.open();
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  // The %1 becomes tipo 0 for the payments and tipo 1 for the invoices.
  const QString money = QStringLiteral("select DATA,NUMERO, IMPORTO,AUTOID from contab "
                                       "where codice_cliente = :Cod and numero_cartella = :Cart and tipo = %1 order by data,numero");
  const QString pag = QStringLiteral("select DATAFATTO,TERAPIA,IDPAG,PREZZOSC,AUTOID,DOTTORE,FATTO,DATA_PAGATO,STATO from clinica "
                                     "where codice_cliente = :Cod and numero_cartella = :Cart ");
  const QString fatt = QStringLiteral("select DATAFATTO,TERAPIA,IDFATT,PREZZOSC,AUTOID,DOTTORE,FATTO,DATA_FATT,STATO from clinica "
                                      "where codice_cliente = :Cod and numero_cartella = :Cart ");
  TRelinkLists l;
  l.pag = select(file, tr, money.arg(0), cod, cart);
  l.fatt = select(file, tr, money.arg(1), cod, cart);
  // A null or an id below 1 both count as not linked. Unlinked rows priced 0 are left out, while
  // the linked lists take a row whatever its price.
  l.clinNoPag = select(file, tr, pag + QStringLiteral("and (IDPAG < 1 or IDPAG is null) and PREZZOSC <> 0 order by DataFatto"), cod, cart);
  l.clinPag = select(file, tr, pag + QStringLiteral("and IDPAG > 0 order by IDPAG,DATAFATTO"), cod, cart);
  l.clinNoFatt = select(file, tr, fatt + QStringLiteral("and (IDFATT < 1 or IDFATT is null) and PREZZOSC <> 0 order by DataFatto"), cod, cart);
  l.clinFatt = select(file, tr, fatt + QStringLiteral("and IDFATT > 0 order by IDFATT,DATAFATTO"), cod, cart);
  tr.commit();
  return l;
}

int ScriviRelink(db::Database& file, int cod, int cart, const QList<TRelinkMove>& pag, const QList<TRelinkMove>& fatt) {
  if (pag.isEmpty() && fatt.isEmpty()) return 0;
  db::Transaction tr(&file);
  // An error thrown before the commit leaves the transaction to its default action, so rows
  // already updated are undone.
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  int written = 0;
  auto write = [&](const QString& sql, const QList<TRelinkMove>& moves) {
    db::Query q(&file, &tr);
    q.setSQL(sql);
    for (const TRelinkMove& m : moves) {
      q.bind(QStringLiteral("COD"), cod);
      q.bind(QStringLiteral("CART"), cart);
      q.bind(QStringLiteral("OLD_AUTOID"), m.autoid);
      // Id and date are cleared together. With an id but no valid date the link is kept and only
      // the date becomes null: id 12 without a date writes IDPAG 12 and DATA_PAGATO null.
      if (m.id > 0) {
        q.bind(QStringLiteral("ID"), m.id);
        if (m.date.isValid()) q.bind(QStringLiteral("DATA"), m.date);
        else q.bindNull(QStringLiteral("DATA"));
      } else {
        q.bindNull(QStringLiteral("ID"));
        q.bindNull(QStringLiteral("DATA"));
      }
      q.execute();
      // Counts updates, not distinct rows: a chart row present in both lists adds 2, and an AUTOID
      // outside this folder adds 0.
      written += q.rowsAffected();
    }
  };
  write(QStringLiteral("update clinica set IDPAG = :ID, DATA_PAGATO = :DATA where CODICE_CLIENTE = :COD and "
                       "NUMERO_CARTELLA = :CART and AUTOID = :OLD_AUTOID"),
        pag);
  write(QStringLiteral("update clinica set IDFATT = :ID, DATA_FATT = :DATA where CODICE_CLIENTE = :COD and "
                       "NUMERO_CARTELLA = :CART and AUTOID = :OLD_AUTOID"),
        fatt);
  tr.commit();
  return written;
}

void DisassociaTutto(db::Database& file, int cod, int cart) {
  db::Transaction tr(&file);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&file, &tr);
  q.setSQL(QStringLiteral("update clinica set IDPAG = Null, IDFATT = null,DATA_PAGATO = null,DATA_FATT = null "
                          "where codice_cliente = :Cod and numero_cartella = :Cart"));
  q.bind(QStringLiteral("Cod"), cod);
  q.bind(QStringLiteral("Cart"), cart);
  q.execute();
  tr.commit();
}

void RiassociaConto(db::Database& file, const QList<int>& autoids, const QString& conto) {
  if (autoids.isEmpty()) return;
  db::Transaction tr(&file);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&file, &tr);
  q.setSQL(QStringLiteral("update CONTAB set CONTO = :CONTO where AUTOID = :ID"));
  for (int id : autoids) {
    q.bind(QStringLiteral("CONTO"), conto);
    q.bind(QStringLiteral("ID"), id);
    q.execute();
  }
  tr.commit();
}

}  // namespace money

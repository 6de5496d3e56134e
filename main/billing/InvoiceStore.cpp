/*
 * Runs the SQL that stores an invoice's lines, ties treatments to it, frees them again and lists
 * the treatments and payments an invoice may take. Each query runs on the database and transaction
 * the store was given, so the caller frames the work: Begin, then the writes, then a commit, or
 * Rollback to undo them as one. No write method commits by itself. The treatment lists share one
 * path: a query on CLINICA is executed, its column positions are looked up once, and each record
 * is turned into a TListRow and handed to a callback.
 */
#include "InvoiceStore.h"

#include "FbDatabase.h"
#include "money/InvoiceNumbers.h"

using fattura::TLine;
using fattura::TListRow;

namespace {

// Empty text is stored as null, and longer text is cut without notice: with width 2, "ABC" becomes
// "AB".
QVariant textOrNull(const QString& s, int width) { return s.isEmpty() ? QVariant() : QVariant(s.left(width)); }

// The columns of the treatment query, looked up once per query.
struct ClinicaColumns {
  int dente, terapia, descrizione, prezzo, prezzosc, autoid, progressivo, tipo, dottore, convenzione, siglaconv,
      prezzoConv, fatto, cartella, idfatt, idpag, data;
  explicit ClinicaColumns(const db::Query& q) {
    auto c = [&q](const char* n) { return q.columnIndex(QString::fromLatin1(n)); };
    dente = c("DENTE"), terapia = c("TERAPIA"), descrizione = c("DESCRIZIONE"), prezzo = c("PREZZO"),
    prezzosc = c("PREZZOSC"), autoid = c("AUTOID"), progressivo = c("PROGRESSIVO"), tipo = c("TIPO"),
    dottore = c("DOTTORE"), convenzione = c("CONVENZIONE"), siglaconv = c("SIGLACONV"), prezzoConv = c("PREZZO_CONV"),
    fatto = c("FATTO"), cartella = c("NUMERO_CARTELLA"), idfatt = c("IDFATT"), idpag = c("IDPAG"), data = c("DATA");
  }
};

// In these four readers a negative index counts as a column the query did not return and gives the
// empty value: "", 0 or an invalid date.
QString text(const db::Query& q, int i) { return i < 0 ? QString() : q.value(i).asString().trimmed(); }
// A null amount reads as 0, so a list row cannot tell a missing price from a price of zero.
Currency money(const db::Query& q, int i) { return i < 0 || q.value(i).isNull() ? Currency() : q.value(i).asCurrency(); }
int integer(const db::Query& q, int i) { return i < 0 ? 0 : q.value(i).asInteger(); }
QDate dateOf(const db::Query& q, int i) { return i < 0 || q.value(i).isNull() ? QDate() : q.value(i).asDate(); }

// A treatment query's row as a list row.
TListRow listRow(const db::Query& q, const ClinicaColumns& c) {
  // Fatturare, STUDISETT and CONTO are not filled from the query and keep their defaults (1 and
  // empty). IDTer takes the record's AUTOID, which SalvakbmMemList later uses to find the same
  // record.
  TListRow r;
  r.Dente = text(q, c.dente);
  r.Terapia = text(q, c.terapia);
  r.Descrizione = text(q, c.descrizione);
  r.Prezzo = money(q, c.prezzo);
  r.PrezzoSC = money(q, c.prezzosc);
  r.IDTer = integer(q, c.autoid);
  r.Progressivo = integer(q, c.progressivo);
  r.Tipo = text(q, c.tipo);
  r.Dottore = text(q, c.dottore);
  r.Convenzione = text(q, c.convenzione);
  r.SIGLACONV = text(q, c.siglaconv);
  r.IMP_CONV = money(q, c.prezzoConv);
  r.Fatto = text(q, c.fatto);
  r.Cartella = integer(q, c.cartella);
  r.IdFatt = integer(q, c.idfatt);
  r.IdPag = integer(q, c.idpag);
  return r;
}

// The row passed to the callback lives for one pass only; the callback may change it but has to
// copy what it wants to keep. Without withDate it gets an invalid date.
void eachRow(db::Query& q, const std::function<void(TListRow&, const QDate&)>& each, bool withDate = true) {
  q.execute();
  const ClinicaColumns cols(q);
  while (q.next()) {
    TListRow r = listRow(q, cols);
    each(r, withDate ? dateOf(q, cols.data) : QDate());
  }
}

}  // namespace

// A transaction already running is joined rather than restarted, so a later Rollback also undoes
// what was pending on it before this call.
void TInvoiceStore::Begin() { m_tr->startIfNeeded(); }

void TInvoiceStore::Rollback() {
  // The retaining form undoes the changes but keeps the transaction context open for the datasets
  // that work on it. With no transaction running there is nothing to undo.
  if (m_tr->inTransaction()) m_tr->rollbackRetaining();
}

void TInvoiceStore::CommitRetaining() { m_tr->commitRetaining(); }

bool TInvoiceStore::NumeroEsistente(const QString& numero, const QString& intestazione, int tipo, int anno,
                                    const QString& apice, int autoid) {
  return money::CountInvoiceNumber(*m_db, m_tr, numero, intestazione, tipo, anno, apice, autoid) > 0;
}

// Only inserts: on a reissue TogliLineeECollegamenti has to run first, or the old lines would
// still be there. PrInternal is not among the stored columns, so a line whose price is not printed
// keeps no counted amount here.
void TInvoiceStore::SalvaLineeDiDettaglio(const TInvoiceKey& key, const QList<TLine>& lines) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, "
                          "PREZZO, Q, DOTTORE, CONVENZIONE, SIGLACONV, TERAPIA, STUDISETT, CONTO, PREZZO_CONV, IDTER) values "
                          "(:CODICE_CLIENTE, :NUMERO_CARTELLA, :AUTOID, :PROGRESSIVO, :DESCRIZIONE, :PREZZO, :Q, :DOTTORE, "
                          ":CONVENZIONE, :SIGLACONV, :TERAPIA, :STUDISETT, :CONTO, :PREZZO_CONV, :IDTER)"));
  int progressivo = 0;
  for (const TLine& l : lines) {
    // The one prepared statement serves all lines, so every parameter is bound on each pass, nulls
    // included; one left out could carry over the previous line's value.
    q.bind(QStringLiteral("CODICE_CLIENTE"), key.Cliente);
    q.bind(QStringLiteral("NUMERO_CARTELLA"), key.Cartella);
    q.bind(QStringLiteral("AUTOID"), key.AutoId);
    // The stored number is the line's position in the list, 1, 2, 3 and so on, not the line's own
    // Progressivo field.
    q.bind(QStringLiteral("PROGRESSIVO"), ++progressivo);
    q.bind(QStringLiteral("DESCRIZIONE"), l.Descrizione.left(80));
    // A missing price and a price of 0 both become null, whereas PREZZO_CONV below is written even
    // when it is 0.
    q.bind(QStringLiteral("PREZZO"), l.Prezzo && !l.Prezzo->isZero() ? QVariant::fromValue(*l.Prezzo) : QVariant());
    q.bind(QStringLiteral("Q"), l.Q && *l.Q != 0 ? QVariant(*l.Q) : QVariant());
    q.bind(QStringLiteral("DOTTORE"), textOrNull(l.DOTTORE, 2));
    q.bind(QStringLiteral("CONVENZIONE"), textOrNull(l.Convenzione, 1));
    q.bind(QStringLiteral("SIGLACONV"), textOrNull(l.SIGLACONV, 8));
    q.bind(QStringLiteral("TERAPIA"), textOrNull(l.Terapia, 8));
    q.bind(QStringLiteral("STUDISETT"), textOrNull(l.STUDISETT, 4));
    q.bind(QStringLiteral("CONTO"), textOrNull(l.CONTO, 6));
    q.bind(QStringLiteral("PREZZO_CONV"), QVariant::fromValue(l.prezzo_conv));
    q.bind(QStringLiteral("IDTER"), l.IDTer != 0 ? QVariant(l.IDTer) : QVariant());
    q.execute();
  }
}

// The where clause does the check and the link in one statement: a treatment is taken only if it
// is free (IDFATT null, 0 or -10000) or already tied to this invoice. Saving invoice 60, a record
// with IDFATT 57 is left untouched and returned to the caller, while the other rows are still
// linked. The row's two prices are written along with the link.
QList<TListRow> TInvoiceStore::SalvakbmMemList(const TInvoiceKey& key, const QList<TListRow>& rows, const QDate& date) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("update CLINICA set PREZZO = :PREZZO, PREZZOSC = :PREZZOSC, IDFATT = :IDFATT, DATA_FATT = "
                          ":DATA_FATT where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA and "
                          "AUTOID = :OLD_AUTOID and ((IDFATT is null) or (IDFATT = 0) or (IDFATT = -10000) or (IDFATT = "
                          ":SELF))"));
  QList<TListRow> notLinked;
  for (const TListRow& r : rows) {
    q.bind(QStringLiteral("PREZZO"), QVariant::fromValue(r.Prezzo));
    q.bind(QStringLiteral("PREZZOSC"), QVariant::fromValue(r.PrezzoSC));
    q.bind(QStringLiteral("IDFATT"), key.AutoId);
    q.bind(QStringLiteral("DATA_FATT"), date.isValid() ? QVariant(date) : QVariant(QDate::currentDate()));
    q.bind(QStringLiteral("CODICE_CLIENTE"), key.Cliente);
    // The list can span several folders, so the row's own folder is used to find the record; 0
    // falls back to the invoice's folder.
    q.bind(QStringLiteral("NUMERO_CARTELLA"), r.Cartella != 0 ? r.Cartella : key.Cartella);
    q.bind(QStringLiteral("OLD_AUTOID"), r.IDTer);
    q.bind(QStringLiteral("SELF"), key.AutoId);
    q.execute();
    // No record matched: another invoice holds the treatment, or the record is no longer there.
    if (q.rowsAffected() == 0) notLinked << r;
  }
  return notLinked;
}

void TInvoiceStore::TogliLineeECollegamenti(const TInvoiceKey& key, bool links) {
  db::Query del(m_db, m_tr);
  del.setSQL(QStringLiteral("delete from DETTAGLIOFAT where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and AUTOID = :ID"));
  del.bind(QStringLiteral("C"), key.Cliente);
  del.bind(QStringLiteral("N"), key.Cartella);
  del.bind(QStringLiteral("ID"), key.AutoId);
  del.execute();
  if (!links) return;
  db::Query un(m_db, m_tr);
  // The folder is left out of the condition because treatments of other folders may be linked too.
  // Without this step, a treatment dropped from the reissued invoice would stay tied to it.
  un.setSQL(QStringLiteral("update CLINICA set IDFATT = null, DATA_FATT = null where CODICE_CLIENTE = :C and IDFATT = :ID"));
  un.bind(QStringLiteral("C"), key.Cliente);
  un.bind(QStringLiteral("ID"), key.AutoId);
  un.execute();
}

std::optional<QDate> TInvoiceStore::UltimaFatturaSaldo(int cliente, int cartella, const QString& intestazione) {
  db::Query q(m_db, m_tr);
  // The latest date by an aggregate: a sort would cost the engine a sort buffer at
  // every opening of the list.
  q.setSQL(QStringLiteral("select count(*) as N, max(DATA) as DATA from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE "
                          "and NUMERO_CARTELLA = :NUMERO_CARTELLA and Tipo = 1 And TipoFat ='S' and Intestazione = "
                          ":Intestazione"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("Intestazione"), intestazione);
  q.execute();
  // An aggregate without grouping returns a row even when nothing matches, so the count decides
  // whether an invoice exists. If invoices exist but none has a date, the result holds an invalid
  // date instead of being empty.
  if (!q.next() || q.value(0).asInteger() <= 0) return std::nullopt;
  return dateOf(q, q.columnIndex(QStringLiteral("DATA")));
}

// The statement is assembled from the filter, and the binds further down repeat the same
// conditions: a placeholder added or dropped in the text needs the same change there.
void TInvoiceStore::PrestazioniDaFatturare(const TElencoFiltro& f,
                                           const std::function<void(TListRow&, const QDate&)>& each) {
  QString sql;
  const bool self = f.Riemetti != 0;
  QString notInvoiced = QStringLiteral("((idfatt is null) or (idfatt = 0) or (idfatt = -10000)");
  // Treatments of the invoice being reissued still carry its id and would otherwise be missing
  // from its own list.
  if (self) notInvoiced += QStringLiteral(" or (idfatt = :self)");
  // One placeholder per id: two ids add :same0 and :same1.
  for (int i = 0; i < f.StessoSalvataggio.size(); ++i) notInvoiced += QStringLiteral(" or (idfatt = :same%1)").arg(i);
  notInvoiced += QLatin1Char(')');
  // Mode 0 lists treatments done and not invoiced, mode 1 also those not yet done, and other modes
  // drop the invoice test altogether, so invoiced ones appear as well.
  if (f.ShowAllPrest == 0)
    sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and fatto = 1 and ((stato = 0) or "
                         "(stato is null)) and ") + notInvoiced;
  else if (f.ShowAllPrest == 1)
    sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and ( (stato = 0) or (stato is "
                         "null)) and ") + notInvoiced;
  else
    sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and ( (stato = 0) or (stato is null))");
  // Either the one folder, or all the patient's folders whose disattiva is '0'; a null there
  // excludes the folder.
  if (f.ShowCurCiclo == 0)
    sql += QStringLiteral(" and NUMERO_CARTELLA = :NUMERO_CARTELLA");
  else
    sql += QStringLiteral(" and (select disattiva from cartelle where clinica.codice_cliente = cartelle.codice_cliente and "
                          "clinica.numero_cartella = cartelle.numero_cartella) = '0'");
  const bool afterSaldo = f.DataSaldo.has_value();
  // The comparison is strict: a treatment dated on the day of DataSaldo is left out, as is one
  // without a date.
  if (afterSaldo) sql += f.ShowAllPrest == 0 ? QStringLiteral(" and datafatto > :datasaldo") : QStringLiteral(" and data > :datasaldo");
  sql += QStringLiteral(" order by dente,autoid");
  db::Query q(m_db, m_tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("CODICE_CLIENTE"), f.Cliente);
  if (f.ShowCurCiclo == 0) q.bind(QStringLiteral("NUMERO_CARTELLA"), f.Cartella);
  if (afterSaldo) q.bind(QStringLiteral("datasaldo"), *f.DataSaldo);
  if (self && f.ShowAllPrest != 2) q.bind(QStringLiteral("self"), f.Riemetti);
  // Mode 2 leaves notInvoiced out of the statement, so its parameters do not exist there and must
  // not be bound.
  if (f.ShowAllPrest != 2)
    for (int i = 0; i < f.StessoSalvataggio.size(); ++i) q.bind(QStringLiteral("same%1").arg(i), f.StessoSalvataggio[i]);
  eachRow(q, each, f.ConData);
}

// Does not look at IDFATT, so treatments already invoiced are listed too; the callback can tell
// them by IdFatt.
void TInvoiceStore::PrestazioniDelPagamento(int cliente, int cartella, int idPag,
                                            const std::function<void(TListRow&, const QDate&)>& each) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                          ":NUMERO_CARTELLA and IDPag = :IDPag order by dente,autoid"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("IDPag"), idPag);
  eachRow(q, each);
}

// A payment qualifies when it is positive, has no number, has a blank heading or this one, and no
// treatment of the patient, in any folder, refers to it. Once CollegaPagamentiInConto has written
// an invoice number on it, it no longer matches. The order by date and AUTOID gives
// UsaPagamentiInConto the oldest-first list it relies on.
QList<fattura::TPagamentoInConto> TInvoiceStore::PagamentiInConto(int cliente, int cartella, const QString& intestazione) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral(
      "select P.AUTOID, P.IMPORTO, P.DATA from CONTAB P where P.CODICE_CLIENTE = :CODICE_CLIENTE and P.NUMERO_CARTELLA = "
      ":NUMERO_CARTELLA and P.TIPO = 0 and P.IMPORTO > 0 and coalesce(trim(P.NUMERO), '') = '' and "
      "(coalesce(trim(P.INTESTAZIONE), '') = '' or P.INTESTAZIONE = :INTESTAZIONE) and not exists (select 1 from "
      "CLINICA C where C.CODICE_CLIENTE = P.CODICE_CLIENTE and C.IDPAG = P.AUTOID) order by P.DATA, P.AUTOID"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("INTESTAZIONE"), intestazione);
  q.execute();
  QList<fattura::TPagamentoInConto> out;
  while (q.next()) {
    fattura::TPagamentoInConto p;
    // Columns are read by position here, so these indexes must follow the order of the select
    // list.
    p.AutoId = integer(q, 0);
    p.Importo = q.value(1).isNull() ? Currency() : q.value(1).asCurrency();
    p.Data = dateOf(q, 2);
    out << p;
  }
  return out;
}

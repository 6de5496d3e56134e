// Statements behind InvoiceSources.h.
#include "InvoiceSources.h"

#include "FbDatabase.h"

namespace money {

namespace {

// Keeps a NULL amount distinct from a stored zero.
std::optional<Currency> optAmount(const db::Value& v) {
  if (v.isNull()) return std::nullopt;
  return v.asCurrency();
}

}  // namespace

// Reads the invoice row first and its lines with a second query under the same three keys. A
// missing row ends the read before the lines are queried; an invoice without lines is still
// returned, with Lines empty.
std::optional<TSourceInvoice> ReadSourceInvoice(db::Database& database, db::Transaction* tr, int cliente, int cartella,
                                               int autoid) {
  db::Query q(&database, tr);
  q.setSQL(QStringLiteral("select IMPORTO, IMPORTORA, IMPORTOIVA, NUMERO, APICE, DATA from CONTAB where CODICE_CLIENTE = "
                          ":CODICE_CLIENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA and autoid = :autoid"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("autoid"), autoid);
  q.execute();
  if (!q.next()) return std::nullopt;
  TSourceInvoice s;
  // Values are fetched by position, so the indexes here must follow the order of the select list;
  // the same holds for the lines below.
  s.Importo = optAmount(q.value(0));
  s.ImportoRa = optAmount(q.value(1));
  s.ImportoIva = optAmount(q.value(2));
  s.Numero = q.value(3).asString().trimmed();
  s.Apice = q.value(4).asString().trimmed();
  s.Data = q.value(5).asDate();
  q.close();
  db::Query l(&database, tr);
  l.setSQL(QStringLiteral("select DESCRIZIONE, TERAPIA, PREZZO, Q, CONVENZIONE, DOTTORE, SIGLACONV, IDTER, STUDISETT, "
                          "CONTO, PREZZO_CONV from DETTAGLIOFAT where CODICE_CLIENTE = :CODICE_CLIENTE and "
                          "NUMERO_CARTELLA = :NUMERO_CARTELLA and autoid = :autoid order by PROGRESSIVO"));
  l.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  l.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  l.bind(QStringLiteral("autoid"), autoid);
  l.execute();
  while (l.next()) {
    TStoredLine r;
    // The description keeps its blanks as stored, while the codes around it are trimmed.
    r.Descrizione = l.value(0).asString();
    r.Terapia = l.value(1).asString().trimmed();
    r.Prezzo = optAmount(l.value(2));
    // A NULL quantity leaves Q empty, so it stays distinguishable from a stored 0.
    if (!l.value(3).isNull()) r.Q = l.value(3).asInteger();
    r.Convenzione = l.value(4).asString().trimmed();
    r.Dottore = l.value(5).asString().trimmed();
    r.SiglaConv = l.value(6).asString().trimmed();
    r.IdTer = l.value(7).asInteger();
    r.StudiSett = l.value(8).asString().trimmed();
    r.Conto = l.value(9).asString().trimmed();
    r.PrezzoConv = optAmount(l.value(10));
    s.Lines << r;
  }
  return s;
}

// Builds the statement from a fixed part and up to two optional conditions, then binds the
// parameters it contains.
QList<TAdvanceInvoice> ReadAdvanceInvoices(db::Database& database, db::Transaction* tr, int cliente, int cartella,
                                           const QString& heading, const std::optional<QDate>& after) {
  // The first line of each advance invoice is looked for in that invoice's own
  // folder: AUTOID alone is unique per data file only by convention.
  const QString first = QStringLiteral(
      "(select first 1 D.%1 from DETTAGLIOFAT D where D.CODICE_CLIENTE = C.CODICE_CLIENTE and D.NUMERO_CARTELLA = "
      "C.NUMERO_CARTELLA and D.AUTOID = C.AUTOID order by D.PROGRESSIVO)");
  // The two subselects order by PROGRESSIVO alike, so the code and the account are meant to come
  // from the same first line. An invoice without lines still yields a row, with NULL for both.
  QString sql = QStringLiteral("select C.DATA, C.NUMERO, C.IMPORTO, ") + first.arg(QStringLiteral("STUDISETT")) +
                QStringLiteral(" as STUDISETT, ") + first.arg(QStringLiteral("CONTO")) +
                QStringLiteral(" as CONTO from CONTAB C where C.CODICE_CLIENTE = :CODICE_CLIENTE and C.NUMERO_CARTELLA = "
                               ":NUMERO_CARTELLA and C.Tipo = 1 and C.TipoFat = 'A'");
  // This test and the next are repeated at the binds below and must stay in step, so that each
  // parameter is bound exactly when the text names it. With a heading given, rows whose
  // INTESTAZIONE is NULL drop out.
  if (!heading.isEmpty()) sql += QStringLiteral(" and C.INTESTAZIONE = :INTESTAZIONE");
  // The comparison is strict: with after at 10 March, an advance whose DATA equals 10 March is
  // left out and one of 11 March is kept. Rows with a NULL DATA are left out too.
  if (after) sql += QStringLiteral(" and C.Data > :datasaldo");
  // AUTOID settles the order of advances that share a date.
  sql += QStringLiteral(" order by C.DATA, C.AUTOID");
  db::Query q(&database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("CODICE_CLIENTE"), cliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  if (!heading.isEmpty()) q.bind(QStringLiteral("INTESTAZIONE"), heading);
  if (after) q.bind(QStringLiteral("datasaldo"), *after);
  q.execute();
  QList<TAdvanceInvoice> out;
  while (q.next()) {
    TAdvanceInvoice a;
    a.Data = q.value(0).asDate();
    a.Numero = q.value(1).asString().trimmed();
    // Importo is not optional here, so a NULL amount becomes a default Currency and the invoice
    // stays in the list.
    a.Importo = q.value(2).isNull() ? Currency() : q.value(2).asCurrency();
    a.StudiSett = q.value(3).asString().trimmed();
    a.Conto = q.value(4).asString().trimmed();
    out << a;
  }
  return out;
}

}  // namespace money

// The quote of a folder: its folder row and chart rows written as one unit.
#include "FbDatabase.h"
#include "Money.h"
#include "MoneyContext.h"
#include "SqlDataSet.h"

namespace {

// Zero, empty text and an invalid date are stored as null by these four helpers, so a reader must
// expect null in those columns, not 0 or "".
QVariant moneyOrNull(Currency c) { return c.isZero() ? QVariant() : QVariant::fromValue(c); }
QVariant intOrNull(int v) { return v == 0 ? QVariant() : QVariant(v); }
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
QVariant dateOrNull(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); }

}  // namespace

// Runs in its own transaction on the folder's database, so the folder row and the chart rows are
// stored together or not at all. Both statements are updates: a key that matches no row changes
// nothing, and no row count is checked here.
void TMoney::SalvaPreventivo(const TQuoteFolder& f, const QList<TQuoteRowPrice>& rows) {
  db::Database* file = dm.Folder()->database();
  db::Transaction tr(file);
  tr.start();
  try {
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral(
        "update CARTELLE set PREVENTIVO = :PREVENTIVO, SCONTO = :SCONTO, SCONTOIMPORTO = :SCONTOIMPORTO, "
        "CLIN_SCAD = :CLIN_SCAD, DESCR_PREV = :DESCR_PREV, PREVTOTSCONT = :PREVTOTSCONT, DOTTORE = :DOTTORE, "
        "FIDO_PAZ = :FIDO_PAZ, SCONTOCONV = :SCONTOCONV, PREVCONVSCONT = :PREVCONVSCONT, PREVCONV = :PREVCONV, "
        "SC_COMPLESSO = :SC_COMPLESSO, INTESTAZIONE = :INTESTAZIONE, MOD_SCONTO = :MOD_SCONTO, "
        "DATA_ST_PREVENTIVO = :DATA_ST_PREVENTIVO, DATA_PREVENTIVO = :DATA_PREVENTIVO, TEMPO_PREV = :TEMPO_PREV, "
        "GRADO_DIFF = :GRADO_DIFF, PREZZO_CONV_MANUALE = :PREZZO_CONV_MANUALE, NUMERO_PREV = :NUMERO_PREV "
        "where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA"));
    // Bound as it is, so a quote of zero is stored as 0, while a zero SCONTOIMPORTO or PREVCONV
    // below becomes null.
    q.bind(QStringLiteral("PREVENTIVO"), QVariant::fromValue(f.Preventivo));
    q.bind(QStringLiteral("SCONTO"), intOrNull(f.Sconto));
    q.bind(QStringLiteral("SCONTOIMPORTO"), moneyOrNull(f.ScontoImporto));
    q.bind(QStringLiteral("CLIN_SCAD"), f.ClinScad);
    q.bind(QStringLiteral("DESCR_PREV"), f.DescrPrev);
    q.bind(QStringLiteral("PREVTOTSCONT"), QVariant::fromValue(f.PrevTotScont));
    q.bind(QStringLiteral("DOTTORE"), f.Dottore);
    q.bind(QStringLiteral("FIDO_PAZ"), QVariant::fromValue(f.FidoPaz));
    q.bind(QStringLiteral("SCONTOCONV"), intOrNull(f.ScontoConv));
    q.bind(QStringLiteral("PREVCONVSCONT"), moneyOrNull(f.PrevConvScont));
    q.bind(QStringLiteral("PREVCONV"), moneyOrNull(f.PrevConv));
    // The flag is "1" or null; no "0" is written.
    q.bind(QStringLiteral("SC_COMPLESSO"), f.ScComplesso ? QVariant(QStringLiteral("1")) : QVariant());
    q.bind(QStringLiteral("INTESTAZIONE"), f.Intestazione);
    q.bind(QStringLiteral("MOD_SCONTO"), f.ModSconto);
    q.bind(QStringLiteral("DATA_ST_PREVENTIVO"), dateOrNull(f.DataStPreventivo));
    q.bind(QStringLiteral("DATA_PREVENTIVO"), dateOrNull(f.DataPreventivo));
    q.bind(QStringLiteral("TEMPO_PREV"), textOrNull(f.TempoPrev));
    q.bind(QStringLiteral("GRADO_DIFF"), textOrNull(f.GradoDiff));
    q.bind(QStringLiteral("PREZZO_CONV_MANUALE"), textOrNull(f.PrezzoConvManuale));
    q.bind(QStringLiteral("NUMERO_PREV"), textOrNull(f.NumeroPrev));
    q.bind(QStringLiteral("OLD_CODICE_CLIENTE"), f.Cliente);
    q.bind(QStringLiteral("OLD_NUMERO_CARTELLA"), f.Cartella);
    q.execute();

    // One statement serves all rows, so the loop must bind every parameter again before each
    // execute.
    if (!rows.isEmpty()) {
      db::Query r(file, &tr);
      r.setSQL(QStringLiteral(
          "update Clinica set PREZZO = :PREZZO, PREZZOSC = :PREZZOSC, STATO = :STATO where CODICE_CLIENTE = "
          ":OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and AUTOID = :OLD_AUTOID"));
      for (const TQuoteRowPrice& row : rows) {
        r.bind(QStringLiteral("PREZZO"), QVariant::fromValue(row.Prezzo));
        // An excluded row gets the full price in both columns. With Prezzo 100 and PrezzoSC 80, an
        // included row stores 100, 80 and STATO 0; an excluded one stores 100, 100 and STATO 1.
        // RecalcChartTotals later adds that PREZZOSC to the quote or to the excluded amount,
        // according to STATO.
        r.bind(QStringLiteral("PREZZOSC"), QVariant::fromValue(row.Inclusa ? row.PrezzoSC : row.Prezzo));
        // Whatever state the row had before, such as 2 or 4, is replaced by 0 or 1.
        r.bind(QStringLiteral("STATO"), row.Inclusa ? 0 : 1);
        r.bind(QStringLiteral("OLD_CODICE_CLIENTE"), f.Cliente);
        r.bind(QStringLiteral("OLD_NUMERO_CARTELLA"), f.Cartella);
        r.bind(QStringLiteral("OLD_AUTOID"), row.AutoId);
        r.execute();
      }
    }
    // Reached only after the last row; an error before it takes back the folder update too.
    tr.commit();
  } catch (...) {
    // The test covers a failure in which the transaction is no longer open. The error goes on to
    // the caller, who must not take the quote as saved.
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}

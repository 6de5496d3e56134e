/*
 * Fills a table of months by years with turnover or treatments summed over several files.
 * MonthYearFiles copies the connection settings, and runFile opens a connection of its own from
 * them. For each year one grouped statement gives the twelve months and their total, and a second
 * statement, run twice, gives the current month and the year up to today's day. The statements and
 * bindFilters depend on the same params, which must not change during a run. Results gather in
 * sums, and stopRequested is looked at between the queries.
 */
#include "MonthYear.h"

#include <QTime>

#include "FbDatabase.h"

std::vector<TMonthYearFile> MonthYearFiles(const std::vector<db::Database*>& files, const QStringList& captions) {
  std::vector<TMonthYearFile> out;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    // The caption is taken by the original position, so a skipped null file does not shift the
    // captions of those after it.
    out.push_back({captions.value(int(i)), files[i]->databaseName(), files[i]->params(), files[i]->sqlDialect()});
  }
  return out;
}

namespace {

// The last instant of a day: a record stamped later that day still belongs to it.
QDateTime endOf(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }

}  // namespace

// The month comes first and the amounts follow in the order importo, iva, ra, bolli, which runFile
// reads by position. A filter not in use leaves a blank line, which SQL ignores.
QString TMonthYearQuery::YearStatement() const {
  QStringList l;
  if (!params.prestazioni) {
    l << QStringLiteral("SELECT EXTRACT(MONTH FROM m.data) as mese,sum(m.importo) as importo,sum(m.importoiva) as iva, "
                        "sum(m.importora) as ra,sum(m.importo_tasse) as bolli  FROM contab m")
      << QStringLiteral("where EXTRACT(year FROM m.data) = :ANNO and m.tipo=:tipo")
      << (params.intest.isEmpty() ? QString() : QStringLiteral("and Intestazione = :INTEST"))
      << QStringLiteral("GROUP BY EXTRACT(MONTH FROM m.data)");
  } else {
    l << (params.quantita ? QStringLiteral("SELECT EXTRACT(MONTH FROM m.datafatto) as mese,count(*) as importo  FROM clinica m")
                          : QStringLiteral("SELECT EXTRACT(MONTH FROM m.datafatto) as mese,sum(m.prezzosc) as importo  FROM clinica m"))
      << QStringLiteral("where EXTRACT(year FROM m.datafatto) = :ANNO and m.fatto=1");
    // A chart row has no heading of its own: its folder's heading counts.
    l << (params.intest.isEmpty() ? QString()
                                  : QStringLiteral("and exists (select 1 from cartelle c where c.codice_cliente = m.codice_cliente "
                                                   "and c.numero_cartella = m.numero_cartella and c.intestazione = :INTEST)"))
      << (params.tipologia.isEmpty() ? QString() : QStringLiteral("and Tipo = :TIPOLOGIA"))
      << (params.operatore.isEmpty() ? QString() : QStringLiteral("and Dottore = :DOTTORE"))
      << QStringLiteral("GROUP BY EXTRACT(MONTH FROM m.datafatto)");
  }
  return l.join('\n');
}

// Has no grouping, so it returns one row even when nothing matches. Its filters must stay the same
// as in YearStatement, or the closing rows would count other records than the months.
QString TMonthYearQuery::WindowStatement() const {
  QStringList l;
  if (!params.prestazioni) {
    l << QStringLiteral("SELECT sum(m.importo) as importo,sum(m.importoiva) as iva, sum(m.importora) as ra,"
                        "sum(m.importo_tasse) as bolli  FROM contab m")
      << QStringLiteral("where m.data between :d1 and :d2 and m.tipo = :tipo")
      << (params.intest.isEmpty() ? QString() : QStringLiteral("and Intestazione = :INTEST"));
  } else {
    l << (params.quantita ? QStringLiteral("SELECT count(*) as importo  FROM clinica m")
                          : QStringLiteral("SELECT sum(m.prezzosc) as importo  FROM clinica m"))
      << QStringLiteral("where m.datafatto between :d1 and :d2 and m.fatto = 1")
      << (params.intest.isEmpty() ? QString()
                                  : QStringLiteral("and exists (select 1 from cartelle c where c.codice_cliente = m.codice_cliente "
                                                   "and c.numero_cartella = m.numero_cartella and c.intestazione = :INTEST)"))
      << (params.tipologia.isEmpty() ? QString() : QStringLiteral("and Tipo = :TIPOLOGIA"))
      << (params.operatore.isEmpty() ? QString() : QStringLiteral("and Dottore = :DOTTORE"));
  }
  return l.join('\n');
}

// Each test mirrors one in the statement builders, so that a parameter is bound only when the text
// contains it. The year and the window dates are bound by runFile.
void TMonthYearQuery::bindFilters(db::Query& q) const {
  if (!params.intest.isEmpty()) q.bind(QStringLiteral("INTEST"), params.intest);
  if (!params.prestazioni) {
    q.bind(QStringLiteral("tipo"), params.tipo);
  } else {
    if (!params.tipologia.isEmpty()) q.bind(QStringLiteral("TIPOLOGIA"), params.tipologia);
    if (!params.operatore.isEmpty()) q.bind(QStringLiteral("DOTTORE"), params.operatore);
  }
}

// Adds to sums without emptying it, so it must start from an empty table. The first failing file
// ends the run, and what was summed until then stays.
bool TMonthYearQuery::Run() {
  stopped = false;
  error.clear();
  for (const TMonthYearFile& f : files) {
    if (stopRequested) {
      stopped = true;
      return false;
    }
    try {
      runFile(f);
    } catch (const std::exception& e) {
      error = QStringLiteral("%1: %2").arg(f.caption, QString::fromUtf8(e.what()));
      return false;
    }
    // A stop inside runFile comes back as a normal return, so the flag has to be checked here.
    if (stopped) return false;
  }
  return true;
}

void TMonthYearQuery::runFile(const TMonthYearFile& f) {
  db::Database d;
  d.setDatabaseName(f.databaseName);
  d.setParams(f.params);
  d.setSqlDialect(f.dialect);
  d.open();
  db::Transaction* tr = d.defaultTransaction();
  tr->startIfNeeded();
  // columns from `at`: importo, then (money records) iva, ra, bolli
  auto amountOf = [this](db::Query& q, int at) {
    Currency a = q.value(at).asCurrency();
    // The extra columns exist only in the money statements. With totale, 100 importo, 22 iva, 0 ra
    // and 2 bolli give 124; without it, 100.
    if (!params.prestazioni && params.totale)
      a = a + q.value(at + 1).asCurrency() + q.value(at + 2).asCurrency() + q.value(at + 3).asCurrency();
    return a;
  };
  auto isEmptyRow = [this](db::Query& q) {
    // a window without rows gives one row of nulls (a count gives 0): an empty cell
    return q.value(0).isNull() || (params.prestazioni && params.quantita && q.value(0).asInt64() == 0);
  };
  db::Query anno(&d, tr), mese(&d, tr);
  anno.setSQL(YearStatement());
  mese.setSQL(WindowStatement());
  // Column k is the year k years back: with today in 2026, column 0 is 2026 and column 1 is 2025.
  // params.years may not exceed the table's five columns, as Add does not check.
  int y = params.today.year();
  for (int k = 0; k < params.years; ++k, --y) {
    if (onProgress) onProgress(f.caption, y);
    if (stopRequested) {
      stopped = true;
      break;
    }
    Currency s;
    anno.clearBindings();
    anno.bind(QStringLiteral("ANNO"), y);
    bindFilters(anno);
    anno.execute();
    // Tells a year without records, whose total cell stays empty, from one whose amounts add up to
    // 0.
    bool any = false;
    while (anno.next()) {
      const int m = anno.value(0).asInteger();
      // Keeps the row index within 0..11, as the rows from 12 on are the closing ones.
      if (m < 1 || m > 12) continue;
      const Currency a = amountOf(anno, 1);
      sums.Add(m - 1, k, a);
      s += a;
      any = true;
    }
    anno.close();
    if (stopRequested) {
      stopped = true;
      break;
    }
    // today's day in that year's month; a day the month lacks (29 February) is its last
    const QDate d2 = charts::DayIn(y, params.today.month(), params.today.day());
    // Two windows that end on the same day: with today 15 March 2026, the 2025 column takes 1 to
    // 15 March for row 12 and 1 January to 15 March for row 13.
    const QDate starts[2] = {QDate(y, params.today.month(), 1), QDate(y, 1, 1)};
    for (int w = 0; w < 2; ++w) {
      mese.clearBindings();
      mese.bind(QStringLiteral("d1"), starts[w]);
      mese.bind(QStringLiteral("d2"), endOf(d2));
      bindFilters(mese);
      mese.execute();
      if (mese.next() && !isEmptyRow(mese)) sums.Add(12 + w, k, amountOf(mese, 0));
      mese.close();
    }
    // Row 14 covers the whole year, including months after today's, so in earlier years it can
    // differ from row 13.
    if (any) sums.Add(14, k, s);
  }
  // A stop leaves the loop by break, so the transaction and the connection are closed here in that
  // case too.
  tr->commit();
  d.close();
}

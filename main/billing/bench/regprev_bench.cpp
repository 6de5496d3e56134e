// The quote editor on a folder of 300 chart rows (main rows on teeth, attached
// rows, a few paid and excluded):
//   opening: header, treatment list, totals and lines (BM_OpenEditor with the
//            window built; BM_OpenList on a built window) against the bare select
//            of the same rows and columns (goal at most 1.5x);
//   saving:  folder row and 300 chart rows as one unit (BM_SaveEditor) against the
//            same statements run bare in one transaction (goal at most 1.3x);
//   rules:   totals, residual and lines of 300 rows, no database (goal under 50 ms);
//   snapshot: "Memorizza" of the quote's 300 lines, header and lines as one unit
//            (BM_StoreSnapshot) against the same inserts bare in one transaction
//            (BM_StoreSnapshotBare; goal at most 1.3x);
//   analysis: "Analisi economica" of the 300 rows with the folder's price list of
//            3,000 codes (BM_Analisi) against the bare select of the list's cost
//            columns (BM_AnalisiBare; goal at most 1.3x);
//   repricing: "Altre Azioni" of "Cambia Prezzo" on the 300 rows (BM_AltreAzioni)
//            against the same updates bare in one transaction (BM_AltreAzioniBare:
//            the rows the action changes, in its order, with the prices and
//            discounted prices it writes; goal at most 1.5x).
// Each benchmark starts from the same folder, whatever ran before it (repetitions
// are interleaved at random): the chart rows' prices and states, the quote columns
// and the folder's list as built, no stored quote, the patient loaded again.
//
//   build/bin/regprev_bench [--benchmark_repetitions=3]
#include "../../datamodule/bench/BenchProgram.h"

#include "CambiaPrezzo.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "PrezziStruct.h"
#include "QuoteRules.h"
#include "RegPrev.h"
#include "SqlDataSet.h"

#include <QComboBox>
#include <QTimer>

#include <functional>

namespace {

constexpr int Rows = 300;

QString patientFile() {
  return bench::patientFile("lmbilling_bench_regprev_v1.fdb", [](db::Database& d) {
    bench::addPatientFolder(d, "SCONTO, MOD_SCONTO", "10, '0'");
    // Every third row is attached to the row before it; every 25th is paid, every 40th excluded.
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, TIPO, FATTO, STATO,
                         PREZZO, PREZZOSC, DATA, PROGRESSIVO, IDPAG, TEMPO, VIEWID)
      VALUES (1, 1, :I + 1, CAST(CAST(11 + MOD(:I, 38) AS INTEGER) AS VARCHAR(3)),
              IIF(MOD(:I, 3) = 2, 'PER', 'OTT'), IIF(MOD(:I, 3) = 2, 'Perno', 'Otturazione'), 'CO', MOD(:I, 2),
              IIF(MOD(:I, 40) = 39, 1, 0), 80 + MOD(:I, 7), IIF(MOD(:I, 25) = 24, 70, 0), '2024-02-01',
              IIF(MOD(:I, 3) = 2, :I, 0), IIF(MOD(:I, 25) = 24, 1, NULL), '30', :I + 1);
    I = I + 1;
  END
END)")
                           .arg(Rows));
  });
}

void makeBenchList(TDMClt& dm);

bench::Program& program() {
  static bench::Program p(patientFile(), 1);
  static bool ready = [] {
    bench::loadPatientOnH1(*p.dm, "update IMP_CONTAB set TESTOP = 0, PRESTNULLEP = '0', NOPREZZIP = '0', NOSCONTOP = '0'");
    makeBenchList(*p.dm);
    return true;
  }();
  Q_UNUSED(ready);
  return p;
}

// The folder as built, the state the benchmarks change put back: the chart rows'
// prices and states (saving, repricing) with no older versions of the rows kept, the
// quote columns of the folder row (saving), no money record (stored quotes), the
// folder's list (`list`: the bench list of the analysis and the repricing, else
// none). The patient is loaded again, so the data module's datasets and folder
// totals read that state.
TDMClt& fresh(bool list = false) {
  TDMClt& dm = *program().dm;
  db::Database* file = dm.IBCart->database();
  db::Transaction tr(file);
  tr.start();
  for (const char* sql :
       {"update CLINICA set PREZZO = 80 + MOD(AUTOID - 1, 7), PREZZOSC = IIF(MOD(AUTOID - 1, 25) = 24, 70, 0), STATO = "
        "IIF(MOD(AUTOID - 1, 40) = 39, 1, 0) where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1 and (PREZZO is distinct "
        "from 80 + MOD(AUTOID - 1, 7) or PREZZOSC is distinct from IIF(MOD(AUTOID - 1, 25) = 24, 70, 0) or STATO is "
        "distinct from IIF(MOD(AUTOID - 1, 40) = 39, 1, 0))",
        "update CARTELLE set PREVENTIVO = null, SCONTO = 10, SCONTOIMPORTO = null, CLIN_SCAD = null, DESCR_PREV = null, "
        "PREVTOTSCONT = null, DOTTORE = null, FIDO_PAZ = null, SCONTOCONV = null, PREVCONVSCONT = null, PREVCONV = null, "
        "SC_COMPLESSO = null, INTESTAZIONE = 'H1', MOD_SCONTO = '0', DATA_ST_PREVENTIVO = null, DATA_PREVENTIVO = null, "
        "TEMPO_PREV = null, GRADO_DIFF = null, PREZZO_CONV_MANUALE = null, NUMERO_PREV = null, PREZZIARIO = :P where "
        "CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1",
        "delete from DETTAGLIOFAT", "delete from CONTAB"}) {
    db::Query q(file, &tr);
    q.setSQL(QString::fromLatin1(sql));
    if (q.paramNames().contains("P")) q.bind("P", list ? QVariant(QStringLiteral("COD_BENCH")) : QVariant());
    q.execute();
  }
  tr.commit();
  // The data module's transaction ended: kept alive by commit retaining, it holds the
  // file's oldest snapshot at its start, so no row version is collected while it lives
  // and every run before this one (of any benchmark, in whatever order) leaves the
  // chart rows longer version chains, and the updates more pages to write. A read of
  // the rows collects them; the load below starts the transaction again.
  for (ds::SqlDataSet* set : {dm.IBCart, dm.IBClin})
    if (db::Transaction* own = set->transaction(); own && own->inTransaction()) own->commit();
  db::Transaction gc(file);
  gc.start();
  db::Query all(file, &gc);
  all.setSQL("select count(*) from CLINICA");
  all.scalar();
  gc.commit();
  dm.CaricaPaziente(1);
  return dm;
}

// The editor's list statement: the columns it reads, each read once below.
const char* ListSql =
    "select AUTOID, DATA, STATO, DENTE, TERAPIA, DESCRIZIONE, TIPO, DOTTORE, CONVENZIONE, SIGLACONV, NOTE, TEMPO, FATTO, "
    "PREZZO, PREZZOSC, PREZZO_CONV, PROGRESSIVO, IDPAG, VIEWID from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and "
    "NUMERO_CARTELLA = :NUMERO_CARTELLA order by  autoid,progressivo";

// What the editor does when it opens, without showing the window.
void load(TRegPrevDlg& d, TDMClt& dm) {
  dm.ps.SetPrezziCartella(*dm.IBCart);
  d.CaricaDatiPreventivo();
  d.CreaElenco();
}

void BM_OpenEditor(benchmark::State& state) {
  TDMClt& dm = fresh();
  for (auto _ : state) {
    TRegPrevDlg d;
    load(d, dm);
    state.PauseTiming();
    if (d.kbmMemTableList->recordCount() != Rows) {
      state.SkipWithError("the list is not complete");
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_OpenList(benchmark::State& state) {
  TDMClt& dm = fresh();
  TRegPrevDlg d;
  load(d, dm);
  for (auto _ : state) d.CreaElenco();
  if (d.kbmMemTableList->recordCount() != Rows) state.SkipWithError("the list is not complete");
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The recomputation alone (every discount change): totals, lines, tables.
void BM_CreaLinee(benchmark::State& state) {
  TDMClt& dm = fresh();
  TRegPrevDlg d;
  load(d, dm);
  for (auto _ : state) d.CreaLinee();
}
BENCHMARK(BM_CreaLinee)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The list's select, every column of its rows read once (a function of its own, for
// a profiler's count a call); the rows read.
[[gnu::noinline]] int bareListSelect(TDMClt& dm) {
  db::Query q(dm.IBCart->database(), dm.IBCart->transaction());
  q.setSQL(QString::fromLatin1(ListSql));
  q.bind("CODICE_CLIENTE", 1);
  q.bind("NUMERO_CARTELLA", 1);
  q.execute();
  int n = 0;
  const int columns = q.columnCount();
  while (q.next()) {
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(q.variant(c));
    ++n;
  }
  q.close();
  return n;
}

void BM_OpenBareSelect(benchmark::State& state) {
  TDMClt& dm = fresh();
  for (auto _ : state) {
    if (bareListSelect(dm) != Rows) {
      state.SkipWithError("rows missing");
      break;
    }
  }
}
BENCHMARK(BM_OpenBareSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SaveEditor(benchmark::State& state) {
  TDMClt& dm = fresh();
  TRegPrevDlg d;
  load(d, dm);
  for (auto _ : state) {
    d.isDirty = true;  // every row written
    if (!d.Salva()) {
      state.SkipWithError(("not saved: " + program().prompter->texts().join(" | ")).toUtf8().constData());
      break;
    }
  }
}
// Half a second of saves, as for the bare side: each save leaves 300 row versions that the
// next benchmark's start collects (seconds on disk for two seconds of saves).
BENCHMARK(BM_SaveEditor)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

void BM_SaveBare(benchmark::State& state) {
  TDMClt& dm = fresh();
  db::Database* file = dm.IBCart->database();
  for (auto _ : state) {
    db::Transaction tr(file);
    tr.start();
    db::Query q(file, &tr);
    q.setSQL("update CARTELLE set PREVENTIVO = :PREVENTIVO, SCONTO = :SCONTO, SCONTOIMPORTO = :SCONTOIMPORTO, "
             "CLIN_SCAD = :CLIN_SCAD, DESCR_PREV = :DESCR_PREV, PREVTOTSCONT = :PREVTOTSCONT, DOTTORE = :DOTTORE, "
             "FIDO_PAZ = :FIDO_PAZ, SCONTOCONV = :SCONTOCONV, PREVCONVSCONT = :PREVCONVSCONT, PREVCONV = :PREVCONV, "
             "SC_COMPLESSO = :SC_COMPLESSO, INTESTAZIONE = :INTESTAZIONE, MOD_SCONTO = :MOD_SCONTO, "
             "DATA_ST_PREVENTIVO = :DATA_ST_PREVENTIVO, DATA_PREVENTIVO = :DATA_PREVENTIVO, TEMPO_PREV = :TEMPO_PREV, "
             "GRADO_DIFF = :GRADO_DIFF, PREZZO_CONV_MANUALE = :PREZZO_CONV_MANUALE, NUMERO_PREV = :NUMERO_PREV "
             "where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA");
    for (const char* n : {"SCONTOIMPORTO", "SCONTOCONV", "PREVCONVSCONT", "PREVCONV", "SC_COMPLESSO", "DATA_ST_PREVENTIVO",
                          "DATA_PREVENTIVO", "TEMPO_PREV", "GRADO_DIFF", "NUMERO_PREV"})
      q.bind(n, QVariant());
    q.bind("PREVENTIVO", QVariant::fromValue(Currency::fromInt(24000)));
    q.bind("SCONTO", 10);
    q.bind("CLIN_SCAD", "0");
    q.bind("DESCR_PREV", "");
    q.bind("PREVTOTSCONT", QVariant::fromValue(Currency::fromInt(21600)));
    q.bind("DOTTORE", "");
    q.bind("FIDO_PAZ", QVariant::fromValue(Currency()));
    q.bind("INTESTAZIONE", "H1");
    q.bind("MOD_SCONTO", "0");
    q.bind("PREZZO_CONV_MANUALE", "0");
    q.bind("OLD_CODICE_CLIENTE", 1);
    q.bind("OLD_NUMERO_CARTELLA", 1);
    q.execute();
    db::Query r(file, &tr);
    r.setSQL("update Clinica set PREZZO = :PREZZO, PREZZOSC = :PREZZOSC, STATO = :STATO where CODICE_CLIENTE = "
             ":OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and AUTOID = :OLD_AUTOID");
    for (int i = 1; i <= Rows; ++i) {
      r.bind("PREZZO", QVariant::fromValue(Currency::fromInt(80)));
      r.bind("PREZZOSC", QVariant::fromValue(Currency::fromInt(72)));
      r.bind("STATO", 0);
      r.bind("OLD_CODICE_CLIENTE", 1);
      r.bind("OLD_NUMERO_CARTELLA", 1);
      r.bind("OLD_AUTOID", i);
      r.execute();
    }
    tr.commit();
  }
}
BENCHMARK(BM_SaveBare)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

// "Memorizza": the snapshot's header and its lines (one per chart row in mode 0).
void BM_StoreSnapshot(benchmark::State& state) {
  TDMClt& dm = fresh();
  TRegPrevDlg d;
  load(d, dm);
  d.CreaLinee();
  const int lines = d.kbmMemTable1->recordCount();
  for (auto _ : state) d.Memorizza(false);
  state.counters["lines"] = lines;
  db::Query q(dm.IBCart->database(), dm.IBCart->transaction());
  q.setSQL("select count(*) from DETTAGLIOFAT D join CONTAB C on C.CODICE_CLIENTE = D.CODICE_CLIENTE and "
           "C.NUMERO_CARTELLA = D.NUMERO_CARTELLA and C.AUTOID = D.AUTOID where C.TIPO = 20");
  q.execute();
  if (!q.next() || q.value(0).asInteger() < lines) state.SkipWithError("the snapshots were not stored");
  q.close();
}
BENCHMARK(BM_StoreSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_StoreSnapshotBare(benchmark::State& state) {
  TDMClt& dm = fresh();
  db::Database* file = dm.IBCart->database();
  TRegPrevDlg d;
  load(d, dm);
  d.CreaLinee();
  const int lines = d.kbmMemTable1->recordCount();
  int autoid = 500000;  // no money record left by fresh(), none drawn this high
  for (auto _ : state) {
    ++autoid;
    db::Transaction tr(file);
    tr.start();
    db::Query h(file, &tr);
    h.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_TASSE, "
             "IMPORTOIVA, IMPORTORA, DESCRIZIONE, DOTTORE, INTESTAZIONE, DESCRMOV, NUMERO, CONTO) values (:C, :N, :A, "
             "20, :DATA, :IMPORTO, :IMPORTO_TASSE, :IMPORTOIVA, :IMPORTORA, :DESCRIZIONE, :DOTTORE, :INTESTAZIONE, "
             ":DESCRMOV, :NUMERO, :CONTO)");
    h.bind("C", 1);
    h.bind("N", 1);
    h.bind("A", autoid);
    h.bind("DATA", QDate(2024, 2, 1));
    for (const char* n : {"IMPORTO", "IMPORTO_TASSE", "IMPORTOIVA", "IMPORTORA"})
      h.bind(n, QVariant::fromValue(Currency::fromInt(21600)));
    for (const char* n : {"DESCRIZIONE", "DOTTORE", "DESCRMOV", "NUMERO"}) h.bind(n, QVariant());
    h.bind("INTESTAZIONE", "H1");
    h.bind("CONTO", "0");
    h.execute();
    db::Query q(file, &tr);
    q.setSQL("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, "
             "DOTTORE, CONVENZIONE, SIGLACONV, TERAPIA, STUDISETT, CONTO, PREZZO_CONV, IDTER) values (:C, :N, :A, :P, "
             ":DESCRIZIONE, :PREZZO, :Q, :DOTTORE, :CONVENZIONE, :SIGLACONV, :TERAPIA, :STUDISETT, :CONTO, "
             ":PREZZO_CONV, :IDTER)");
    for (int i = 1; i <= lines; ++i) {
      q.bind("C", 1);
      q.bind("N", 1);
      q.bind("A", autoid);
      q.bind("P", i);
      q.bind("DESCRIZIONE", "Otturazione");
      q.bind("PREZZO", QVariant::fromValue(Currency::fromInt(80)));
      q.bind("Q", 1);
      for (const char* n : {"DOTTORE", "CONVENZIONE", "SIGLACONV", "STUDISETT", "CONTO", "IDTER"}) q.bind(n, QVariant());
      q.bind("TERAPIA", "OTT");
      q.bind("PREZZO_CONV", QVariant::fromValue(Currency()));
      q.execute();
    }
    tr.commit();
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_StoreSnapshotBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The rules of CreaLinee alone: totals with the residual, then the lines in
// mode 3 (attached rows merged), on 300 rows.
void BM_CreaLineeRules(benchmark::State& state) {
  using namespace preventivo;
  QList<TChartRow> chart;
  for (int i = 0; i < Rows; ++i) {
    TChartRow r;
    r.AUTOID = i + 1;
    r.DATA = QDate(2024, 2, 1);
    r.DENTE = QString::number(11 + i % 38);
    r.TERAPIA = i % 3 == 2 ? "PER" : "OTT";
    r.DESCRIZIONE = i % 3 == 2 ? "Perno" : "Otturazione";
    r.TIPO = "CO";
    r.FATTO = QString::number(i % 2);
    r.PREZZO = Currency::fromInt(80 + i % 7);
    r.PROGRESSIVO = i % 3 == 2 ? i : 0;
    r.IDPAG = i % 25 == 24 ? 1 : 0;
    r.PREZZOSC = i % 25 == 24 ? Currency::fromInt(70) : Currency();
    r.TEMPO = "30";
    r.VIEWID = i + 1;
    chart.append(r);
  }
  TPrezziStruct ps;
  ps.Sconto = 10;
  const TElenco e = CreaElenco(chart, QDate(), "0", ps, Currency::fromInt(60));
  TComponiSettings s;
  s.tipoTesto = 3;
  s.discountText = "Sconto";
  for (auto _ : state) {
    QList<TRow> rows = e.rows;
    Currency gen = Currency::fromString("21000");
    ps.PreventivoSC = Currency();
    const TTotali t = CalcolaTotali(rows, ps, "0", std::nullopt, gen);
    const TComposizione c = ComponiLinee(rows, t.impTot, t.impTotSC, s);
    benchmark::DoNotOptimize(c.lines.size());
  }
}
BENCHMARK(BM_CreaLineeRules)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();


// The price list COD_BENCH of 3,000 codes in the configuration: the chart's OTT and
// PER with two component rows each, the rest filler codes; three prices and the
// cost columns; the hourly cost of the analysis. Made once, at the program's start.
constexpr int ListCodes = 3000;
constexpr const char* ListCostSql = "select terapia,COSTOLAB,COSTOMAT,PERCOP,tipopercop from COD_BENCH where progressivo = 0";

void makeBenchList(TDMClt& dm) {
  db::Database* cfg = dm.IBDatabaseConfig;
  cfg->executeImmediate(
      "create table COD_BENCH (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD "
      "integer not null, DESCRIZIONE varchar(60), PREZZO numeric(15,4), PREZZO1 numeric(15,4), PREZZO2 "
      "numeric(15,4), COSTOLAB numeric(15,4), COSTOMAT numeric(15,4), PERCOP smallint, TIPOPERCOP char(1), "
      "primary key (TERAPIA, PROGRESSIVO, ID_COD))");
  cfg->executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
DECLARE P INTEGER;
DECLARE T VARCHAR(10);
BEGIN
  WHILE (I < %1) DO
  BEGIN
    T = IIF(I = 0, 'OTT', IIF(I = 1, 'PER', 'C' || LPAD(I, 5, '0')));
    P = 0;
    WHILE (P < IIF(I < 2, 3, 1)) DO
    BEGIN
      INSERT INTO COD_BENCH (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZO1, PREZZO2, COSTOLAB, COSTOMAT,
                             PERCOP, TIPOPERCOP)
        VALUES (:T, :P, :I * 3 + :P + 1, 'Codice ' || :T, 90 + :P, 85 + :P, 95 + :P, 20, 5, MOD(:I, 4) * 10,
                CAST(MOD(:I, 5) AS CHAR(1)));
      P = P + 1;
    END
    I = I + 1;
  END
END)")
                          .arg(ListCodes));
  if (dm.IBTransactionConfig->inTransaction()) dm.IBTransactionConfig->commit();  // the new table seen
  dm.RiempiMemDBCod({});
  dm.IBDatabaseConfig->executeImmediate("update IMP_CONTAB set COSTO_ORARIO = 50");
  dm.IBImpCont->close();
  dm.IBImpCont->open();
}

// "Analisi economica" computed again: the costs of every row from the folder's list.
void BM_Analisi(benchmark::State& state) {
  TDMClt& dm = fresh(true);
  TRegPrevDlg d;
  load(d, dm);
  d.CreaLinee();
  d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(0);  // variable costs only: no booked costs read
  for (auto _ : state) {
    d.ChiudiAnalisi();
    d.CalcolaAnalisi();
  }
  int costed = 0;
  for (const preventivo::TRow& r : d.Rows()) costed += r.id_costo != 0;
  state.counters["costed"] = costed;
  if (costed == 0) state.SkipWithError("no row costed from the list");
}
BENCHMARK(BM_Analisi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_AnalisiBare(benchmark::State& state) {
  TDMClt& dm = fresh(true);
  for (auto _ : state) {
    dm.IBTransactionConfig->startIfNeeded();
    db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    q.setSQL(QString::fromLatin1(ListCostSql));
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(q.variant(c));
      ++n;
    }
    q.close();
    if (n != ListCodes) {
      state.SkipWithError("codes missing");
      break;
    }
  }
}
BENCHMARK(BM_AnalisiBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Write calls the process made so far (/proc/self/io): with forced writes each page
// the engine writes is one synchronous call, the main cost of a run on disk.
qint64 writeCalls() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("syscw:")) return line.mid(6).trimmed().toLongLong();
  return 0;
}

// A chart row's prices as stored.
struct TStoredPrice {
  int autoid;
  Currency prezzo, prezzosc;
};

// The folder's chart rows, in its order (the order "Altre Azioni" writes them: main
// rows with their attached rows after them).
QList<TStoredPrice> storedPrices(TDMClt& dm) {
  QList<TStoredPrice> out;
  db::Database* file = dm.IBCart->database();
  db::Transaction tr(file);
  tr.start();
  db::Query q(file, &tr);
  q.setSQL("select AUTOID, PREZZO, PREZZOSC from CLINICA where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1 order by AUTOID");
  q.execute();
  while (q.next()) out.append({q.value(0).asInteger(), q.value(1).asCurrency(), q.value(2).asCurrency()});
  q.close();
  tr.commit();
  return out;
}

// "Altre Azioni" once on the dialog as the user opens it on the first chart row;
// `timed` wraps the action alone. Returns the rows whose price it changed.
QList<int> altreAzioni(TDMClt& dm, int kind, const std::function<void(const std::function<void()>&)>& timed) {
  ui::ScriptedPrompter& prompter = *program().prompter;
  dm.IBClin->first();
  TCambiaPrezzoDlg d;
  d.SetPage(0);
  QHash<int, Currency> before;
  for (const TStoredPrice& p : storedPrices(dm)) before.insert(p.autoid, p.prezzo);
  prompter.answer(ui::Button::Yes);
  QTimer::singleShot(0, &d, [&] { timed([&] { d.AltreAzioni(kind); }); });
  d.exec();
  QList<int> changed;
  for (const TStoredPrice& p : storedPrices(dm))
    if (before.value(p.autoid) != p.prezzo) changed << p.autoid;
  return changed;
}

// "Altre Azioni": every planned main row of the folder (and its attached rows)
// repriced from the list, prices 0 and 1 in turn so each run changes the rows.
// Only the action is timed, not the dialog's opening.
void BM_AltreAzioni(benchmark::State& state) {
  TDMClt& dm = fresh(true);
  // Every row at its price 1 first: the first timed run (price 0) changes them.
  altreAzioni(dm, 1, [](const std::function<void()>& action) { action(); });
  int kind = 0, changed = 0;
  qint64 writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed = int(altreAzioni(dm, kind, [&](const std::function<void()>& action) {
                    const qint64 before = writeCalls();
                    state.ResumeTiming();
                    action();
                    state.PauseTiming();
                    writes += writeCalls() - before;
                  }).size());
    kind = 1 - kind;
    state.ResumeTiming();
  }
  state.counters["rows"] = changed;
  state.counters["writes"] = benchmark::Counter(double(writes), benchmark::Counter::kAvgIterations);
  if (changed == 0) state.SkipWithError(("no row repriced: " + program().prompter->texts().join(" | ")).toUtf8().constData());
}
BENCHMARK(BM_AltreAzioni)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

// What the action left on the rows ids: the bare side writes these values.
QList<TStoredPrice> writtenPrices(TDMClt& dm, const QList<int>& ids) {
  QList<TStoredPrice> out;
  for (const TStoredPrice& p : storedPrices(dm))
    if (ids.contains(p.autoid)) out << p;
  return out;
}

// The same updates bare: the rows "Altre Azioni" changes, price and discounted
// price as it writes them, in one transaction (a function of its own, for a
// profiler's count a call).
[[gnu::noinline]] void repriceBare(db::Database* file, const QList<TStoredPrice>& rows) {
  db::Transaction tr(file);
  tr.start();
  db::Query r(file, &tr);
  r.setSQL("update CLINICA set PREZZO = :PREZZO, PREZZOSC = :PREZZOSC where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and "
           "NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and AUTOID = :OLD_AUTOID");
  for (const TStoredPrice& w : rows) {
    r.bind("PREZZO", QVariant::fromValue(w.prezzo));
    r.bind("PREZZOSC", QVariant::fromValue(w.prezzosc));
    r.bind("OLD_CODICE_CLIENTE", 1);
    r.bind("OLD_NUMERO_CARTELLA", 1);
    r.bind("OLD_AUTOID", w.autoid);
    r.execute();
  }
  tr.commit();
}

// The values matter to the engine (the size of each row's kept back version, how
// many pages the versions take): a bare side writing other amounts than the action
// does less work for the same statements.
void BM_AltreAzioniBare(benchmark::State& state) {
  TDMClt& dm = fresh(true);
  // The rows the action changes on this folder and what it writes, found by running
  // it at prices 0 and 1; the timed runs then start from price 1, as the action's.
  const QList<int> ids = altreAzioni(dm, 0, [](const std::function<void()>& action) { action(); });
  if (ids.isEmpty()) {
    state.SkipWithError("no row repriced");
    return;
  }
  QList<TStoredPrice> prices[2];
  prices[0] = writtenPrices(dm, ids);
  altreAzioni(dm, 1, [](const std::function<void()>& action) { action(); });
  prices[1] = writtenPrices(dm, ids);
  int kind = 0;
  const qint64 before = writeCalls();
  for (auto _ : state) {
    repriceBare(dm.IBCart->database(), prices[kind]);
    kind = 1 - kind;
  }
  state.counters["rows"] = ids.size();
  state.counters["writes"] = benchmark::Counter(double(writeCalls() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AltreAzioniBare)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

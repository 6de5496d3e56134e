// The invoice editor on a folder with 200 done treatments:
//   opening: treatment list, lines and totals (BM_OpenList; BM_OpenEditor adds
//            building the window) against the bare statements reading the same
//            rows and columns, the payments on account included (goal at most 1.5x);
//   saving:  row, 200 lines and 200 chart links as one unit against the same
//            statements run bare in one transaction (goal at most 1.5x); a fixed
//            count of saves, since each needs an untimed reset and a new window;
//   totals:  one computation on the 200 lines (goal under 20 ms).
//
//   build/bin/regfat_bench [--benchmark_repetitions=3]
#include "../../datamodule/bench/BenchProgram.h"
#include <QCheckBox>

#include "DMClt.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "RegFat.h"
#include "SqlDataSet.h"
#include "InvoiceBench.h"

namespace {

using invoicebench::reset;

constexpr int Rows = 200;

QString patientFile() {
  return bench::patientFile("lmbilling_bench_regfat_v1.fdb", [](db::Database& d) {
    bench::addPatientFolder(d);
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, STATO, PREZZO,
                         PREZZOSC, DATA, DATAFATTO, PROGRESSIVO, VIEWID)
      VALUES (1, 1, :I + 1, CAST(CAST(11 + MOD(:I, 38) AS INTEGER) AS VARCHAR(3)), 'OTT', 'Otturazione', '1', 0, 80, 72,
              '2024-02-01', '2024-02-01', 0, :I + 1);
    I = I + 1;
  END
END)")
                           .arg(Rows));
    d.executeImmediate("SET GENERATOR COD_CONTAB_GEN TO 10000");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile(), 1);
  static bool ready = [] {
    bench::loadPatientOnH1(*p.dm, "update IMP_CONTAB set INTESTAZIONE = 'H1', TIPO = 1, TESTO = 0, NOSCONTO = '0', "
                                  "BOLLO = 2, IMPMINBOLLO = 77.47, NOBOLLO = '0', IVA = 22, RA = 20, NOCHECKNUMFATT = 1");
    return true;
  }();
  Q_UNUSED(ready);
  return p;
}

// What the editor's opening reads for a balance-free folder: the heading's last balance
// invoice, then the treatments to invoice, each row's columns the list keeps, then the
// payments on account.
const char* SaldoSql =
    "select count(*) as N, max(DATA) as DATA from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
    ":NUMERO_CARTELLA and Tipo = 1 And TipoFat ='S' and Intestazione = :Intestazione";
const char* ListSql =
    "select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and fatto = 1 and ((stato = 0) or (stato is null)) "
    "and ((idfatt is null) or (idfatt = 0) or (idfatt = -10000)) and NUMERO_CARTELLA = :NUMERO_CARTELLA order by "
    "dente,autoid";
// Then the patient's payments on account not yet tied to an invoice.
const char* InContoSql =
    "select P.AUTOID, P.IMPORTO, P.DATA from CONTAB P where P.CODICE_CLIENTE = :CODICE_CLIENTE and P.NUMERO_CARTELLA = "
    ":NUMERO_CARTELLA and P.TIPO = 0 and P.IMPORTO > 0 and coalesce(trim(P.NUMERO), '') = '' and "
    "(coalesce(trim(P.INTESTAZIONE), '') = '' or P.INTESTAZIONE = :INTESTAZIONE) and not exists (select 1 from "
    "CLINICA C where C.CODICE_CLIENTE = P.CODICE_CLIENTE and C.IDPAG = P.AUTOID) order by P.DATA, P.AUTOID";
const char* const TextColumns[] = {"DENTE", "TERAPIA", "DESCRIZIONE", "TIPO", "DOTTORE", "CONVENZIONE", "SIGLACONV",
                                   "FATTO"};
const char* const MoneyColumns[] = {"PREZZO", "PREZZOSC", "PREZZO_CONV"};
const char* const IntColumns[] = {"AUTOID", "PROGRESSIVO", "NUMERO_CARTELLA", "IDFATT", "IDPAG"};

void BM_OpenEditor(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  for (auto _ : state) {
    state.PauseTiming();
    dm.IBContabFat->append();
    state.ResumeTiming();
    {
      TRegFatDlg d(dm.IBContabFat);
      d.DBSumListEx1SumListChanged();  // the totals, as the window does when it is shown
      state.PauseTiming();
      if (d.kbmMemTable1->recordCount() < Rows) {
        state.SkipWithError("the lines were not composed");
        break;
      }
    }
    dm.IBContabFat->cancel();
    dm.AnnullaNuovoNumeroFatt(dm.IBContabFat, "H1", false, 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The opening's own work on a window already built: list, lines, payments on account, totals.
void BM_OpenList(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.IBContabFat->append();
  {
    TRegFatDlg d(dm.IBContabFat);
    for (auto _ : state) {
      d.CreaElenco();
      d.LeggiPagamentiInConto();
      d.DBSumListEx1SumListChanged();
    }
    if (d.kbmMemTable1->recordCount() < Rows) state.SkipWithError("the lines were not composed");
  }
  dm.IBContabFat->cancel();
  dm.AnnullaNuovoNumeroFatt(dm.IBContabFat, "H1", false, 1);
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same statements, rows and columns as BM_OpenList, each value read as the list
// reads it (a function of its own, for a profiler's count a call): the rows of the
// list, -1 when the folder has a balance invoice.
[[gnu::noinline]] int bareOpenSelects(db::Database* d) {
  // A statement on the folder (and on heading H1 when it has one), run.
  const auto run = [](db::Query& q, const char* sql, bool heading) {
    q.setSQL(QString::fromLatin1(sql));
    q.bind("CODICE_CLIENTE", 1);
    q.bind("NUMERO_CARTELLA", 1);
    if (heading) q.bind("INTESTAZIONE", QStringLiteral("H1"));
    q.execute();
  };
  db::Transaction tr(d);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query saldo(d, &tr);
  run(saldo, SaldoSql, true);
  if (!saldo.next() || saldo.value(0).asInteger() != 0) return -1;
  db::Query q(d, &tr);
  run(q, ListSql, false);
  std::vector<int> texts, moneys, ints;
  for (const char* c : TextColumns) texts.push_back(q.columnIndex(QString::fromLatin1(c)));
  for (const char* c : MoneyColumns) moneys.push_back(q.columnIndex(QString::fromLatin1(c)));
  for (const char* c : IntColumns) ints.push_back(q.columnIndex(QString::fromLatin1(c)));
  int n = 0;
  while (q.next()) {
    for (int i : texts) benchmark::DoNotOptimize(q.value(i).asString().trimmed());
    for (int i : moneys)
      if (!q.value(i).isNull()) benchmark::DoNotOptimize(q.value(i).asCurrency());
    for (int i : ints) benchmark::DoNotOptimize(q.value(i).asInteger());
    ++n;
  }
  db::Query inConto(d, &tr);
  run(inConto, InContoSql, true);
  while (inConto.next()) {
    benchmark::DoNotOptimize(inConto.value(0).asInteger());
    if (!inConto.value(1).isNull()) benchmark::DoNotOptimize(inConto.value(1).asCurrency());
    benchmark::DoNotOptimize(inConto.value(2).asDate());
  }
  tr.commit();
  return n;
}

void BM_OpenBareSelect(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  db::Database* d = dm.IBContabFat->database();
  for (auto _ : state) {
    const int n = bareOpenSelects(d);
    if (n < 0) {
      state.SkipWithError("the folder has a balance invoice");
      break;
    }
    if (n != Rows) {
      state.SkipWithError("rows missing");
      break;
    }
  }
}
BENCHMARK(BM_OpenBareSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SaveEditor(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  for (auto _ : state) {
    state.PauseTiming();
    reset(dm);
    dm.IBContabFat->append();
    auto d = std::make_unique<TRegFatDlg>(dm.IBContabFat);
    d->DBSumListEx1SumListChanged();
    state.ResumeTiming();
    const bool ok = d->SalvaFattura();
    if (!ok) {
      state.SkipWithError(("not saved: " + program().prompter->texts().join(" | ")).toUtf8().constData());
      break;
    }
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  reset(dm);
}
BENCHMARK(BM_SaveEditor)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveBare(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  db::Database* d = dm.IBContabFat->database();
  int id = 50000;
  for (auto _ : state) {
    state.PauseTiming();
    reset(dm);
    ++id;
    state.ResumeTiming();
    db::Transaction tr(d);
    tr.start();
    db::Query row(d, &tr);
    row.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, TIPOFAT, DATA, NUMERO, INTESTAZIONE, "
               "IMPORTO, IMPORTO_TASSE) values (1, 1, :ID, 1, 'P', :D, '1', 'H1', 14400, 2)");
    row.bind("ID", id);
    row.bind("D", QDate::currentDate());
    row.execute();
    db::Query line(d, &tr);
    line.setSQL(invoicebench::LineSql);
    db::Query link(d, &tr);
    link.setSQL(invoicebench::LinkSql);
    for (int i = 1; i <= Rows; ++i) {
      line.bind("ID", id);
      line.bind("P", i);
      line.bind("DESCR", QString("Otturazione su %1").arg(11 + (i - 1) % 38));
      line.bind("PREZZO", QVariant::fromValue(Currency::fromInt(80)));
      line.bind("DOTTORE", QVariant());
      line.bind("IDTER", i);
      line.execute();
    }
    for (int i = 1; i <= Rows; ++i) {
      link.bind("PREZZO", QVariant::fromValue(Currency::fromInt(80)));
      link.bind("PREZZOSC", QVariant::fromValue(Currency::fromInt(72)));
      link.bind("IDFATT", id);
      link.bind("D", QDate::currentDate());
      link.bind("OLD_AUTOID", i);
      link.bind("SELF", id);
      link.execute();
    }
    tr.commit();
  }
  reset(dm);
}
BENCHMARK(BM_SaveBare)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Totals(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.IBContabFat->append();
  {
    TRegFatDlg d(dm.IBContabFat);
    if (d.kbmMemTable1->recordCount() < Rows) state.SkipWithError("the lines were not composed");
    d.CheckBoxScontaBollo->setChecked(true);  // the stamp absorbed: lines written back each time
    for (auto _ : state) d.DBSumListEx1SumListChanged();
  }
  dm.IBContabFat->cancel();
  dm.AnnullaNuovoNumeroFatt(dm.IBContabFat, "H1", false, 1);
}
BENCHMARK(BM_Totals)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

// The food catalogue and the machine log of the aesthetic chart:
// - a catalogue of 1,000 foods loaded into the food table against the bare select of
//   STRUCT_1 plus a bare parse; goal: at most 1.5 times;
// - the same catalogue saved against a bare serialisation plus the bare update of
//   STRUCT_1; goal: at most 1.5 times;
// - the log dialog on a machine with 500 entries against the bare select of M2 plus
//   a bare parse; goal: at most 1.5 times.
//
//   build/bin/macchinari_bench [--benchmark_repetitions=6]
#include <QDomDocument>

#include "../../main/datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "EsteticaAlimenti.h"
#include "EsteticaDlg.h"
#include "EsteticaMacchinari.h"
#include "EsteticaMacchinariDlg.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace {

// Serialises 1,000 generated foods to the text kept in STRUCT_1. Values repeat in short cycles:
// categories run from 1 to 14, and a note is set on each tenth food and null on the others. The 13
// values of a row follow the column order of DefinisciTabellaAlimenti, so a change there must be
// made here too.
QString catalogue() {
  ds::MemDataSet t;
  estetica::DefinisciTabellaAlimenti(t);
  t.open();
  std::vector<std::vector<QVariant>> rows;
  for (int i = 0; i < 1000; ++i)
    rows.push_back({i + 1, QString("Alimento %1").arg(i), 100 + i % 50, "gr", QString::number(1 + i % 14), 1.5 + i % 7,
                    0.25 * (i % 9), 12.5, 50.0 + i, 100, i % 10 ? QVariant() : QVariant("nota dell'alimento"), i % 3 == 0,
                    i % 2});
  t.appendRows(std::move(rows));
  return estetica::ScriviAlimenti(t, estetica::CategorieAlimentiPredefinite(), {{0, "Base"}, {1, "Vegana"}});
}

QString machineLog() {
  estetica::TRegistroMacchine r = estetica::LeggiRegistroMacchine(QString());
  QList<estetica::TVoceMacchina> voci;
  // Days cycle from 01 to 28, padded to two digits, so each date exists: i = 27 gives 28/03/2024
  // and i = 28 starts again at 01/03/2024.
  for (int i = 0; i < 500; ++i)
    voci.append({i + 1, QString("%1/03/2024").arg(1 + i % 28, 2, 10, QChar('0')), {"Viso", "AB", "prima riga\nseconda riga"}});
  // The returned text is dropped: this call is made for its effect on r, so that the final text
  // holds a second machine, 7, beside machine 0 and its 500 entries.
  estetica::ScriviVociMacchina(r, 7, {{1, "01/01/2024", {"x"}}});
  return estetica::ScriviVociMacchina(r, 0, voci);
}

// Prepares patient 12, folder 1, with the food catalogue in the configuration database and the
// machine log in the patient file, then a window and a log dialog over them. The dialog keeps raw
// pointers to datasets of the window, so w must outlive dlg; their declaration order ensures this.
struct Fixture {
  bench::Program prog;
  std::unique_ptr<TCartelleEstetica> w;
  std::unique_ptr<estetica::TEsteticaMacchinariIntroDlg> dlg;
  QString foods;
  Fixture()
      : prog(bench::patientFile("lmestetica_macchinari_bench_v1.fdb", [](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 1, 7, '0', 1, '2024-01-10', 'Estetica')");
        })) {
    prog.dm->CaricaPaziente(12);
    w = std::make_unique<TCartelleEstetica>(nullptr, "AB");  // writes the default machine of row 12
    foods = catalogue();
    db::Database* cfg = prog.dm->IBDatabaseConfig;
    db::Query c(cfg, prog.dm->IBTransactionConfig);
    // A plain update changes nothing when the row is missing, so the window, which writes row 12,
    // has to be built before this point.
    c.setSQL("update IMP_MODULE set STRUCT_1 = :S where ID = 12 and PROGRESSIVO = 0");
    c.bind("S", foods);
    c.execute();
    prog.dm->IBTransactionConfig->commitRetaining();
    db::Database* file = prog.dm->IBAn->database();
    db::Query q(file, file->defaultTransaction());
    q.setSQL("update or insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M2) values (12, 1, :M2) "
             "matching (CODICE_CLIENTE, NUMERO_CARTELLA)");
    q.bind("M2", machineLog());
    q.execute();
    file->defaultTransaction()->commitRetaining();
    // Points the log dataset at the folder just written; the dialog reads through it, so the
    // parameters and both datasets are set before Prepara.
    w->IBMacchinari->setParam("CODICE_CLIENTE", 12);
    w->IBMacchinari->setParam("NUMERO_CARTELLA", 1);
    dlg = std::make_unique<estetica::TEsteticaMacchinariIntroDlg>(nullptr);
    dlg->DSImp = w->IBImpDieteElettro;
    dlg->ds = w->IBMacchinari;
    dlg->Prepara(0, "AdvGlowButton3");
  }
  // Returns the first column of the first row as text, or a null string when the select finds
  // nothing.
  QString bareSelect(db::Database* d, db::Transaction* t, const char* sql) {
    db::Query q(d, t);
    q.setSQL(QString::fromLatin1(sql));
    q.execute();
    QString text;
    if (q.next()) text = q.value(0).asString();
    q.close();
    return text;
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_LoadCatalogue(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // Closing the table, untimed, makes each pass load the catalogue afresh instead of finding it
    // open.
    f.w->kbmMemAlimenti->close();
    state.ResumeTiming();
    f.w->CaricaAlimenti();
    state.PauseTiming();
    // The filter is lifted so that the count covers all 1,000 foods and not just those a filter
    // lets through.
    f.w->kbmMemAlimenti->setFiltered(false);
    if (f.w->kbmMemAlimenti->recordCount() != 1000) state.SkipWithError("catalogue not loaded");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

void BM_BareLoadCatalogue(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    QDomDocument doc;
    doc.setContent(f.bareSelect(f.prog.dm->IBDatabaseConfig, f.prog.dm->IBTransactionConfig,
                                "select STRUCT_1 from IMP_MODULE where ID = 12"));
    benchmark::DoNotOptimize(doc.documentElement().childNodes().count());
  }
}

void BM_SaveCatalogue(benchmark::State& state) {
  Fixture& f = fixture();
  f.w->kbmMemAlimenti->close();
  f.w->CaricaAlimenti();
  for (auto _ : state) {
    state.PauseTiming();
    // Set before each pass, so that no save depends on the flag as the previous one left it.
    f.w->AlimentiModificati = true;
    state.ResumeTiming();
    f.w->SalvaAlimenti();
  }
}

void BM_BareSaveCatalogue(benchmark::State& state) {
  Fixture& f = fixture();
  QDomDocument doc;
  doc.setContent(f.foods);
  for (auto _ : state) {
    // An indent of -1 writes no whitespace between elements. The document was parsed once before
    // the loop, so the baseline pays for serialising, the update and the commit.
    const QString text = doc.toString(-1);
    db::Query q(f.prog.dm->IBDatabaseConfig, f.prog.dm->IBTransactionConfig);
    q.setSQL("update IMP_MODULE set STRUCT_1 = :S where ID = 12 and PROGRESSIVO = 0");
    q.bind("S", text);
    q.execute();
    f.prog.dm->IBTransactionConfig->commitRetaining();
  }
}

void BM_LogDialog500(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Reads the log again through the dialog already prepared, so building the dialog is not part
    // of the time.
    f.dlg->Carica();
    state.PauseTiming();
    if (f.dlg->kbmMem->recordCount() != 500) state.SkipWithError("log not loaded");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

void BM_BareLogSelect(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  for (auto _ : state) {
    QDomDocument doc;
    doc.setContent(f.bareSelect(file, file->defaultTransaction(),
                                "select M2 from DIAGNOSI where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"));
    benchmark::DoNotOptimize(doc.documentElement().firstChildElement().childNodes().count());
  }
}

}  // namespace

// Benchmarks run in the order registered unless told otherwise: loads come before the saves, which
// rewrite STRUCT_1 with the same 1,000 foods.
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSaveCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogDialog500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLogSelect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv); }

// The orthodontic chart's own datasets moving between two orthodontic folders of
// 200 chart rows (100 in the diary, 100 in the plan) and 30 tracing rows each:
// diagnosis, diary, plan and tracing values re-opened on the other folder and
// read to the end, against the bare selects of the same rows (goal: at most 1.3
// times). The diagnosis row posted (all 125 columns) against a bare update of the
// same columns (goal: at most 1.3 times). And the strip's Arrange of 500
// thumbnails (goal: under 16 ms).
//
//   build/bin/orto_bench [--benchmark_repetitions=6]
#include "../../main/datamodule/bench/BenchProgram.h"
#include "BenchSupport.h"
#include "OrtoData.h"
#include "ThumbView.h"

namespace {

constexpr int kRows = 200, kTracc = 30;

bench::Program& program() {
  static bench::Program* p = [] {
    auto* prog = new bench::Program(bench::patientFile("lmortod_bench_folders_v1.fdb", [](db::Database& d) {
      d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (1, 'ROSSI', 'MARIO', 0)");
      for (int folder : {1, 2}) {
        d.executeImmediate(QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, "
                                   "DATA_APERTURA) values (1, %1, 2, '0', '2024-01-01')")
                               .arg(folder));
        d.executeImmediate(QString("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, B1) values (1, %1, '0')").arg(folder));
        d.executeImmediate(QString("insert into SCLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, ID, NOME) "
                                   "values (1, %1, %1, -1, 'Teleradiografia')")
                               .arg(folder));
        d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO,
                         PREZZO, DATA, STATO, DOTTORE, VIEWID)
      VALUES (1, %2, %2 * 10000 + :I, 0, 'GL', 'ORT' || MOD(:I, 20), 'Trattamento ' || :I, '1', 50, '2024-02-01',
              MOD(:I, 2), 'AB', :I + 1);
    I = I + 1;
  END
  I = 0;
  WHILE (I < %3) DO
  BEGIN
    INSERT INTO ORTO_TRACC (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, TRACC_ID, TIPODATO, DATO, VAL_NORM, VALORE)
      VALUES (1, %2, %2, %2 * 1000 + :I, 0, 'SNA ' || :I, 82, 80 + :I);
    I = I + 1;
  END
END)")
                               .arg(kRows)
                               .arg(folder)
                               .arg(kTracc));
      }
    }));
    prog->dm->CaricaPaziente(1);
    return prog;
  }();
  return *p;
}

int readAll(ds::DataSet* d) {
  d->fetchAll();
  return d->recordCount();
}

void BM_OwnDatasetsMoveBetweenFolders(benchmark::State& state) {
  bench::Program& p = program();
  TOrtoData data(*p.dm);
  // The tracing values follow the folder's image: the image dataset stands on it.
  auto openOn = [&](int folder) {
    int rows = 0;
    for (ds::SqlDataSet* d : {data.IBOrtoGen, data.IBClinNP, data.IBClinPr}) {
      d->close();
      d->setParam("codice_cliente", 1);
      d->setParam("numero_cartella", folder);
      d->open();
      rows += readAll(d);
    }
    data.IBDSTracc->close();
    data.IBDSTracc->setParam("codice_cliente", 1);
    data.IBDSTracc->setParam("numero_cartella", folder);
    data.IBDSTracc->setParam("SIMB_ID", folder);
    data.IBDSTracc->open();
    return rows + readAll(data.IBDSTracc);
  };
  int rows = 0;
  for (auto _ : state) rows = openOn(1) + openOn(2);
  if (rows != 2 * (kRows + kTracc + 1)) state.SkipWithError("rows not as built");
}

void BM_BareSelects(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* file = p.dm->IBCart->database();
  const char* const selects[] = {
      "select * from DIAGNOSI where codice_cliente = :c and numero_cartella = :n",
      "select * from Clinica where codice_cliente = :c and numero_cartella = :n and Stato = '1'",
      "select * from Clinica where codice_cliente = :c and numero_cartella = :n and Stato = '0'",
      "select * from ORTO_TRACC where codice_cliente = :c and numero_cartella = :n and SIMB_ID = :n and tipodato = 0"};
  auto readOn = [&](int folder) {
    int rows = 0;
    for (const char* sql : selects) {
      db::Query q(file, file->defaultTransaction());
      q.setSQL(QString::fromLatin1(sql));
      q.bind("c", 1);
      q.bind("n", folder);
      q.execute();
      while (q.next()) {
        for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        ++rows;
      }
    }
    return rows;
  };
  int rows = 0;
  for (auto _ : state) rows = readOn(1) + readOn(2);
  if (rows != 2 * (kRows + kTracc + 1)) state.SkipWithError("rows not as built");
}

void BM_DiagnosisPost(benchmark::State& state) {
  bench::Program& p = program();
  TOrtoData data(*p.dm);
  ds::SqlDataSet* d = data.IBOrtoGen;
  d->setParam("codice_cliente", 1);
  d->setParam("numero_cartella", 1);
  d->open();
  int i = 0;
  for (auto _ : state) {
    d->edit();
    d->fieldByName("B1").setValue(QString::number(++i % 3));
    d->post();
  }
}

void BM_BareDiagnosisUpdate(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* file = p.dm->IBCart->database();
  const QStringList cols = TOrtoData::DiagnosisColumns().mid(2);
  QStringList sets;
  for (const QString& c : cols) sets << c + " = :" + c;
  int i = 0;
  for (auto _ : state) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL("update DIAGNOSI set " + sets.join(", ") + " where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1");
    for (const QString& c : cols) q.bind(c, c == "B1" ? QVariant(QString::number(++i % 3)) : QVariant());
    q.execute();
    file->defaultTransaction()->commitRetaining();
  }
}

void BM_Arrange500(benchmark::State& state) {
  TThumbView view;
  view.resize(900, 700);
  for (int i = 0; i < 500; ++i) view.Items().AddThumbObject(QStringLiteral("Foto %1").arg(i), nullptr);
  view.MakeParent();
  for (auto _ : state) view.Arrange();
}

BENCHMARK(BM_OwnDatasetsMoveBetweenFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagnosisPost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDiagnosisUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrange500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double own = reporter.best["BM_OwnDatasetsMoveBetweenFolders"], bare = reporter.best["BM_BareSelects"];
  if (own > 0 && bare > 0) std::printf("folder move / bare selects: %.2f (goal <= 1.3)\n", own / bare);
  std::printf("Arrange of 500 thumbnails: %.2f ms (goal < 16)\n", reporter.best["BM_Arrange500"] * 1000);
  benchmark::Shutdown();
  return 0;
}

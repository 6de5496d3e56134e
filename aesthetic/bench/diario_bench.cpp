// The clinical diary of the aesthetic chart: 200 styled lines with three log
// events each rendered into the diary grid (CaricaDiarioClinico: the notes read,
// each line's document parsed, styled cell and log cell written, each row measured),
// against the bare select of those NOTE rows plus a parse of each line's document;
// goal: at most 2 times. Rendered again in the same window (as at each folder load),
// and once in a window that never drew it.
//
//   build/bin/diario_bench [--benchmark_repetitions=6]
#include <QDomDocument>
#include <QTableWidget>

#include "../../main/datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "EsteticaDlg.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace {

constexpr int kRighe = 200;

QString riga(int i) {
  static const char* const stili[] = {"<B><C>0000FF", "<I><U><BC>FFFF00", "<F>Arial<S>12<C>008000", "<B><I>"};
  QDomDocument doc;
  QDomElement n = doc.createElement("n");
  doc.appendChild(n);
  QDomElement r = doc.createElement("r");
  n.appendChild(r);
  QDomElement t = doc.createElement("t");
  t.setAttribute("v", stili[i % 4]);
  t.appendChild(doc.createTextNode(QString("Trattamento %1: peeling chimico al viso, seduta di controllo\r\n"
                                           "Seconda riga della nota %1")
                                       .arg(i)));
  r.appendChild(t);
  QDomElement op = doc.createElement("op");
  r.appendChild(op);
  for (int e = 0; e < 3; ++e) {
    QDomElement ev = doc.createElement("r");
    QDomElement d = doc.createElement("d");
    d.appendChild(doc.createTextNode(QString("%1/03/2024 1%2:00:00").arg(1 + i % 28, 2, 10, QChar('0')).arg(e)));
    QDomElement dr = doc.createElement("dr");
    dr.appendChild(doc.createTextNode(e == 1 ? "CD" : "AB"));
    ev.appendChild(d);
    ev.appendChild(dr);
    op.appendChild(ev);
  }
  return doc.toString(-1);
}

struct Fixture {
  bench::Program prog;
  std::unique_ptr<TCartelleEstetica> w;
  Fixture()
      : prog(bench::patientFile("lmestetica_diario_bench_v1.fdb", [](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 1, 7, '0', 1, '2024-01-10', 'Estetica')");
          db::Query q(&d, d.defaultTransaction());
          q.setSQL("insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (:ID, 12, '1', "
                   "'1', :T)");
          for (int i = 1; i <= kRighe; ++i) {
            q.bind("ID", i);
            q.bind("T", riga(i));
            q.execute();
          }
          d.defaultTransaction()->commit();
        })) {
    prog.dm->CaricaPaziente(12);
    w = std::make_unique<TCartelleEstetica>(nullptr, "AB");
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// The diary rendered in the fixture's window, or each time in a new window that
// never drew it (every cell laid out: a window keeps the layouts of the cells it
// drew, which a render again reuses, as the chart does at each folder load).
void render(benchmark::State& state, bool newWindow) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (newWindow) {
      state.PauseTiming();
      f.w.reset();
      f.w = std::make_unique<TCartelleEstetica>(nullptr, "AB");
      state.ResumeTiming();
    }
    f.w->CaricaDiarioClinico();
    state.PauseTiming();
    if (f.w->AdvGridDiario->rowCount() != kRighe + 1) {
      state.SkipWithError("diary not rendered");
      break;
    }
    state.ResumeTiming();
  }
}

void BM_RenderDiary(benchmark::State& state) { render(state, false); }
void BM_RenderDiaryFirst(benchmark::State& state) { render(state, true); }

void BM_BareDiary(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  for (auto _ : state) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL("select * from NOTE where codice_cliente = 12 and vis_clinica = '1' order by id_note");
    q.execute();
    int lines = 0;
    const int col = q.columnIndex("TESTORTF");
    while (q.next()) {
      QDomDocument doc;
      doc.setContent(q.value(col).asString());
      lines += doc.documentElement().firstChildElement().isNull() ? 0 : 1;
    }
    q.close();
    if (lines != kRighe) state.SkipWithError("rows not read");
    benchmark::DoNotOptimize(lines);
  }
}

}  // namespace

BENCHMARK(BM_RenderDiary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDiaryFirst)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareDiary)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv); }

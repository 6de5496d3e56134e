// The patient questionnaire window opened from its command on a designed layout of 300
// bound controls over 8 pages (goal under 300 ms; no bare counterpart): the answers read,
// the layout built, the window shown, and closed again.
//
//   build/bin/anamnesi_window_bench [--benchmark_repetitions=6]
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include "../../datamodule/bench/BenchProgram.h"
#include "AnamnesiFrm.h"
#include "AnamnesiLayout.h"
#include "DMClt.h"
#include "SqlDataSet.h"
#include "patient/PatientAnamnesis.h"

namespace {

// Times one modal window from command to close. program() first loads a patient, turns his answer
// columns into a layout and stores its text in the imported layouts' table, and the benchmark then
// triggers the command that opens the window. A queued callback counts the pages and closes the
// window from inside its own event loop.
constexpr int kPages = 8;
constexpr int kControls = 300;

QString patientFile() {
  return bench::patientFile("lmregistry_bench_anamnesi_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (1, 'ROSSI', 'MARIO', 'B1', 0)");
  });
}

// The questionnaire's own columns, bound in turn by the layout's controls.
QStringList answerColumns(TDMClt& dm) {
  ds::SqlDataSet* a = dm.IBAnmnesi;
  if (!a->active()) a->open();
  QStringList out;
  for (const ds::FieldDef& f : a->fieldDefs()) {
    const QString n = f.name.trimmed().toUpper();
    // The row's keys, OP and blobs are left out, so a layout control is bound only to a plain
    // answer field.
    if (n != "CODICE_CLIENTE" && n != "DATA" && n != "OP" && f.type != ds::FieldType::Blob) out << n;
  }
  return out;
}

// Columns must not be empty, because the index is taken modulo its size.
TAnamnesiLayout layout(const QStringList& columns) {
  static const char* kinds[] = {"TcxDBCheckBox", "TLabeledDBEdit", "TDBEdit", "TDBComboBox"};
  TAnamnesiLayout l;
  for (int p = 0; p < kPages; ++p) l.Pages.append({QString("Pagina %1").arg(p + 1), -1000, {}});
  for (int i = 0; i < kControls; ++i) {
    // Controls are dealt out page by page: i = 100 goes to page 4 as its 12th from zero, so column
    // 0, row 4, at (10, 130). Since 4 divides 8, every page holds a single kind; another kPages
    // changes that mix.
    const int onPage = i / kPages;
    TLayoutControl c{kinds[i % 4], QString("c%1").arg(i), QRect(10 + (onPage % 3) * 260, 10 + (onPage / 3) * 30, 240, 24),
                     QString("Domanda %1").arg(i), columns[i % columns.size()]};
    if (i % 4 == 1) c.LabelCaption = QString("Etichetta %1").arg(i);
    if (i % 4 == 3) c.Items = {"Mai", "Un anno", "Sei mesi"};
    l.Pages[i % kPages].Controls.append(c);
  }
  return l;
}

bench::Program& program() {
  static bench::Program p(patientFile());
  static bool ready = false;
  if (!ready) {
    ready = true;
    RegisterAnamnesiDialogs();
    p.dm->CaricaPaziente(1);
    const QByteArray text = anamnesis::WriteLayout(layout(answerColumns(*p.dm)));
    ds::SqlDataSet* imp = p.dm->IBImpAnamnesiAll;
    if (!imp->active()) imp->open();
    // The row is reused when the file already has it, so the layout text is replaced, not doubled.
    if (!imp->locate("TIPO1", "Anamnesi")) {
      imp->append();
      imp->fieldByName("ID").setAsInteger(1);
      imp->fieldByName("PROGRESSIVO").setAsInteger(0);
      imp->fieldByName("TIPO1").setAsString("Anamnesi");
    } else {
      imp->edit();
    }
    imp->fieldByName("STRUCT_1").setAsBytes(text);
    imp->post();
  }
  return p;
}

void BM_OpenQuestionnaireWindow(benchmark::State& state) {
  bench::Program& p = program();
  QAction* open = p.dm->Action("ActionAnamnesi");
  int pages = 0;
  for (auto _ : state) {
    // Queued before trigger(), which does not return while the modal window is open.
    QTimer::singleShot(0, [&pages] {
      if (auto* f = qobject_cast<TAnamnesiFrm*>(QApplication::activeModalWidget())) {
        pages = f->PageControl1->count();
        f->reject();
      }
    });
    open->trigger();
  }
  if (pages != kPages) state.SkipWithError("the window did not show the designed pages");
}

BENCHMARK(BM_OpenQuestionnaireWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

// The questionnaire designer's engine: a drag of 50 selected controls (each
// mouse move handled by the engine; goal under 16 ms a move), and undoing the
// deletion of 50 controls against building the same controls bare from their
// layout texts (goal at most 1.3x).
//
//   build/bin/designer_bench [--benchmark_repetitions=6]
#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>

#include "../../datamodule/bench/BenchProgram.h"
#include "AnamnesiLayout.h"
#include "FormDesigner.h"

namespace {

constexpr int kControls = 50;

struct Form {
  QWidget window;
  QTabWidget* pages;
  QWidget* page;
  Form() {
    window.resize(1200, 900);
    pages = new QTabWidget(&window);
    pages->setGeometry(0, 0, 1200, 900);
    page = new QWidget;
    pages->addTab(page, "Generale");
    window.show();
  }
  // The layout controls on the page (a labelled edit frees its own label).
  QList<QWidget*> controls() const {
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!anamnesis::ControlClass(w).isEmpty()) out << w;
    return out;
  }
  QList<QWidget*> place() {
    QList<QWidget*> out;
    for (int i = 0; i < kControls; ++i) {
      const char* cls = i % 3 == 0 ? "TcxDBCheckBox" : i % 3 == 1 ? "TLabeledDBEdit" : "TDBEdit";
      TLayoutControl c{cls, QString("c%1").arg(i), QRect(20 + (i % 5) * 200, 40 + (i / 5) * 60, 150, 24), "Domanda",
                       QString("CAMPO%1").arg(i)};
      c.LabelCaption = "Etichetta";
      out << anamnesis::CreateControl(page, c, nullptr);
    }
    return out;
  }
};

void send(QWidget* w, QEvent::Type type, QPoint global) {
  QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void BM_Drag50Selected(benchmark::State& state) {
  Form f;
  const QList<QWidget*> controls = f.place();
  TUndoBuffer undo;
  TDesignerHook hook(&f.window, f.pages, &undo);
  for (QWidget* c : controls) hook.Add(c);
  hook.ShowGrabHandle(true);
  QWidget* first = controls.first();
  const QPoint g0 = first->mapToGlobal(QPoint(5, 5));
  send(first, QEvent::MouseButtonPress, g0);
  int step = 0;
  for (auto _ : state)  // back and forth, past the 3-pixel threshold each time
    send(first, QEvent::MouseMove, g0 + QPoint(++step % 2 ? 5 : 0, 0));
  send(first, QEvent::MouseButtonRelease, g0);
  if (!hook.isDirty) state.SkipWithError("nothing moved");
}

void BM_UndoDeletionOf50(benchmark::State& state) {
  Form f;
  for (auto _ : state) {
    state.PauseTiming();
    QList<QWidget*> controls = f.place();
    TUndoBuffer undo;
    undo.AddTempUndo(controls, false);
    undo.CopyToUndo();
    qDeleteAll(controls);
    state.ResumeTiming();
    undo.GetUndo(f.pages);
    state.PauseTiming();
    if (f.controls().size() != kControls) state.SkipWithError("not restored");
    qDeleteAll(f.controls());
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

void BM_Bare50FromLayoutTexts(benchmark::State& state) {
  Form f;
  QList<QByteArray> texts;
  {
    const QList<QWidget*> controls = f.place();
    for (QWidget* w : controls) texts << anamnesis::WriteControl(anamnesis::ControlOf(w));
    qDeleteAll(controls);
  }
  for (auto _ : state) {
    for (const QByteArray& t : texts) anamnesis::CreateControl(f.page, anamnesis::ReadControl(t), nullptr)->show();
    state.PauseTiming();
    qDeleteAll(f.controls());
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Drag50Selected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoDeletionOf50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare50FromLayoutTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

/*
 * Runs the documents window as a modal dialog and keeps the data module in step with it.
 * ApriDocumenti gets the window from the registered factory, passes it the options, then lets
 * TOpenGuard hook the document rows and publish the window through g_open while Execute runs. The
 * guard's end undoes both, also on an exception.
 */
#include "DocumentsWindow.h"

#include <QAction>
#include <QApplication>

#include "LettersContext.h"
#include "SqlDataSet.h"

namespace {

TDocumentsWindowFactory& factory() {
  static TDocumentsWindowFactory f;
  return f;
}
IDocumentsWindow* g_open = nullptr;

// Restores what the opener changed, whatever the window did.
struct TOpenGuard {
  TLettersContext& dm;
  IDocumentsWindow* w;
  std::function<void(ds::DataSet&)> afterPost, afterDelete;
  TOpenGuard(TLettersContext& d, IDocumentsWindow* window) : dm(d), w(window) {
    afterPost = dm.DocumentRows()->afterPost;
    afterDelete = dm.DocumentRows()->afterDelete;
    // The handler found on the rows runs first, so the window counts after the commit. The lambdas
    // hold the guard and reach the window through it, so they must not outlive it.
    auto hook = [this](const std::function<void(ds::DataSet&)>& commit) {
      return [this, commit](ds::DataSet& x) {
        if (commit) commit(x);
        w->IBDocTempAfterDelete();
      };
    };
    dm.DocumentRows()->afterPost = hook(afterPost);
    dm.DocumentRows()->afterDelete = hook(afterDelete);
    g_open = w;
    dm.LettersOpen() = true;
  }
  ~TOpenGuard() {
    dm.DocumentRows()->afterPost = afterPost;
    dm.DocumentRows()->afterDelete = afterDelete;
    g_open = nullptr;
    dm.LettersOpen() = false;
    dm.PrintDraft() = false;
    dm.PrintToTablet() = false;
  }
};

}  // namespace

void RegisterDocumentsWindow(TDocumentsWindowFactory f) { factory() = std::move(f); }

IDocumentsWindow* OpenDocumentsWindow() { return g_open; }

void ApriDocumenti(TLettersContext& dm, const TDocumentsOpen& how) {
  if (g_open) return;  // one documents window at a time
  if (how.configurazione && dm.CurId() > 0) {
    dm.Action(QStringLiteral("ActionChiudiAn"))->trigger();
    if (dm.CurId() > 0) return;  // the patient stayed (the close was refused)
  }
  std::unique_ptr<IDocumentsWindow> w = factory()(QApplication::activeWindow());
  w->SetShowSituazione(how.showSituazione);
  w->SetShowInEmissione(how.showInEmissione);
  w->SetListTipo(how.listTipo);
  if (dm.SupplierSide()) w->HideDaEmettere();
  {
    // The inner block ends the guard before w is freed, so no hook or g_open can point to a
    // destroyed window.
    TOpenGuard guard(dm, w.get());
    w->Execute();
  }
  w.reset();
  // The report of the active document window is current again.
  if (!how.configurazione) dm.ReactivateDocumentReport();
}

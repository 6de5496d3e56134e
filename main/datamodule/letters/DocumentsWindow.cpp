#include "DocumentsWindow.h"

#include <QApplication>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace {

TDocumentsWindowFactory& factory() {
  static TDocumentsWindowFactory f;
  return f;
}
IDocumentsWindow* g_open = nullptr;

// Restores what the opener changed, whatever the window did.
struct TOpenGuard {
  TDMClt& dm;
  IDocumentsWindow* w;
  std::function<void(ds::DataSet&)> afterPost, afterDelete;
  TOpenGuard(TDMClt& d, IDocumentsWindow* window) : dm(d), w(window) {
    afterPost = dm.IBDocTemp->afterPost;
    afterDelete = dm.IBDocTemp->afterDelete;
    auto hook = [this](const std::function<void(ds::DataSet&)>& commit) {
      return [this, commit](ds::DataSet& x) {
        if (commit) commit(x);
        w->IBDocTempAfterDelete();
      };
    };
    dm.IBDocTemp->afterPost = hook(afterPost);
    dm.IBDocTemp->afterDelete = hook(afterDelete);
    g_open = w;
    dm.LettereOpen = true;
  }
  ~TOpenGuard() {
    dm.IBDocTemp->afterPost = afterPost;
    dm.IBDocTemp->afterDelete = afterDelete;
    g_open = nullptr;
    dm.LettereOpen = false;
    dm.printDocBozza = false;
    dm.printTablet = false;
  }
};

}  // namespace

void RegisterDocumentsWindow(TDocumentsWindowFactory f) { factory() = std::move(f); }

IDocumentsWindow* OpenDocumentsWindow() { return g_open; }

void ApriDocumenti(TDMClt& dm, const TDocumentsOpen& how) {
  if (g_open) return;  // one documents window at a time
  if (how.configurazione && dm.CurId() > 0) {
    dm.Action(cmd::ActionChiudiAn)->trigger();
    if (dm.CurId() > 0) return;  // the patient stayed (the close was refused)
  }
  std::unique_ptr<IDocumentsWindow> w = factory()(QApplication::activeWindow());
  w->SetShowSituazione(how.showSituazione);
  w->SetShowInEmissione(how.showInEmissione);
  w->SetListTipo(how.listTipo);
  if (dm.IsContabForn) w->HideDaEmettere();
  {
    TOpenGuard guard(dm, w.get());
    w->Execute();
  }
  w.reset();
  // The report of the active document window is current again.
  if (!how.configurazione) {
    if (IMainFrame* f = MainFrame())
      if (QMdiSubWindow* active = f->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
  }
}

void TDMClt::ApriGestioneDocumenti(bool showSituazione, bool showInEmissione) {
  if (IsContabForn && IBDoc && !IBDoc->active() && IBDoc->database() && IBDoc->database()->connected()) IBDoc->open();
  TDocumentsOpen how;
  how.showSituazione = showSituazione;
  how.showInEmissione = showInEmissione;
  ApriDocumenti(*this, how);
}

void TDMClt::StampaConsensi(const QStringList& typologies) {
  TDocumentsOpen how;
  how.listTipo = typologies;
  ApriDocumenti(*this, how);
}

void TDMClt::ActionAnLetteraExecute(int tag) {
  TDocumentsOpen how;
  how.configurazione = tag == 1;
  ApriDocumenti(*this, how);
}

// The data module as the documents window's openers see it (letters/LettersContext.h),
// and the facade's commands that open the window.
#include <QMdiSubWindow>

#include "DMClt.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "letters/DocumentsWindow.h"
#include "letters/LettersContext.h"

namespace {

// Adapter that lets the documents window work on the data module without knowing TDMClt. It owns
// nothing: calls are forwarded, and the three flags are handed out by reference, so what the
// window sets is set in the data module itself.
class DataModuleLetters final : public TLettersContext {
public:
  explicit DataModuleLetters(TDMClt& dm) : m_dm(dm) {}
  int CurId() override { return m_dm.CurId(); }
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  bool SupplierSide() override { return m_dm.IsContabForn; }
  ds::SqlDataSet* DocumentRows() override { return m_dm.IBDocTemp; }
  bool& LettersOpen() override { return m_dm.LettereOpen; }
  bool& PrintDraft() override { return m_dm.printDocBozza; }
  bool& PrintToTablet() override { return m_dm.printTablet; }
  // Does nothing when there is no main frame or no active document window.
  void ReactivateDocumentReport() override {
    if (IMainFrame* f = MainFrame())
      if (QMdiSubWindow* active = f->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
  }

private:
  TDMClt& m_dm;
};

}  // namespace

void TDMClt::ApriGestioneDocumenti(bool showSituazione, bool showInEmissione) {
  // On the supplier side IBDoc has to be open before the window is; it is left alone when its
  // database is missing or not connected.
  if (IsContabForn && IBDoc && !IBDoc->active() && IBDoc->database() && IBDoc->database()->connected()) IBDoc->open();
  TDocumentsOpen how;
  how.showSituazione = showSituazione;
  how.showInEmissione = showInEmissione;
  // The context ends with this call, while flags set through it stay in the data module.
  DataModuleLetters context(*this);
  ApriDocumenti(context, how);
}

void TDMClt::StampaConsensi(const QStringList& typologies) {
  TDocumentsOpen how;
  how.listTipo = typologies;
  DataModuleLetters context(*this);
  ApriDocumenti(context, how);
}

void TDMClt::ActionAnLetteraExecute(int tag) {
  TDocumentsOpen how;
  // Only tag 1 asks for the configuration; other tags open the window with the defaults.
  how.configurazione = tag == 1;
  DataModuleLetters context(*this);
  ApriDocumenti(context, how);
}

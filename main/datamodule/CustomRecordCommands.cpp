#include "CustomRecordCommands.h"

#include <QAction>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "Window.h"

TRecordWindows& RecordWindows() {
  static TRecordWindows table;
  return table;
}

namespace {

void postToActiveDocument(unsigned msg) {
  QMdiSubWindow* active = MainFrame() ? MainFrame()->ActiveDocumentWindow() : nullptr;
  if (!active) return;
  if (ipc::HWND h = DocumentWindowHandle(active)) ipc::PostMessage(h, msg, 0, 0);
}

}  // namespace

void BindCustomRecordCommands(TDMClt& dm) {
  dm.BindCommand(cmd::ActionClinImpPannReg, [&dm] {
    auto* imp = qobject_cast<ds::SqlDataSet*>(dm.FindComponent(QStringLiteral("IBImpFunction")));
    if (!RecordWindows().NoteClinImp || !imp) return DialogMissing("TNoteClinImpDlg");
    RecordWindows().NoteClinImp(*imp);
    dm.SendReportOwner(2226, 0, 0);  // MsgAggiornaRegistrazioni: the chart rebuilds its registers panel
  });
  dm.BindCommand(cmd::ActionRefertiImg, [&dm] {
    if (!RecordWindows().Referti) return DialogMissing("TRefertiFrm");
    // The chart's reports page is shown first when it is hidden.
    if (FindDocumentWindow("TMainClinica")) {
      QAction* page = dm.Action(cmd::WinReferti);
      if (page->isCheckable() && !page->isChecked() && page->isEnabled()) page->trigger();
    }
    RecordWindows().Referti();
    postToActiveDocument(MsgAttivaReport);
  });
}

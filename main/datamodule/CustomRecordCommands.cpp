/*
 * Ties two commands to windows held in one shared table. The handlers read that table only when
 * they run, so it may be filled after binding, but an entry still empty then throws
 * std::bad_function_call. They keep dm by reference, so it must outlive them.
 */
#include "CustomRecordCommands.h"

#include <QAction>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMShared.h"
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
  dmshared::BindCommand(dm, cmd::ActionClinImpPannReg, [&dm] {
    auto* imp = qobject_cast<ds::SqlDataSet*>(dmshared::FindComponent(dm, QStringLiteral("IBImpFunction")));
    if (!imp) return;
    RecordWindows().NoteClinImp(*imp);
    dmshared::SendReportOwner(dm, 2226, 0, 0);  // MsgAggiornaRegistrazioni: the chart rebuilds its registers panel
  });
  dmshared::BindCommand(dm, cmd::ActionRefertiImg, [&dm] {
    // The chart's reports page is shown first when it is hidden.
    if (DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) {
      QAction* page = dmshared::Command(dm, cmd::WinReferti);
      // Triggering a checked action would uncheck it, so only an unchecked one is triggered.
      if (page->isCheckable() && !page->isChecked() && page->isEnabled()) page->trigger();
    }
    // The window is modal, so the message below is posted after it closes.
    RecordWindows().Referti();
    postToActiveDocument(MsgAttivaReport);
  });
}

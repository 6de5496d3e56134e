#include "ContabWindowParts.h"

#include <QAction>
#include <QCursor>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "CloudLink.h"
#include "DMShared.h"
#include "LMCommon.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "Report.h"
#include "Window.h"
#include "WindowFront.h"

namespace contab {

void ApplyLabels(QToolBar* bar) {
  bar->setToolButtonStyle(ToolbarLabelsOn() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  for (QAction* a : bar->actions())
    if (a->icon().isNull())
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Outside a main window's toolbar area nobody asks the toolbar for its new size:
  // its buttons would keep the height they had without captions.
  bar->layout()->invalidate();
  bar->updateGeometry();
}

void ChooseColumns(QTableView* grid) {
  QMenu chooser;
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    if (IsGridColumnCloud(grid, c)) continue;
    QAction* a = chooser.addAction(grid->model()->headerData(c, Qt::Horizontal).toString());
    a->setCheckable(true);
    a->setChecked(!grid->isColumnHidden(c));
    QObject::connect(a, &QAction::toggled, grid, [grid, c](bool on) { grid->setColumnHidden(c, !on); });
  }
  chooser.exec(QCursor::pos());
}

void SayGridRestored() {
  ui::showMessage(QStringLiteral("La griglia dei dati è stata ripristinata con le impostazioni predefinite.\r\n"
                                 "Chiudere e riavviare l'applicazione"));
}

void SendActivation(bool active, QMenu* reportList, rpt::Report* report, int tag, const QString& group) {
  if (!dmshared::MainWindowHandle()) return;
  TLMVarCommon rec;
  rec.BXComboReport = reportList;
  rec.frxReport = report;
  rec.Tag = tag;
  if (active) rec.nrep = group;
  ipc::SendMessage(dmshared::MainWindowHandle(), active ? MsgFiglioAttivato : MsgFiglioDisattivato, 0,
                   ipc::LPARAM(&rec));
}

QMdiSubWindow* PlaceDocumentWindow(QWidget* w) {
  IMainFrame* frame = MainFrame();
  auto* area = frame ? frame->DocumentArea() : nullptr;
  if (!area) return nullptr;
  QMdiSubWindow* sub = area->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  ui::OnDocumentActivation(sub, w, [w](bool active) {
    QMetaObject::invokeMethod(w, active ? "FormActivate" : "FormDeactivate");
  });
  sub->showMaximized();
  return sub;
}

}  // namespace contab

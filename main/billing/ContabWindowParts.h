#pragma once
// Pieces the two money document windows share (the accounting folder
// TMainContabFrm and the supplier folder TMainContabFornFrm): toolbar labels,
// the column chooser of a grid, the "Ripristina default" notice, the
// activation messages to the main window and the placing in its document area.
#include <QString>

class QMdiSubWindow;
class QMenu;
class QTableView;
class QToolBar;
class QWidget;
namespace rpt {
class Report;
}

namespace contab {

// The toolbars' labels setting; a command without a picture keeps its text.
// The style is set directly: the shared ApplyToolbarLabels restores the
// toolbar's update state as it found it, and a toolbar shown while its
// window's updates are held off would stay unpainted.
void ApplyLabels(QToolBar* bar);
// "Personalizza campi": every column of the grid, ticked when shown.
void ChooseColumns(QTableView* grid);
// Said after a grid's stored layout was deleted.
void SayGridRestored();
// MsgFiglioAttivato / MsgFiglioDisattivato to the main window with the window's reports.
void SendActivation(bool active, QMenu* reportList, rpt::Report* report, int tag, const QString& group);
// The window in the main window's document area, maximised and shown, its activation
// and deactivation calling FormActivate / FormDeactivate; nullptr without a main window.
QMdiSubWindow* PlaceDocumentWindow(QWidget* w);

}  // namespace contab

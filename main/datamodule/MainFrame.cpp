/*
 * Keeps the one registered frame pointer, without owning it, and gives typed access to frame parts
 * looked up by name.
 */
#include "MainFrame.h"

#include <QLabel>
#include <QMdiArea>
#include <QMenu>

namespace {
IMainFrame* g_frame = nullptr;
}

IMainFrame* MainFrame() { return g_frame; }
void SetMainFrame(IMainFrame* frame) { g_frame = frame; }

// qobject_cast gives nullptr for an absent part and for one of another type.
QMdiArea* IMainFrame::DocumentArea() const { return qobject_cast<QMdiArea*>(Component("MDIClient")); }
QMenu* IMainFrame::PatientMenu() const { return qobject_cast<QMenu*>(Component("TBXSubmenuItemPaz")); }
QMenu* IMainFrame::ClinicaMenu() const { return qobject_cast<QMenu*>(Component("TBXSubmenuItemClinica")); }
QLabel* IMainFrame::Label(const char* name) const { return qobject_cast<QLabel*>(Component(name)); }

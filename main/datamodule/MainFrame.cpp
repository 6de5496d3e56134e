#include "MainFrame.h"

#include <QLabel>
#include <QMdiArea>
#include <QMenu>

namespace {
IMainFrame* g_frame = nullptr;
}

IMainFrame* MainFrame() { return g_frame; }
void SetMainFrame(IMainFrame* frame) { g_frame = frame; }

QMdiArea* IMainFrame::DocumentArea() const { return qobject_cast<QMdiArea*>(Part("MDIClient")); }
QMenu* IMainFrame::PatientMenu() const { return qobject_cast<QMenu*>(Part("TBXSubmenuItemPaz")); }
QMenu* IMainFrame::ClinicaMenu() const { return qobject_cast<QMenu*>(Part("TBXSubmenuItemClinica")); }
QLabel* IMainFrame::Label(const char* name) const { return qobject_cast<QLabel*>(Part(name)); }

#pragma once
// A program's main window asked by another program of the suite to come forward
// (ipc::WM_SHOWWINDOW): restored when minimised, shown, raised and activated.
#include <functional>

class QMdiSubWindow;
class QObject;
class QWidget;

namespace ui {
void BringToFront(QWidget* window);

// A document window's activation as its form sees it: changed(true) when it
// becomes the active document, changed(false) when another document takes its
// place. The desktop taking the focus away from the whole program (another
// program in front) is not a deactivation: the menus that follow the active
// document stay as they are, as they do when the program comes back.
void OnDocumentActivation(QMdiSubWindow* sub, QObject* context, std::function<void(bool active)> changed);
}  // namespace ui

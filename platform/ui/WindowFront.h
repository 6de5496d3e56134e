#pragma once
// A program's main window asked by another program of the suite to come forward
// (ipc::WM_SHOWWINDOW): restored when minimised, shown, raised and activated.
class QWidget;

namespace ui {
void BringToFront(QWidget* window);
}

#include "WindowFront.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QWidget>

namespace ui {

void BringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

void OnDocumentActivation(QMdiSubWindow* sub, QObject* context, std::function<void(bool active)> changed) {
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged, context,
                   [changed = std::move(changed)](Qt::WindowStates before, Qt::WindowStates now) {
                     const bool was = before.testFlag(Qt::WindowActive), is = now.testFlag(Qt::WindowActive);
                     if (is && !was) {
                       changed(true);
                     } else if (!is && was) {
                       // The document area drops its active window when the program
                       // loses the focus; the document is still the current one.
                       if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
                       changed(false);
                     }
                   });
}

}  // namespace ui

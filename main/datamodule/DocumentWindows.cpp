#include "DocumentWindows.h"

#include <QMdiSubWindow>
#include <QVariant>

#include "MainFrame.h"
#include "Window.h"

namespace {

const QWidget* inner(const QWidget* window) {
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget()) return sub->widget();
  return window;
}

}  // namespace

int DocumentWindowTag(const QWidget* window) {
  if (!window) return 0;
  const QVariant tag = inner(window)->property("Tag");
  return tag.isValid() ? tag.toInt() : window->property("Tag").toInt();
}

ipc::HWND DocumentWindowHandle(const QWidget* window) {
  if (!window) return 0;
  const ipc::Window* w = inner(window)->findChild<ipc::Window*>();
  return w ? w->handle() : 0;
}

ipc::LRESULT SendToDocumentWindow(QWidget* window, ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam) {
  const ipc::HWND h = DocumentWindowHandle(window);
  return h ? ipc::SendMessage(h, msg, wParam, lParam) : 0;
}

void SendToDocumentWindows(ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam) {
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) SendToDocumentWindow(*it, msg, wParam, lParam);
}

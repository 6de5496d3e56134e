/*
 * Finds document windows by a kind stored as a dynamic property and passes messages to the ipc
 * window inside them. Callers may give either the MDI sub-window or its widget, because inner()
 * reduces both to the widget. Lookups and broadcasts go through the main frame's window list and
 * do nothing without a frame.
 */
#include "DocumentWindows.h"

#include <QMdiSubWindow>
#include <QVariant>

#include "MainFrame.h"
#include "Window.h"

namespace {

const char* const kKindProperty = "DocumentWindowKind";

bool isKind(const QWidget* w, TDocumentWindowKind kind) {
  if (!w) return false;
  const QVariant v = w->property(kKindProperty);
  // A missing property would convert to 0, the value of ChartHost, hence the isValid test.
  return v.isValid() && v.toInt() == int(kind);
}

const QWidget* inner(const QWidget* window) {
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget()) return sub->widget();
  return window;
}

}  // namespace

void SetDocumentWindowKind(QWidget* window, TDocumentWindowKind kind) {
  if (window) window->setProperty(kKindProperty, int(kind));
}

QWidget* DocumentWindowOf(TDocumentWindowKind kind) {
  IMainFrame* frame = MainFrame();
  if (!frame) return nullptr;
  for (QMdiSubWindow* s : frame->DocumentWindows()) {
    QWidget* w = s->widget();
    if (!w) continue;
    if (isKind(w, kind)) return w;
    // A form marked inside its host, such as the clinical chart, is found one level down and no
    // deeper.
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (isKind(c, kind)) return c;
  }
  return nullptr;
}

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
  // A result of 0 can also be the receiver's own answer, so it doesn't prove that no window took
  // the message.
  return h ? ipc::SendMessage(h, msg, wParam, lParam) : 0;
}

void SendToDocumentWindows(ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam) {
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) SendToDocumentWindow(*it, msg, wParam, lParam);
}

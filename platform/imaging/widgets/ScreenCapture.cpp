/*
 * Takes pictures of the desktop, of the active window, or of something picked with the mouse. The
 * interactive kinds first take a still of the whole desktop and show it in a modal, frameless
 * dialog covering the same area. A drag cuts the area out of the still, while a click grabs the
 * program's window under it afresh. The dialog leaves its result null when it is cancelled, and
 * the caller gets that null image.
 */
#include "ScreenCapture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace imaging {

namespace {

// The still the user works on: the desktop at the moment of the command, drawn
// dimmed, the dragged area bright.
class CaptureOverlay : public QDialog {
public:
  CaptureOverlay(const QImage& still, const QRect& desktop, CaptureKind kind)
      : m_still(still), m_kind(kind) {
    setObjectName(QStringLiteral("CaptureOverlay"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setGeometry(desktop);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
  }
  QImage result;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), m_still);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    if (m_dragging) {
      const QRect r = QRect(m_from, m_to).normalized();
      // The undimmed still is drawn again inside the drag, the same rectangle serving as target
      // and source.
      p.drawImage(r, m_still, r);
      p.setPen(QPen(Qt::red, 1, Qt::DashLine));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) reject();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return reject();
    if (m_kind == CaptureKind::Window) {
      const QPoint global = e->globalPosition().toPoint();
      // The overlay covers the desktop, so it goes out of the way before the windows below are
      // looked up; the loop also skips it explicitly.
      hide();
      QWidget* target = nullptr;
      // Where several visible windows contain the point, the last one in Qt's list is taken.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->frameGeometry().contains(global)) target = w;
      if (target) result = target->grab().toImage();
      return result.isNull() ? reject() : accept();
    }
    m_dragging = true;
    m_from = m_to = e->position().toPoint();
    update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_dragging) return;
    m_to = e->position().toPoint();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!m_dragging) return;
    m_to = e->position().toPoint();
    m_dragging = false;
    // Clipped to the overlay, as a drag can end outside it. An area under 2 pixels either way
    // counts as a cancel, which covers a plain click.
    const QRect r = QRect(m_from, m_to).normalized().intersected(rect());
    if (r.width() < 2 || r.height() < 2) return reject();
    // The still may be at another scale than the widget (high-DPI screens).
    const double sx = double(m_still.width()) / width(), sy = double(m_still.height()) / height();
    // With a still twice as wide as the widget, x 100 in the widget is column 200 of the still.
    result = m_still.copy(QRect(int(r.x() * sx), int(r.y() * sy), int(r.width() * sx), int(r.height() * sy)));
    accept();
  }

private:
  QImage m_still;
  CaptureKind m_kind;
  bool m_dragging = false;
  QPoint m_from, m_to;
};

}  // namespace

QImage CaptureDesktop() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return {};
  QRect all;
  for (QScreen* s : screens) all |= s->geometry();
  QImage out(all.size(), QImage::Format_RGB32);
  // Screens of different sizes leave gaps in the joint rectangle; these stay black.
  out.fill(Qt::black);
  QPainter p(&out);
  for (QScreen* s : screens) {
    const QPixmap shot = s->grabWindow(0);
    // Screen positions can be negative, so they are taken relative to the joint corner: with a
    // screen at -1920,0 left of one at 0,0, they land at 0 and 1920.
    p.drawPixmap(QRect(s->geometry().topLeft() - all.topLeft(), s->geometry().size()), shot);
  }
  return out;
}

QImage CaptureActiveWindow() {
  QWidget* w = QApplication::activeWindow();
  if (!w) return {};
  return w->grab().toImage();
}

QImage CaptureInteractive(CaptureKind kind) {
  const QImage still = CaptureDesktop();
  if (still.isNull()) return {};
  // The same joint rectangle as in CaptureDesktop(), so the overlay lies exactly over what the
  // still shows.
  QRect all;
  for (QScreen* s : QGuiApplication::screens()) all |= s->geometry();
  CaptureOverlay overlay(still, all, kind);
  overlay.exec();
  return overlay.result;
}

QImage Capture(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Desktop: return CaptureDesktop();
    case CaptureKind::ActiveWindow: return CaptureActiveWindow();
    default: return CaptureInteractive(kind);
  }
}

}  // namespace imaging

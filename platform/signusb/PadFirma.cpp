/*
 * Draws strokes from mouse, pen and touch onto a copy of the given picture and lets the dialog
 * accept it only once something is drawn. The three kinds of input meet in begin() and lineTo(),
 * which convert widget positions to picture positions and paint straight into m_image;
 * paintEvent() then shows that image scaled down. begin() has to come first, because lineTo() does
 * nothing while m_drawing is false. The caller reads the result from the canvas while the dialog
 * still exists.
 */
#include "PadFirma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace {
// Pictures of the archive are shown within this size; the strokes land on the full picture.
constexpr int kMaxSide = 900;
}

// The copy is converted to ARGB32 because QPainter cannot paint on every image format, indexed
// ones for example. m_start keeps the clean picture for Clear().
TPadCanvas::TPadCanvas(const QImage& start, QWidget* parent)
    : QWidget(parent), m_start(start.convertToFormat(QImage::Format_ARGB32)), m_image(m_start) {
  setObjectName(QStringLiteral("PadCanvas"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setCursor(Qt::CrossCursor);
  const int side = qMax(m_image.width(), m_image.height());
  // Only shrinks, never enlarges: 1800 x 1200 gives 900 / 1800 = 0.5 and is shown as 900 x 600,
  // while a picture of up to 900 keeps 1.0. It must be set before sizeHint() is used below.
  m_scale = side > kMaxSide ? qreal(kMaxSide) / side : 1.0;
  setFixedSize(sizeHint());
}

QSize TPadCanvas::sizeHint() const { return (QSizeF(m_image.size()) * m_scale).toSize(); }

void TPadCanvas::Clear() {
  m_image = m_start;
  m_strokes = 0;
  update();
}

QPointF TPadCanvas::toImage(const QPointF& p) const { return p / m_scale; }

void TPadCanvas::begin(const QPointF& p) {
  // Set before lineTo(), which would otherwise return at once. As m_last is already this position,
  // lineTo() paints a dot, so a mere tap leaves a mark and counts as a stroke.
  m_drawing = true;
  m_last = toImage(p);
  lineTo(p);
  ++m_strokes;
}

void TPadCanvas::lineTo(const QPointF& p, qreal pressure) {
  if (!m_drawing) return;
  const QPointF to = toImage(p);
  QPainter painter(&m_image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Dividing by the scale keeps the line equally thick on screen: at 0.5 a full-pressure stroke is
  // 5 pixels wide in the picture and 2.5 as shown. Light pen pressure never goes below 1.5 picture
  // pixels.
  const qreal width = qMax<qreal>(1.5, 2.5 * pressure / m_scale);
  painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (to == m_last)
    painter.drawPoint(to);
  else
    painter.drawLine(m_last, to);
  m_last = to;
  update();
}

void TPadCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(rect(), m_image);
  // The dashed frame is painted on the widget only, so it does not end up in Result(). The
  // rectangle is one pixel smaller because drawRect() paints its right and bottom edge outside the
  // given size.
  p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPadCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) begin(e->position());
}
void TPadCanvas::mouseMoveEvent(QMouseEvent* e) {
  // A move event reports no button of its own, so the held buttons are tested.
  if (e->buttons() & Qt::LeftButton) lineTo(e->position());
}
void TPadCanvas::mouseReleaseEvent(QMouseEvent*) { m_drawing = false; }

void TPadCanvas::tabletEvent(QTabletEvent* e) {
  switch (e->type()) {
    case QEvent::TabletPress: begin(e->position()); break;
    case QEvent::TabletMove: lineTo(e->position(), e->pressure()); break;
    case QEvent::TabletRelease: m_drawing = false; break;
    default: break;
  }
  // Qt turns a pen event that is not accepted into a mouse event, which would draw the stroke a
  // second time.
  e->accept();
}

bool TPadCanvas::event(QEvent* e) {
  if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate || e->type() == QEvent::TouchEnd) {
    auto* t = static_cast<QTouchEvent*>(e);
    if (!t->points().isEmpty()) {
      // Only the first touch point draws; further fingers or a resting palm add no lines.
      const QPointF pos = t->points().first().position();
      if (e->type() == QEvent::TouchBegin) begin(pos);
      else if (e->type() == QEvent::TouchUpdate) lineTo(pos);
      else m_drawing = false;
    }
    e->accept();
    // Returning true for an accepted touch keeps Qt from sending it again as mouse events.
    return true;
  }
  return QWidget::event(e);
}

TPadFirmaDlg::TPadFirmaDlg(const QImage& start, const QString& caption, bool fullScreen, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TPadFirmaDlg"));
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("Firmare nel riquadro con la penna, il dito o il mouse"), this);
  layout->addWidget(hint);
  m_canvas = new TPadCanvas(start, this);
  layout->addWidget(m_canvas, 0, Qt::AlignCenter);
  auto* row = new QHBoxLayout;
  auto* clear = new QPushButton(QStringLiteral("Cancella"), this);
  clear->setObjectName(QStringLiteral("BtnCancella"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtnAnnulla"));
  auto* ok = new QPushButton(QStringLiteral("Conferma"), this);
  ok->setObjectName(QStringLiteral("BtnConferma"));
  // The Enter key confirms too, and goes through the same check for an empty pad.
  ok->setDefault(true);
  row->addWidget(clear);
  row->addStretch();
  row->addWidget(cancel);
  row->addWidget(ok);
  layout->addLayout(row);
  connect(clear, &QPushButton::clicked, m_canvas, &TPadCanvas::Clear);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // An empty pad is no signature: confirming it is not possible.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (m_canvas->Signed()) accept();
  });
  if (fullScreen) setWindowState(Qt::WindowFullScreen);
}

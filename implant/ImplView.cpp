/*
 * Shows the picture with its implants and lets the user pick, move and turn them with the mouse. A
 * press finds the handle or layer under the pointer, moves change the framed layer directly, and
 * the callbacks tell the owner what happened. onMeasure is asked first in each mouse handler and,
 * by returning true, takes the event over. Layers are kept in page coordinates while grips and
 * distances are in view pixels, so PageToViewTransform links the two.
 */
#include "ImplView.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ImplGeometry.h"
#include "ImplLayers.h"

namespace {
constexpr int kGrip = 5;       // half side of a corner grip, view pixels
// Larger than kGrip, so a press just outside the drawn circle still takes hold. In view pixels it
// is the same at any zoom.
constexpr int kTurnReach = 8;  // a press this near a corner (and not on the centre) turns the frame
}  // namespace

TImplView::TImplView(QWidget* parent) : imaging::LayerView(parent) {}

// Derives scale and offset from where the unit square lands. If it shows as 2 x 2 at (-30, -10),
// page point (100, 50) maps to (170, 90).
QTransform TImplView::PageToViewTransform() const {
  const QRectF unit = toView(QRectF(0, 0, 1, 1));
  return QTransform(unit.width(), 0, 0, unit.height(), unit.left(), unit.top());
}

QPointF TImplView::PageToView(const QPointF& p) const { return PageToViewTransform().map(p); }

// Null removes the frame. A running drag is dropped, as its start values belong to the former
// layer. The pointer is not owned, so clear it before the layer is deleted.
void TImplView::SetFrame(TOuterExtBitmapLayer* layer) {
  m_frame = layer;
  m_drag = Drag::None;
  viewport()->update();
}

// Does not call onFrameChanged, unlike turning with the mouse.
void TImplView::SetFrameAngle(double angle) {
  if (!m_frame) return;
  m_frame->Angle = angle;
  viewport()->update();
}

TOuterExtBitmapLayer* TImplView::ImplantAt(const QPoint& viewPt) const {
  const QPointF pt = toPage(viewPt);
  // Goes from the last layer down, so where implants overlap the one with the highest index is
  // found.
  for (int i = layerCount() - 1; i >= 0; --i) {
    auto* l = dynamic_cast<TOuterExtBitmapLayer*>(layer(i));
    if (l && l->visible && l->mouseEvents && l->Hits(pt)) return l;
  }
  return nullptr;
}

TImplView::Drag TImplView::handleAt(const QPoint& pt) const {
  if (!m_frame || !m_frame->visible) return Drag::None;
  const QPolygonF shown = PageToViewTransform().map(m_frame->Corners());
  const QPointF centre = PageToView(m_frame->Centre());
  // The centre wins over the corners. On a frame so small that its corners lie within reach of the
  // centre, a press there could otherwise only turn it.
  const bool onCentre = std::hypot(pt.x() - centre.x(), pt.y() - centre.y()) <= kTurnReach;
  for (const QPointF& c : shown)
    if (!onCentre && std::hypot(pt.x() - c.x(), pt.y() - c.y()) <= kTurnReach) return Drag::Rotate;
  return shown.containsPoint(pt, Qt::OddEvenFill) ? Drag::Move : Drag::None;
}

void TImplView::paintEvent(QPaintEvent* e) {
  imaging::LayerView::paintEvent(e);
  if (pageSize().isEmpty()) return;
  QPainter p(viewport());
  if (m_frame && m_frame->visible) {
    const QPolygonF shown = PageToViewTransform().map(m_frame->Corners());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(shown);
    // Round grips at the corners: dragged, they turn the implant about its centre.
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    for (const QPointF& c : shown) p.drawEllipse(c, kGrip, kGrip);
  }
  if (paintOverlay) {
    // The overlay draws in page coordinates. It has to set its own pen and brush, since those of
    // the frame may still be active.
    p.setTransform(PageToViewTransform());
    paintOverlay(p);
  }
}

void TImplView::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (onMeasure && onMeasure(MouseKind::Press, toPage(pt))) return;
  Drag h = e->button() == Qt::LeftButton ? handleAt(pt) : Drag::None;
  if (h == Drag::None) {
    if (TOuterExtBitmapLayer* l = ImplantAt(pt)) {
      if (onLayerDown) onLayerDown(l);
      // Compared after onLayerDown, which may have framed this layer; the same press can then
      // start the move.
      if (e->button() == Qt::LeftButton && m_frame == l) h = Drag::Move;
    } else {
      if (onEmptyDown) onEmptyDown();
      return;
    }
  }
  if (h != Drag::None && m_frame) {
    m_drag = h;
    m_dragStart = pt;
    m_startPos = m_frame->Position;
    m_startAngle = m_frame->Angle;
  }
}

void TImplView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (onMeasure && onMeasure(MouseKind::Move, toPage(pt))) return;
  if (m_drag == Drag::None || !m_frame) {
    const Drag h = handleAt(pt);
    viewport()->setCursor(h == Drag::Rotate ? Qt::CrossCursor : h == Drag::Move ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (onHover) onHover(ImplantAt(pt));
    return;
  }
  if (m_drag == Drag::Move) {
    // Measured from the press, so rounding does not add up. At scale 0.5, 10 view pixels move the
    // implant by 20 page pixels.
    m_frame->Position = m_startPos + QPointF(pt - m_dragStart) / scale();
  } else {
    // Positive angles turn anticlockwise on screen, where y grows downwards.
    const QPointF c = PageToView(m_frame->Centre());
    // Dragging from right of the centre to straight above it takes a0 = 0 to a1 = -90 degrees,
    // which adds 90 to the start angle.
    const double a0 = std::atan2(m_dragStart.y() - c.y(), m_dragStart.x() - c.x());
    const double a1 = std::atan2(pt.y() - c.y(), pt.x() - c.x());
    m_frame->Angle = implant::NormalAngle(m_startAngle - (a1 - a0) * 180.0 / M_PI);
  }
  viewport()->update();
  if (onFrameChanged) onFrameChanged();
}

void TImplView::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (onMeasure && onMeasure(MouseKind::Release, toPage(pt))) return;
  const bool dragged = m_drag != Drag::None;
  m_drag = Drag::None;
  // A plain click on an implant also counts, even if nothing was dragged.
  if ((dragged || handleAt(pt) != Drag::None || ImplantAt(pt)) && onRelease) onRelease();
}

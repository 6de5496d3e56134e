/*
 * Shows a page image with movable layers on top, scaled and scrolled inside a viewport, and turns
 * mouse and drop events into callbacks and layer moves. Layer rectangles are kept in page units;
 * origin() and m_scale link them to view pixels, and painting, hit tests and dragging go through
 * that mapping. The order of m_layers is the stacking order, with the last one in front. One layer
 * at a time can carry a selection band, whose drag runs from press through moves to release and
 * rewrites that layer's location.
 */
#include "LayerView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace imaging {

namespace {
constexpr int kHandle = 4;  // half side of a sizing handle, view pixels
}

// Tests a view point against the scaled rectangle. The left and top edges count and the right and
// bottom ones do not, so layers that share an edge are not both hit.
bool Layer::DoPosition(int x, int y) const {
  if (!m_view) return false;
  const QRectF r = m_view->toView(location);
  return r.left() <= x && x < r.right() && r.top() <= y && y < r.bottom();
}

void Layer::BringToFront() {
  if (m_view) m_view->bringToFront(this);
}

void Layer::Update() {
  if (m_view) m_view->viewport()->update();
}

LayerView::LayerView(QWidget* parent) : QAbstractScrollArea(parent) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Tracking delivers moves with no button held as well, which is why mouseMoveEvent() returns
  // early unless a pan or band drag is running.
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

LayerView::~LayerView() = default;

// An empty size drops the page, and nothing but the background is painted then. The layers, the
// band and the scale mode are kept.
void LayerView::setPage(const QSize& size, const QColor& fill) {
  if (size.isEmpty()) m_page = QImage();
  else {
    m_page = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_page.fill(fill);
  }
  updateBars();
  viewport()->update();
}

// Takes ownership and puts the layer in front. The back pointer must be set, since without it the
// layer's hit test fails and its update requests do nothing.
void LayerView::adopt(std::unique_ptr<Layer> l) {
  l->m_view = this;
  m_layers.push_back(std::move(l));
  viewport()->update();
}

void LayerView::removeLayer(Layer* l) {
  if (!l) return;
  // The band is released before the erase destroys the layer, otherwise m_bandChild would dangle;
  // setBand() also ends a drag in progress. The caller's pointer is invalid once the layer has
  // been erased.
  if (m_bandChild == l) setBand(nullptr, m_bandHandles);
  const int i = indexOf(l);
  if (i >= 0) m_layers.erase(m_layers.begin() + i);
  viewport()->update();
}

void LayerView::clearLayers() {
  m_bandChild = nullptr;
  m_drag = BandHandle::None;
  m_layers.clear();
  viewport()->update();
}

int LayerView::indexOf(const Layer* l) const {
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (m_layers[i].get() == l) return int(i);
  return -1;
}

// Moves the owning pointer and not the layer, so raw Layer pointers stay valid while indices
// shift: A, B, C with A raised becomes B, C, A.
void LayerView::bringToFront(Layer* l) {
  const int i = indexOf(l);
  if (i < 0) return;
  auto keep = std::move(m_layers[size_t(i)]);
  m_layers.erase(m_layers.begin() + i);
  m_layers.push_back(std::move(keep));
  viewport()->update();
}

// Searches from the front backwards, so the topmost layer wins. Hidden layers and those with mouse
// events off let the click through to what lies below.
Layer* LayerView::layerAt(const QPoint& viewPt) const {
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
    if ((*it)->visible && (*it)->mouseEvents && (*it)->DoPosition(viewPt.x(), viewPt.y())) return it->get();
  return nullptr;
}

void LayerView::setScale(double s) {
  // Fit mode has to go first, or updateBars() would overwrite the new scale at once.
  m_fit = false;
  m_scale = std::clamp(s, 0.01, 50.0);
  updateBars();
  viewport()->update();
}

void LayerView::fit() {
  m_fit = true;
  updateBars();
  viewport()->update();
}

// In fit mode the tighter side sets the scale: a 1000 x 500 page in an 800 x 600 viewport gives
// min(0.8, 1.2) = 0.8, shown as 800 x 400 with nothing to scroll. At scale 2 the same page
// measures 2000 x 1000 and the bars run to 1200 and 400. It must run after each change of page,
// scale or viewport size.
void LayerView::updateBars() {
  const QSize room = viewport()->size();
  if (m_fit && !m_page.isNull() && room.width() > 0 && room.height() > 0)
    m_scale = std::min(double(room.width()) / m_page.width(), double(room.height()) / m_page.height());
  const QSize shown = (QSizeF(m_page.size()) * m_scale).toSize();
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - room.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - room.height()));
  horizontalScrollBar()->setPageStep(room.width());
  verticalScrollBar()->setPageStep(room.height());
}

// Each axis is handled on its own: a page narrower than the viewport is centred, a wider one is
// shifted by the scroll bar. 400 pixels in 800 start at 200; 2000 pixels scrolled by 300 start at
// -300.
QPointF LayerView::origin() const {
  const QSizeF shown = QSizeF(m_page.size()) * m_scale;
  const QSize room = viewport()->size();
  const double x = shown.width() < room.width() ? (room.width() - shown.width()) / 2 : -horizontalScrollBar()->value();
  const double y = shown.height() < room.height() ? (room.height() - shown.height()) / 2 : -verticalScrollBar()->value();
  return {x, y};
}

// The inverse of toView(): with the origin at (200, 100) and scale 0.5, view point (250, 150) is
// page point (100, 100).
QPointF LayerView::toPage(const QPoint& viewPt) const { return (QPointF(viewPt) - origin()) / m_scale; }

QRectF LayerView::toView(const QRectF& r) const {
  const QPointF o = origin();
  return QRectF(o + r.topLeft() * m_scale, r.size() * m_scale);
}

void LayerView::setBand(Layer* child, bool handles) {
  m_bandChild = child;
  m_bandHandles = handles;
  m_drag = BandHandle::None;
  viewport()->update();
}

// The scale comes from the target and not from m_scale, so the same code serves the screen and
// renderPage(). The axes scale separately: a 1000 x 500 page drawn into 500 x 500 puts a layer at
// (100, 100) on (50, 100). A paintBackground callback replaces the page image, and a layer's own
// paint runs after its picture, on top of it.
void LayerView::paintPage(QPainter& p, const QRectF& target) const {
  if (m_page.isNull()) return;
  p.save();
  const double sx = target.width() / m_page.width(), sy = target.height() / m_page.height();
  if (paintBackground) paintBackground(p, target);
  else p.drawImage(target, m_page);
  for (const auto& l : m_layers) {
    if (!l->visible) continue;
    const QRectF r(target.topLeft() + QPointF(l->location.left() * sx, l->location.top() * sy),
                   QSizeF(l->location.width() * sx, l->location.height() * sy));
    if (!l->picture.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, l->smooth);
      p.drawImage(r, l->picture);
    }
    if (l->paint) l->paint(p, r);
  }
  p.restore();
}

// The band and its handles are drawn in paintEvent() only, so they do not appear here. White shows
// wherever the page is transparent.
QImage LayerView::renderPage(const QSize& size) const {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  paintPage(p, QRectF(QPointF(0, 0), QSizeF(size)));
  return out;
}

void LayerView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Mid));
  if (m_page.isNull()) return;
  paintPage(p, toView(QRectF(QPointF(0, 0), QSizeF(m_page.size()))));
  if (m_bandChild) {
    const QRectF r = toView(m_bandChild->location);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    if (m_bandHandles) {
      p.setPen(Qt::black);
      p.setBrush(Qt::white);
      for (QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPointF(r.center().x(), r.top()),
                        QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y()),
                        QPointF(r.right(), r.center().y())})
        p.drawRect(QRectF(c - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)));
    }
  }
}

void LayerView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateBars();
}

// Distances are in view pixels, up to 5 from a handle's centre, so handles are as easy to grab at
// any zoom and even slightly outside the band. Corners are tested first and win over the side
// handles when a small band makes them overlap.
BandHandle LayerView::handleAt(const QPoint& pt) const {
  if (!m_bandChild) return BandHandle::None;
  const QRectF r = toView(m_bandChild->location);
  if (m_bandHandles) {
    auto near = [&](QPointF c) { return std::abs(pt.x() - c.x()) <= kHandle + 1 && std::abs(pt.y() - c.y()) <= kHandle + 1; };
    if (near(r.topLeft())) return BandHandle::TopLeft;
    if (near(r.topRight())) return BandHandle::TopRight;
    if (near(r.bottomLeft())) return BandHandle::BottomLeft;
    if (near(r.bottomRight())) return BandHandle::BottomRight;
    if (near({r.center().x(), r.top()})) return BandHandle::Top;
    if (near({r.center().x(), r.bottom()})) return BandHandle::Bottom;
    if (near({r.left(), r.center().y()})) return BandHandle::Left;
    if (near({r.right(), r.center().y()})) return BandHandle::Right;
  }
  return r.contains(pt) ? BandHandle::Move : BandHandle::None;
}

void LayerView::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  BandHandle h = handleAt(pt);
  // A press on a sizing handle skips the layers and goes straight to the drag, even if another
  // layer lies there. Otherwise the layer under the pointer is told first, and a press on neither
  // layer nor band may start a pan and ends here.
  if (h == BandHandle::None || h == BandHandle::Move) {
    Layer* l = layerAt(pt);
    if (l && l != m_bandChild) {
      if (l->onMouseDown) l->onMouseDown(l, e->button(), e->modifiers(), pt);
    } else if (!l && h == BandHandle::None) {
      if (onEmptyMouseDown) onEmptyMouseDown(e->button(), pt);
      if (panning && e->button() == Qt::LeftButton) {
        m_panning = true;
        m_panLast = pt;
        viewport()->setCursor(Qt::ClosedHandCursor);
      }
      return;
    } else if (l && l->onMouseDown) {
      l->onMouseDown(l, e->button(), e->modifiers(), pt);
    }
    h = handleAt(pt);  // the handler may have put the band on the layer
  }
  if (h != BandHandle::None && m_bandChild && e->button() == Qt::LeftButton) {
    if (onBandMouseDown) onBandMouseDown();
    m_drag = h;
    m_dragStart = pt;
    // Tested again because onBandMouseDown may have taken the band away; mouseMoveEvent() then
    // ignores the drag.
    m_dragRect = m_bandChild ? m_bandChild->location : QRectF();
  }
}

void LayerView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (m_panning) {
    const QPoint d = pt - m_panLast;
    m_panLast = pt;
    // Subtracting makes the page follow the pointer, and the scroll bars stop at their own limits.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    return;
  }
  if (m_drag == BandHandle::None || !m_bandChild) return;
  // Measured from the press and applied to the rectangle saved then, so rounding and bandRule's
  // corrections do not build up from move to move. 30 view pixels at scale 0.5 are 60 page units.
  const QPointF d = QPointF(pt - m_dragStart) / m_scale;
  QRectF r = m_dragRect;
  switch (m_drag) {
    case BandHandle::Move: r.translate(d); break;
    case BandHandle::Left: r.setLeft(r.left() + d.x()); break;
    case BandHandle::Right: r.setRight(r.right() + d.x()); break;
    case BandHandle::Top: r.setTop(r.top() + d.y()); break;
    case BandHandle::Bottom: r.setBottom(r.bottom() + d.y()); break;
    case BandHandle::TopLeft: r.setTopLeft(r.topLeft() + d); break;
    case BandHandle::TopRight: r.setTopRight(r.topRight() + d); break;
    case BandHandle::BottomLeft: r.setBottomLeft(r.bottomLeft() + d); break;
    case BandHandle::BottomRight: r.setBottomRight(r.bottomRight() + d); break;
    case BandHandle::None: break;
  }
  const QRectF old = m_bandChild->location;
  // bandRule receives the current and the proposed rectangle and has the last word on what is
  // stored.
  m_bandChild->location = bandRule ? bandRule(old, r, m_drag, e->modifiers()) : r;
  viewport()->update();
}

void LayerView::mouseReleaseEvent(QMouseEvent* e) {
  if (m_panning) {
    m_panning = false;
    viewport()->unsetCursor();
    return;
  }
  if (m_drag != BandHandle::None) {
    // The drag is closed before the callback runs, so the callback finds the view idle and may
    // change the band. A release that ends a pan or a drag does not reach the layers; any other
    // goes to the layer under the pointer, which need not be the one pressed.
    m_drag = BandHandle::None;
    if (onBandMouseUp) onBandMouseUp(e->button(), e->position().toPoint());
    return;
  }
  if (Layer* l = layerAt(e->position().toPoint()))
    if (l->onMouseUp) l->onMouseUp(l, e->button(), e->modifiers(), e->position().toPoint());
}

void LayerView::dragEnterEvent(QDragEnterEvent* e) {
  // Entering is accepted without asking about the position, because Qt sends the move events that
  // check it only after the enter event was accepted.
  if (canDrop) e->acceptProposedAction();
  else e->ignore();
}

void LayerView::dragMoveEvent(QDragMoveEvent* e) {
  if (canDrop && canDrop(toPage(e->position().toPoint()), e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void LayerView::dropEvent(QDropEvent* e) {
  const QPointF pt = toPage(e->position().toPoint());
  // Asked once more for the final point, in page units like those that dropped receives.
  if (!canDrop || !canDrop(pt, e->mimeData())) return e->ignore();
  e->acceptProposedAction();
  if (dropped) dropped(pt, e->mimeData());
}

}  // namespace imaging

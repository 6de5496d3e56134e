/*
 * Shows one picture in a label inside a scroll area, at a zoom that is either fitted to the
 * viewport or set in steps. Changes of picture, zoom or smoothing end in apply(), which rescales
 * the kept picture, resizes the label and brings the overlay and the selection band along.
 * Selection, line and annotations are kept in picture pixels; mouse positions come in label pixels
 * and are divided by the zoom, while drawing multiplies by it. The label's mouse events pass
 * through eventFilter(), which offers them to the annotations first, then to the line tool, then
 * to the rectangle selection.
 */
#include "PictureView.h"

#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace imaging {

// The line being drawn, over the picture; the mouse passes through it.
class LineOverlay : public QWidget {
public:
  explicit LineOverlay(PictureView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double z = m_view->m_zoom;
    if (m_view->m_annotsVisible && (!m_view->m_annots.isEmpty() || m_view->m_drawing)) {
      p.save();
      // Objects are stored in picture pixels, so the painter itself is scaled for them. It is
      // restored before the selection frames, which keeps their dashes and 3 pixel margin the same
      // at every zoom.
      p.scale(z, z);
      for (const Annotation& a : m_view->m_annots) PaintAnnotation(p, a, m_view->m_dpiX);
      if (m_view->m_drawing) PaintAnnotation(p, *m_view->m_drawing, m_view->m_dpiX);
      p.restore();
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      for (int i : m_view->m_annotSel) {
        const QRectF r = m_view->m_annots.value(i).bounds();
        p.drawRect(QRectF(r.topLeft() * z, r.bottomRight() * z).adjusted(-3, -3, 3, 3));
      }
      if (m_view->m_annotSel.size() == 1) {
        const QRectF r = m_view->m_annots.value(m_view->m_annotSel.front()).bounds();
        // The resize handle of a single selection; annotMouse() takes a press near this same
        // corner as the start of a resize.
        p.fillRect(QRectF(r.bottomRight() * z + QPointF(-1, -1), QSizeF(7, 7)), Qt::black);
      }
    }
    if (!m_view->m_lineDown) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(QPointF(m_view->m_lineFrom) * z, QPointF(m_view->m_lineTo) * z);
  }

private:
  PictureView* m_view;
};

PictureView::PictureView(QWidget* parent) : QScrollArea(parent), m_label(new QLabel) {
  m_label->setAlignment(Qt::AlignCenter);
  setWidget(m_label);
  // The label's size is set by apply() alone; a resizable widget would be stretched to the
  // viewport, and label pixels would no longer be picture pixels times zoom.
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  m_label->installEventFilter(this);
}

void PictureView::setSmoothZoom(bool smooth) {
  if (m_smooth == smooth) return;
  m_smooth = smooth;
  apply();
}

void PictureView::setSelecting(bool on) {
  m_selecting = on;
  m_label->setCursor(on ? Qt::CrossCursor : Qt::OpenHandCursor);
  if (!on) clearSelection();
}

void PictureView::clearSelection() {
  // Remembered before the reset, so that clearing an empty selection sends no signal.
  const bool had = !m_selection.isEmpty();
  m_selection = QRect();
  if (m_band) m_band->hide();
  if (had) emit selectionChanged();
}

void PictureView::showBand() {
  if (m_selection.isEmpty() || m_zoom <= 0) {
    if (m_band) m_band->hide();
    return;
  }
  // The band is a child of the label, so it scrolls with the picture and its geometry is in label
  // pixels. It is made at the first selection and reused.
  if (!m_band) m_band = new QRubberBand(QRubberBand::Rectangle, m_label);
  const QRectF r(m_selection.x() * m_zoom, m_selection.y() * m_zoom, m_selection.width() * m_zoom,
                 m_selection.height() * m_zoom);
  m_band->setGeometry(r.toAlignedRect());
  m_band->show();
}

void PictureView::setLineTool(bool on) {
  m_lineTool = on;
  m_lineDown = false;
  if (on) setSelecting(false);
  // Set after setSelecting(false), which puts the open hand on the label and would otherwise undo
  // the cross.
  m_label->setCursor(on ? Qt::CrossCursor : (m_selecting ? Qt::CrossCursor : Qt::OpenHandCursor));
  overlay()->update();
}

QWidget* PictureView::overlay() {
  if (!m_lineOverlay) {
    m_lineOverlay = new LineOverlay(this, m_label);
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    m_lineOverlay->show();
  }
  m_lineOverlay->setGeometry(m_label->rect());
  return m_lineOverlay;
}

void PictureView::setAnnotations(const QList<Annotation>& objects) {
  // Indexes and half-drawn objects belong to the old list, so both are dropped with it; the signal
  // goes out last, when listeners already find the new state.
  m_annots = objects;
  m_drawing.reset();
  m_angleWaits = false;
  const bool had = !m_annotSel.isEmpty();
  m_annotSel.clear();
  overlay()->update();
  if (had) emit annotationSelectionChanged();
}

void PictureView::setAnnotation(int index, const Annotation& a) {
  if (index < 0 || index >= m_annots.size()) return;
  m_annots[index] = a;
  overlay()->update();
}

void PictureView::removeAnnotation(int index) {
  if (index < 0 || index >= m_annots.size()) return;
  m_annots.removeAt(index);
  // Selected indexes behind the removed object move down by one: with 1 and 3 selected, removing 1
  // leaves 2. A shifted index counts as a changed selection and is signalled too.
  QList<int> kept;
  for (int i : m_annotSel)
    if (i != index) kept << (i > index ? i - 1 : i);
  const bool changed = kept != m_annotSel;
  m_annotSel = kept;
  overlay()->update();
  if (changed) emit annotationSelectionChanged();
}

void PictureView::setAnnotationsVisible(bool on) {
  m_annotsVisible = on;
  overlay()->update();
}

void PictureView::setAnnotMode(AnnotMode mode) {
  m_annotMode = mode;
  // An unfinished object, an angle waiting for its third point and a running drag all end here, so
  // the next mouse event starts clean in the new mode.
  m_drawing.reset();
  m_angleWaits = false;
  m_drag = Drag::None;
  if (mode != AnnotMode::Off) {
    setSelecting(false);
    m_lineTool = false;
  }
  m_label->setCursor(mode == AnnotMode::Off ? (m_selecting ? Qt::CrossCursor : Qt::OpenHandCursor)
                                            : (mode == AnnotMode::Draw ? Qt::CrossCursor : Qt::ArrowCursor));
  overlay()->update();
}

void PictureView::setNextAnnotation(AnnotKind kind, const AnnotStyle& style) {
  m_nextKind = kind;
  m_nextStyle = style;
}

void PictureView::selectAnnotations(const QList<int>& indexes) {
  // Keeps the caller's order and drops indexes out of range or given twice, since a doubled index
  // would move its object twice in a drag.
  QList<int> valid;
  for (int i : indexes)
    if (i >= 0 && i < m_annots.size() && !valid.contains(i)) valid << i;
  if (valid == m_annotSel) return;
  m_annotSel = valid;
  overlay()->update();
  emit annotationSelectionChanged();
}

QImage PictureView::pictureWithAnnotations() const {
  return m_annotsVisible ? MergeAnnotations(m_picture, m_annots, m_dpiX) : m_picture;
}

// True means the event was used up; false lets eventFilter() go on with it. The cast relies on the
// caller passing only press, move and release events, and the divisions on a zoom above zero.
bool PictureView::annotMouse(QEvent* e) {
  auto* m = static_cast<QMouseEvent*>(e);
  const QPointF at(std::clamp(m->position().x() / m_zoom, 0.0, double(m_picture.width())),
                   std::clamp(m->position().y() / m_zoom, 0.0, double(m_picture.height())));
  // Four screen pixels expressed in picture pixels, so objects are as easy to hit at any zoom: 8
  // picture pixels at zoom 0.5, 2 at zoom 2.
  const double tolerance = 4 / m_zoom;
  if (m_annotMode == AnnotMode::Draw) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        if (m->button() != Qt::LeftButton) return false;
        // An angle takes a drag for its first leg and then a press for its end. The release after
        // that press finds no object being drawn and is passed on.
        if (m_drawing && m_angleWaits) {  // the angle's third point
          m_drawing->points[2] = at;
          m_angleWaits = false;
          m_annots.append(*m_drawing);
          m_drawing.reset();
          overlay()->update();
          emit annotationCreated(int(m_annots.size()) - 1);
          return true;
        }
        m_drawing = Annotation{};
        m_drawing->kind = m_nextKind;
        ApplyStyle(*m_drawing, m_nextStyle);
        // Both ends start at the press, so that the moves can overwrite the second point without
        // checking that it exists.
        m_drawing->points = {at, at};
        overlay()->update();
        return true;
      case QEvent::MouseMove:
        if (!m_drawing) return false;
        if (m_angleWaits) m_drawing->points[2] = at;
        else if (m_drawing->kind == AnnotKind::Polyline) {
          // A polyline gains a point only after 3 screen pixels of travel, which keeps slow
          // movements from piling up points; at zoom 0.5 that is 6 picture pixels.
          if (QLineF(m_drawing->points.back(), at).length() * m_zoom >= 3) m_drawing->points.append(at);
        } else
          m_drawing->points[1] = at;
        overlay()->update();
        return true;
      case QEvent::MouseButtonRelease: {
        if (!m_drawing || m->button() != Qt::LeftButton || m_angleWaits) return m_drawing.has_value();
        if (m_drawing->kind != AnnotKind::Polyline) m_drawing->points[1] = at;
        // The bounds are tested as well as the distance from the start, so a polyline that loops
        // back to where it began is kept.
        if (QLineF(m_drawing->points.front(), at).length() * m_zoom < 3 && m_drawing->bounds().width() * m_zoom < 3 &&
            m_drawing->bounds().height() * m_zoom < 3) {
          m_drawing.reset();  // a click makes no object
          overlay()->update();
          return true;
        }
        if (m_drawing->kind == AnnotKind::Angle) {
          // The third point starts at the end of the first leg and follows the mouse, with no
          // button held, until the next press fixes it.
          m_drawing->points.append(at);
          m_angleWaits = true;
          overlay()->update();
          return true;
        }
        m_annots.append(*m_drawing);
        m_drawing.reset();
        overlay()->update();
        // Sent after the object has joined the list and the drawing state is cleared, so a
        // listener can read or replace it by this index.
        emit annotationCreated(int(m_annots.size()) - 1);
        return true;
      }
      default:
        return false;
    }
  }
  // selection, moving and resizing
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      if (m->button() != Qt::LeftButton) return false;
      m_dragLast = at;
      m_dragged = false;
      // The handle is tested before the objects, as it reaches outside its own object and another
      // may lie under it. It takes a press within 8 screen pixels of the corner.
      if (m_annotSel.size() == 1) {
        const QPointF corner = m_annots[m_annotSel.front()].bounds().bottomRight();
        if (QLineF(corner, at).length() <= 2 * tolerance) {
          m_drag = Drag::Resize;
          return true;
        }
      }
      const int hit = HitAnnotation(m_annots, at, tolerance);
      // Pressing an object that is already selected keeps the whole selection, so several can be
      // dragged together. A plain press on an unselected one replaces the selection, and a press
      // on nothing empties it.
      QList<int> sel = m_annotSel;
      if (hit < 0) sel.clear();
      else if (m->modifiers() & Qt::ControlModifier) {
        if (!sel.contains(hit)) sel << hit;
      } else if (!sel.contains(hit))
        sel = {hit};
      selectAnnotations(sel);
      m_drag = hit >= 0 ? Drag::Move : Drag::None;
      return true;
    }
    case QEvent::MouseMove: {
      if (m_drag == Drag::None || !(m->buttons() & Qt::LeftButton)) return false;
      // The step since the last event, not since the press: the objects have already taken the
      // earlier steps.
      const QPointF delta = at - m_dragLast;
      if (delta.isNull()) return true;
      if (m_drag == Drag::Move) {
        for (int i : m_annotSel) MoveAnnotation(m_annots[i], delta);
      } else {
        Annotation& a = m_annots[m_annotSel.front()];
        // The top-left corner of the current bounds stays as the anchor and the mouse gives the
        // opposite one.
        ResizeAnnotation(a, QRectF(a.bounds().topLeft(), at));
      }
      m_dragLast = at;
      m_dragged = true;
      overlay()->update();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (m->button() != Qt::LeftButton) return false;
      const bool moved = m_dragged;
      m_drag = Drag::None;
      m_dragged = false;
      // One signal for the whole drag, and none for a press that moved nothing.
      if (moved) emit annotationsMoved();
      return true;
    }
    default:
      return false;
  }
}

bool PictureView::eventFilter(QObject* o, QEvent* e) {
  // Cuts to whole pixels and keeps drags that leave the label within the picture: x 250 at zoom
  // 0.4 gives 625. The far edge gives the full width, one past the last column.
  auto toPicture = [this](QPoint p) {
    return QPoint(std::clamp(int(p.x() / m_zoom), 0, m_picture.width()), std::clamp(int(p.y() / m_zoom), 0, m_picture.height()));
  };
  if (o == m_label && m_annotMode != AnnotMode::Off && !m_lineTool && !m_picture.isNull() &&
      (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) &&
      annotMouse(e))
    return true;
  if (o == m_label && m_lineTool && !m_picture.isNull()) {
    // Null for events other than mouse ones, such as paint or resize; the cases below that use it
    // are mouse events only.
    auto* m = dynamic_cast<QMouseEvent*>(e);
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        if (m->button() != Qt::LeftButton) break;
        m_lineDown = true;
        m_lineFrom = m_lineTo = toPicture(m->position().toPoint());
        // Makes sure the overlay exists and covers the label before the move and release cases use
        // it directly.
        overlay();
        emit linePressed(m_lineFrom);
        return true;
      case QEvent::MouseMove:
        if (!m_lineDown) break;
        m_lineTo = toPicture(m->position().toPoint());
        m_lineOverlay->update();
        emit lineMoved(m_lineFrom, m_lineTo);
        return true;
      case QEvent::MouseButtonRelease:
        if (!m_lineDown || m->button() != Qt::LeftButton) break;
        m_lineDown = false;
        m_lineTo = toPicture(m->position().toPoint());
        m_lineOverlay->update();
        emit lineReleased(m_lineFrom, m_lineTo);
        return true;
      default:
        break;
    }
  }
  if (o != m_label || !m_selecting || m_picture.isNull()) return QScrollArea::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
      // Kept in label pixels and converted again at each move, together with the current point.
      m_anchor = m->position().toPoint();
      m_selection = QRect();
      showBand();
      return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (e->type() == QEvent::MouseMove && !(m->buttons() & Qt::LeftButton)) break;
      const QRect r = QRect(toPicture(m_anchor), toPicture(m->position().toPoint())).normalized();
      // A rectangle between two points includes both, so a drag to the far edge reaches one column
      // too far. In a picture 100 wide, 90 to 100 makes 11 columns and the clipping leaves 90 to
      // 99.
      m_selection = QRect(r.topLeft(), QSize(r.width(), r.height())) & m_picture.rect();
      showBand();
      // The band follows each move, but listeners hear of the new area only once, at the release.
      if (e->type() == QEvent::MouseButtonRelease) emit selectionChanged();
      return true;
    }
    default:
      break;
  }
  return QScrollArea::eventFilter(o, e);
}

void PictureView::setPicture(const QImage& picture) {
  m_picture = picture;
  if (!picture.isNull()) {
    // Images store dots per metre: 11811 x 0.0254 is 299.9994, which rounding turns into 300 where
    // a plain cut would give 299. Zero means the picture states no resolution.
    m_dpiX = picture.dotsPerMeterX() > 0 ? int(std::lround(picture.dotsPerMeterX() * 0.0254)) : 0;
    m_dpiY = picture.dotsPerMeterY() > 0 ? int(std::lround(picture.dotsPerMeterY() * 0.0254)) : 0;
  }
  apply();
}

bool PictureView::loadFile(const QString& file) {
  QImageReader r(file);
  // Applies the orientation stored in the file, so a photo taken with a turned camera stands
  // upright.
  r.setAutoTransform(true);
  const QImage img = r.read();
  // Called for a failed read too: the null image empties the view instead of leaving the previous
  // picture there.
  setPicture(img);
  return !img.isNull();
}

bool PictureView::loadData(const QByteArray& data) {
  QBuffer b;
  b.setData(data);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b);
  r.setAutoTransform(true);
  const QImage img = r.read();
  setPicture(img);
  return !img.isNull();
}

void PictureView::clear() {
  m_picture = QImage();
  m_dpiX = m_dpiY = 0;
  apply();
}

void PictureView::fit() {
  // already fitted to this room: the picture is not scaled a second time
  if (m_fit && m_appliedRoom == viewport()->size() && !m_picture.isNull()) return;
  m_fit = true;
  apply();
}

void PictureView::zoomIn() {
  m_fit = false;
  // Starts from the zoom in use, so a picture fitted at 0.4 goes to 0.5.
  m_zoom *= 1.25;
  apply();
}

void PictureView::zoomOut() {
  m_fit = false;
  m_zoom = std::max(0.01, m_zoom / 1.25);
  apply();
}

void PictureView::zoomReal() {
  m_fit = false;
  m_zoom = 1.0;
  apply();
}

void PictureView::setResolution(int dpiX, int dpiY) {
  m_dpiX = dpiX;
  m_dpiY = dpiY;
  // Written into the image as well, so copies from picture() carry it: 300 dpi becomes 11811 dots
  // per metre. Values of zero or less are kept in the fields only.
  if (!m_picture.isNull() && dpiX > 0 && dpiY > 0) {
    m_picture.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    m_picture.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
  }
}

void PictureView::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // Only a fitted zoom depends on the viewport; a set one needs no rescaling.
  if (m_fit) apply();
}

void PictureView::apply() {
  if (m_picture.isNull()) {
    m_appliedRoom = QSize();
    m_label->clear();
    m_label->resize(0, 0);
    return;
  }
  m_appliedRoom = viewport()->size();
  if (m_fit) {
    const QSize room = viewport()->size();
    const double zx = double(room.width()) / m_picture.width(), zy = double(room.height()) / m_picture.height();
    // The tighter side decides, and 1.0 is the ceiling: 2000 x 1000 in a room of 800 x 600 gives
    // 0.4 and 0.6, so the zoom is 0.4 and the label 800 x 400.
    m_zoom = std::min(1.0, std::min(zx, zy));
    // A viewport without width or height would give zero, and mouse positions are divided by the
    // zoom.
    if (m_zoom <= 0) m_zoom = 1.0;
  }
  // At least one pixel each way, as a narrow picture can be cut to nothing: 3000 x 10 at 0.05
  // would be 150 x 0.
  const QSize s(std::max(1, int(m_picture.width() * m_zoom)), std::max(1, int(m_picture.height() * m_zoom)));
  // Scaled from the kept picture, not from the last pixmap, so repeated zooming loses no detail.
  m_label->setPixmap(QPixmap::fromImage(
      m_picture.scaled(s, Qt::KeepAspectRatio, m_smooth ? Qt::SmoothTransformation : Qt::FastTransformation)));
  m_label->resize(s);
  if (m_lineOverlay) m_lineOverlay->setGeometry(m_label->rect());
  showBand();
}

}  // namespace imaging

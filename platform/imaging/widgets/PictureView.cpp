#include "PictureView.h"

#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace imaging {

PictureView::PictureView(QWidget* parent) : QScrollArea(parent), m_label(new QLabel) {
  m_label->setAlignment(Qt::AlignCenter);
  setWidget(m_label);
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
  if (!m_band) m_band = new QRubberBand(QRubberBand::Rectangle, m_label);
  const QRectF r(m_selection.x() * m_zoom, m_selection.y() * m_zoom, m_selection.width() * m_zoom,
                 m_selection.height() * m_zoom);
  m_band->setGeometry(r.toAlignedRect());
  m_band->show();
}

bool PictureView::eventFilter(QObject* o, QEvent* e) {
  if (o != m_label || !m_selecting || m_picture.isNull()) return QScrollArea::eventFilter(o, e);
  auto toPicture = [this](QPoint p) {
    return QPoint(std::clamp(int(p.x() / m_zoom), 0, m_picture.width()), std::clamp(int(p.y() / m_zoom), 0, m_picture.height()));
  };
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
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
      m_selection = QRect(r.topLeft(), QSize(r.width(), r.height())) & m_picture.rect();
      showBand();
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
    m_dpiX = picture.dotsPerMeterX() > 0 ? int(std::lround(picture.dotsPerMeterX() * 0.0254)) : 0;
    m_dpiY = picture.dotsPerMeterY() > 0 ? int(std::lround(picture.dotsPerMeterY() * 0.0254)) : 0;
  }
  apply();
}

bool PictureView::loadFile(const QString& file) {
  QImageReader r(file);
  r.setAutoTransform(true);
  const QImage img = r.read();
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
  if (!m_picture.isNull() && dpiX > 0 && dpiY > 0) {
    m_picture.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    m_picture.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
  }
}

void PictureView::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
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
    m_zoom = std::min(1.0, std::min(zx, zy));
    if (m_zoom <= 0) m_zoom = 1.0;
  }
  const QSize s(std::max(1, int(m_picture.width() * m_zoom)), std::max(1, int(m_picture.height() * m_zoom)));
  m_label->setPixmap(QPixmap::fromImage(
      m_picture.scaled(s, Qt::KeepAspectRatio, m_smooth ? Qt::SmoothTransformation : Qt::FastTransformation)));
  m_label->resize(s);
  showBand();
}

}  // namespace imaging

#include "PictureView.h"

#include <QImageReader>
#include <QBuffer>
#include <QLabel>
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
    m_label->clear();
    m_label->resize(0, 0);
    return;
  }
  if (m_fit) {
    const QSize room = viewport()->size();
    const double zx = double(room.width()) / m_picture.width(), zy = double(room.height()) / m_picture.height();
    m_zoom = std::min(1.0, std::min(zx, zy));
    if (m_zoom <= 0) m_zoom = 1.0;
  }
  const QSize s(std::max(1, int(m_picture.width() * m_zoom)), std::max(1, int(m_picture.height() * m_zoom)));
  m_label->setPixmap(QPixmap::fromImage(m_picture.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  m_label->resize(s);
}

}  // namespace imaging

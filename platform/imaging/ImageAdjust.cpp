/*
 * Turns, mirrors, scales and recolours pictures, and keeps a bounded stack of earlier ones for
 * undo. The picture functions leave their input alone and return a new image, or the same one when
 * there is nothing to do. Recolouring first brings the picture to 256 indexed levels with
 * PaletteForm and then only exchanges the colour table, leaving the pixels as they are.
 */
#include "ImageAdjust.h"

#include <QColor>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace imaging {

QImage Rotated(const QImage& image, double degrees, const QColor& background) {
  if (image.isNull()) return image;
  const double quarter = degrees / 90.0;
  if (quarter == std::round(quarter)) {  // exact turns, no resampling
    // Brings the turns into 0 to 3 for negative angles as well: -90 gives -1, then 3, and 450
    // gives 5, then 1.
    const int turns = ((int(std::lround(quarter)) % 4) + 4) % 4;
    return turns == 0 ? image : image.transformed(QTransform().rotate(-90.0 * turns));
  }
  QTransform t;
  t.rotate(-degrees);  // the bar turns counter-clockwise for positive angles
  // The canvas grows to the rectangle around the turned picture, rounded outwards to whole pixels;
  // background fills the corners.
  const QRect bounds = t.mapRect(QRectF(image.rect())).toAlignedRect();
  QImage out(bounds.size(), image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  out.setDotsPerMeterX(image.dotsPerMeterX());
  out.setDotsPerMeterY(image.dotsPerMeterY());
  out.fill(background);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The picture is drawn centred on the origin, turned there, then moved to the canvas centre.
  // Without the shift it would turn about its corner and leave the canvas.
  p.translate(out.width() / 2.0, out.height() / 2.0);
  p.setTransform(t, true);
  p.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
  return out;
}

QImage Mirrored(const QImage& image, bool horizontal, bool vertical) {
  if (image.isNull() || (!horizontal && !vertical)) return image;
  return image.mirrored(horizontal, vertical);
}

QSize ScaledSize(const QSize& size, int percent) {
  if (size.width() <= 0) return {0, 0};
  const int w = int(std::lround(double(size.width()) * percent / 100.0));
  // Height follows the rounded width: 333 x 500 at 50 percent gives width 167, then 167 * 500 /
  // 333, rounded to 251.
  const int h = int(std::lround(double(w) * size.height() / size.width()));
  return {w, h};
}

QList<QRgb> ColouringPalette(Colouring c) {
  QList<QRgb> out;
  // A negative has no fixed palette, since Coloured inverts the picture's own table.
  if (c == Colouring::Negativo) return out;
  // Brings a hue back into 0 to 1: Rosso ends at 1.1, which becomes 0.1, and Arcobaleno at -0.04,
  // which becomes 0.96.
  auto wrap = [](double h) { return h - std::floor(h); };
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    double h = 0, s = 0, l = 0;
    switch (c) {
      case Colouring::Grigi: h = 0, s = 0, l = 0.9 * x + 0.1; break;
      case Colouring::Verde: h = 0.4 * x, s = 0.5, l = 0.4 * x + 0.2; break;
      case Colouring::Rosso: h = 0.3 * x + 0.8, s = 0.3 * x + 0.7, l = 0.85 * x + 0.1; break;
      case Colouring::Arcobaleno: h = 0.66 - 0.7 * x, s = 1, l = 0.4 * x + 0.4; break;
      case Colouring::Negativo: break;
    }
    out << QColor::fromHslF(float(wrap(h)), float(std::min(s, 1.0)), float(std::min(l, 1.0))).rgb();
  }
  return out;
}

QImage PaletteForm(const QImage& image) {
  if (image.isNull() || image.format() == QImage::Format_Indexed8) return image;
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  QImage out(grey.size(), QImage::Format_Indexed8);
  QList<QRgb> levels;
  // Entry i is grey level i, so the grey bytes copied below serve directly as indexes.
  for (int i = 0; i < 256; ++i) levels << qRgb(i, i, i);
  out.setColorTable(levels);
  out.setDotsPerMeterX(image.dotsPerMeterX());
  out.setDotsPerMeterY(image.dotsPerMeterY());
  // Copied line by line because QImage pads each line to a multiple of four bytes.
  for (int y = 0; y < grey.height(); ++y)
    std::copy_n(grey.constScanLine(y), grey.width(), out.scanLine(y));
  return out;
}

QImage Coloured(const QImage& image, Colouring c) {
  QImage out = PaletteForm(image);
  if (out.isNull()) return out;
  if (c == Colouring::Negativo) {
    QList<QRgb> table = out.colorTable();
    // Inverts the colours only; alpha is kept.
    for (QRgb& e : table) e = qRgba(255 - qRed(e), 255 - qGreen(e), 255 - qBlue(e), qAlpha(e));
    out.setColorTable(table);
  } else {
    out.setColorTable(ColouringPalette(c));
  }
  return out;
}

void UndoSteps::save(const QImage& picture) {
  m_steps << picture;
  while (m_steps.size() > m_limit) m_steps.removeFirst();
}

// Hands back the newest picture and removes it; a null image means there is nothing to undo.
QImage UndoSteps::take() {
  if (m_steps.isEmpty()) return {};
  return m_steps.takeLast();
}

void UndoSteps::dropLast() {
  if (!m_steps.isEmpty()) m_steps.removeLast();
}

}  // namespace imaging

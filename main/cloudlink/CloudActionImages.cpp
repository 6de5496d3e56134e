/*
 * Draws the icon of a cloud action at run time: a transparent pixmap, a cloud filled with a colour
 * picked by index, a white glyph for the subject on top, and for index 8 an extra yellow dot. The
 * shapes are laid out on a 16-unit grid and scaled to the requested size, so both icon sizes share
 * one set of coordinates. An index outside 0 to 8 gives a grey cloud without a glyph.
 */
#include "CloudActionImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QColor colourOf(int index) {
  switch (index) {
    case 0: return QColor(150, 150, 150);  // not on the cloud
    case 1: return QColor(66, 179, 229);
    case 2: return QColor(0, 150, 80);
    case 3: return QColor(230, 140, 0);
    case 4: return QColor(66, 179, 229);
    case 5: return QColor(40, 110, 200);
    case 6: return QColor(120, 160, 200);
    case 7: return QColor(30, 90, 170);
    case 8: return QColor(220, 40, 40);
    default: return QColor(150, 150, 150);
  }
}

}  // namespace

QIcon CloudActionImage(int index, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 16.0;
  p.scale(s, s);
  // The cloud.
  QPainterPath cloud;
  cloud.addEllipse(QRectF(1, 6, 7, 7));
  cloud.addEllipse(QRectF(4, 3, 8, 8));
  cloud.addEllipse(QRectF(8, 6, 7, 7));
  cloud.addRect(QRectF(4.5, 9, 7, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(colourOf(index));
  p.drawPath(cloud.simplified());
  // What the action is about, in white on the cloud.
  p.setPen(QPen(Qt::white, 1.3));
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0: case 1: case 2: case 3:
      p.drawEllipse(QRectF(6.5, 5.5, 3, 3));
      // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
      // ellipse: the shoulders under the head.
      p.drawArc(QRectF(5, 9, 6, 5), 0, 180 * 16);
      break;
    case 4:
      p.drawRect(QRectF(5.5, 6.5, 5, 5));
      break;
    case 5:
      p.drawRoundedRect(QRectF(5, 6.5, 6, 4), 1, 1);
      break;
    case 6: case 8:
      p.drawRect(QRectF(4.5, 7, 7, 5));
      p.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(8, 10), QPointF(11.5, 7)}));
      break;
    case 7:
      p.drawText(QRectF(1, 4, 14, 10), Qt::AlignCenter, QStringLiteral("C"));
      break;
    default:
      break;
  }
  if (index == 8) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 0));
    p.drawEllipse(QRectF(11, 0.5, 4.5, 4.5));
  }
  return QIcon(pm);
}

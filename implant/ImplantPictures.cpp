/*
 * Paints the chart's built-in pictures in memory with QPainter. MissingToothCell is the one source
 * of the odontogram's geometry: StandardOdontogram places each tooth by it, and
 * OdontogramWithMissing whitens the same rectangle afterwards, so a change there moves both
 * together. The PNG is encoded from the same drawing that DefaultImplantPicture returns.
 */
#include "ImplantPictures.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace implant {

QImage DefaultImplantPicture() {
  QImage pic(62, 172, QImage::Format_ARGB32_Premultiplied);
  pic.fill(Qt::transparent);
  QPainter p(&pic);
  p.setRenderHint(QPainter::Antialiasing);
  // The abutment head, then the threaded body tapering to the apex.
  p.setPen(QPen(QColor(60, 60, 70), 1.5));
  p.setBrush(QColor(190, 195, 205));
  p.drawRoundedRect(QRectF(14, 2, 34, 26), 4, 4);
  QPainterPath body;
  body.moveTo(8, 30);
  body.lineTo(54, 30);
  body.lineTo(50, 150);
  body.quadTo(31, 172, 12, 150);
  body.closeSubpath();
  p.setBrush(QColor(165, 170, 182));
  p.drawPath(body);
  p.setPen(QPen(QColor(90, 92, 104), 2));
  for (int y = 40; y < 150; y += 10) {
    // The body narrows by 4 pixels a side over 120 rows, and the inset follows that slope so the
    // threads start just inside the outline: x = 9.33 at y = 40, x = 12.67 at y = 140.
    const double inset = (y - 30) / 30.0;
    p.drawLine(QPointF(9 + inset, y), QPointF(53 - inset, y + 5));
  }
  return pic;
}

QByteArray DefaultImplantPng() {
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  DefaultImplantPicture().save(&b, "PNG");
  return png;
}

QRect MissingToothCell(int p) {
  // Cells repeat every 40 pixels and are 39 wide: p = 1 covers x 3 to 41, p = 2 covers 43 to 81,
  // and p = 17 starts the lower row at 3 again. A QRect made from two points includes both, hence
  // the - 1.
  if (p <= 16) return QRect(QPoint(40 * p - 37, 69), QPoint(40 * p + 2 - 1, 145 - 1));
  return QRect(QPoint(40 * p - 677, 156), QPoint(40 * p - 638 - 1, 236 - 1));
}

QImage StandardOdontogram() {
  QImage pic(647, 300, QImage::Format_RGB888);
  pic.fill(QColor(236, 240, 246));
  QPainter p(&pic);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setPixelSize(12);
  p.setFont(f);
  // FDI numbers from the patient's right: 18..11 21..28 above, 48..41 31..38 below.
  auto number = [](int pos) {
    // Position 1 gives 18, 8 gives 11, 9 gives 21, 17 gives 48 and 25 gives 31.
    if (pos <= 8) return 19 - pos;
    if (pos <= 16) return 12 + pos;
    if (pos <= 24) return 65 - pos;
    return 6 + pos;
  };
  for (int pos = 1; pos <= 32; ++pos) {
    const QRect cell = MissingToothCell(pos);
    const bool upper = pos <= 16;
    const int k = (pos - 1) % 8;
    // The left half of a row runs towards the midline, so its index is mirrored: positions 8 and 9
    // both give 0, 1 and 16 both give 7.
    const int fromMiddle = (pos - 1) % 16 < 8 ? 7 - k : k;  // 0 central incisor .. 7 third molar
    const double w = fromMiddle < 3 ? 20 + 2 * fromMiddle : (fromMiddle < 5 ? 26 : 34);
    // Crowns face the dashed line between the rows and roots point away from it, so the two swap
    // ends between the arches.
    const QRectF crown(cell.center().x() - w / 2 + 0.5, upper ? cell.bottom() - 30 : cell.top() + 2, w, 28);
    const QRectF root(cell.center().x() - w / 4 + 0.5, upper ? cell.top() + 2 : cell.top() + 30, w / 2,
                      cell.height() - 34);
    p.setPen(QPen(QColor(120, 110, 90), 1));
    p.setBrush(QColor(238, 226, 196));
    p.drawRoundedRect(root, 4, 4);
    p.setBrush(QColor(252, 250, 242));
    p.drawRoundedRect(crown, 6, 6);
    p.setPen(QColor(40, 40, 60));
    const QRect label = upper ? QRect(cell.left(), 50, cell.width(), 16) : QRect(cell.left(), 240, cell.width(), 16);
    p.drawText(label, Qt::AlignCenter, QString::number(number(pos)));
  }
  p.setPen(QPen(QColor(150, 150, 170), 1, Qt::DashLine));
  p.drawLine(QPointF(0, 150.5), QPointF(647, 150.5));
  p.drawLine(QPointF(323.5, 40), QPointF(323.5, 260));
  return pic;
}

QImage OdontogramWithMissing(const QString& mancanti) {
  QImage pic = StandardOdontogram();
  QPainter p(&pic);
  // Characters past the 32nd are ignored. The tooth numbers stay readable because they are drawn
  // outside the cells.
  for (int pos = 1; pos <= 32 && pos <= mancanti.size(); ++pos)
    if (mancanti.at(pos - 1) == QLatin1Char('1')) p.fillRect(MissingToothCell(pos), Qt::white);
  return pic;
}

}  // namespace implant

/*
 * Converts between pixels and millimetres, places rotated layers and formats the resulting sizes,
 * angles and distances as text. The functions keep no state. A resolution of 0 stands for unknown
 * and gives 0 instead of a division by zero; ImplantPixels turns that 0 into a fallback.
 */
#include "ImplGeometry.h"

#include <QLocale>
#include <cmath>

namespace implant {

double PixelsToMm(double pixels, int dpi) { return dpi == 0 ? 0.0 : pixels * 254.0 / (dpi * 10.0); }

// Cuts the fraction: 4 mm at 300 dpi is 47.24, so 47 pixels.
int MmToPixels(double mm, int dpi) { return dpi == 0 ? 0 : int(std::trunc(dpi * 10.0 * mm / 254.0)); }

int DpiFromPixelsMm(double pixels, double mm) {
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(mm > 0)) return 0;
  const double dpi = std::trunc(pixels * 254.0 / (mm * 10.0));
  return dpi > 2147483647.0 ? 0 : int(dpi);
}

int WholeMm(int pixels, int dpi) { return int(std::trunc(PixelsToMm(pixels, dpi))); }

QSize ImplantPixels(double diameter, double length, int xRes, int yRes, bool* fellBack) {
  QSize s(MmToPixels(diameter, xRes), MmToPixels(length, yRes));
  const bool fallBack = s.width() == 0 || s.height() == 0;
  // Both sides are redone at 96 dpi even if only one was 0, which keeps the proportions: 4 x 10 mm
  // becomes 15 x 37.
  if (fallBack) s = QSize(MmToPixels(diameter, 96), MmToPixels(length, 96));
  if (fellBack) *fellBack = fallBack;
  return s;
}

QTransform LayerTransform(const QPointF& position, double angle, const QPointF& pivot) {
  // Qt's rotate turns clockwise on a y-down screen; the layers turn the other way.
  QTransform t;
  // The last call acts on a point first: pivot to origin, turn, then move to pivot plus position.
  // The pivot therefore lands there at any angle.
  t.translate(pivot.x() + position.x(), pivot.y() + position.y());
  t.rotate(-angle);
  t.translate(-pivot.x(), -pivot.y());
  return t;
}

QPolygonF LayerCorners(const QSize& size, const QPointF& position, double angle, const QPointF& pivot) {
  const QPolygonF c({QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                     QPointF(0, size.height())});
  return LayerTransform(position, angle, pivot).map(c);
}

// Result lies above -180 and up to 180 inclusive: 270 gives -90, and -180 gives 180.
double NormalAngle(double degrees) {
  double a = std::fmod(degrees, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

QString Fixed2(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLocale().decimalPoint()); }

QString ImplantName(const QString& ident, const QString& model, double diameter, double length, bool withModel) {
  // One arg() call fills all the markers together, so a "%2" inside a name is not replaced.
  return withModel ? QStringLiteral("%1 - %2 D %3 L %4").arg(ident, model, Fixed2(diameter), Fixed2(length))
                   : QStringLiteral("%1 D %2 L %3").arg(ident, Fixed2(diameter), Fixed2(length));
}

QString PictureCaption(const QSize& size, int xRes, int yRes) {
  return QStringLiteral("Img %1 x %2 mm").arg(WholeMm(size.width(), xRes)).arg(WholeMm(size.height(), yRes));
}

QString AngleCaption(double angle) { return QStringLiteral("Ang. %1°").arg(Fixed2(angle)); }

double MeasuredMm(const QPointF& start, const QPointF& end, int xRes, int yRes) {
  // Each axis is converted first, as the resolutions may differ: 300 x 400 pixels at 300 dpi
  // measure 42.33 mm.
  const double dx = PixelsToMm(start.x() - end.x(), xRes), dy = PixelsToMm(start.y() - end.y(), yRes);
  double d = 0;
  if (dx != 0 && dy != 0) d = std::sqrt(dx * dx + dy * dy);
  else if (dx == 0) d = std::fabs(dy);
  else d = std::fabs(dx);
  // Halves away from zero; the nudge keeps 1.005 (100.4999... x 100) a half.
  return std::round(d * 100.0 * (1.0 + 1e-12)) / 100.0;
}

QString DistanceText(const QPointF& start, const QPointF& end, int xRes, int yRes) {
  QString t = QString::number(MeasuredMm(start, end, xRes, yRes), 'f', 2);
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  // The two fixed decimals guarantee a point that stops the zero trimming: "10.00" becomes "10",
  // not "1".
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t.replace(QLatin1Char('.'), QLocale().decimalPoint()) + QStringLiteral("mm");
}

// 300 dpi gives 48 and 96 gives 15; below 75 the minimum of 12 applies.
int MeasureFontHeight(int xRes) { return std::max(12, int(std::trunc(xRes * 48.0 / 300.0))); }

}  // namespace implant

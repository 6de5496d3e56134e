/*
 * Turns measurement lists into their JSON stream and back, and computes the lengths, angles and
 * Italian captions shown for them. Parsing lets through only measures with the right number of
 * points, and MeasureText relies on that when it indexes them.
 */
#include "Measures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtMath>

namespace measure {

QList<Measure> ParseMeasures(const QByteArray& data, bool* ok) {
  QList<Measure> out;
  if (ok) *ok = true;
  if (data.isEmpty()) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  // A missing "v" reads as 0, so it is refused like any version other than 1.
  if (!doc.isObject() || doc.object().value(QStringLiteral("v")).toInt() != 1) {
    if (ok) *ok = false;
    return out;
  }
  for (const QJsonValue& v : doc.object().value(QStringLiteral("m")).toArray()) {
    const QJsonObject o = v.toObject();
    Measure m;
    m.kind = o.value(QStringLiteral("k")).toString() == QLatin1String("a") ? Measure::Angle : Measure::Distance;
    const QJsonArray p = o.value(QStringLiteral("p")).toArray();
    // Takes coordinates in pairs; an odd one at the end is ignored.
    for (int i = 0; i + 1 < p.size(); i += 2) m.points << QPointF(p[i].toDouble(), p[i + 1].toDouble());
    // Drops a measure with a wrong point count without clearing ok; the others are kept.
    if (m.points.size() == (m.kind == Measure::Angle ? 3 : 2)) out << m;
  }
  return out;
}

QByteArray WriteMeasures(const QList<Measure>& list) {
  QJsonArray all;
  for (const Measure& m : list) {
    QJsonArray p;
    for (const QPointF& pt : m.points) p << pt.x() << pt.y();
    all << QJsonObject{{QStringLiteral("k"), m.kind == Measure::Angle ? QStringLiteral("a") : QStringLiteral("d")},
                       {QStringLiteral("p"), p}};
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("v"), 1}, {QStringLiteral("m"), all}}).toJson(QJsonDocument::Compact);
}

// Each axis is converted on its own before Pythagoras, since the resolutions may differ: 48 pixels
// at 96 dpi give 12.7 mm.
double DistanceMm(const QPointF& a, const QPointF& b, int resx, int resy) {
  const double dx = (b.x() - a.x()) / (resx > 0 ? resx : 96) * 25.4;
  const double dy = (b.y() - a.y()) / (resy > 0 ? resy : 96) * 25.4;
  return std::sqrt(dx * dx + dy * dy);
}

double AngleDeg(const QPointF& a, const QPointF& b, const QPointF& c) {
  const QPointF u = a - b, w = c - b;
  const double lu = std::hypot(u.x(), u.y()), lw = std::hypot(w.x(), w.y());
  if (lu == 0 || lw == 0) return 0;
  // Rounding can push the cosine just past 1 for aligned sides, and acos would then return NaN.
  const double cosv = std::clamp((u.x() * w.x() + u.y() * w.y()) / (lu * lw), -1.0, 1.0);
  return qRadiansToDegrees(std::acos(cosv));
}

QString MeasureText(const Measure& m, int resx, int resy) {
  // Fixed locale, so the decimal comma doesn't depend on the system's settings.
  const QLocale it(QLocale::Italian, QLocale::Italy);
  if (m.kind == Measure::Angle)
    return it.toString(AngleDeg(m.points[0], m.points[1], m.points[2]), 'f', 1) + QChar(0x00B0);
  return it.toString(DistanceMm(m.points[0], m.points[1], resx, resy), 'f', 1) + QStringLiteral(" mm");
}

}  // namespace measure

#pragma once
// The measurements kept with a picture: distances (two points) and angles
// (three points, the vertex in the middle), in picture pixels, stored as JSON
// {"v":1,"m":[{"k":"d"|"a","p":[x1,y1,x2,y2(,x3,y3)]}...]}. Values: distances in
// millimetres by the picture's resolution along each axis, angles in degrees.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

namespace measure {

struct Measure {
  enum Kind { Distance, Angle } kind = Distance;
  QList<QPointF> points;  // 2 for a distance, 3 for an angle
};

// Empty or unreadable data: no measures (an unreadable stream is never overwritten
// unless the user saves new measures).
QList<Measure> ParseMeasures(const QByteArray& data, bool* ok = nullptr);
QByteArray WriteMeasures(const QList<Measure>& list);
// Millimetres between two picture points; a resolution of 0 counts as 96 dpi.
double DistanceMm(const QPointF& a, const QPointF& b, int resx, int resy);
// Degrees (0..180) at vertex b between a and c; 0 when a side has no length.
double AngleDeg(const QPointF& a, const QPointF& b, const QPointF& c);
// "12,3 mm" / "45,0°".
QString MeasureText(const Measure& m, int resx, int resy);

}  // namespace measure

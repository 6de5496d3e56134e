/*
 * Keeps, draws and edits the vector objects laid over a picture. An object holds only its points,
 * text and style, and each operation works from those: painting, hit testing, moving and scaling
 * need no other state. The kind decides how the points are read, as two opposite corners for
 * box-like kinds and as a path for the rest. WriteAnnotations and ReadAnnotations turn a list into
 * compact JSON and back, and reading takes the whole document or nothing. List order is drawing
 * order, so hit tests search from the end.
 */
#include "Annotations.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// Written into each document and compared for equality on reading: raising it makes documents
// already stored unreadable unless the reader learns to accept both.
constexpr int kVersion = 1;

// Kinds that HitAnnotation tests by their rectangle; the others are tested along their lines. A
// new kind falls into the second group unless it is added here.
bool isBoxLike(AnnotKind k) {
  switch (k) {
    case AnnotKind::BoxHighlight:
    case AnnotKind::Box:
    case AnnotKind::BoxFilled:
    case AnnotKind::Text:
    case AnnotKind::Note:
    case AnnotKind::Ellipse:
    case AnnotKind::EllipseFilled:
      return true;
    default:
      return false;
  }
}

// ApplyStyle and StyleOf both go by this test; if they disagreed, a highlight colour would come
// back as the background colour.
bool usesHighlight(AnnotKind k) { return k == AnnotKind::BoxHighlight || k == AnnotKind::Note; }

// The corners may come in any order: (50,40) and (10,10) give left 10, top 10, width 40, height
// 30. With fewer than two points the result is a null rectangle.
QRectF box(const Annotation& a) {
  return a.points.size() >= 2 ? QRectF(a.points[0], a.points[1]).normalized() : QRectF();
}

// The locale is fixed, so 12.5 reads "12,5" whatever the system's settings are.
QString decimal(double v, int decimals) { return QLocale(QLocale::Italian).toString(v, 'f', decimals); }

}  // namespace

// Spans the points alone, without the pen's width, so a horizontal line has height 0.
QRectF Annotation::bounds() const {
  if (points.isEmpty()) return {};
  double l = points[0].x(), t = points[0].y(), r = l, b = t;
  for (const QPointF& p : points) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

// Widths and heights below 1 are raised to 1: Qt draws a pen of width 0 as a hairline that ignores
// scaling, and refuses a font of pixel size 0.
void ApplyStyle(Annotation& a, const AnnotStyle& s) {
  a.line = s.line;
  a.penWidth = std::max(1, s.penWidth);
  a.fill = usesHighlight(a.kind) ? s.highlight : s.fill;
  a.fontHeight = std::max(1, s.fontHeight);
}

// An object has a single fill, so only the matching one of highlight and fill is replaced; the
// other stays as it was in base.
AnnotStyle StyleOf(const Annotation& a, AnnotStyle base) {
  base.line = a.line;
  base.penWidth = a.penWidth;
  if (usesHighlight(a.kind)) base.highlight = a.fill;
  else base.fill = a.fill;
  base.fontHeight = a.fontHeight;
  return base;
}

int PointsNeeded(AnnotKind k) {
  if (k == AnnotKind::Polyline) return 0;
  return k == AnnotKind::Angle ? 3 : 2;
}

QByteArray WriteAnnotations(const QList<Annotation>& objects) {
  if (objects.isEmpty()) return {};
  QJsonArray list;
  for (const Annotation& a : objects) {
    QJsonArray pts;
    for (const QPointF& p : a.points) {
      // Points go into one flat array, x then y, rounded to hundredths: 12.3456 is stored as
      // 12.35. An object read back may thus differ slightly from the one in memory.
      pts.append(std::round(p.x() * 100) / 100);
      pts.append(std::round(p.y() * 100) / 100);
    }
    // The kind is stored as its enum number, so those numbers must not change. Colours are written
    // with their alpha.
    QJsonObject o{{QStringLiteral("k"), int(a.kind)},
                  {QStringLiteral("p"), pts},
                  {QStringLiteral("lc"), a.line.name(QColor::HexArgb)},
                  {QStringLiteral("fc"), a.fill.name(QColor::HexArgb)},
                  {QStringLiteral("w"), a.penWidth},
                  {QStringLiteral("fh"), a.fontHeight}};
    if (!a.text.isEmpty()) o.insert(QStringLiteral("t"), a.text);
    list.append(o);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("v"), kVersion}, {QStringLiteral("o"), list}})
      .toJson(QJsonDocument::Compact);
}

std::optional<QList<Annotation>> ReadAnnotations(const QByteArray& bytes) {
  if (bytes.isEmpty()) return QList<Annotation>();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  // A missing version reads as 0 and is refused like any other wrong one.
  if (root.value(QStringLiteral("v")).toInt() != kVersion || !root.value(QStringLiteral("o")).isArray()) return std::nullopt;
  QList<Annotation> out;
  for (const QJsonValue& v : root.value(QStringLiteral("o")).toArray()) {
    const QJsonObject o = v.toObject();
    const int kind = o.value(QStringLiteral("k")).toInt();
    // One bad object rejects the whole document, so a caller does not get a partial list that
    // could later be saved over the full one. A missing kind reads as 0 and fails here.
    if (kind < int(AnnotKind::Polyline) || kind > int(AnnotKind::EllipseFilled)) return std::nullopt;
    Annotation a;
    a.kind = AnnotKind(kind);
    const QJsonArray pts = o.value(QStringLiteral("p")).toArray();
    if (pts.size() % 2 != 0) return std::nullopt;
    for (qsizetype i = 0; i + 1 < pts.size(); i += 2) {
      if (!pts[i].isDouble() || !pts[i + 1].isDouble()) return std::nullopt;
      a.points.append(QPointF(pts[i].toDouble(), pts[i + 1].toDouble()));
    }
    const int needed = PointsNeeded(a.kind);
    // Fixed kinds need their exact number of points; a polyline, for which needed is 0, takes two
    // or more.
    if (needed ? a.points.size() != needed : a.points.size() < 2) return std::nullopt;
    a.line = QColor(o.value(QStringLiteral("lc")).toString());
    a.fill = QColor(o.value(QStringLiteral("fc")).toString());
    if (!a.line.isValid() || !a.fill.isValid()) return std::nullopt;
    // Unlike kind, points and colours, sizes are repaired: a missing width becomes 2, and 500
    // becomes 100.
    a.penWidth = std::clamp(o.value(QStringLiteral("w")).toInt(2), 1, 100);
    a.fontHeight = std::clamp(o.value(QStringLiteral("fh")).toInt(30), 1, 1000);
    a.text = o.value(QStringLiteral("t")).toString();
    out.append(a);
  }
  return out;
}

QString RulerText(double pixels, double dpi) {
  if (dpi <= 0) return QStringLiteral("%1 px").arg(std::lround(pixels));
  // At 300 dpi, 150 pixels give 150 * 25.4 / 300 = 12.7, shown as "12,7 mm".
  return decimal(pixels * 25.4 / dpi, 1) + QStringLiteral(" mm");
}

double AngleDegrees(QPointF a, QPointF vertex, QPointF c) {
  const double a1 = std::atan2(a.y() - vertex.y(), a.x() - vertex.x());
  const double a2 = std::atan2(c.y() - vertex.y(), c.x() - vertex.x());
  double d = std::abs(a1 - a2) * 180.0 / M_PI;
  // The two directions can lie either side of the atan2 seam: 170 and -170 degrees differ by 340,
  // and the angle between them is 20. The result stays within 0 to 180.
  if (d > 180) d = 360 - d;
  return d;
}

QString AngleText(double degrees) { return decimal(degrees, 1) + QStringLiteral("°"); }

void PaintAnnotation(QPainter& p, const Annotation& a, double dpi) {
  // Pen, brush, font and render hints are changed below; the matching restore gives the caller's
  // painter back as it was, so cases must leave the switch with break, not return.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(a.line, a.penWidth);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QFont font = p.font();
  // A pixel size is independent of the device's resolution, so the text keeps its proportion to
  // the picture.
  font.setPixelSize(a.fontHeight);
  p.setFont(font);
  const QRectF r = box(a);
  auto label = [&p, &a](QPointF at, const QString& text) {
    p.setPen(a.line);
    p.drawText(at + QPointF(4, -4), text);
  };
  switch (a.kind) {
    case AnnotKind::Polyline:
      p.drawPolyline(a.points.constData(), int(a.points.size()));
      break;
    case AnnotKind::Line:
      if (a.points.size() >= 2) p.drawLine(a.points[0], a.points[1]);
      break;
    case AnnotKind::BoxHighlight: {
      QColor c = a.fill;
      // Replaces the colour's own alpha with about half, so that the picture shows through; the
      // object itself is unchanged.
      c.setAlpha(128);
      p.fillRect(r, c);
      break;
    }
    case AnnotKind::Box:
      p.drawRect(r);
      break;
    case AnnotKind::BoxFilled:
      p.setBrush(a.fill);
      p.drawRect(r);
      break;
    case AnnotKind::Text:
      p.drawText(r, Qt::TextWordWrap, a.text);
      break;
    case AnnotKind::Note:
      p.setBrush(a.fill);
      p.drawRect(r);
      p.drawText(r.adjusted(4, 2, -4, -2), Qt::TextWordWrap, a.text);
      break;
    case AnnotKind::Ruler: {
      if (a.points.size() < 2) break;
      const QLineF l(a.points[0], a.points[1]);
      p.drawLine(l);
      const QLineF n = l.normalVector().unitVector();
      // Half the length of an end mark: a pen of width 2 gives 4 + 2 * 2 = 8 pixels to either side
      // of the line.
      const QPointF tick = (n.p2() - n.p1()) * (4 + a.penWidth * 2);
      for (const QPointF& end : {l.p1(), l.p2()}) p.drawLine(end - tick, end + tick);
      label(l.center(), RulerText(l.length(), dpi));
      break;
    }
    case AnnotKind::Angle:
      if (a.points.size() < 3) break;
      p.drawLine(a.points[0], a.points[1]);
      p.drawLine(a.points[1], a.points[2]);
      // The middle point is the vertex, and the label stands there.
      label(a.points[1], AngleText(AngleDegrees(a.points[0], a.points[1], a.points[2])));
      break;
    case AnnotKind::Ellipse:
      p.drawEllipse(r);
      break;
    case AnnotKind::EllipseFilled:
      p.setBrush(a.fill);
      p.drawEllipse(r);
      break;
  }
  p.restore();
}

QImage MergeAnnotations(const QImage& picture, const QList<Annotation>& objects, double dpi) {
  if (picture.isNull() || objects.isEmpty()) return picture;
  // QPainter cannot draw on indexed images, so the picture is first brought to a 32-bit form,
  // keeping transparency if it has any.
  QImage out = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  QPainter p(&out);
  for (const Annotation& a : objects) PaintAnnotation(p, a, dpi);
  p.end();
  return out;
}

int HitAnnotation(const QList<Annotation>& objects, QPointF pt, double tolerance) {
  // Later objects are painted over earlier ones, so the search goes backwards and the first hit is
  // the one on top.
  for (int i = int(objects.size()) - 1; i >= 0; --i) {
    const Annotation& a = objects[i];
    if (isBoxLike(a.kind)) {
      // The whole inside counts, for unfilled shapes too, and ellipses go by their enclosing
      // rectangle.
      if (box(a).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(pt)) return i;
      continue;
    }
    QPainterPath path(a.points.value(0));
    for (int k = 1; k < a.points.size(); ++k) path.lineTo(a.points[k]);
    QPainterPathStroker stroker;
    // The stroke's width covers both sides: tolerance 5 and pen 2 give 12, so points up to 6
    // pixels from the line's middle hit.
    stroker.setWidth(2 * tolerance + a.penWidth);
    if (stroker.createStroke(path).contains(pt)) return i;
  }
  return -1;
}

void MoveAnnotation(Annotation& a, QPointF delta) {
  for (QPointF& p : a.points) p += delta;
}

void ResizeAnnotation(Annotation& a, const QRectF& to) {
  const QRectF from = a.bounds();
  if (to.width() < 1 || to.height() < 1) return;
  // A straight horizontal or vertical line has no extent on one axis; scale 1 there avoids
  // dividing by zero.
  const double sx = from.width() > 0 ? to.width() / from.width() : 1;
  const double sy = from.height() > 0 ? to.height() / from.height() : 1;
  // Each point keeps its relative place: bounds from 10 to 30 stretched to 100 to 160 give scale
  // 3, and x = 20 becomes 100 + 10 * 3 = 130.
  for (QPointF& p : a.points) p = QPointF(to.left() + (p.x() - from.left()) * sx, to.top() + (p.y() - from.top()) * sy);
}

}  // namespace imaging

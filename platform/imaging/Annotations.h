#pragma once
// Vector objects drawn over a picture (annotations): eleven kinds, their style,
// painting, hit tests, moving and resizing, and the stored form (a versioned
// document of ours, kept in IMMAGINI.ANNOTATION). Coordinates are picture pixels.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace imaging {

enum class AnnotKind {
  Polyline = 1,
  Line = 2,
  BoxHighlight = 3,  // box filled with the highlight colour
  Box = 4,
  BoxFilled = 5,
  Text = 6,
  Note = 7,  // text on the highlight colour, with a border
  Ruler = 8,
  Angle = 9,
  Ellipse = 10,
  EllipseFilled = 11,
};

// The option items applied to a new or selected object.
struct AnnotStyle {
  QColor line = QColor(0, 0, 255);  // "Colore Linee e Testi"
  QColor fill = Qt::white;          // "Colore Sfondo"
  QColor highlight = Qt::yellow;    // "Sfondo Note Ed Evidenzia"
  int penWidth = 2;                 // "Linea"
  int fontHeight = 30;              // "Testo"
};

struct Annotation {
  AnnotKind kind = AnnotKind::Line;
  QList<QPointF> points;  // two corners for boxes, ellipses and texts; three for an angle
  QString text;
  QColor line = QColor(0, 0, 255), fill = Qt::white;
  int penWidth = 2, fontHeight = 30;
  QRectF bounds() const;
  bool operator==(const Annotation&) const = default;
};

// Style of the option items: highlight boxes and notes take the highlight colour as fill.
void ApplyStyle(Annotation& a, const AnnotStyle& s);
// The option items as one object shows them (the inverse of ApplyStyle).
AnnotStyle StyleOf(const Annotation& a, AnnotStyle base);
// How many points a kind needs (0: any number, at least two).
int PointsNeeded(AnnotKind k);

// Stored form: empty bytes for no objects. ReadAnnotations: nullopt for bytes
// that are not such a document (another program's, damaged, a later version).
QByteArray WriteAnnotations(const QList<Annotation>& objects);
std::optional<QList<Annotation>> ReadAnnotations(const QByteArray& bytes);

// A ruler's text: millimetres at dpi dots per inch ("12,5 mm"), pixels when the
// picture has no resolution ("240 px"). An angle's text in degrees ("90,0°").
QString RulerText(double pixels, double dpi);
double AngleDegrees(QPointF a, QPointF vertex, QPointF c);
QString AngleText(double degrees);

void PaintAnnotation(QPainter& p, const Annotation& a, double dpi);
// The picture with the objects drawn into it (printing, full screen).
QImage MergeAnnotations(const QImage& picture, const QList<Annotation>& objects, double dpi);

// The topmost object under pt (within tolerance picture pixels), -1 none.
int HitAnnotation(const QList<Annotation>& objects, QPointF pt, double tolerance);
void MoveAnnotation(Annotation& a, QPointF delta);
// Scales the object so that its bounds become `to` (a degenerate target is ignored).
void ResizeAnnotation(Annotation& a, const QRectF& to);

}  // namespace imaging

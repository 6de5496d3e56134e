// Annotations: the stored form of every kind read back, what is refused as not
// ours, the option items' rule for highlight boxes and notes, rulers and
// angles, hits, moves and resizes, and the eleven kinds drawn (control image).
#include <QPainter>
#include <gtest/gtest.h>

#include "Annotations.h"
#include "ControlImage.h"

namespace {

using imaging::AnnotKind;
using imaging::Annotation;

// Callers get the same style on each object. The kind must be set before ApplyStyle runs, because
// the kind decides which colour of the style ends up in the fill. Highlight boxes and notes take
// the style's highlight colour, left at its default here, so the light blue reaches only the other
// kinds.
Annotation make(AnnotKind k, QList<QPointF> pts, QString text = {}) {
  Annotation a;
  a.kind = k;
  a.points = std::move(pts);
  a.text = std::move(text);
  imaging::AnnotStyle s;
  s.line = Qt::darkBlue;
  s.fill = QColor(200, 230, 255);
  s.penWidth = 2;
  s.fontHeight = 12;
  imaging::ApplyStyle(a, s);
  return a;
}

// One of each kind, laid out on a 240 x 160 picture.
QList<Annotation> everyKind() {
  // Several tests lean on these coordinates. EveryKindDrawn samples (80, 65), which must stay
  // inside the filled box from (60, 50) to (100, 80), and its control image fixes the whole
  // layout, so moving an object means renewing that image. The ruler is 100 pixels long, a length
  // that RulerText gives as 10,0 mm at 254.
  return {make(AnnotKind::Polyline, {{10, 10}, {30, 25}, {50, 10}, {70, 25}}),
          make(AnnotKind::Line, {{90, 10}, {130, 30}}),
          make(AnnotKind::BoxHighlight, {{150, 10}, {190, 35}}),
          make(AnnotKind::Box, {{10, 50}, {50, 80}}),
          make(AnnotKind::BoxFilled, {{60, 50}, {100, 80}}),
          make(AnnotKind::Text, {{110, 50}, {170, 80}}, "Testo"),
          make(AnnotKind::Note, {{180, 50}, {235, 80}}, "Nota"),
          make(AnnotKind::Ruler, {{10, 110}, {110, 110}}),
          make(AnnotKind::Angle, {{130, 100}, {150, 140}, {190, 140}}),
          make(AnnotKind::Ellipse, {{10, 125}, {60, 155}}),
          make(AnnotKind::EllipseFilled, {{70, 125}, {120, 155}})};
}

TEST(Annotations, EveryKindReadBackAsWritten) {
  const QList<Annotation> all = everyKind();
  const QByteArray bytes = imaging::WriteAnnotations(all);
  ASSERT_FALSE(bytes.isEmpty());
  // The result must be checked before it is dereferenced: a refused stream gives no value at all.
  const auto read = imaging::ReadAnnotations(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, all);
  // no objects: nothing stored, and nothing reads as no objects
  EXPECT_TRUE(imaging::WriteAnnotations({}).isEmpty());
  // Empty input gives a value holding an empty list, which is different from the missing value
  // that marks a refused stream.
  ASSERT_TRUE(imaging::ReadAnnotations(QByteArray()));
  EXPECT_TRUE(imaging::ReadAnnotations(QByteArray())->isEmpty());
}

// Coordinates are stored flat as x, y pairs, so three numbers make one and a half points. Each
// object case keeps the other keys in the accepted shape and breaks one rule, so a refusal points
// at that rule.
TEST(Annotations, StoredFormsNotOursAreRefused) {
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"another program's stream", QByteArray("IEVOBJ\x01\x02\x03", 9)},
      {"a later version", R"({"v":2,"o":[]})"},
      {"no version", R"({"o":[]})"},
      {"an unknown kind", R"({"v":1,"o":[{"k":12,"p":[0,0,1,1],"lc":"#ff000000","fc":"#ffffffff"}]})"},
      {"an odd number of coordinates", R"({"v":1,"o":[{"k":2,"p":[0,0,1],"lc":"#ff000000","fc":"#ffffffff"}]})"},
      {"an angle of two points", R"({"v":1,"o":[{"k":9,"p":[0,0,1,1],"lc":"#ff000000","fc":"#ffffffff"}]})"},
      {"a colour that is none", R"({"v":1,"o":[{"k":2,"p":[0,0,1,1],"lc":"blu?","fc":"#ffffffff"}]})"},
      {"text for a number", R"({"v":1,"o":[{"k":2,"p":["a",0,1,1],"lc":"#ff000000","fc":"#ffffffff"}]})"},
      {"cut short", R"({"v":1,"o":[{"k":2,"p":[0,0)"},
  };
  for (const auto& c : cases) EXPECT_FALSE(imaging::ReadAnnotations(c.bytes)) << c.what;
}

// The two colours differ, so a kind that took the wrong one fails here. A new kind that should
// follow the highlight colour has to be added to both the list and the condition below.
TEST(Annotations, HighlightBoxesAndNotesTakeTheHighlightColour) {
  imaging::AnnotStyle s;
  s.fill = Qt::green;
  s.highlight = Qt::yellow;
  for (AnnotKind k : {AnnotKind::BoxHighlight, AnnotKind::Note, AnnotKind::BoxFilled, AnnotKind::EllipseFilled}) {
    Annotation a;
    a.kind = k;
    imaging::ApplyStyle(a, s);
    const bool highlight = k == AnnotKind::BoxHighlight || k == AnnotKind::Note;
    EXPECT_EQ(a.fill, highlight ? QColor(Qt::yellow) : QColor(Qt::green)) << int(k);
    // the option items shown for the object give back the same colours
    const imaging::AnnotStyle back = imaging::StyleOf(a, imaging::AnnotStyle{});
    // Going back, the fill must land in the slot it came from, or editing an object would show and
    // then apply the wrong colour.
    EXPECT_EQ(highlight ? back.highlight : back.fill, a.fill);
  }
}

TEST(Annotations, RulersAndAngles) {
  // 100 pixels at 254 per inch are 100 / 254 * 25.4 = 10 mm, written with a decimal comma.
  EXPECT_EQ(imaging::RulerText(100, 254), "10,0 mm");
  EXPECT_EQ(imaging::RulerText(240.4, 0), "240 px");  // no resolution: pixels
  EXPECT_DOUBLE_EQ(imaging::AngleDegrees({10, 0}, {0, 0}, {0, 10}), 90);
  // The vertex is the middle argument. The second arm lies atan(1 / 10) = 5.71 degrees off the
  // straight line, so the answer is 180 - 5.71 = 174.29 and not 185.71.
  EXPECT_NEAR(imaging::AngleDegrees({10, 0}, {0, 0}, {-10, -1}), 174.29, 0.01);  // never the reflex side
  EXPECT_EQ(imaging::AngleText(45), "45,0°");
}

TEST(Annotations, HitMoveAndResize) {
  QList<Annotation> objects = {make(AnnotKind::Box, {{10, 10}, {50, 40}}), make(AnnotKind::Line, {{0, 100}, {100, 100}})};
  EXPECT_EQ(imaging::HitAnnotation(objects, {30, 20}, 2), 0);
  // One pixel off the line at y = 100 is within the tolerance of 2; the next point is 10 pixels
  // off and hits nothing, which gives -1.
  EXPECT_EQ(imaging::HitAnnotation(objects, {50, 101}, 2), 1);
  EXPECT_EQ(imaging::HitAnnotation(objects, {50, 90}, 2), -1);
  // This box lies within the first one, so (25, 25) falls in both and the later list entry has to
  // win.
  objects.append(make(AnnotKind::Box, {{20, 20}, {30, 30}}));
  EXPECT_EQ(imaging::HitAnnotation(objects, {25, 25}, 2), 2);  // the topmost
  imaging::MoveAnnotation(objects[0], {5, -5});
  EXPECT_EQ(objects[0].bounds(), QRectF(15, 5, 40, 30));
  // Width goes from 40 to 80 and height from 30 to 15, so the two axes must scale independently
  // about the new rectangle.
  imaging::ResizeAnnotation(objects[0], QRectF(15, 5, 80, 15));
  EXPECT_EQ(objects[0].bounds(), QRectF(15, 5, 80, 15));
  imaging::ResizeAnnotation(objects[0], QRectF(15, 5, 0, 15));  // degenerate: ignored
  EXPECT_EQ(objects[0].bounds(), QRectF(15, 5, 80, 15));
}

TEST(Annotations, EveryKindDrawn) {
  QImage picture(240, 160, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const QImage drawn = imaging::MergeAnnotations(picture, everyKind(), 254);
  EXPECT_EQ(drawn.size(), picture.size());
  EXPECT_EQ(picture.pixelColor(20, 60), QColor(Qt::white));  // the picture given stays as it was
  EXPECT_EQ(drawn.pixelColor(80, 65), QColor(200, 230, 255));  // inside the filled box
  lmtest::ExpectMatchesControl(drawn, "platform/imaging/tests/control/annotazioni.png", 0.02, 24);
}

}  // namespace

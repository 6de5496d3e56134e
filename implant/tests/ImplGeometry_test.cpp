// The chart's arithmetic: conversions, layer corners turned about the centre,
// names and the measured distance, on an Italian system.
#include <gtest/gtest.h>

#include <QLocale>

#include "ImplGeometry.h"

namespace {

struct Italian : ::testing::Test {
  QLocale before;
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
  void TearDown() override { QLocale::setDefault(before); }
};

TEST_F(Italian, ConversionsAtAResolution) {
  EXPECT_NEAR(implant::PixelsToMm(118, 300), 9.9907, 1e-4);
  EXPECT_EQ(implant::PixelsToMm(118, 0), 0.0);
  EXPECT_EQ(implant::MmToPixels(3.3, 96), 12);   // 12.47
  EXPECT_EQ(implant::MmToPixels(10, 150), 59);  // 59.05
  EXPECT_EQ(implant::MmToPixels(10, 0), 0);
  EXPECT_EQ(implant::DpiFromPixelsMm(200, 10), 508);
  EXPECT_EQ(implant::DpiFromPixelsMm(1000, 50), 508);
  EXPECT_EQ(implant::DpiFromPixelsMm(800, 40), 508);
  EXPECT_EQ(implant::DpiFromPixelsMm(200, 0), 0);  // no division by zero
  EXPECT_EQ(implant::DpiFromPixelsMm(200, -1), 0);
  EXPECT_EQ(implant::WholeMm(647, 96), 171);
  EXPECT_EQ(implant::WholeMm(300, 96), 79);
  EXPECT_EQ(implant::WholeMm(300, 0), 0);
  bool fell = false;
  EXPECT_EQ(implant::ImplantPixels(4, 10, 0, 0, &fell), QSize(15, 37));
  EXPECT_TRUE(fell);
  EXPECT_EQ(implant::ImplantPixels(4, 10, 300, 150, &fell), QSize(47, 59));
  EXPECT_FALSE(fell);
}

TEST_F(Italian, NamesCaptionsAndMeasuredText) {
  EXPECT_EQ(implant::ImplantName("1", "Mod 4x10", 4, 10, true), "1 - Mod 4x10 D 4,00 L 10,00");
  EXPECT_EQ(implant::ImplantName("3", "", 3.3, 12.5, false), "3 D 3,30 L 12,50");
  EXPECT_EQ(implant::PictureCaption({647, 300}, 96, 96), "Img 171 x 79 mm");
  EXPECT_EQ(implant::PictureCaption({647, 300}, 0, 96), "Img 0 x 79 mm");
  EXPECT_EQ(implant::AngleCaption(0), "Ang. 0,00°");
  EXPECT_EQ(implant::AngleCaption(-37.256), "Ang. -37,26°");

  struct Line {
    QPointF s, e;
    int xRes, yRes;
    const char* text;
  } lines[] = {
      {{0, 0}, {118, 0}, 300, 300, "9,99mm"},       // 9.9907
      {{10, 0}, {10, 150}, 300, 150, "25,4mm"},     // only YRes, shortest text
      {{0, 0}, {300, 400}, 254, 254, "50mm"},       // 3-4-5, whole number
      {{0, 0}, {118, 0}, 0, 300, "0mm"},            // no XRes: that axis counts 0
      {{5, 5}, {5, 5}, 300, 300, "0mm"},
      {{0, 0}, {-30, 40}, 254, 254, "5mm"},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(implant::DistanceText(l.s, l.e, l.xRes, l.yRes), QString::fromLatin1(l.text));
  }
  // Halves away from zero: 0.125 mm is 0.13.
  EXPECT_DOUBLE_EQ(implant::MeasuredMm({0, 0}, {1.25, 0}, 254, 254), 0.13);
  EXPECT_EQ(implant::MeasureFontHeight(96), 15);
  EXPECT_EQ(implant::MeasureFontHeight(300), 48);
  EXPECT_EQ(implant::MeasureFontHeight(0), 12);
}

// Corners and centre of a 20 x 60 layer at (100, 50), pivot at its centre (10, 30).
TEST(LayerGeometry, CornersTurnAnticlockwiseAboutTheCentre) {
  const QSize size(20, 60);
  const QPointF pos(100, 50), pivot(10, 30);
  struct Case {
    double angle;
    QPointF topLeft, topRight;
  } cases[] = {
      {0, {100, 50}, {120, 50}},
      {90, {80, 90}, {80, 70}},     // anticlockwise on screen: the top edge goes to the left side
      {-90, {140, 70}, {140, 90}},
      {180, {120, 110}, {100, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const QPolygonF p = implant::LayerCorners(size, pos, c.angle, pivot);
    ASSERT_EQ(p.size(), 4);
    EXPECT_NEAR(p[0].x(), c.topLeft.x(), 1e-9);
    EXPECT_NEAR(p[0].y(), c.topLeft.y(), 1e-9);
    EXPECT_NEAR(p[1].x(), c.topRight.x(), 1e-9);
    EXPECT_NEAR(p[1].y(), c.topRight.y(), 1e-9);
    // The centre stays where it is whatever the angle.
    const QPointF centre = implant::LayerTransform(pos, c.angle, pivot).map(pivot);
    EXPECT_NEAR(centre.x(), 110, 1e-9);
    EXPECT_NEAR(centre.y(), 80, 1e-9);
  }
  EXPECT_DOUBLE_EQ(implant::NormalAngle(190), -170);
  EXPECT_DOUBLE_EQ(implant::NormalAngle(-180), 180);
  EXPECT_DOUBLE_EQ(implant::NormalAngle(540), 180);
}

}  // namespace

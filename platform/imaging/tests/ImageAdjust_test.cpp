// Picture adjustments: rotation and mirror on a marked corner, scaled sizes,
// colouring palettes at both ends and the undo list's limit.
#include <QColor>
#include <gtest/gtest.h>

#include "ImageAdjust.h"

namespace {

using imaging::Colouring;

// 4 x 2, white with a red top-left pixel.
QImage marked() {
  // The sides differ, so a turn that forgets to swap them shows in the size, and a single marked
  // corner tells each turn and mirror from the picture left as it was.
  QImage m(4, 2, QImage::Format_RGB32);
  m.fill(Qt::white);
  m.setPixel(0, 0, qRgb(255, 0, 0));
  return m;
}

TEST(ImageAdjust, RotationAndMirrorMoveTheMarkedCorner) {
  const QImage m = marked();
  struct Case {
    const char* name;
    QImage out;
    QSize size;
    QPoint red;
  } cases[] = {
      {"90 (counter-clockwise)", imaging::Rotated(m, 90), {2, 4}, {0, 3}},
      {"-90", imaging::Rotated(m, -90), {2, 4}, {1, 0}},
      {"180", imaging::Rotated(m, 180), {4, 2}, {3, 1}},
      {"0", imaging::Rotated(m, 0), {4, 2}, {0, 0}},
      {"left to right", imaging::Mirrored(m, true, false), {4, 2}, {3, 0}},
      {"top to bottom", imaging::Mirrored(m, false, true), {4, 2}, {0, 1}},
      {"both", imaging::Mirrored(m, true, true), {4, 2}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong size ends the test here, because the red position below is only valid within the
    // expected size.
    ASSERT_EQ(c.out.size(), c.size);
    EXPECT_EQ(c.out.pixelColor(c.red), QColor(Qt::red));
    int reds = 0;
    // Exactly one red pixel may remain: a quarter turn or mirror moves pixels and must not blend
    // or repeat them.
    for (int y = 0; y < c.out.height(); ++y)
      for (int x = 0; x < c.out.width(); ++x) reds += c.out.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(reds, 1);
  }
  // 45 degrees: a larger picture, the corners in the background colour
  const QImage r = imaging::Rotated(m, 45, Qt::blue);
  // The turned 4 x 2 picture spans (4 + 2) * 0.707 = 4.24 pixels, so its bounding box is wider
  // than before.
  EXPECT_GT(r.width(), 4);
  EXPECT_EQ(r.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ImageAdjust, ScaledSizeRoundsTheWidthThenTheHeight) {
  EXPECT_EQ(imaging::ScaledSize({1000, 750}, 100), QSize(1000, 750));
  // 750 * 250 / 1000 = 187.5, which rounds up to 188.
  EXPECT_EQ(imaging::ScaledSize({1000, 750}, 25), QSize(250, 188));
  // The height follows the rounded width; taking half of 7 directly would give 3.5 and round to 4
  // instead.
  EXPECT_EQ(imaging::ScaledSize({3, 7}, 50), QSize(2, 5));    // 1.5 -> 2, 2 * 7 / 3 = 4.67 -> 5
  EXPECT_EQ(imaging::ScaledSize({1, 1000}, 25), QSize(0, 0));  // below 1: nothing to apply
}

TEST(ImageAdjust, ColouringsReplaceThePaletteOfTheGreyLevels) {
  QImage grad(256, 1, QImage::Format_RGB32);
  // Grey level equals x, so each palette index can be checked at the pixel of the same number.
  for (int x = 0; x < 256; ++x) grad.setPixel(x, 0, qRgb(x, x, x));
  struct Case {
    Colouring c;
    QColor first, last;
  } cases[] = {
      {Colouring::Grigi, QColor::fromHslF(0, 0, 0.1f), QColor::fromHslF(0, 0, 1.0f)},
      {Colouring::Verde, QColor::fromHslF(0, 0.5f, 0.2f), QColor::fromHslF(0.4f, 0.5f, 0.6f)},
      {Colouring::Rosso, QColor::fromHslF(0.8f, 0.7f, 0.1f), QColor::fromHslF(0.1f, 1.0f, 0.95f)},  // hue 1.1 wraps
      {Colouring::Arcobaleno, QColor::fromHslF(0.66f, 1, 0.4f), QColor::fromHslF(0.96f, 1, 0.8f)},   // -0.04 wraps
      {Colouring::Negativo, QColor(255, 255, 255), QColor(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.c));
    const QImage out = imaging::Coloured(grad, c.c);
    // Palette indices exist only in an indexed image, so the format is asserted before they are
    // read.
    ASSERT_EQ(out.format(), QImage::Format_Indexed8);
    EXPECT_EQ(out.pixelIndex(0, 0), 0);
    EXPECT_EQ(out.pixelIndex(255, 0), 255);
    // Only the two ends of each palette are checked, as 8-bit RGB values.
    EXPECT_EQ(out.pixel(0, 0), c.first.rgb());
    EXPECT_EQ(out.pixel(255, 0), c.last.rgb());
  }
  // the picture given is never changed
  EXPECT_EQ(grad.format(), QImage::Format_RGB32);
  EXPECT_EQ(grad.pixel(10, 0), qRgb(10, 10, 10));
}

TEST(ImageAdjust, UndoKeepsTheLastFourSteps) {
  imaging::UndoSteps u;
  EXPECT_FALSE(u.canUndo());
  EXPECT_TRUE(u.take().isNull());
  // The width identifies each step. Six saves push out widths 1 and 2 and leave 3 to 6.
  for (int w = 1; w <= 6; ++w) u.save(QImage(w, 1, QImage::Format_RGB32));
  EXPECT_EQ(u.count(), 4);
  EXPECT_EQ(u.take().width(), 6);
  // This discards width 5 without returning it, so the next step taken is 4, then 3, and the list
  // is empty.
  u.dropLast();
  EXPECT_EQ(u.take().width(), 4);
  EXPECT_EQ(u.take().width(), 3);
  EXPECT_FALSE(u.canUndo());
}

}  // namespace

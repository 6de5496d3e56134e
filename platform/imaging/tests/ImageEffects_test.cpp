// The adjustment and filter effects: each moves the pixels the way its name
// says, the identity and uniform areas are left alone, values out of range are
// brought within, the alpha channel and the picture's size are kept.
#include <gtest/gtest.h>

#include "ImageEffects.h"

namespace {

using imaging::Adjustments;
using imaging::Filter;

QImage uniform(QRgb c, int w = 8, int h = 6, QImage::Format f = QImage::Format_RGB32) {
  QImage i(w, h, f);
  i.fill(c);
  return i;
}

TEST(ImageEffects, AdjustmentsMoveTheTones) {
  const QRgb mid = qRgb(128, 100, 60);
  struct Case {
    const char* what;
    Adjustments a;
    QRgb expected;
  } cases[] = {
      {"identity", {}, mid},
      {"brightness +50", {50, 0, 1.0, 0}, qRgb(255, 228, 188)},
      {"brightness -100", {-100, 0, 1.0, 0}, qRgb(0, 0, 0)},
      {"contrast +100", {0, 100, 1.0, 0}, qRgb(128, 16, 0)},
      {"contrast -100", {0, -100, 1.0, 0}, qRgb(128, 128, 128)},
      {"gamma 2", {0, 0, 2.0, 0}, qRgb(181, 160, 124)},
      {"saturation -100", {0, 0, 1.0, -100}, qRgb(104, 104, 104)},
      {"out of range", {900, 0, 1.0, 0}, qRgb(255, 255, 255)},
  };
  for (const Case& c : cases) {
    const QImage out = imaging::Adjusted(uniform(mid), c.a);
    ASSERT_EQ(out.size(), QSize(8, 6)) << c.what;
    const QRgb p = out.pixel(3, 3);
    EXPECT_NEAR(qRed(p), qRed(c.expected), 1) << c.what;
    EXPECT_NEAR(qGreen(p), qGreen(c.expected), 1) << c.what;
    EXPECT_NEAR(qBlue(p), qBlue(c.expected), 1) << c.what;
  }
  // The alpha channel stays; a palette picture comes back in full colour.
  const QImage alpha = imaging::Adjusted(uniform(qRgba(10, 10, 10, 77), 4, 4, QImage::Format_ARGB32), {40, 0, 1.0, 0});
  EXPECT_EQ(qAlpha(alpha.pixel(1, 1)), 77);
  QImage grey = uniform(qRgb(50, 50, 50)).convertToFormat(QImage::Format_Indexed8);
  EXPECT_EQ(imaging::Adjusted(grey, {10, 0, 1.0, 0}).format(), QImage::Format_RGB32);
}

TEST(ImageEffects, FiltersLeaveUniformAreasAndWorkOnDetail) {
  // A uniform picture: smoothing and sharpening keep it, edges vanish.
  const QRgb c = qRgb(90, 120, 150);
  for (Filter f : {Filter::Nitidezza, Filter::Sfocatura, Filter::SfocaturaGaussiana, Filter::Mediana}) {
    const QImage out = imaging::Filtered(uniform(c), f, 3);
    EXPECT_EQ(out.pixel(0, 0), c) << int(f);
    EXPECT_EQ(out.pixel(4, 3), c) << int(f);
  }
  EXPECT_EQ(imaging::Filtered(uniform(c), Filter::Contorni).pixel(4, 3), qRgb(0, 0, 0));
  // One white dot on black: the median removes it, blurring spreads it, sharpening keeps it at full.
  QImage dot = uniform(qRgb(0, 0, 0));
  dot.setPixel(4, 3, qRgb(255, 255, 255));
  EXPECT_EQ(imaging::Filtered(dot, Filter::Mediana).pixel(4, 3), qRgb(0, 0, 0));
  const QImage blurred = imaging::Filtered(dot, Filter::Sfocatura);
  EXPECT_NEAR(qRed(blurred.pixel(4, 3)), 28, 1);
  EXPECT_NEAR(qRed(blurred.pixel(5, 4)), 28, 1);
  EXPECT_EQ(imaging::Filtered(dot, Filter::Nitidezza).pixel(4, 3), qRgb(255, 255, 255));
  EXPECT_EQ(imaging::FilterNames().size(), int(Filter::Mediana) + 1);
}

}  // namespace

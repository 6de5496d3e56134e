// The measurement stream and the values shown for it.
#include <gtest/gtest.h>

#include "Measures.h"

namespace {

// Writes one measure of each kind and reads them back. ok starts false, so the first check proves
// that ParseMeasures sets it.
TEST(Measures, StreamRoundTripAndUnreadableData) {
  const QList<measure::Measure> list{{measure::Measure::Distance, {{0, 0}, {96, 0}}},
                                     {measure::Measure::Angle, {{10, 0}, {0, 0}, {0, 10}}}};
  bool ok = false;
  const QList<measure::Measure> back = measure::ParseMeasures(measure::WriteMeasures(list), &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[1].kind, measure::Measure::Angle);
  EXPECT_EQ(back[1].points[2], QPointF(0, 10));
  // Three ways to be refused: no JSON at all, an unsupported version, and an array at the top
  // level.
  for (const char* bad : {"garbage", "{\"v\":2}", "[1,2]"}) {
    EXPECT_TRUE(measure::ParseMeasures(bad, &ok).isEmpty()) << bad;
    EXPECT_FALSE(ok) << bad;
  }
  EXPECT_TRUE(measure::ParseMeasures({}, &ok).isEmpty());
  EXPECT_TRUE(ok);  // never measured
}

// Checks lengths at equal, differing and absent resolutions, then a right, a straight and a
// degenerate angle.
TEST(Measures, Values) {
  const std::tuple<QPointF, QPointF, int, int, double> distances[] = {
      {{0, 0}, {96, 0}, 96, 96, 25.4},   // one inch
      {{0, 0}, {0, 300}, 96, 300, 25.4},  // the Y resolution for a vertical line
      {{0, 0}, {96, 0}, 0, 0, 25.4},      // no resolution: 96
  };
  for (const auto& [a, b, rx, ry, mm] : distances) EXPECT_NEAR(measure::DistanceMm(a, b, rx, ry), mm, 1e-9);
  EXPECT_NEAR(measure::AngleDeg({10, 0}, {0, 0}, {0, 10}), 90, 1e-9);
  EXPECT_NEAR(measure::AngleDeg({10, 0}, {0, 0}, {-10, 0}), 180, 1e-9);
  // The first side has no length, so the result is exactly 0 instead of a division by zero.
  EXPECT_EQ(measure::AngleDeg({0, 0}, {0, 0}, {1, 1}), 0);
  // 48 / 96 * 25.4 = 12.7, written with the Italian comma.
  EXPECT_EQ(measure::MeasureText({measure::Measure::Distance, {{0, 0}, {48, 0}}}, 96, 96), "12,7 mm");
}

}  // namespace

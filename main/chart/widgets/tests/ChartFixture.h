#pragma once
// The chart datasets of ChartData.h and control-image comparison.
#include <gtest/gtest.h>

#include "ChartData.h"
#include "ControlImage.h"
#include "TestSupport.h"

namespace charttest {

// Share of pixels whose colour differs by more than a few levels in any channel.
inline double difference(const QImage& a, const QImage& b) { return lmtest::ShareOfDifferentPixels(a, b, 24); }

// Compares a drawn view with its control image in tests/images (written anew
// with LM_UPDATE_CONTROL_IMAGES set). Tolerance: 0.3 % of the pixels.
inline void expectMatchesControl(const QImage& img, const char* name) {
  lmtest::ExpectMatchesControl(img, QStringLiteral("main/chart/widgets/tests/images/") + name, 0.003, 24);
}

}  // namespace charttest

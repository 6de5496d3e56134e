#pragma once
// The chart datasets of ChartData.h and control-image comparison.
#include <gtest/gtest.h>

#include "ChartData.h"
#include "TestSupport.h"

namespace charttest {

// Share of pixels whose colour differs by more than a few levels in any channel.
inline double difference(const QImage& a0, const QImage& b0) {
  if (a0.size() != b0.size()) return 1.0;
  const QImage a = a0.convertToFormat(QImage::Format_ARGB32), b = b0.convertToFormat(QImage::Format_ARGB32);
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = qMax(qMax(qAbs(qRed(ra[x]) - qRed(rb[x])), qAbs(qGreen(ra[x]) - qGreen(rb[x]))),
                         qMax(qAbs(qBlue(ra[x]) - qBlue(rb[x])), qAbs(qAlpha(ra[x]) - qAlpha(rb[x]))));
      if (d > 24) ++differ;
    }
  }
  return double(differ) / (double(a.width()) * a.height());
}

// Compares a drawn view with its control image in tests/images (written anew
// with LM_UPDATE_CONTROL_IMAGES set). Tolerance: 0.3 % of the pixels.
inline void expectMatchesControl(const QImage& img, const char* name) {
  const QString control = lmtest::sourceDir() + "/main/chart/widgets/tests/images/" + name;
  if (qEnvironmentVariableIsSet("LM_UPDATE_CONTROL_IMAGES")) ASSERT_TRUE(img.save(control));
  const QImage expected(control);
  ASSERT_FALSE(expected.isNull()) << control.toStdString();
  const double d = difference(img, expected);
  EXPECT_LT(d, 0.003) << name << ": " << d;
}

}  // namespace charttest

/*
 * Checks a drawn image against one stored in the source tree, pixel by pixel. ExpectMatchesControl
 * loads the stored image through ControlImage, hands both to ShareOfDifferentPixels and turns the
 * result into test failures.
 */
#include "ControlImage.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace lmtest {

QImage ControlImage(const QImage& drawn, const QString& relPath) {
  const QString path = sourceDir() + "/" + relPath;
  // Only the variable's presence counts; its value is not read.
  if (qEnvironmentVariableIsSet("LM_UPDATE_CONTROL_IMAGES")) EXPECT_TRUE(drawn.save(path)) << path.toStdString();
  return QImage(path);
}

double ShareOfDifferentPixels(const QImage& a0, const QImage& b0, int channelTolerance) {
  if (a0.size() != b0.size()) return 1.0;
  if (a0.isNull()) return 0.0;
  // One 32-bit layout for both lets the rows be read as QRgb.
  const QImage a = a0.convertToFormat(QImage::Format_ARGB32), b = b0.convertToFormat(QImage::Format_ARGB32);
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      // The largest channel difference decides: with a tolerance of 8, differences of 3, 9, 0 and
      // 0 count the pixel once.
      const int d = qMax(qMax(qAbs(qRed(ra[x]) - qRed(rb[x])), qAbs(qGreen(ra[x]) - qGreen(rb[x]))),
                         qMax(qAbs(qBlue(ra[x]) - qBlue(rb[x])), qAbs(qAlpha(ra[x]) - qAlpha(rb[x]))));
      if (d > channelTolerance) ++differ;
    }
  }
  return double(differ) / (double(a.width()) * a.height());
}

void ExpectMatchesControl(const QImage& drawn, const QString& relPath, double maxShare, int channelTolerance) {
  const QImage expected = ControlImage(drawn, relPath);
  ASSERT_FALSE(expected.isNull()) << "no control image " << relPath.toStdString();
  EXPECT_EQ(drawn.size(), expected.size()) << relPath.toStdString();
  const double share = ShareOfDifferentPixels(drawn, expected, channelTolerance);
  // The bound is strict: a share equal to maxShare fails.
  EXPECT_LT(share, maxShare) << relPath.toStdString() << ": " << share;
}

}  // namespace lmtest

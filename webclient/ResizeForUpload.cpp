/*
 * Reduces a picture file that reaches a size threshold and writes the result to a new temporary
 * file; a lighter file is handed back by its own path. The picture is read, already scaled down by
 * the decoder if very large, then resampled with a Lanczos filter, first along rows and then along
 * columns. Both passes use weights computed beforehand for each output position. Failures are
 * thrown as std::runtime_error, and a new file is left for the caller to delete.
 */
#include "ResizeForUpload.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Weights of one output position: the first source index and fixed-point
// weights (sum 1 << 14).
struct Taps {
  int first = 0;
  std::vector<int> w;
};

// Kernel of radius 3. The early return near 0 avoids dividing 0 by 0, where the limit is 1.
double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

std::vector<Taps> makeTaps(int src, int dst) {
  std::vector<Taps> out(static_cast<size_t>(dst));
  const double scale = double(src) / dst;
  // When shrinking, the kernel widens with the scale so that no source pixel is skipped. From 4000
  // to 2000 the scale is 2 and the support 6; position 0 has its centre at 1.0 and uses sources 0
  // to 7, the rest being cut at the border.
  const double support = 3.0 * std::max(1.0, scale);
  const double filterScale = std::max(1.0, scale);
  for (int i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * scale;
    const int lo = std::max(0, int(std::floor(center - support)));
    const int hi = std::min(src - 1, int(std::ceil(center + support)));
    std::vector<double> w;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double v = lanczos3((j + 0.5 - center) / filterScale);
      w.push_back(v);
      sum += v;
    }
    Taps& t = out[size_t(i)];
    t.first = lo;
    int total = 0;
    for (double v : w) {
      t.w.push_back(int(std::lround(v / sum * 16384.0)));
      total += t.w.back();
    }
    // Rounding may leave the weights a few units off; the middle one takes the difference, so a
    // flat area keeps its colour.
    if (!t.w.empty()) t.w[t.w.size() / 2] += 16384 - total;  // exact unit sum
  }
  return out;
}

inline uchar clamp8(int v) { return uchar(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

QImage LanczosResize(const QImage& source, int width, int height) {
  const QImage src = source.convertToFormat(QImage::Format_ARGB32);
  const int sw = src.width(), sh = src.height();
  const std::vector<Taps> hx = makeTaps(sw, width), vy = makeTaps(sh, height);
  // Horizontal pass into 16-bit-plus rows (ints keep the ringing's overshoot).
  std::vector<int> mid(size_t(width) * sh * 4);
  std::vector<int> rows(static_cast<size_t>(sh));
  std::iota(rows.begin(), rows.end(), 0);
  // Each row writes only its own slice of mid, so no lock is needed, and blockingMap returns
  // before the vertical pass starts reading.
  QtConcurrent::blockingMap(rows, [&](int y) {
    const uchar* line = src.constScanLine(y);
    int* out = mid.data() + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const Taps& t = hx[size_t(x)];
      int b = 0, g = 0, r = 0, a = 0;
      const uchar* p = line + size_t(t.first) * 4;
      for (int w : t.w) {
        b += p[0] * w;
        g += p[1] * w;
        r += p[2] * w;
        a += p[3] * w;
        p += 4;
      }
      out[x * 4 + 0] = b >> 6;  // keep 8 fractional bits
      out[x * 4 + 1] = g >> 6;
      out[x * 4 + 2] = r >> 6;
      out[x * 4 + 3] = a >> 6;
    }
  });
  QImage dst(width, height, QImage::Format_ARGB32);
  std::vector<int> outRows(static_cast<size_t>(height));
  std::iota(outRows.begin(), outRows.end(), 0);
  QtConcurrent::blockingMap(outRows, [&](int y) {
    const Taps& t = vy[size_t(y)];
    uchar* line = dst.scanLine(y);
    for (int x = 0; x < width; ++x) {
      qint64 c[4] = {0, 0, 0, 0};
      const int* p = mid.data() + (size_t(t.first) * width + x) * 4;
      for (int w : t.w) {
        for (int k = 0; k < 4; ++k) c[k] += qint64(p[k]) * w;
        p += size_t(width) * 4;
      }
      // The 8 bits kept from the first pass and the 14 of the weights make 22 to drop; adding 1 <<
      // 21 rounds to nearest. A flat 200 is 51200 in mid, 838860800 here, and 200 again.
      for (int k = 0; k < 4; ++k) line[x * 4 + k] = clamp8(int((c[k] + (1 << 21)) >> 22));
    }
  });
  return dst;
}

QString ResizeForUpload(const QString& path) {
  const QFileInfo info(path);
  if (info.size() < kResizeThreshold) return path;
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // A large JPEG is decoded at a reduced scale first (the decoder's own DCT
  // scaling), still twice the final size, so the filter has the detail it needs.
  const QSize full = reader.size();
  if (full.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize) &&
      std::max(full.width(), full.height()) > 4 * kUploadSide) {
    // A longer side of 8 * kUploadSide gives f = 0.25 and is decoded at 2 * kUploadSide. Only the
    // longer side counts, so a picture stored rotated gets the same factor.
    const double f = 2.0 * kUploadSide / std::max(full.width(), full.height());
    reader.setScaledSize(QSize(std::max(1, int(full.width() * f)), std::max(1, int(full.height() * f))));
  }
  const QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error(QStringLiteral("Immagine non leggibile: %1 (%2)").arg(path, reader.errorString()).toStdString());
  int w, h;
  if (image.width() >= image.height()) {
    w = kUploadSide;
    h = std::max(1, int(std::lround(double(image.height()) * kUploadSide / image.width())));
  } else {
    h = kUploadSide;
    w = std::max(1, int(std::lround(double(image.width()) * kUploadSide / image.height())));
  }
  const QImage small = LanczosResize(image, w, h);
  // A name of its own: the source itself may lie in the temporary folder.
  QTemporaryFile out(QDir::tempPath() + QStringLiteral("/lmup-XXXXXX-") + info.fileName());
  // The file must outlive this object, since the caller uploads it; that is why a failed write
  // below removes it by hand.
  out.setAutoRemove(false);
  if (!out.open()) throw std::runtime_error(QStringLiteral("File temporaneo non creato: %1").arg(out.errorString()).toStdString());
  QImageWriter writer(&out, info.suffix().toLower().toLatin1());
  writer.setQuality(90);
  // Asks image, not small, because LanczosResize returns ARGB32, which has an alpha channel even
  // for an opaque picture.
  const QImage toSave = image.hasAlphaChannel() ? small : small.convertToFormat(QImage::Format_RGB32);
  if (!writer.write(toSave)) {
    out.remove();
    throw std::runtime_error(QStringLiteral("Immagine ridotta non salvata: %1").arg(writer.errorString()).toStdString());
  }
  out.close();
  return out.fileName();
}

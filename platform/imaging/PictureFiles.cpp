/*
 * Reads and patches picture headers as raw bytes, and decodes, shrinks and re-encodes the pictures
 * themselves. The usual path reads the frame size first, lets the decoder skip detail the target
 * does not need, fits the result into a box and resamples it to the exact size, with some callers
 * then encoding it as JPEG. Failures come back as null, empty, zero or false, except that loading
 * a file as a JPEG stream throws. Calls share only constant tables.
 */
#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

#include "LmError.h"

namespace imaging {

namespace {

// File reads for the resolution stop at this many bytes, and the identifier search uses the same
// limit on longer data.
constexpr int kHeadBytes = 50;

// Offset of "JFIF\0" among the first 50 bytes, -1 when absent.
int jfifAt(const QByteArray& data) {
  const int n = int(std::min<qsizetype>(data.size(), kHeadBytes));
  static const char id[] = {'J', 'F', 'I', 'F', '\0'};
  // The bound keeps all five compared bytes inside the window, so data shorter than five bytes
  // skips the loop.
  for (int j = 0; j + 5 <= n; ++j)
    if (std::equal(id, id + 5, data.constData() + j)) return j;
  return -1;
}

// Takes the part after the last dot, without the dot and in lower case, so lists compared with it
// must be written that way.
QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

}  // namespace

// --- resolution

int GetJpegFileDpi(const QByteArray& head, int& x, int& y) {
  const int j = jfifAt(head);
  // The Y density ends at j + 11, hence the 12 bytes. In a file that opens with its JFIF segment j
  // is 6, and the densities sit at 14 and 16.
  if (j < 0 || j + 12 > head.size()) return 0;
  const auto* p = reinterpret_cast<const uchar*>(head.constData());
  x = qFromBigEndian<quint16>(p + j + 8);
  y = qFromBigEndian<quint16>(p + j + 10);
  // A stored X density of 0 also returns 0, but by then x and y have been written.
  return x;
}

int ReadJpegFileDpi(const QString& path, int& x, int& y) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return GetJpegFileDpi(f.read(kHeadBytes), x, y);
}

bool SetJpegStreamDpi(QByteArray& jpeg, int x, int y) {
  if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8) return false;
  // The fields hold 16 bits: without the clamp 70000 would wrap to 4464 instead of stopping at
  // 65535.
  const quint16 dx = quint16(std::clamp(x, 0, 65535)), dy = quint16(std::clamp(y, 0, 65535));
  const int j = jfifAt(jpeg);
  if (j >= 0 && j + 12 <= jpeg.size()) {
    auto* p = reinterpret_cast<uchar*>(jpeg.data());
    // The unit follows the five identifier bytes and two version bytes.
    p[j + 7] = 1;
    qToBigEndian(dx, p + j + 8);
    qToBigEndian(dy, p + j + 10);
    return true;
  }
  // No JFIF header: a segment of its own after SOI (a zero density means
  // "unknown", and a header that says nothing is not worth adding).
  if (dx == 0 || dy == 0) return true;
  // The explicit length is needed because the literal contains NUL bytes. The segment length
  // 0x0010 counts itself: 2 length + 5 identifier + 2 version + 1 unit + 4 densities + 2 thumbnail
  // sides = 16, which with the marker makes 18 bytes inserted.
  QByteArray app0("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01", 12);
  QByteArray dens(4, '\0');
  qToBigEndian(dx, dens.data());
  qToBigEndian(dy, dens.data() + 2);
  app0 += dens + QByteArray("\x00\x00", 2);
  jpeg.insert(2, app0);
  return true;
}

bool WriteJpegFileDpi(const QString& path, int x, int y, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  QByteArray bytes = in.readAll();
  in.close();
  if (!SetJpegStreamDpi(bytes, x, y)) return fail(QStringLiteral("non è un'immagine JPEG"));
  QSaveFile out(path);
  // The tests run in order, so commit, which replaces the old file, is reached only after a
  // complete write.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    return fail(out.errorString());
  return true;
}

int BmpGraphicDpi(const QByteArray& bmp) {
  // The field read below ends at byte 39.
  if (bmp.size() < 40) return 0;
  const quint16 ppm = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bmp.constData()) + 38);
  // 3780 pixels per metre / 39.370079 = 96.01, giving 96.
  return int(std::lround(ppm / 39.370079));
}

// --- JPEG frame header

bool ReadJpegDimensions(QIODevice& d, int& width, int& height, int& bits) {
  const qint64 size = d.size();
  if (size <= 8) return false;
  uchar soi[2];
  if (d.read(reinterpret_cast<char*>(soi), 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return false;
  auto byte = [&d](uchar& b) { return d.getChar(reinterpret_cast<char*>(&b)); };
  // This bound only ends the walk near the end of the data; the reads inside still check their own
  // results.
  while (d.pos() < size - 8) {
    uchar ff = 0, marker = 0;
    if (!byte(ff) || ff != 0xFF || !byte(marker)) return false;
    while (marker == 0xFF)  // fill bytes
      if (!byte(marker)) return false;
    // These markers stand alone with no length field, so reading one here would misinterpret the
    // bytes of the next marker.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;  // no segment
    uchar len[2];
    if (d.read(reinterpret_cast<char*>(len), 2) != 2) return false;
    const int length = qFromBigEndian<quint16>(len);
    // The length includes its own two bytes; a smaller value would make the seek below go
    // backwards.
    if (length < 2) return false;
    // The range stops at 0xC3 because 0xC4 introduces Huffman tables, not a frame.
    if (marker >= 0xC0 && marker <= 0xC3) {
      uchar f[6];
      if (length < 8 || d.read(reinterpret_cast<char*>(f), 6) != 6) return false;
      // The six bytes are sample precision, height, width and component count, with height before
      // width. Three components give 24 bits.
      height = qFromBigEndian<quint16>(f + 1);
      width = qFromBigEndian<quint16>(f + 3);
      bits = f[5] * 8;
      return true;
    }
    // The position is already past the length field, so a length of 16 leaves 14 bytes to skip.
    const qint64 next = d.pos() + length - 2;
    if (next > size || !d.seek(next)) return false;
  }
  return false;
}

bool ReadJpegDimensions(const QByteArray& data, int& width, int& height, int& bits) {
  // Wraps the caller's bytes without copying them, since QBuffer wants a non-const array; data
  // must outlive the buffer, which it does within this call.
  QByteArray copy = QByteArray::fromRawData(data.constData(), data.size());
  QBuffer b(&copy);
  return b.open(QIODevice::ReadOnly) && ReadJpegDimensions(b, width, height, bits);
}

int JpegDecodeScale(int width, int side) {
  if (side <= 0) return 1;
  // The comparison is strict: for a width of 1600, side 200 gives 4 (400 pixels decoded) and side
  // 199 gives 8 (200 pixels). The 64-bit product cannot overflow for a large side.
  if (qint64(side) * 8 < width) return 8;
  if (qint64(side) * 4 < width) return 4;
  if (qint64(side) * 2 < width) return 2;
  return 1;
}

bool JpegComplete(const QByteArray& data) {
  if (!data.startsWith("\xFF\xD8")) return true;
  // In the entropy-coded data 0xFF is followed by 0x00 or a restart marker: the first
  // 0xFF 0xD9 after the first start-of-scan is the end of the image.
  const qsizetype scan = data.indexOf(QByteArrayView("\xFF\xDA", 2), 2);
  // A missing marker yields -1, so data without a scan counts as incomplete.
  return scan > 0 && data.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) > 0;
}

// --- loading and saving

QByteArray LoadPictureAsJpegStream(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(path));
  const QByteArray bytes = f.readAll();
  QBuffer probe;
  probe.setData(bytes);
  probe.open(QIODevice::ReadOnly);
  // The kind is taken from the content, so a misleading suffix does not matter.
  const QByteArray format = QImageReader::imageFormat(&probe);
  int x = 0, y = 0;
  QByteArray out;
  if (format == "jpeg") {
    GetJpegFileDpi(bytes.left(kHeadBytes), x, y);
    out = bytes;
    // Checked apart from decoding, because a truncated JPEG can still decode to a picture.
    if (!JpegComplete(out)) throw lm::Error(QStringLiteral("Il file %1 è incompleto: l'immagine è troncata").arg(path));
    // This decode is only a test: the original bytes are what gets returned, so a JPEG loses no
    // quality here.
    if (LoadJpegStreamToImage(out).isNull())
      throw lm::Error(QStringLiteral("Il file %1 non è un'immagine leggibile").arg(path));
  } else {
    const QImage img = QImage::fromData(bytes, format.isEmpty() ? nullptr : format.constData());
    if (img.isNull()) throw lm::Error(QStringLiteral("Il file %1 non è un'immagine leggibile").arg(path));
    if (format == "bmp") x = y = BmpGraphicDpi(bytes);
    // Quality -1 selects Qt's default.
    out = SaveImageAsJpeg(img, -1);
  }
  SetJpegStreamDpi(out, x, y);
  return out;
}

QImage LoadJpegStreamToImage(const QByteArray& data) {
  QImage img;
  // Tries the JPEG reader first, then lets Qt detect the kind from the data.
  if (!img.loadFromData(data, "JPG")) img.loadFromData(data);
  return img;
}

QByteArray SaveImageAsJpeg(const QImage& image, int quality) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  if (image.isNull() || !image.save(&b, "JPG", quality)) return {};
  return out;
}

namespace {

QImage readJpegScaled(QIODevice& d, int side) {
  int w = 0, h = 0, bits = 0;
  const bool known = ReadJpegDimensions(d, w, h, bits) && w > 0 && h > 0;
  // Reading the header moved the position, and the decoder has to start from the first byte.
  d.seek(0);
  QImageReader r(&d);
  if (known) {
    const int scale = JpegDecodeScale(w, side);
    // Rounding up keeps a side from reaching 0: at scale 8 a height of 1 stays 1, and 1001 at
    // scale 4 becomes 251. The size must be set before read() for the decoder to use it.
    if (scale > 1) r.setScaledSize(QSize((w + scale - 1) / scale, (h + scale - 1) / scale));
  }
  return r.read();
}

}  // namespace

QImage LoadJpegScaled(const QString& path, int side) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QImage img = readJpegScaled(f, side);
  // Opens the path afresh, so it does not depend on where the failed attempt left the device.
  if (img.isNull()) img = QImage(path);  // the generic loader
  return img;
}

QImage LoadJpegScaled(const QByteArray& data, int side) {
  QBuffer b;
  b.setData(data);
  if (!b.open(QIODevice::ReadOnly)) return {};
  QImage img = readJpegScaled(b, side);
  if (img.isNull()) img.loadFromData(data);  // the generic loader
  return img;
}

// --- sizes and filters

QSizeF FitSizeInBox(const QSizeF& size, const QSizeF& box) {
  QSizeF r = size;
  if (size.width() <= 0 || size.height() <= 0) return r;
  if (r.width() > box.width()) {
    const double k = box.width() / size.width();
    r = QSizeF(box.width(), std::max(1.0, size.height() * k));
  }
  // Restarts from the original size. For 4000 x 3000 in 800 x 500, the width step gives 800 x 600,
  // still too tall, so k = 500 / 3000 and the result is 666.67 x 500.
  if (r.height() > box.height()) {
    const double k = box.height() / size.height();
    r = QSizeF(std::max(1.0, size.width() * k), box.height());
  }
  return r;
}

namespace {

// Weight of a sample at distance x from the centre. The formula is sinc(x) * sinc(x / 3), which is
// 0 / 0 at the centre, so values next to zero return 1 directly.
double kernel(Resampler f, double x) {
  x = std::fabs(x);
  if (f == Resampler::Triangle) return x < 1 ? 1 - x : 0;
  if (x < 1e-8) return 1;
  if (x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Weights for one axis. Target pixel i takes count[i] consecutive source pixels from first[i]; the
// weights of all targets lie end to end in w.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> w;  // count[i] weights from offset[i]
  std::vector<int> offset;
};

Taps taps(int src, int dst, Resampler f) {
  const double scale = double(dst) / src;
  // On reduction the filter is stretched to cover every source pixel that falls under a target
  // pixel; on enlargement it keeps its natural width.
  const double widen = scale < 1 ? 1 / scale : 1;
  const double support = (f == Resampler::Triangle ? 1.0 : 3.0) * widen;
  Taps t;
  t.first.resize(dst);
  t.count.resize(dst);
  t.offset.resize(dst);
  for (int i = 0; i < dst; ++i) {
    // Pixel centres lie at half positions. Reducing 4 pixels to 2 with Triangle, target 0 has
    // centre 1.0 and support 2, so sources 0 to 3 get 0.75, 0.75, 0.25 and 0.
    const double center = (i + 0.5) / scale;
    int lo = int(std::floor(center - support)), hi = int(std::ceil(center + support));
    lo = std::max(lo, 0);
    hi = std::min(hi, src - 1);
    t.first[i] = lo;
    t.offset[i] = int(t.w.size());
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double k = kernel(f, (j + 0.5 - center) / widen);
      t.w.push_back(float(k));
      sum += k;
    }
    t.count[i] = hi - lo + 1;
    // Dividing by the sum keeps flat areas at their brightness, also at the borders where part of
    // the filter was cut off. The weights 0.75, 0.75, 0.25 become 3/7, 3/7, 1/7.
    if (sum != 0)
      for (int j = 0; j < t.count[i]; ++j) t.w[t.offset[i] + j] = float(t.w[t.offset[i] + j] / sum);
  }
  return t;
}

// Lanczos weights can be negative, so a sum may fall below 0 or exceed 255 and would wrap without
// the clamp.
inline uchar clampByte(float v) { return uchar(std::clamp(int(std::lround(v)), 0, 255)); }

QImage separable(const QImage& source, const QSize& size, Resampler f) {
  // Premultiplied colour keeps the hidden colour of transparent pixels from bleeding into their
  // neighbours. Both forms use four bytes per pixel, which the loops below rely on.
  const QImage src = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32);
  const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
  // horizontal: sw x sh -> dw x sh
  const Taps hx = taps(sw, dw, f);
  QImage mid(dw, sh, src.format());
  for (int y = 0; y < sh; ++y) {
    const uchar* in = src.constScanLine(y);
    uchar* out = mid.scanLine(y);
    for (int x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = &hx.w[hx.offset[x]];
      const uchar* p = in + hx.first[x] * 4;
      for (int k = 0; k < hx.count[x]; ++k, p += 4)
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = clampByte(acc[c]);
    }
  }
  // vertical: dw x sh -> dw x dh
  const Taps vy = taps(sh, dh, f);
  QImage dst(dw, dh, src.format());
  // Accumulates a whole output row, so the intermediate picture is read along its rows rather than
  // down its columns.
  std::vector<float> acc(size_t(dw) * 4);
  for (int y = 0; y < dh; ++y) {
    std::fill(acc.begin(), acc.end(), 0.f);
    for (int k = 0; k < vy.count[y]; ++k) {
      const float w = vy.w[vy.offset[y] + k];
      const uchar* in = mid.constScanLine(vy.first[y] + k);
      for (int i = 0; i < dw * 4; ++i) acc[size_t(i)] += w * in[i];
    }
    uchar* out = dst.scanLine(y);
    for (int i = 0; i < dw * 4; ++i) out[i] = clampByte(acc[size_t(i)]);
  }
  if (src.format() == QImage::Format_ARGB32_Premultiplied) {
    // premultiplied channels may not pass alpha after the negative lobes
    for (int y = 0; y < dh; ++y) {
      auto* px = reinterpret_cast<QRgb*>(dst.scanLine(y));
      for (int x = 0; x < dw; ++x) {
        const int a = qAlpha(px[x]);
        px[x] = qRgba(std::min(qRed(px[x]), a), std::min(qGreen(px[x]), a), std::min(qBlue(px[x]), a), a);
      }
    }
  } else {
    // The unused fourth byte was filtered like a colour; it is set back to the 255 that RGB32
    // expects.
    for (int y = 0; y < dh; ++y) {
      auto* px = reinterpret_cast<QRgb*>(dst.scanLine(y));
      for (int x = 0; x < dw; ++x) px[x] |= 0xFF000000u;
    }
  }
  // A newly created QImage does not inherit the source's resolution.
  dst.setDotsPerMeterX(source.dotsPerMeterX());
  dst.setDotsPerMeterY(source.dotsPerMeterY());
  return dst;
}

}  // namespace

QImage Resample(const QImage& image, const QSize& size, Resampler filter) {
  if (image.isNull() || size.width() <= 0 || size.height() <= 0) return {};
  switch (filter) {
    case Resampler::Draft: return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    case Resampler::Linear: return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Resampler::Triangle:
    case Resampler::Lanczos3: return separable(image, size, filter);
  }
  return {};
}

void ResampleJpegStream(QByteArray& jpeg, const QSizeF& box) {
  const QImage img = LoadJpegStreamToImage(jpeg);
  if (img.isNull()) return;
  const QSizeF fit = FitSizeInBox(img.size(), box);
  const QByteArray out = SaveImageAsJpeg(Resample(img, fit.toSize(), Resampler::Draft), 80);
  // The caller's stream is replaced only once encoding has succeeded.
  if (!out.isEmpty()) jpeg = out;
}

QByteArray LoadScaledJpegStream(const QString& localPath, const QSizeF& box) {
  // Doubling the side leaves the nearest-pixel step more detail to pick from. A 300 x 200 box asks
  // for 600, so a picture 5000 wide is decoded at 1/8, 625 wide, before being reduced to 300.
  const int side = int(std::lround(std::max(box.width() * 2, box.height() * 2)));
  const QImage img = LoadJpegScaled(localPath, side);
  if (img.isNull()) return {};
  const QSizeF fit = FitSizeInBox(img.size(), box);
  return SaveImageAsJpeg(Resample(img, fit.toSize(), Resampler::Draft), 80);
}

QImage LoadPictureFitted(const QString& path, bool& ok, const QByteArray* stream, const QSizeF& box) {
  // Set first, so the early returns below report failure.
  ok = false;
  QImage work;
  // A given stream takes precedence, and path is then not looked at.
  if (stream) {
    work = LoadJpegStreamToImage(*stream);
  } else {
    if (!QFileInfo::exists(path)) return {};
    work = suffixOf(path) == QLatin1String("jpg")
               ? LoadJpegScaled(path, int(std::lround(std::max(box.width(), box.height()))))
               : QImage(path);
  }
  if (work.isNull()) return {};
  const QSizeF fit = FitSizeInBox(work.size(), box);
  // The int conversion cuts the fraction, so 666.67 becomes 666, where toSize() in the functions
  // above would round to 667.
  QImage out = Resample(work, QSize(int(fit.width()), int(fit.height())), Resampler::Linear);
  ok = !out.isNull();
  return out;
}

// --- file kinds

bool IsVideoFile(const QString& path) {
  static const QStringList exts = {"avi", "mov", "mpg", "mpeg", "wmv", "mp4"};
  return exts.contains(suffixOf(path));
}

bool IsImageFile(const QString& path) {
  static const QStringList exts = {"jpg", "bmp", "tiff", "jpeg", "tif"};
  return exts.contains(suffixOf(path));
}

}  // namespace imaging

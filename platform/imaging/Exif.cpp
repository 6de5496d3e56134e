#include "Exif.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace imaging {

namespace {

constexpr quint16 kCompression = 0x0103;
constexpr quint16 kImageDescription = 0x010E;
constexpr quint16 kXResolution = 0x011A;
constexpr quint16 kYResolution = 0x011B;
constexpr quint16 kResolutionUnit = 0x0128;
constexpr quint16 kSoftware = 0x0131;
constexpr quint16 kDateTime = 0x0132;
constexpr quint16 kJpegOffset = 0x0201;
constexpr quint16 kYCbCrPositioning = 0x0213;
constexpr quint16 kJpegLength = 0x0202;

constexpr quint16 kAscii = 2;
constexpr quint16 kShort = 3;
constexpr quint16 kLong = 4;
constexpr quint16 kRational = 5;

// One segment's data after its length field; "Exif\0\0" takes 6 of them.
constexpr int kMaxSegmentData = 65533;
constexpr int kExifHeader = 6;
constexpr int kThumbnailSide = 160;
constexpr int kThumbnailQuality = 75;
// Description and software of this size, the date-time and the rest of IFD0
// still fit one segment.
constexpr int kMaxText = 32000;
// JFIF keeps the density in 16 bits.
constexpr double kMaxDpi = 65535;
// Readers decode a thumbnail only up to this side: anything larger is no thumbnail.
constexpr int kMaxThumbnailSide = 2048;

bool validDpi(double dpi) { return std::isfinite(dpi) && dpi > 0 && dpi <= kMaxDpi; }

// ---------------------------------------------------------------- writing

struct Entry {
  quint16 tag;
  quint16 type;
  quint32 count;
  QByteArray value;  // little-endian bytes, count * size of the type
};

QByteArray le16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// EXIF ASCII is 8-bit text: Latin-1 code points stay, the rest (and NUL,
// which would end the value early) become '?'.
Entry asciiEntry(quint16 tag, const QString& text) {
  QByteArray b;
  for (char32_t c : text.toUcs4()) {
    if (b.size() >= kMaxText) break;
    b.append(c == 0 || c > 0xFF ? '?' : char(c));
  }
  b.append('\0');
  return {tag, kAscii, quint32(b.size()), b};
}

Entry shortEntry(quint16 tag, quint16 v) { return {tag, kShort, 1, le16(v)}; }
Entry longEntry(quint16 tag, quint32 v) { return {tag, kLong, 1, le32(v)}; }

// The smallest of 1, 10, 100, 1000 as denominator that holds the value exactly.
Entry rationalEntry(quint16 tag, double v) {
  quint32 den = 1;
  while (den < 1000 && std::abs(std::round(v * den) - v * den) > 1e-6) den *= 10;
  const auto num = quint32(std::llround(v * den));
  return {tag, kRational, 1, le32(num) + le32(den)};
}

// Appends one IFD (entries sorted by tag) and the values that do not fit in
// their entry; returns its start. The next-IFD pointer is left 0.
quint32 appendIfd(QByteArray& tiff, std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  if (tiff.size() % 2) tiff.append('\0');
  const auto start = quint32(tiff.size());
  quint32 data = start + 2 + quint32(entries.size()) * 12 + 4;
  QByteArray values;
  tiff += le16(quint16(entries.size()));
  for (const Entry& e : entries) {
    tiff += le16(e.tag) + le16(e.type) + le32(e.count);
    if (e.value.size() <= 4) {
      tiff += e.value + QByteArray(4 - e.value.size(), '\0');
    } else {
      tiff += le32(data + quint32(values.size()));
      values += e.value;
      if (values.size() % 2) values.append('\0');
    }
  }
  tiff += le32(0);
  tiff += values;
  return start;
}

int entryIndex(const QByteArray& tiff, quint32 ifd, quint16 tag) {
  const quint16 n = qFromLittleEndian<quint16>(tiff.constData() + ifd);
  for (int i = 0; i < n; ++i)
    if (qFromLittleEndian<quint16>(tiff.constData() + ifd + 2 + i * 12) == tag) return i;
  return -1;
}

void patch32(QByteArray& b, quint32 at, quint32 v) { qToLittleEndian(v, b.data() + at); }

QByteArray jpegBytes(const QImage& img, int quality) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "jpeg");
  w.setQuality(quality);
  if (!w.write(img)) return {};
  return out;
}

// Where the data after SOI and a leading JFIF header starts (2 when there is no header).
qsizetype afterJfif(const QByteArray& jpeg) {
  if (jpeg.size() >= 6 && quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0) {
    const qsizetype len = qFromBigEndian<quint16>(jpeg.constData() + 4);
    if (len >= 2 && 4 + len <= jpeg.size()) return 4 + len;
  }
  return 2;
}

// EXIF thumbnails carry no APP segments of their own.
QByteArray thumbnailJpeg(const QImage& img) {
  QImage t = img;
  if (t.width() > kThumbnailSide || t.height() > kThumbnailSide)
    t = t.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const QByteArray jpeg = jpegBytes(t, kThumbnailQuality);
  if (jpeg.size() < 4) return {};
  return jpeg.left(2) + jpeg.mid(afterJfif(jpeg));
}

// The TIFF structure of the block, with the thumbnail when given.
QByteArray buildTiff(const ExifFields& f, const QByteArray& thumbnail) {
  std::vector<Entry> ifd0;
  if (!f.description.isEmpty()) ifd0.push_back(asciiEntry(kImageDescription, f.description));
  const bool dpi = validDpi(f.dpi);
  if (dpi) {
    ifd0.push_back(rationalEntry(kXResolution, f.dpi));
    ifd0.push_back(rationalEntry(kYResolution, f.dpi));
    ifd0.push_back(shortEntry(kResolutionUnit, 2));
  }
  if (!f.software.isEmpty()) ifd0.push_back(asciiEntry(kSoftware, f.software));
  const QString when = FormatExifDateTime(f.dateTime);
  if (!when.isEmpty()) ifd0.push_back(asciiEntry(kDateTime, when));
  // Required in IFD0 of a JPEG file; libjpeg subsamples centred (1).
  ifd0.push_back(shortEntry(kYCbCrPositioning, 1));

  QByteArray tiff("II", 2);
  tiff += le16(42) + le32(8);
  const quint32 ifd0At = appendIfd(tiff, ifd0);
  if (thumbnail.isEmpty()) return tiff;

  std::vector<Entry> ifd1{shortEntry(kCompression, 6), longEntry(kJpegOffset, 0),
                          longEntry(kJpegLength, quint32(thumbnail.size()))};
  if (dpi) {
    ifd1.push_back(rationalEntry(kXResolution, f.dpi));
    ifd1.push_back(rationalEntry(kYResolution, f.dpi));
    ifd1.push_back(shortEntry(kResolutionUnit, 2));
  }
  const quint32 ifd1At = appendIfd(tiff, ifd1);
  patch32(tiff, ifd0At + 2 + quint32(ifd0.size()) * 12, ifd1At);
  if (tiff.size() % 2) tiff.append('\0');
  const auto thumbAt = quint32(tiff.size());
  tiff += thumbnail;
  patch32(tiff, ifd1At + 2 + quint32(entryIndex(tiff, ifd1At, kJpegOffset)) * 12 + 8, thumbAt);
  return tiff;
}

// ---------------------------------------------------------------- reading

quint32 typeSize(quint16 type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// A TIFF structure whose every read is checked against its size.
class Tiff {
public:
  Tiff(const uchar* p, quint32 n) : p_(p), n_(n) {}

  bool header(quint32& ifd0) {
    if (n_ < 8) return false;
    if (p_[0] == 'I' && p_[1] == 'I') le_ = true;
    else if (p_[0] == 'M' && p_[1] == 'M') le_ = false;
    else return false;
    quint16 magic = 0;
    return u16(2, magic) && magic == 42 && u32(4, ifd0);
  }

  bool u16(quint64 at, quint16& v) const {
    if (at + 2 > n_) return false;
    v = le_ ? qFromLittleEndian<quint16>(p_ + at) : qFromBigEndian<quint16>(p_ + at);
    return true;
  }
  bool u32(quint64 at, quint32& v) const {
    if (at + 4 > n_) return false;
    v = le_ ? qFromLittleEndian<quint32>(p_ + at) : qFromBigEndian<quint32>(p_ + at);
    return true;
  }

  struct Value {
    quint16 type = 0;
    quint32 count = 0;
    quint32 at = 0;  // where the bytes start, known to be inside the structure
  };

  // Reads the IFD at `at`: the tags asked for and the next-IFD pointer.
  // False when the IFD, or the value of an asked tag, lies outside.
  bool ifd(quint32 at, std::initializer_list<quint16> wanted, std::vector<std::pair<quint16, Value>>& found,
           quint32& next) const {
    quint16 n = 0;
    if (!u16(at, n)) return false;
    const quint64 end = quint64(at) + 2 + quint64(n) * 12;
    if (!u32(end, next)) return false;
    for (quint16 i = 0; i < n; ++i) {
      const quint64 e = quint64(at) + 2 + quint64(i) * 12;
      quint16 tag = 0;
      Value v;
      u16(e, tag);
      if (std::find(wanted.begin(), wanted.end(), tag) == wanted.end()) continue;
      u16(e + 2, v.type);
      u32(e + 4, v.count);
      const quint32 size = typeSize(v.type);
      if (size == 0) continue;  // a type TIFF readers are told to skip
      const quint64 bytes = quint64(size) * v.count;
      if (bytes <= 4) {
        v.at = quint32(e + 8);
      } else {
        quint32 off = 0;
        u32(e + 8, off);
        if (quint64(off) + bytes > n_) return false;
        v.at = off;
      }
      found.emplace_back(tag, v);
    }
    return true;
  }

  QString ascii(const Value& v) const {
    const char* s = reinterpret_cast<const char*>(p_ + v.at);
    const auto len = std::find(s, s + v.count, '\0') - s;
    return QString::fromLatin1(s, qsizetype(len)).trimmed();
  }

  // A SHORT or LONG value.
  std::optional<quint32> integer(const Value& v) const {
    if (v.count < 1) return std::nullopt;
    if (v.type == kShort) {
      quint16 s = 0;
      u16(v.at, s);
      return s;
    }
    if (v.type == kLong) {
      quint32 l = 0;
      u32(v.at, l);
      return l;
    }
    return std::nullopt;
  }

  std::optional<double> rational(const Value& v) const {
    if (v.type != kRational || v.count < 1) return std::nullopt;
    quint32 num = 0, den = 0;
    u32(v.at, num);
    u32(quint64(v.at) + 4, den);
    if (den == 0) return std::nullopt;
    return double(num) / den;
  }

private:
  const uchar* p_;
  quint32 n_;
  bool le_ = true;
};

const Tiff::Value* find(const std::vector<std::pair<quint16, Tiff::Value>>& found, quint16 tag) {
  for (const auto& [t, v] : found)
    if (t == tag) return &v;
  return nullptr;
}

// Date-times this program writes ("2024:3:5 9:7:1") and the zero-padded EXIF form.
QDateTime parseDateTime(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 2) return {};
  const QStringList d = parts[0].split(QLatin1Char(':'));
  const QStringList t = parts[1].split(QLatin1Char(':'));
  if (d.size() != 3 || t.size() != 3) return {};
  int v[6];
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    v[i] = (i < 3 ? d[i] : t[i - 3]).toInt(&ok);
    if (!ok) return {};
  }
  const QDate date(v[0], v[1], v[2]);
  const QTime time(v[3], v[4], v[5]);
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time);
}

QImage decodeThumbnail(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf, "jpeg");
  const QSize s = r.size();
  if (!s.isValid() || s.width() > kMaxThumbnailSide || s.height() > kMaxThumbnailSide) return {};
  return r.read();
}

std::optional<ExifFields> parseTiff(const uchar* p, quint32 n) {
  Tiff tiff(p, n);
  quint32 ifd0 = 0;
  if (!tiff.header(ifd0)) return std::nullopt;
  std::vector<std::pair<quint16, Tiff::Value>> tags;
  quint32 ifd1 = 0;
  if (!tiff.ifd(ifd0, {kImageDescription, kXResolution, kResolutionUnit, kSoftware, kDateTime}, tags, ifd1))
    return std::nullopt;

  ExifFields f;
  if (const auto* v = find(tags, kImageDescription); v && v->type == kAscii) f.description = tiff.ascii(*v);
  if (const auto* v = find(tags, kSoftware); v && v->type == kAscii) f.software = tiff.ascii(*v);
  if (const auto* v = find(tags, kDateTime); v && v->type == kAscii) f.dateTime = parseDateTime(tiff.ascii(*v));
  if (const auto* v = find(tags, kXResolution)) {
    if (const auto x = tiff.rational(*v)) {
      quint32 unit = 2;  // inches when the tag is missing
      if (const auto* u = find(tags, kResolutionUnit))
        unit = tiff.integer(*u).value_or(2);
      f.dpi = unit == 3 ? *x * 2.54 : *x;
    }
  }

  if (ifd1 != 0) {
    std::vector<std::pair<quint16, Tiff::Value>> thumbTags;
    quint32 next = 0;
    if (!tiff.ifd(ifd1, {kJpegOffset, kJpegLength}, thumbTags, next)) return std::nullopt;
    const auto* off = find(thumbTags, kJpegOffset);
    const auto* len = find(thumbTags, kJpegLength);
    if (off && len) {
      const auto o = tiff.integer(*off);
      const auto l = tiff.integer(*len);
      if (!o || !l || quint64(*o) + *l > n) return std::nullopt;
      f.thumbnail = decodeThumbnail(QByteArray(reinterpret_cast<const char*>(p + *o), qsizetype(*l)));
    }
  }
  return f;
}

}  // namespace

QString FormatExifDateTime(const QDateTime& when) {
  if (!when.isValid()) return {};
  const QDate d = when.date();
  const QTime t = when.time();
  return QStringLiteral("%1:%2:%3 %4:%5:%6")
      .arg(d.year())
      .arg(d.month())
      .arg(d.day())
      .arg(t.hour())
      .arg(t.minute())
      .arg(t.second());
}

QByteArray EncodeJpeg(const QImage& image, const ExifFields& fields, int quality) {
  if (image.isNull()) return {};
  QImage img = image;
  if (validDpi(fields.dpi)) {
    const int dpm = qRound(fields.dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
  }
  const QByteArray jpeg = jpegBytes(img, quality);
  if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) return {};

  QByteArray tiff = buildTiff(fields, thumbnailJpeg(image));
  if (kExifHeader + tiff.size() > kMaxSegmentData) tiff = buildTiff(fields, {});

  QByteArray segment("\xFF\xE1", 2);
  QByteArray length(2, '\0');
  qToBigEndian(quint16(2 + kExifHeader + tiff.size()), length.data());
  segment += length + QByteArray("Exif\0\0", kExifHeader) + tiff;

  // After the JFIF header when there is one: JFIF readers expect APP0 first.
  const qsizetype at = afterJfif(jpeg);
  return jpeg.left(at) + segment + jpeg.mid(at);
}

std::optional<ExifFields> ReadExif(const QByteArray& jpeg) {
  const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
  const qsizetype n = jpeg.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  qsizetype i = 2;
  while (i < n) {
    if (p[i] != 0xFF) return std::nullopt;
    while (i < n && p[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return std::nullopt;
    const uchar marker = p[i++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // The EXIF block comes before the image data; a second SOI is damage.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
    if (n - i < 2) return std::nullopt;
    const qsizetype len = qFromBigEndian<quint16>(p + i);
    if (len < 2 || len > n - i) return std::nullopt;
    if (marker == 0xE1 && len - 2 >= kExifHeader && std::equal(p + i + 2, p + i + 2 + kExifHeader, "Exif\0\0"))
      return parseTiff(p + i + 2 + kExifHeader, quint32(len - 2 - kExifHeader));
    i += len;
  }
  return std::nullopt;
}

}  // namespace imaging

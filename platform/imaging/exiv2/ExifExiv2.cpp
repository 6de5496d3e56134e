// The EXIF block written and read by Exiv2: a module of its own
// (liblmimaging_exiv2.so), opened by lmimaging the first time a picture is
// encoded or read, so that programs load Exiv2 only when they need it.
#include "ExifCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <mutex>

// Exiv2 0.27 still hands images around in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace imaging {

namespace {

// One segment's data after its length field; "Exif\0\0" takes 6 of them.
constexpr long kMaxSegmentData = 65533;
constexpr long kExifHeader = 6;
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

// The library reports damage it steps over on stderr; the caller learns of it
// from what comes back. XMP is set up once, before any thread may read.
void setUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

// The library's JPEG reader and writer over bytes in memory. Its own pointer
// type is std::auto_ptr, deprecated: it stays inside this function.
std::unique_ptr<Exiv2::Image> jpegInMemory(const QByteArray& bytes) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Exiv2::BasicIo::AutoPtr io(
      new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size())));
  return std::make_unique<Exiv2::JpegImage>(io, false);
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------- writing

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

// EXIF ASCII is 8-bit text: Latin-1 code points stay, the rest (and NUL,
// which would end the value early) become '?'.
std::string asciiText(const QString& text) {
  std::string b;
  for (char32_t c : text.toUcs4()) {
    if (b.size() >= size_t(kMaxText)) break;
    b.push_back(c == 0 || c > 0xFF ? '?' : char(c));
  }
  return b;
}

// The smallest of 1, 10, 100, 1000 as denominator that holds the value exactly.
Exiv2::URational rational(double v) {
  uint32_t den = 1;
  while (den < 1000 && std::abs(std::round(v * den) - v * den) > 1e-6) den *= 10;
  return {uint32_t(std::llround(v * den)), den};
}

Exiv2::ExifData exifData(const ExifFields& f, const QString& when, const QByteArray& thumbnail) {
  Exiv2::ExifData ed;
  if (!f.description.isEmpty()) ed["Exif.Image.ImageDescription"] = asciiText(f.description);
  const bool dpi = validDpi(f.dpi);
  if (dpi) {
    ed["Exif.Image.XResolution"] = rational(f.dpi);
    ed["Exif.Image.YResolution"] = rational(f.dpi);
    ed["Exif.Image.ResolutionUnit"] = uint16_t(2);  // inches
  }
  if (!f.software.isEmpty()) ed["Exif.Image.Software"] = asciiText(f.software);
  if (!when.isEmpty()) ed["Exif.Image.DateTime"] = when.toStdString();
  // Required in IFD0 of a JPEG file; libjpeg subsamples centred (1).
  ed["Exif.Image.YCbCrPositioning"] = uint16_t(1);
  if (!thumbnail.isEmpty()) {
    Exiv2::ExifThumb thumb(ed);
    const auto* bytes = reinterpret_cast<const Exiv2::byte*>(thumbnail.constData());
    if (dpi)
      thumb.setJpegThumbnail(bytes, long(thumbnail.size()), rational(f.dpi), rational(f.dpi), 2);
    else
      thumb.setJpegThumbnail(bytes, long(thumbnail.size()));
  }
  return ed;
}

// Whether the block keeps every tag within one segment: when it would not,
// the library drops its largest tags (our texts) before a thumbnail of our size.
bool fitsWhole(const Exiv2::ExifData& ed) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, ed);
  if (kExifHeader + long(blob.size()) > kMaxSegmentData) return false;
  Exiv2::ExifData back;
  Exiv2::ExifParser::decode(back, blob.data(), uint32_t(blob.size()));
  return back.count() == ed.count();
}

// ---------------------------------------------------------------- reading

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

const Exiv2::Exifdatum* tag(const Exiv2::ExifData& ed, const char* key, Exiv2::TypeId type) {
  const auto it = ed.findKey(Exiv2::ExifKey(key));
  if (it == ed.end() || it->typeId() != type || it->count() < 1) return nullptr;
  return &*it;
}

// An ASCII value up to its first NUL, as Latin-1.
QString ascii(const Exiv2::ExifData& ed, const char* key) {
  const Exiv2::Exifdatum* d = tag(ed, key, Exiv2::asciiString);
  if (!d) return {};
  std::string s = d->toString();
  s = s.substr(0, s.find('\0'));
  return QString::fromLatin1(s.data(), qsizetype(s.size())).trimmed();
}

ExifFields fieldsOf(const Exiv2::ExifData& ed) {
  ExifFields f;
  f.description = ascii(ed, "Exif.Image.ImageDescription");
  f.software = ascii(ed, "Exif.Image.Software");
  f.dateTime = parseDateTime(ascii(ed, "Exif.Image.DateTime"));
  if (const auto* x = tag(ed, "Exif.Image.XResolution", Exiv2::unsignedRational)) {
    const Exiv2::Rational r = x->toRational(0);
    if (r.second != 0) {
      long unit = 2;  // inches when the tag is missing or unusable
      for (Exiv2::TypeId t : {Exiv2::unsignedShort, Exiv2::unsignedLong})
        if (const auto* u = tag(ed, "Exif.Image.ResolutionUnit", t)) unit = u->toLong(0);
      const double v = double(uint32_t(r.first)) / double(uint32_t(r.second));
      f.dpi = unit == 3 ? v * 2.54 : v;
    }
  }
  const Exiv2::ExifThumbC thumb(ed);
  if (std::string(thumb.mimeType()) == "image/jpeg") {
    const Exiv2::DataBuf data = thumb.copy();
    if (data.size_ > 0)
      f.thumbnail = decodeThumbnail(QByteArray(reinterpret_cast<const char*>(data.pData_), qsizetype(data.size_)));
  }
  return f;
}

QByteArray encodeJpeg(const QImage& image, const ExifFields& fields, const QString& when, int quality) {
  if (image.isNull()) return {};
  QImage img = image;
  if (validDpi(fields.dpi)) {
    const int dpm = qRound(fields.dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
  }
  const QByteArray jpeg = jpegBytes(img, quality);
  if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) return {};
  setUpExiv2();
  try {
    Exiv2::ExifData ed = exifData(fields, when, thumbnailJpeg(image));
    if (!fitsWhole(ed)) ed = exifData(fields, when, {});
    const auto file = jpegInMemory(jpeg);
    file->setByteOrder(Exiv2::littleEndian);
    file->setExifData(ed);
    file->writeMetadata();
    Exiv2::BasicIo& out = file->io();
    out.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = out.read(out.size());
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
  } catch (const Exiv2::AnyError&) {
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<ExifFields> readExif(const QByteArray& jpeg) {
  if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) return std::nullopt;
  setUpExiv2();
  try {
    // Only the JPEG reader: the archive's pictures are JPEG, and a file that
    // claims to be one is not handed to the readers of other formats.
    const auto file = jpegInMemory(jpeg);
    file->readMetadata();
    const Exiv2::ExifData& ed = file->exifData();
    if (ed.empty()) return std::nullopt;
    return fieldsOf(ed);
  } catch (const Exiv2::AnyError&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ExifTags readTags(const QByteArray& jpeg) {
  ExifTags out;
  if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) return out;
  setUpExiv2();
  try {
    const auto file = jpegInMemory(jpeg);
    file->readMetadata();
    for (const Exiv2::Exifdatum& d : file->exifData()) {
      const QString key = QString::fromStdString(d.key());
      QString value;
      switch (d.typeId()) {
        case Exiv2::asciiString: {
          std::string s = d.toString();
          value = QString::fromLatin1(s.substr(0, s.find('\0')).c_str()).trimmed();
          break;
        }
        case Exiv2::unsignedRational:
        case Exiv2::signedRational: {
          const Exiv2::Rational r = d.toRational(0);
          if (r.second != 0)
            value = QString::number(d.typeId() == Exiv2::unsignedRational ? double(uint32_t(r.first)) / double(uint32_t(r.second))
                                                                           : double(r.first) / double(r.second));
          break;
        }
        case Exiv2::unsignedByte:
          if (key.startsWith(QLatin1String("Exif.Image.XP"))) {  // UTF-16, little-endian, NUL-ended
            QByteArray bytes(int(d.size()), Qt::Uninitialized);
            d.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
            value = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
            value = value.left(value.indexOf(QChar(0)) < 0 ? value.size() : value.indexOf(QChar(0))).trimmed();
            break;
          }
          [[fallthrough]];
        default:
          if (d.count() == 1 && d.typeId() != Exiv2::undefined) value = QString::number(qlonglong(d.toLong(0)));
          else value = QString::fromStdString(d.toString()).trimmed();
          break;
      }
      out.insert(key, value);
    }
  } catch (const Exiv2::AnyError&) {
    return {};
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

}  // namespace

}  // namespace imaging

extern "C" __attribute__((visibility("default"))) const imaging::detail::ExifCodec* lmImagingExifCodec() {
  static const imaging::detail::ExifCodec codec{&imaging::encodeJpeg, &imaging::readExif, &imaging::readTags};
  return &codec;
}

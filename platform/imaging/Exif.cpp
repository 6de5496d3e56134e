#include "Exif.h"

#include <QDebug>

#include "ExifCodec.h"
#include "OnDemandLibrary.h"

namespace imaging {

namespace {

// Exiv2 lives in a module of its own, opened by the first picture encoded or
// read: most starts of a program never need it. nullptr (reported once) when
// the module cannot be opened.
const detail::ExifCodec* codec() {
  static const detail::ExifCodec* const c = [] {
    static loader::OnDemandLibrary module("liblmimaging_exiv2.so", loader::OnDemandLibrary::Suite);
    using Entry = const detail::ExifCodec* (*)();
    Entry entry = nullptr;
    const detail::ExifCodec* found = module.resolve("lmImagingExifCodec", entry) ? entry() : nullptr;
    if (!found) qWarning().noquote() << module.error();
    return found;
  }();
  return c;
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
  const detail::ExifCodec* c = codec();
  return c ? c->encodeJpeg(image, fields, FormatExifDateTime(fields.dateTime), quality) : QByteArray();
}

ExifTags ReadExifTags(const QByteArray& jpeg) {
  const detail::ExifCodec* c = codec();
  return c ? c->readTags(jpeg) : ExifTags();
}

std::optional<ExifFields> ReadExif(const QByteArray& jpeg) {
  const detail::ExifCodec* c = codec();
  return c ? c->readExif(jpeg) : std::nullopt;
}

}  // namespace imaging

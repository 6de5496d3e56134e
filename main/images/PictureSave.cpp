/*
 * Encodes a picture completely in memory before anything is written, so a failed encoding never
 * reaches the stored file. SaveOverFile checks that the file is writable, lets EncodeLike choose
 * the format from the extension, and commits the bytes through a QSaveFile. JPEGs for files and
 * for database rows share jpegWithExif, which carries the old EXIF fields over.
 */
#include "PictureSave.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "Exif.h"

namespace imagesave {

namespace {

bool isJpeg(const QString& suffix) {
  return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe");
}

QByteArray jpegWithExif(const QImage& picture, const QByteArray& old) {
  imaging::ExifFields f;
  if (!old.isEmpty())
    if (std::optional<imaging::ExifFields> read = imaging::ReadExif(old)) f = *read;
  // A resolution from the old EXIF block wins; otherwise dots per metre become dpi, rounded: 11811
  // * 0.0254 + 0.5 = 300.4994 gives 300.
  if (f.dpi <= 0 && picture.dotsPerMeterX() > 0) f.dpi = int(picture.dotsPerMeterX() * 0.0254 + 0.5);
  f.thumbnail = QImage();  // made anew from the picture
  QByteArray out = imaging::EncodeJpeg(picture, f, 100);
  if (out.isEmpty()) {  // without the EXIF module: the plain JPEG
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(100);
    if (!w.write(picture)) out.clear();
  }
  return out;
}

}  // namespace

QString ReadOnlyText() { return QStringLiteral("Il File è in sola lettura. Impossibile salvare la variazioni"); }

QByteArray EncodeLike(const QImage& picture, const QString& file) {
  if (picture.isNull()) return {};
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (isJpeg(suffix)) {
    QFile old(file);
    QByteArray before;
    // The EXIF block sits near the start of a JPEG, so at most 4 MiB (4 << 20) are read; an absent
    // file leaves this empty.
    if (old.open(QIODevice::ReadOnly)) before = old.read(4 << 20);
    return jpegWithExif(picture, before);
  }
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, suffix.toLatin1());
  if (!w.canWrite() || !w.write(picture)) return {};
  return out;
}

bool SaveOverFile(const QImage& picture, const QString& file, QString& why) {
  const QFileInfo info(file);
  if (info.exists() && !info.isWritable()) {
    why = ReadOnlyText();
    return false;
  }
  const QByteArray bytes = EncodeLike(picture, file);
  if (bytes.isEmpty()) {
    why = QStringLiteral("Impossibile salvare l'immagine nel formato %1").arg(info.suffix());
    return false;
  }
  QSaveFile out(file);
  // A short write counts as a failure too; without commit() the temporary file is dropped.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    why = QStringLiteral("Impossibile salvare l'immagine %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

QByteArray DatabaseJpeg(const QImage& picture, const QByteArray& old) { return jpegWithExif(picture, old); }

}  // namespace imagesave

#pragma once
// Writing a retouched picture back over its stored file. The file is never
// written in place: the new picture goes to a temporary file beside it, which
// replaces the old one only once it is complete, so a failure midway leaves the
// stored picture as it was.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace imagesave {

// The picture in the format of the file's extension; a JPEG at quality 100 with
// the EXIF block of the old file kept (date, description, software, resolution)
// and its embedded thumbnail made anew from the picture. Empty when the picture
// cannot be encoded in that format.
QByteArray EncodeLike(const QImage& picture, const QString& file);

// Writes the picture over file as above. false with why: a read-only file ("Il
// File è in sola lettura. Impossibile salvare la variazioni"), a picture that
// cannot be encoded, a failed write (the old file kept).
bool SaveOverFile(const QImage& picture, const QString& file, QString& why);

// The picture as the JPEG a database row holds (GRAPHICS), with a fresh EXIF thumbnail.
QByteArray DatabaseJpeg(const QImage& picture, const QByteArray& old);

// The message of a read-only file.
QString ReadOnlyText();

}  // namespace imagesave

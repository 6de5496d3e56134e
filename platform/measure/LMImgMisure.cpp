// The library's entry: the measuring dialog on a picture stream and its
// measurement stream. 0: nothing to save; 1: the measurements changed; 2: the
// picture changed as well (written back as JPEG).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "MisDialog.h"

extern "C" Q_DECL_EXPORT quint16 ShowMisDialog(QWidget* owner, const char16_t* path, QByteArray* picture,
                                               QByteArray* measures, quint16 resx, quint16 resy) {
  QImage image;
  if (picture && !picture->isEmpty()) image.loadFromData(*picture);
  if (image.isNull() && path && *path) image.load(QString::fromUtf16(path));
  if (image.isNull()) return 0;
  const QList<measure::Measure> stored = measure::ParseMeasures(measures ? *measures : QByteArray());
  measure::TMisDialog dlg(image, stored, resx, resy, owner);
  if (dlg.exec() != QDialog::Accepted) return 0;
  quint16 result = 0;
  if (dlg.MeasuresChanged && measures) {
    *measures = measure::WriteMeasures(dlg.Measures);
    result = 1;
  }
  if (dlg.PictureChanged && picture) {
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (dlg.Picture.save(&buf, "JPEG", 90)) {
      *picture = jpeg;
      if (measures && result == 0) *measures = measure::WriteMeasures(dlg.Measures);
      result = 2;
    }
  }
  return result;
}

#pragma once
// Pictures made by tests.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace lmtest {

// A JPEG of w x h pixels in one colour.
inline QByteArray jpegBytes(const QColor& colour, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPG");
  return out;
}

}  // namespace lmtest

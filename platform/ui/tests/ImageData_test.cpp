#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "ImageData.h"
#include "OnDemandLibrary.h"

namespace {

QByteArray encoded(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, format);
  return w.write(img) ? out : QByteArray();
}

QImage sample() {
  QImage img(12, 7, QImage::Format_RGB32);
  img.fill(QColor(10, 120, 200));
  return img;
}

}  // namespace

// The format comes from the header; the picture reads back whole.
TEST(ImageData, FormatFromTheHeader) {
  for (const char* format : {"PNG", "BMP", "JPEG", "ICO", "TIFF", "WEBP"}) {
    SCOPED_TRACE(format);
    const QByteArray bytes = encoded(sample(), format);
    if (bytes.isEmpty()) {
      ADD_FAILURE() << "no writer for " << format;
      continue;
    }
    EXPECT_EQ(ui::ImageDataFormat(bytes), QByteArray(format));
    QImage img;
    ASSERT_TRUE(ui::LoadImageData(img, bytes));
    EXPECT_EQ(img.size(), QSize(12, 7));
  }
  EXPECT_EQ(ui::ImageDataFormat("GIF89a\x01\x00"), QByteArray("GIF"));
}

// Data without a known header still goes to Qt's own detection (XPM is text);
// what nothing reads gives a null image, as QImage::loadFromData does.
TEST(ImageData, UnknownHeadersAndDamage) {
  const QByteArray xpm = encoded(sample(), "XPM");
  ASSERT_FALSE(xpm.isEmpty());
  EXPECT_TRUE(ui::ImageDataFormat(xpm).isEmpty());
  QImage img;
  EXPECT_TRUE(ui::LoadImageData(img, xpm));
  EXPECT_EQ(img.size(), QSize(12, 7));

  for (const QByteArray& bad : {QByteArray(), QByteArray("BM"), QByteArray("\x89PNG\r\n\x1a\n broken", 15),
                                QByteArray("nessuna immagine")}) {
    QImage old = sample();
    EXPECT_FALSE(ui::LoadImageData(old, bad)) << bad.toHex().toStdString();
    EXPECT_TRUE(old.isNull());
  }
}

// A PNG (the suite's own icons and symbols) is read without loading any image
// plug-in; a JPEG loads its own reader only.
TEST(ImageData, OnlyTheNeededReaderIsLoaded) {
  // Written by hand: Qt's own writer would load every plug-in itself.
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg==");
  QImage img;
  ASSERT_TRUE(ui::LoadImageData(img, png));
  EXPECT_EQ(img.pixelColor(2, 1), QColor(Qt::red));
  for (const char* plugin : {"libqjpeg.so", "libqgif.so", "libqtiff.so", "libqwebp.so", "libqsvg.so", "libqico.so"})
    EXPECT_FALSE(loader::OnDemandLibrary::isMapped(plugin)) << plugin;
}

// Writing a retouched picture over its stored file: the new picture replaces the
// old one whole, and every failure (a read-only file, a format that cannot be
// written, a write that stops midway) leaves the old file byte for byte and no
// temporary file beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "Exif.h"
#include "PictureSave.h"
#include "TestSupport.h"

namespace {

QByteArray bytesOf(const QString& f) {
  QFile file(f);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage noise(int w, int h) {
  QImage i(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) i.setPixel(x, y, rng.generate() | 0xff000000u);
  return i;
}

QImage plain(QColor c) {
  QImage i(64, 48, QImage::Format_RGB32);
  i.fill(c);
  return i;
}

class PictureSave : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString stored(const char* name, const QImage& picture) {
    const QString f = tmp.file(name);
    EXPECT_TRUE(picture.save(f));
    return f;
  }
  QStringList folder() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(PictureSave, TheNewPictureReplacesTheOldOneWhole) {
  for (const char* name : {"a.jpg", "b.png", "c.bmp", "d.JPEG"}) {
    const QString f = stored(name, plain(Qt::red));
    QString why;
    ASSERT_TRUE(imagesave::SaveOverFile(plain(Qt::blue), f, why)) << name << " " << why.toStdString();
    const QImage back(f);
    ASSERT_FALSE(back.isNull()) << name;
    EXPECT_LT(qAbs(qBlue(back.pixel(10, 10)) - 255), 8) << name;
    EXPECT_LT(qRed(back.pixel(10, 10)), 8) << name;
  }
  EXPECT_EQ(folder().size(), 4) << folder().join(' ').toStdString();
}

TEST_F(PictureSave, AJpegKeepsItsExifAndGetsAThumbnailOfTheNewPicture) {
  imaging::ExifFields f;
  f.description = QStringLiteral("Panoramica");
  f.dpi = 300;
  const QString file = tmp.file("pano.jpg");
  const QByteArray jpeg = imaging::EncodeJpeg(plain(Qt::red), f, 90);
  if (jpeg.isEmpty()) GTEST_SKIP() << "no EXIF module";
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(jpeg);
  }
  QString why;
  ASSERT_TRUE(imagesave::SaveOverFile(plain(Qt::green), file, why)) << why.toStdString();
  const std::optional<imaging::ExifFields> read = imaging::ReadExif(bytesOf(file));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->description, "Panoramica");
  EXPECT_EQ(read->dpi, 300);
  ASSERT_FALSE(read->thumbnail.isNull());
  const QRgb t = read->thumbnail.pixel(read->thumbnail.width() / 2, read->thumbnail.height() / 2);
  EXPECT_GT(qGreen(t), 200);
  EXPECT_LT(qRed(t), 60);
}

TEST_F(PictureSave, EveryFailureLeavesTheOldFileAsItWas) {
  // A format that cannot be written.
  {
    const QString f = tmp.file("scan.xyz");
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("old bytes");
    out.close();
    QString why;
    EXPECT_FALSE(imagesave::SaveOverFile(plain(Qt::blue), f, why));
    EXPECT_TRUE(why.contains("xyz")) << why.toStdString();
    EXPECT_EQ(bytesOf(f), "old bytes");
  }
  // A read-only file (the superuser may write it anyway: then only the message is not checked).
  {
    const QString f = stored("ro.png", plain(Qt::red));
    const QByteArray before = bytesOf(f);
    QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup);
    QString why;
    const bool saved = imagesave::SaveOverFile(plain(Qt::blue), f, why);
    if (geteuid() != 0) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(why, imagesave::ReadOnlyText());
      EXPECT_EQ(bytesOf(f), before);
    }
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
  }
  // A write that stops midway (the file size limit: the disk full of a real case).
  {
    const QString f = stored("big.png", plain(Qt::red));
    const QByteArray before = bytesOf(f);
    const QImage picture = noise(600, 400);  // about 1 MB as PNG
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString why;
    const bool saved = imagesave::SaveOverFile(picture, f, why);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(bytesOf(f), before);
  }
  EXPECT_EQ(folder(), (QStringList{"big.png", "ro.png", "scan.xyz"}));
}

}  // namespace

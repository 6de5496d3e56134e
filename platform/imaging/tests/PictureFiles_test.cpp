// The picture file routines on sound and damaged data: JFIF and BMP resolution,
// the JPEG frame header walk, the decoding scale, fitting, the filters, the
// conversion of any picture into a JPEG stream and the extension tests.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "Exif.h"
#include "LmError.h"
#include "PictureFiles.h"

namespace {

// Encodes through an in-memory buffer, so a test can cut or patch the bytes without a file. The
// picture's dots per metre go into the stream with it, which is how withDpi() reaches the encoded
// header; a quality of -1 leaves the choice to Qt.
QByteArray encode(const QImage& img, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format, quality);
  return out;
}
QImage solid(int w, int h, const QColor& c = Qt::darkGreen) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}
// Qt stores resolution as whole dots per metre, so 300 dpi becomes 300 / 0.0254 = 11811 after
// rounding. Readers must round on the way back to get 300 again.
QImage withDpi(QImage img, int dpi) {
  img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
  return img;
}
// A JPEG whose first segment is an EXIF block (no JFIF header): SOI, APP1, rest.
QByteArray cameraJpeg() {
  // A segment's length counts its own two bytes but not the marker. The next segment therefore
  // starts at 2 (SOI) + 2 (marker) + length, which is 20 for a JFIF block of length 16.
  const QByteArray plain = encode(solid(32, 16), "JPG");
  // drop Qt's APP0 (at 2, length at 4..5)
  const int app0 = 2 + 2 + qFromBigEndian<quint16>(plain.constData() + 4);
  // The length 0x0010 covers itself (2), the identifier with its two zeros (6) and an 8-byte TIFF
  // header; with the marker that makes 18 bytes. The literal is split because the E of Exif would
  // otherwise be read as another hex digit of \x10, and the explicit size keeps the embedded
  // zeros.
  QByteArray exif("\xFF\xE1\x00\x10""Exif\x00\x00II*\x00\x08\x00\x00\x00", 18);
  return plain.left(2) + exif + plain.mid(app0);
}

TEST(PictureFiles, JfifResolutionReadAndWritten) {
  const QByteArray jpeg = encode(withDpi(solid(20, 10), 300), "JPG");
  int x = -1, y = -1;
  EXPECT_EQ(imaging::GetJpegFileDpi(jpeg.left(50), x, y), 300);
  EXPECT_EQ(y, 300);
  // No identifier within 50 bytes, short or empty data: 0, values left alone.
  for (const QByteArray& bad : {cameraJpeg(), QByteArray("\xFF\xD8JFIF", 6), QByteArray()}) {
    // -7 is no possible resolution, so finding it again afterwards shows that the failing call did
    // not write to its output.
    x = y = -7;
    EXPECT_EQ(imaging::GetJpegFileDpi(bad, x, y), 0);
    EXPECT_EQ(x, -7);
  }
  QByteArray w = jpeg;
  ASSERT_TRUE(imaging::SetJpegStreamDpi(w, 72, 96));
  // An existing JFIF segment has its density overwritten in place, so the stream keeps its length.
  EXPECT_EQ(w.size(), jpeg.size());
  EXPECT_EQ(imaging::GetJpegFileDpi(w, x, y), 72);
  EXPECT_EQ(y, 96);
  // A camera file: a JFIF segment is inserted, the EXIF block stays whole.
  QByteArray cam = cameraJpeg();
  ASSERT_TRUE(imaging::SetJpegStreamDpi(cam, 150, 150));
  // The inserted JFIF segment is 18 bytes, a 2-byte marker and a length of 16. With the SOI before
  // it, the EXIF block moves to offset 20, where the check below looks for it.
  EXPECT_EQ(cam.size(), cameraJpeg().size() + 18);
  EXPECT_EQ(imaging::GetJpegFileDpi(cam, x, y), 150);
  EXPECT_TRUE(cam.mid(20).startsWith(QByteArray("\xFF\xE1\x00\x10""Exif", 8)));
  EXPECT_FALSE(QImage::fromData(cam).isNull());
  QByteArray notJpeg("GIF89a....");
  EXPECT_FALSE(imaging::SetJpegStreamDpi(notJpeg, 1, 1));
  EXPECT_EQ(notJpeg, "GIF89a....");
}

// A file's density written in place: only the density bytes change; a file that is
// no JPEG, or is missing, is reported and left as it was.
TEST(PictureFiles, JpegFileDensityWrittenInPlace) {
  QTemporaryDir dir;
  const QByteArray cam = cameraJpeg();
  const QString jpg = dir.filePath("rx.jpg"), png = dir.filePath("rx.png");
  // Each QFile closes at the end of its turn, so the bytes are on disk before the functions under
  // test open the same path.
  for (auto [path, bytes] : {std::pair{jpg, cam}, {png, encode(solid(4, 4), "PNG")}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QString why;
  ASSERT_TRUE(imaging::WriteJpegFileDpi(jpg, 300, 200, &why)) << why.toStdString();
  // The stream routine serves as the reference: file and memory versions must agree byte for byte.
  // The camera file has no JFIF segment at first, so the expected bytes include the inserted one.
  QByteArray expected = cam;
  imaging::SetJpegStreamDpi(expected, 300, 200);
  QFile f(jpg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), expected);
  int x = 0, y = 0;
  EXPECT_EQ(imaging::ReadJpegFileDpi(jpg, x, y), 300);
  EXPECT_EQ(y, 200);

  const QByteArray pngBytes = encode(solid(4, 4), "PNG");
  EXPECT_FALSE(imaging::WriteJpegFileDpi(png, 300, 300, &why));
  EXPECT_FALSE(why.isEmpty());
  QFile p(png);
  ASSERT_TRUE(p.open(QIODevice::ReadOnly));
  EXPECT_EQ(p.readAll(), pngBytes);
  EXPECT_FALSE(imaging::WriteJpegFileDpi(dir.filePath("gone.jpg"), 300, 300, &why));
  EXPECT_FALSE(QFile::exists(dir.filePath("gone.jpg")));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}

TEST(PictureFiles, BmpResolutionKeepsSixteenBits) {
  QByteArray bmp = encode(withDpi(solid(4, 4), 200), "BMP");
  EXPECT_EQ(imaging::BmpGraphicDpi(bmp), 200);
  // Offset 38 is the horizontal pixels-per-metre field of a BMP header. 70000 & 0xFFFF is 4464,
  // and 4464 / 39.370079 rounds to 113 dpi.
  qToLittleEndian<quint32>(70000u, bmp.data() + 38);  // above 65535: the low half only
  EXPECT_EQ(imaging::BmpGraphicDpi(bmp), int(std::lround((70000 & 0xFFFF) / 39.370079)));
  // 39 bytes end just inside the four-byte field at 38, so there is no whole value to read and the
  // answer is 0.
  EXPECT_EQ(imaging::BmpGraphicDpi(bmp.left(39)), 0);
}

TEST(PictureFiles, FrameHeaderOfSoundAndDamagedJpegs) {
  const QByteArray base = encode(solid(321, 123), "JPG");
  QByteArray progressive = base;
  const int sof = progressive.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  // 0xC2 marks a progressive frame. Only the marker changes, which is enough because the data is
  // never decoded here, just walked up to the frame header.
  progressive[sof + 1] = char(0xC2);
  QByteArray filled = base;
  filled.insert(2, QByteArray("\xFF\xFF", 2));  // fill bytes before a marker
  QByteArray hugeLength = base;
  // Bytes 4 and 5 are the big-endian length of the first segment; 0xFFF0 is 65520, far beyond the
  // end of this small picture.
  hugeLength[4] = char(0xFF);  // APP0 claims 65k: walks off the end
  hugeLength[5] = char(0xF0);
  struct Case {
    const char* name;
    QByteArray data;
    bool ok;
  } cases[] = {{"sound", base, true},
               {"progressive", progressive, true},
               {"fill bytes", filled, true},
               {"exif first", cameraJpeg(), true},
               {"cut before frame", base.left(sof), false},
               {"segment past end", hugeLength, false},
               {"zero length", QByteArray("\xFF\xD8\xFF\xE0\x00\x00\x00\x00\x00\x00\x00", 11), false},
               {"not jpeg", QByteArray("\x89PNG\r\n\x1a\n........", 16), false},
               {"tiny", QByteArray("\xFF\xD8", 2), false}};
  // The zero-length case matters for the walk itself: a length below 2 cannot even cover its own
  // field, so it has to end in a refusal and not in a step that makes no progress.
  for (const Case& c : cases) {
    int w = 0, h = 0, bits = 0;
    EXPECT_EQ(imaging::ReadJpegDimensions(c.data, w, h, bits), c.ok) << c.name;
    // The camera picture measures 32 x 16, so only its success is checked. For the others, 24 bits
    // are 8 per sample times three components.
    if (c.ok && std::string(c.name) != "exif first") {
      EXPECT_EQ(w, 321) << c.name;
      EXPECT_EQ(h, 123) << c.name;
      EXPECT_EQ(bits, 24) << c.name;
    }
  }
}

// The divisor is the largest of 8, 4, 2 and 1 that leaves the width strictly above the wanted
// side. 4000 / 8 = 500 serves a side of 499 but not one of 500, which falls back to 4. A side of 0
// means no reduction.
TEST(PictureFiles, DecodingScaleAndScaledLoads) {
  struct Case {
    int width, side, scale;
  } cases[] = {{4000, 100, 8}, {4000, 499, 8}, {4000, 500, 4}, {4000, 1000, 2}, {4000, 2000, 1}, {100, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(imaging::JpegDecodeScale(c.width, c.side), c.scale) << c.width << " " << c.side;
  QTemporaryDir dir;
  const QString big = dir.filePath("big.jpg");
  QFile f(big);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(encode(solid(1600, 800), "JPG"));
  f.close();
  EXPECT_EQ(imaging::LoadJpegScaled(big, 150).size(), QSize(200, 100));  // one eighth
  // Half of 1600 is exactly 800, not above it, so the picture comes at full size. LoadJpegScaled()
  // therefore returns at least the side asked for, while the calls below go on to the exact fit.
  EXPECT_EQ(imaging::LoadJpegScaled(big, 800).size(), QSize(1600, 800));
  EXPECT_TRUE(imaging::LoadJpegScaled(dir.filePath("manca.jpg"), 10).isNull());
  const QByteArray stream = imaging::LoadScaledJpegStream(big, QSizeF(100, 100));
  EXPECT_EQ(QImage::fromData(stream).size(), QSize(100, 50));
  bool ok = false;
  EXPECT_EQ(imaging::LoadPictureFitted(big, ok, nullptr, QSizeF(50, 50)).size(), QSize(50, 25));
  EXPECT_TRUE(ok);
  imaging::LoadPictureFitted(dir.filePath("manca.jpg"), ok, nullptr, QSizeF(50, 50));
  EXPECT_FALSE(ok);
  // With an empty path the picture comes from the bytes passed by pointer; undecodable bytes must
  // clear ok, which is still worth testing after an earlier success.
  const QByteArray junk("nonsense");
  imaging::LoadPictureFitted({}, ok, &junk, QSizeF(50, 50));
  EXPECT_FALSE(ok);
}

// The smaller of the two ratios wins: 400 x 300 in 200 x 100 gives 0.5 and 0.333, so the result is
// 133.333 x 100. A picture smaller than the box is not enlarged, and a side never drops below 1,
// as with 1000 x 1, whose height would otherwise be 0.01.
TEST(PictureFiles, FitSizeInBox) {
  struct Case {
    QSizeF size, box, fit;
  } cases[] = {{{400, 200}, {100, 100}, {100, 50}},  {{100, 400}, {200, 100}, {25, 100}},  // wider box, lower
               {{50, 20}, {100, 100}, {50, 20}},     {{1000, 1}, {10, 10}, {10, 1}},
               {{400, 300}, {200, 100}, {133.333, 100}}};
  for (const Case& c : cases) {
    const QSizeF r = imaging::FitSizeInBox(c.size, c.box);
    EXPECT_NEAR(r.width(), c.fit.width(), 0.01);
    EXPECT_NEAR(r.height(), c.fit.height(), 0.01);
  }
}

// Every filter gives the size asked; the smoothing ones keep a flat colour flat
// and average a fine pattern instead of picking pixels.
TEST(PictureFiles, Resamplers) {
  QImage checker(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  for (auto f : {imaging::Resampler::Draft, imaging::Resampler::Linear, imaging::Resampler::Triangle,
                 imaging::Resampler::Lanczos3}) {
    const QImage flat = imaging::Resample(solid(90, 30, QColor(10, 200, 30)), QSize(80, 27), f);
    ASSERT_EQ(flat.size(), QSize(80, 27));
    EXPECT_EQ(flat.pixel(40, 13) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF) << int(f);
    const QImage up = imaging::Resample(solid(10, 5), QSize(80, 40), f);  // enlarged too
    EXPECT_EQ(up.size(), QSize(80, 40));
  }
  // Going from 64 to 16, each target pixel covers 4 x 4 source pixels, eight white and eight
  // black, so the mean is about 128. Draft and Linear are left out because picking single pixels
  // could give pure black or white.
  for (auto f : {imaging::Resampler::Triangle, imaging::Resampler::Lanczos3}) {
    const QImage grey = imaging::Resample(checker, QSize(16, 16), f);
    EXPECT_NEAR(qGray(grey.pixel(8, 8)), 128, 12) << int(f);
  }
  EXPECT_TRUE(imaging::Resample(QImage(), QSize(1, 1), imaging::Resampler::Triangle).isNull());
}

TEST(PictureFiles, AnyPictureAsAJpegStream) {
  QTemporaryDir dir;
  // The local QFile is destroyed on return, so the data is flushed before the caller hands the
  // path to the loader.
  auto file = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return dir.filePath(name);
  };
  const QByteArray jpeg = encode(withDpi(solid(40, 20), 240), "JPG");
  EXPECT_EQ(imaging::LoadPictureAsJpegStream(file("a.jpg", jpeg)), jpeg);  // unchanged
  int x = 0, y = 0;
  const QByteArray fromBmp = imaging::LoadPictureAsJpegStream(file("b.bmp", encode(withDpi(solid(40, 20), 180), "BMP")));
  EXPECT_EQ(imaging::GetJpegFileDpi(fromBmp, x, y), 180);
  EXPECT_EQ(QImage::fromData(fromBmp, "JPG").size(), QSize(40, 20));
  const QByteArray fromPng = imaging::LoadPictureAsJpegStream(file("c.png", encode(withDpi(solid(40, 20), 180), "PNG")));
  EXPECT_EQ(imaging::GetJpegFileDpi(fromPng, x, y), 0);  // other kinds carry 0
  EXPECT_THROW(imaging::LoadPictureAsJpegStream(file("d.jpg", "no picture")), lm::Error);
  EXPECT_THROW(imaging::LoadPictureAsJpegStream(dir.filePath("manca.png")), lm::Error);
  // A JPEG cut short decodes to a half-grey picture: refused, with its own reason.
  try {
    // The cut takes the end-of-image marker and the tail of the scan but leaves the headers
    // intact, so a check of the header alone would let this stream through.
    imaging::LoadPictureAsJpegStream(file("e.jpg", jpeg.left(jpeg.size() - 40)));
    ADD_FAILURE() << "a truncated JPEG was taken";
  } catch (const lm::Error& e) {
    EXPECT_TRUE(e.message().contains("troncata")) << e.message().toStdString();
  }
  QByteArray s = jpeg;
  // The stream is replaced in place: 40 x 20 fitted into 10 x 10 becomes 10 x 5.
  imaging::ResampleJpegStream(s, QSizeF(10, 10));
  EXPECT_EQ(QImage::fromData(s).size(), QSize(10, 5));
}

// Completeness depends on an end marker (FF D9) found after the start of scan (FF DA). Bytes
// following that end marker do no harm, and data that is no JPEG counts as complete, since the
// question does not apply to it.
TEST(PictureFiles, AJpegIsCompleteWhenItsImageEndsAfterItsScan) {
  const QByteArray jpeg = encode(solid(40, 20), "JPG");
  const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_GT(scan, 0);
  // An end-of-image marker before the scan (an embedded thumbnail's) does not count.
  QByteArray thumbnailEndFirst = jpeg.left(scan) + QByteArray("\xFF\xD9", 2) + jpeg.mid(scan);
  const struct {
    const char* name;
    QByteArray data;
    bool complete;
  } cases[] = {
      {"whole", jpeg, true},
      {"padding after the end", jpeg + QByteArray(16, '\0'), true},
      {"cut in the scan", jpeg.left(scan + (jpeg.size() - scan) / 2), false},
      {"last marker byte missing", jpeg.chopped(1), false},
      {"cut before the scan", jpeg.left(scan), false},
      {"end only before the scan", thumbnailEndFirst.left(scan + 2 + (jpeg.size() - scan) / 2), false},
      {"not a JPEG", encode(solid(4, 4), "PNG"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(imaging::JpegComplete(c.data), c.complete) << c.name;
}

// Case is ignored and only the last extension counts, so a.jpg.txt is neither kind. A .png is not
// an image file for this test, although LoadPictureAsJpegStream() does load one.
TEST(PictureFiles, FileKinds) {
  struct Case {
    const char* name;
    bool video, image;
  } cases[] = {{"a.AVI", true, false}, {"a.mp4", true, false}, {"a.mpeg", true, false}, {"a.JPG", false, true},
               {"a.jpeg", false, true}, {"a.tif", false, true}, {"a.tiff", false, true}, {"a.bmp", false, true},
               {"a.png", false, false}, {"a", false, false},     {"a.jpg.txt", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(imaging::IsVideoFile(c.name), c.video) << c.name;
    EXPECT_EQ(imaging::IsImageFile(c.name), c.image) << c.name;
  }
}

}  // namespace

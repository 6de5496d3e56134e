// The thumbnail picture routines: sizes as text, fitting, the thumbnail from a
// file or a stream, placeholders and failures.
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ThumbPictures.h"

namespace {

// Feeds the thumbnail routines with plain-coloured pictures that this helper builds in memory,
// saved to a temporary directory or a buffer. MakeThumbnailPicture reports through its reference
// arguments, so the tests preset target, flag and resolutions and then look at what the call
// changed. A 7 x 7 target marks "left alone", as no successful case yields that size. The
// placeholder path for videos is shared state, which the video test swaps and puts back.
QImage picture(int w, int h, const QColor& c = Qt::darkCyan) {
  QImage i(w, h, QImage::Format_ARGB32);
  i.fill(c);
  return i;
}

TEST(ThumbPictures, FormatsByteSizes) {
  // Units step by 1000 and the unit is chosen before rounding: 999999 is still below a million, so
  // 999.999 prints as "1000,0 KB". Below 1000 the text is already in KB, 0.999 rounding to "1,0
  // KB", and zero gives no text.
  const std::pair<qint32, const char*> cases[] = {{0, ""},
                                                  {999, "1,0 KB"},
                                                  {1500, "1,5 KB"},
                                                  {999999, "1000,0 KB"},
                                                  {1000000, "1,0 MB"},
                                                  {1500000, "1,5 MB"},
                                                  {2000000000, "2,0 GB"}};
  for (const auto& [size, text] : cases) {
    // Old text in the output shows that size 0 really empties it.
    QString out = QStringLiteral("old");
    FormatByteSize(size, out);
    EXPECT_EQ(out, QString::fromUtf8(text)) << size;
  }
}

TEST(ThumbPictures, FitsIntoSquare) {
  struct Case {
    QSize in;
    int edge;
    QSize out;
  };
  // The longer side becomes the edge and the other follows: 4000 x 3000 gives 3000 * 120 / 4000 =
  // 90. Pictures already inside the square are not enlarged. For 5000 x 10 the short side would be
  // 0.24 and is raised to 1.
  const Case cases[] = {{{4000, 3000}, 120, {120, 90}}, {{3000, 4000}, 120, {90, 120}}, {{100, 50}, 120, {100, 50}},
                        {{120, 120}, 120, {120, 120}},   {{5000, 10}, 120, {120, 1}},    // never below 1
                        {{250, 100}, 100, {100, 40}},    {{300, 125}, 120, {120, 50}},
                        {{240, 5}, 120, {120, 2}}};  // 2.5 goes to the even 2
  for (const Case& c : cases) EXPECT_EQ(FitIntoSquare(c.in, c.edge), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(ThumbPictures, MakesThumbnailsFromFilesAndStreams) {
  lmtest::TempDir tmp;
  const QString big = tmp.file("big.jpg"), small = tmp.file("small.png"), broken = tmp.file("broken.jpg");
  ASSERT_TRUE(picture(4000, 3000).save(big, "JPEG"));
  ASSERT_TRUE(picture(100, 60, Qt::red).save(small, "PNG"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file exists but cannot be decoded, a different failure from the missing file in the table.
  f.write("not a picture");
  f.close();

  struct Case {
    QString file;
    bool loaded;
    QSize target, picture;
  };
  // In the failing rows the last column is not compared; only the untouched 7 x 7 target and the
  // flag count.
  const Case cases[] = {{big, true, {120, 90}, {4000, 3000}},
                        {small, true, {100, 60}, {100, 60}},  // small: copied at its size
                        {tmp.file("missing.jpg"), false, {7, 7}, {0, 0}},
                        {broken, false, {7, 7}, {0, 0}}};
  for (const Case& c : cases) {
    QImage target = picture(7, 7);
    bool loaded = true;
    // The pair 0 and 1 must come back as 96 and 72, so ry is replaced although it is not zero
    // itself. The 300 x 300 pair further down has to survive.
    quint16 rx = 0, ry = 1;
    QSize size;
    MakeThumbnailPicture(target, c.file, loaded, rx, ry, nullptr, 120, true, size);
    EXPECT_EQ(loaded, c.loaded) << c.file.toStdString();
    EXPECT_EQ(target.size(), c.target) << c.file.toStdString();
    if (c.loaded) {
      EXPECT_EQ(size, c.picture);
      EXPECT_EQ(rx, 96);
      EXPECT_EQ(ry, 72);
    }
  }
  // A picture at 120 x 120 is copied pixel for pixel.
  const QString exact = tmp.file("exact.png");
  QImage pattern = picture(120, 120);
  // One red pixel on a plain ground would be smeared or moved by any resampling. PNG is lossless,
  // so the colour can be compared exactly.
  pattern.setPixel(3, 4, qRgb(255, 0, 0));
  ASSERT_TRUE(pattern.save(exact, "PNG"));
  QImage target;
  bool loaded = false;
  quint16 rx = 300, ry = 300;
  QSize size;
  MakeThumbnailPicture(target, exact, loaded, rx, ry, nullptr, 120, true, size);
  EXPECT_EQ(target.pixel(3, 4), qRgb(255, 0, 0));
  EXPECT_EQ(rx, 300);

  // Streams: a JPEG is read; a stream that is no picture leaves the target alone.
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  picture(300, 150).save(&out, "JPEG");
  QBuffer in(&jpeg);
  in.open(QIODevice::ReadOnly);
  // Starting at byte 10, past the JPEG header's first bytes, the load succeeds only if the routine
  // does not rely on the stream's current position.
  in.seek(10);
  target = picture(7, 7);
  MakeThumbnailPicture(target, QString(), loaded, rx, ry, &in, 120, true, size);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(target.size(), QSize(120, 60));
  QByteArray junk("junk");
  QBuffer bad(&junk);
  bad.open(QIODevice::ReadOnly);
  target = picture(7, 7);
  // The flag is still true from the JPEG before, so this call itself has to set it to false.
  MakeThumbnailPicture(target, QString(), loaded, rx, ry, &bad, 120, true, size);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(target.size(), QSize(7, 7));
}

TEST(ThumbPictures, VideoGivesThePlaceholderAtItsOwnSize) {
  lmtest::TempDir tmp;
  // The content is no video at all, so the name must decide, and the upper-case extension has to
  // be recognised too.
  const QString video = tmp.file("visita.MP4");
  QFile f(video);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("frames");
  f.close();
  QImage target;
  bool loaded = true;
  quint16 rx = 0, ry = 0;
  QSize size;
  // Without the main program's resource nothing is shown.
  MakeThumbnailPicture(target, video, loaded, rx, ry, nullptr, 120, true, size);
  EXPECT_FALSE(loaded);
  // With it, the placeholder at its own size (no fitting).
  const QString placeholder = tmp.file("ICONA_AVI");
  // The name has no extension from which save could take the format, so it is given. At 200 x 150
  // the picture exceeds the edge of 120, which makes a fitted result (120 x 90) easy to tell
  // apart.
  ASSERT_TRUE(picture(200, 150).save(placeholder, "JPEG"));
  const QString saved = VideoPlaceholder();
  VideoPlaceholder() = placeholder;
  MakeThumbnailPicture(target, video, loaded, rx, ry, nullptr, 120, true, size);
  // Restored before the expectations, so later tests find the old path whatever they report.
  VideoPlaceholder() = saved;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(target.size(), QSize(200, 150));
}

TEST(ThumbPictures, NamesTypesAndDrawsTheirIcons) {
  TShFileInfo info;
  // Neither path is created by the test: type name and icon have to come from the file name alone.
  GetShellFileInfo(QStringLiteral("/nowhere/lastra.png"), info);
  EXPECT_GE(info.iIcon, 0);
  EXPECT_FALSE(info.szTypeName.isEmpty());
  TShFileInfo again;
  GetShellFileInfo(QStringLiteral("/other/foto.png"), again);
  EXPECT_EQ(again.iIcon, info.iIcon);  // one index per type
}

}  // namespace

/*
 * Pictures are encoded with EXIF fields and read back, and the raw bytes are checked as well, so
 * that a writer and reader sharing the same mistake do not pass. The small helpers find the TIFF
 * structure, walk its directories and patch single numbers; they work on the little-endian blocks
 * that EncodeJpeg writes. The damage test uses them to spoil copies of one good file, while
 * another test builds a big-endian block by hand. Positions inside a block count from the TIFF
 * start, not from the start of the file.
 */
#include "Exif.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "OnDemandLibrary.h"

namespace {

using imaging::EncodeJpeg;
using imaging::ExifFields;
using imaging::ReadExif;

// Left half red, right half blue: a thumbnail made from something else shows it.
QImage twoColours(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::blue);
  // The temporary painter is destroyed at the end of this statement, so painting has finished
  // before the image is returned.
  QPainter(&img).fillRect(0, 0, w / 2, h, Qt::red);
  return img;
}

ExifFields sample() {
  // The month, day and time have single digits to show that no zeros are padded in, and the
  // accented letter is in Latin-1, so it must survive the round trip.
  ExifFields f;
  f.dateTime = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 1));
  f.software = "Lumetra Sql";
  f.description = "Scansione da Scanner è";
  f.dpi = 300;
  return f;
}

QImage decode(const QByteArray& jpeg) {
  QBuffer buf;
  buf.setData(jpeg);
  buf.open(QIODevice::ReadOnly);
  return QImageReader(&buf).read();
}

// Where the TIFF structure of the EXIF block starts.
qsizetype tiffStart(const QByteArray& jpeg) {
  // The length is given because the identifier ends in two NUL bytes, which a plain string
  // conversion would drop. Counting back from the result, the identifier starts at -6, the segment
  // length at -8 and the marker at -10.
  const qsizetype at = jpeg.indexOf(QByteArray("Exif\0\0", 6));
  return at < 0 ? -1 : at + 6;
}

// The caller must make sure that the whole number lies within the data, here and in the three
// helpers below.
quint16 rd16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 rd32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
// The non-const data() detaches a shared QByteArray first, so patching a copy leaves the original
// bytes as they were.
void wr16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void wr32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// A directory is a 2-byte count followed by 12-byte entries, each starting with its tag. For the
// directory at 8, the second entry is at t + 8 + 2 + 12 = t + 22.
std::vector<quint16> tagsOf(const QByteArray& jpeg, qsizetype t, quint32 ifd) {
  std::vector<quint16> tags;
  for (int i = 0; i < rd16(jpeg, t + ifd); ++i) tags.push_back(rd16(jpeg, t + ifd + 2 + 12 * i));
  return tags;
}

// File position of the 12-byte entry of `tag` in the IFD at `ifd` (relative to the TIFF start).
qsizetype entryOf(const QByteArray& jpeg, qsizetype t, quint32 ifd, quint16 tag) {
  // Within the entry found, the count is at +4 and the value or its offset at +8; the damage cases
  // patch those two places.
  for (int i = 0; i < rd16(jpeg, t + ifd); ++i)
    if (rd16(jpeg, t + ifd + 2 + 12 * i) == tag) return t + ifd + 2 + 12 * i;
  return -1;
}

// IFD0 is taken to start at offset 8, and the link to the next directory follows its last entry.
// With seven entries the link is at 8 + 2 + 84 = 94 from the TIFF start.
quint32 ifd1Of(const QByteArray& jpeg, qsizetype t) { return rd32(jpeg, t + 8 + 2 + 12 * rd16(jpeg, t + 8)); }

TEST(Exif, RoundTripOfFieldsThumbnailAndTheImageItself) {
  // Exiv2 and the module over it are opened by the first picture, not with the program.
  EXPECT_FALSE(loader::OnDemandLibrary::isMapped("libexiv2.so"));
  const QByteArray jpeg = EncodeJpeg(twoColours(640, 480), sample(), 90);
  ASSERT_FALSE(jpeg.isEmpty());
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("liblmimaging_exiv2.so"));
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("libexiv2.so"));

  const auto f = ReadExif(jpeg);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->dateTime, sample().dateTime);
  EXPECT_EQ(f->software, "Lumetra Sql");
  EXPECT_EQ(f->description, "Scansione da Scanner è");
  EXPECT_DOUBLE_EQ(f->dpi, 300);
  // The longer side is brought to 160, so 640 x 480 is divided by 4.
  ASSERT_EQ(f->thumbnail.size(), QSize(160, 120));
  // One sample in each half shows that the thumbnail was made from this picture. A threshold is
  // used because scaling and compression may shift the colours.
  EXPECT_GT(qRed(f->thumbnail.pixel(20, 60)), 200);
  EXPECT_GT(qBlue(f->thumbnail.pixel(140, 60)), 200);

  // The layout other readers expect: JFIF first, then the block; sorted IFD0,
  // date-time as written (no leading zeros) and NUL-terminated.
  EXPECT_EQ(jpeg.mid(2, 2), QByteArray("\xFF\xE0", 2));
  const qsizetype t = tiffStart(jpeg);
  ASSERT_GT(t, 0);
  // Marker, length and identifier take 2 + 2 + 6 = 10 bytes before the TIFF start.
  EXPECT_EQ(jpeg.mid(t - 10, 2), QByteArray("\xFF\xE1", 2));
  EXPECT_EQ(jpeg.mid(t, 8), QByteArray("II*\0\x08\0\0\0", 8));
  // TIFF wants the entries in ascending tag order. These are description, X and Y resolution,
  // resolution unit, software, date-time and YCbCr positioning.
  EXPECT_EQ(tagsOf(jpeg, t, 8), (std::vector<quint16>{0x010E, 0x011A, 0x011B, 0x0128, 0x0131, 0x0132, 0x0213}));
  EXPECT_TRUE(jpeg.contains(QByteArray("2024:3:5 9:7:1\0", 15)));
  const auto ifd1 = tagsOf(jpeg, t, ifd1Of(jpeg, t));
  EXPECT_EQ(ifd1.front(), 0x0103);
  EXPECT_TRUE(std::is_sorted(ifd1.begin(), ifd1.end()));

  // Qt's own reader still takes the file, with the resolution of the JFIF header.
  QBuffer buf;
  buf.setData(jpeg);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage back = reader.read();
  EXPECT_EQ(back.size(), QSize(640, 480));
  // Qt counts dots per metre: 300 / 0.0254 = 11811.02, rounded to 11811.
  EXPECT_EQ(back.dotsPerMeterX(), qRound(300 / 0.0254));
  EXPECT_EQ(back.dotsPerMeterY(), qRound(300 / 0.0254));
}

TEST(Exif, DateTimeHasNoLeadingZeros) {
  const struct {
    QDateTime when;
    const char* text;
  } cases[] = {
      {QDateTime(QDate(2024, 1, 5), QTime(9, 3, 7)), "2024:1:5 9:3:7"},
      {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "1999:12:31 23:59:59"},
      {QDateTime(QDate(2000, 10, 1), QTime(0, 0, 0)), "2000:10:1 0:0:0"},
      {QDateTime(), ""},
  };
  // Milliseconds are cut off, not rounded, so 23:59:59.999 stays in the old year. An invalid
  // date-time gives an empty text.
  for (const auto& c : cases) EXPECT_EQ(imaging::FormatExifDateTime(c.when), c.text) << c.text;
}

TEST(Exif, ThumbnailKeepsTheShapeAndIsNeverEnlarged) {
  const struct {
    QSize image, thumbnail;
  } cases[] = {{{640, 480}, {160, 120}}, {{300, 600}, {80, 160}}, {{50, 40}, {50, 40}}};
  // 300 x 600 shrinks by 160 / 600 to 80 x 160, while 50 x 40 is already below the limit and keeps
  // its size.
  for (const auto& c : cases) {
    const auto f = ReadExif(EncodeJpeg(twoColours(c.image.width(), c.image.height()), sample(), 80));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->thumbnail.size(), c.thumbnail) << c.image.width() << "x" << c.image.height();
  }
}

TEST(Exif, EmptyFieldsAndUnusableResolutionsAreLeftOut) {
  QImage img = twoColours(64, 48);
  img.setDotsPerMeterX(5906);
  img.setDotsPerMeterY(5906);
  QByteArray plain;
  QBuffer buf(&plain);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buf, "JPEG"));
  // Zero, negative, not a number, infinite and far too large: each must count as no resolution and
  // read back as 0.
  for (double dpi : {0.0, -96.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e9}) {
    ExifFields none;
    none.dpi = dpi;
    const QByteArray jpeg = EncodeJpeg(img, none, 90);
    const auto f = ReadExif(jpeg);
    ASSERT_TRUE(f) << dpi;
    EXPECT_TRUE(f->software.isEmpty());
    EXPECT_TRUE(f->description.isEmpty());
    EXPECT_FALSE(f->dateTime.isValid());
    EXPECT_EQ(f->dpi, 0) << dpi;
    EXPECT_FALSE(f->thumbnail.isNull());
    // The picture keeps its own resolution.
    EXPECT_EQ(decode(jpeg).dotsPerMeterX(), decode(plain).dotsPerMeterX()) << dpi;
    // Only the positioning tag remains: an empty field gets no entry, rather than an entry with an
    // empty text.
    EXPECT_EQ(tagsOf(jpeg, tiffStart(jpeg), 8), std::vector<quint16>{0x0213}) << dpi;
  }
}

TEST(Exif, TextOutsideLatin1BecomesQuestionMarks) {
  ExifFields f = sample();
  // The first character is one UTF-16 unit and the second a surrogate pair, yet each becomes a
  // single question mark.
  f.description = QString("Scansione da ") + QChar(0x65E5) + QString::fromUcs4(U"\U0001F600") + "x";
  // A NUL inside the text would end it for a reader, so it is replaced too and the y after it
  // survives.
  f.description.append(QChar(0)).append("y");
  const auto back = ReadExif(EncodeJpeg(twoColours(32, 32), f, 90));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->description, "Scansione da ??x?y");
}

TEST(Exif, BlockStaysOneSegmentByDroppingTheThumbnail) {
  // A noisy picture of thumbnail size compresses badly; with long texts the
  // block would not fit one segment with its thumbnail.
  QImage noise(160, 120, QImage::Format_RGB32);
  // The fixed seed gives the same noise on each run, so the compressed size does not vary between
  // runs.
  QRandomGenerator rnd(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, rnd.generate() | 0xFF000000u);
  ExifFields f = sample();
  // The texts alone come to 70000 bytes, more than a segment holds. With the description cut to
  // 32000 they take 62000, and the 3535 bytes left under 65535 are too few for the noisy
  // thumbnail.
  f.description = QString(40000, 'd');
  f.software = QString(30000, 's');

  const QByteArray jpeg = EncodeJpeg(noise, f, 90);
  const qsizetype t = tiffStart(jpeg);
  ASSERT_GT(t, 0);
  EXPECT_LE(qFromBigEndian<quint16>(jpeg.constData() + t - 8), 65535);
  const auto back = ReadExif(jpeg);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->thumbnail.isNull());
  EXPECT_EQ(back->description, QString(32000, 'd'));  // cut to fit
  EXPECT_EQ(back->software, f.software);
  EXPECT_EQ(back->dateTime, f.dateTime);
  // The picture still decodes after the block, so the segment length written matches the bytes
  // that follow it.
  EXPECT_EQ(decode(jpeg).size(), QSize(160, 120));

  // Short texts: the same picture keeps its thumbnail.
  EXPECT_FALSE(ReadExif(EncodeJpeg(noise, sample(), 90))->thumbnail.isNull());
}

// A block another writer made: big-endian, zero-padded date-time, resolution
// in centimetres, after an XMP segment.
TEST(Exif, ReadsBigEndianBlocksOfOtherWriters) {
  auto be16 = [](quint16 v) { QByteArray b(2, '\0'); qToBigEndian(v, b.data()); return b; };
  auto be32 = [](quint32 v) { QByteArray b(4, '\0'); qToBigEndian(v, b.data()); return b; };
  const QByteArray date("2023:07:04 08:09:10\0", 20);
  QByteArray tiff = QByteArray("MM", 2) + be16(42) + be32(8);
  // Values too long for their entry start after the header, the count, four entries and the link:
  // 8 + 2 + 48 + 4 = 62. Adding an entry changes the 4 here and the count written below.
  const quint32 data = 8 + 2 + 4 * 12 + 4;
  tiff += be16(4);
  // Four bytes or fewer sit in the entry itself, so the offset field holds the text.
  tiff += be16(0x010E) + be16(2) + be32(4) + QByteArray("Eco\0", 4);                  // inline value
  tiff += be16(0x011A) + be16(5) + be32(1) + be32(data);                              // 118/1
  // A 16-bit value fills the first half of the 4-byte field in big-endian order, and the zero pads
  // the rest.
  tiff += be16(0x0128) + be16(3) + be32(1) + be16(3) + be16(0);                       // centimetres
  tiff += be16(0x0132) + be16(2) + be32(quint32(date.size())) + be32(data + 8);
  // The zero link means no second directory, hence no thumbnail. The values must follow in the
  // order of their offsets: the 8-byte fraction at 62, then the date at 70.
  tiff += be32(0) + be32(118) + be32(1) + date;

  auto segment = [&](const QByteArray& body) {
    // The segment length counts its own two bytes but not the marker.
    return QByteArray("\xFF\xE1", 2) + be16(quint16(body.size() + 2)) + body;
  };
  // The first APP1 segment lacks the EXIF identifier, so the reader has to pass over it and go on
  // to the next.
  const QByteArray file = QByteArray("\xFF\xD8", 2) + segment("http://ns.adobe.com/xap/1.0/\0<x/>") +
                          segment(QByteArray("Exif\0\0", 6) + tiff) + QByteArray("\xFF\xD9", 2);
  const auto f = ReadExif(file);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->description, "Eco");
  EXPECT_EQ(f->dateTime, QDateTime(QDate(2023, 7, 4), QTime(8, 9, 10)));
  // 118 dots per centimetre * 2.54 = 299.72 per inch.
  EXPECT_NEAR(f->dpi, 299.72, 1e-9);
  EXPECT_TRUE(f->software.isEmpty());
  EXPECT_TRUE(f->thumbnail.isNull());
}

// A file without a readable block gives nothing; in a readable block a damaged
// entry or thumbnail is skipped and the sound fields are still read.
TEST(Exif, DamagedBlocksGiveNothingAndDamagedEntriesAreSkipped) {
  const QByteArray good = EncodeJpeg(twoColours(320, 240), sample(), 90);
  const qsizetype t = tiffStart(good);
  ASSERT_GT(t, 0);
  ASSERT_TRUE(ReadExif(good));
  const quint32 ifd1 = ifd1Of(good, t);
  const qsizetype description = entryOf(good, t, 8, 0x010E);
  // Tags 0x0201 and 0x0202 hold the offset and the length of the JPEG thumbnail, and they belong
  // to IFD1.
  const qsizetype thumbOffset = entryOf(good, t, ifd1, 0x0201);
  const qsizetype thumbLength = entryOf(good, t, ifd1, 0x0202);
  // The segment length includes its own 2 bytes and the 6 of the identifier, so both come off to
  // leave the TIFF size.
  const quint32 tiffSize = qFromBigEndian<quint16>(good.constData() + t - 8) - 8;

  enum Outcome { Nothing, NoDescription, NoThumbnail };
  // The offsets aim at the edges of the bounds checks. An IFD0 at tiffSize - 1 has one byte for
  // its 2-byte count, 0xFFFFFFF0 would wrap if a size were added in 32 bits, and a count of 0xFFFF
  // asks for 786420 bytes of entries. A text at tiffSize - 3 or a thumbnail at tiffSize - 10
  // starts inside the block but runs out of it.
  const struct {
    const char* what;
    std::function<void(QByteArray&)> damage;
    Outcome outcome;
  } cases[] = {
      {"empty", [](QByteArray& b) { b.clear(); }, Nothing},
      {"not a JPEG", [](QByteArray& b) { b = "GIF89a" + b; }, Nothing},
      {"no EXIF block",
       [](QByteArray& b) {
         // Qt writes this file without the module, which gives a sound JPEG that simply has no
         // EXIF block.
         b.clear();
         QBuffer buf(&b);
         buf.open(QIODevice::WriteOnly);
         twoColours(8, 8).save(&buf, "JPEG");
       },
       Nothing},
      {"file cut inside the block", [&](QByteArray& b) { b.truncate(t + 40); }, Nothing},
      {"segment length below 2", [&](QByteArray& b) { b[t - 8] = 0; b[t - 7] = 1; }, Nothing},
      {"unknown byte order", [&](QByteArray& b) { b[t] = 'X'; }, Nothing},
      {"not 42", [&](QByteArray& b) { wr16(b, t + 2, 43); }, Nothing},
      {"IFD0 past the end", [&](QByteArray& b) { wr32(b, t + 4, tiffSize - 1); }, Nothing},
      {"IFD0 offset wraps", [&](QByteArray& b) { wr32(b, t + 4, 0xFFFFFFF0u); }, Nothing},
      {"IFD0 entry count past the end", [&](QByteArray& b) { wr16(b, t + 8, 0xFFFF); }, Nothing},
      {"text offset past the end", [&](QByteArray& b) { wr32(b, description + 8, tiffSize - 3); }, NoDescription},
      {"text count overflowing", [&](QByteArray& b) { wr32(b, description + 4, 0xFFFFFFFFu); }, NoDescription},
      {"IFD1 past the end", [&](QByteArray& b) { wr32(b, t + 8 + 2 + 12 * rd16(b, t + 8), tiffSize); }, NoThumbnail},
      {"thumbnail past the end", [&](QByteArray& b) { wr32(b, thumbOffset + 8, tiffSize - 10); }, NoThumbnail},
      {"thumbnail length overflowing", [&](QByteArray& b) { wr32(b, thumbLength + 8, 0xFFFFFFFFu); }, NoThumbnail},
  };
  for (const auto& c : cases) {
    // Each row spoils a fresh copy, so the damage does not add up and the positions found in the
    // good file still hold.
    QByteArray b = good;
    c.damage(b);
    const auto f = ReadExif(b);
    if (c.outcome == Nothing) {
      EXPECT_FALSE(f) << c.what;
      continue;
    }
    ASSERT_TRUE(f) << c.what;
    // Fields the damage did not touch must come back unchanged, which shows that one bad entry
    // does not stop the reading of the others.
    EXPECT_EQ(f->description, c.outcome == NoDescription ? QString() : sample().description) << c.what;
    EXPECT_EQ(f->thumbnail.isNull(), c.outcome == NoThumbnail) << c.what;
    EXPECT_EQ(f->software, sample().software) << c.what;
    EXPECT_EQ(f->dateTime, sample().dateTime) << c.what;
  }
}

}  // namespace

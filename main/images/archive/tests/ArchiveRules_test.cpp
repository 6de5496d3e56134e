// The archive's rules without a window: the limit hint, the position of a new
// thumbnail, answers cut to a caller's buffer, the calibration arithmetic.
#include <gtest/gtest.h>

#include "ArchiveRules.h"

using namespace archive;

TEST(ArchiveRules, LimitHint) {
  struct Case {
    int limit, count;
    const char* text;
    bool enabled;
  } cases[] = {
      {1, 5, "Aperte 5 di 5 Immagini", true},       {1, 4, "Aperte tutte le 4 Immagini", false},
      {2, 37, "Aperte 10 di 37 Immagini", true},    {3, 19, "Aperte tutte le 19 Immagini", false},
      {4, 500, "Aperte 50 di 500 Immagini", true},  {0, 500, "Aperte tutte le 500 Immagini", false},
      {-1, 3, "Aperte tutte le 3 Immagini", false}, {1, 0, "Aperte tutte le 0 Immagini", false},
  };
  for (const Case& c : cases) {
    const TLimitHint h = LimitHint(c.limit, c.count);
    EXPECT_EQ(h.text, QString::fromUtf8(c.text)) << c.limit << " " << c.count;
    EXPECT_EQ(h.enabled, c.enabled) << c.limit << " " << c.count;
  }
  EXPECT_EQ(LimitItems().size(), 5);
}

TEST(ArchiveRules, InsertPositionByDate) {
  const QDate today(2025, 3, 10);
  const QList<QDate> strip{{2025, 3, 1}, {2025, 2, 1}, {2024, 12, 1}};
  struct Case {
    QDate row;
    int at;
  } cases[] = {
      {today, 0},             // today
      {{2025, 4, 1}, 0},      // later than today
      {{2025, 2, 15}, 1},     // before the first thumbnail dated earlier
      {{2025, 3, 5}, 0},      // newer than every thumbnail
      {{2024, 1, 1}, 0},      // older than every thumbnail: first as well
      {{2025, 2, 1}, 2},      // equal dates are not earlier
  };
  for (const Case& c : cases) EXPECT_EQ(InsertPosition(strip, c.row, today), c.at) << c.row.toString().toStdString();
  EXPECT_EQ(InsertPosition({}, {2020, 1, 1}, today), 0);
}

TEST(ArchiveRules, AnswerCutToTheBuffer) {
  char16_t buf[15];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(WriteAnswer(buf, 30, QStringLiteral("12345678901234567890")), 14);  // 30 bytes: 14 characters + 0
  EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("12345678901234"));
  EXPECT_EQ(WriteAnswer(buf, 30, QStringLiteral("42")), 2);
  EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("42"));
  EXPECT_EQ(WriteAnswer(nullptr, 1024, QStringLiteral("x")), 0);
  buf[0] = u'#';
  EXPECT_EQ(WriteAnswer(buf, 1, QStringLiteral("x")), 0);  // no room for the terminator
  EXPECT_EQ(buf[0], u'#');
  std::vector<char16_t> big(512, u'#');
  EXPECT_EQ(WriteAnswer(big.data(), 1024, QString(600, QLatin1Char('a'))), 511);
  EXPECT_EQ(big[511], 0);
}

// Calibration: 300 pixels over 50 mm give 152 dots per inch (152.4 cut), and at
// 152 the same line measures 50 mm; a divisor of 0 gives 0.
TEST(ArchiveRules, CalibrationArithmetic) {
  const double d = CalibraPixels({0, 0}, {180, 240});
  EXPECT_DOUBLE_EQ(d, 300);
  EXPECT_DOUBLE_EQ(CalibraPixels({1, 1}, {2, 2}), 1.41);  // two decimals
  const struct {
    double pixels;
    int known, dpi;
  } cases[] = {{300, 50, 152}, {300, 0, 0}, {0, 50, 0}, {50, 50, 25}, {1000, 1, 25400}};
  for (const auto& c : cases) EXPECT_EQ(CalibraDpi(c.pixels, c.known), c.dpi) << c.pixels << " " << c.known;
  EXPECT_EQ(CalibraMm(300, 152), 50);
  EXPECT_EQ(CalibraMm(300, 0), 0);
}

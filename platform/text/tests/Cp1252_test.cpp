/*
 * Checks the table in both directions over all 256 byte values, then the choice between UTF-8 and
 * Windows-1252.
 */
#include "Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsEveryByte) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(char(b));
  const QString text = settings::fromWindows1252(all);
  EXPECT_EQ(text[0x80], QChar(0x20AC));
  EXPECT_EQ(text[0xE8], QChar(0xE8));
  EXPECT_EQ(settings::toWindows1252(text), all);
  EXPECT_EQ(settings::toWindows1252(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
  bool utf8 = false;
  EXPECT_EQ(settings::decodeText("\xEF\xBB\xBF" "caf\xC3\xA8", &utf8), QString::fromUtf8("cafè"));
  EXPECT_TRUE(utf8);
  // A lone 0xE8 opens a UTF-8 sequence that never ends, which forces the Windows-1252 reading.
  EXPECT_EQ(settings::decodeText("caf\xE8", &utf8), QString::fromUtf8("cafè"));
  EXPECT_FALSE(utf8);
}

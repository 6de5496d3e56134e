// The WM_COPYDATA decoder: what reaches a window procedure and what is refused.
#include "CopyData.h"

#include <gtest/gtest.h>

using namespace ipc;

namespace {

QByteArray raw(quint32 dwData, quint32 cbData, const QByteArray& payload) {
  return EncodeCopyDataValue(dwData, cbData, payload);
}

}  // namespace

TEST(lmipc_CopyData, AcceptedRecords) {
  // Code 500 with a patient code after the last line feed, LF only.
  auto d = DecodeCopyData(EncodeCopyDataText(500, QStringLiteral("Rossi Mario\nBADGE42")));
  ASSERT_TRUE(d.record) << d.error.toStdString();
  EXPECT_EQ(d.record->kind, CopyDataKind::Text);
  EXPECT_EQ(d.record->cbData, 20u);  // characters + 1
  EXPECT_EQ(d.record->lines(), QStringList({"Rossi Mario", "BADGE42"}));

  // Windows-1252 both ways, CR LF lines, trailing break leaves an empty last part.
  d = DecodeCopyData(EncodeCopyDataText(700, QStringLiteral("Niccolò Caffè=1€\r\n")));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->data.size(), 18);  // one byte a character
  EXPECT_EQ(d.record->lines(), QStringList({QStringLiteral("Niccolò Caffè=1€"), QString()}));

  // Image at 300 dpi: the code is the low word.
  d = DecodeCopyData(EncodeCopyData(MakeLong(5111, 300), QByteArray("\xFF\xD8\xFF", 3)));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->code(), 5111u);
  EXPECT_EQ(d.record->dpi(), 300);
  EXPECT_EQ(d.record->kind, CopyDataKind::Binary);
  EXPECT_EQ(d.record->data, QByteArray("\xFF\xD8\xFF", 3));

  // The high word is a resolution only for the image codes.
  d = DecodeCopyData(EncodeCopyDataText(MakeLong(500, 1), QStringLiteral("x")));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->code(), MakeLong(500, 1));
  EXPECT_EQ(d.record->dpi(), 0);
  EXPECT_EQ(d.record->kind, CopyDataKind::Unknown);

  // cbData as a value: the new document id of 804, the date serial of 501.
  d = DecodeCopyData(EncodeCopyDataValue(804, 123456));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->cbData, 123456u);
  EXPECT_TRUE(d.record->data.isEmpty());
  d = DecodeCopyData(EncodeCopyDataValue(501, 45292, AnsiText(QStringLiteral("09:00 Rossi\r\n10:30 Bianchi"))));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->cbData, 45292u);
  EXPECT_EQ(d.record->lines().size(), 2);

  // A payload of nothing; a text read up to its first zero; an unknown code
  // reaches the receiver, which decides.
  d = DecodeCopyData(EncodeCopyData(201, {}));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->kind, CopyDataKind::None);
  d = DecodeCopyData(EncodeCopyData(500, {}));
  ASSERT_TRUE(d.record);
  EXPECT_TRUE(d.record->text.isEmpty());
  d = DecodeCopyData(EncodeCopyData(600, QByteArray("a.txt\0junk\0", 11)));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->text, QStringLiteral("a.txt"));
  d = DecodeCopyData(EncodeCopyData(9999, "xyz"));
  ASSERT_TRUE(d.record);
  EXPECT_EQ(d.record->kind, CopyDataKind::Unknown);
  EXPECT_EQ(d.record->data, "xyz");
}

TEST(lmipc_CopyData, RefusedRecords) {
  const QByteArray bigText = QByteArray(kMaxTextPayload, 'a') + '\0';
  struct Case {
    const char* name;
    QByteArray wire;
    const char* why;
  } cases[] = {
      {"truncated header", QByteArray("\xF4\x01\x00", 3), "troncato"},
      {"text without zero", EncodeCopyData(500, "BADGE42"), "zero finale"},
      {"501 text without zero", EncodeCopyDataValue(501, 45292, "09:00"), "zero finale"},
      {"size larger than record", raw(600, 50, AnsiText("card.txt")), "maggiore"},
      {"bytes beyond the size", raw(510, 2, "abcd"), "oltre"},
      {"oversized text", EncodeCopyData(700, bigText), "troppo grandi"},
      {"oversized image, bytes absent", raw(510, kMaxBinaryPayload + 1, "x"), "troppo grandi"},
      {"huge declared size", raw(500, 0xFFFFFFFFu, "x"), "troppo grandi"},
      {"data for a code without data", EncodeCopyData(512, "x"), "inattesi"},
      {"data with a value in cbData", EncodeCopyDataValue(804, 7, "x"), "inattesi"},
  };
  for (const Case& c : cases) {
    const auto d = DecodeCopyData(c.wire);
    EXPECT_FALSE(d.record) << c.name;
    EXPECT_TRUE(d.error.contains(QLatin1String(c.why))) << c.name << ": " << d.error.toStdString();
  }
}

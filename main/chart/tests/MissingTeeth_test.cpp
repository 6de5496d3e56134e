// The stored form of a folder's missing teeth, read and written, around the gap of
// the three whole-mouth zones, and the zone lists earlier builds wrote.
#include <gtest/gtest.h>

#include "ChartRows.h"
#include "MissingTeeth.h"

namespace {

QString chars(std::initializer_list<int> ones, int length = chart::MissingTeethChars) {
  QString s(length, QLatin1Char('0'));
  for (int p : ones) s[p - 1] = QLatin1Char('1');
  return s;
}

TEST(MissingTeeth, ReadByPositionAroundTheGapOrAsAnOldZoneList) {
  const QStringList zones = chart::OfferedZoneCodes();  // 18..11, 21..28, 48..41, 31..38, GL AS AI, 55.. 75
  ASSERT_EQ(zones.size(), 55);
  struct Case {
    QString stored;
    QSet<int> boxes;
  };
  const Case cases[] = {
      {"", {}},
      {chars({}), {}},
      {chars({1, 32}), {1, 32}},
      {chars({33}), {36}},  // tooth 55, the first deciduous entry
      {chars({52}), {55}},
      {"0101", {2, 4}},                      // a shorter text: what is there
      {chars({1}) + "1111", {1}},            // past 52 characters: ignored
      {"18 55 GL 99", {1, 36}},              // an old zone list: the whole mouth has no box, 99 is no zone
      {"  11  21 ", {8, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::MissingTeethBoxes(c.stored, zones), c.boxes) << c.stored.toStdString();
  EXPECT_EQ(chart::MissingTeethZones(chars({8, 33}), zones), (QStringList{"11", "55"}));
}

TEST(MissingTeeth, WrittenAsFiftyTwoCharactersOrEmpty) {
  EXPECT_EQ(chart::MissingTeethText({}, 55), QString());
  EXPECT_EQ(chart::MissingTeethText({36}, 55), chars({33}));
  EXPECT_EQ(chart::MissingTeethText({1, 32, 55}, 55), chars({1, 32, 52}));
  EXPECT_EQ(chart::MissingTeethText({2, 4}, 4), "0101");  // a chart with fewer zones
  for (int box = 1; box <= 55; ++box) {
    if (!chart::MissingTeethBoxExists(box)) continue;
    EXPECT_EQ(chart::MissingTeethBoxes(chart::MissingTeethText({box}, 55), {}), QSet<int>{box}) << box;
  }
}

}  // namespace

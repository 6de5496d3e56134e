// Zone texts of the chart backgrounds and the standard dentition.
#include <gtest/gtest.h>

#include "ChartRows.h"
#include "ChartZones.h"
#include "TestSupport.h"

TEST(ChartZones, ZoneTextReadsOrRefusesWhole) {
  struct Case {
    const char* text;
    int zones;  // -1: refused
  } cases[] = {
      {"A;0,0 10,0 10,10\n", 1},
      {"# commento\n\n  B ; 0,0  5,0 5,5 0,5 \r\nC;1,1 2,2 1,3", 2},
      {"", 0},
      {"A 1;0,0 10,0 10,10", -1},   // a blank in the name would break zone lists
      {"A;0,0 10,0", -1},           // fewer than three points
      {"A;0,0 10,0 10,y", -1},      // a number that does not read
      {"A 0,0 10,0 10,10", -1},     // no ';'
      {";0,0 10,0 10,10", -1},      // no name
      {"A;0,0 1,0 1,1\nA;0,0 2,0 2,2", -1},  // repeated
  };
  for (const Case& k : cases) {
    QString why;
    const auto z = chartzones::ParseZoneText(k.text, &why);
    if (k.zones < 0) {
      EXPECT_FALSE(z) << k.text;
      EXPECT_FALSE(why.isEmpty()) << k.text;
    } else {
      ASSERT_TRUE(z) << k.text << why.toStdString();
      EXPECT_EQ(int(z->size()), k.zones) << k.text;
    }
  }
  const auto z = chartzones::ParseZoneText("B ; 0,0  5,0 5,5 0,5\nC;1,1 2,2 1,3");
  ASSERT_TRUE(z);
  EXPECT_EQ((*z)[1].index, 1);
  EXPECT_EQ((*z)[0].polygon, QPolygon({QPoint(0, 0), QPoint(5, 0), QPoint(5, 5), QPoint(0, 5)}));
  const auto again = chartzones::ParseZoneText(chartzones::WriteZoneText(*z));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[1].name, "C");
  EXPECT_EQ((*again)[1].polygon, (*z)[1].polygon);
}

TEST(ChartZones, StandardDentitionFollowsTheFixedCodes) {
  const auto& zones = chartzones::StandardZones();
  ASSERT_EQ(zones.size(), 55u);
  const QRect picture(QPoint(0, 0), chartzones::StandardSize());
  for (size_t i = 0; i < zones.size(); ++i) {
    EXPECT_EQ(zones[i].name, chart::FixedZoneCodes()[int(i)]);
    EXPECT_TRUE(picture.contains(zones[i].bounds())) << zones[i].name.toStdString();
    // each zone's centre is its own: no zone covers another's
    for (size_t j = 0; j < zones.size(); ++j)
      if (j != i) EXPECT_FALSE(zones[j].contains(zones[i].bounds().center())) << zones[i].name.toStdString() << " in " << zones[j].name.toStdString();
  }
  // Seen from the front: 18 left of 11, 11 left of 21, upper teeth above lower.
  auto at = [&](const char* n) { return zones[size_t(chart::FixedZoneCodes().indexOf(n))].bounds().center(); };
  EXPECT_LT(at("18").x(), at("11").x());
  EXPECT_LT(at("11").x(), at("21").x());
  EXPECT_LT(at("48").x(), at("31").x());
  EXPECT_LT(at("11").y(), at("41").y());
  EXPECT_LT(at("55").x(), at("61").x());
  EXPECT_LT(at("41").y(), at("55").y());
  // Drawn by tooth type: upper roots up, lower roots down, molars wider than
  // incisors, milk teeth smaller than their successors.
  auto zone = [&](const char* n) -> const TZone& { return zones[size_t(chart::FixedZoneCodes().indexOf(n))]; };
  for (const char* n : {"11", "16", "55", "21"}) EXPECT_LT(zone(n).markArea.bottom(), zone(n).crown.boundingRect().bottom()) << n;
  for (const char* n : {"41", "36", "85", "31"}) EXPECT_GT(zone(n).markArea.bottom(), zone(n).crown.boundingRect().bottom()) << n;
  EXPECT_GT(zone("16").crown.boundingRect().width(), zone("11").crown.boundingRect().width());
  EXPECT_GT(zone("46").crown.boundingRect().width(), zone("42").crown.boundingRect().width());
  EXPECT_LT(zone("55").bounds().height(), zone("15").bounds().height());
  EXPECT_LT(zone("75").crown.boundingRect().width(), zone("36").crown.boundingRect().width());
  for (const char* n : {"GL", "AS", "AI"}) EXPECT_TRUE(zone(n).crown.isEmpty()) << n;
}

// The tooth and zone picker: SetZone in both kinds of edit, the radio buttons,
// the quadrants, a chart graphic with fewer zones, the codes offered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include "ChartRows.h"
#include "MemDataSet.h"
#include "TFrameZone_panel.h"
#include "TestSupport.h"

namespace {

// Walks all 55 places rather than only the ones on offer, so a comparison with the result also
// proves that no other box is checked, hidden ones included. Numbers come out in ascending place
// order.
QStringList checkedPlaces(const TFrameZone_panel& f) {
  QStringList out;
  for (int n = 1; n <= 55; ++n)
    if (f.Box(n)->isChecked()) out << QString::number(n);
  return out;
}

}  // namespace

// Boxes are looked up by object name, so the names C1 to C55, CheckCumula and EMI1 to EMI4 must
// stay as they are for these lookups to succeed.
TEST(ZonePicker, BoxesNamesAndDefaults) {
  TFrameZone_panel f;
  QLineEdit edit;
  f.SetZone(&edit);
  EXPECT_EQ(f.nElem(), 55);
  EXPECT_EQ(f.findChild<QAbstractButton*>("C1")->toolTip(), "18");
  EXPECT_EQ(f.findChild<QAbstractButton*>("C33")->text(), "&Globale");
  EXPECT_EQ(f.findChild<QAbstractButton*>("C34")->text(), "Arc. S&up.");
  EXPECT_EQ(f.findChild<QAbstractButton*>("C35")->text(), "Arc. &Inf");
  EXPECT_EQ(f.findChild<QAbstractButton*>("C55")->toolTip(), "75");
  ASSERT_NE(f.findChild<QCheckBox*>("CheckCumula"), nullptr);
  EXPECT_TRUE(f.CheckCumula()->isChecked());
  for (const char* e : {"EMI1", "EMI2", "EMI3", "EMI4"}) EXPECT_NE(f.findChild<QCheckBox*>(e), nullptr) << e;
}

TEST(ZonePicker, ClicksRewriteThePlainEdit) {
  TFrameZone_panel f;
  QLineEdit edit(QStringLiteral("21 22"));
  f.SetZone(&edit);
  // Places 1 to 8 hold 18 down to 11 and place 9 starts at 21, so 21 and 22 are places 9 and 10.
  EXPECT_EQ(checkedPlaces(f), QStringList({"9", "10"}));
  EXPECT_EQ(edit.text(), "21 22");  // reading writes nothing

  // The steps are cumulative: each expected text depends on the boxes left by the step before, so
  // rows cannot be reordered or removed alone. Codes come out in place order, not click order: 11
  // is place 8 and precedes 21 at place 9.
  struct Step {
    const char* what;
    // A lambda converts to this pointer only if its return type matches exactly, hence the casts
    // on the quadrant buttons.
    QAbstractButton* (*button)(TFrameZone_panel&);
    const char* text;
  } steps[] = {
      {"tooth 11", [](TFrameZone_panel& p) { return p.Box(8); }, "11 21 22"},
      {"tooth 12", [](TFrameZone_panel& p) { return p.Box(7); }, "12 11 21 22"},
      {"upper arch alone", [](TFrameZone_panel& p) { return p.Box(34); }, "AS"},
      {"a tooth clears the arch", [](TFrameZone_panel& p) { return p.Box(40); }, "51"},
      {"whole mouth", [](TFrameZone_panel& p) { return p.Box(33); }, "GL"},
      {"quadrant 2 keeps GL", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(2)); },
       "21 22 23 24 25 26 27 28 GL"},
      {"GL off", [](TFrameZone_panel& p) { return p.Box(33); }, ""},
      {"quadrant 2 alone", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(2)); },
       "21 22 23 24 25 26 27 28"},
      {"quadrant 4", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(4)); },
       "48 47 46 45 44 43 42 41"},
      {"quadrant 3", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(3)); },
       "31 32 33 34 35 36 37 38"},
      {"quadrant 3 off", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(3)); }, ""},
      {"quadrant 1", [](TFrameZone_panel& p) { return static_cast<QAbstractButton*>(p.Emi(1)); },
       "18 17 16 15 14 13 12 11"},
  };
  // A mismatch does not stop the loop, so later failures may merely follow from the first one.
  for (const Step& s : steps) {
    s.button(f)->click();
    EXPECT_EQ(edit.text(), s.text) << s.what;
  }
  // Eight codes of two characters and seven spaces make 23, the width given to DENTE in the bound
  // test below.
  EXPECT_TRUE(chart::ZoneListFits(edit.text()));  // eight teeth: 23 characters
}

TEST(ZonePicker, BoundEditWritesTheField) {
  ds::MemDataSet rows;
  rows.addField("DENTE", ds::FieldType::String, 23);
  rows.open();
  rows.append();
  rows.fieldByName("DENTE").setAsString("36 GL 99");
  // Posting puts the row back in Browse, so a later Edit state can only come from the panel.
  rows.post();
  TFrameZone_panel f;
  QLineEdit edit;
  f.SetZone(&edit, &rows, "DENTE");
  EXPECT_EQ(checkedPlaces(f), QStringList({"30", "33"}));  // 99 is no code: ignored
  EXPECT_EQ(rows.state(), ds::State::Browse);               // loading writes nothing
  f.Box(29)->click();                                        // 35
  EXPECT_EQ(rows.state(), ds::State::Edit);
  // The click drops GL, and the field is rebuilt from the checked boxes, so the unknown 99
  // disappears too. The row is left in Edit, not posted.
  EXPECT_EQ(rows.fieldByName("DENTE").asString(), "35 36");
  EXPECT_EQ(edit.text(), "35 36");
}

TEST(ZonePicker, ChartGraphicWithFewerZones) {
  const QStringList names{"FRONTE", "GUANCIA_D", "GL"};
  TFrameZone_panel f;
  QLineEdit edit(QStringLiteral("GL 18 FRONTE"));
  // Places now follow the list of names: GL is place 3 here, not 33.
  f.SetZone(&edit, ZonePickerCodes(true, &names));
  EXPECT_EQ(f.nElem(), 3);
  EXPECT_TRUE(f.Box(3)->isVisibleTo(&f));
  EXPECT_FALSE(f.Box(4)->isVisibleTo(&f));
  EXPECT_FALSE(f.Box(33)->isVisibleTo(&f));
  EXPECT_EQ(checkedPlaces(f), QStringList({"1", "3"}));  // 18 is not a zone of this graphic
  f.Box(2)->click();
  // GL survives this click, whereas in the fixed list a tooth clears it. The unknown 18 is lost in
  // the rewrite, and FRONTE moves to the front by place order.
  EXPECT_EQ(edit.text(), "FRONTE GUANCIA_D GL");
  f.Emi(1)->click();  // the quadrant's places beyond the graphic's zones do not exist
  EXPECT_EQ(edit.text(), "FRONTE GUANCIA_D GL");
}

TEST(ZonePicker, CodesOffered) {
  const QStringList names{"A", "B"};
  QStringList many;
  // Sixty names exceed the 55 boxes, so the list has to be cut.
  for (int i = 0; i < 60; ++i) many << QStringLiteral("Z%1").arg(i);
  struct Case {
    const char* what;
    TZoneCodes codes;
    int count;
    bool hidden;
  } cases[] = {
      {"no chart window", ZonePickerCodes(false, nullptr), 55, false},
      {"chart window", ZonePickerCodes(true, &names), 2, false},
      {"chart flag without a chart", ZonePickerCodes(true, nullptr), 1, true},
      {"more than 55 zones", ZonePickerCodes(true, &many), 55, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.codes.codes.size(), k.count) << k.what;
    EXPECT_EQ(k.codes.hidden, k.hidden) << k.what;
  }
  EXPECT_EQ(ZonePickerCodes(false, nullptr).codes, chart::FixedZoneCodes());
  TFrameZone_panel f;
  // Shown first, because a panel never shown is invisible anyway and the check below would prove
  // nothing.
  f.show();
  QLineEdit edit;
  f.SetZone(&edit, ZonePickerCodes(true, nullptr));
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.pstr(), QStringList({"GL"}));
}

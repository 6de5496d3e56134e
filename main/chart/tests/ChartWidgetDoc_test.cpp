// Rules of the chart widgets and side panels: positions across screens, the endodontic
// record's Dati round trip, summary and colours; typical-note list edits; the family
// appointments' messages and the register marks.
#include <QDate>
#include <QDomDocument>

#include "ChartPanels.h"
#include "ChartWidgetDoc.h"
#include "MemDataSet.h"
#include "TypicalNotes.h"

#include <gtest/gtest.h>

using namespace chartwidgets;

TEST(lmchart_ChartWidgetDoc, PositionsAreChosenByScreenWidthAndScaledOtherwise) {
  // A saved line holds left, top, width, height, screen width and screen height. In the second
  // case left becomes 300 * 1280 / 1920 = 200 and top 540 * 1024 / 1080 = 512, while 200 by 150
  // stays. A saved screen size of 0 can't be divided by, so the coordinates are taken as they are.
  struct Case {
    QStringList lines;
    QSize screen;
    QRect expected;
  } cases[] = {
      // a line of this screen's width, as it is
      {{"10 20 300 200 1280 1024", "100 200 300 200 1920 1080"}, {1920, 1080}, {100, 200, 300, 200}},
      // none: the last one scaled in left and top, size kept
      {{"300 540 200 150 1920 1080"}, {1280, 1024}, {200, 512, 200, 150}},
      // a saved screen of 0 keeps that coordinate
      {{"300 540 200 150 0 0"}, {1280, 1024}, {300, 540, 200, 150}},
      // broken lines are skipped; nothing readable gives the defaults
      {{"a b c", "1 2 3"}, {1280, 1024}, {0, 0, 0, 0}},
      {{}, {1280, 1024}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChoosePosition(c.lines, c.screen), c.expected) << c.lines.join('|').toStdString();
}

TEST(lmchart_ChartWidgetDoc, SavingReplacesOnlyTheLineOfThisScreen) {
  const TWidgetPos now{5, 6, 70, 80, 1920, 1080};
  // The line of the same screen is replaced in its place, and lines of other screens stay
  // untouched; without such a line, as in the next case, the new one goes at the end.
  EXPECT_EQ(MergePositions({"1 2 3 4 1280 1024", "9 9 9 9 1920 1080"}, now),
            (QStringList{"1 2 3 4 1280 1024", "5 6 70 80 1920 1080"}));
  EXPECT_EQ(MergePositions({"1 2 3 4 1280 1024"}, now), (QStringList{"1 2 3 4 1280 1024", "5 6 70 80 1920 1080"}));
  EXPECT_EQ(MergePositions({}, now), QStringList{"5 6 70 80 1920 1080"});
  // The smaller ratio wins, so the shape is kept: 100/400 = 0.25 against 100/200 = 0.5 gives 100
  // by 50. Below, 2.5 against 5 gives the same size.
  EXPECT_EQ(FitSize({400, 200}, {100, 100}), QSize(100, 50));
  EXPECT_EQ(FitSize({40, 20}, {100, 100}), QSize(100, 50));  // enlarged too
}

namespace {

// One endodontic record in memory, already posted with its new-record values, which tests fill
// from Dati text and write back.
struct Endo {
  ds::MemDataSet t;
  Endo() {
    DefineEndoFields(t);
    // Set before the append, since that is what calls it and fills the starting values.
    t.onNewRecord = [](ds::DataSet& d) { NewEndoRecord(d); };
    t.open();
    t.append();
    t.post();
  }
  bool read(const QString& xml) {
    t.edit();
    const bool ok = ReadEndoDati(xml, t);
    // A refused text is cancelled, so anything ReadEndoDati had already set falls back to the
    // posted values.
    ok ? t.post() : t.cancel();
    return ok;
  }
  QString write() {
    QDomDocument doc;
    QDomElement dati = doc.createElement("Dati");
    doc.appendChild(dati);
    WriteEndoDati(dati, t);
    // With -1 no line breaks or indentation are added to the XML.
    return doc.toString(-1);
  }
  QString f(const char* name) { return t.fieldByName(name).asString(); }
};

}  // namespace

TEST(lmchart_ChartWidgetDoc, TheEndodonticRecordRoundTripsThroughDati) {
  Endo e;
  // The flags come in two spellings, "1" for c1 and "Si" for c4, and each gives a finding in the
  // summary below. An attribute that is absent, such as c2, leaves its field false.
  ASSERT_TRUE(e.read("<Dati><Dente d=\"36\" c1=\"1\" c4=\"Si\" op=\"DR\" d1=\"05/03/2024\"/>"
                     "<mv n=\"MV\" c1=\"12.5\" c3=\"25\" col=\"7\"/><p n=\"P\" c1=\"abc\"/><Note>nota &amp; altro</Note></Dati>"));
  EXPECT_EQ(e.f("Dente"), "36");
  EXPECT_TRUE(e.t.fieldByName("C1").asBoolean());
  EXPECT_FALSE(e.t.fieldByName("C2").asBoolean());
  // The date is read day first: 05/03/2024 is 5 March.
  EXPECT_EQ(e.t.fieldByName("Data").asDate(), QDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(e.t.fieldByName("MVC1").asFloat(), 12.5);  // "." whatever the locale
  // A number that does not read becomes 0 and does not make the whole text fail.
  EXPECT_DOUBLE_EQ(e.t.fieldByName("PC1").asFloat(), 0.0);    // "abc"
  EXPECT_EQ(e.t.fieldByName("MVCol").asInteger(), 7);
  EXPECT_EQ(e.f("NOTE"), "nota & altro");
  // written and read again: the same record
  Endo back;
  ASSERT_TRUE(back.read(e.write()));
  // Compared as text, including fields the source never set, such as C2N, so a value invented on
  // the way would show too.
  for (const char* name : {"Dente", "C1", "C4", "OP", "Data", "C1N", "MVC1", "MVC3", "MVCol", "C2N", "NOTE"})
    EXPECT_EQ(back.f(name), e.f(name)) << name;
  // the summary: findings, the canals a line apart, no colours, no dates
  const QString hint = EndoSummary(e.t);
  // Only findings that are set get a line, and a blank line parts them from the first canal.
  EXPECT_TRUE(hint.startsWith("Endo\r\nDente: 36\r\nOP: DR\r\nAbrasioni: Si\r\nTest Vit. Termico: Si\r\n\r\nCanale: MV\r\nLunghezza: 12.5"))
      << hint.toStdString();
  // MVCol holds 7 here, so the colour is left out although there is one.
  EXPECT_FALSE(hint.contains("Colore"));
  EXPECT_TRUE(hint.endsWith("Note: nota & altro"));
}

TEST(lmchart_ChartWidgetDoc, AForeignOrBrokenDatiLeavesTheNewRecord) {
  // No text, a different root element, and a Dati element that is never closed: each makes the
  // read return false.
  for (const QString& text : {QString(), QString("<Altro/>"), QString("<Dati><Dente d1=\"31/02/x\"/>")}) {
    Endo e;
    EXPECT_FALSE(e.read(text)) << text.toStdString();
    EXPECT_EQ(e.t.fieldByName("Data").asDate(), QDate::currentDate());
    EXPECT_FALSE(e.t.fieldByName("C1").asBoolean());
  }
  Endo e;  // a date that does not read keeps today
  // Unlike the cases above this is well-formed XML, so the read succeeds and only the date is
  // passed over, leaving the one set for the new record.
  ASSERT_TRUE(e.read("<Dati><Dente d=\"11\" d1=\"2024-13-45\"/></Dati>"));
  EXPECT_EQ(e.t.fieldByName("Data").asDate(), QDate::currentDate());
}

TEST(lmchart_ChartWidgetDoc, ApicalDiametersColourByTheirSize) {
  EXPECT_EQ(ApicalColour("20"), QColor(255, 255, 0));
  // The text colour follows from the background: black on yellow, white on red.
  EXPECT_EQ(ApicalTextColour(ApicalColour("20")), QColor(Qt::black));
  EXPECT_EQ(ApicalColour("25"), QColor(255, 0, 0));
  EXPECT_EQ(ApicalTextColour(ApicalColour("25")), QColor(Qt::white));
  EXPECT_EQ(ApicalColour("40"), QColor(0, 0, 0));
  // A size that is not in the table gives an invalid colour, even 22, which lies between two known
  // ones; there is no rounding to a neighbour.
  for (const char* v : {"", "22", "2.5", "x"}) EXPECT_FALSE(ApicalColour(v).isValid()) << v;
  EXPECT_EQ(EndoTeeth().size(), 52);
  EXPECT_EQ(EndoTeeth().first(), "18");
  EXPECT_EQ(CanalNames().size(), 14);
}

TEST(lmchart_TypicalNotes, KindsAndListEdits) {
  ASSERT_TRUE(typicalnotes::Kind(4));
  // The number passed in is not the kind's id: 4 leads to id 25. An unknown number such as 9 gives
  // an empty result, so test it before use.
  EXPECT_EQ(typicalnotes::Kind(4)->id, 25);
  EXPECT_EQ(typicalnotes::Kind(4)->column, "STRUCT_2");
  EXPECT_EQ(typicalnotes::Kind(2)->tipo1, "Diario1");
  EXPECT_FALSE(typicalnotes::Kind(9));
  QString error;
  const QStringList list{"a", "b"};
  EXPECT_EQ(typicalnotes::Add(list, ""), list);  // empty entry: nothing
  EXPECT_EQ(typicalnotes::Add(list, "c"), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(typicalnotes::Modify(list, 1, "B", &error), (QStringList{"a", "B"}));
  // In an empty list there is nothing to select, so index -1 adds the text as the first entry and
  // reports no error.
  EXPECT_EQ(typicalnotes::Modify({}, -1, "x", &error), QStringList{"x"});
  EXPECT_TRUE(error.isEmpty());
  // With entries present, -1 means none is selected: the list comes back unchanged and the message
  // is set.
  EXPECT_EQ(typicalnotes::Modify(list, -1, "B", &error), list);
  EXPECT_EQ(error, "Selezionare una nota prima di modificare");
  // Emptied so that the next message can only come from Remove.
  error.clear();
  // The text "a" is in the list, but without a selected index it is not enough to remove it.
  EXPECT_EQ(typicalnotes::Remove(list, -1, "a", &error), list);
  EXPECT_EQ(error, "Selezionare una nota");
  // The error pointer may be null, at least when the index is valid.
  EXPECT_EQ(typicalnotes::Remove(list, 0, "a", nullptr), QStringList{"b"});
}

TEST(lmchart_ChartPanels, FamilyAppointmentsAndRegisterMarks) {
  EXPECT_EQ(chartpanels::FamilyBadgesJson({"B1", "B2"}), "[\"B1\",\"B2\"]");
  QString error;
  const auto rows = chartpanels::ParseFamilyAppointments(
      "[{\"badge\":\"B1\",\"app\":\"01/02/2025 10:00\"},{\"badge\":\"ZZ\",\"app\":\"x\"}]", {{"B1", "ROSSI MARIO"}}, &error);
  // An appointment whose badge has no name in the map keeps its row, with the patient left empty.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].paziente, "ROSSI MARIO");
  EXPECT_EQ(rows[1].paziente, "");  // a badge of nobody in the group
  EXPECT_TRUE(error.isEmpty());
  // Text that is not JSON gives no rows and a message, not an exception.
  EXPECT_TRUE(chartpanels::ParseFamilyAppointments("non json", {}, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(chartpanels::RegisterTagsWithRecords({{2, 3}, {1, 5}}, {1, 2, 3}), QList<int>{1});
}

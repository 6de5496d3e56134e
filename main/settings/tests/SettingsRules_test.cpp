// Rules of the settings dialog without windows.
#include <gtest/gtest.h>

#include "SettingsRules.h"

// Feeds fixed inputs to the dialog's rule functions and compares the results, with no fixture or
// database. Refusal takes a different form in each rule: the address check returns false, the
// statement builders and the chart caption return empty text, and the font rule falls back to a
// complete default. Callers have to test for the empty result before they run a statement or show
// the column.
TEST(SettingsRules, IPv4Addresses) {
  // A blank address counts as valid. Otherwise there must be four numbers from 0 to 255: "1..2.3"
  // does split into four parts, but one of them is empty.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"192.168.1.10", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"", true},
               {"256.1.1.1", false},   {"1.2.3", false},      {"1.2.3.4.5", false},      {"a.b.c.d", false},
               {"1.2.3.999", false},   {"1..2.3", false}};
  for (const auto& c : cases) EXPECT_EQ(settingsdlg::IsValidIPv4(c.text), c.ok) << c.text;
}

// Samples three positions, so a page inserted before one of them shifts its caption and fails
// here.
TEST(SettingsRules, EveryPageHasItsCaptionInOrder) {
  EXPECT_EQ(settingsdlg::PageCaption(0), "Generale");
  EXPECT_EQ(settingsdlg::PageCaption(12), "Mod. Curanimbus");
  EXPECT_EQ(settingsdlg::PageCaption(16), "...Altro");
  EXPECT_TRUE(settingsdlg::PageDatasets(settingsdlg::pgPassword).contains("IBPwd"));
}

// A listed price-list name reaches DROP TABLE or INSERT ... SELECT only as read
// and only when it is a plain table name; the database is dialect 1, names go bare.
TEST(SettingsRules, ListedPriceListNamesInStatements) {
  // Outer blanks are trimmed before the check, so " COD_BASE  " is accepted and the statement
  // carries the bare name.
  const struct {
    const char* listed;
    const char* drop;  // "" = refused
  } cases[] = {{"COD_BASE", "DROP TABLE COD_BASE"},
               {" COD_BASE  ", "DROP TABLE COD_BASE"},
               {"CODICI", "DROP TABLE CODICI"},
               {"cod_minuscolo", ""},  // a quoted name in the catalogue: never pasted
               {"COD_X; DROP TABLE IVA", ""},
               {"COD\"X", ""},
               {"COD'X", ""},
               {"COD_PERCHÉ", ""},
               {"*COD_ESTERNO", ""},  // a list of the external database
               {"COD_ABCDEFGHIJKLMNOPQRSTUVWXYZ01", ""},  // 32 characters
               {"", ""}};
  for (const auto& c : cases) {
    const QString listed = QString::fromUtf8(c.listed);
    EXPECT_EQ(settingsdlg::DropPriceListSql(listed), QString::fromUtf8(c.drop)) << c.listed;
    const bool ok = *c.drop != 0;
    // The name is tried as source and then as target, since either one ends up in the statement.
    // Copying COD_BASE onto itself still gives a statement: the builder does not compare the two
    // names.
    EXPECT_EQ(settingsdlg::CopyPriceListSql("COD_NUOVO", listed).isEmpty(), !ok) << c.listed;
    EXPECT_EQ(settingsdlg::CopyPriceListSql(listed, "COD_BASE").isEmpty(), !ok) << c.listed;
  }
  EXPECT_EQ(settingsdlg::CopyPriceListSql("COD_NUOVO", "COD_BASE"), "INSERT INTO COD_NUOVO SELECT * FROM COD_BASE");
}

TEST(SettingsRules, DiagnosisFontFallsBackToRedArial12) {
  // One unreadable part discards the whole text: "Tahoma,nove,0000,clBlack" gives Arial 12 in red,
  // not Tahoma with a default size.
  const struct {
    const char* text;
    const char* family;
    int size;
    TColor color;
  } cases[] = {{"Tahoma,9,1000,clBlue", "Tahoma", 9, clBlue},
               {"", "Arial", 12, clRed},
               {"Tahoma", "Arial", 12, clRed},
               {"Tahoma,nove,0000,clBlack", "Arial", 12, clRed},
               {"Tahoma,9,0000,nessuncolore", "Arial", 12, clRed}};
  for (const auto& c : cases) {
    // Starting values that no case expects, so a font or colour left untouched would show up as a
    // failure.
    QFont font("Courier");
    font.setPointSize(20);
    TColor color = clGreen;
    settingsdlg::DiagnosisFont(c.text, font, color);
    EXPECT_EQ(font.family(), c.family) << c.text;
    EXPECT_EQ(font.pointSize(), c.size) << c.text;
    EXPECT_EQ(color, c.color) << c.text;
  }
}

TEST(SettingsRules, SecondChartColumnFollowsTheModule) {
  // An empty module is treated like "1", and a number without a caption of its own, such as "4",
  // gets the general one.
  EXPECT_EQ(settingsdlg::SecondChartCaption("1"), "Sf. Grafico Decidui (automatico per eta < 6)");
  EXPECT_EQ(settingsdlg::SecondChartCaption(""), "Sf. Grafico Decidui (automatico per eta < 6)");
  EXPECT_EQ(settingsdlg::SecondChartCaption("7"), "Sf. Grafico Uomo");
  EXPECT_EQ(settingsdlg::SecondChartCaption("4"), "Sf. Grafico 2");
  EXPECT_EQ(settingsdlg::SecondChartCaption("x"), "");  // unreadable: the column is hidden
}

TEST(SettingsRules, EmailPreviewAndReportSections) {
  // Each CR LF pair becomes a single break, including the one at the end of the text.
  EXPECT_EQ(settingsdlg::EmailPreviewHtml("Gentile paziente,\r\nla aspettiamo.\r\n"),
            "Gentile paziente,<br>la aspettiamo.<br>");
  const QStringList items = settingsdlg::ReportSectionItems();
  ASSERT_EQ(items.size(), 7);
  // The group is looked up by the item's position, so captions and groups must keep the same
  // order. One item may cover several groups.
  EXPECT_EQ(settingsdlg::ReportSectionGroups(items.indexOf("Preventivi")), QStringList({"Preventivi", "Avanzamento_cure"}));
  EXPECT_TRUE(settingsdlg::ReportSectionGroups(items.indexOf("<Mostra Tutto>")).isEmpty());  // filter off
}

// The current patient's rules that need no database: personal codes, the
// calculated fields, the status-bar line, the read-only decision and the
// choice of the folder shown at a load.
#include <gtest/gtest.h>

#include "PatientRules.h"
#include "TestSupport.h"

namespace {

TEST(PersonalCode, GeneratedFromTheNameLettersAndTheNumber) {
  struct Case {
    const char *cognome, *nome;
    qint32 random;
    const char* code;
  } cases[] = {
      {"Rossi", "", 123, "000SOR123"},             // no name: "000"
      {"D'Amico", "Anna", 7, "NNAA_D7"},           // apostrophe becomes "_"
      {"Li", "Bo", 5, "OBIL5"},                    // short parts give what they have
      {"De Luca", "M. Rosa", -42, "_.M_ED42"},     // blank and point become "_"; absolute value
      {"Bianchi", "Mario", INT_MIN, "RAMAIB214748364"},  // 14 characters kept, INT_MIN whole
  };
  for (const Case& c : cases) {
    QString code = GeneratedPersonalCode(c.cognome, c.nome, c.random);
    EXPECT_EQ(code, QString(c.code).replace('.', '_').left(14)) << c.cognome;
    EXPECT_LE(code.size(), 14);
  }
  EXPECT_EQ(PrefixedPersonalCode("P", "123"), "P123");
  EXPECT_EQ(PrefixedPersonalCode("", "123"), "123");
  EXPECT_EQ(PrefixedPersonalCode("PREFISSOLUNGO-", "12345"), "PREFISSOLUNGO-1");  // cut to BADGE's 15
}

TEST(PatientFields, FullNameAddressAndPhones) {
  EXPECT_EQ(PatientFullName("Rossi", "Mario", ""), "Rossi Mario ");  // the trailing blank stays
  EXPECT_EQ(PatientFullAddress("Via Roma 1", "Torino", "TO", "10100"), "Via Roma 1 Torino TO 10100");
  EXPECT_EQ(PatientPhones("", "", "333"), " Cell. 333");
  EXPECT_EQ(PatientPhones("011", "012", "333"), "Ab. 011 Uff. 012 Cell. 333");
  EXPECT_EQ(PatientPhones("", "", ""), "");
}

TEST(PatientStatusText, ByBarraMsg) {
  const TPatientStatusFields p{"ROSSI MARIO ", "01/02/1970", "RSSMRA70B01L219X", "B12", ""};
  const std::pair<int, const char*> cases[] = {
      {1, "3 ROSSI MARIO  01/02/1970"}, {2, "3 ROSSI MARIO  RSSMRA70B01L219X"},  {3, "3 ROSSI MARIO  B12"},
      {4, "3 ROSSI MARIO  B12 RSSMRA70B01L219X"}, {5, "3 RSSMRA70B01L219X"}, {6, "3 B12 RSSMRA70B01L219X"},
      {7, "3"},                                   {0, "3 ROSSI MARIO "},     {9, "3 ROSSI MARIO "}};
  for (const auto& [barra, text] : cases) EXPECT_EQ(PatientStatusText(barra, 2, p), text) << barra;
  TPatientStatusFields conv = p;
  conv.convenzionato = "ASL";
  EXPECT_EQ(PatientStatusText(7, 0, conv), "1 - (ASL)");
}

TEST(FolderReadOnly, DecisionTable) {
  struct Case {
    bool opAv, cartReadonly;
    QVariant disattiva;
    bool held, full, readOnly;
  } cases[] = {
      {false, false, QVariant(), false, false, false},          // null: writable
      {false, false, QString("0"), false, false, false},
      {false, false, QString("1"), false, false, true},         // closed
      {false, false, QString("2"), false, false, false},        // any other number: writable
      {false, false, QString("x"), false, false, true},         // not a number: read-only
      {true, true, QString("0"), false, false, true},           // cart_readonly with log-in
      {false, true, QString("0"), false, false, false},         // the right counts only with log-in
      {false, false, QString("0"), true, false, false},         // held elsewhere, no full lock
      {false, false, QString("0"), true, true, true},           // held elsewhere under the full lock
  };
  for (const Case& c : cases) {
    TReadOnlyInputs in{c.opAv, c.cartReadonly, c.disattiva, c.held, c.full};
    EXPECT_EQ(FolderReadOnly(in), c.readOnly) << c.disattiva.toString().toStdString() << c.opAv << c.held << c.full;
  }
}

TEST(ChooseFolder, ByChartWindowDepartmentAndFolders) {
  const QList<TFolderRow> open{{1, 3}, {2, 5}};
  struct Case {
    const char* what;
    QList<TFolderRow> openRows, allRows;
    int front, host;
    bool dept;
    int deptModule;
    int result, modulo, cart;
  } cases[] = {
      {"no chart window: the first folder", open, {}, -1, 0, false, 0, 1, -1, 3},
      {"the chart window's module is the first's", open, {}, 1, 1, false, 0, 1, -1, 3},
      {"a folder of the front window's module", open, {}, 2, 2, false, 0, 1, 2, 5},
      {"no folder of that module: the first's", open, {}, 4, 4, false, 0, 0, 1, 3},
      {"no folder of that module, department mode", open, {}, 4, 4, true, 6, 0, 6, -100},
      {"all folders closed: the first of them", {}, {{4, 7}, {1, 8}}, -1, 0, false, 0, 1, -1, 7},
      {"no folder: one is made for the host's module", {}, {}, -1, 6, false, 0, 2, 6, -100},
      {"no folder and no window: module 1", {}, {}, -1, 0, false, 0, 2, 1, -100},
      {"no folder, department mode", {}, {}, 1, 1, true, 5, 2, 5, -100},
  };
  for (const Case& c : cases) {
    TFolderChoiceInput in;
    in.openRows = c.openRows;
    in.allRows = c.allRows;
    in.frontChartTag = c.front;
    in.hostTag = c.host;
    in.deptMode = c.dept;
    in.deptModule = c.deptModule;
    const TFolderChoice r = ChooseFolder(in);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.curModulo, c.modulo) << c.what;
    EXPECT_EQ(r.curOpenCart, c.cart) << c.what;
  }
}

TEST(QuickList, LinesAreFoundByTheirCodeIgnoringCase) {
  const QStringList lines{QuickListLine("ROSSI", "MARIO", "b12"), QuickListLine("VERDI", "ANNA", "B13"),
                          "SENZA UGUALE"};
  EXPECT_EQ(lines[0], "ROSSI MARIO=b12");
  EXPECT_EQ(QuickListCaption(lines[0]), "ROSSI MARIO");
  EXPECT_EQ(IndexOfListValue(lines, "B12"), 0);
  EXPECT_EQ(IndexOfListValue(lines, "b13"), 1);
  EXPECT_EQ(IndexOfListValue(lines, "B14"), -1);
  EXPECT_EQ(ChartFieldName(3), "Dente");
  EXPECT_EQ(ChartFieldName(15), "");
}

}  // namespace

namespace {

TEST(PatientRecordRules, CapitalisationRaisesEachWordsInitial) {
  const std::pair<const char*, const char*> cases[] = {
      {"san giovanni rotondo", "San Giovanni Rotondo"},  // two words and more
      {"d'amico", "D'amico"},                            // an apostrophe starts no word
      {"via roma n", "Via Roma N"},                      // a one-letter last word too
      {"èrba", "èrba"},                                  // an accented initial stays
      {"  de luca", "  De Luca"},                        // leading blanks
      {"MARIO rossi", "MARIO Rossi"},                    // nothing lowered
      {"", ""},
  };
  for (const auto& [typed, shown] : cases) EXPECT_EQ(CapitalizeWords(QString::fromUtf8(typed)), QString::fromUtf8(shown));
}

TEST(PatientRecordRules, GeneralPostcodeAndOperatorLists) {
  EXPECT_EQ(GeneralPostcode("10138"), "10100");
  EXPECT_EQ(GeneralPostcode("1013"), "1013");  // not 5 characters: as typed
  EXPECT_TRUE(OperatorListAdmits("", "B2"));
  EXPECT_TRUE(OperatorListAdmits("A1;B2;", "B2"));
  EXPECT_FALSE(OperatorListAdmits("A1;B2;", "B"));
  EXPECT_FALSE(OperatorListAdmits("A1;B2;", "C3"));
}

TEST(PatientRecordRules, AgeReadsTwoDigitYearsInThePast) {
  const QDate today(2026, 12, 13);
  struct Case {
    QDate birth;
    bool twoDigits;
    int age;
  } cases[] = {
      {{1985, 12, 13}, false, 41},  // birthday today
      {{1985, 12, 14}, false, 40},  // tomorrow
      {{2030, 1, 1}, true, 96},     // "1/1/30" read as 2030: born in 1930
      {{2030, 1, 1}, false, -4},    // four-digit years: taken as typed
      {{2000, 2, 29}, false, 26},
      {{}, true, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(AgeInYears(c.birth, today, c.twoDigits), c.age) << c.birth.toString().toStdString();
}

TEST(PatientRecordRules, NextRecallKeepsTheDayOrTakesTheMonthsLast) {
  struct Case {
    QDate visit;
    int frequency;
    QDate next;
  } cases[] = {
      {{2024, 2, 29}, 12, {2025, 2, 28}},  // annual from a leap day
      {{2025, 1, 31}, 1, {2025, 2, 28}},   // monthly from a month's end
      {{2024, 1, 31}, 1, {2024, 2, 29}},
      {{2025, 8, 31}, 6, {2026, 2, 28}},
      {{2025, 11, 15}, 3, {2026, 2, 15}},  // across the year
      {{2025, 5, 10}, 0, {}},              // single recall: none
      {{}, 6, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(NextRecallDate(c.visit, c.frequency), c.next) << c.visit.toString().toStdString();
}

}  // namespace

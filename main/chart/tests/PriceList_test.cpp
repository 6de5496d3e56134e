/*
 * Checks the rules of a price list: how a typed name becomes a table name, how rows form groups of
 * a main code and its attachments, and how costs and margins follow from a code's prices. The
 * tests share no state; each builds its own cases or a small in-memory list. For the groups, fill
 * loads the rows and group turns a walk into a list of ids that can be compared. For the money,
 * CodeCosts reads a row into the record from which DerivedValues computes, and the expected values
 * there follow the rounding and patient share checked before it.
 */
#include "PriceList.h"

#include "MemDataSet.h"

#include <gtest/gtest.h>

using namespace chart;

// A typed name is trimmed, put in capitals and has its inner blanks turned into underscores. COD_
// is put in front unless the name already begins with COD in either case. The prefix counts
// towards the limit of 31, so 27 of the 40 typed characters are left in the long case.
TEST(lmchart_PriceList, NewListNames) {
  struct Case {
    const char* typed;
    const char* name;  // empty: refused
  } cases[] = {
      {"ortodonzia", "COD_ORTODONZIA"},
      {"listino base", "COD_LISTINO_BASE"},
      {"  listino  ", "COD_LISTINO"},
      {"codici2", "CODICI2"},                          // begins with cod: no prefix
      {"Cod nuovo", "COD_NUOVO"},
      {"COD", "COD"},
      {"abcdefghijabcdefghijabcdefghijabcdefghij", "COD_ABCDEFGHIJABCDEFGHIJABCDEFG"},  // 40 typed, cut to 31
      {"2024", "COD_2024"},
      {"", ""},
      {"   ", ""},
      {"x'; drop table CODICI; --", ""},
      {"a\"b", ""},
      {"prezzi più alti", ""},                          // accented letter
      {"listino-base", ""},
  };
  for (const auto& c : cases) {
    QString error;
    const QString name = NewPriceListName(QString::fromUtf8(c.typed), &error);
    EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.typed;
    // Exactly one of the two is filled: a name without an error, or an error without a name.
    EXPECT_EQ(error.isEmpty(), !name.isEmpty()) << c.typed;
    EXPECT_LE(name.size(), 31);
  }
  QString error;
  NewPriceListName("a;b", &error);
  EXPECT_TRUE(error.contains("non valido")) << error.toStdString();
}

namespace {

struct Code {
  const char* terapia;
  int progressivo;
  int idCod;
};

// Rows are stored in the order given and not sorted, so callers must list them in the order the
// query would return. The cursor is left on the first row.
void fill(ds::MemDataSet& d, std::initializer_list<Code> rows) {
  d.addField("TERAPIA", ds::FieldType::String, 10);
  d.addField("PROGRESSIVO", ds::FieldType::Integer);
  d.addField("ID_COD", ds::FieldType::Integer);
  d.open();
  for (const Code& r : rows) {
    d.append();
    d.fieldByName("TERAPIA").setAsString(r.terapia);
    d.fieldByName("PROGRESSIVO").setAsInteger(r.progressivo);
    d.fieldByName("ID_COD").setAsInteger(r.idCod);
    d.post();
  }
  d.first();
}

// A minus sign marks the row that the walk reported as the main code. Ids are positive here, so
// the list shows order, content and role at once.
QList<int> group(ds::MemDataSet& d) {
  QList<int> ids;
  WalkGroup(d, [&](ds::DataSet& r, bool isMain) { ids << (isMain ? -1 : 1) * r.fieldByName("ID_COD").asInteger(); });
  return ids;
}

}  // namespace

TEST(lmchart_PriceList, GroupsInReadingOrder) {
  // Read "order by Terapia,Progressivo,Id_cod": IMP (1) with attachments 2 and 3,
  // a code without attachments, and two main codes sharing DEV: the rows that
  // follow the second main code are the only ones that count.
  ds::MemDataSet d;
  fill(d, {{"IMP", 0, 1}, {"IMP", 1, 2}, {"IMP", 1, 3}, {"ABL", 0, 4}, {"DEV", 0, 5}, {"DEV", 0, 7}, {"DEV", 5, 6},
           {"DEV", 7, 8}, {"ZZZ", 0, 9}});
  // The walk starts at the main code under the cursor and stops at ABL, where TERAPIA changes.
  EXPECT_EQ(group(d), (QList<int>{-1, 2, 3}));
  EXPECT_EQ(d.fieldByName("ID_COD").asInteger(), 1);  // cursor left on the main code

  d.setRecNo(3);  // an attachment: back to its main code
  EXPECT_TRUE(MoveToMainCode(d));
  EXPECT_EQ(d.fieldByName("ID_COD").asInteger(), 1);

  // Record numbers start at 1, so this is ABL. Its PROGRESSIVO is 0, so it is a main code already
  // and the move succeeds without going anywhere.
  d.setRecNo(4);
  EXPECT_TRUE(MoveToMainCode(d));
  EXPECT_EQ(group(d), (QList<int>{-4}));

  d.setRecNo(5);
  EXPECT_EQ(group(d), (QList<int>{-5}));  // the next row is another main code
  // Id 7 is the second main code of DEV. Rows 6 and 8 belong to it because they follow it; the
  // lower id 6 plays no part.
  d.setRecNo(6);
  EXPECT_EQ(group(d), (QList<int>{-7, 6, 8}));

  d.setRecNo(9);
  EXPECT_EQ(group(d), (QList<int>{-9}));  // last row, no attachments

  ds::MemDataSet orphan;
  fill(orphan, {{"X", 3, 2}, {"X", 3, 4}});
  orphan.setRecNo(2);
  // Both rows have PROGRESSIVO 3, so there is no main code to go back to. The call fails and the
  // cursor must be where it was before the search.
  EXPECT_FALSE(MoveToMainCode(orphan));
  EXPECT_EQ(orphan.recNo(), 2);

  ds::MemDataSet empty;
  fill(empty, {});
  EXPECT_FALSE(MoveToMainCode(empty));
  // Without rows the callback does not run at all, so callers cannot count on getting a main code.
  EXPECT_EQ(group(empty), QList<int>{});
}

TEST(lmchart_PriceList, RoundingTiesToEven) {
  struct Case {
    double in, out;
  } cases[] = {{0.125, 0.12}, {0.135, 0.14}, {1.005, 1.0}, {1.015, 1.02}, {2.5049, 2.5}, {-0.125, -0.12},
               {33.333333, 33.33}, {0.0, 0.0}, {1234567.895, 1234567.9}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundHalfEven2(c.in), c.out) << c.in;
}

TEST(lmchart_PriceList, PatientShare) {
  EXPECT_EQ(PatientShare("1", 100.0, 0.0), 0.0);   // fully refunded, even with no refund amount
  EXPECT_EQ(PatientShare("1", 100.0, 40.0), 0.0);
  // Without the full refund the share is price minus refund, and an empty amount counts as 0. The
  // result is not cut off at zero, so a refund above the price gives a negative share.
  EXPECT_EQ(PatientShare("0", 100.0, 40.0), 60.0);
  EXPECT_EQ(PatientShare("", 100.0, std::nullopt), 100.0);
  EXPECT_EQ(PatientShare("0", std::nullopt, std::nullopt), 0.0);
  EXPECT_EQ(PatientShare("0", 30.0, 40.0), -10.0);  // as the list has it
}

TEST(lmchart_PriceList, DerivedValues) {
  using O = std::optional<double>;
  const O e;  // empty
  struct Case {
    const char* what;
    // Filled by position: price, total price, refunded amount, laboratory, materials, refund flag,
    // fee base, fee percentage, minutes. A new field in the middle of TCodeCosts would shift the
    // cases below.
    TCodeCosts in;
    double hourly;
    // In "base 0" the variable costs are 7 + 10 + 5 = 22 and all costs 22 + 30 = 52. MDC is 100 -
    // 22 = 78, the margin 100 - 52 = 48, and 48 in half an hour is 96 an hour. The fee base is the
    // price less laboratory and materials (0), less materials and laboratory without...
    O totOrario, totOp, totCostiVar, totCosti, mdc, totMargine, percOrario, percCosti, percMargine, utileOrario;
  } cases[] = {
      // 100 euro, 30 minutes at 60 euro/h = 30 fixed; lab 10, mat 5; fee 10 % of (100 - 30) = 7.
      {"base 0", {100.0, 100.0, e, 10.0, 5.0, "0", "0", 10, 30}, 60.0,
       30.0, 7.0, 22.0, 52.0, 78.0, 48.0, 30.0, 22.0, 48.0, 96.0},
      {"base 1", {100.0, 100.0, e, 10.0, 5.0, "0", "1", 10, 30}, 60.0,
       30.0, 8.5, 23.5, 53.5, 76.5, 46.5, 30.0, 23.5, 46.5, 93.0},
      {"base 2", {100.0, 100.0, e, 10.0, 5.0, "0", "2", 10, 30}, 60.0,
       30.0, 5.5, 20.5, 50.5, 79.5, 49.5, 30.0, 20.5, 49.5, 99.0},
      {"base 3", {100.0, 100.0, e, 10.0, 5.0, "0", "3", 10, 30}, 60.0,
       30.0, 10.0, 25.0, 55.0, 75.0, 45.0, 30.0, 25.0, 45.0, 90.0},
      {"base 4: no fee", {100.0, 100.0, e, 10.0, 5.0, "0", "4", 10, 30}, 60.0,
       30.0, 0.0, 15.0, 45.0, 85.0, 55.0, 30.0, 15.0, 55.0, 110.0},
      {"unknown base is 0", {100.0, 100.0, e, 10.0, 5.0, "0", "X", 10, 30}, 60.0,
       30.0, 7.0, 22.0, 52.0, 78.0, 48.0, 30.0, 22.0, 48.0, 96.0},
      {"empty base is 0", {100.0, 100.0, e, 10.0, 5.0, "0", "", 10, 30}, 60.0,
       30.0, 7.0, 22.0, 52.0, 78.0, 48.0, 30.0, 22.0, 48.0, 96.0},
      // No fee percentage: no operator cost at all.
      {"no percentage", {100.0, 100.0, e, 10.0, 5.0, "0", "3", 0, 30}, 60.0,
       30.0, e, 15.0, 45.0, 85.0, 55.0, 30.0, 15.0, 55.0, 110.0},
      // PREZZOTOT null: only the patient share, percentages 0, no fixed cost whatever the time.
      {"PREZZOTOT null", {50.0, e, e, 10.0, 5.0, "0", "0", 10, 30}, 60.0,
       e, e, e, e, e, e, 0.0, 0.0, 0.0, e},
      {"PREZZOTOT 0", {50.0, 0.0, e, 10.0, 5.0, "0", "0", 10, 30}, 60.0,
       e, e, e, e, e, e, 0.0, 0.0, 0.0, e},
      // Costs 0: percentages and MDC 0, margin and hourly profit empty.
      {"costs 0", {100.0, 100.0, e, e, e, "0", "0", 0, 0}, 60.0,
       e, e, e, e, 0.0, e, 0.0, 0.0, 0.0, e},
      // No time: no fixed cost, no hourly profit.
      {"no time", {100.0, 100.0, e, 10.0, 0.0, "0", "0", 0, 0}, 60.0,
       e, e, 10.0, 10.0, 90.0, 90.0, 0.0, 10.0, 90.0, e},
      // 20 minutes at 50 euro/h = 16.666.. -> 16.67; 3 % of 83.33 = 2.4999 -> 2.5.
      {"rounding", {100.0, 100.0, e, e, e, "0", "0", 3, 20}, 50.0,
       16.67, 2.5, 2.5, 19.17, 97.5, 80.83, 16.67, 2.5, 80.83, 242.49},
      // A tie: 1 % of 12.5 = 0.125 -> 0.12.
      {"tie to even", {12.5, 12.5, e, e, e, "0", "3", 1, 0}, 0.0,
       e, 0.12, 0.12, 0.12, 12.38, 12.38, 0.0, 0.96, 99.04, e},
  };
  // An empty value equals only another empty one, so a 0 where nothing is expected fails. Numbers
  // may differ by the noise of double arithmetic.
  auto same = [](const O& a, const O& b) { return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-9); };
  auto show = [](const O& v) { return v ? std::to_string(*v) : std::string("empty"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Later values build on rounded ones: in "rounding" the margin is 80.83, and three times that
    // is the 242.49 expected, where the unrounded margin would give 242.50.
    const TDerivedValues d = DerivedValues(c.in, c.hourly);
    EXPECT_TRUE(same(d.TotOrario, c.totOrario)) << show(d.TotOrario);
    EXPECT_TRUE(same(d.TotOp, c.totOp)) << show(d.TotOp);
    EXPECT_TRUE(same(d.TotCostiVar, c.totCostiVar)) << show(d.TotCostiVar);
    EXPECT_TRUE(same(d.TotCosti, c.totCosti)) << show(d.TotCosti);
    EXPECT_TRUE(same(d.MDC, c.mdc)) << show(d.MDC);
    EXPECT_TRUE(same(d.TotMargine, c.totMargine)) << show(d.TotMargine);
    EXPECT_TRUE(same(d.PercOrario, c.percOrario)) << show(d.PercOrario);
    EXPECT_TRUE(same(d.PercCosti, c.percCosti)) << show(d.PercCosti);
    EXPECT_TRUE(same(d.PercMargine, c.percMargine)) << show(d.PercMargine);
    EXPECT_TRUE(same(d.UtileOrario, c.utileOrario)) << show(d.UtileOrario);
    EXPECT_TRUE(d.PREZZOCONVPAZ.has_value());
  }
  // The patient share is there in every case, also with PREZZOTOT null.
  TCodeCosts conv{100.0, e, 30.0, e, e, "1", "0", 0, 0};
  // The refund flag wins over the amount: the share is 0 although only 30 of 100 is refunded. With
  // the flag off it is 100 - 30 = 70.
  EXPECT_EQ(*DerivedValues(conv, 60.0).PREZZOCONVPAZ, 0.0);
  conv.convenzione = "0";
  EXPECT_EQ(*DerivedValues(conv, 60.0).PREZZOCONVPAZ, 70.0);
}

TEST(lmchart_PriceList, CodeCostsFromARow) {
  ds::MemDataSet d;
  d.addField("PREZZO", ds::FieldType::Float);
  d.addField("PREZZOTOT", ds::FieldType::Float);
  d.addField("CONVENZIONE", ds::FieldType::String, 1);
  d.addField("TIPOPERCOP", ds::FieldType::String, 1);
  d.addField("PERCOP", ds::FieldType::Integer);
  d.addField("TEMPOTOT", ds::FieldType::Integer);
  d.open();
  d.append();
  // PREZZOTOT and PERCOP exist but stay null, while the laboratory cost has no column at all.
  d.fieldByName("PREZZO").setValue(80.0);
  d.fieldByName("TIPOPERCOP").setAsString("2");
  d.fieldByName("TEMPOTOT").setAsInteger(45);
  d.post();
  const TCodeCosts c = CodeCosts(d);
  EXPECT_EQ(c.prezzo, 80.0);
  // A null price stays empty instead of becoming 0, because DerivedValues leaves the totals empty
  // in that case.
  EXPECT_FALSE(c.prezzoTot.has_value());
  EXPECT_FALSE(c.costoLab.has_value());  // a column the list lacks reads as empty
  EXPECT_EQ(c.tipoPercOp, "2");
  EXPECT_EQ(c.tempoTot, 45);
  // The percentage is a plain number, so null reads as 0, which means no operator fee.
  EXPECT_EQ(c.percOp, 0);
}

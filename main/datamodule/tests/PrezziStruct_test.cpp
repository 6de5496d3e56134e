// The folder's price summary and the money roundings, on plain amounts.
#include <gtest/gtest.h>

#include "Json.h"
#include "PrezziStruct.h"

namespace {

Currency C(const char* text) {
  bool ok = false;
  const Currency c = Currency::fromString(QString::fromLatin1(text), &ok);
  EXPECT_TRUE(ok) << text;
  return c;
}

TEST(PrezziStruct, RoundCentsAndPriceSteps) {
  struct Case { const char* in; const char* cents; };
  const Case cents[] = {{"2.346", "2.35"},   {"2.344", "2.34"},   {"2.3449", "2.34"}, {"2.3451", "2.35"},
                        {"2.345", "2.35"},   {"-2.345", "-2.35"}, {"-2.344", "-2.34"}, {"0.005", "0.01"},
                        {"-0.005", "-0.01"}, {"12.00", "12.00"},  {"0", "0"}};
  for (const Case& k : cents) EXPECT_EQ(RoundCents(C(k.in)), C(k.cents)) << k.in;

  struct Step { int type; const char* in; const char* out; };
  const Step steps[] = {{2, "12.30", "15"},  {2, "15.00", "15"},  {3, "123.45", "130"}, {1, "12.00", "12"},
                        {1, "12.30", "13"},  {0, "12.30", "12.30"}, {4, "12.30", "50"},    {4, "150", "150"},
                        {4, "150.01", "200"}, {3, "0.99", "10"},   {1, "52.03", "53"}};
  for (const Step& s : steps) EXPECT_EQ(ArrotondaPrezzo(s.type, C(s.in)), C(s.out)) << s.type << " " << s.in;
}

TEST(PrezziStruct, FinalPriceAndSingleAmountDiscounts) {
  struct Case {
    const char* preventivo; const char* preventivoSC; int sconto; const char* scontoImporto; int mode;
    const char* imp; const char* finale; const char* sconta1; const char* sconta2;
  };
  const Case cases[] = {
      // no discount: amounts pass unchanged
      {"1000", "0", 0, "0", 0, "100", "1000", "100", "100"},
      // 10 %: final 900, one amount 90 either way
      {"1000", "0", 10, "0", 0, "100", "900", "90", "90"},
      // a stored discounted total wins for the final price; the second variant ignores it
      {"1000", "850", 10, "0", 0, "100", "850", "85", "90"},
      // fixed discount only: spread by the first variant, only rounded by the second
      {"1000", "0", 0, "100", 0, "33.333", "900", "30", "33.33"},
      // both discounts: 1000 - 100 - 50 = 850
      {"1000", "0", 10, "50", 0, "100", "850", "85", "85"},
      // mode 2: the single-amount discounts leave amounts as they are
      {"1000", "0", 10, "0", 2, "100", "900", "100", "100"},
      // a half cent of the discounted amount rounds away from zero: 0.15 * 0.9 = 0.135
      {"1000", "0", 10, "0", 0, "0.15", "900", "0.14", "0.14"},
      // no list total: nothing to spread
      {"0", "0", 10, "0", 0, "100", "0", "100", "100"},
      // zero amount
      {"1000", "0", 10, "0", 0, "0", "900", "0", "0"},
      // negative amount (a reversal row) mirrors the positive one
      {"1000", "0", 10, "0", 0, "-0.15", "900", "-0.14", "-0.14"},
      // 33 % of 99.99: 66.9933 -> 66.99
      {"99.99", "0", 33, "0", 0, "99.99", "66.99", "66.99", "66.99"},
  };
  for (const Case& k : cases) {
    TPrezziStruct ps;
    ps.Preventivo = C(k.preventivo);
    ps.PreventivoSC = C(k.preventivoSC);
    ps.Sconto = k.sconto;
    ps.ScontoImporto = C(k.scontoImporto);
    ps.ModCalcCureFatte = k.mode;
    SCOPED_TRACE(std::string(k.preventivo) + " sc " + std::to_string(k.sconto) + " imp " + k.imp);
    EXPECT_EQ(ps.PrezzoFinale(), C(k.finale));
    EXPECT_EQ(ps.ScontaSingoloImporto(C(k.imp)), C(k.sconta1));
    EXPECT_EQ(ps.ScontaSingoloImporto2(C(k.imp), Currency()), C(k.sconta2));
    EXPECT_EQ(ps.PreventivoSC, C(k.preventivoSC));  // the second variant puts it back
  }
}

TEST(PrezziStruct, MaturedAmountByModeAndInstalmentPlan) {
  TPrezziStruct ps;
  ps.Preventivo = C("1000");
  ps.PreventivoSC = C("800");
  ps.CureFatteSC = C("700");
  ps.CureFattenosc = C("900");
  const std::pair<int, const char*> modes[] = {{0, "700"}, {2, "700"}, {1, "800"}, {3, "0"}};
  for (auto [mode, want] : modes) {
    ps.ModCalcCureFatte = mode;
    EXPECT_EQ(ps.CureMaturate(), C(want)) << mode;
  }
  ps.ModCalcCureFatte = 1;
  ps.CureFattenosc = C("500");
  EXPECT_EQ(ps.CureMaturate(), C("500"));  // capped by the smaller
  ps.Clin_Scad = "1";
  ps.SaldoScadenze = [] { return Currency::fromInt(123); };
  EXPECT_EQ(ps.CureMaturate(), Currency::fromInt(123));
  EXPECT_EQ(ps.SaldoDaScadenze(), Currency::fromInt(123));
  ps.Clin_Scad = "0";
  ps.Preventivo = Currency();
  EXPECT_EQ(ps.CureMaturate(), Currency());  // no list total: nothing matured

  // Clear: the practice default mode, or 0 when it cannot be read.
  ps.DefaultModSconto = [] { return 1; };
  ps.lastViewId = 9;
  ps.Clear();
  EXPECT_EQ(ps.ModCalcCureFatte, 1);
  EXPECT_EQ(ps.lastViewId, 0);
  EXPECT_EQ(ps.Clin_Scad, "0");
  EXPECT_TRUE(ps.CureFatteSC.isZero());
  ps.DefaultModSconto = []() -> int { throw std::runtime_error("closed"); };
  ps.Clear();
  EXPECT_EQ(ps.ModCalcCureFatte, 0);

  const json::Object o = ps.ToJson();
  EXPECT_TRUE(o.has("PreventivoSC"));
  EXPECT_TRUE(o.has("lastViewId"));
  EXPECT_EQ(o.S("Clin_Scad"), "0");
}

TEST(PrezziStruct, QuoteDateLeavesEarlierAndUndatedOut) {
  TPrezziStruct ps;
  EXPECT_FALSE(ps.BeforeQuoteDate(QDate()));  // no quote date: everything counts
  ps.datainit = QDateTime(QDate(2024, 3, 10), QTime(10, 0));
  EXPECT_TRUE(ps.BeforeQuoteDate(QDate(2024, 3, 9)));
  EXPECT_TRUE(ps.BeforeQuoteDate(QDate()));
  EXPECT_FALSE(ps.BeforeQuoteDate(QDate(2024, 3, 10)));  // the quote's own day counts
  EXPECT_FALSE(ps.BeforeQuoteDate(QDate(2024, 3, 11)));
}

}  // namespace

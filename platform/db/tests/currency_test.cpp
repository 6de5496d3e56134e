/*
 * Checks Currency, a decimal amount held as a qint64 count of ten-thousandths that raw() exposes,
 * so 1 is 10000. Tables of cases feed doubles and strings in and compare the raw count or the
 * printed text. Two rounding rules are kept apart: conversions, formatting and the operators
 * taking a double send halves away from zero, while mulDiv() sends them to the even neighbour.
 * Results outside 64 bits and zero divisors must throw.
 */
#include <gtest/gtest.h>

#include "Currency.h"

#include <limits>

TEST(Currency, FromDoubleRoundsHalfAwayFromZero) {
  struct Case { double in; qint64 raw; };
  const Case cases[] = {
      {1.00005, 10001}, {-1.00005, -10001}, {1.00004999, 10000}, {0.29, 2900},
      {1.15, 11500},   {123456789.1234, 1234567891234}, {0, 0}, {-0.00005, -1}};
  for (const auto& c : cases) EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

// With both separators present the last one is the decimal mark. The lone dot of 1234.56 is
// decimal as well, while the repeated dots of 1.234.567 group thousands. A fifth decimal is
// rounded, so 0,00005 gives raw 1.
TEST(Currency, ParsesItalianAndPlainForms) {
  struct Case { const char* in; bool ok; qint64 raw; };
  const Case cases[] = {
      {"1234,56", true, 12345600},     {"1.234,56", true, 12345600}, {"1234.56", true, 12345600},
      {"-0,5", true, -5000},           {"€ 12,00", true, 120000},    {"1.234.567", true, 12345670000},
      {"1,234.5", true, 12345000},     {"0,00005", true, 1},         {"12", true, 120000},
      {"+3,1", true, 31000},           {"", false, 0},               {"abc", false, 0},
      {"12,3x", false, 0},             {"1.23.4,5", false, 0},       {"1,2,3", false, 0},
      {"--1", false, 0}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so a fromString() that left it untouched would
    // fail the row.
    bool ok = !c.ok;
    const Currency v = Currency::fromString(QString::fromUtf8(c.in), &ok);
    EXPECT_EQ(ok, c.ok) << c.in;
    if (c.ok) EXPECT_EQ(v.raw(), c.raw) << c.in;
  }
}

TEST(Currency, Formats) {
  EXPECT_EQ(Currency::fromRaw(12345678).toString(), "1234,57");
  EXPECT_EQ(Currency::fromRaw(12345678).toString(2, true), "1.234,57");
  EXPECT_EQ(Currency::fromRaw(-12345678).toString(2, true), "-1.234,57");
  EXPECT_EQ(Currency::fromRaw(-50).toString(2), "-0,01");  // -0.005 rounds away from zero
  EXPECT_EQ(Currency::fromInt(1234567).toString(0, true), "1.234.567");
  // Raw 15 is 0.0015; places beyond the four stored are filled with zeros.
  EXPECT_EQ(Currency::fromRaw(15).toString(6), "0,001500");
  EXPECT_EQ(Currency::fromRaw(-5).toPlainString(), "-0.0005");
  EXPECT_EQ(Currency::fromInt(7).toPlainString(), "7.0000");
}

TEST(Currency, Arithmetic) {
  const Currency a = Currency::fromString("10,10");
  const Currency b = Currency::fromString("0,20");
  EXPECT_EQ((a + b).toString(), "10,30");
  EXPECT_EQ((b - a).toString(), "-9,90");
  EXPECT_EQ((a * qint64(3)).raw(), 303000);
  EXPECT_EQ((Currency::fromInt(10) * 1.15).raw(), 115000);
  EXPECT_EQ((Currency::fromRaw(5) * 0.5).raw(), 3);      // 0.00025 -> 0.0003
  EXPECT_EQ((Currency::fromRaw(-5) * 0.5).raw(), -3);
  EXPECT_EQ((Currency::fromInt(10) / 3.0).raw(), 33333);
  EXPECT_EQ((Currency::fromInt(20) / 3.0).raw(), 66667);
  EXPECT_EQ((Currency::fromInt(1) / 0.22).raw(), 45455);
  EXPECT_THROW(Currency::fromInt(1) / 0.0, std::domain_error);
  EXPECT_EQ(Currency::fromRaw(12350).roundedCents().raw(), 12400);
  EXPECT_EQ(Currency::fromRaw(-12350).roundedCents().raw(), -12400);
  EXPECT_EQ(Currency::fromRaw(12349).roundedCents().raw(), 12300);
  Currency s;
  // Each 0.1 becomes exactly raw 1000 before it is added, so ten make 10000; summed as doubles
  // they would fall just short of 1.
  for (int i = 0; i < 10; ++i) s += Currency::fromDouble(0.1);
  EXPECT_EQ(s, Currency::fromInt(1));
}

TEST(Currency, MulDivRoundsOnceToTheNearestTenThousandthTiesToEven) {
  struct Case { const char* a; const char* b; const char* c; const char* want; };
  const Case cases[] = {
      {"10", "1", "3", "3.3333"},          // plain rounding down
      {"20", "1", "3", "6.6667"},          // plain rounding up
      {"0.0001", "1", "2", "0.0000"},      // tie to even: 0.5 -> 0
      {"0.0003", "1", "2", "0.0002"},      // tie to even: 1.5 -> 2
      {"0.0005", "1", "2", "0.0002"},      // tie to even: 2.5 -> 2
      {"-0.0003", "1", "2", "-0.0002"},    // ties to even on the negative side too
      {"-0.0005", "1", "2", "-0.0002"},
      {"123.45", "15", "100", "18.5175"},  // a percentage of an amount, exact
      {"1000000000", "999999", "1000000", "999999000.0000"},  // 128-bit intermediate
  };
  for (const Case& k : cases) {
    bool ok = false;
    const Currency a = Currency::fromString(k.a, &ok);
    ASSERT_TRUE(ok) << k.a;
    const Currency b = Currency::fromString(k.b), c = Currency::fromString(k.c);
    EXPECT_EQ(a.mulDiv(b, c).toPlainString(), QString::fromLatin1(k.want)) << k.a << "*" << k.b << "/" << k.c;
  }
  EXPECT_EQ(Currency::fromString("0.0005").mulDiv(1, 2), Currency::fromRaw(2));
  // 3.5 goes up to 4 where the 2.5 above went down to 2, which tells ties to even from plain
  // truncation.
  EXPECT_EQ(Currency::fromString("0.0007").mulDiv(1, 2), Currency::fromRaw(4));
  EXPECT_THROW(Currency::fromInt(1).mulDiv(Currency::fromInt(1), Currency()), std::domain_error);
  EXPECT_THROW(Currency::fromInt(1).mulDiv(1, 0), std::domain_error);
  // Both factors fit, but 90000000000 times 100000 is 9e15, or raw 9e19, above the 64-bit limit of
  // about 9.22e18.
  EXPECT_THROW(Currency::fromInt(900000000000000LL / 10000).mulDiv(Currency::fromInt(100000), Currency::fromInt(1)),
               std::overflow_error);
}

// Sums and differences beyond 64 bits throw instead of turning negative: two
// payments of 900.000.000.000.000 never make a negative total.
TEST(Currency, SumsCheckTheirRange) {
  // Raw 9e18, just under the limit of about 9.22e18: one such amount fits, two do not.
  const Currency big = Currency::fromInt(900000000000000LL);
  EXPECT_THROW(big + big, std::overflow_error);
  EXPECT_THROW(-big - big, std::overflow_error);
  Currency total = big;
  EXPECT_THROW(total += big, std::overflow_error);
  EXPECT_EQ(total, big);  // left as it was
  EXPECT_THROW(total -= -big, std::overflow_error);
  EXPECT_THROW(big * qint64(2), std::overflow_error);
  // The lowest qint64 has no positive counterpart; its negation would be one above the maximum.
  EXPECT_THROW(-Currency::fromRaw(std::numeric_limits<qint64>::min()), std::overflow_error);
  EXPECT_EQ((big - big + Currency::fromInt(1)).toPlainString(), "1.0000");
}

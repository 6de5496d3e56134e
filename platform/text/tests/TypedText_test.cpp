/*
 * Runs tables and lists of texts through the parsers and prints the failing text. An empty
 * expected value means that the text must be refused. Days are passed in so that results do not
 * depend on the clock, except in one check that compares with fullYear on the current date.
 */
#include "TypedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace settings;

TEST(TypedText, TwoDigitYearsFallWithinFiftyYearsOfToday) {
  // The rows sit on the edges of the window. In 1999 it starts at 1949, so 49 stays there and 48
  // moves on to 2048; in 2050 it starts at 2000, so 0 and 99 share a century.
  const struct {
    int yy;
    QDate today;
    int year;
  } cases[] = {
      {25, QDate(2026, 1, 1), 2025},  {75, QDate(2026, 1, 1), 2075}, {76, QDate(2026, 1, 1), 1976},
      {99, QDate(2026, 6, 1), 1999},  {0, QDate(2026, 6, 1), 2000},  {30, QDate(2026, 6, 1), 2030},
      {48, QDate(1999, 1, 1), 2048},  {49, QDate(1999, 1, 1), 1949}, {0, QDate(2050, 1, 1), 2000},
      {99, QDate(2050, 1, 1), 2099},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fullYear(c.yy, c.today), c.year) << c.yy << " in " << c.today.year();
}

TEST(TypedText, DatesTimesAndDateTimes) {
  // Puts the window at 1976 to 2075, so "80" reads as 1980 and "25" as 2025.
  const QDate today(2026, 3, 1);
  const struct {
    const char* text;
    QDate date;
  } dates[] = {
      {"01/02/25", {2025, 2, 1}},      {"1/2/25", {2025, 2, 1}},        {"01/02/80", {1980, 2, 1}},
      {"05/03/2024", {2024, 3, 5}},    {"5.3.2024", {2024, 3, 5}},      {"05-03-24", {2024, 3, 5}},
      {" 2024-03-05 ", {2024, 3, 5}},  {"2024-3-5", {2024, 3, 5}},      {"2024-03-05T10:20:30", {2024, 3, 5}},
      {"29/02/00", {2000, 2, 29}},     {"29/02/2023", {}},              {"32/01/2024", {}},
      {"05/03.2024", {}},              {"05/03/202", {}},               {"5 marzo 2024", {}},
      {"", {}},                        {"2024-03-05 nonsense", {}},
  };
  for (const auto& c : dates) EXPECT_EQ(parseDate(c.text, today), c.date) << c.text;
  // Without a given day, a two-digit year is windowed on the current date.
  EXPECT_EQ(parseDate("05/03/24"), QDate(fullYear(24, QDate::currentDate()), 3, 5));
  // A four-digit year is taken as written, without the window.
  EXPECT_EQ(parseDate("05/03/2024"), QDate(2024, 3, 5));

  const struct {
    const char* text;
    // "24:00" fits the pattern but is no valid QTime; "9:5" lacks a minute digit and "9:30.15"
    // mixes separators.
    QTime time;
  } times[] = {
      {"9:30", {9, 30}},          {"09.30", {9, 30}},         {"9.30.15", {9, 30, 15}},
      {"23:59:59", {23, 59, 59}}, {"10:20:30.250", {10, 20, 30, 250}}, {"10:20:30.5", {10, 20, 30, 500}},
      {"24:00", {}},              {"9:5", {}},                {"9:30.15", {}},
      {"930", {}},                {"", {}},
  };
  for (const auto& c : times) EXPECT_EQ(parseTime(c.text), c.time) << c.text;

  const struct {
    const char* text;
    // A good date does not save a bad time: "05/03/2024 25:00" must give a null value, not
    // midnight.
    QDateTime when;
  } dateTimes[] = {
      {"01/02/25 10.30", {{2025, 2, 1}, {10, 30}}},
      {"05/03/2024  9:30:15", {{2024, 3, 5}, {9, 30, 15}}},
      {"2024-03-05T09:30:00", {{2024, 3, 5}, {9, 30}}},
      {"2024-03-05 09:30:00", {{2024, 3, 5}, {9, 30}}},
      {"05/03/2024", {{2024, 3, 5}, {0, 0}}},
      {"05/03/2024 25:00", {}},
      {"ieri 10:00", {}},
  };
  for (const auto& c : dateTimes) EXPECT_EQ(parseDateTime(c.text, today), c.when) << c.text;
}

TEST(TypedText, NumbersInCAndItalianForms) {
  const struct {
    const char* text;
    // "1.234" is valid in both forms and shows that the C form wins. "1,234.5" fails in both,
    // since a dot cannot follow the Italian decimal comma.
    std::optional<double> value;
  } cases[] = {
      {"1234.5", 1234.5}, {"-1e3", -1000},     {" 0,25 ", 0.25},   {"1234,5", 1234.5},
      {"1.234,5", 1234.5}, {"1.234.567,5", 1234567.5}, {"1.234", 1.234}, {"-0,5", -0.5},
      {"1,234.5", {}},    {"1.2.3,4", {}},     {"12a", {}},        {"", {}},
      {"nan", {}},        {"inf", {}},         {"1e400", {}},
  };
  for (const auto& c : cases) {
    const auto got = parseNumber(c.text);
    // Compared first, because the values may be read only when both exist.
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
  }
}

TEST(TypedText, Booleans) {
  for (const char* yes : {"1", "t", "True", "S", "si", "Sì", "Y", " yes "}) EXPECT_EQ(parseBoolean(yes), true) << yes;
  for (const char* no : {"0", "f", "FALSE", "N", "no"}) EXPECT_EQ(parseBoolean(no), false) << no;
  // Numbers other than 0 and 1 are refused, not taken as true.
  for (const char* bad : {"", "forse", "2", "-1"}) EXPECT_EQ(parseBoolean(bad), std::nullopt) << bad;
}

#pragma once
// Dates, times, numbers and Booleans typed by a user or read from a file, in
// the Italian forms the programs show and the C/ISO forms they store. One
// reading for the whole system: a parameter, a dataset field and a setting
// given the same text get the same value.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace settings {

// The year of a two-digit year yy: the one ending in yy that lies from 50
// years before `today`'s year to 49 after it (in 2026: 76-99 are 1976-1999,
// 00-75 are 2000-2075), the window the programs' date conversion always used.
// An invalid `today` (the default) stands for the current date, asked only here:
// reading the clock goes through the time-zone files, dearer than a whole parse.
int fullYear(int twoDigits, const QDate& today = QDate());

// Day, month and year separated by "/", "." or "-" (one kind in a text), a
// year of two or four digits: "5/3/24", "05.03.2024"; ISO "2024-03-05"; an ISO
// date-time gives its date. Invalid (null) QDate when the text is none of these
// or names no real day.
QDate parseDate(const QString& text, const QDate& today = QDate());

// Hours and minutes, optionally seconds and then milliseconds, separated by ":"
// or "." (one kind in a text): "9:30", "09.30", "9.30.15", "09:30:15.250".
QTime parseTime(const QString& text);

// ISO date-time ("2024-03-05T09:30:00"), a date and a time separated by blanks
// ("05/03/2024 9.30"), or a date alone (its midnight).
QDateTime parseDateTime(const QString& text, const QDate& today = QDate());

// A finite number in C form ("1234.5", "-1e3") or Italian form ("1234,5",
// "1.234,5": a decimal comma, dots only between groups of three digits).
// The C form is tried first, so "1.234" is one point two three four.
std::optional<double> parseNumber(const QString& text);

// A number typed for a column of `decimals` fixed decimals holding `digits`
// digits in all (a NUMERIC(digits, decimals); digits at most 18): Italian
// ("1.234,56", "-0,5") or C ("1234.56") form as parseNumber reads them, blanks
// and a euro sign ignored, never an exponent. The value in units of
// 10^-decimals; nullopt when the text is no such number, carries more decimals
// than the column (zeros aside) or more digits before the decimal separator
// than digits - decimals.
std::optional<qint64> parseFixed(const QString& text, int decimals, int digits);

// "1", "T", "TRUE", "S", "SI", "SÌ", "Y", "YES" and "0", "F", "FALSE", "N",
// "NO" in any case, blanks around ignored; nullopt for anything else.
std::optional<bool> parseBoolean(const QString& text);

}  // namespace settings

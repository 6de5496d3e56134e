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
int fullYear(int twoDigits, const QDate& today = QDate::currentDate());

// Day, month and year separated by "/", "." or "-" (one kind in a text), a
// year of two or four digits: "5/3/24", "05.03.2024"; ISO "2024-03-05"; an ISO
// date-time gives its date. Invalid (null) QDate when the text is none of these
// or names no real day.
QDate parseDate(const QString& text, const QDate& today = QDate::currentDate());

// Hours and minutes, optionally seconds and then milliseconds, separated by ":"
// or "." (one kind in a text): "9:30", "09.30", "9.30.15", "09:30:15.250".
QTime parseTime(const QString& text);

// ISO date-time ("2024-03-05T09:30:00"), a date and a time separated by blanks
// ("05/03/2024 9.30"), or a date alone (its midnight).
QDateTime parseDateTime(const QString& text, const QDate& today = QDate::currentDate());

// A finite number in C form ("1234.5", "-1e3") or Italian form ("1234,5",
// "1.234,5": a decimal comma, dots only between groups of three digits).
// The C form is tried first, so "1.234" is one point two three four.
std::optional<double> parseNumber(const QString& text);

// "1", "T", "TRUE", "S", "SI", "SÌ", "Y", "YES" and "0", "F", "FALSE", "N",
// "NO" in any case, blanks around ignored; nullopt for anything else.
std::optional<bool> parseBoolean(const QString& text);

}  // namespace settings

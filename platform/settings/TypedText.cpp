/*
 * Turns text into dates, times, numbers and Booleans by trying fixed forms in order, and reports
 * text that fits none as an invalid value or nullopt. parseDateTime() builds on parseDate() and
 * parseTime(), so a change to their forms changes it too.
 */
#include "TypedText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace settings {

// In 2026 the base is 1976: 75 first gives 1975, which lies below the base and becomes 2075, while
// 76 gives 1976 and stays.
int fullYear(int twoDigits, const QDate& today) {
  const int base = (today.isValid() ? today : QDate::currentDate()).year() - 50;
  const int year = base - base % 100 + twoDigits;
  return year < base ? year + 100 : year;
}

namespace {

// ISO 8601 date and time, with "T" or a blank between them.
QDateTime isoDateTime(const QString& s) {
  if (s.size() <= 10 || (s[10] != u'T' && s[10] != u' ')) return {};
  QString t = s;
  t[10] = u'T';
  return QDateTime::fromString(t, Qt::ISODate);
}

}  // namespace

QDate parseDate(const QString& text, const QDate& today) {
  const QString s = text.trimmed();
  // The \2 demands the same separator twice, so "5/3-24" is refused.
  static const QRegularExpression dmy(QStringLiteral(R"(^(\d{1,2})([/.\-])(\d{1,2})\2(\d{2}|\d{4})$)"));
  static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
  if (const auto m = dmy.match(s); m.hasMatch()) {
    int year = m.capturedView(4).toInt();
    if (m.capturedLength(4) == 2) year = fullYear(year, today);
    return QDate(year, m.capturedView(3).toInt(), m.capturedView(1).toInt());
  }
  if (const auto m = iso.match(s); m.hasMatch())
    return QDate(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
  return isoDateTime(s).date();
}

QTime parseTime(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral(R"(^(\d{1,2})([:.])(\d{2})(?:\2(\d{2})(?:[.,](\d{1,3}))?)?$)"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return {};
  int ms = 0;
  if (m.capturedLength(5) > 0) {
    ms = m.capturedView(5).toInt();
    // "5" stands for 500 ms and "25" for 250.
    for (qsizetype i = m.capturedLength(5); i < 3; ++i) ms *= 10;  // a fraction of a second
  }
  return QTime(m.capturedView(1).toInt(), m.capturedView(3).toInt(), m.capturedView(4).toInt(), ms);
}

QDateTime parseDateTime(const QString& text, const QDate& today) {
  const QString s = text.trimmed();
  // A text such as "05/03/2024 9.30" also has a blank at position 10, but fails as ISO and goes on
  // to the split below.
  if (const QDateTime iso = isoDateTime(s); iso.isValid()) return iso;
  const qsizetype sp = s.indexOf(u' ');
  const QDate d = parseDate(sp < 0 ? s : s.left(sp), today);
  if (!d.isValid()) return {};
  if (sp < 0) return QDateTime(d, QTime(0, 0));
  const QTime t = parseTime(s.mid(sp + 1));
  // An unreadable time voids the whole result instead of falling back to midnight.
  return t.isValid() ? QDateTime(d, t) : QDateTime();
}

std::optional<double> parseNumber(const QString& text) {
  const QString s = text.trimmed();
  bool ok = false;
  double v = s.toDouble(&ok);
  if (!ok) v = QLocale(QLocale::Italian).toDouble(s, &ok);
  // Texts such as "inf" and "nan" convert without error, hence the finite test.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> parseBoolean(const QString& text) {
  const QString s = text.trimmed().toUpper();
  // Read as UTF-8 because "SÌ" holds a character of more than one byte.
  for (const char* yes : {"1", "T", "TRUE", "S", "SI", "SÌ", "Y", "YES"})
    if (s == QString::fromUtf8(yes)) return true;
  for (const char* no : {"0", "F", "FALSE", "N", "NO"})
    if (s == QLatin1String(no)) return false;
  return std::nullopt;
}

}  // namespace settings

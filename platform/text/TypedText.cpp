/*
 * Turns typed text into dates, times, numbers and Booleans; a text that cannot be read gives a
 * null value or nullopt. parseDateTime tries the ISO form, then splits at the first blank for
 * parseDate and parseTime, and parseDate leaves two-digit years to fullYear. parseNumber goes
 * through double, while parseFixed works on the characters alone and so returns an exact scaled
 * integer.
 */
#include "TypedText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace settings {

int fullYear(int twoDigits, const QDate& today) {
  const int base = (today.isValid() ? today : QDate::currentDate()).year() - 50;
  // In 2026 base is 1976: 75 first gives 1975, below base, and becomes 2075, while 76 gives 1976
  // and stays.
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
  // The \2 requires the first separator again, so "05/03.2024" does not match.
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
    // "5" becomes 500 and "25" becomes 250.
    for (qsizetype i = m.capturedLength(5); i < 3; ++i) ms *= 10;  // a fraction of a second
  }
  // Without seconds group 4 is empty and toInt gives 0. An hour such as 24 passes the pattern and
  // is refused by QTime.
  return QTime(m.capturedView(1).toInt(), m.capturedView(3).toInt(), m.capturedView(4).toInt(), ms);
}

QDateTime parseDateTime(const QString& text, const QDate& today) {
  const QString s = text.trimmed();
  // Must come first: a text with "T" has no blank, so the steps below would keep its date and set
  // midnight.
  if (const QDateTime iso = isoDateTime(s); iso.isValid()) return iso;
  const qsizetype sp = s.indexOf(u' ');
  const QDate d = parseDate(sp < 0 ? s : s.left(sp), today);
  if (!d.isValid()) return {};
  if (sp < 0) return QDateTime(d, QTime(0, 0));
  // parseTime trims its text, so several blanks after the date do no harm.
  const QTime t = parseTime(s.mid(sp + 1));
  return t.isValid() ? QDateTime(d, t) : QDateTime();
}

std::optional<double> parseNumber(const QString& text) {
  const QString s = text.trimmed();
  bool ok = false;
  double v = s.toDouble(&ok);
  if (!ok) v = QLocale(QLocale::Italian).toDouble(s, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<qint64> parseFixed(const QString& text, int decimals, int digits) {
  // Eighteen digits always fit a qint64, so the sum below cannot overflow.
  if (decimals < 0 || digits > 18 || decimals > digits) return std::nullopt;
  QString s;
  for (const QChar c : text)
    if (!c.isSpace() && c != QChar(0x20AC)) s += c;
  bool negative = false;
  if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    negative = s.startsWith(QLatin1Char('-'));
    s.remove(0, 1);
  }
  // The decimal separator: the last of "," and "." when both stand; one alone
  // once is the separator, several times it only groups thousands.
  const qsizetype comma = s.lastIndexOf(QLatin1Char(',')), dot = s.lastIndexOf(QLatin1Char('.'));
  // "1.234,56" takes the comma as decimal and the dot as group; "1.234.567" has only groups;
  // "1.234" has a decimal dot, so with two decimals it is refused.
  QChar dec, group;
  if (comma >= 0 && dot >= 0) {
    dec = comma > dot ? QLatin1Char(',') : QLatin1Char('.');
    group = comma > dot ? QLatin1Char('.') : QLatin1Char(',');
  } else if (comma >= 0 || dot >= 0) {
    const QChar c = comma >= 0 ? QLatin1Char(',') : QLatin1Char('.');
    (s.count(c) > 1 ? group : dec) = c;
  }
  const qsizetype at = dec.isNull() ? -1 : s.lastIndexOf(dec);
  QString whole = at < 0 ? s : s.left(at);
  QString frac = at < 0 ? QString() : s.mid(at + 1);
  if (!group.isNull() && whole.contains(group)) {
    const QStringList groups = whole.split(group);
    // The first group holds one to three digits and the later ones exactly three: "12.34,5" fails
    // on "34".
    for (qsizetype i = 0; i < groups.size(); ++i)
      if ((i == 0 && (groups[i].isEmpty() || groups[i].size() > 3)) || (i > 0 && groups[i].size() != 3))
        return std::nullopt;
    whole = groups.join(QString());
  }
  // Either side may be empty, as in ",5" or "5,", but not both.
  if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
  const auto allDigits = [](const QString& t) {
    for (const QChar c : t)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
  };
  if (!allDigits(whole) || !allDigits(frac)) return std::nullopt;
  while (frac.size() > decimals && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  // A lone "0" is not counted as a digit, so "0,50" fits a column with two digits and two
  // decimals.
  if (frac.size() > decimals || (whole != QLatin1String("0") && whole.size() > digits - decimals))
    return std::nullopt;
  qint64 v = 0;
  // With two decimals "1.234,5" arrives as "1234" and "5"; padding makes "123450" and the value
  // 123450.
  for (const QChar c : whole + frac.leftJustified(decimals, QLatin1Char('0'))) v = v * 10 + (c.unicode() - '0');
  return negative ? -v : v;
}

std::optional<bool> parseBoolean(const QString& text) {
  const QString s = text.trimmed().toUpper();
  // "SÌ" is not ASCII, hence fromUtf8 here, while the list below can use QLatin1String.
  for (const char* yes : {"1", "T", "TRUE", "S", "SI", "SÌ", "Y", "YES"})
    if (s == QString::fromUtf8(yes)) return true;
  for (const char* no : {"0", "F", "FALSE", "N", "NO"})
    if (s == QLatin1String(no)) return false;
  return std::nullopt;
}

}  // namespace settings

// Money arithmetic in decimal: doubles are taken at their shortest decimal
// form ("what was typed"), so 1.15 * 10 rounds like 11.5 and not 11.4999...
#include "Currency.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

using i128 = __int128;

// v = mant * 10^exp10 exactly for the shortest decimal form of v.
bool decompose(double v, i128& mant, int& exp10) {
  if (!std::isfinite(v)) return false;
  if (v == 0) {
    mant = 0;
    exp10 = 0;
    return true;
  }
  char buf[64];
  // Without a precision argument to_chars writes the fewest digits that read back as the same
  // double, so 1.15 gives "1.15e+00" and none of its binary tail.
  const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  if (res.ec != std::errc()) return false;
  const char* p = buf;
  const char* end = res.ptr;
  bool neg = false;
  if (*p == '-') { neg = true; ++p; }
  mant = 0;
  int fracDigits = 0;
  bool inFrac = false;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') { inFrac = true; continue; }
    mant = mant * 10 + (*p - '0');
    if (inFrac) ++fracDigits;
  }
  int e = 0;
  if (p < end && *p == 'e') {
    ++p;
    if (p < end && *p == '+') ++p;  // from_chars takes no '+'
    std::from_chars(p, end, e);
  }
  // The point was skipped while digits gathered, so the exponent drops by the digits after it:
  // 1234.5 prints as 1.2345e+03, giving mant 12345 and exp10 3 - 4 = -1.
  exp10 = e - fracDigits;
  if (neg) mant = -mant;
  return true;
}

i128 pow10(int n) {
  i128 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// num / den rounded half away from zero.
i128 roundDiv(i128 num, i128 den) {
  // The sign moves to the numerator because the half test below compares against a positive den.
  if (den < 0) { num = -num; den = -den; }
  i128 q = num / den;
  const i128 r = num % den;
  const i128 ar = r < 0 ? -r : r;
  // Division truncates toward zero, so a half or more moves q away from it: -25 / 10 gives q -2,
  // remainder -5, result -3.
  if (2 * ar >= den) q += (num < 0 ? -1 : 1);
  return q;
}

// num / den rounded to the nearest, ties to even.
i128 roundDivEven(i128 num, i128 den) {
  if (den < 0) { num = -num; den = -den; }
  i128 q = num / den;
  i128 r = num % den;  // same sign as num
  const bool neg = r < 0;
  if (neg) r = -r;
  const i128 twice = 2 * r;
  // The direction comes from the remainder, since q may be 0 and carry no sign: -7 / 10 gives -1.
  // On a tie only an odd q moves, so 25 / 10 stays 2 and 35 / 10 becomes 4.
  if (twice > den || (twice == den && (q % 2 != 0))) q += neg ? -1 : 1;
  return q;
}

qint64 checked(i128 v) {
  if (v > i128(std::numeric_limits<qint64>::max()) || v < i128(std::numeric_limits<qint64>::min()))
    throw std::overflow_error("Importo fuori dai limiti");
  return qint64(v);
}

// value * 10^shift as raw ten-thousandths: mant * 10^(exp10 + 4), rounded.
qint64 scaleToRaw(i128 mant, int exp10) {
  // 1.15 arrives as 115 and -2, so shift is 2 and the raw value 11500.
  const int shift = exp10 + 4;
  if (shift >= 0) {
    if (shift > 30) throw std::overflow_error("Importo fuori dai limiti");
    return checked(mant * pow10(shift));
  }
  // The mantissas passed here are at most 10^36, so a divisor of 10^37 or more leaves a tenth of a
  // unit at best, which rounds to 0.
  if (-shift > 36) return 0;
  return checked(roundDiv(mant, pow10(-shift)));
}

}  // namespace

Currency Currency::fromDouble(double v) {
  i128 mant;
  int e;
  if (!decompose(v, mant, e)) throw std::domain_error("Currency from a non-finite number");
  return fromRaw(scaleToRaw(mant, e));
}

Currency Currency::fromString(const QString& text, bool* ok) {
  // Cleared first, so each early return below means a zero amount with ok false; only the end sets
  // it to true.
  if (ok) *ok = false;
  QString s;
  for (QChar c : text) {
    if (c.isSpace() || c == QChar(0x20AC) || c == QChar(0xA0)) continue;
    s += c;
  }
  // The currency code goes before the sign is read, so "EUR -5" parses while "-EUR 5" fails at the
  // digit check.
  if (s.startsWith("EUR", Qt::CaseInsensitive)) s = s.mid(3);
  bool neg = false;
  if (s.startsWith('-') || s.startsWith('+')) {
    neg = s.startsWith('-');
    s = s.mid(1);
  }
  if (s.isEmpty()) return Currency();
  const int lastComma = s.lastIndexOf(',');
  const int lastDot = s.lastIndexOf('.');
  QChar dec, thou;
  if (lastComma >= 0 && lastDot >= 0) {
    // With both separators present the later one is the decimal: ',' in "1.234,56", '.' in
    // "1,234.56".
    dec = lastComma > lastDot ? QChar(',') : QChar('.');
    thou = lastComma > lastDot ? QChar('.') : QChar(',');
  } else if (lastComma >= 0) {
    dec = ',';
    if (s.count(',') > 1) { dec = QChar(); thou = ','; }
  } else if (lastDot >= 0) {
    dec = '.';
    // A lone dot is a decimal point, so "1.234" is a little over one; "1.234.567" can only be
    // grouped.
    if (s.count('.') > 1) { dec = QChar(); thou = '.'; }
  }
  const int decPos = dec.isNull() ? -1 : s.lastIndexOf(dec);
  QString intPart = decPos < 0 ? s : s.left(decPos);
  const QString frac = decPos < 0 ? QString() : s.mid(decPos + 1);
  if (!thou.isNull() && intPart.contains(thou)) {
    const QStringList groups = intPart.split(thou);
    for (int i = 0; i < groups.size(); ++i) {
      const int len = int(groups[i].size());
      // The first group has one to three digits and the others exactly three, so "12.34,5" is
      // refused instead of being read as 1234,5.
      if ((i == 0 && (len < 1 || len > 3)) || (i > 0 && len != 3)) return Currency();
    }
    intPart = groups.join(QString());
  }
  if (intPart.isEmpty() && frac.isEmpty()) return Currency();
  i128 mant = 0;
  for (QChar c : intPart) {
    // isDigit also accepts digits of other scripts; the second test keeps to ASCII, which
    // subtracting '0' relies on.
    if (!c.isDigit() || c.unicode() > '9') return Currency();
    mant = mant * 10 + (c.unicode() - '0');
    if (mant > pow10(20)) return Currency();
  }
  for (QChar c : frac) {
    if (!c.isDigit() || c.unicode() > '9') return Currency();
    mant = mant * 10 + (c.unicode() - '0');
    // Tested after each digit, so mant stays far enough below the 128-bit limit for the next
    // multiplication by ten.
    if (mant > pow10(36)) return Currency();
  }
  if (neg) mant = -mant;
  qint64 raw;
  try {
    raw = scaleToRaw(mant, -int(frac.size()));
  } catch (const std::overflow_error&) {
    return Currency();
  }
  if (ok) *ok = true;
  return fromRaw(raw);
}

QString Currency::toString(int decimals, bool thousands) const {
  if (decimals < 0) decimals = 0;
  const int kept = decimals > 4 ? 4 : decimals;
  // Rounding comes before the sign and the split: raw 12345678 at two decimals is 123457 units,
  // "1234,57", and raw -40 becomes 0 and prints without a minus.
  const i128 units = roundDiv(i128(m_v), pow10(4 - kept));  // in 10^-kept
  const i128 a = units < 0 ? -units : units;
  const i128 div = pow10(kept);
  QString intPart = QString::number(qulonglong(a / div));
  // Dots go in from the right, so the positions still to come do not shift: 1234567 takes one at
  // 4, then one at 1.
  if (thousands)
    for (int i = int(intPart.size()) - 3; i > 0; i -= 3) intPart.insert(i, '.');
  QString out = (units < 0 ? "-" : "") + intPart;
  if (decimals > 0) {
    QString frac = kept > 0 ? QString::number(qulonglong(a % div)).rightJustified(kept, '0') : QString();
    // Decimals beyond the four stored are filled with zeros.
    frac += QString(decimals - kept, '0');
    out += ',' + frac;
  }
  return out;
}

QString Currency::toPlainString() const {
  const qint64 a = m_v < 0 ? -m_v : m_v;
  // The sign is written apart because the integer part can be 0: raw -5000 gives "-0.5000".
  return QString("%1%2.%3")
      .arg(m_v < 0 ? "-" : "")
      .arg(qulonglong(qulonglong(a) / Scale))
      .arg(qulonglong(qulonglong(a) % Scale), 4, 10, QChar('0'));
}

Currency Currency::roundedCents() const { return fromRaw(checked(roundDiv(m_v, 100) * 100)); }

Currency Currency::mulDiv(qint64 factor, qint64 divisor) const {
  if (divisor == 0) throw std::domain_error("Currency division by zero");
  // A 64-bit by 64-bit product fits in 128 bits, so only the division rounds: raw 5 * 1 / 2 gives
  // 2, raw 7 * 1 / 2 gives 4.
  return fromRaw(checked(roundDivEven(i128(m_v) * factor, i128(divisor))));
}

// Raw values carry the scale: (a/S) * (b/S) / (c/S) = a * b / c / S, still in S units.
Currency Currency::mulDiv(Currency factor, Currency divisor) const {
  if (divisor.m_v == 0) throw std::domain_error("Currency division by zero");
  return fromRaw(checked(roundDivEven(i128(m_v) * factor.m_v, i128(divisor.m_v))));
}

Currency Currency::operator*(double f) const {
  i128 mant;
  int e;
  if (!decompose(f, mant, e)) throw std::domain_error("Currency times a non-finite number");
  // 10.00 * 1.15 is 100000 * 115 with e = -2; dividing by 100 gives raw 115000, or 11.5.
  const i128 prod = i128(m_v) * mant;
  if (e >= 0) return fromRaw(checked(prod * pow10(e)));
  return fromRaw(checked(roundDiv(prod, pow10(-e))));
}

Currency Currency::operator/(double f) const {
  if (f == 0) throw std::domain_error("Currency division by zero");
  i128 mant;
  int e;
  if (!decompose(f, mant, e)) throw std::domain_error("Currency divided by a non-finite number");
  // m_v / (mant * 10^e) = m_v * 10^-e / mant
  if (e > 20) return Currency();
  // A negative exponent of the divisor scales the dividend up: 10.00 / 0.3 is 100000 * 10 / 3, raw
  // 333333.
  if (e <= 0) return fromRaw(checked(roundDiv(i128(m_v) * pow10(-e), mant)));
  return fromRaw(checked(roundDiv(i128(m_v), mant * pow10(e))));
}

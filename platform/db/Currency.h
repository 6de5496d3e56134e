#pragma once
// Money: a signed 64-bit count of ten-thousandths, so sums of amounts are exact.
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <stdexcept>

class Currency {
public:
  static constexpr qint64 Scale = 10000;

  constexpr Currency() = default;
  static constexpr Currency fromRaw(qint64 tenThousandths) { Currency c; c.m_v = tenThousandths; return c; }
  static Currency fromDouble(double v);          // rounded half away from zero to 4 decimals
  static constexpr Currency fromInt(qint64 units) { return fromRaw(units * Scale); }
  // Parses "1234,56", "1.234,56", "1234.56", "-0,5", "€ 12,00"; ok=false on anything else.
  static Currency fromString(const QString& text, bool* ok = nullptr);

  constexpr qint64 raw() const { return m_v; }
  double toDouble() const { return double(m_v) / Scale; }
  // Italian form with the given decimals: "1234,56"; with thousands separators "1.234,56".
  QString toString(int decimals = 2, bool thousands = false) const;
  QString toPlainString() const;  // "1234.5600" C-locale form for storage and SQL

  Currency roundedCents() const;  // half away from zero to 0.01
  // this * factor / divisor, exact in a 128-bit intermediate, rounded once to the
  // nearest ten-thousandth with ties to even (the rounding of the money
  // arithmetic of totals and discounts). A zero divisor throws std::domain_error,
  // a result beyond 64 bits std::overflow_error.
  Currency mulDiv(Currency factor, Currency divisor) const;
  Currency mulDiv(qint64 factor, qint64 divisor) const;

  // Sums, differences and products beyond 64 bits throw std::overflow_error
  // (as mulDiv does) instead of wrapping round to the other sign.
  constexpr Currency operator+(Currency o) const {
    qint64 r = 0;
    const bool overflowed = __builtin_add_overflow(m_v, o.m_v, &r);
    return fromRaw(checkedRaw(overflowed, r));
  }
  constexpr Currency operator-(Currency o) const {
    qint64 r = 0;
    const bool overflowed = __builtin_sub_overflow(m_v, o.m_v, &r);
    return fromRaw(checkedRaw(overflowed, r));
  }
  constexpr Currency operator-() const { return Currency() - *this; }
  Currency operator*(double f) const;   // rounded to 4 decimals
  Currency operator/(double f) const;   // rounded to 4 decimals; division by zero throws std::domain_error
  constexpr Currency operator*(qint64 n) const {
    qint64 r = 0;
    const bool overflowed = __builtin_mul_overflow(m_v, n, &r);
    return fromRaw(checkedRaw(overflowed, r));
  }
  Currency& operator+=(Currency o) { return *this = *this + o; }
  Currency& operator-=(Currency o) { return *this = *this - o; }
  constexpr auto operator<=>(const Currency&) const = default;
  constexpr bool isZero() const { return m_v == 0; }

private:
  static constexpr qint64 checkedRaw(bool overflowed, qint64 v) {
    if (overflowed) throw std::overflow_error("Importo fuori dai limiti");
    return v;
  }
  qint64 m_v = 0;
};

Q_DECLARE_METATYPE(Currency)

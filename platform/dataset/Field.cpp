// Typed access to one column: conversions between the stored value and the
// forms the callers read and write.
#include "DataSet.h"
#include "FieldBinder.h"
#include "TypedText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace ds {

namespace {

bool isCurrency(const QVariant& v) { return v.metaType() == QMetaType::fromType<Currency>(); }

// Nothing counts as null in three forms: an invalid QVariant, a null one and one that holds
// nullptr. The getters below and convert() test with this before they look at the type.
bool isNullValue(const QVariant& v) {
  return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 gives "0,3". The 'g'
// format drops trailing zeros and turns to an exponent for very large or small numbers, so 1e15
// gives "1e+15".
QString formatFloat(double d) {
  QString s = QString::number(d, 'g', 15);
  s.replace('.', ',');
  return s;
}

QString formatCurrency(Currency c) {
  QString s = c.toPlainString();  // "1234.5600"
  // Zeros are trimmed only behind a decimal point; without this test a plain "100" would shrink to
  // "1". "1234.5600" ends as "1234,56" and "100.0000" loses its point too and ends as "100".
  if (s.contains('.')) {
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
  }
  s.replace('.', ',');
  return s;
}

// Day 0 of the day numbers in asFloat(): 1 January 1900 is day 2. asDateTime() also puts a bare
// time on this day.
const QDate kZeroDay(1899, 12, 30);

// Entry n is 10 to the power n. The table stops at 18 because the next power does not fit in a
// qint64; checkedAmount() caps its precision at 18 for that reason.
constexpr qint64 kPow10Field[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                                   1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL,
                                   10000000000000LL, 100000000000000LL, 1000000000000000LL,
                                   10000000000000000LL, 100000000000000000LL, 1000000000000000000LL};

}  // namespace

QString fieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::String: return "String";
    case FieldType::SmallInt: return "SmallInt";
    case FieldType::Integer: return "Integer";
    case FieldType::Int64: return "Int64";
    case FieldType::Float: return "Float";
    case FieldType::Currency: return "Currency";
    case FieldType::Date: return "Date";
    case FieldType::Time: return "Time";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Blob: return "Blob";
    case FieldType::Memo: return "Memo";
  }
  // Reached only by a value outside the enum. With no default case, a compiler can warn when a new
  // field type is not handled here.
  return {};
}

QString textTooLongMessage(const QString& caption, int size) {
  return QString::fromUtf8("Il campo \u00ab%1\u00bb può contenere al massimo %2 caratteri").arg(caption).arg(size);
}

// The C++ type behind each field type, the same that convert() returns for a value that is not
// null. SmallInt and Integer share int; only the range check in convert() tells them apart.
QMetaType storageType(FieldType t) {
  switch (t) {
    case FieldType::String:
    case FieldType::Memo: return QMetaType::fromType<QString>();
    case FieldType::SmallInt:
    case FieldType::Integer: return QMetaType::fromType<int>();
    case FieldType::Int64: return QMetaType::fromType<qlonglong>();
    case FieldType::Float: return QMetaType::fromType<double>();
    case FieldType::Currency: return QMetaType::fromType<Currency>();
    case FieldType::Date: return QMetaType::fromType<QDate>();
    case FieldType::Time: return QMetaType::fromType<QTime>();
    case FieldType::DateTime: return QMetaType::fromType<QDateTime>();
    case FieldType::Boolean: return QMetaType::fromType<bool>();
    case FieldType::Blob: return QMetaType::fromType<QByteArray>();
  }
  return {};
}

QVariant Field::value() const { return m_ds->readValue(m_index); }

// The getters of the commonest types read a stored row through readDirect,
// without a QVariant: a dataset is read field by field, row after row. Other
// values and types take the QVariant path, which gives the same results.
bool Field::isNull() const {
  // Other means that the direct read has no answer, neither null nor a value, so only then is the
  // QVariant fetched.
  const db::DirectValue d = m_ds->readDirect(m_index);
  if (d.kind != db::DirectValue::Other) return d.kind == db::DirectValue::Null;
  return value().isNull();
}

QVariant Field::oldValue() const {
  // While a row is edited, the old value comes from the copy in m_old. A field beyond the end of
  // that copy falls through to its current value. A row being inserted has no earlier state, so
  // its old value is null.
  if (m_ds->m_state == State::Edit && m_index < int(m_ds->m_old.size())) return m_ds->m_old[m_index];
  if (m_ds->m_state == State::Insert) return {};
  return value();
}

void Field::setValue(const QVariant& v) { m_ds->writeValue(*this, v); }

void Field::setAsString(const QString& s) {
  // Empty text clears a number, date, boolean or blob to null. In String and Memo fields it stays
  // an empty string, which is not the same as null.
  if (s.isEmpty() && m_def.type != FieldType::String && m_def.type != FieldType::Memo)
    setValue(QVariant());
  else
    setValue(s);
}

// The display flag matters only for Currency: for display the amount is asked for with two
// decimals, otherwise all the decimals it has are kept, so 1234.5678 reads "1234,5678".
QString formatValue(FieldType t, const QVariant& v, bool display) {
  if (isNullValue(v)) return {};
  switch (t) {
    case FieldType::Float: return formatFloat(v.toDouble());
    case FieldType::Currency: {
      // A Currency field may be handed a plain number here; it goes through double in that case.
      const Currency c = isCurrency(v) ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
      return display ? c.toString(2, true) : formatCurrency(c);
    }
    case FieldType::Date: return v.toDate().toString("dd/MM/yyyy");
    case FieldType::Time: return v.toTime().toString("hh.mm.ss");
    case FieldType::DateTime: {
      const QDateTime dt = v.toDateTime();
      // Midnight is taken as "no time given", so a date and time at 00:00 prints as the date
      // alone.
      if (dt.time() == QTime(0, 0)) return dt.date().toString("dd/MM/yyyy");
      return dt.toString("dd/MM/yyyy hh.mm.ss");
    }
    case FieldType::Boolean: return v.toBool() ? "1" : "0";
    case FieldType::Blob: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
  }
}

QString Field::asString() const {
  // Not const, so that the text can be moved out below instead of copied. Kinds other than Null
  // and Text need formatting and take the longer path.
  db::DirectValue d = m_ds->readDirect(m_index);
  if (d.kind == db::DirectValue::Null) return {};
  if (d.kind == db::DirectValue::Text) return std::move(d.text);
  return formatValue(m_def.type, value(), false);
}

QString Field::displayText() const { return formatValue(m_def.type, value(), true); }

int Field::asInteger() const { return int(asInt64()); }

qint64 Field::asInt64() const {
  const db::DirectValue d = m_ds->readDirect(m_index);
  if (d.kind == db::DirectValue::Null) return 0;
  // Only the Integer kind can be returned as it is. A Money number counts ten-thousandths (12.34
  // is 123400), so amounts go on to the rounding below.
  if (d.kind == db::DirectValue::Integer) return d.number;
  const QVariant v = value();
  if (isNullValue(v)) return 0;
  switch (m_def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Int64: return v.toLongLong();
    // Rounds to the nearest whole number instead of cutting: 2.4 gives 2 and 2.5 gives 3.
    case FieldType::Float: return qRound64(v.toDouble());
    case FieldType::Currency: return qRound64(v.value<Currency>().toDouble());
    case FieldType::Boolean: return v.toBool() ? 1 : 0;
    case FieldType::String:
    case FieldType::Memo: {
      bool ok = false;
      // Spaces around the number are accepted, but the rest must be a whole number that fits in 64
      // bits: " 42 " gives 42, while "12,5" throws.
      const qint64 n = v.toString().trimmed().toLongLong(&ok);
      if (!ok) throw Error(QString("'%1' non è un valore intero valido").arg(v.toString()));
      return n;
    }
    // Dates and times end here as well, although asFloat() does give them a number.
    default: throw Error(QString("Il campo %1 non è numerico").arg(m_def.name));
  }
}

double Field::asFloat() const {
  const QVariant v = value();
  if (isNullValue(v)) return 0;
  switch (m_def.type) {
    case FieldType::Currency: return v.value<Currency>().toDouble();
    case FieldType::Boolean: return v.toBool() ? 1 : 0;
    case FieldType::String:
    case FieldType::Memo: {
      const auto d = settings::parseNumber(v.toString());
      if (!d) throw Error(QString("'%1' non è un valore numerico valido").arg(v.toString()));
      return *d;
    }
    case FieldType::Date: return double(kZeroDay.daysTo(v.toDate()));
    case FieldType::DateTime: {
      const QDateTime dt = v.toDateTime();
      // Days since kZeroDay plus the elapsed part of the day: 1 January 1900 at 18:00 is 2 +
      // 64800000 / 86400000 = 2.75. A Time field gives the fraction alone.
      return double(kZeroDay.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    case FieldType::Time: return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case FieldType::Blob: throw Error(QString("Il campo %1 non è numerico").arg(m_def.name));
    default: return v.toDouble();
  }
}

Currency Field::asCurrency() const {
  const db::DirectValue d = m_ds->readDirect(m_index);
  if (d.kind == db::DirectValue::Null) return {};
  // The direct number is already in Currency's raw unit, so it must not be scaled again; fromInt()
  // below is for whole units.
  if (d.kind == db::DirectValue::Money) return Currency::fromRaw(d.number);
  const QVariant v = value();
  if (isNullValue(v)) return {};
  if (isCurrency(v)) return v.value<Currency>();
  switch (m_def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Int64: return Currency::fromInt(v.toLongLong());
    case FieldType::String:
    case FieldType::Memo: {
      bool ok = false;
      const Currency c = Currency::fromString(v.toString(), &ok);
      if (!ok) throw Error(QString("'%1' non è un importo valido").arg(v.toString()));
      return c;
    }
    // Float, Boolean and the date types pass through their asFloat() number; a Blob throws there.
    default: return Currency::fromDouble(asFloat());
  }
}

QDate Field::asDate() const {
  const db::DirectValue d = m_ds->readDirect(m_index);
  if (d.kind == db::DirectValue::Null) return {};
  // The direct form of a date is its Julian day number, not the day count from kZeroDay used by
  // asFloat().
  if (d.kind == db::DirectValue::Date) return QDate::fromJulianDay(d.number);
  const QVariant v = value();
  if (isNullValue(v)) return {};
  switch (m_def.type) {
    case FieldType::Date: return v.toDate();
    case FieldType::DateTime: return v.toDateTime().date();
    case FieldType::String:
    case FieldType::Memo: {
      const QDate d = settings::parseDate(v.toString());
      // A null field returns an invalid date without an error; text that cannot be read as a date
      // throws. Callers can therefore take an invalid result as "empty".
      if (!d.isValid()) throw Error(QString("'%1' non è una data valida").arg(v.toString()));
      return d;
    }
    default: throw Error(QString("Il campo %1 non è una data").arg(m_def.name));
  }
}

QTime Field::asTime() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  switch (m_def.type) {
    case FieldType::Time: return v.toTime();
    case FieldType::DateTime: return v.toDateTime().time();
    // A date without a time is midnight, a valid QTime, unlike the invalid one returned for null.
    case FieldType::Date: return QTime(0, 0);
    case FieldType::String:
    case FieldType::Memo: {
      const QTime t = settings::parseTime(v.toString());
      if (!t.isValid()) throw Error(QString("'%1' non è un'ora valida").arg(v.toString()));
      return t;
    }
    default: throw Error(QString("Il campo %1 non è un'ora").arg(m_def.name));
  }
}

QDateTime Field::asDateTime() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  switch (m_def.type) {
    case FieldType::DateTime: return v.toDateTime();
    case FieldType::Date: return QDateTime(v.toDate(), QTime(0, 0));
    // On the zero day the time keeps its number: 06:00 is 0.25 for asFloat() both as a Time and as
    // this date and time.
    case FieldType::Time: return QDateTime(kZeroDay, v.toTime());
    case FieldType::String:
    case FieldType::Memo: {
      const QDateTime dt = settings::parseDateTime(v.toString());
      if (!dt.isValid()) throw Error(QString("'%1' non è una data valida").arg(v.toString()));
      return dt;
    }
    default: throw Error(QString("Il campo %1 non è una data").arg(m_def.name));
  }
}

bool Field::asBoolean() const {
  const QVariant v = value();
  if (isNullValue(v)) return false;
  switch (m_def.type) {
    case FieldType::Boolean: return v.toBool();
    case FieldType::String:
    // Unlike the other getters, text that cannot be read does not throw here: it counts as false.
    // convert() does refuse such text.
    case FieldType::Memo: return settings::parseBoolean(v.toString()).value_or(false);
    case FieldType::Currency: return !v.value<Currency>().isZero();
    case FieldType::Float: return v.toDouble() != 0;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Int64: return v.toLongLong() != 0;
    default: throw Error(QString("Il campo %1 non è un valore logico").arg(m_def.name));
  }
}

QByteArray Field::asBytes() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  // Bytes come back as stored; any other type gives the UTF-8 form of its asString() text.
  if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
  return asString().toUtf8();
}

Currency Field::checkedAmount(const QVariant& v) const {
  // Currency holds four decimals, so a larger scale is cut to 4 for the arithmetic. A precision
  // that is not set counts as 18 digits, the most the power table covers.
  const int scale = std::min(m_def.scale, 4);
  const int precision = std::min(m_def.precision > 0 ? m_def.precision : 18, 18);
  const auto refused = [&] { return Error(QString("Importo non valido: %1").arg(v.toString().trimmed())); };
  const int id = v.metaType().id();
  if (id == QMetaType::QString || id == QMetaType::QByteArray) {
    // Typed text: no exponent, no more decimals than the column keeps.
    const auto n = settings::parseFixed(v.toString(), m_def.scale, precision);
    if (!n || m_def.scale > 4) throw refused();
    // The parsed number counts units of the column's last decimal. With scale 2, 12.34 arrives as
    // 1234 and is multiplied by 10^(4-2) to give 123400 ten-thousandths. Text for a column of more
    // than four decimals has been refused above.
    return Currency::fromRaw(*n * kPow10Field[4 - scale]);
  }
  Currency c;
  // Overflow and domain errors raised while the Currency is made leave as the same refusal, so the
  // caller has one kind of error to handle.
  try {
    if (isCurrency(v)) c = v.value<Currency>();
    else if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Short ||
             id == QMetaType::UInt || id == QMetaType::ULongLong)
      c = Currency::fromRaw(v.toLongLong()) * Currency::Scale;
    else {
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (!ok) throw refused();
      c = Currency::fromDouble(d);
    }
  } catch (const std::overflow_error&) {
    throw refused();
  } catch (const std::domain_error&) {
    throw refused();
  }
  // Computed values keep their decimals (the column rounds them); only the
  // whole part must fit.
  const qint64 limit = kPow10Field[precision - scale];
  // The division cuts the decimals off, so only whole units are compared. With precision 9 and
  // scale 2 the limit is 10^7: 9999999.99 passes, 10000000 is refused, and the same holds below
  // zero.
  const qint64 whole = c.raw() / Currency::Scale;
  if (whole >= limit || whole <= -limit) throw refused();
  return c;
}

QVariant Field::convert(const QVariant& v) const {
  // Every form of null becomes an invalid QVariant, so no field type has to deal with nulls below.
  if (isNullValue(v)) return {};
  const int id = v.metaType().id();
  const bool text = id == QMetaType::QString;
  // The phrase is read as Latin-1, so it must stay free of accented letters. The three-argument
  // arg() fills all places in one pass, so a "%2" inside the value is not replaced in turn.
  const auto bad = [&](const char* what) -> Error {
    return Error(QString("'%1' non è %2 per il campo %3").arg(v.toString(), QLatin1String(what), m_def.name));
  };
  switch (m_def.type) {
    case FieldType::String:
    case FieldType::Memo: {
      QString s;
      // Numbers and booleans take the same form as in formatValue(), decimal comma included, so a
      // value copied into a text field reads as it did in its own field.
      if (id == QMetaType::QByteArray) s = QString::fromUtf8(v.toByteArray());
      else if (isCurrency(v)) s = formatCurrency(v.value<Currency>());
      else if (id == QMetaType::Bool) s = QString(v.toBool() ? "1" : "0");
      else if (id == QMetaType::Double) s = formatFloat(v.toDouble());
      else if (id == QMetaType::QDate) s = v.toDate().toString("dd/MM/yyyy");
      else s = v.toString();
      return s;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Int64: {
      qint64 n = 0;
      if (text) {
        bool ok = false;
        // Text must be a whole number, while a computed double is rounded: "12,5" is refused but
        // 12.5 is stored as 13.
        n = v.toString().trimmed().toLongLong(&ok);
        if (!ok) throw bad("un valore intero valido");
      } else if (isCurrency(v)) {
        n = qRound64(v.value<Currency>().toDouble());
      } else if (id == QMetaType::Double || id == QMetaType::Float) {
        n = qRound64(v.toDouble());
      } else if (id == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
      } else {
        bool ok = false;
        n = v.toLongLong(&ok);
        if (!ok) throw bad("un valore intero valido");
      }
      if (m_def.type == FieldType::Int64) return QVariant(n);
      // The range is checked on the 64-bit number before it is narrowed, so 40000 is refused by a
      // SmallInt instead of wrapping; an Integer accepts it. Int64 has already returned.
      if (m_def.type == FieldType::SmallInt && (n < -32768 || n > 32767)) throw bad("un valore intero valido");
      if (n < INT_MIN || n > INT_MAX) throw bad("un valore intero valido");
      return QVariant(int(n));
    }
    case FieldType::Float: {
      // A column with a scale is checked as an amount even when stored as double. Without a scale
      // the number is kept as given, with no limit on its digits.
      if (m_def.scale > 0) return checkedAmount(v).toDouble();
      if (isCurrency(v)) return v.value<Currency>().toDouble();
      if (text) {
        const auto d = settings::parseNumber(v.toString());
        if (!d) throw bad("un valore numerico valido");
        return *d;
      }
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (!ok) throw bad("un valore numerico valido");
      return d;
    }
    case FieldType::Currency: {
      if (m_def.scale > 0) return QVariant::fromValue(checkedAmount(v));
      if (isCurrency(v)) return v;
      if (text) {
        bool ok = false;
        const Currency c = Currency::fromString(v.toString(), &ok);
        if (!ok) throw bad("un importo valido");
        return QVariant::fromValue(c);
      }
      // These integers convert without passing through double, which cannot hold every 64-bit
      // integer exactly.
      if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Short)
        return QVariant::fromValue(Currency::fromInt(v.toLongLong()));
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (!ok) throw bad("un importo valido");
      return QVariant::fromValue(Currency::fromDouble(d));
    }
    case FieldType::Date: {
      if (id == QMetaType::QDate) return v;
      // The time of day is dropped. Numbers are refused, even the day numbers that asFloat() gives
      // for a date.
      if (id == QMetaType::QDateTime) return v.toDateTime().date();
      if (text) {
        const QDate d = settings::parseDate(v.toString());
        if (!d.isValid()) throw bad("una data valida");
        return d;
      }
      throw bad("una data valida");
    }
    case FieldType::Time: {
      if (id == QMetaType::QTime) return v;
      if (id == QMetaType::QDateTime) return v.toDateTime().time();
      if (text) {
        const QTime t = settings::parseTime(v.toString());
        if (!t.isValid()) throw bad("un'ora valida");
        return t;
      }
      throw bad("un'ora valida");
    }
    case FieldType::DateTime: {
      if (id == QMetaType::QDateTime) return v;
      // The date is stored at midnight, so formatValue() shows it again as a date alone. A bare
      // QTime is refused here, although asDateTime() can place one on kZeroDay.
      if (id == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
      if (text) {
        const QDateTime dt = settings::parseDateTime(v.toString());
        if (!dt.isValid()) throw bad("una data valida");
        return dt;
      }
      throw bad("una data valida");
    }
    case FieldType::Boolean: {
      if (id == QMetaType::Bool) return v;
      if (text) {
        const auto b = settings::parseBoolean(v.toString());
        if (!b) throw bad("un valore logico valido");
        return *b;
      }
      return v.toLongLong() != 0;
    }
    case FieldType::Blob:
      if (id == QMetaType::QByteArray) return v;
      // Written as UTF-8 because formatValue() decodes blobs as UTF-8, so text survives the round
      // trip.
      return v.toString().toUtf8();
  }
  return v;
}

}  // namespace ds

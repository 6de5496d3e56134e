// Statements with :NAME parameters, value conversion and row decoding.
#include <ibase.h>

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include <limits>

#include "FbInternal.h"
#include "TypedText.h"

namespace db {

using namespace fb;

namespace fb {

// Reads s[i] at once, so i must be below the length. Callers compare the result with i: a larger
// index means text was skipped, an equal one means ordinary code. A literal or comment that is not
// closed runs to the end of the text.
int skipNonCode(const QString& s, int i) {
  const int n = s.size();
  const QChar c = s[i];
  if (c == '\'' || c == '"') {
    int j = i + 1;
    while (j < n) {
      if (s[j] == c) {
        // In 'it''s' the quotes at 3 and 4 are taken as a pair, the scan goes on at 5, and the
        // closing quote at 6 gives 7.
        if (j + 1 < n && s[j + 1] == c) { j += 2; continue; }  // doubled quote
        return j + 1;
      }
      ++j;
    }
    return n;
  }
  if (c == '-' && i + 1 < n && s[i + 1] == '-') {
    // The line break is taken as part of the comment; a comment on the last line has none and ends
    // with the text.
    const int e = s.indexOf('\n', i);
    return e < 0 ? n : e + 1;
  }
  if (c == '/' && i + 1 < n && s[i + 1] == '*') {
    const int e = s.indexOf("*/", i + 2);
    return e < 0 ? n : e + 2;
  }
  return i;
}

}  // namespace fb

namespace {

// A digit cannot start a name, so a colon followed by a number is not taken for a parameter.
bool isIdentStart(QChar c) { return c.isLetter() || c == '_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

// First words of the statement in upper case, comments skipped.
QStringList leadingWords(const QString& sql, int count) {
  // Punctuation between words is passed over, and a number counts as a word because isIdentChar
  // accepts digits. Fewer than count words come back when the text ends first.
  QStringList out;
  int i = 0;
  const int n = sql.size();
  while (i < n && out.size() < count) {
    const int j = skipNonCode(sql, i);
    if (j != i) { i = j; continue; }
    if (isIdentChar(sql[i])) {
      int k = i;
      while (k < n && isIdentChar(sql[k])) ++k;
      out << sql.mid(i, k - i).toUpper();
      i = k;
    } else {
      ++i;
    }
  }
  return out;
}

// PSQL bodies use :x for their own variables; those are not parameters.
enum class ParamScope { All, None, UntilAs };

// Decides from the opening words alone how far parse() may look for :NAME. Statements that define
// a procedure, trigger, function or package have a body, so nothing in them is replaced; other
// definitions, such as a view, are scanned like a query.
ParamScope paramScope(const QString& sql) {
  // Four words are enough for the longest form tested, CREATE OR ALTER PROCEDURE.
  const QStringList w = leadingWords(sql, 4);
  if (w.isEmpty()) return ParamScope::All;
  // The header of an EXECUTE BLOCK may take its inputs from parameters, (X INTEGER = :X), while
  // after AS the colon marks the block's own variables.
  if (w[0] == "EXECUTE" && w.size() > 1 && w[1] == "BLOCK") return ParamScope::UntilAs;
  if (w[0] == "CREATE" || w[0] == "ALTER" || w[0] == "RECREATE") {
    int k = 1;
    // With OR ALTER the object kind is the fourth word, otherwise the second.
    if (w.size() > 2 && w[1] == "OR" && w[2] == "ALTER") k = 3;
    if (w.size() > k) {
      const QString& what = w[k];
      if (what == "PROCEDURE" || what == "TRIGGER" || what == "FUNCTION" || what == "PACKAGE")
        return ParamScope::None;
    }
  }
  return ParamScope::All;
}

}  // namespace

// ---------------------------------------------------------------- Value

QString Value::asString() const {
  // NULL gives a null string, which also compares equal to an empty one; callers that must tell
  // them apart have to test for NULL themselves.
  if (m_v.isNull()) return QString();
  switch (m_v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // The exact amount wins over the double kept beside it, so the text of a NUMERIC column does
      // not depend on binary rounding.
      if (m_hasExact) return m_exact.toPlainString();
      // Shortest text that reads back as the same double: 0.1 gives "0.1" and not a row of
      // seventeen digits.
      return QString::number(m_v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate: return m_v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return m_v.toTime().toString(Qt::ISODateWithMs);
    // Fractions of a second are left out here; toText(), which serves the parameters, keeps the
    // milliseconds.
    case QMetaType::QDateTime: return m_v.toDateTime().toString("yyyy-MM-ddTHH:mm:ss");
    case QMetaType::QByteArray: return QString::fromUtf8(m_v.toByteArray());
    case QMetaType::Bool: return m_v.toBool() ? "1" : "0";
    default: break;
  }
  // The id of a registered type is not a compile-time constant, so Currency cannot be a case label
  // and is tested after the switch.
  if (m_v.typeId() == qMetaTypeId<Currency>()) return m_v.value<Currency>().toPlainString();
  return m_v.toString();
}

// Fractions are rounded to the nearest integer with halves away from zero, 2.5 to 3 and -2.5 to
// -3. NULL and text that is no number both give 0 without an error.
qint64 Value::asInt64() const {
  if (m_v.isNull()) return 0;
  switch (m_v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return std::llround(m_v.toDouble());
    case QMetaType::QString: {
      bool ok = false;
      const QString s = m_v.toString().trimmed();
      // Tried as an integer first because a double holds whole numbers exactly only up to 2^53:
      // "9007199254740993" would come back ending in 2.
      const qint64 v = s.toLongLong(&ok);
      if (ok) return v;
      const double dv = s.toDouble(&ok);
      return ok ? std::llround(dv) : 0;
    }
    default: break;
  }
  if (m_v.typeId() == qMetaTypeId<Currency>()) return std::llround(m_v.value<Currency>().toDouble());
  return m_v.toLongLong();
}

int Value::asInteger() const { return int(asInt64()); }

double Value::asDouble() const {
  if (m_v.isNull()) return 0;
  if (m_v.typeId() == qMetaTypeId<Currency>()) return m_v.value<Currency>().toDouble();
  if (m_v.typeId() == QMetaType::QString) {
    if (const auto v = settings::parseNumber(m_v.toString())) return *v;
    return Currency::fromString(m_v.toString()).toDouble();  // "€ 12,00"
  }
  return m_v.toDouble();
}

// Integers and text are converted without passing through a double; a double is the last resort.
// The exact amount that Query::value() attaches to a scaled column is returned before anything
// else is looked at.
Currency Value::asCurrency() const {
  if (m_hasExact) return m_exact;
  if (m_v.isNull()) return Currency();
  switch (m_v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short: return Currency::fromInt(m_v.toLongLong());
    case QMetaType::QString: return Currency::fromString(m_v.toString());
    default: break;
  }
  if (m_v.typeId() == qMetaTypeId<Currency>()) return m_v.value<Currency>();
  return Currency::fromDouble(m_v.toDouble());
}

// A plain date becomes the start of that day in local time, and text goes through the settings
// parser.
QDateTime Value::asDateTime() const {
  if (m_v.isNull()) return QDateTime();
  if (m_v.typeId() == QMetaType::QDate) return m_v.toDate().startOfDay();
  if (m_v.typeId() == QMetaType::QString) return settings::parseDateTime(m_v.toString());
  return m_v.toDateTime();
}

QDate Value::asDate() const {
  if (m_v.isNull()) return QDate();
  if (m_v.typeId() == QMetaType::QDateTime) return m_v.toDateTime().date();
  if (m_v.typeId() == QMetaType::QString) return settings::parseDate(m_v.toString());
  return m_v.toDate();
}

bool Value::asBoolean() const {
  if (m_v.isNull()) return false;
  switch (m_v.typeId()) {
    case QMetaType::Bool: return m_v.toBool();
    case QMetaType::Double:
    case QMetaType::Float: return m_v.toDouble() != 0;
    case QMetaType::QString:
    // Text that is not a recognised logical value reads as false here, whereas toBool() refuses it
    // when it is bound as a parameter.
    case QMetaType::QByteArray: return settings::parseBoolean(m_v.toString()).value_or(false);
    default: break;
  }
  return m_v.toLongLong() != 0;
}

// Binary values are returned untouched; other types become the UTF-8 bytes of their asString()
// text.
QByteArray Value::asBytes() const {
  if (m_v.isNull()) return QByteArray();
  if (m_v.typeId() == QMetaType::QByteArray) return m_v.toByteArray();
  return asString().toUtf8();
}

// ---------------------------------------------------------------- Query internals

namespace {

// Where one column or parameter sits in the engine's message buffer, as describe() reads it from
// the metadata. The offsets are bytes from the start of the message. For VARCHAR the length leaves
// out the two-byte count stored in front of the text.
struct Field {
  unsigned type = 0;   // SQL_xxx without the nullable bit
  int subType = 0;
  int scale = 0;
  unsigned length = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
  // The code relies on three ids: 1 is raw bytes, 3 and 4 are the sets with up to three and four
  // bytes per character.
  unsigned charset = 0;
};

bool isTextType(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// How one output column goes into the compact row and comes out of it again,
// worked out once per statement: copying a fetched row is then one tight loop
// and a typed read one switch.
struct CompactStep {
  // The first four copy a fixed number of bytes into the slot. The last three append text after
  // the fixed part and put its end offset in the slot.
  enum Copy : unsigned char { Bytes2, Bytes4, Bytes8, BytesN, Varying, Char, CharOctets };
  Copy copy = BytesN;
  DirectValue::Kind direct = DirectValue::Other;  // what readCompact makes of it
  unsigned src = 0;     // the value in the message buffer (for VARCHAR its length word)
  unsigned nullAt = 0;  // its null indicator there
  unsigned slot = 0;    // fixed slot in the compact row: the value, or a text's end offset
  unsigned length = 0;  // bytes of the value; a text's declared bytes
  int prevText = -1;    // the text column before, whose end is where this one's bytes begin
};

// Indexed by the number of decimals, 0 to 18; 10^18 is the last power of ten that fits in 64
// signed bits.
constexpr qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
                             100000000LL, 1000000000LL, 10000000000LL, 100000000000LL,
                             1000000000000LL, 10000000000000LL, 100000000000000LL,
                             1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                             1000000000000000000LL};

// NUMERIC/DECIMAL that Currency (4 decimals) holds exactly.
bool isCurrencyScaled(const Field& f) {
  // Scale 0 is left out because those columns are plain integers, and a scale below -4 has more
  // decimals than Currency keeps, so NUMERIC(18,6) goes on as a double.
  return f.scale < 0 && f.scale >= -4 && (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64);
}

// Call it for fields that pass isCurrencyScaled(), since the scale picks the power of ten. A
// NUMERIC(9,2) of 12.34 is stored as 1234 with scale -2, and 1234 * 10^2 gives the raw value
// 123400, in ten-thousandths.
Currency scaledCurrency(const Field& f, const unsigned char* p) {
  qint64 x = 0;
  // Copied out instead of read through a cast pointer: slots in a compact row are not aligned.
  // Widening from the signed type keeps negative amounts negative.
  if (f.type == SQL_SHORT) { qint16 s; std::memcpy(&s, p, 2); x = s; }
  else if (f.type == SQL_LONG) { qint32 s; std::memcpy(&s, p, 4); x = s; }
  else std::memcpy(&x, p, 8);
  return Currency::fromRaw(x * kPow10[4 + f.scale]);
}

constexpr int kMjdOffset = 2400001;  // Julian day of 1858-11-17, Firebird's day zero

// 2000-01-01 is Julian day 2451545 and is stored as 51544; earlier dates than day zero are
// negative.
ISC_DATE encodeDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - kMjdOffset); }
QDate decodeDate(ISC_DATE v) { return QDate::fromJulianDay(qint64(v) + kMjdOffset); }
// The engine counts tenths of a millisecond: 01:00:00 is 3600000 ms and is stored as 36000000.
// decodeTime() drops the last digit again, so a stored time finer than a millisecond is cut, not
// rounded.
ISC_TIME encodeTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QTime decodeTime(ISC_TIME v) { return QTime::fromMSecsSinceStartOfDay(int(v / 10)); }

// Expects the type with its nullable bit already removed, as describe() stores it; with the bit
// left in, nullable columns would fall through to Other.
SqlType sqlTypeOf(const Field& f) {
  switch (f.type) {
    case SQL_TEXT: return SqlType::Text;
    case SQL_VARYING: return SqlType::VarText;
    case SQL_SHORT: return SqlType::Short;
    case SQL_LONG: return SqlType::Long;
    case SQL_INT64: return SqlType::Int64;
    case SQL_FLOAT: return SqlType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return SqlType::Double;
    case SQL_TYPE_DATE: return SqlType::Date;
    case SQL_TYPE_TIME: return SqlType::Time;
    case SQL_TIMESTAMP: return SqlType::Timestamp;
    // Sub-type 1 marks a text blob; the other sub-types are handled as binary.
    case SQL_BLOB: return f.subType == 1 ? SqlType::BlobText : SqlType::BlobBinary;
    case SQL_BOOLEAN: return SqlType::Boolean;
    case SQL_NULL: return SqlType::Null;
    default: return SqlType::Other;
  }
}

// Names the type in the message of a refused parameter. Scaled integers are called NUMERIC because
// that is how the column was declared, not how it is stored.
QString typeName(const Field& f) {
  switch (f.type) {
    case SQL_TEXT: return "CHAR";
    case SQL_VARYING: return "VARCHAR";
    case SQL_SHORT: return f.scale ? "NUMERIC" : "SMALLINT";
    case SQL_LONG: return f.scale ? "NUMERIC" : "INTEGER";
    case SQL_INT64: return f.scale ? "NUMERIC" : "BIGINT";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return "DOUBLE PRECISION";
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TYPE_TIME: return "TIME";
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_BLOB: return "BLOB";
    case SQL_BOOLEAN: return "BOOLEAN";
    default: return QString("tipo %1").arg(f.type);
  }
}

// Carries only the reason out of the conversion functions, which know neither the parameter's name
// nor its column. encodeOne() catches it and builds the full db::Error from it.
struct BindError {
  QString why;
};

// Keeps an error message readable when the refused value is a long text: 40 characters and three
// dots.
QString shortText(const QVariant& v) {
  QString s = v.toString();
  if (s.size() > 40) s = s.left(40) + "...";
  return s;
}

// For these connection character sets parameters are encoded as Windows-1252, for others as UTF-8.
// The comparison is exact, so the name has to arrive in upper case.
bool isWesternCharset(const QString& cs) {
  return cs == "NONE" || cs == "WIN1252" || cs == "ISO8859_1";
}

// An integer of the column's scale (10^-scale units) from any value.
qint64 toScaled(const QVariant& v, int scale) {
  // The scale is zero or negative, so digits is the number of decimals and an index into kPow10:
  // scale -2 gives 2.
  const int digits = -scale;
  const int type = v.typeId();
  if (type == qMetaTypeId<Currency>()) {
    const qint64 raw = v.value<Currency>().raw();
    // Currency counts ten-thousandths, so a column with four or more decimals needs only a
    // multiplication and loses nothing.
    if (digits >= 4) return raw * kPow10[digits - 4];
    const qint64 div = kPow10[4 - digits];
    // Rounds halves away from zero. 12.345 has raw 123450; for scale -2 the divisor is 100, q is
    // 1234 and r is 50, twice 50 reaches 100, and the result is 1235. A raw of -123450 gives -1235
    // in the same way.
    const qint64 q = raw / div, r = raw % div;
    return q + (2 * std::llabs(r) >= div ? (raw < 0 ? -1 : 1) : 0);
  }
  switch (type) {
    case QMetaType::Bool: return (v.toBool() ? 1 : 0) * kPow10[digits];
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      const qint64 n = v.toLongLong();
      // The limit is divided instead of the value multiplied, because the product itself could
      // overflow before it was compared.
      if (digits > 0 && std::llabs(n) > std::numeric_limits<qint64>::max() / kPow10[digits])
        throw BindError{"valore fuori intervallo"};
      return n * kPow10[digits];
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) throw BindError{"numero non valido"};
      // Goes through Currency so that a double rounds like an amount. The bound keeps the raw
      // value in range: 9e14 * 10000 is 9e18, just under the 64-bit limit of about 9.22e18.
      if (digits <= 4 && std::fabs(d) < 9e14) return toScaled(QVariant::fromValue(Currency::fromDouble(d)), scale);
      const double x = std::round(d * double(kPow10[digits]));
      // Converting a double beyond the 64-bit range to an integer is undefined, so the check has
      // to come before the cast.
      if (std::fabs(x) > 9.2e18) throw BindError{"valore fuori intervallo"};
      return qint64(x);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QString s = v.toString().trimmed();
      bool ok = false;
      // The exact readings come first: whole number, then decimal amount, then a general number as
      // a double. Each one calls toScaled() again with a numeric type, so the text case is not
      // entered twice.
      const qint64 n = s.toLongLong(&ok);
      if (ok) return toScaled(QVariant(n), scale);
      if (digits <= 4) {
        const Currency c = Currency::fromString(s, &ok);
        if (ok) return toScaled(QVariant::fromValue(c), scale);
      }
      if (const auto d = settings::parseNumber(s)) return toScaled(QVariant(*d), scale);
      throw BindError{"non è un numero"};
    }
    default: break;
  }
  // Types without a case of their own are accepted if Qt can turn them into a double, and then
  // take the double's path and its checks.
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) throw BindError{"non è un numero"};
  return toScaled(QVariant(d), scale);
}

// Stricter than Value::asDouble(): text that is no number raises an error, so a mistyped value is
// not written as 0.
double toDouble(const QVariant& v) {
  if (v.typeId() == qMetaTypeId<Currency>()) return v.value<Currency>().toDouble();
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    if (const auto d = settings::parseNumber(v.toString())) return *d;
    throw BindError{"non è un numero"};
  }
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) throw BindError{"non è un numero"};
  return d;
}

bool toBool(const QVariant& v) {
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    if (const auto b = settings::parseBoolean(v.toString())) return *b;
    throw BindError{"non è un valore logico"};
  }
  // Tested before the integer conversion, which would turn 0.4 into 0 and so into false.
  if (v.typeId() == QMetaType::Double) return v.toDouble() != 0;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (ok) return n != 0;
  if (v.canConvert<bool>()) return v.toBool();
  throw BindError{"non è un valore logico"};
}

// A date-time loses its time of day. Text the parser cannot read raises an error, so no invalid
// date reaches encodeDate().
QDate toDate(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QDateTime: return v.toDateTime().date();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QDate d = settings::parseDate(v.toString());
      if (d.isValid()) return d;
      break;
    }
    default: break;
  }
  throw BindError{"non è una data"};
}

QTime toTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime().time();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      // Text is tried as a time alone first and then as a full date-time, of which only the time
      // is kept.
      const QTime t = settings::parseTime(v.toString());
      if (t.isValid()) return t;
      const QDateTime dt = settings::parseDateTime(v.toString());
      if (dt.isValid()) return dt.time();
      break;
    }
    default: break;
  }
  throw BindError{"non è un orario"};
}

QDateTime toDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    // A DATE value bound to a TIMESTAMP gets the start of its day.
    case QMetaType::QDate: return v.toDate().startOfDay();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QDateTime dt = settings::parseDateTime(v.toString());
      if (dt.isValid()) return dt;
      break;
    }
    default: break;
  }
  throw BindError{"non è una data e ora"};
}

// Text form of a value bound to a text or blob column. Dates are written year first whatever the
// user's locale, and date-times keep their milliseconds, with a space between date and time.
QString toText(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString("HH:mm:ss.zzz");
    case QMetaType::QDateTime: return v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool: return v.toBool() ? "1" : "0";
    default: break;
  }
  if (v.typeId() == qMetaTypeId<Currency>()) return v.value<Currency>().toPlainString();
  return v.toString();
}

}  // namespace

// State of one statement through its stages: parse() turns the text into fbSql, prepare() and
// describe() fill the metadata, fields and buffers, encodeParams() fills inBuf, and a run leaves
// rows in outBuf. A null stmt means not prepared; the text and the bound values outlive an
// unprepare, so the next run can prepare again.
struct Query::Impl {
  Query* self = nullptr;
  Database* db = nullptr;
  Transaction* tr = nullptr;
  QString sql;
  // When off, the text goes to the engine as written and no parameter names are known.
  bool paramCheck = true;

  // :NAME parsing
  bool parsed = false;
  QByteArray fbSql;
  std::vector<QString> posNames;  // name of each '?' in order
  // Distinct names in order of first use, while posNames repeats them: :A, :B, :A gives A, B here
  // and A, B, A there.
  QStringList names;
  // Keyed by upper-case name. Values stay from one run to the next until replaced, cleared or
  // dropped with the text.
  QHash<QString, QVariant> binds;

  // prepared statement
  IStatement* stmt = nullptr;
  unsigned stmtType = 0;
  // Chooses the path in execute(): a result set to fetch from, or a single run that may return one
  // row.
  bool hasCursor = false;
  // These two are references we hold, given back in unprepare().
  IMessageMetadata* inMeta = nullptr;
  IMessageMetadata* outMeta = nullptr;
  // Empty while nothing is prepared, which is what makes column reads fail their index check after
  // an unprepare.
  std::vector<Field> in, out;
  std::vector<quint64> inBuf, outBuf;  // 8-byte aligned message buffers
  // Message bytes of a row, the size rawRow() returns; outBuf itself is rounded up and somewhat
  // larger.
  unsigned outLen = 0;
  // Compact rows: null bitmap, fixed slots (values; end offsets of text),
  // then the text bytes in column order.
  unsigned compactFixed = 0;
  unsigned compactMax = 0;   // the fixed part and every text at its declared length
  bool compactWide = false;  // 4-byte text end offsets (rows that may exceed 64 KiB)
  std::vector<CompactStep> compactPlan;  // one step per output column
  std::vector<ColumnInfo> columns;
  // Upper-case column alias to position.
  QHash<QString, int> columnIndex;

  // execution
  IResultSet* rs = nullptr;
  // Blobs of the current row are read in this transaction, as their ids belong to it.
  Transaction::Impl* cursorTr = nullptr;  // transaction of the open cursor / last run
  bool eof = true;
  bool pendingRow = false;  // a singleton output row not yet handed out by next()
  // True while outBuf holds a row that value() may read. After a run that returns a single row it
  // is already true before next() is called.
  bool haveRow = false;
  int rows = 0;
  // Kept for next(): a status vector of its own for every row costs an
  // allocation and a release, a good part of what a fetched row costs us.
  std::unique_ptr<Status> fetchStatus;
  // Timestamps decoded, by their stored value. A local date-time built from a date
  // and a time asks the C library for the zone's offset (mktime, which checks the
  // zone file again at every call); the values of a result repeat, so each is
  // built once and copied after that.
  mutable QHash<quint64, QDateTime> stamps;

  ~Impl() { unprepare(); }

  void parse();
  // The query's own transaction has precedence; without one the database's default is looked up at
  // each call, so a changed default is picked up by the next run.
  Transaction* transaction() const {
    if (tr) return tr;
    if (!db) throw Error("Istruzione senza database");
    return db->defaultTransaction();
  }
  void prepare(ITransaction* t);
  void describe(Status& st);  // types, buffers and columns of the prepared stmt
  void unprepare();
  void closeCursor();
  void encodeParams(ITransaction* t);
  void encodeOne(const Field& f, const QVariant& v, const QString& name, unsigned char* buf, ITransaction* t,
                 bool western);
  QVariant decode(int index, const unsigned char* buf) const;
  // p: the value; for text its bytes, len of them.
  // exact: NUMERIC/DECIMAL of scale up to 4 as Currency instead of double.
  QVariant decodeValue(const Field& f, const unsigned char* p, unsigned len, bool exact = false) const;
  void layoutCompact();
  unsigned copyCompact(unsigned char* dest) const;
  // The compact row after checking index and size; throws db::Error when damaged.
  const unsigned char* checkedCompact(const char* row, int size, int index) const;
  // Bytes of text column index (not NULL) in a checked compact row.
  const unsigned char* compactText(const unsigned char* row, int size, int index, unsigned& len) const;
  // Text bytes of column f in the message buffer (CHAR without its padding).
  unsigned textLength(const Field& f, const unsigned char* buf) const;
  QByteArray readBlob(ISC_QUAD id) const;
  ISC_QUAD writeBlob(const QByteArray& data, ITransaction* t);
  const unsigned char* outData() const { return reinterpret_cast<const unsigned char*>(outBuf.data()); }
};

void queryUnprepare(Query::Impl* q) { q->unprepare(); }
// Does not take the query out of the transaction's openQueries; closeCursor() does that first. The
// prepared statement stays and can be run again.
void queryCloseCursor(Query::Impl* q) {
  if (q->rs) {
    Status st;
    q->rs->close(&st);
    // A successful close() gives up the interface by itself. After a failure the reference is
    // still ours and has to be released, or it would leak; releasing it after success would be
    // once too often.
    if (st.failed()) q->rs->release();
    q->rs = nullptr;
  }
  q->cursorTr = nullptr;
  q->eof = true;
  q->pendingRow = false;
}
// The attachment no longer exists, so the interfaces are just released, with no close or free sent
// to the engine. Both pointers are nulled before unprepare() so that it does not handle them a
// second time. With db null, later runs throw and the destructor leaves the database alone.
void queryDatabaseGone(Query::Impl* q) {
  if (q->rs) q->rs->release();
  q->rs = nullptr;
  if (q->stmt) q->stmt->release();
  q->stmt = nullptr;
  q->unprepare();
  q->db = nullptr;
}
unsigned queryStatementType(Query::Impl* q) { return q->stmtType; }
void queryTransactionGone(Query::Impl* q) {
  q->closeCursor();
  if (q->tr && q->tr->impl() == q->cursorTr) q->tr = nullptr;
  q->cursorTr = nullptr;
}

// Rewrites the text once and keeps the result until setSQL() or setParamCheck() resets the flag.
// It needs no connection, so names can be listed and values bound before anything is prepared. For
// "A = :x OR B = :X" fbSql becomes "A = ? OR B = ?", posNames X, X and names X.
void Query::Impl::parse() {
  if (parsed) return;
  posNames.clear();
  names.clear();
  const ParamScope scope = paramCheck ? paramScope(sql) : ParamScope::None;
  if (scope == ParamScope::None) {
    fbSql = sql.toUtf8();
    parsed = true;
    return;
  }
  QString outSql;
  outSql.reserve(sql.size());
  const int n = sql.size();
  int i = 0;
  // Turns false at the AS of an EXECUTE BLOCK; from there on a colon is copied like other
  // characters.
  bool scanning = true;
  while (i < n) {
    // Literals, quoted identifiers and comments are copied whole, so the colon in '12:30' or in a
    // remark starts no parameter.
    const int j = skipNonCode(sql, i);
    if (j != i) {
      outSql += QStringView(sql).mid(i, j - i);
      i = j;
      continue;
    }
    const QChar c = sql[i];
    if (scanning && c == ':' && i + 1 < n && isIdentStart(sql[i + 1])) {
      int k = i + 1;
      while (k < n && isIdentChar(sql[k])) ++k;
      // Names are folded to upper case, so :id and :ID are one parameter with one bound value.
      const QString name = sql.mid(i + 1, k - i - 1).toUpper();
      posNames.push_back(name);
      if (!names.contains(name)) names << name;
      outSql += '?';
      i = k;
      continue;
    }
    // Words are taken whole, so the AS inside CAST does not end the header of a block.
    if (isIdentChar(c)) {
      int k = i;
      while (k < n && isIdentChar(sql[k])) ++k;
      const QStringView word = QStringView(sql).mid(i, k - i);
      if (scope == ParamScope::UntilAs && word.compare(u"AS", Qt::CaseInsensitive) == 0) scanning = false;
      outSql += word;
      i = k;
      continue;
    }
    outSql += c;
    ++i;
  }
  fbSql = outSql.toUtf8();
  parsed = true;
}

void Query::Impl::prepare(ITransaction* t) {
  // A statement already prepared is kept, which makes repeated runs cheap; changing the text or
  // the database clears stmt first.
  if (stmt) return;
  parse();
  IAttachment* att = db->impl()->attachment();
  Status st;
  // The flag brings the metadata along with the prepare call, as describe() asks for it right
  // away.
  IStatement* s = att->prepare(&st, t, unsigned(fbSql.size()), fbSql.constData(),
                               unsigned(db->sqlDialect()), IStatement::PREPARE_PREFETCH_METADATA);
  st.check();
  if (db->impl()->statementFilter) s = db->impl()->statementFilter(s);
  // Stored before describe() runs, so that the unprepare() in the handler finds it and frees it.
  stmt = s;
  try {
    describe(st);
  } catch (...) {
    unprepare();  // never left half-described: the next run prepares again
    throw;
  }
}

// Every call below clears the status the previous one left, so each is checked
// on its own: a failure must not be lost and leave a null pointer for the next.
void Query::Impl::describe(Status& st) {
  // The engine call is the argument and has finished before the body runs, so check() sees the
  // outcome of that very call and the value is passed on only if it succeeded.
  const auto ok = [&st](auto v) {
    st.check();
    return v;
  };
  stmtType = ok(stmt->getType(&st));
  hasCursor = (ok(stmt->getFlags(&st)) & IStatement::FLAG_HAS_CURSOR) != 0;
  inMeta = ok(stmt->getInputMetadata(&st));
  outMeta = ok(stmt->getOutputMetadata(&st));

  auto fields = [&](IMessageMetadata* m, std::vector<Field>& list, std::vector<quint64>& buf) {
    const unsigned count = ok(m->getCount(&st));
    list.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      Field& f = list[i];
      // The lowest bit only says that the column may be NULL. It is cleared so the type compares
      // equal to the SQL_ constants: 449 becomes 448, SQL_VARYING.
      f.type = ok(m->getType(&st, i)) & ~1u;
      f.subType = ok(m->getSubType(&st, i));
      f.scale = ok(m->getScale(&st, i));
      f.length = ok(m->getLength(&st, i));
      f.offset = ok(m->getOffset(&st, i));
      f.nullOffset = ok(m->getNullOffset(&st, i));
      f.charset = ok(m->getCharSet(&st, i));
    }
    const unsigned len = ok(m->getMessageLength(&st));
    // Rounded up to whole 8-byte words with one to spare: 20 bytes take (20 + 7) / 8 + 1 = 4
    // words. The spare word keeps the buffer from being empty when the message has no fields.
    buf.assign((len + 7) / 8 + 1, 0);
    return len;
  };
  fields(inMeta, in, inBuf);
  outLen = fields(outMeta, out, outBuf);
  layoutCompact();

  // The check is skipped when no :NAME was replaced, since text sent as written may contain its
  // own question marks.
  if (in.size() != posNames.size() && !posNames.empty())
    throw Error(QString("Numero di parametri non corrispondente (%1 attesi, %2 trovati)").arg(in.size()).arg(posNames.size()));
  columns.clear();
  columnIndex.clear();
  for (unsigned i = 0; i < out.size(); ++i) {
    ColumnInfo c;
    c.name = QString::fromUtf8(ok(outMeta->getAlias(&st, i)));
    c.relation = QString::fromUtf8(ok(outMeta->getRelation(&st, i)));
    c.field = QString::fromUtf8(ok(outMeta->getField(&st, i)));
    c.nullable = ok(outMeta->isNullable(&st, i));
    c.type = sqlTypeOf(out[i]);
    c.scale = out[i].scale;
    c.length = int(out[i].length);
    c.charset = int(out[i].charset);
    const QString key = c.name.toUpper();
    // When two columns share a name, the first keeps it; the other can be reached by index.
    if (!columnIndex.contains(key)) columnIndex.insert(key, int(i));
    columns.push_back(c);
  }
}

// Goes from the inside out, cursor before statement, and nulls what it lets go, so a second call
// finds nothing to do. The column descriptions are left in place until the next describe(), while
// the fields are cleared.
void Query::Impl::unprepare() {
  closeCursor();
  if (stmt) {
    Status st;
    stmt->free(&st);
    // As with the cursor, the engine drops the interface itself when free() succeeds.
    if (st.failed()) stmt->release();
    stmt = nullptr;
  }
  if (inMeta) inMeta->release();
  if (outMeta) outMeta->release();
  inMeta = outMeta = nullptr;
  in.clear();
  out.clear();
  haveRow = false;
}

// The transaction must be told first, because queryCloseCursor() clears cursorTr and with it the
// way to the set.
void Query::Impl::closeCursor() {
  if (cursorTr) cursorTr->openQueries.remove(this);
  queryCloseCursor(this);
}

// Stores the data as a new blob in transaction t and returns the id that goes into the parameter
// message. 70000 bytes are sent as segments of 32768, 32768 and 4464; empty data makes an empty
// blob, not NULL.
ISC_QUAD Query::Impl::writeBlob(const QByteArray& data, ITransaction* t) {
  IAttachment* att = db->impl()->attachment();
  ISC_QUAD id{};
  Status st;
  IBlob* blob = att->createBlob(&st, t, &id, 0, nullptr);
  st.check();
  const int seg = 32768;
  for (int pos = 0; pos < data.size(); pos += seg) {
    const int len = std::min(seg, int(data.size()) - pos);
    blob->putSegment(&st, unsigned(len), data.constData() + pos);
    if (st.failed()) {
      // The error is copied out before the status is cleared, because cancel() reports into the
      // same status and would overwrite the cause.
      Error e = st.error();
      st.clear();
      blob->cancel(&st);
      if (st.failed()) blob->release();
      throw e;
    }
  }
  blob->close(&st);
  st.check();
  return id;
}

// Reads the whole blob into memory. It does not start a transaction: the id is valid only in a
// running one, so a closed one is an error.
QByteArray Query::Impl::readBlob(ISC_QUAD id) const {
  if (!db) throw Error("Istruzione senza database");
  IAttachment* att = db->impl()->attachment();
  // After the cursor is closed cursorTr is null, and the query's current transaction takes its
  // place.
  Transaction::Impl* ti = cursorTr ? cursorTr : transaction()->impl();
  if (!ti->tr) throw Error("Lettura di un blob a transazione chiusa");
  Status st;
  IBlob* blob = att->openBlob(&st, ti->tr, &id, 0, nullptr);
  st.check();
  QByteArray data;
  char buf[32768];
  for (;;) {
    unsigned got = 0;
    const int r = blob->getSegment(&st, sizeof(buf), buf, &got);
    // RESULT_SEGMENT means the segment was longer than the buffer and its rest comes with the next
    // call, so both results add what was received.
    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
      data.append(buf, int(got));
      continue;
    }
    if (r == IStatus::RESULT_NO_DATA) break;
    Error e = st.error();
    st.clear();
    blob->release();
    throw e;
  }
  blob->close(&st);
  // All data has arrived by now, so a failed close is not reported; only the interface is
  // released.
  if (st.failed()) blob->release();
  return data;
}

// Writes one parameter into the input message at the field's offsets. The name serves the error
// text only. Conversion problems leave as a db::Error with the parameter, its type, the value and
// the reason.
void Query::Impl::encodeOne(const Field& f, const QVariant& v, const QString& name, unsigned char* buf,
                            ITransaction* t, bool western) {
  short* nullInd = reinterpret_cast<short*>(buf + f.nullOffset);
  // A blank string bound to a date or number means no value and becomes NULL. In a text or blob
  // column it is kept, so two spaces stay two spaces.
  const bool emptyText = (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
  const bool textField = f.type == SQL_TEXT || f.type == SQL_VARYING || f.type == SQL_BLOB;
  if (v.isNull() || !v.isValid() || (emptyText && !textField)) {
    *nullInd = -1;
    return;
  }
  *nullInd = 0;
  unsigned char* p = buf + f.offset;
  // Byte arrays go out unchanged; other values become text in the connection's encoding.
  auto textBytes = [&](const QVariant& val) -> QByteArray {
    if (val.typeId() == QMetaType::QByteArray) return val.toByteArray();
    const QString s = toText(val);
    return western ? encode1252(s) : s.toUtf8();
  };
  try {
    switch (f.type) {
      case SQL_TEXT:
      case SQL_VARYING: {
        const QByteArray b = textBytes(v);
        // This limit is in bytes and protects the copy below from running past the field into its
        // neighbours.
        if (unsigned(b.size()) > f.length)
          throw BindError{QString("testo troppo lungo (%1 byte, massimo %2)").arg(b.size()).arg(f.length)};
        // Multi-byte character sets: the declared length counts characters.
        const int perChar = f.charset == 4 ? 4 : f.charset == 3 ? 3 : 1;
        // A VARCHAR(10) with four bytes per character has a length of 40, so twelve plain letters
        // pass the byte check; 40 / 4 = 10 characters is the limit that refuses them.
        if (perChar > 1) {
          int chars = 0;
          // Counts the bytes that are not UTF-8 continuation bytes, so "è", stored as C3 A8, is
          // one character.
          for (char ch : b) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
          const int maxChars = int(f.length) / perChar;
          if (chars > maxChars)
            throw BindError{QString("testo troppo lungo (%1 caratteri, massimo %2)").arg(chars).arg(maxChars)};
        }
        if (f.type == SQL_TEXT) {
          // CHAR has a fixed width: the rest of the field is filled with spaces, which the reading
          // side strips again.
          std::memset(p, ' ', f.length);
          std::memcpy(p, b.constData(), size_t(b.size()));
        } else {
          // VARCHAR carries its byte count in the first two bytes, and the text follows without
          // padding.
          const unsigned short len = static_cast<unsigned short>(b.size());
          std::memcpy(p, &len, 2);
          std::memcpy(p + 2, b.constData(), size_t(b.size()));
        }
        break;
      }
      case SQL_SHORT: {
        // Checked in 64 bits before narrowing. The range applies to the scaled number, so with two
        // decimals a SMALLINT column ends at 327.67.
        const qint64 x = toScaled(v, f.scale);
        if (x < -32768 || x > 32767) throw BindError{"valore fuori intervallo"};
        const qint16 s = qint16(x);
        std::memcpy(p, &s, 2);
        break;
      }
      case SQL_LONG: {
        const qint64 x = toScaled(v, f.scale);
        if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max())
          throw BindError{"valore fuori intervallo"};
        const qint32 s = qint32(x);
        std::memcpy(p, &s, 4);
        break;
      }
      case SQL_INT64: {
        const qint64 x = toScaled(v, f.scale);
        std::memcpy(p, &x, 8);
        break;
      }
      case SQL_FLOAT: {
        const float x = float(toDouble(v));
        std::memcpy(p, &x, 4);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double x = toDouble(v);
        // A double column with a declared scale is rounded to its decimals first: 1.239 with scale
        // -2 becomes 124 and is stored as 1.24.
        if (f.scale < 0) x = double(toScaled(v, f.scale)) / double(kPow10[-f.scale]);
        std::memcpy(p, &x, 8);
        break;
      }
      case SQL_TYPE_DATE: {
        const ISC_DATE x = encodeDate(toDate(v));
        std::memcpy(p, &x, 4);
        break;
      }
      case SQL_TYPE_TIME: {
        const ISC_TIME x = encodeTime(toTime(v));
        std::memcpy(p, &x, 4);
        break;
      }
      case SQL_TIMESTAMP: {
        const QDateTime dt = toDateTime(v);
        ISC_TIMESTAMP x;
        x.timestamp_date = encodeDate(dt.date());
        x.timestamp_time = encodeTime(dt.time());
        std::memcpy(p, &x, 8);
        break;
      }
      case SQL_BOOLEAN: {
        const unsigned char x = toBool(v) ? 1 : 0;
        *p = x;
        break;
      }
      case SQL_BLOB: {
        const QByteArray data = textBytes(v);
        // The blob is written now, before the statement runs and in the same transaction; the
        // message holds only its id.
        const ISC_QUAD id = writeBlob(data, t);
        std::memcpy(p, &id, sizeof(id));
        break;
      }
      // Such a parameter has no value bytes; the null indicator set above is all the engine looks
      // at.
      case SQL_NULL:
        break;
      default:
        throw BindError{"tipo non gestito"};
    }
  } catch (const BindError& e) {
    throw Error(QString("Parametro %1 (%2): il valore '%3' non è valido: %4")
                    .arg(name, typeName(f), shortText(v), e.why));
  }
}

// Must follow prepare(), which supplies the fields, and is repeated for each run. A name used
// twice is encoded at both places, and a name with nothing bound yields an invalid variant and is
// sent as NULL.
void Query::Impl::encodeParams(ITransaction* t) {
  unsigned char* buf = reinterpret_cast<unsigned char*>(inBuf.data());
  const bool western = !in.empty() && isWesternCharset(db->charsetName());  // read once, not per value
  for (size_t i = 0; i < in.size(); ++i) {
    const QString& name = i < posNames.size() ? posNames[i] : QString::number(i + 1);
    encodeOne(in[i], binds.value(name), name, buf, t, western);
  }
}

// Plans the compact row once per statement. INTEGER, a ten-byte VARCHAR and SMALLINT give one
// bitmap byte, the integer at 1, the text's end offset at 5 and the short at 7; compactFixed is
// then 9 and compactMax 19.
void Query::Impl::layoutCompact() {
  unsigned pos = unsigned(out.size() + 7) / 8;  // null bitmap
  unsigned maxText = 0;
  for (const Field& f : out)
    if (isTextType(f.type)) maxText += f.length;
  unsigned fixed = pos;
  // Sized as if end offsets took two bytes. If even the longest row then stays within 65535, no
  // offset can overflow them; otherwise the text slots of the whole statement take four.
  for (const Field& f : out) fixed += isTextType(f.type) ? 2 : f.length;
  compactWide = fixed + maxText > 0xFFFF;
  compactPlan.assign(out.size(), CompactStep());
  int prev = -1;
  for (size_t i = 0; i < out.size(); ++i) {
    const Field& f = out[i];
    CompactStep& s = compactPlan[i];
    s.src = f.offset;
    s.nullAt = f.nullOffset;
    s.slot = pos;
    s.length = f.length;
    if (isTextType(f.type)) {
      s.copy = f.type == SQL_VARYING ? CompactStep::Varying
               : f.charset == 1      ? CompactStep::CharOctets
                                     : CompactStep::Char;
      // Raw bytes keep Other, since they are not text to decode; decodeCompact() returns them as a
      // byte array.
      if (f.charset != 1) s.direct = DirectValue::Text;
      s.prevText = prev;
      prev = int(i);
      pos += compactWide ? 4 : 2;
      continue;
    }
    // Odd sizes, such as the single byte of a BOOLEAN, take the general copy; a blob's 8-byte id
    // is copied like a number.
    s.copy = f.length == 2 ? CompactStep::Bytes2
             : f.length == 4 ? CompactStep::Bytes4
             : f.length == 8 ? CompactStep::Bytes8
                             : CompactStep::BytesN;
    if (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64) {
      if (f.scale == 0)
        s.direct = DirectValue::Integer;
      else if (isCurrencyScaled(f))
        s.direct = DirectValue::Money;
    } else if (f.type == SQL_TYPE_DATE) {
      s.direct = DirectValue::Date;
    }
    pos += f.length;
  }
  compactFixed = pos;
  compactMax = pos + maxText;
}

// dest needs room for compactRowSize() bytes, or compactMax to suit every row. With the layout 4,
// 2, 2 after one bitmap byte and the values 7, "abc", 3, the text lands at 9 to 11, its slot holds
// the end 12, and 12 is returned.
unsigned Query::Impl::copyCompact(unsigned char* dest) const {
  const unsigned char* buf = outData();
  const size_t count = compactPlan.size();
  // Cleared first because NULL bits are only added below and the caller's memory may hold
  // anything.
  for (size_t b = 0; b < (count + 7) / 8; ++b) dest[b] = 0;
  unsigned end = compactFixed;
  for (size_t i = 0; i < count; ++i) {
    const CompactStep& s = compactPlan[i];
    const unsigned char* p = buf + s.src;
    unsigned char* slot = dest + s.slot;
    short nullInd;
    std::memcpy(&nullInd, buf + s.nullAt, 2);
    if (nullInd) dest[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    unsigned len = 0;
    switch (s.copy) {  // fixed values are copied whether NULL or not: the bitmap tells
      case CompactStep::Bytes2: std::memcpy(slot, p, 2); continue;
      case CompactStep::Bytes4: std::memcpy(slot, p, 4); continue;
      case CompactStep::Bytes8: std::memcpy(slot, p, 8); continue;
      case CompactStep::BytesN: std::memcpy(slot, p, s.length); continue;
      case CompactStep::Varying: {
        unsigned short n;
        std::memcpy(&n, p, 2);
        // The stored count is capped at the declared length, so a row cannot grow beyond
        // compactMax.
        len = std::min<unsigned>(n, s.length);
        p += 2;
        break;
      }
      case CompactStep::Char:
        len = s.length;
        while (len > 0 && p[len - 1] == ' ') --len;  // CHAR padding
        break;
      case CompactStep::CharOctets: len = s.length; break;
    }
    // A NULL text takes no bytes, yet its end offset is still written, because the next text
    // column starts there.
    if (nullInd) len = 0;
    std::memcpy(dest + end, p, len);
    end += len;
    if (compactWide) {
      const quint32 e = end;
      std::memcpy(slot, &e, 4);
    } else {
      const quint16 e = quint16(end);
      std::memcpy(slot, &e, 2);
    }
  }
  return end;
}

// Covers the index and the fixed part, which is enough for the bitmap and slot reads. Text bounds
// depend on offsets stored in the row and are checked in compactText().
const unsigned char* Query::Impl::checkedCompact(const char* row, int size, int index) const {
  if (index < 0 || index >= int(out.size())) throw Error(QString("Colonna %1 inesistente").arg(index));
  if (size < 0 || unsigned(size) < compactFixed) throw Error("Riga compatta non valida");
  return reinterpret_cast<const unsigned char*>(row);
}

// A text has no stored start: it begins where the previous text column ends, or at compactFixed
// for the first. With compactFixed 9, "ab" and "cde" have the ends 11 and 14, so the second is the
// 3 bytes from 11.
const unsigned char* Query::Impl::compactText(const unsigned char* r, int size, int index, unsigned& len) const {
  const auto endOf = [&](const CompactStep& t) -> unsigned {
    if (compactWide) {
      quint32 e;
      std::memcpy(&e, r + t.slot, 4);
      return e;
    }
    quint16 e;
    std::memcpy(&e, r + t.slot, 2);
    return e;
  };
  const CompactStep& s = compactPlan[size_t(index)];
  const unsigned begin = s.prevText < 0 ? compactFixed : endOf(compactPlan[size_t(s.prevText)]);
  const unsigned end = endOf(s);
  // The offsets come from the caller's row, so they are compared with its real size before a
  // pointer is handed out.
  if (begin > end || end > unsigned(size)) throw Error("Riga compatta non valida");
  len = end - begin;
  return r + begin;
}

// Has to follow the same rules as copyCompact(): compactRowSize() adds up these lengths, and a
// difference would make the copy overrun its buffer.
unsigned Query::Impl::textLength(const Field& f, const unsigned char* buf) const {
  const unsigned char* p = buf + f.offset;
  if (f.type == SQL_VARYING) {
    unsigned short len;
    std::memcpy(&len, p, 2);
    return std::min<unsigned>(len, f.length);
  }
  unsigned len = f.length;
  // In a raw-byte CHAR a trailing 0x20 is data, so nothing is stripped there.
  if (f.charset != 1)
    while (len > 0 && p[len - 1] == ' ') --len;  // CHAR padding
  return len;
}

// Reads a full message, either the live outBuf or a row saved by rawRow(); both use the engine's
// offsets.
QVariant Query::Impl::decode(int index, const unsigned char* buf) const {
  const Field& f = out[size_t(index)];
  short nullInd;
  std::memcpy(&nullInd, buf + f.nullOffset, 2);
  if (nullInd) return QVariant();
  if (isTextType(f.type))
    return decodeValue(f, buf + f.offset + (f.type == SQL_VARYING ? 2 : 0), textLength(f, buf));
  return decodeValue(f, buf + f.offset, 0);
}

// Shared by full and compact rows, which is why values are copied out of p and not read in place.
// Scaled integers become doubles, 1234 with scale -2 giving 12.34, unless exact asks for Currency.
// It may add to stamps although const, so two threads must not decode through one query at once.
QVariant Query::Impl::decodeValue(const Field& f, const unsigned char* p, unsigned len, bool exact) const {
  if (exact && isCurrencyScaled(f)) return QVariant::fromValue(scaledCurrency(f, p));
  switch (f.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      if (f.charset == 1) return QByteArray(reinterpret_cast<const char*>(p), int(len));
      return decodeText(reinterpret_cast<const char*>(p), int(len), false);
    case SQL_SHORT: {
      qint16 x;
      std::memcpy(&x, p, 2);
      if (f.scale) return double(x) / double(kPow10[-f.scale]);
      return int(x);
    }
    case SQL_LONG: {
      qint32 x;
      std::memcpy(&x, p, 4);
      if (f.scale) return double(x) / double(kPow10[-f.scale]);
      return int(x);
    }
    case SQL_INT64: {
      qint64 x;
      std::memcpy(&x, p, 8);
      if (f.scale) return double(x) / double(kPow10[-f.scale]);
      return x;
    }
    case SQL_FLOAT: {
      float x;
      std::memcpy(&x, p, 4);
      return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double x;
      std::memcpy(&x, p, 8);
      return x;
    }
    case SQL_TYPE_DATE: {
      ISC_DATE x;
      std::memcpy(&x, p, 4);
      return decodeDate(x);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME x;
      std::memcpy(&x, p, 4);
      return decodeTime(x);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP x;
      std::memcpy(&x, p, 8);
      // Day in the upper 32 bits, time of day in the lower, so two stamps share a key only when
      // both parts are equal.
      const quint64 key = (quint64(quint32(x.timestamp_date)) << 32) | quint64(x.timestamp_time);
      const auto it = stamps.constFind(key);
      if (it != stamps.cend()) return *it;
      // Bounds the memory for results with many different stamps: at 8192 entries the cache is
      // emptied and fills again.
      if (stamps.size() >= 8192) stamps.clear();
      return *stamps.insert(key, QDateTime(decodeDate(x.timestamp_date), decodeTime(x.timestamp_time)));
    }
    case SQL_BOOLEAN: return *p != 0;
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof(id));
      // A row holds only the blob's id, so even a row saved earlier needs the connection and a
      // running transaction when this column is decoded.
      const QByteArray data = readBlob(id);
      if (f.subType == 1) return decodeText(data.constData(), int(data.size()), f.charset == 1);
      return data;
    }
    default: return QVariant();
  }
}

// ---------------------------------------------------------------- Query

Query::Query(Database* db, Transaction* tr) : d(std::make_unique<Impl>()) {
  d->self = this;
  d->db = db;
  d->tr = tr;
  // A query given just a transaction works on that transaction's database.
  if (!db && tr) d->db = tr->database();
  // Known to its database from the start, prepared or not: a database that goes first
  // lets go of it, and the statement never reaches the freed database later.
  if (d->db) d->db->impl()->queries.insert(d.get());
}

// Errors are swallowed because a destructor must not throw. The query then leaves the database's
// set, so that no pointer to it remains there.
Query::~Query() {
  try {
    d->unprepare();
  } catch (...) {
  }
  if (d->db) d->db->impl()->queries.remove(d.get());
}

// A prepared statement belongs to its attachment, so it is freed while the old database is still
// set. Text, bound values and transaction are kept.
void Query::setDatabase(Database* db) {
  if (db == d->db) return;
  d->unprepare();
  if (d->db) d->db->impl()->queries.remove(d.get());
  d->db = db;
  if (d->db) d->db->impl()->queries.insert(d.get());
}
// Only the cursor depends on the transaction; the prepared statement stays usable. A database
// already set is not replaced by the transaction's own.
void Query::setTransaction(Transaction* tr) {
  if (tr == d->tr) return;
  d->closeCursor();
  d->tr = tr;
  if (!d->db && tr) {
    d->db = tr->database();
    if (d->db) d->db->impl()->queries.insert(d.get());
  }
}
Database* Query::database() const { return d->db; }
Transaction* Query::transaction() const { return d->tr; }

// Bound values go with the old text, since their names may mean nothing in the new one.
void Query::setSQL(const QString& sql) {
  d->unprepare();
  d->sql = sql;
  d->parsed = false;
  d->binds.clear();
}
QString Query::sql() const { return d->sql; }

void Query::setParamCheck(bool on) {
  if (on == d->paramCheck) return;
  d->unprepare();
  d->paramCheck = on;
  d->parsed = false;
}

// Asking for the handle starts the transaction if it is not running, so preparing alone can leave
// one open.
void Query::prepare() {
  if (!d->db) throw Error("Istruzione senza database");
  Transaction* t = d->transaction();
  ITransaction* h = t->impl()->handle();
  d->prepare(h);
  d->db->impl()->queries.insert(d.get());
}

QStringList Query::paramNames() const {
  d->parse();
  return d->names;
}

// Only stores the value; conversion to the column's type, and its errors, come with execute(). A
// name that does not occur in the text is refused here.
void Query::bind(const QString& name, const QVariant& value) {
  d->parse();
  // A statement run in a loop binds the same names again: a name spelt as its key
  // (upper case, no spaces) and bound before is replaced without being normalised.
  if (const auto it = d->binds.find(name); it != d->binds.end()) {
    *it = value;
    return;
  }
  const QString key = name.trimmed().toUpper();
  if (!d->names.contains(key)) throw Error(QString("Parametro sconosciuto: %1").arg(name));
  d->binds.insert(key, value);
}
void Query::bindNull(const QString& name) { bind(name, QVariant()); }
void Query::clearBindings() { d->binds.clear(); }

void Query::execute() {
  if (!d->db) throw Error("Istruzione senza database");
  Transaction* t = d->transaction();
  Transaction::Impl* ti = t->impl();
  ITransaction* h = ti->handle();
  // The former cursor is closed before inBuf and outBuf are used again and before the statement is
  // run anew.
  d->closeCursor();
  d->prepare(h);
  d->db->impl()->queries.insert(d.get());
  // Needs the fields from prepare() and the running transaction, in which blob parameters are
  // written.
  d->encodeParams(h);
  Status st;
  IMessageMetadata* inMeta = d->in.empty() ? nullptr : d->inMeta;
  void* inBuf = d->in.empty() ? nullptr : d->inBuf.data();
  d->rows = 0;
  d->haveRow = false;
  if (d->hasCursor) {
    IResultSet* rs = d->stmt->openCursor(&st, h, inMeta, inBuf, d->outMeta, 0);
    st.check();
    d->rs = rs;
    d->cursorTr = ti;
    // Lets the transaction find and close this cursor before it ends.
    ti->openQueries.insert(d.get());
    // No row has been fetched yet, so an empty result is noticed only at the first next().
    d->eof = false;
    return;
  }
  const bool output = !d->out.empty();
  // A statement such as INSERT with RETURNING writes its single row straight into outBuf; there is
  // nothing to fetch.
  d->stmt->execute(&st, h, inMeta, inBuf, output ? d->outMeta : nullptr, output ? d->outBuf.data() : nullptr);
  st.check();
  d->cursorTr = ti;
  d->rows = int(d->stmt->getAffectedRecords(&st));
  // The statement has already been carried out, so a count that cannot be had is reported as 0 and
  // not as a failure.
  if (st.failed()) {
    d->rows = 0;
    st.clear();
  }
  // Lets a loop over next() treat the single row like a cursor's: true once, then false.
  d->pendingRow = output;
  d->haveRow = output;
  d->eof = !output;
}

// Each fetch overwrites outBuf, so a row that must outlast the next call has to be copied with
// rawRow() or compactRow().
bool Query::next() {
  if (d->pendingRow) {
    d->pendingRow = false;
    return true;
  }
  if (!d->rs || d->eof) {
    d->eof = true;
    d->haveRow = false;
    return false;
  }
  if (!d->fetchStatus) d->fetchStatus = std::make_unique<Status>();
  Status& st = *d->fetchStatus;  // the wrapper clears what a former call left
  const int r = d->rs->fetchNext(&st, d->outBuf.data());
  if (r == IStatus::RESULT_OK) {
    d->haveRow = true;
    return true;
  }
  d->haveRow = false;
  // Set before the check, so that after a failed fetch a further call returns false and does not
  // fetch again.
  d->eof = true;
  st.check();
  return false;
}

// For a cursor this turns true when a next() finds nothing more, not when the last row is handed
// out.
bool Query::eof() const { return d->eof && !d->pendingRow; }
// Ends the reading but keeps the statement prepared for another execute().
void Query::close() { d->closeCursor(); d->haveRow = false; }
int Query::rowsAffected() const { return d->rows; }
int Query::columnCount() const { return int(d->columns.size()); }
const std::vector<ColumnInfo>& Query::columns() const { return d->columns; }

int Query::columnIndex(const QString& name) const {
  // Callers mostly name columns as the engine does: found as given, nothing folded.
  const auto it = d->columnIndex.constFind(name);
  if (it != d->columnIndex.cend()) return *it;
  // Second try for names in another case or with blanks around them; -1 when there is no such
  // column.
  return d->columnIndex.value(name.trimmed().toUpper(), -1);
}

Value Query::value(int index) const {
  if (index < 0 || index >= int(d->out.size()))
    throw Error(QString("Colonna %1 inesistente").arg(index));
  if (!d->haveRow) throw Error("Nessuna riga corrente");
  const QVariant v = d->decode(index, d->outData());
  const Field& f = d->out[size_t(index)];
  // A scaled column carries both forms: the double as its variant and the exact Currency that
  // asCurrency() and asString() prefer.
  if (isCurrencyScaled(f) && !v.isNull()) return Value(v, scaledCurrency(f, d->outData() + f.offset));
  return Value(v);
}

Value Query::value(const QString& name) const {
  const int i = columnIndex(name);
  if (i < 0) throw Error(QString("Colonna %1 inesistente").arg(name));
  return value(i);
}

QVariant Query::variant(int index) const { return value(index).variant(); }

// The whole message at its declared widths, readable later through decodeRaw() as long as the same
// statement stays prepared. Blobs are in it as ids only.
QByteArray Query::rawRow() const {
  return QByteArray(reinterpret_cast<const char*>(d->outData()), int(d->outLen));
}

QVariant Query::decodeRaw(const QByteArray& row, int index) const {
  if (index < 0 || index >= int(d->out.size()) || unsigned(row.size()) < d->outLen)
    throw Error(QString("Colonna %1 inesistente").arg(index));
  return d->decode(index, reinterpret_cast<const unsigned char*>(row.constData()));
}

// The exact size copyCompactRow() will write for the current row: the fixed part plus the bytes of
// each text that is not NULL.
int Query::compactRowSize() const {
  if (!d->haveRow) throw Error("Nessuna riga corrente");
  const unsigned char* buf = d->outData();
  unsigned size = d->compactFixed;
  for (const Field& f : d->out) {
    if (!isTextType(f.type)) continue;
    short nullInd;
    std::memcpy(&nullInd, buf + f.nullOffset, 2);
    if (!nullInd) size += d->textLength(f, buf);
  }
  return int(size);
}

// An upper bound for every row of the statement, so that one buffer can be allocated before
// fetching; it needs no current row.
int Query::compactRowMaxSize() const {
  if (!d->stmt) throw Error("Istruzione non preparata");
  return int(d->compactMax);
}

int Query::copyCompactRow(char* dest) const {
  if (!d->haveRow) throw Error("Nessuna riga corrente");
  return int(d->copyCompact(reinterpret_cast<unsigned char*>(dest)));
}

QByteArray Query::compactRow() const {
  // Left uninitialised because the copy fills the bitmap, the slots and the text completely.
  QByteArray row(compactRowSize(), Qt::Uninitialized);
  copyCompactRow(row.data());
  return row;
}

// The layout is not stored in the row, so it must come from this statement as now prepared. The
// NULL bit is tested first, since the slot of a NULL value holds whatever the message had; column
// 10 is bit 2 of byte 1.
QVariant Query::decodeCompact(const char* row, int size, int index, bool exactNumeric) const {
  const unsigned char* r = d->checkedCompact(row, size, index);
  if (r[index / 8] & (1u << (index % 8))) return QVariant();
  const Field& f = d->out[size_t(index)];
  if (!isTextType(f.type)) return d->decodeValue(f, r + d->compactPlan[size_t(index)].slot, 0, exactNumeric);
  unsigned len = 0;
  const unsigned char* p = d->compactText(r, size, index, len);
  return d->decodeValue(f, p, len);
}

// Reads the common types without building a variant. For a column whose plan says Other it returns
// v with its kind as constructed, and the caller has to use decodeCompact().
DirectValue Query::readCompact(const char* row, int size, int index) const {
  const unsigned char* r = d->checkedCompact(row, size, index);
  DirectValue v;
  if (r[index / 8] & (1u << (index % 8))) {
    v.kind = DirectValue::Null;
    return v;
  }
  const CompactStep& s = d->compactPlan[size_t(index)];
  const unsigned char* p = r + s.slot;
  switch (s.direct) {
    case DirectValue::Integer:
    case DirectValue::Money: {
      if (s.copy == CompactStep::Bytes2) {
        qint16 x;
        std::memcpy(&x, p, 2);
        v.number = x;
      } else if (s.copy == CompactStep::Bytes4) {
        qint32 x;
        std::memcpy(&x, p, 4);
        v.number = x;
      } else {
        std::memcpy(&v.number, p, 8);
      }
      // Brings the amount to ten-thousandths like Currency: 12.5 with scale -1 is stored as 125
      // and becomes 125000.
      if (s.direct == DirectValue::Money) v.number *= kPow10[4 + d->out[size_t(index)].scale];
      break;
    }
    case DirectValue::Date: {
      ISC_DATE x;
      std::memcpy(&x, p, 4);
      // Returned as a Julian day, the number QDate works with: stored 51544 gives 2451545.
      v.number = qint64(x) + kMjdOffset;
      break;
    }
    case DirectValue::Text: {
      unsigned len = 0;
      const unsigned char* t = d->compactText(r, size, index, len);
      v.text = decodeText(reinterpret_cast<const char*>(t), int(len), false);
      break;
    }
    default: return v;
  }
  v.kind = s.direct;
  return v;
}

QVariant Query::decodeCompact(const QByteArray& row, int index, bool exactNumeric) const {
  return decodeCompact(row.constData(), int(row.size()), index, exactNumeric);
}

// The value is taken before close(), which drops the row. No row at all and a NULL in the first
// column both give a null variant.
QVariant Query::scalar() {
  execute();
  QVariant v;
  if (next() && columnCount() > 0) v = value(0).variant();
  close();
  return v;
}

}  // namespace db

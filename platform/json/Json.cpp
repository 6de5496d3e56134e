/*
 * Keeps JSON values in memory, reads them from text and writes them back. Object and Array are
 * handles on shared data: copies of a handle that has data see each other's changes, while one
 * without data reads as empty and gets storage at its first write. A Value holds one of the JSON
 * kinds or a callback, and its conversions give zero, false or an empty result where none is
 * possible. Parsing descends recursively through the text and stops at the first error with an
 * internal exception, which becomes a message and a null Value. Writing walks the same tree,
 * compact or indented.
 */
#include "Json.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace json {

// entries keeps the order of insertion, which is also the order of writing, and index makes
// lookups fast. Both must change together: index[key] has to be the key's position in entries.
struct Object::Data {
  std::vector<std::pair<QString, Value>> entries;
  QHash<QString, int> index;  // key -> position in entries

  int find(const QString& key) const { return index.value(key, -1); }
};

struct Array::Data {
  std::vector<Value> items;
};

// --- Object

Object Object::New() {
  Object o;
  o.d = std::make_shared<Data>();
  return o;
}

int Object::size() const { return d ? int(d->entries.size()) : 0; }

QStringList Object::keys() const {
  QStringList out;
  if (d)
    for (const auto& e : d->entries) out << e.first;
  return out;
}

bool Object::has(const QString& key) const { return d && d->find(key) >= 0; }

// A missing key and a stored null both come back as a null Value; has() tells them apart.
Value Object::get(const QString& key) const {
  if (!d) return Value();
  const int i = d->find(key);
  return i < 0 ? Value() : d->entries[size_t(i)].second;
}

void Object::set(const QString& key, const Value& v) {
  // The new data belongs to this handle alone: copies taken while it had none stay empty.
  if (!d) d = std::make_shared<Data>();
  const int i = d->find(key);
  if (i >= 0) {
    // Replacing a value leaves the key at its old position in the output.
    d->entries[size_t(i)].second = v;
    return;
  }
  // The size before the append is the position the new entry is about to get, so this line must
  // come first.
  d->index.insert(key, int(d->entries.size()));
  d->entries.emplace_back(key, v);
}

void Object::remove(const QString& key) {
  if (!d) return;
  const int i = d->find(key);
  if (i < 0) return;
  d->entries.erase(d->entries.begin() + i);
  // Erasing moves all later entries down by one, so the positions are rebuilt. Removing a from
  // a=0, b=1, c=2 leaves b=0, c=1. The cost grows with the size of the object.
  d->index.clear();
  for (int k = 0; k < int(d->entries.size()); ++k) d->index.insert(d->entries[size_t(k)].first, k);
}

void Object::clear() {
  if (!d) return;
  // Empties the shared data instead of dropping it, so the other handles on it become empty too.
  d->entries.clear();
  d->index.clear();
}

// These short forms join get() with a conversion, so a missing key gives the result for null:
// empty text, 0, false or a handle without data.
QString Object::S(const QString& key) const { return get(key).asString(); }
qint64 Object::I(const QString& key) const { return get(key).asInteger(); }
double Object::D(const QString& key) const { return get(key).asDouble(); }
qint64 Object::C(const QString& key) const { return get(key).asCurrency(); }
bool Object::B(const QString& key) const { return get(key).asBoolean(); }
// The handle shares its data with the stored object, so changes through it are seen here. For a
// missing key it has no data, and what is set on it does not reach this object.
Object Object::O(const QString& key) const { return get(key).asObject(); }
Array Object::A(const QString& key) const { return get(key).asArray(); }

void Object::setProcedure(const QString& key, Procedure p) { set(key, Value(std::move(p))); }

bool Object::call(const QString& key, const Object& self, const Object& param, Object& result) const {
  // v is a copy, so the callback stays alive while it runs even if it replaces or removes its own
  // key.
  const Value v = get(key);
  const Procedure* p = v.asProcedure();
  // False means that nothing was called: the key is missing, holds something else or holds an
  // empty callback. In that case result is untouched.
  if (!p || !*p) return false;
  (*p)(self, param, result);
  return true;
}

// --- Array

Array Array::New() {
  Array a;
  a.d = std::make_shared<Data>();
  return a;
}

int Array::size() const { return d ? int(d->items.size()) : 0; }

Value Array::at(int i) const {
  // An index outside the array reads as null instead of failing.
  if (!d || i < 0 || i >= int(d->items.size())) return Value();
  return d->items[size_t(i)];
}

void Array::append(const Value& v) {
  if (!d) d = std::make_shared<Data>();
  d->items.push_back(v);
}

void Array::set(int i, const Value& v) {
  if (!d) d = std::make_shared<Data>();
  if (i < 0) return;
  // Writing past the end fills the gap with nulls: set(5, v) on an array of two gives six items,
  // with 2 to 4 null.
  if (i >= int(d->items.size())) d->items.resize(size_t(i) + 1);
  d->items[size_t(i)] = v;
}

Object Array::objectAt(int i) const { return at(i).asObject(); }

// --- Value

Value::Value(const Object& o) {
  // A handle that tests false is not stored, so the value stays null.
  if (o) v = o;
}
Value::Value(const Array& a) {
  if (a) v = a;
}

Type Value::type() const {
  // The numbers are the positions of the alternatives in the variant v; changing their order there
  // means changing it here.
  switch (v.index()) {
    case 1: return Type::Boolean;
    case 2: return Type::Integer;
    case 3: return Type::Double;
    case 4: return Type::String;
    case 5: return Type::Object;
    case 6: return Type::Array;
    case 7: return Type::Procedure;
    default: return Type::Null;
  }
}

namespace {

QString numberText(double x) {
  // JSON has no notation for infinity or NaN, so they are written as null.
  if (!std::isfinite(x)) return QStringLiteral("null");
  // Writes the fewest digits that read back as the same double. A whole one such as 2.0 becomes
  // "2" and is therefore parsed again as an Integer.
  return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// Whole numbers of a text: "12", " -3 ", "4.0", "1e3"; ok false otherwise.
qint64 textToInteger(const QString& s, bool* ok) {
  const QString t = s.trimmed();
  bool good = false;
  // Tries the integer form first, because a double cannot hold every 64-bit number exactly.
  qint64 n = t.toLongLong(&good);
  if (good) {
    *ok = true;
    return n;
  }
  const double x = t.toDouble(&good);
  *ok = good && std::isfinite(x) && std::fabs(x) < 9.2e18;
  // The fraction is cut off, so "4.7" gives 4. The limit of 9.2e18 lies just below the largest
  // qint64, beyond which the cast would be undefined.
  return *ok ? qint64(x) : 0;
}

}  // namespace

QString Value::asString() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer: return QString::number(std::get<qint64>(v));
    case Type::Double: return numberText(std::get<double>(v));
    case Type::String: return std::get<QString>(v);
    case Type::Object:
    // Objects and arrays convert to their compact JSON text.
    case Type::Array: return write(*this);
    default: return QString();
  }
}

qint64 Value::asInteger() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v) ? 1 : 0;
    case Type::Integer: return std::get<qint64>(v);
    case Type::Double: {
      const double x = std::get<double>(v);
      // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
      return std::isfinite(x) && std::fabs(x) < 9.2e18 ? qint64(x) : 0;
    }
    case Type::String: {
      bool ok = false;
      return textToInteger(std::get<QString>(v), &ok);
    }
    default: return 0;
  }
}

double Value::asDouble() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v) ? 1 : 0;
    case Type::Integer: return double(std::get<qint64>(v));
    case Type::Double: return std::get<double>(v);
    case Type::String: {
      bool ok = false;
      const double x = std::get<QString>(v).trimmed().toDouble(&ok);
      return ok ? x : 0;
    }
    default: return 0;
  }
}

qint64 Value::asCurrency() const {
  if (type() == Type::Integer) return std::get<qint64>(v) * 10000;
  // The result counts ten-thousandths: 12.5 becomes 125000.
  const double x = asDouble() * 10000.0;
  if (!std::isfinite(x) || std::fabs(x) > 9.2e18) return 0;
  // Rounds instead of cutting, so a product that lands just below a whole number does not lose one
  // unit.
  return qint64(std::llround(x));
}

bool Value::asBoolean() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v);
    case Type::Integer: return std::get<qint64>(v) != 0;
    case Type::Double: return std::get<double>(v) != 0;
    case Type::String: {
      const QString t = std::get<QString>(v).trimmed();
      // Text is true as "true" in any letter case or as a number that is not 0 as an integer: "2"
      // is true, "0" and "abc" are false.
      if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
      bool ok = false;
      const qint64 n = textToInteger(t, &ok);
      return ok && n != 0;
    }
    default: return false;
  }
}

Object Value::asObject() const { return type() == Type::Object ? std::get<Object>(v) : Object(); }
Array Value::asArray() const { return type() == Type::Array ? std::get<Array>(v) : Array(); }
// The pointer leads into this Value and is valid only while it lives and keeps its content; it is
// null for other kinds.
const Procedure* Value::asProcedure() const { return std::get_if<Procedure>(&v); }

// --- writer

namespace {

void writeString(const QString& s, QString& out) {
  static const char hex[] = "0123456789abcdef";
  out += QLatin1Char('"');
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    switch (u) {
      case '"': out += QLatin1String("\\\""); break;
      case '\\': out += QLatin1String("\\\\"); break;
      case '/': out += QLatin1String("\\/"); break;
      case '\b': out += QLatin1String("\\b"); break;
      case '\f': out += QLatin1String("\\f"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      default:
        if (u < 0x20 || u >= 0x7f) {
          // UTF-16 units, so characters above the basic plane become surrogate pairs.
          out += QLatin1String("\\u");
          out += QLatin1Char(hex[(u >> 12) & 15]);
          out += QLatin1Char(hex[(u >> 8) & 15]);
          out += QLatin1Char(hex[(u >> 4) & 15]);
          out += QLatin1Char(hex[u & 15]);
        } else {
          out += c;
        }
    }
  }
  out += QLatin1Char('"');
}

// Declared ahead because writeObject and writeValue call each other; the default of -1 selects the
// compact form.
void writeValue(const Value& v, QString& out, int indent = -1);

// indent < 0: compact; otherwise the depth of the value being written.
void newLine(QString& out, int indent) {
  if (indent < 0) return;
  out += QLatin1Char('\n');
  out += QString(indent * 2, QLatin1Char(' '));
}

void writeObject(const Object& o, QString& out, int indent) {
  out += QLatin1Char('{');
  bool first = true;
  // Stays at -1 in compact form, so no nested level starts to indent.
  const int inner = indent < 0 ? -1 : indent + 1;
  for (const QString& k : o.keys()) {
    const Value v = o.get(k);
    if (v.type() == Type::Procedure) continue;  // callbacks stay in the process
    if (!first) out += QLatin1Char(',');
    // Set only once an entry is really written, so a skipped callback in front leaves no stray
    // comma.
    first = false;
    newLine(out, inner);
    writeString(k, out);
    out += indent < 0 ? QLatin1String(":") : QLatin1String(": ");
    writeValue(v, out, inner);
  }
  // With nothing written the braces stay together as {}.
  if (!first) newLine(out, indent);
  out += QLatin1Char('}');
}

void writeValue(const Value& v, QString& out, int indent) {
  switch (v.type()) {
    case Type::Boolean: out += v.asBoolean() ? QLatin1String("true") : QLatin1String("false"); break;
    case Type::Integer: out += QString::number(v.asInteger()); break;
    case Type::Double: out += numberText(v.asDouble()); break;
    case Type::String: writeString(v.asString(), out); break;
    case Type::Object: writeObject(v.asObject(), out, indent); break;
    case Type::Array: {
      const Array a = v.asArray();
      const int inner = indent < 0 ? -1 : indent + 1;
      out += QLatin1Char('[');
      for (int i = 0; i < a.size(); ++i) {
        if (i) out += QLatin1Char(',');
        newLine(out, inner);
        const Value item = a.at(i);
        // A callback in an array is written as null, not left out, so the items after it keep
        // their index.
        writeValue(item.type() == Type::Procedure ? Value() : item, out, inner);
      }
      if (a.size()) newLine(out, indent);
      out += QLatin1Char(']');
      break;
    }
    default: out += QLatin1String("null");
  }
}

// --- parser

class Parser {
public:
  // Keeps a reference to the text, which must outlive the parser.
  explicit Parser(const QString& t) : s(t) {}

  Value document(QString* error) {
    try {
      skip();
      Value v = value(0);
      skip();
      // The text must be a single value; after it, blanks and comments are all that may follow.
      if (p < s.size()) fail(QStringLiteral("testo in eccesso"));
      return v;
    } catch (const QString& e) {
      // e is the message thrown by fail(). On success error is not touched, so a caller has to
      // clear it beforehand to tell the cases apart.
      if (error) *error = e;
      return Value();
    }
  }

private:
  const QString& s;
  qsizetype p = 0;

  [[noreturn]] void fail(const QString& what) const {
    // The position counts UTF-16 units from 0 and is where reading stood when the error was
    // noticed.
    throw QStringLiteral("JSON non valido alla posizione %1: %2").arg(p).arg(what);
  }
  // At the end of the text it gives a null character, which equals none of the characters tested
  // for, so callers may look ahead without a bounds check.
  QChar peek() const { return p < s.size() ? s[p] : QChar(); }

  void skip() {
    while (p < s.size()) {
      const QChar c = s[p];
      if (c.isSpace()) {
        ++p;
      } else if (c == '/' && p + 1 < s.size() && s[p + 1] == '/') {
        while (p < s.size() && s[p] != '\n') ++p;
      } else if (c == '/' && p + 1 < s.size() && s[p + 1] == '*') {
        const qsizetype end = s.indexOf(QLatin1String("*/"), p + 2);
        if (end < 0) fail(QStringLiteral("commento non chiuso"));
        p = end + 2;
      } else {
        break;
      }
    }
  }

  Value value(int depth) {
    // Every nested bracket adds calls to the stack; the limit turns endless nesting into an error
    // message instead of a stack overflow.
    if (depth > 512) fail(QStringLiteral("annidamento troppo profondo"));
    const QChar c = peek();
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"' || c == '\'') return Value(string());
    // Accepts a leading '+' or '.' as well, which strict JSON does not.
    if (c == '-' || c == '+' || c.isDigit() || c == '.') return number();
    const QString w = word();
    if (w == QLatin1String("true")) return Value(true);
    if (w == QLatin1String("false")) return Value(false);
    if (w == QLatin1String("null")) return Value();
    // word() is empty when no letter, digit, '_' or '$' stands here, for example at the end of the
    // text or at a stray comma.
    fail(w.isEmpty() ? QStringLiteral("valore atteso") : QStringLiteral("parola sconosciuta \"%1\"").arg(w));
  }

  QString word() {
    const qsizetype b = p;
    while (p < s.size() && (s[p].isLetterOrNumber() || s[p] == '_' || s[p] == '$')) ++p;
    return s.mid(b, p - b);
  }

  Value object(int depth) {
    ++p;  // {
    Object o = Object::New();
    skip();
    while (peek() != '}') {
      // Needed because peek() at the end of the text never equals '}'.
      if (p >= s.size()) fail(QStringLiteral("oggetto non chiuso"));
      const bool quoted = peek() == '"' || peek() == '\'';
      const QString key = quoted ? string() : word();
      // An unquoted key needs at least one character, while the quoted empty key "" is allowed.
      if (!quoted && key.isEmpty()) fail(QStringLiteral("chiave attesa"));
      skip();
      if (peek() != ':') fail(QStringLiteral("\":\" atteso"));
      ++p;
      skip();
      // With a repeated key the last value wins, at the position of the first.
      o.set(key, value(depth + 1));
      skip();
      if (peek() == ',') {
        // After the comma the loop tests for '}' again, so a trailing comma as in {"a":1,} is
        // accepted.
        ++p;
        skip();
      } else if (peek() != '}') {
        fail(QStringLiteral("\",\" o \"}\" atteso"));
      }
    }
    ++p;
    return Value(o);
  }

  Value array(int depth) {
    ++p;  // [
    Array a = Array::New();
    skip();
    while (peek() != ']') {
      if (p >= s.size()) fail(QStringLiteral("elenco non chiuso"));
      // Like objects, [1,2,] is accepted and gives two items, but [,] fails because a value is
      // expected here.
      a.append(value(depth + 1));
      skip();
      if (peek() == ',') {
        ++p;
        skip();
      } else if (peek() != ']') {
        fail(QStringLiteral("\",\" o \"]\" atteso"));
      }
    }
    ++p;
    return Value(a);
  }

  QString string() {
    // Must be called with p on the quote. Only the same quote ends the text, so "it's" needs no
    // escape; p ends up just behind it.
    const QChar quote = s[p++];
    QString out;
    while (true) {
      if (p >= s.size()) fail(QStringLiteral("testo non chiuso"));
      const QChar c = s[p++];
      if (c == quote) break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p >= s.size()) fail(QStringLiteral("sequenza di escape incompleta"));
      const QChar e = s[p++];
      switch (e.unicode()) {
        case 'b': out += QChar('\b'); break;
        case 'f': out += QChar('\f'); break;
        case 'n': out += QChar('\n'); break;
        case 'r': out += QChar('\r'); break;
        case 't': out += QChar('\t'); break;
        case 'u': {
          if (p + 4 > s.size()) fail(QStringLiteral("escape \\u incompleto"));
          bool ok = false;
          const uint u = s.mid(p, 4).toUInt(&ok, 16);
          if (!ok) fail(QStringLiteral("escape \\u non valido"));
          p += 4;
          out += QChar(char16_t(u));
          break;
        }
        default: out += e;  // \" \\ \/ and, leniently, any other character
      }
    }
    return out;
  }

  Value number() {
    const qsizetype b = p;
    if (peek() == '-' || peek() == '+') ++p;
    bool isDouble = false;
    while (p < s.size()) {
      const QChar c = s[p];
      if (c.isDigit()) {
        ++p;
      } else if (c == '.' || c == 'e' || c == 'E') {
        isDouble = true;
        ++p;
        // A sign counts as part of the number only right after the exponent letter, so "1-2" ends
        // before the minus.
        if ((c == 'e' || c == 'E') && (peek() == '-' || peek() == '+')) ++p;
      } else {
        break;
      }
    }
    const QString t = s.mid(b, p - b);
    bool ok = false;
    // Whole numbers too large for 64 bits go on to the double below: 9223372036854775808 is kept
    // as a rounded Double. "1e3" is a Double from the start.
    if (!isDouble) {
      const qint64 n = t.toLongLong(&ok);
      if (ok) return Value(n);
    }
    const double x = t.toDouble(&ok);
    // The loop gathers digits and points loosely and leaves the verdict to the conversion, which
    // refuses "1.2.3" or a lone "-".
    if (!ok) fail(QStringLiteral("numero non valido \"%1\"").arg(t));
    return Value(x);
  }
};

}  // namespace

QString write(const Value& v) {
  QString out;
  writeValue(v, out);
  return out;
}

QString writeIndented(const Value& v) {
  QString out;
  // Depth 0 turns indentation on, with two blanks for each level.
  writeValue(v, out, 0);
  return out;
}

Value parse(const QString& text, QString* error) {
  Parser parser(text);
  return parser.document(error);
}

Object parseObject(const QString& text, QString* error) {
  // A local message separates the two failures: "{" reports the parser's error, while "[1]" parses
  // well, leaves e empty and gets the message that it is no object.
  QString e;
  const Value v = parse(text, &e);
  if (v.type() == Type::Object) return v.asObject();
  if (error) *error = e.isEmpty() ? QStringLiteral("il testo non è un oggetto JSON") : e;
  return Object();
}

}  // namespace json

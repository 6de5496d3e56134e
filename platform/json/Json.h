#pragma once
// JSON object model of the suite: reference-counted objects and arrays handed
// around by handle. Copying an Object or Array copies the handle, not the
// content: a receiver that adds a key changes the caller's object, and nobody
// frees anything by hand. An empty handle (Object()) stands for "no object".
//
// Besides the JSON types a value may hold a procedure (a callback travelling
// inside an object under a key); procedures are never written out.
//
// Text form: write() gives compact text that is pure ASCII: the quotation
// mark, the backslash, the slash and control characters are escaped, every
// other character outside ASCII becomes \uXXXX (surrogate pairs above the
// basic plane). parse() is lenient: comments, single-quoted strings, bare keys
// and trailing commas are accepted.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace json {

class Value;
class Object;
class Array;

// Called as procedure(this object, parameter object, var result object).
using Procedure = std::function<void(const Object& self, const Object& param, Object& result)>;

enum class Type { Null, Boolean, Integer, Double, String, Array, Object, Procedure };

class Object {
public:
  Object() = default;                      // empty handle
  static Object New();                     // a new, empty object
  bool isNull() const { return !d; }
  explicit operator bool() const { return bool(d); }
  bool operator==(const Object& o) const { return d == o.d; }  // the same object

  // Keys keep the order in which they were first set.
  int size() const;
  QStringList keys() const;
  bool has(const QString& key) const;
  Value get(const QString& key) const;     // Null value when absent
  void set(const QString& key, const Value& v);
  void remove(const QString& key);
  void clear();

  // Typed reads. Absent and null read as "", 0, false.
  QString S(const QString& key) const;     // numbers as text, objects as JSON text
  qint64 I(const QString& key) const;      // text "12" reads 12; doubles are truncated
  double D(const QString& key) const;
  qint64 C(const QString& key) const;      // fixed point, four decimals: ten-thousandths
  bool B(const QString& key) const;        // true, non-zero, "true", "1"
  Object O(const QString& key) const;      // empty handle unless an object
  Array A(const QString& key) const;       // empty handle unless an array
  // Present and its text not empty: "empty text and absent read the same".
  bool filled(const QString& key) const { return !S(key).isEmpty(); }

  void setProcedure(const QString& key, Procedure p);
  // Calls the procedure under key; false when there is none.
  bool call(const QString& key, const Object& self, const Object& param, Object& result) const;

  struct Data;

private:
  std::shared_ptr<Data> d;
  friend class Value;
};

class Array {
public:
  Array() = default;
  static Array New();
  bool isNull() const { return !d; }
  explicit operator bool() const { return bool(d); }
  bool operator==(const Array& o) const { return d == o.d; }
  int size() const;
  Value at(int i) const;                   // Null value out of range
  void append(const Value& v);
  void set(int i, const Value& v);
  Object objectAt(int i) const;            // empty handle unless an object

  struct Data;

private:
  std::shared_ptr<Data> d;
};

class Value {
public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(qint64(i)) {}
  Value(qint64 i) : v(i) {}
  Value(double x) : v(x) {}
  Value(const QString& s) : v(s) {}
  Value(const char* s) : v(QString::fromUtf8(s)) {}
  Value(const Object& o);
  Value(const Array& a);
  Value(Procedure p) : v(std::move(p)) {}

  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  QString asString() const;
  qint64 asInteger() const;
  double asDouble() const;
  qint64 asCurrency() const;               // ten-thousandths
  bool asBoolean() const;
  Object asObject() const;
  Array asArray() const;
  const Procedure* asProcedure() const;

private:
  std::variant<std::monostate, bool, qint64, double, QString, Object, Array, Procedure> v;
};

// Compact ASCII text of a value (see the top of this file).
QString write(const Value& v);
// The same text laid out on lines, members indented by two blanks per level.
QString writeIndented(const Value& v);
// Parses text; on failure returns a Null value and, when given, sets *error
// to an Italian description with the position.
Value parse(const QString& text, QString* error = nullptr);
// The object in text, or an empty handle when the text is no object.
Object parseObject(const QString& text, QString* error = nullptr);

}  // namespace json

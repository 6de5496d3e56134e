/*
 * Exercises the JSON model from three sides: shared handles and typed reads, the compact and
 * indented writers, and the lenient parser with its errors. Several tests close the circle by
 * parsing what was written and comparing values or text.
 */
#include <gtest/gtest.h>

#include "Json.h"
#include "TestSupport.h"

using json::Array;
using json::Object;
using json::Value;

TEST(Json, HandlesShareOneObjectAndKeepKeyOrder) {
  Object a = Object::New();
  Object b = a;  // the receiver's copy is the same object
  b.set("z", 1);
  b.set("a", "x");
  b.set("z", 2);  // replaces, keeps the first position
  // "z" was set last but stays first: a second set replaces the value in place.
  EXPECT_EQ(a.keys(), (QStringList{"z", "a"}));
  EXPECT_EQ(a.I("z"), 2);
  EXPECT_TRUE(Object().isNull());
  EXPECT_EQ(Object().S("x"), "");
  Value v = a;  // an object inside a value is still the same object
  v.asObject().set("n", true);
  EXPECT_TRUE(a.B("n"));
  a.remove("z");
  EXPECT_EQ(a.keys(), (QStringList{"a", "n"}));
  EXPECT_EQ(a.S("a"), "x");
}

TEST(Json, TypedReadsConvertLikeTheCallersExpect) {
  const Object o = json::parseObject(
      R"({"t":"12","d":3.75,"neg":-2.5,"b":true,"bs":"true","b0":"0","n":null,"i":7,"money":"10.12345","e":""})");
  ASSERT_FALSE(o.isNull());
  struct Case { const char* key; QString s; qint64 i; double d; qint64 c; bool b; };
  // One row per key, each read five ways. The text "true" is true as a boolean but 0 as a number,
  // I() cuts 3.75 to 3, while C() rounds 10.12345 (101234.5 ten-thousandths) up to 101235.
  const Case cases[] = {
      {"t", "12", 12, 12, 120000, true},
      {"d", "3.75", 3, 3.75, 37500, true},
      {"neg", "-2.5", -2, -2.5, -25000, true},
      {"b", "true", 1, 1, 10000, true},
      {"bs", "true", 0, 0, 0, true},
      {"b0", "0", 0, 0, 0, false},
      {"n", "", 0, 0, 0, false},
      {"absent", "", 0, 0, 0, false},
      {"i", "7", 7, 7, 70000, true},
      {"money", "10.12345", 10, 10.12345, 101235, true},
      {"e", "", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(o.S(c.key), c.s);
    EXPECT_EQ(o.I(c.key), c.i);
    EXPECT_DOUBLE_EQ(o.D(c.key), c.d);
    EXPECT_EQ(o.C(c.key), c.c);
    EXPECT_EQ(o.B(c.key), c.b);
  }
  EXPECT_FALSE(o.filled("e"));
  EXPECT_FALSE(o.filled("absent"));
  // "0" counts as filled although B() reads it as false: only the text's length matters.
  EXPECT_TRUE(o.filled("b0"));
}

TEST(Json, WriterIsCompactAsciiWithEscapes) {
  Object o = Object::New();
  o.set("t", QString::fromUtf8("Perché \"a/b\\c\"\n\x01 €😀"));
  o.set("n", 1.5);
  o.set("i", qint64(-3));
  o.set("l", Array::New());
  Array a = Array::New();
  a.append(true);
  a.append(Value());
  o.set("a", a);
  // The key must vanish from the text altogether, unlike the null in the array, which is written.
  o.setProcedure("cb", [](const Object&, const Object&, Object&) {});
  const QString text = json::write(o);
  EXPECT_EQ(text,
            R"({"t":"Perch\u00e9 \"a\/b\\c\"\n\u0001 \u20ac\ud83d\ude00","n":1.5,"i":-3,"l":[],"a":[true,null]})");
  for (const QChar c : text) ASSERT_LT(c.unicode(), 0x80);
  // and back
  const Object back = json::parseObject(text);
  EXPECT_EQ(back.S("t"), o.S("t"));
  EXPECT_DOUBLE_EQ(back.D("n"), 1.5);
  EXPECT_EQ(back.A("a").size(), 2);
}

TEST(Json, IndentedWriterLaysOutTheSameText) {
  Object o = Object::New();
  o.set("t", QString::fromUtf8("è"));
  o.set("l", Array::New());
  o.set("e", Object::New());
  Array a = Array::New();
  a.append(o);
  a.append(qint64(2));
  EXPECT_EQ(json::writeIndented(a), "[\n  {\n    \"t\": \"\\u00e8\",\n    \"l\": [],\n    \"e\": {}\n  },\n  2\n]");
  EXPECT_EQ(json::write(json::parse(json::writeIndented(a))), json::write(a));
  EXPECT_EQ(json::writeIndented(Array::New()), "[]");
}

TEST(Json, LenientParserAndItsErrors) {
  const Object o = json::parseObject("{ // comment\n key: 'one', \"dati\": [{\"id_web\": \"A1\"},], /* c */ }");
  ASSERT_FALSE(o.isNull());
  EXPECT_EQ(o.S("key"), "one");
  EXPECT_EQ(o.A("dati").objectAt(0).S("id_web"), "A1");

  struct Bad { const char* text; };
  // Empty text, unclosed brackets and text left over after a complete value all count as errors.
  for (const char* bad : {"", "{", "{\"a\" 1}", "[1,", "\"open", "{\"a\":tru}", "<html>", "{} x"}) {
    SCOPED_TRACE(bad);
    QString error;
    EXPECT_TRUE(json::parse(bad, &error).isNull());
    EXPECT_TRUE(error.startsWith("JSON non valido")) << error.toStdString();
  }
  QString error;
  // Valid JSON, yet an error here, because the top level is an array.
  EXPECT_TRUE(json::parseObject("[1,2]", &error).isNull());
  EXPECT_FALSE(error.isEmpty());
  // Too large for 32 bits, so it shows that integers are kept as 64-bit.
  EXPECT_EQ(json::parse("123456789012").asInteger(), 123456789012LL);
  // The exponent makes it a Double even though 100 is a whole number.
  EXPECT_EQ(json::parse("1e2").type(), json::Type::Double);
}

TEST(Json, ProceduresTravelUnderAKey) {
  Object arg = Object::New();
  int calls = 0;
  // Captures arg by reference: a copied handle stored inside its own object would keep that object
  // alive for good.
  arg.setProcedure("onterminate", [&](const Object& self, const Object& param, Object& result) {
    ++calls;
    EXPECT_TRUE(self == arg);
    // Rebinds the caller's handle, which was empty until now, to the parameter object.
    result = param;
  });
  Object result;
  Object param = Object::New();
  EXPECT_TRUE(arg.call("onterminate", arg, param, result));
  EXPECT_TRUE(result == param);
  EXPECT_FALSE(arg.call("salvametodo", arg, param, result));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(json::write(arg), "{}");
}

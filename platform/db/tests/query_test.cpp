/*
 * Runs queries against real Firebird databases and checks what goes in and comes out: bound
 * values, parameter names, row encodings, errors and transactions. Most tests share a fixture that
 * opens a database holding one table with a column for each type under test, and they insert the
 * rows they need under their own keys. Values are compared after a trip through the engine, so
 * binding, rounding and decoding are tested together. Saved rows are decoded by the query that
 * fetched them, after its cursor has moved on. A wrapper around the prepared statement makes
 * chosen engine calls fail, and other tests create or open databases of their own.
 */
#include <gtest/gtest.h>

#include <ibase.h>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "FbInternal.h"
#include "TestSupport.h"

namespace {

// Columns other than ID accept NULL, which lets a test insert just the key and the columns it is
// about.
const char* const kTypesTable =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(10), V VARCHAR(50),"
    " VN VARCHAR(20) CHARACTER SET NONE, VO VARCHAR(8) CHARACTER SET OCTETS, SI SMALLINT,"
    " I INTEGER, BI BIGINT, N NUMERIC(15,2), D4 DECIMAL(18,4), NS NUMERIC(4,1), F FLOAT,"
    " DP DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, B BOOLEAN,"
    " BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)";

class QueryTest : public ::testing::Test {
protected:
  // The table is expected to hold no rows from other tests: RawRowsDecodeLater, for one, reads
  // every ID above 800 and wants exactly its own three.
  void SetUp() override {
    const QString path = lmtest::cachedDatabase("lmdb-types", kTypesTable, [](db::Database& d) {
      d.executeImmediate(kTypesTable);
    });
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA"});
    database.open();
  }
  db::Database database;
};

// Writes one value through a parameter and reads it back with a second query. The column name is
// pasted into the SQL, so it must be a plain identifier from the test itself. The static counter
// gives each call a new primary key, even after a call that threw. With out set, the caller also
// gets the db::Value and uses it after both queries are gone.
QVariant roundTrip(db::Database& d, const QString& column, const QVariant& in, db::Value* out = nullptr) {
  static int id = 0;
  ++id;
  db::Query ins(&d);
  ins.setSQL(QString("INSERT INTO T (ID, %1) VALUES (:ID, :VAL)").arg(column));
  ins.bind("ID", id);
  ins.bind("VAL", in);
  ins.execute();
  db::Query sel(&d);
  sel.setSQL(QString("SELECT %1 FROM T WHERE ID = :ID").arg(column));
  sel.bind("ID", id);
  sel.execute();
  EXPECT_TRUE(sel.next());
  if (out) *out = sel.value(0);
  return sel.value(0).variant();
}

}  // namespace

TEST_F(QueryTest, TypesRoundTrip) {
  // Eight characters take 15 bytes in UTF-8, so 20,000 repeats make 300,000 bytes, the same size
  // as bigBinary. Neither fits in one blob segment, which holds at most 65,535 bytes.
  const QString bigText = QString::fromUtf8("àèìòù € ").repeated(20000);
  QByteArray bigBinary(300000, '\0');
  // The cast keeps the low eight bits, and since 7 is odd the pattern runs through all 256 byte
  // values, zero included, before it repeats.
  for (int i = 0; i < bigBinary.size(); ++i) bigBinary[i] = char(i * 7);
  const QDateTime ts(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
  struct Case { const char* column; QVariant in; QVariant expected; };
  // Values with too many decimals round half away from zero: 12.5 gives 13, 12.34565 gives 12.3457
  // and -2.25 gives -2.3. The double 0.285 is stored slightly below its decimal value, yet 0.29 is
  // expected, so rounding has to follow the decimal digits. Empty text becomes NULL in a numeric
  // column but stays empty text in a text blob.
  const Case cases[] = {
      {"C", "abc", "abc"},
      {"V", QString::fromUtf8("àè€ ok"), QString::fromUtf8("àè€ ok")},
      {"VN", QString::fromUtf8("perché"), QString::fromUtf8("perché")},
      {"VO", QByteArray("\x00\xff\x01", 3), QByteArray("\x00\xff\x01", 3)},
      {"SI", "12", 12},
      {"I", " -7 ", -7},
      {"I", 12.5, 13},
      {"BI", qint64(9007199254740993LL), qint64(9007199254740993LL)},
      {"N", QVariant::fromValue(Currency::fromString("1234,56")), 1234.56},
      {"N", "1.234,56", 1234.56},
      {"N", 0.285, 0.29},
      {"N", "", QVariant()},
      {"D4", "12.34565", 12.3457},
      {"NS", -2.25, -2.3},
      {"F", 1.5, 1.5},
      {"DP", 1e-10, 1e-10},
      {"DT", QDate(2023, 12, 31), QDate(2023, 12, 31)},
      {"DT", "31/12/2023", QDate(2023, 12, 31)},
      {"DT", QDate(1850, 1, 1), QDate(1850, 1, 1)},
      {"TM", QTime(13, 45, 30, 250), QTime(13, 45, 30, 250)},
      {"TS", ts, ts},
      {"TS", "2024-02-29 23:59:58", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
      {"B", true, true},
      {"B", "N", false},
      {"BT", bigText, bigText},
      {"BT", "", ""},
      {"BB", bigBinary, bigBinary},
      {"I", QVariant(), QVariant()},
  };
  for (const auto& c : cases) {
    const QVariant got = roundTrip(database, c.column, c.in);
    // Nullness is compared separately because Qt treats a null string and an empty one as equal,
    // so the value comparison below would not tell them apart.
    EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.column;
    if (c.expected.typeId() == QMetaType::Double)
      EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.column << " " << c.in.toString().toStdString();
    else
      EXPECT_EQ(got, c.expected) << c.column << " " << c.in.toString().left(30).toStdString();
  }
}

TEST_F(QueryTest, ScaledNumbersAreExactAsCurrency) {
  db::Value v;
  // Currency counts ten-thousandths, so this amount is 9223372036854775 raw. That is above 2^53,
  // where a double no longer holds every integer, so a detour through floating point could change
  // the last digit.
  roundTrip(database, "D4", "922337203685.4775", &v);
  EXPECT_EQ(v.asCurrency().raw(), 9223372036854775LL);
  EXPECT_EQ(v.asString(), "922337203685.4775");
  roundTrip(database, "N", QVariant::fromValue(Currency::fromRaw(-50)), &v);  // -0.005 -> -0.01
  EXPECT_EQ(v.asCurrency().toString(), "-0,01");
}

// The message must carry both the parameter name, which is VAL in roundTrip, and the reason. The
// inputs sit just outside what the column takes: 40000 is over the SMALLINT limit of 32767, and
// the last text has 11 characters for a CHAR(10). The try covers binding and execution alike, so
// either may raise the error.
TEST_F(QueryTest, BindingErrorsNameTheParameter) {
  struct Case { const char* column; QVariant in; const char* fragment; };
  const Case cases[] = {
      {"I", "abc", "non è un numero"},
      {"SI", 40000, "fuori intervallo"},
      {"DT", "32/13/2020", "non è una data"},
      {"B", "forse", "non è un valore logico"},
      {"C", "12345678901", "troppo lungo"},
  };
  for (const auto& c : cases) {
    try {
      roundTrip(database, c.column, c.in);
      // ADD_FAILURE records the failure without leaving the function, so the remaining cases still
      // run.
      ADD_FAILURE() << c.column << " accepted " << c.in.toString().toStdString();
    } catch (const db::Error& e) {
      EXPECT_TRUE(e.message().contains("VAL")) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(c.fragment)) << e.message().toStdString();
    }
  }
  db::Query q(&database);
  q.setSQL("SELECT ID FROM T WHERE ID = :ID");
  EXPECT_THROW(q.bind("NOPE", 1), db::Error);
}

TEST_F(QueryTest, ParametersOutsideLiteralsCommentsAndQuotedNames) {
  db::Query q(&database);
  q.setSQL("SELECT ':X' AS \"a:b\", 'it''s :Y' FROM T -- :C\n"
           "WHERE ID = :id /* :D */ AND (V = :V OR VN = :v) AND I = :ID2");
  // Names are upper-cased and listed once, in order of first use: :V and :v are one parameter,
  // while :ID2 is a name of its own and not :ID followed by a digit. The line comment ends at the
  // newline, so the WHERE after it is still scanned, and the doubled quote does not end its
  // literal.
  EXPECT_EQ(q.paramNames(), QStringList({"ID", "V", "ID2"}));

  db::Query ins(&database);
  ins.setSQL("INSERT INTO T (ID, V, VN) VALUES (:ID, :TXT, :TXT)");  // one name, two places
  ins.bind("ID", 900);
  ins.bind("txt", "uguale");
  ins.execute();
  q.bind("ID", 900);
  q.bind("V", "uguale");
  q.bind("ID2", QVariant());
  // The row matches only if the single :TXT value reached both V and VN, and if :V is likewise
  // filled in at both of its places here.
  q.setSQL("SELECT ':X', VN FROM T WHERE ID = :ID AND V = :V AND VN = :V");
  q.bind("ID", 900);
  q.bind("V", "uguale");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).asString(), ":X");
  EXPECT_EQ(q.value("VN").asString(), "uguale");
  EXPECT_FALSE(q.next());
  EXPECT_TRUE(q.eof());

  // Inside an EXECUTE BLOCK body :x is a local variable, before AS a parameter.
  db::Query blk(&database);
  blk.setSQL("EXECUTE BLOCK (A INTEGER = :A) RETURNS (R INTEGER) AS DECLARE X INTEGER; "
             "BEGIN SELECT :A * 2 FROM RDB$DATABASE INTO :X; R = :X; SUSPEND; END");
  EXPECT_EQ(blk.paramNames(), QStringList({"A"}));
  blk.bind("A", 21);
  EXPECT_EQ(blk.scalar().toInt(), 42);
}

TEST_F(QueryTest, SingletonsAndAffectedRows) {
  db::Query q(&database);
  q.setSQL("INSERT INTO T (ID, I) VALUES (:ID, 5) RETURNING ID, I");
  q.bind("ID", 700);
  q.execute();
  // The returned row can be read straight after execute. The first next() still reports it and the
  // second one ends the result, so a normal fetch loop sees it exactly once.
  EXPECT_EQ(q.value("I").asInteger(), 5);
  EXPECT_TRUE(q.next());
  EXPECT_FALSE(q.next());
  q.setSQL("INSERT INTO T (ID, I) VALUES (701, 5)");
  q.execute();
  q.setSQL("UPDATE T SET I = 6 WHERE I = 5");
  q.execute();
  // Two rows have I = 5 at this point, 700 from the RETURNING insert and 701 from the plain one.
  EXPECT_EQ(q.rowsAffected(), 2);
}

TEST_F(QueryTest, RawRowsDecodeLater) {
  db::Query ins(&database);
  ins.setSQL("INSERT INTO T (ID, V, BT, N) VALUES (:ID, :V, :BT, :N)");
  for (int i = 1; i <= 3; ++i) {
    ins.bind("ID", 800 + i);
    ins.bind("V", QString("riga %1").arg(i));
    ins.bind("BT", QString("testo %1").arg(i));
    ins.bind("N", i * 1.5);
    ins.execute();
  }
  db::Query q(&database);
  q.setSQL("SELECT ID, V, BT, N FROM T WHERE ID > 800 ORDER BY ID");
  q.execute();
  // The rows are kept as bytes while the cursor runs to its end, and are decoded later in a
  // different order. The decoding goes through q, which knows the column layout, so q must still
  // hold this statement.
  std::vector<QByteArray> rows;
  while (q.next()) rows.push_back(q.rawRow());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(q.decodeRaw(rows[1], 1).toString(), "riga 2");
  EXPECT_EQ(q.decodeRaw(rows[2], 2).toString(), "testo 3");
  EXPECT_DOUBLE_EQ(q.decodeRaw(rows[0], 3).toDouble(), 1.5);
  // Firebird gives the scale as a power of ten, so two decimals appear as -2.
  EXPECT_EQ(q.columns()[3].scale, -2);
  EXPECT_EQ(q.columns()[1].type, db::SqlType::VarText);
  EXPECT_EQ(q.columns()[2].type, db::SqlType::BlobText);
}

// The compact form must decode to exactly what the message buffer decodes to,
// for every type, NULL against empty text, padding and multi-byte text.
TEST_F(QueryTest, CompactRowsDecodeLikeRawRows) {
  struct Case {
    int id;
    QVariantMap values;  // unset columns stay NULL
  };
  // The rows cover the extremes: nothing but the key, empty values, every column set, and text at
  // full width. In the last row, V is 50 euro signs of three bytes each, and C fills its ten
  // characters with five letters and five blanks.
  const Case cases[] = {
      {901, {}},
      {902, {{"C", ""}, {"V", ""}, {"VN", ""}, {"VO", QByteArray()}}},  // empty, not NULL
      {903, {{"C", "ab"}, {"V", QString::fromUtf8("perché città € 😀")}, {"VN", "abc"},
             {"VO", QByteArray("\x00\xff\x20", 3)}, {"SI", -7}, {"I", 123456}, {"BI", Q_INT64_C(-9000000000)},
             {"N", 1234.56}, {"D4", QVariant::fromValue(Currency::fromRaw(Q_INT64_C(123456789012345678)))},
             {"NS", -3.5}, {"F", 1.5}, {"DP", 2.25}, {"DT", QDate(2024, 2, 29)}, {"TM", QTime(10, 30, 5)},
             {"TS", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))}, {"B", true},
             {"BT", QString::fromUtf8("nota è")}, {"BB", QByteArray("\x01\x02", 2)}}},
      {904, {{"C", QString::fromUtf8("àèìòù     ")}, {"V", QString(50, QChar(0x20AC))}}},  // full width
  };
  // The order of this list fixes the column numbers used below, such as 1 for C, 4 for VO, 8 for N
  // and 9 for D4. The letters in directKinds follow the same order, so a column added here needs a
  // letter there.
  const QString cols = "ID, C, V, VN, VO, SI, I, BI, N, D4, NS, F, DP, DT, TM, TS, B, BT, BB";
  for (const Case& c : cases) {
    db::Query ins(&database);
    QStringList names{"ID"}, params{":ID"};
    // Names and placeholders are added in the same step, so they stay paired in the INSERT. A case
    // without values inserts the ID alone.
    for (auto it = c.values.begin(); it != c.values.end(); ++it) names << it.key(), params << ":" + it.key();
    ins.setSQL(QString("INSERT INTO T (%1) VALUES (%2)").arg(names.join(", "), params.join(", ")));
    ins.bind("ID", c.id);
    for (auto it = c.values.begin(); it != c.values.end(); ++it) ins.bind(it.key(), it.value());
    ins.execute();
  }
  db::Query q(&database);
  q.setSQL(QString("SELECT %1 FROM T WHERE ID BETWEEN 901 AND 904 ORDER BY ID").arg(cols));
  q.execute();
  std::vector<QByteArray> raw, compact;
  while (q.next()) {
    // Both forms are taken from the same fetched row, before next() moves on, so that they can be
    // compared cell by cell.
    raw.push_back(q.rawRow());
    compact.push_back(q.compactRow());
    ASSERT_EQ(q.compactRowSize(), compact.back().size());
  }
  ASSERT_EQ(compact.size(), 4u);
  for (size_t r = 0; r < compact.size(); ++r) {
    // The message buffer reserves the declared length of each column, whatever the value. The
    // fourth row is left out because its text fills the declared width, so there is less to save.
    if (r < 3) EXPECT_LT(compact[r].size(), raw[r].size() / 2) << "row " << r;
    for (int i = 0; i < q.columnCount(); ++i) {
      const QVariant a = q.decodeRaw(raw[r], i), b = q.decodeCompact(compact[r], i);
      EXPECT_EQ(a.isNull(), b.isNull()) << "row " << r << " column " << qPrintable(q.columns()[i].name);
      EXPECT_EQ(a, b) << "row " << r << " column " << qPrintable(q.columns()[i].name);
    }
  }
  // Typed reads without a QVariant give what the exact decoding gives, for the
  // types they cover, and leave the others to it.
  const QString directKinds = "ITTTOIIIMMMOODOOOOO";  // per column of cols, when not NULL
  for (size_t r = 0; r < compact.size(); ++r) {
    for (int i = 0; i < q.columnCount(); ++i) {
      // The last argument asks for exact decoding, which gives scaled numbers as Currency where
      // the default gives a double.
      const QVariant e = q.decodeCompact(compact[r], i, true);
      const db::DirectValue v = q.readCompact(compact[r].constData(), int(compact[r].size()), i);
      // The text is built in a lambda because gtest evaluates the streamed message only when a
      // check fails.
      const auto where = [&] { return "row " + std::to_string(r) + " column " + q.columns()[i].name.toStdString(); };
      // NULL is handled first, since the letters in directKinds describe only cells that have a
      // value. In row 901 every column but ID ends here.
      if (e.isNull()) {
        EXPECT_EQ(v.kind, db::DirectValue::Null) << where();
        continue;
      }
      switch (directKinds[i].toLatin1()) {
        // The kind is asserted before number or text is read, because it decides what they mean.
        // For Money, number is the raw Currency value, so -3.5 is -35000; for Date it is the
        // Julian day.
        case 'I': ASSERT_EQ(v.kind, db::DirectValue::Integer) << where(); EXPECT_EQ(v.number, e.toLongLong()) << where(); break;
        case 'T': ASSERT_EQ(v.kind, db::DirectValue::Text) << where(); EXPECT_EQ(v.text, e.toString()) << where(); break;
        case 'D': ASSERT_EQ(v.kind, db::DirectValue::Date) << where(); EXPECT_EQ(v.number, e.toDate().toJulianDay()) << where(); break;
        case 'M': ASSERT_EQ(v.kind, db::DirectValue::Money) << where(); EXPECT_EQ(v.number, e.value<Currency>().raw()) << where(); break;
        default: EXPECT_EQ(v.kind, db::DirectValue::Other) << where();
      }
    }
  }
  // Column numbers start at 0, so columnCount() is the first one out of range.
  EXPECT_THROW(q.readCompact(compact[2].constData(), int(compact[2].size()), q.columnCount()), db::Error);
  EXPECT_THROW(q.readCompact(compact[2].constData(), int(compact[2].size()) - 4, 3), db::Error);  // text past the end
  // Column C is empty in row 902 and NULL in row 901. Both give empty text, and only isNull()
  // tells them apart.
  EXPECT_EQ(q.decodeCompact(compact[1], 1).toString(), "");
  EXPECT_FALSE(q.decodeCompact(compact[1], 1).isNull());
  EXPECT_TRUE(q.decodeCompact(compact[0], 1).isNull());
  EXPECT_EQ(q.decodeCompact(compact[2], 1).toString(), "ab");
  // Trailing blanks of a CHAR are dropped on reading, even those that were part of the inserted
  // value.
  EXPECT_EQ(q.decodeCompact(compact[3], 1).toString(), QString::fromUtf8("àèìòù"));
  EXPECT_EQ(q.decodeCompact(compact[2], 4).toByteArray(), QByteArray("\x00\xff\x20", 3));
  // Exact: the amount a double cannot hold.
  EXPECT_EQ(q.decodeCompact(compact[2], 9, true).value<Currency>().raw(), Q_INT64_C(123456789012345678));
  // The same cell read both ways: 1234.56 is 12345600 ten-thousandths when exact, and a double
  // otherwise.
  EXPECT_EQ(q.decodeCompact(compact[2], 8, true).value<Currency>().raw(), 12345600);
  EXPECT_DOUBLE_EQ(q.decodeCompact(compact[2], 8).toDouble(), 1234.56);

  // Damaged rows and bad indexes are refused, never read past the end.
  EXPECT_THROW(q.decodeCompact(compact[2], q.columnCount()), db::Error);
  EXPECT_THROW(q.decodeCompact(compact[2], -1), db::Error);
  EXPECT_THROW(q.decodeCompact(compact[2].left(3), 5), db::Error);
  EXPECT_THROW(q.decodeCompact(compact[2].chopped(1), 4), db::Error);
  EXPECT_THROW(q.compactRow(), db::Error);  // past the last row
}

// Rows whose text passes 64 KiB need wider offsets inside the compact form.
TEST_F(QueryTest, CompactRowsBeyond64KiB) {
  const QString big(8000, QChar(0x20AC));  // 24,000 bytes of UTF-8 each
  db::Query q(&database);
  // The big text appears three times, which makes 72,000 bytes, so the last column ends beyond
  // what a 16-bit offset can reach. The short text and the number in between would come out wrong
  // if the offsets around them were cut off.
  q.setSQL("SELECT CAST(:A AS VARCHAR(8000)), CAST(:B AS VARCHAR(8000)), 7, CAST(:A AS VARCHAR(8000)),"
           " CAST(:A AS VARCHAR(8000)) FROM RDB$DATABASE");
  q.bind("A", big);
  q.bind("B", "b");
  try {
    q.execute();
  } catch (const db::Error& e) {
    // An engine that does not accept a message this large makes the test skip, not fail, because
    // there is then no row to encode.
    GTEST_SKIP() << "engine refuses the message: " << e.what();
  }
  ASSERT_TRUE(q.next());
  const QByteArray row = q.compactRow();
  EXPECT_GT(row.size(), 0xFFFF);
  EXPECT_EQ(q.decodeCompact(row, 0).toString(), big);
  EXPECT_EQ(q.decodeCompact(row, 1).toString(), "b");
  EXPECT_EQ(q.decodeCompact(row, 2).toInt(), 7);
  EXPECT_EQ(q.decodeCompact(row, 3).toString(), big);
  EXPECT_EQ(q.decodeCompact(row, 4).toString(), big);
}

TEST_F(QueryTest, ErrorsCarryFirebirdCodes) {
  db::Query q(&database);
  q.setSQL("INSERT INTO T (ID) VALUES (1000)");
  q.execute();
  try {
    // The same statement runs again without a new setSQL, so it inserts key 1000 a second time.
    q.execute();
    FAIL() << "duplicate key accepted";
  } catch (const db::Error& e) {
    EXPECT_EQ(e.sqlcode(), -803);
    EXPECT_EQ(e.gdscode(), isc_unique_key_violation);
    EXPECT_TRUE(e.message().contains("PRIMARY or UNIQUE KEY")) << e.message().toStdString();
  }
  q.setSQL("SELECT * FROM NON_ESISTE");
  try {
    q.execute();
    FAIL() << "unknown table accepted";
  } catch (const db::Error& e) {
    EXPECT_EQ(e.sqlcode(), -204);
    EXPECT_TRUE(e.message().contains("NON_ESISTE")) << e.message().toStdString();
  }
  // Callers that show any of the suite's errors catch their common base.
  try {
    // A failed execute leaves the text in place, so running the query again gives the same error,
    // this time caught as the base type.
    q.execute();
    FAIL() << "unknown table accepted";
  } catch (const lm::Error& e) {
    EXPECT_TRUE(e.message().contains("NON_ESISTE")) << e.message().toStdString();
  }
}

namespace {

using Firebird::CheckStatusWrapper;
using Firebird::IMessageMetadata;
using Firebird::IStatement;
using Firebird::ITransaction;

// A prepared statement whose one named call fails, as after a lost connection;
// every other call goes to the real statement.
class FailingStatement : public Firebird::IStatementImpl<FailingStatement, CheckStatusWrapper> {
public:
  // Takes over the caller's reference to the real statement and starts with one reference of its
  // own. The real statement is let go either by a successful free() or by the last release().
  FailingStatement(IStatement* real, std::string failing) : m_real(real), m_failing(std::move(failing)) {}

  // When the chosen call fails, the returned 0 or null means nothing by itself; the error is in
  // the status, which the caller has to check.
  unsigned getType(CheckStatusWrapper* st) override { return fails(st, "getType") ? 0 : m_real->getType(st); }
  unsigned getFlags(CheckStatusWrapper* st) override { return fails(st, "getFlags") ? 0 : m_real->getFlags(st); }
  IMessageMetadata* getInputMetadata(CheckStatusWrapper* st) override {
    return fails(st, "getInputMetadata") ? nullptr : m_real->getInputMetadata(st);
  }
  IMessageMetadata* getOutputMetadata(CheckStatusWrapper* st) override {
    return fails(st, "getOutputMetadata") ? nullptr : m_real->getOutputMetadata(st);
  }
  void getInfo(CheckStatusWrapper* st, unsigned n, const unsigned char* items, unsigned len, unsigned char* buf) override {
    m_real->getInfo(st, n, items, len, buf);
  }
  const char* getPlan(CheckStatusWrapper* st, FB_BOOLEAN detailed) override { return m_real->getPlan(st, detailed); }
  ISC_UINT64 getAffectedRecords(CheckStatusWrapper* st) override { return m_real->getAffectedRecords(st); }
  ITransaction* execute(CheckStatusWrapper* st, ITransaction* tr, IMessageMetadata* inMeta, void* in,
                        IMessageMetadata* outMeta, void* out) override {
    return m_real->execute(st, tr, inMeta, in, outMeta, out);
  }
  Firebird::IResultSet* openCursor(CheckStatusWrapper* st, ITransaction* tr, IMessageMetadata* inMeta, void* in,
                                   IMessageMetadata* outMeta, unsigned flags) override {
    return m_real->openCursor(st, tr, inMeta, in, outMeta, flags);
  }
  void setCursorName(CheckStatusWrapper* st, const char* name) override { m_real->setCursorName(st, name); }
  // In the Firebird interface a successful free() also gives up the reference. The real pointer is
  // therefore cleared first, so that release() does not release it again. That release() may
  // delete this object, so nothing may follow it. After an error the statement stays valid and
  // keeps its reference.
  void free(CheckStatusWrapper* st) override {
    m_real->free(st);
    if (!(st->getState() & Firebird::IStatus::STATE_ERRORS)) {
      m_real = nullptr;
      release();
    }
  }
  void addRef() override { ++m_refs; }
  // Returns 1 while references remain, not their number, and 0 once the object is deleted.
  int release() override {
    if (--m_refs > 0) return 1;
    if (m_real) m_real->release();
    delete this;
    return 0;
  }

private:
  // Fills the status with a general Firebird error that carries the given text. The vector stores
  // the pointer as an integer, which is fine for a literal because it lives as long as the
  // program.
  bool fails(CheckStatusWrapper* st, const char* call) const {
    if (m_failing != call) return false;
    const ISC_STATUS err[] = {isc_arg_gds, isc_random, isc_arg_string,
                              ISC_STATUS(reinterpret_cast<intptr_t>("metadati non disponibili")), isc_arg_end};
    st->setErrors(err);
    return true;
  }
  IStatement* m_real;
  std::string m_failing;
  int m_refs = 1;
};

}  // namespace

// Each call of the statement's description is checked by itself: a failing one
// is reported, never hidden by the next call's success, and the query is not
// left half-prepared.
TEST_F(QueryTest, FailedMetadataCallIsReportedAndLeavesNoHalfPreparedStatement) {
  db::Query q(&database);
  q.setSQL("SELECT ID, V FROM T WHERE ID = :ID");
  for (const char* call : {"getType", "getFlags", "getInputMetadata", "getOutputMetadata"}) {
    // The lambda copies the call name, and the wrapper it returns takes the place of the real
    // statement.
    database.impl()->statementFilter = [call](IStatement* s) -> IStatement* {
      return new FailingStatement(s, call);
    };
    try {
      q.bind("ID", 1);
      q.execute();
      // A FAIL here would return with the filter still installed; this lets the loop reach the
      // line that removes it.
      ADD_FAILURE() << call << ": no error";
    } catch (const db::Error& e) {
      EXPECT_TRUE(e.message().contains("metadati non disponibili")) << call << ": " << e.message().toStdString();
    }
    database.impl()->statementFilter = nullptr;
    // The query runs again with the same text and no filter. It can succeed only if the failed
    // attempt left no broken statement behind for execute to reuse.
    q.bind("ID", 1);
    EXPECT_NO_THROW(q.execute()) << call;
    EXPECT_EQ(q.columnCount(), 2) << call;
    q.close();
    q.setSQL(q.sql());  // prepares again, through the filter
  }
}

TEST_F(QueryTest, TransactionsCommitRollbackAndConflicts) {
  db::Transaction t1(&database), t2(&database);
  db::Query a(&database, &t1), b(&database, &t2);
  a.setSQL("INSERT INTO T (ID, I) VALUES (1100, 1)");
  a.execute();
  t1.rollback();
  a.setSQL("SELECT COUNT(*) FROM T WHERE ID = 1100");
  EXPECT_EQ(a.scalar().toInt(), 0);

  a.setSQL("INSERT INTO T (ID, I) VALUES (1101, 1)");
  a.execute();
  // The row becomes permanent, so the other transaction can find it, while t1 stays active for the
  // update that follows.
  t1.commitRetaining();
  EXPECT_TRUE(t1.inTransaction());
  a.setSQL("UPDATE T SET I = 2 WHERE ID = 1101");
  a.execute();
  b.setSQL("UPDATE T SET I = 3 WHERE ID = 1101");
  try {  // nowait: the second writer fails at once
    b.execute();
    FAIL() << "conflicting update accepted";
  } catch (const db::Error& e) {
    // Firebird reports an update conflict under the deadlock code, even though no two transactions
    // wait for each other.
    EXPECT_EQ(e.gdscode(), isc_deadlock) << e.message().toStdString();
  }
  t1.commit();
  // Ends the transaction whose update failed, so the next read starts a new one and sees the 2
  // that t1 committed.
  t2.rollback();
  b.setSQL("SELECT I FROM T WHERE ID = 1101");
  EXPECT_EQ(b.scalar().toInt(), 2);

  // An open cursor survives commitRetaining.
  a.setSQL("SELECT ID FROM T WHERE ID >= 1100");
  a.execute();
  t1.commitRetaining();
  EXPECT_TRUE(a.next());
  t1.commit();
  // A full commit closes the cursor, and next() then reports the end of the rows instead of
  // throwing.
  EXPECT_FALSE(a.next());

  // The default action of a transaction that goes out of scope is commit.
  {
    // The query is declared after its transaction and so is destroyed first, before t3 commits.
    db::Transaction t3(&database);
    db::Query c(&database, &t3);
    c.setSQL("INSERT INTO T (ID) VALUES (1102)");
    c.execute();
  }
  b.setSQL("SELECT COUNT(*) FROM T WHERE ID = 1102");
  EXPECT_EQ(b.scalar().toInt(), 1);
}

TEST(QueryDialect, DialectOneAndThree) {
  lmtest::TempDir dir;
  for (int dialect : {1, 3}) {
    db::Database d;
    d.setDatabaseName(dir.file(QString("d%1.fdb").arg(dialect)));
    d.setSqlDialect(dialect);
    // The creation options are passed as one line of Firebird's own syntax. The page size among
    // them is read back from info() to show that it took effect.
    d.setParams({"USER \"SYSDBA\" PASSWORD \"masterkey\" PAGE_SIZE 4096"});
    d.createDatabase();
    const db::DatabaseInfo info = d.info();
    EXPECT_EQ(info.sqlDialect, dialect);
    EXPECT_EQ(info.pageSize, 4096);
    d.executeImmediate("CREATE TABLE X (D DATE, N NUMERIC(15,2))");
    db::Query q(&d);
    q.setSQL("INSERT INTO X (D, N) VALUES (:D, :N)");
    q.bind("D", QDateTime(QDate(2020, 5, 6), QTime(10, 11, 12)));
    // Text with a decimal comma, bound to two decimals: 0,105 rounds half away from zero to 0,11
    // in both dialects.
    q.bind("N", "0,105");
    q.execute();
    q.setSQL("SELECT D, N, 1/2 FROM X");
    q.execute();
    ASSERT_TRUE(q.next());
    if (dialect == 1) {  // DATE is a timestamp, division is in floating point
      EXPECT_EQ(q.value(0).asDateTime(), QDateTime(QDate(2020, 5, 6), QTime(10, 11, 12)));
      EXPECT_DOUBLE_EQ(q.value(2).asDouble(), 0.5);
    } else {
      EXPECT_EQ(q.value(0).variant(), QVariant(QDate(2020, 5, 6)));
      EXPECT_EQ(q.value(2).asInteger(), 0);
    }
    EXPECT_EQ(q.value(1).asCurrency().toString(), "0,11");
    // Closed first so that no cursor is open on the database when it is dropped.
    q.close();
    d.dropDatabase();
    EXPECT_FALSE(QFile::exists(dir.file(QString("d%1.fdb").arg(dialect))));
  }
}

// A statement outliving its database, whether prepared, prepared then changed, or never
// prepared, lets go of it: it names no database and fails plainly, never reaching the freed one.
TEST_F(QueryTest, StatementsOutlivingTheirDatabaseLetGoOfIt) {
  // This is a second connection to the fixture's file. It is held by pointer so that it can be
  // destroyed while the three queries, declared after it, are still alive.
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(database.databaseName());
  d->setParams({"user_name=SYSDBA"});
  d->open();
  db::Query prepared(d.get()), changed(d.get()), unprepared(d.get());
  prepared.setSQL("SELECT COUNT(*) FROM T");
  prepared.prepare();
  changed.setSQL("SELECT COUNT(*) FROM T");
  changed.prepare();
  changed.setSQL("SELECT ID FROM T");  // unprepared again
  unprepared.setSQL("SELECT ID FROM T");
  d.reset();
  for (db::Query* q : {&prepared, &changed, &unprepared}) {
    EXPECT_EQ(q->database(), nullptr);
    EXPECT_THROW(q->execute(), db::Error);
    q->setSQL("SELECT 1 FROM RDB$DATABASE");  // and is destroyed at the end without harm
  }
}

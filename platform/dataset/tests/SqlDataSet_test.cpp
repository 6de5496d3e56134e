#include <gtest/gtest.h>

#include <functional>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "RowBatch.h"
#include "SqlDataSet.h"
#include "WriteConflict.h"

using namespace ds;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const char* const kSchema[] = {
    "CREATE GENERATOR GEN_PAZ",
    "CREATE TABLE PAZ (ID INTEGER NOT NULL PRIMARY KEY, COGNOME VARCHAR(40) NOT NULL, NOME VARCHAR(40),"
    " SALDO NUMERIC(15,2), NATO DATE, NOTE BLOB SUB_TYPE TEXT, COG_UP VARCHAR(40))",
    // Generator and trigger fill ID and COG_UP, as the schema's triggers do.
    "CREATE TRIGGER PAZ_BI FOR PAZ BEFORE INSERT OR UPDATE AS BEGIN"
    " IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_PAZ, 1);"
    " NEW.COG_UP = UPPER(NEW.COGNOME); END",
    "CREATE TABLE CART (ID INTEGER NOT NULL, NUM INTEGER NOT NULL, DESCR VARCHAR(30))",
    "INSERT INTO PAZ (COGNOME, NOME, SALDO) VALUES ('Rossi', 'Mario', 10.50)",
    "INSERT INTO PAZ (COGNOME, NOME, SALDO) VALUES ('Bianchi', 'Anna', 0)",
    "INSERT INTO CART VALUES (1, 1, 'Prima di Rossi')",
    "INSERT INTO CART VALUES (1, 2, 'Seconda di Rossi')",
    "INSERT INTO CART VALUES (2, 1, 'Prima di Bianchi')",
};

struct Db {
  QString path;
  db::Database d;
  std::unique_ptr<db::Transaction> tr;

  Db() {
    path = lmtest::cachedDatabase("lmdataset_sql", "v1", [](db::Database& d) {
      for (const char* s : kSchema) d.executeImmediate(QString::fromUtf8(s));
    });
    d.setDatabaseName(path);
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.open();
    tr = std::make_unique<db::Transaction>(&d);
  }
  ~Db() {
    if (tr && tr->inTransaction()) tr->rollback();
  }
  // A row count seen from a second connection: only committed work shows.
  int countElsewhere(const QString& where) {
    db::Database other;
    other.setDatabaseName(path);
    other.setParams({"user_name=SYSDBA", "password=masterkey"});
    other.open();
    db::Transaction t(&other);
    db::Query q(&other, &t);
    q.setSQL("SELECT COUNT(*) FROM PAZ WHERE " + where);
    const int n = q.scalar().toInt();
    t.commit();
    return n;
  }
  std::unique_ptr<SqlDataSet> patients() {
    auto s = std::make_unique<SqlDataSet>(&d, tr.get());
    s->setName("IBAn");
    s->setSelectSQL("SELECT * FROM PAZ ORDER BY ID");
    s->setInsertSQL(
        "INSERT INTO PAZ (ID, COGNOME, NOME, SALDO, NATO, NOTE) VALUES (:ID, :COGNOME, :NOME, :SALDO, :NATO, :NOTE)"
        " RETURNING ID");
    s->setModifySQL(
        "UPDATE PAZ SET ID = :ID, COGNOME = :COGNOME, NOME = :NOME, SALDO = :SALDO, NATO = :NATO, NOTE = :NOTE"
        " WHERE ID = :OLD_ID");
    s->setDeleteSQL("DELETE FROM PAZ WHERE ID = :OLD_ID");
    s->setRefreshSQL("SELECT * FROM PAZ WHERE ID = :ID");
    return s;
  }
};

}  // namespace

TEST(lmdataset_SqlDataSet, ReadsTypedColumns) {
  Db x;
  auto an = x.patients();
  an->open();
  EXPECT_EQ(an->fieldByName("cognome").asString(), "Rossi");
  EXPECT_EQ(an->fieldByName("COGNOME").dataType(), FieldType::String);
  EXPECT_EQ(an->fieldByName("COGNOME").size(), 40);
  EXPECT_EQ(an->fieldByName("SALDO").dataType(), FieldType::Currency);
  EXPECT_EQ(an->fieldByName("SALDO").asCurrency(), Currency::fromString("10,50"));
  EXPECT_EQ(an->fieldByName("NOTE").dataType(), FieldType::Memo);
  EXPECT_TRUE(an->fieldByName("NATO").isNull());
  EXPECT_EQ(an->recordCount(), 2);
  EXPECT_TRUE(an->locate("COGNOME", "bia", LocatePartialKey | LocateCaseInsensitive));
  EXPECT_EQ(an->fieldByName("ID").asInteger(), 2);
}

// The typed getters read stored rows without a QVariant; they must still see
// the edit buffer, the row a filter is looking at, and rows written by post.
TEST(lmdataset_SqlDataSet, TypedGettersSeeEditsFilteredRowsAndPostedRows) {
  Db x;
  auto an = x.patients();
  an->open();
  Field& nome = an->fieldByName("NOME");
  Field& saldo = an->fieldByName("SALDO");
  Field& nato = an->fieldByName("NATO");
  Field& id = an->fieldByName("ID");

  an->edit();
  nome.setAsString("Luigi");
  saldo.setAsString("2,25");
  nato.setAsDate(QDate(1975, 6, 1));
  id.setAsInteger(1);
  EXPECT_EQ(nome.asString(), "Luigi");
  EXPECT_EQ(saldo.asCurrency(), Currency::fromString("2,25"));
  EXPECT_EQ(nato.asDate(), QDate(1975, 6, 1));
  EXPECT_FALSE(nato.isNull());
  an->cancel();
  EXPECT_EQ(nome.asString(), "Mario");
  EXPECT_EQ(saldo.asCurrency(), Currency::fromString("10,50"));
  EXPECT_TRUE(nato.isNull());
  EXPECT_EQ(nato.asDate(), QDate());

  // The predicate reads the row under test, not the current one (Rossi).
  an->onFilterRecord = [&](DataSet&) { return saldo.asCurrency().isZero() && id.asInteger() == 2; };
  an->setFiltered(true);
  EXPECT_EQ(an->recordCount(), 1);
  EXPECT_EQ(nome.asString(), "Anna");
  an->setFiltered(false);

  an->first();
  an->edit();
  saldo.setAsCurrency(Currency::fromString("7,75"));
  nome.setAsString("Mario Luigi");
  an->post();
  an->next();
  an->first();
  EXPECT_EQ(saldo.asCurrency(), Currency::fromString("7,75"));
  EXPECT_EQ(nome.asString(), "Mario Luigi");
  EXPECT_EQ(id.asInteger(), 1);
}

TEST(lmdataset_SqlDataSet, InsertModifyDeleteRoundTripCommitsEachPost) {
  Db x;
  auto an = x.patients();
  int afterPosts = 0;
  an->afterPost = [&](DataSet&) { ++afterPosts; };
  an->open();

  an->append();
  an->fieldByName("COGNOME").setAsString("Verdi");
  an->fieldByName("NOME").setAsString("Luca");
  an->fieldByName("SALDO").setAsString("1.234,56");
  an->fieldByName("NATO").setAsDate(QDate(1980, 2, 29));
  an->fieldByName("NOTE").setAsBlobText(QString::fromUtf8("allergia: penicillina\nè tutto"));
  an->post();
  // The generator value came back through RETURNING, the trigger's column through the refresh.
  const int id = an->fieldByName("ID").asInteger();
  EXPECT_EQ(id, 3);
  EXPECT_EQ(an->fieldByName("COG_UP").asString(), "VERDI");
  EXPECT_EQ(x.countElsewhere("ID = 3 AND SALDO = 1234.56 AND NATO = '1980-02-29'"), 1);

  // OLD_ID binds the key before the edit, so the key itself can change.
  an->edit();
  an->fieldByName("ID").setAsInteger(30);
  an->fieldByName("COGNOME").setAsString("Verdini");
  an->post();
  EXPECT_EQ(an->fieldByName("COG_UP").asString(), "VERDINI");
  EXPECT_EQ(x.countElsewhere("ID = 30 AND COGNOME = 'Verdini'"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 3"), 0);

  an->close();
  an->open();
  ASSERT_TRUE(an->locate("ID", 30));
  EXPECT_EQ(an->fieldByName("NOTE").asString(), QString::fromUtf8("allergia: penicillina\nè tutto"));
  an->remove();
  EXPECT_EQ(x.countElsewhere("ID = 30"), 0);
  EXPECT_EQ(an->recordCount(), 2);
  EXPECT_EQ(afterPosts, 2);
}

TEST(lmdataset_SqlDataSet, FailedPostKeepsValuesAndWritesNothing) {
  Db x;
  auto an = x.patients();
  an->open();
  an->append();
  an->fieldByName("NOME").setAsString("Senza cognome");  // COGNOME is NOT NULL
  EXPECT_THROW(an->post(), db::Error);
  EXPECT_EQ(an->state(), State::Insert);
  EXPECT_EQ(an->fieldByName("NOME").asString(), "Senza cognome");
  an->fieldByName("COGNOME").setAsString("Neri");
  an->post();
  EXPECT_EQ(x.countElsewhere("COGNOME = 'Neri'"), 1);

  // A refresh that fails after a successful insert takes the insert back.
  an->setRefreshSQL("SELECT CAST(COGNOME AS INTEGER) AS NOME FROM PAZ WHERE ID = :ID");
  an->append();
  an->fieldByName("COGNOME").setAsString("Gialli");
  EXPECT_THROW(an->post(), db::Error);
  EXPECT_EQ(an->state(), State::Insert);
  an->cancel();
  an->setRefreshSQL("");
  EXPECT_EQ(x.countElsewhere("COGNOME = 'Gialli'"), 0);

  // A modify that finds its row gone is no silent success.
  an->first();
  an->edit();
  an->fieldByName("NOME").setAsString("Maria");
  x.d.executeImmediate("DELETE FROM PAZ WHERE ID = 1");
  EXPECT_THROW(an->post(), Error);
  EXPECT_EQ(an->state(), State::Edit);
  an->cancel();
  // The transaction is still usable.
  an->refresh();
  EXPECT_EQ(an->recordCount(), 2);
}

// A row another workstation holds or already has: the post (or delete) is refused
// with the Italian text and the row keeps its values; the engine's text reaches
// the log only.
TEST(lmdataset_SqlDataSet, AnotherWorkstationsRowIsToldInItalian) {
  Db x;
  x.tr->setParams({"read_committed", "rec_version", "nowait"});
  QStringList logged;
  SetWriteConflictLog([&](const QString& line) { logged << line; });
  db::Database other;  // another workstation, holding patient 1 in an open transaction
  other.setDatabaseName(x.path);
  other.setParams({"user_name=SYSDBA", "password=masterkey"});
  other.open();
  db::Transaction holding(&other);
  holding.start();
  db::Query q(&other, &holding);
  q.setSQL("UPDATE PAZ SET NOME = 'Altro' WHERE ID = 1");
  q.execute();
  auto an = x.patients();
  an->open();
  const struct {
    const char* what;
    std::function<void(SqlDataSet&)> change;
    const char* told;
    const char* engine;
  } cases[] = {
      {"a change of a row held", [](SqlDataSet& d) { d.locate("ID", 1); d.edit(); d.fieldByName("NOME").setAsString("Luigi"); d.post(); },
       "Record modificato da un'altra postazione", "update conflicts"},
      {"a deletion of a row held", [](SqlDataSet& d) { d.locate("ID", 1); d.remove(); },
       "Record modificato da un'altra postazione", "update conflicts"},
      {"a new row with a key present", [](SqlDataSet& d) { d.append(); d.fieldByName("ID").setAsInteger(2); d.fieldByName("COGNOME").setAsString("Verdi"); d.post(); },
       "Record già esistente", "violation of PRIMARY or UNIQUE KEY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    try {
      c.change(*an);
      ADD_FAILURE() << "written";
    } catch (const WriteConflict& e) {
      EXPECT_EQ(e.message(), c.told);
      EXPECT_TRUE(e.engineText().contains(c.engine, Qt::CaseInsensitive)) << e.engineText().toStdString();
    }
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("IBAn: ")) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(c.engine, Qt::CaseInsensitive)) << logged[0].toStdString();
    if (an->isEditing()) {
      EXPECT_NE(an->fieldByName("COGNOME").asString(), "");  // the typed values stay
      an->cancel();
    }
  }
  SetWriteConflictLog({});
  holding.rollback();
  EXPECT_EQ(x.countElsewhere("ID = 1 AND NOME = 'Mario'"), 1);
}

// New values for many rows in one pass: each row written by the modify statement
// with only its given fields changed, committed once, the dataset read again
// (trigger-filled columns seen); a value the field cannot hold is refused at once.
// A column the batch does not give is not written back with the value read: another
// workstation's change to it after the read stays.
TEST(lmdataset_SqlDataSet, RowBatchWritesTheRowsAndReadsThemAgain) {
  Db x;
  x.d.executeImmediate("INSERT INTO PAZ (COGNOME, NOME, SALDO) VALUES ('Verdi', 'Luca', 3)");
  auto an = x.patients();
  an->open();
  an->fetchAll();
  x.d.executeImmediate("UPDATE PAZ SET NATO = '1980-05-04' WHERE ID = 3");
  int afterPosts = 0;
  an->afterPost = [&](DataSet&) { ++afterPosts; };
  RowBatch b(*an);
  b.setValues(0, {{"NOME", QString("Luigi")}});
  b.setValues(2, {{"cognome", QString("Verdini")}});
  b.setValues(0, {{"SALDO", QString("1,25")}, {"NOME", QString("Luca")}});  // the later value counts
  EXPECT_THROW(b.setValues(1, {{"NOME", QString("Bruna")}, {"SALDO", QString("abc")}}), Error);  // neither taken
  EXPECT_EQ(b.pending(), 2);
  b.write();
  EXPECT_EQ(b.written(), 2);
  EXPECT_EQ(b.pending(), 0);
  EXPECT_EQ(x.countElsewhere("ID = 1 AND COGNOME = 'Rossi' AND NOME = 'Luca' AND SALDO = 1.25"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 2 AND NOME = 'Anna' AND SALDO = 0"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 3 AND COGNOME = 'Verdini' AND NOME = 'Luca' AND SALDO = 3 AND NATO = '1980-05-04'"), 1);
  an->fetchAll();
  EXPECT_EQ(an->valueAt(2, an->fieldByName("COG_UP").index()).toString(), "VERDINI");
  EXPECT_EQ(an->valueAt(0, an->fieldByName("SALDO").index()).value<Currency>(), Currency::fromString("1,25"));
  EXPECT_EQ(afterPosts, 0);
  // Written again in turns, a row posted between: each turn's rows and only those.
  an->setRecNo(1);
  an->edit();
  an->fieldByName("NOME").setAsString("Marco");
  an->post();
  b.setValues(1, {{"NOME", QString("Bruna")}});
  b.write();
  b.setValues(2, {{"NOME", QString("Lucia")}, {"SALDO", QString("4")}});
  b.write();
  EXPECT_EQ(b.written(), 1);
  EXPECT_EQ(x.countElsewhere("ID = 1 AND NOME = 'Marco' AND SALDO = 1.25"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 2 AND NOME = 'Bruna' AND SALDO = 0"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 3 AND NOME = 'Lucia' AND SALDO = 4"), 1);
}

// Keeping the values: the rows written show the values given and nothing is read
// again (a trigger-filled column keeps what it showed, a row added meanwhile is not
// fetched); the filter applies to the new values, the cursor stays on its row and
// the views are told once.
TEST(lmdataset_SqlDataSet, RowBatchKeepingTheValuesReadsNothingAgain) {
  Db x;
  auto an = x.patients();
  an->onFilterRecord = [](DataSet& d) { return d.fieldByName("SALDO").asCurrency() < Currency::fromInt(100); };
  an->setFiltered(true);
  an->open();
  an->fetchAll();
  ASSERT_EQ(an->recordCount(), 2);
  an->setRecNo(2);  // Bianchi
  x.d.executeImmediate("INSERT INTO PAZ (COGNOME, NOME, SALDO) VALUES ('Verdi', 'Luca', 3)");
  int resets = 0;
  QObject::connect(an.get(), &DataSet::dataSetChanged, [&] { ++resets; });
  RowBatch b(*an);
  b.setKeepValues(true);
  b.setValues(1, {{"COGNOME", QString("Neri")}, {"SALDO", QString("2,5")}});
  b.setValues(0, {{"SALDO", QString("200")}});  // leaves the filter
  b.write();
  EXPECT_EQ(b.written(), 2);
  EXPECT_EQ(x.countElsewhere("ID = 2 AND COGNOME = 'Neri' AND COG_UP = 'NERI' AND SALDO = 2.5"), 1);
  EXPECT_EQ(x.countElsewhere("ID = 1 AND SALDO = 200"), 1);
  EXPECT_EQ(resets, 1);
  ASSERT_EQ(an->recordCount(), 1);  // Rossi filtered out, Verdi not fetched
  EXPECT_EQ(an->recNo(), 1);
  EXPECT_EQ(an->fieldByName("COGNOME").asString(), "Neri");
  EXPECT_EQ(an->fieldByName("SALDO").asCurrency(), Currency::fromString("2,5"));
  EXPECT_EQ(an->fieldByName("COG_UP").asString(), "BIANCHI");  // as shown before: not read again
}

// A row the file refuses, or finds gone, stops the batch: the rows before it are
// written and committed, it and the rows after it are as they were, the dataset
// shows what is stored and its transaction goes on.
TEST(lmdataset_SqlDataSet, RowBatchStoppedByARowKeepsTheRowsBeforeIt) {
  const struct {
    const char* what;
    std::function<void(Db&, RowBatch&)> spoil;  // on the third row
  } cases[] = {
      {"a value the file refuses", [](Db&, RowBatch& b) { b.setValues(2, {{"COGNOME", QVariant()}}); }},
      {"a row deleted meanwhile", [](Db& x, RowBatch&) { x.d.executeImmediate("DELETE FROM PAZ WHERE ID = 3"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Db x;
    x.d.executeImmediate("INSERT INTO PAZ (COGNOME) VALUES ('Verdi')");
    x.d.executeImmediate("INSERT INTO PAZ (COGNOME) VALUES ('Neri')");
    auto an = x.patients();
    an->open();
    an->fetchAll();
    RowBatch b(*an);
    for (int pos = 0; pos < 4; ++pos) b.setValues(pos, {{"NOME", QString("Nuovo")}});
    c.spoil(x, b);
    EXPECT_THROW(b.write(), lm::Error);
    EXPECT_EQ(b.written(), 2);
    EXPECT_EQ(x.countElsewhere("NOME = 'Nuovo'"), 2);
    EXPECT_EQ(x.countElsewhere("ID IN (1, 2) AND NOME = 'Nuovo'"), 2);
    EXPECT_EQ(an->state(), State::Browse);
    an->fetchAll();
    const int nome = an->fieldByName("NOME").index();
    EXPECT_EQ(an->valueAt(1, nome).toString(), "Nuovo");
    EXPECT_NE(an->valueAt(an->recordCount() - 1, nome).toString(), "Nuovo");
    an->first();
    an->edit();
    an->fieldByName("NOME").setAsString("Dopo");
    an->post();
    EXPECT_EQ(x.countElsewhere("ID = 1 AND NOME = 'Dopo'"), 1);
    b.setValues(1, {{"NOME", QString("Ancora")}});  // the batch goes on after a refusal
    b.write();
    EXPECT_EQ(x.countElsewhere("ID = 2 AND NOME = 'Ancora'"), 1);
  }
}

TEST(lmdataset_SqlDataSet, ParamsAndLazyFetch) {
  Db x;
  for (int i = 0; i < 300; ++i)
    x.d.executeImmediate(QString("INSERT INTO PAZ (COGNOME) VALUES ('Cognome %1')").arg(i, 3, 10, QChar('0')));
  SqlDataSet q(&x.d, x.tr.get());
  q.setSelectSQL("SELECT ID, COGNOME FROM PAZ WHERE COGNOME STARTING WITH :PREFISSO ORDER BY COGNOME");
  q.paramByName("prefisso").setAsString("Cognome 1");
  q.open();
  EXPECT_EQ(q.fetchedCount(), 1);  // only what the cursor needs
  q.moveBy(10);
  EXPECT_EQ(q.fetchedCount(), 11);
  EXPECT_EQ(q.fieldByName("COGNOME").asString(), "Cognome 110");
  EXPECT_EQ(q.recordCount(), 100);
  EXPECT_FALSE(q.canModify());
  EXPECT_THROW(q.edit(), Error);
  q.close();
  q.setParam("PREFISSO", QString("Nessuno"));
  q.open();
  EXPECT_TRUE(q.isEmpty());
}

// Thousands of rows of varying width fill several storage chunks; a second
// open writes over memory the first one gave back, and must read its own
// values only. Amounts come exactly, beyond what a double holds.
TEST(lmdataset_SqlDataSet, ManyRowsAcrossChunksAndReopenings) {
  Db x;
  SqlDataSet q(&x.d, x.tr.get());
  const auto open = [&](int width) {
    q.setSelectSQL(QString("SELECT FIRST 3000 ROW_NUMBER() OVER () AS I,"
                           " CAST(RPAD('', MOD(ROW_NUMBER() OVER (), %1), 'è') AS VARCHAR(300)) AS T,"
                           " CAST(NULL AS VARCHAR(5)) AS E, CAST('' AS CHAR(3)) AS C,"
                           " CAST('12345678901234.5678' AS NUMERIC(18,4)) AS BIG"
                           " FROM RDB$TYPES A CROSS JOIN RDB$TYPES B")
                       .arg(width));
    q.open();
  };
  for (int width : {300, 7}) {
    open(width);
    int n = 0;
    for (q.first(); !q.eof(); q.next()) {
      ++n;
      const int i = q.fieldByName("I").asInteger();
      ASSERT_EQ(i, n);
      ASSERT_EQ(q.fieldByName("T").asString(), QString(i % width, QChar(0xE8))) << "row " << i;
      ASSERT_TRUE(q.fieldByName("E").isNull());
      ASSERT_FALSE(q.fieldByName("C").isNull());
      ASSERT_EQ(q.fieldByName("C").asString(), "");
    }
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(q.fieldByName("BIG").asCurrency().raw(), Q_INT64_C(123456789012345678));
    q.setRecNo(1234);
    EXPECT_EQ(q.fieldByName("T").asString().size(), 1234 % width);
    q.close();
  }
}

TEST(lmdataset_SqlDataSet, DetailFollowsMaster) {
  Db x;
  auto an = x.patients();
  SqlDataSet cart(&x.d, x.tr.get());
  cart.setSelectSQL("SELECT * FROM CART WHERE ID = :ID ORDER BY NUM");
  cart.setMasterSource(an.get());
  int opens = 0;
  cart.afterOpen = [&](DataSet&) { ++opens; };
  an->open();
  cart.open();
  EXPECT_EQ(cart.recordCount(), 2);
  EXPECT_EQ(cart.fieldByName("DESCR").asString(), "Prima di Rossi");
  an->next();
  EXPECT_EQ(cart.recordCount(), 1);
  EXPECT_EQ(cart.fieldByName("DESCR").asString(), "Prima di Bianchi");
  an->next();  // no move at the end: no reopen
  EXPECT_EQ(opens, 2);
  // A bulk walk with controls disabled does not drag the detail along; enabling catches up.
  an->disableControls();
  an->first();
  EXPECT_EQ(cart.fieldByName("DESCR").asString(), "Prima di Bianchi");
  an->enableControls();
  EXPECT_EQ(cart.fieldByName("DESCR").asString(), "Prima di Rossi");
}

TEST(lmdataset_SqlDataSet, MissingColumnIsAddedAndOpenRetried) {
  Db x;
  SqlDataSet cart(&x.d, x.tr.get());
  cart.setSelectSQL("SELECT ID, NUM, DESCR, WIDGET FROM CART ORDER BY ID, NUM");
  EXPECT_THROW(cart.open(), db::Error);  // without declarations the failure stands
  EXPECT_FALSE(cart.active());
  cart.addColumnDeclaration("cart", "widget", "varchar(20)");
  cart.addColumnDeclaration("CART", "DESCR", "VARCHAR(30)");  // present: left alone
  cart.open();
  EXPECT_TRUE(x.d.columnExists("CART", "WIDGET"));
  EXPECT_EQ(cart.recordCount(), 3);
  EXPECT_TRUE(cart.fieldByName("WIDGET").isNull());
  EXPECT_THROW(cart.addColumnDeclaration("CART; DROP TABLE PAZ", "X", "INTEGER"), Error);
}

// A text typed into a field and the same text bound as a parameter mean the
// same value: one reading of dates, times and numbers for both.
TEST(lmdataset_SqlDataSet, TypedTextMeansTheSameInAFieldAndAsAParameter) {
  Db x;
  MemDataSet m;
  m.addField("D", FieldType::Date);
  m.addField("T", FieldType::Time);
  m.addField("TS", FieldType::DateTime);
  m.addField("F", FieldType::Float);
  m.open();
  m.append();
  const struct {
    const char* field;
    const char* sqlType;
    const char* text;
    QVariant expected;  // null: refused
  } cases[] = {
      {"D", "DATE", "01/02/25", QDate(2025, 2, 1)},
      {"D", "DATE", "1.2.2025", QDate(2025, 2, 1)},
      {"D", "DATE", "2025-02-01", QDate(2025, 2, 1)},
      {"T", "TIME", "10.30", QTime(10, 30)},
      {"T", "TIME", "9:05:07", QTime(9, 5, 7)},
      {"TS", "TIMESTAMP", "01/02/25 10.30", QDateTime(QDate(2025, 2, 1), QTime(10, 30))},
      {"F", "DOUBLE PRECISION", "1.234,5", 1234.5},
      {"F", "DOUBLE PRECISION", "0.25", 0.25},
      {"F", "DOUBLE PRECISION", "1,234.5", QVariant()},
      {"D", "DATE", "31/02/2025", QVariant()},
  };
  for (const auto& c : cases) {
    QVariant asParam, asField;
    try {
      db::Query q(&x.d, x.tr.get());
      q.setSQL(QString("SELECT CAST(:V AS %1) FROM RDB$DATABASE").arg(c.sqlType));
      q.bind("V", QString(c.text));
      asParam = q.scalar();
    } catch (const db::Error&) {
    }
    Field& f = m.fieldByName(c.field);
    f.setValue(QVariant());
    try {
      f.setAsString(c.text);
      asField = f.value();
    } catch (const ds::Error&) {
    }
    EXPECT_EQ(asParam, c.expected) << c.text << " as a parameter: " << asParam.toString().toStdString();
    EXPECT_EQ(asField, c.expected) << c.text << " through a field: " << asField.toString().toStdString();
  }
}

// Amounts typed into NUMERIC(15,2) columns: what the column holds is taken,
// anything else refused in Italian before it reaches the row. Dialect 1 keeps
// the column as a double (15 digits), dialect 3 as a 64-bit integer, which holds
// 18 digits whatever the declared precision (the engine stores them all).
TEST(lmdataset_SqlDataSet, AmountsWithinTheirColumn) {
  struct Case {
    const char* typed;
    const char* stored;   // empty: refused
    const char* stored3;  // in dialect 3 when it differs
  };
  const Case cases[] = {
      {"1234,56", "1234.56"},           {"1.234,56", "1234.56"},       {"1234.5", "1234.5"},
      {"-0,5", "-0.5"},                 {"€ 12,00", "12"},             {"-0,010", "-0.01"},
      {"9999999999999,99", "9999999999999.99"},
      {"10000000000000", "", "10000000000000"}, {"900000000000000", "", "900000000000000"},       {"999999999999999999", ""},
      {"1e5", ""},                      {"-0,001", ""},                {"1,2,3", ""},
      {"12a", ""},                      {"--1", ""},                   {"1.23.4", ""},
  };
  for (int dialect : {1, 3}) {
    const QString path = lmtest::cachedDatabase(
        "lmdataset_amounts", QString("d%1").arg(dialect),
        [](db::Database& d) { d.executeImmediate("CREATE TABLE MONEY (ID INTEGER NOT NULL PRIMARY KEY, IMPORTO NUMERIC(15,2))"); },
        dialect);
    db::Database d;
    d.setDatabaseName(path);
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.setSqlDialect(dialect);
    d.open();
    db::Transaction tr(&d);
    SqlDataSet s(&d, &tr);
    s.setSelectSQL("SELECT * FROM MONEY");
    s.setInsertSQL("INSERT INTO MONEY (ID, IMPORTO) VALUES (:ID, :IMPORTO)");
    s.open();
    int id = 0;
    for (Case k : cases) {
      if (dialect == 3 && k.stored3) k.stored = k.stored3;
      s.append();
      s.fieldByName("ID").setAsInteger(++id);
      const QString typed = QString::fromUtf8(k.typed);
      try {
        s.fieldByName("IMPORTO").setAsString(typed);
        EXPECT_NE(*k.stored, 0) << "dialect " << dialect << ": taken " << k.typed;
        s.post();
        EXPECT_EQ(s.fieldByName("IMPORTO").asCurrency(), Currency::fromString(k.stored))
            << "dialect " << dialect << ": " << k.typed;
      } catch (const Error& e) {
        EXPECT_EQ(*k.stored, 0) << "dialect " << dialect << ": refused " << k.typed;
        EXPECT_EQ(e.message(), "Importo non valido: " + typed.trimmed());
        EXPECT_TRUE(s.fieldByName("IMPORTO").isNull()) << k.typed;  // the row never got it
        s.cancel();
      }
    }
    // Values computed beyond the column are refused too; their decimals are the column's to round.
    s.append();
    s.fieldByName("ID").setAsInteger(++id);
    if (dialect == 1)
      EXPECT_THROW(s.fieldByName("IMPORTO").setValue(QVariant::fromValue(Currency::fromInt(10000000000000LL))), Error);
    EXPECT_NO_THROW(s.fieldByName("IMPORTO").setValue(1.005));
    s.cancel();
    tr.rollback();
  }
}

/*
 * Splits SQL scripts into statements and runs them on a new database, checking what they leave
 * behind. The splitter is tested on text alone, while the runner works through a transaction
 * shared with the queries that check the result. The other cases cover how a run continues or
 * stops after an error, the encoding of script files, and reading and setting generators.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

// The members are destroyed in reverse order: the transaction first, then the connection, then the
// folder holding the database file.
class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    database.setDatabaseName(dir.file("s.fdb"));
    database.setParams({"user_name=SYSDBA"});
    database.createDatabase();
    tr.setDatabase(&database);
    // A query created with the database alone uses this transaction, so it sees what a script has
    // done before anything is committed.
    database.setDefaultTransaction(&tr);
  }
  lmtest::TempDir dir;
  db::Database database;
  db::Transaction tr;
};

// Covers what makes splitting hard: semicolons in comments, literals and bodies, a lone quote in a
// comment, and a change of terminator. SET AUTODDL and SET NAMES are commands of the isql tool and
// not engine statements, yet a script holding them has to run.
const char* const kScript = R"(
/* tables; a ; inside a comment */
CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(20), N INTEGER);
CREATE GENERATOR GEN_A;
-- a comment with ; and 'quote
INSERT INTO A (ID, S) VALUES (10, 'semi;colon ''quoted''');
SET TERM ^ ;
CREATE PROCEDURE DOPPIO (X INTEGER) RETURNS (Y INTEGER) AS
BEGIN
  Y = :X * 2;  /* the ; here belongs to the body */
  SUSPEND;
END^
CREATE TRIGGER A_BI FOR A ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_A, 1);
  NEW.N = (SELECT Y FROM DOPPIO(NEW.ID));
END^
SET TERM ; ^
COMMIT;
SET AUTODDL ON;
SET NAMES UTF8;
INSERT INTO A (S) VALUES ('dal trigger');
)";

}  // namespace

TEST(SplitScript, TerminatorsLiteralsAndComments) {
  const QStringList s = db::splitScript(kScript);
  // SET TERM only changes the terminator and is not returned. The nine are two creates, an insert,
  // the procedure, the trigger, COMMIT, two SET commands and the last insert.
  ASSERT_EQ(s.size(), 9);
  // Only the ending is compared, so a comment kept in front of the statement would not matter.
  EXPECT_TRUE(s[2].endsWith("'semi;colon ''quoted''')")) << s[2].toStdString();
  EXPECT_TRUE(s[3].startsWith("CREATE PROCEDURE DOPPIO"));
  EXPECT_TRUE(s[3].endsWith("END"));
  EXPECT_TRUE(s[3].contains("SUSPEND;"));
  EXPECT_TRUE(s[4].startsWith("CREATE TRIGGER"));
  EXPECT_EQ(s[5], "COMMIT");
  // The last statement needs no terminator, while empty statements and lone comments give nothing.
  EXPECT_EQ(db::splitScript("SELECT 1 FROM RDB$DATABASE"), QStringList{"SELECT 1 FROM RDB$DATABASE"});
  EXPECT_TRUE(db::splitScript(" ;; -- nulla\n").isEmpty());
}

TEST_F(ScriptTest, ProcedureAndTriggerRun) {
  db::ScriptRunner r(&database, &tr);
  r.setScript(kScript);
  r.execute();
  tr.commit();
  db::Query q(&database);
  q.setSQL("SELECT ID, S, N FROM A ORDER BY ID");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value("ID").asInteger(), 1);  // key and N from the trigger and the procedure
  EXPECT_EQ(q.value("N").asInteger(), 2);
  EXPECT_EQ(q.value("S").asString(), "dal trigger");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value("S").asString(), "semi;colon 'quoted'");
  EXPECT_TRUE(q.value("N").isNull());  // inserted before the trigger existed
}

TEST_F(ScriptTest, FailingStatementSkippedWithHandlerThrownWithout) {
  const QString script =
      "CREATE TABLE B (ID INTEGER);\n"
      "ALTER TABLE NON_ESISTE ADD X INTEGER;\n"
      "INSERT INTO B VALUES (1);\n";
  {
    db::ScriptRunner r(&database, &tr);
    r.setScript(script);
    QStringList failed;
    // Returning true tells the runner to go on with the next statement. The handler gets the
    // statement without its terminator.
    r.setErrorHandler([&](const QString& stmt, const db::Error& e) {
      failed << stmt;
      EXPECT_NE(e.sqlcode(), 0);
      return true;
    });
    r.execute();
    EXPECT_EQ(failed, QStringList{"ALTER TABLE NON_ESISTE ADD X INTEGER"});
    db::Query q(&database);
    q.setSQL("SELECT COUNT(*) FROM B");
    EXPECT_EQ(q.scalar().toInt(), 1);
  }
  // With no handler the error reaches the caller and the run stops there. The transaction is left
  // open, so the caller decides what happens to the row already inserted, and here commits it.
  db::ScriptRunner r(&database, &tr);
  r.setScript("INSERT INTO B VALUES (2);\nINSERT INTO NON_ESISTE VALUES (1);\nINSERT INTO B VALUES (3);");
  try {
    r.execute();
    FAIL() << "failing statement not reported";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("NON_ESISTE")) << e.message().toStdString();
    EXPECT_EQ(e.sqlcode(), -204);
  }
  tr.commit();
  db::Query q(&database);
  q.setSQL("SELECT COUNT(*) FROM B");
  EXPECT_EQ(q.scalar().toInt(), 2);  // the statement before the failure stays, the one after never ran
}

TEST_F(ScriptTest, LoadsUtf8AndWindows1252Files) {
  // Each %1 is replaced by the same table name, so one template serves both files.
  const QString text = QString::fromUtf8("CREATE TABLE %1 (S VARCHAR(20));\nINSERT INTO %1 VALUES ('caffè €');\n");
  QFile u(dir.file("u.sql")), w(dir.file("w.sql"));
  ASSERT_TRUE(u.open(QIODevice::WriteOnly) && w.open(QIODevice::WriteOnly));
  u.write("\xEF\xBB\xBF" + text.arg("C1").toUtf8());
  // Latin-1 has no euro sign, so Qt writes a question mark in its place. The template has no other
  // question mark, so the replacement below changes only that byte. The accented letter has the
  // same code in Latin-1 and Windows-1252.
  QByteArray cp = text.arg("C2").toLatin1();
  cp.replace('?', '\x80');  // the euro sign of Windows-1252
  w.write(cp);
  u.close();
  w.close();
  db::ScriptRunner r(&database, &tr);
  for (const QString& f : {u.fileName(), w.fileName()}) {
    r.loadFromFile(f);
    r.execute();
    r.clear();
  }
  for (const char* table : {"C1", "C2"}) {
    db::Query q(&database);
    q.setSQL(QString("SELECT S FROM %1").arg(table));
    EXPECT_EQ(q.scalar().toString(), QString::fromUtf8("caffè €")) << table;
  }
  try {
    r.loadFromFile(dir.file("manca.sql"));
    FAIL() << "missing file accepted";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("manca.sql"));
  }
}

TEST_F(ScriptTest, Generators) {
  database.executeImmediate("CREATE GENERATOR G1");
  // The result is the value after the step is added: 0 + 1 gives 1, then 1 + 5 gives 6. A step of
  // 0 reads the generator without moving it.
  EXPECT_EQ(db::generatorValue(&database, &tr, "G1", 1), 1);
  EXPECT_EQ(db::generatorValue(&database, &tr, "g1", 5), 6);
  db::setGenerator(&database, &tr, "G1", 100);
  tr.commit();
  EXPECT_EQ(db::generatorValue(&database, &tr, "G1", 0), 100);
  // A name that is not a plain identifier is refused with an error.
  EXPECT_THROW(db::generatorValue(&database, &tr, "G1; DROP TABLE X", 1), db::Error);
}

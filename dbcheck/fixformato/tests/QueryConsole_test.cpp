// The SQL console's run: statements in one transaction, all or nothing.
#include "QueryConsole.h"

#include "FbDatabase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace fixformato;

namespace {

// A small dialect-1 database with one table.
struct SmallDatabase {
  // Declared before path because members are initialised in declaration order and path is computed
  // from dir.
  lmtest::TempDir dir;
  QString path = dir.file("console.fdb");
  SmallDatabase() {
    db::Database d;
    d.setDatabaseName(path);
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=x"});
    d.createDatabase();
    d.executeImmediate("CREATE TABLE T (A INTEGER)");
    d.close();
  }
  QStringList rows(const QString& sql) {
    // A new connection on each call, so the rows read are those that RunConsoleText committed.
    db::Database d;
    d.setDatabaseName(path);
    d.setParams({"user_name=SYSDBA", "password=x"});
    d.open();
    db::Query q(&d);
    q.setSQL(sql);
    q.execute();
    QStringList out;
    while (q.next()) out << q.value(0).asString();
    return out;
  }
};

}  // namespace

TEST(lmfixformato_QueryConsole, ScriptRunsInOrderInOneTransaction) {
  SmallDatabase db;
  const ConsoleOutcome o = RunConsoleText(db.path,
                                          "INSERT INTO T VALUES (1);\n"
                                          "insert into t values (2);\n"
                                          "UPDATE T SET A = A * 10;\n"
                                          "/* a comment; with a semicolon */ INSERT INTO T VALUES (0);");
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.message, "Query eseguita con successo");
  // The values 1 and 2 were there before the UPDATE and became 10 and 20; an INSERT run after it
  // would have left a bare 1 or 2. The semicolon inside the comment must not split the last
  // statement, or the 0 would be missing.
  EXPECT_EQ(db.rows("SELECT A FROM T ORDER BY A"), QStringList({"0", "10", "20"}));

  // Each press runs the text again on a new connection.
  RunConsoleText(db.path, "INSERT INTO T VALUES (5)");
  RunConsoleText(db.path, "INSERT INTO T VALUES (5)");
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM T WHERE A = 5"), QStringList({"2"}));
}

TEST(lmfixformato_QueryConsole, FailingStatementLeavesNothing) {
  SmallDatabase db;
  try {
    RunConsoleText(db.path,
                   "INSERT INTO T VALUES (3);\n"
                   "ALTER TABLE T ADD B INTEGER;\n"
                   "CREATE TABLE U (A INTEGER);\n"
                   "INSERT INTO NESSUNA VALUES (1);\n"
                   "INSERT INTO T VALUES (4);");
    // FAIL() returns from the test, so the checks after the catch run just when the script threw.
    FAIL() << "no error";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("NESSUNA")) << e.message().toStdString();
  }
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM T"), QStringList({"0"}));
  // One column, A, is left; a kept ALTER would give 2. Metadata changes are therefore undone with
  // the rows.
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T'"), QStringList({"1"}));
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"), QStringList({"0"}));

  // A script that uses what it creates commits in between, as in a script tool.
  RunConsoleText(db.path, "CREATE TABLE U (A INTEGER);\nCOMMIT;\nINSERT INTO U VALUES (7);");
  // The CREATE could succeed because the failed script left no U behind.
  EXPECT_EQ(db.rows("SELECT A FROM U"), QStringList({"7"}));
}

TEST(lmfixformato_QueryConsole, EmptyFileOrTextIsRefused) {
  EXPECT_EQ(RunConsoleText("", "SELECT 1 FROM RDB$DATABASE").message, "Selezionare un database");
  // Blanks and line breaks count as no text.
  EXPECT_EQ(RunConsoleText("/tmp/x.fdb", " \n ").message, "Scrivere la query");
  EXPECT_FALSE(RunConsoleText("/tmp/x.fdb", "").ran);
}

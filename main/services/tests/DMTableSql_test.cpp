// Write statements of a settings dataset built from the catalogue: names that
// need quotes (a reserved word, a mixed-case name) are written quoted, and a
// name no statement can carry leaves the table read-only instead of broken.
#include <gtest/gtest.h>

#include <QFile>

#include "DMTableSql.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "SqlDataSet.h"
#include "DbFixtures.h"
#include "TestSupport.h"

namespace {

QString settingsDatabase() {
  return lmtest::cachedDatabase("lmdatamodule_tablesql", "v2", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE IMPOSTA (ID INTEGER NOT NULL PRIMARY KEY, \"ORDER\" INTEGER, \"Nota\" VARCHAR(20))");
    d.executeImmediate("CREATE TABLE STRANA (ID INTEGER NOT NULL PRIMARY KEY, \"Nota libera\" VARCHAR(20))");
    d.executeImmediate("CREATE TABLE DOPPIA (A INTEGER NOT NULL, B INTEGER NOT NULL, V VARCHAR(10), PRIMARY KEY (B, A))");
  });
}

class DMTableSql : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  db::Database d;
  std::unique_ptr<db::Transaction> tr;
  void SetUp() override {
    settings::setProgramFolder(tmp.path());  // the refusal's log line lands here
    d.setDatabaseName(settingsDatabase());
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.setSqlDialect(3);
    d.open();
    tr = std::make_unique<db::Transaction>(&d);
    d.setDefaultTransaction(tr.get());
  }
  void TearDown() override { settings::setProgramFolder(QString()); }
};

TEST_F(DMTableSql, QuotedNamesFromTheCatalogueAreWritten) {
  ds::SqlDataSet s(&d, tr.get());
  s.setSelectSQL("select * from IMPOSTA");
  MakeTableWritable(s, "imposta");
  s.open();
  s.append();
  s.fieldByName("ID").setAsInteger(1);
  s.fieldByName("ORDER").setAsInteger(3);
  s.fieldByName("Nota").setAsString("prima");
  s.post();
  s.edit();
  s.fieldByName("Nota").setAsString("seconda");
  s.post();
  db::Query q(&d, tr.get());
  q.setSQL("select \"ORDER\", \"Nota\" from IMPOSTA where ID = 1");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).asInteger(), 3);
  EXPECT_EQ(q.value(1).asString(), "seconda");
  q.close();
  s.remove();
  q.setSQL("select count(*) from IMPOSTA");
  EXPECT_EQ(q.scalar().toInt(), 0);
}

TEST_F(DMTableSql, NameNoStatementCanCarryLeavesTheTableReadOnly) {
  ds::SqlDataSet s(&d, tr.get());
  s.setSelectSQL("select * from STRANA");
  MakeTableWritable(s, "STRANA");
  s.open();
  EXPECT_FALSE(s.canModify());
  QFile log(tmp.file("messaggi.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Tabella STRANA: il nome Nota libera"));
}

}  // namespace

// A key of two columns, declared in another order than the table's: each row is
// written and deleted by both, so rows sharing one of them stay apart.
TEST_F(DMTableSql, KeyOfTwoColumnsInItsOwnOrder) {
  ds::SqlDataSet s(&d, tr.get());
  s.setSelectSQL("select * from DOPPIA order by A, B");
  MakeTableWritable(s, "DOPPIA");
  s.open();
  EXPECT_TRUE(s.deleteSQL().endsWith("where \"B\" = :OLD_B and \"A\" = :OLD_A")) << s.deleteSQL().toStdString();
  for (int b : {1, 2}) {
    s.append();
    s.fieldByName("A").setAsInteger(7);
    s.fieldByName("B").setAsInteger(b);
    s.fieldByName("V").setAsString(QString::number(b));
    s.post();
  }
  s.first();
  s.edit();
  s.fieldByName("V").setAsString("uno");
  s.post();
  s.last();
  s.remove();
  db::Query q(&d, tr.get());
  q.setSQL("select list(B || '=' || V) from DOPPIA");
  EXPECT_EQ(q.scalar().toString(), "1=uno");
}

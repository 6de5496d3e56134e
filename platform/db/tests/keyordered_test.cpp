// A select whose order the engine reaches by sorting keys gives the rows and columns of
// `select *` with the same order, ties and nulls included, and reads each row once.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "KeyOrderedSelect.h"
#include "TestSupport.h"

namespace {

const char* const kTable =
    "CREATE TABLE MOV (CLIENTE INTEGER NOT NULL, CARTELLA INTEGER NOT NULL, AUTOID INTEGER NOT NULL, "
    "TIPO INTEGER, DATA DATE, NUMERO VARCHAR(20), NOTE VARCHAR(2000), PRIMARY KEY (CLIENTE, CARTELLA, AUTOID))";

QList<QStringList> rows(db::Database& d, const QString& sql) {
  db::Query q(&d);
  q.setSQL(sql);
  q.bind("C", 1);
  if (q.paramNames().contains("F")) q.bind("F", 2);
  q.execute();
  QList<QStringList> out;
  QStringList names;
  for (const auto& c : q.columns()) names << c.name;
  out << names;
  while (q.next()) {
    QStringList r;
    for (int i = 0; i < q.columnCount(); ++i) r << (q.value(i).isNull() ? "<null>" : q.value(i).asString());
    out << r;
  }
  return out;
}

}  // namespace

TEST(KeyOrderedSelect, SameRowsColumnsAndOrderAsSortingTheRows) {
  const QString path = lmtest::cachedDatabase("lmdb-keyordered", kTable, [](db::Database& d) {
    d.executeImmediate(kTable);
    // Dates and numbers out of key order, repeated dates, null dates and numbers, other folders and kinds.
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 300) DO
  BEGIN
    INSERT INTO MOV (CLIENTE, CARTELLA, AUTOID, TIPO, DATA, NUMERO, NOTE)
      VALUES (1 + MOD(:I, 2), 1 + MOD(:I / 2, 2), :I, MOD(:I, 3),
              IIF(MOD(:I, 7) = 0, NULL, CAST('2024-01-01' AS DATE) + MOD(:I * 37, 19)),
              IIF(MOD(:I, 11) = 0, NULL, MOD(:I * 13, 17)), 'riga ' || :I);
    I = I + 1;
  END
END)");
  });
  db::Database d;
  d.setDatabaseName(path);
  d.setParams({"user_name=SYSDBA"});
  d.open();
  const QStringList key{"CLIENTE", "CARTELLA", "AUTOID"};
  const struct {
    const char* where;
    const char* order;
  } cases[] = {
      {"CLIENTE = :C\nand CARTELLA = :F\nand TIPO in (0, 2)", "DATA, NUMERO, AUTOID"},
      {"CLIENTE = :C\nand CARTELLA = :F", "NUMERO desc, AUTOID"},
      {"CLIENTE = :C\n\nand TIPO = 1", "DATA, AUTOID"},  // the folder's line left empty: every folder
  };
  for (const auto& c : cases) {
    const QList<QStringList> want =
        rows(d, QString("select * from MOV where %1 order by %2").arg(c.where, c.order));
    const QList<QStringList> got = rows(d, db::KeyOrderedSelect("MOV", key, c.where, c.order));
    ASSERT_GT(want.size(), 20) << c.where;
    EXPECT_EQ(got, want) << c.where;
  }
  // The where keeps its lines: the second line of the statement is the second line of the condition.
  EXPECT_EQ(db::KeyOrderedSelect("MOV", key, "CLIENTE = :C\nand CARTELLA = :F", "DATA").split('\n').value(1),
            QString("and CARTELLA = :F"));
}

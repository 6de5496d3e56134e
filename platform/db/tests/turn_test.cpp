// Turns on a whole database: a second taker waits, gets nothing while the first
// holds it, gets it once the first lets go; the database's comment is unchanged.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"

TEST(DatabaseTurn, ASecondTakerWaitsAndGetsItOnlyOnceTheFirstLetsGo) {
  const QString path = lmtest::cachedDatabase("lmdb-turn", "1", [](db::Database& d) {
    d.executeImmediate("COMMENT ON DATABASE IS 'l''archivio dello studio'");
  });
  db::Database a, b;
  for (db::Database* d : {&a, &b}) {
    d->setDatabaseName(path);
    d->setParams({"user_name=SYSDBA", "password=masterkey"});
    d->open();
  }
  db::DatabaseTurn first, second;
  ASSERT_TRUE(first.take(a, 5));
  EXPECT_FALSE(second.take(b, 1));  // the engine counts the wait in whole seconds
  EXPECT_FALSE(second.held());
  // The holder's connection goes on working meanwhile.
  db::Transaction tr(&a);
  db::Query q(&a, &tr);
  q.setSQL("select RDB$DESCRIPTION from RDB$DATABASE");
  EXPECT_EQ(q.scalar().toString(), "l'archivio dello studio");
  tr.commit();
  first.release();
  EXPECT_TRUE(second.take(b, 5));
  second.release();
  db::Transaction check(&b);
  db::Query c(&b, &check);
  c.setSQL("select RDB$DESCRIPTION from RDB$DATABASE");
  EXPECT_EQ(c.scalar().toString(), "l'archivio dello studio");
}

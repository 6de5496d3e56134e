// Forced writes off for long work and back on afterwards, also when the work
// throws or the process dies.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

QString freshFile() {
  return lmtest::cachedDatabase("lmdb-one-table", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE T (ID INTEGER)");
  });
}

void openFile(db::Database& d, const QString& path) {
  d.setDatabaseName(path);
  d.setParams({"user_name=SYSDBA"});
  d.open();
}

int count(const QString& path) {
  db::Database d;
  openFile(d, path);
  db::Query q(&d);
  q.setSQL("SELECT COUNT(*) FROM T");
  return q.scalar().toInt();
}

// q holds "INSERT INTO T VALUES (:ID)".
void insertCommitted(db::Database& d, db::Query& q, int from, int n) {
  for (int i = from; i < from + n; ++i) {
    q.bind("ID", i);
    q.execute();
    d.defaultTransaction()->commitRetaining();
  }
}

}  // namespace

TEST(ForcedWrites, OffForTheWorkThenOnAgain) {
  const QString path = freshFile();
  db::Database d;
  openFile(d, path);
  EXPECT_TRUE(d.info().forcedWrites);
  db::Query q(&d);
  q.setSQL("INSERT INTO T VALUES (:ID)");
  insertCommitted(d, q, 0, 1);  // prepared here, prepared again on the new attachment
  db::Query pending(&d);
  pending.setSQL("INSERT INTO T VALUES (100)");
  pending.execute();  // committed before the connection is made anew
  {
    db::ForcedWritesOff off(d);
    ASSERT_TRUE(off.active());
    EXPECT_FALSE(d.info().forcedWrites);
    EXPECT_EQ(count(path), 2);
    insertCommitted(d, q, 1, 50);
    d.executeImmediate("ALTER TABLE T ADD S VARCHAR(10)");

    // Another program opening the file meanwhile works with them on (this
    // connection goes on without them: the engine reads the setting at attach).
    db::Database other;
    openFile(other, path);
    EXPECT_TRUE(other.info().forcedWrites);
    insertCommitted(d, q, 51, 1);

    off.restore();
    EXPECT_FALSE(off.active());
    EXPECT_TRUE(d.info().forcedWrites);
  }
  EXPECT_TRUE(d.connected());
  EXPECT_TRUE(d.columnExists("T", "S"));
  EXPECT_EQ(count(path), 53);

  try {
    db::ForcedWritesOff off(d);
    ASSERT_TRUE(off.active());
    throw std::runtime_error("lavoro interrotto");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(d.info().forcedWrites);
}

// A process that dies while they are off leaves the file's header without
// them; the next connection puts them back.
TEST(ForcedWrites, BackOnAfterAProcessDiedWithoutThem) {
  const QString child = qEnvironmentVariable("LM_CHILD_DB");
  if (!child.isEmpty()) {
    db::Database d;
    openFile(d, child);
    db::ForcedWritesOff off(d);
    db::Query q(&d);
    q.setSQL("INSERT INTO T VALUES (:ID)");
    insertCommitted(d, q, 0, 20);
    std::raise(off.active() ? SIGKILL : SIGTERM);
    return;
  }
  const QString path = freshFile();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LM_CHILD_DB", path);
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ForcedWrites.BackOnAfterAProcessDiedWithoutThem"});
  ASSERT_TRUE(p.waitForStarted());
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);

  db::Database d;
  openFile(d, path);
  EXPECT_TRUE(d.info().forcedWrites);
  EXPECT_EQ(count(path), 20);
}

TEST(ForcedWrites, AServersFileKeepsThem) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  db::Database d;
  d.setDatabaseName(s.connectionString(QString("lmdb-fw-%1.fdb").arg(QCoreApplication::applicationPid())));
  d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
  d.createDatabase();
  {
    db::ForcedWritesOff off(d);
    EXPECT_FALSE(off.active());
    EXPECT_TRUE(d.info().forcedWrites);
  }
  d.dropDatabase();
}

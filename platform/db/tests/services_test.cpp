/*
 * Backs up and restores a small Firebird database through the service functions, once with the
 * default embedded login and once against a server, and checks that one known row survives the
 * trip. Both tests keep the same order: fill plants the row, backupDatabase and restoreDatabase
 * carry it across, and readBack fetches it from the restored copy. Each also provokes a failure
 * and expects db::Error.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

// The connection lives only inside this function, so the backup that follows works from what the
// file holds and not from an attachment still open here.
void fill(const QString& name, const QStringList& params) {
  db::Database d;
  d.setDatabaseName(name);
  d.setParams(params);
  d.open();
  d.executeImmediate("CREATE TABLE T (ID INTEGER, S VARCHAR(20))");
  d.executeImmediate("INSERT INTO T VALUES (1, 'salvata')");
}

// Opens a connection of its own, so the value comes from the restored database and from nothing
// left over by the writer.
QString readBack(const QString& name, const QStringList& params) {
  db::Database d;
  d.setDatabaseName(name);
  d.setParams(params);
  d.open();
  db::Query q(&d);
  q.setSQL("SELECT S FROM T WHERE ID = 1");
  return q.scalar().toString();
}

}  // namespace

TEST(Services, BackupAndRestoreEmbedded) {
  const QString src = lmtest::cachedDatabase("lmdb-empty", "1", [](db::Database&) {});
  fill(src, {});
  lmtest::TempDir dir;
  QStringList lines;
  const db::ServiceLogin login;  // embedded
  db::backupDatabase(login, src, dir.file("b.fbk"), [&](const QString& l) { lines << l; });
  EXPECT_TRUE(QFile::exists(dir.file("b.fbk")));
  EXPECT_FALSE(lines.isEmpty());
  db::restoreDatabase(login, dir.file("b.fbk"), dir.file("r.fdb"), false, 4096);
  EXPECT_EQ(readBack(dir.file("r.fdb"), {}), "salvata");
  // Restoring over an existing file without replace fails and leaves it whole.
  EXPECT_THROW(db::restoreDatabase(login, dir.file("b.fbk"), dir.file("r.fdb"), false), db::Error);
  EXPECT_EQ(readBack(dir.file("r.fdb"), {}), "salvata");
  // With replace set, the same call that just failed must now overwrite r.fdb. The 3000 passed
  // here is read back below as the restored file's page buffers.
  db::restoreDatabase(login, dir.file("b.fbk"), dir.file("r.fdb"), true, 0, {}, 3000, true);
  {
    db::Database d;
    d.setDatabaseName(dir.file("r.fdb"));
    d.open();
    db::Query q(&d);
    q.setSQL("select MON$PAGE_BUFFERS from MON$DATABASE");
    EXPECT_EQ(q.scalar().toInt(), 3000);
  }
  EXPECT_EQ(readBack(dir.file("r.fdb"), {}), "salvata");
  // A try block is used instead of EXPECT_THROW because the text matters too: it has to name the
  // file that could not be found. FAIL covers the case where nothing is thrown.
  try {
    db::backupDatabase(login, dir.file("manca.fdb"), dir.file("c.fbk"));
    FAIL() << "backup of a missing file succeeded";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("manca.fdb")) << e.message().toStdString();
  }
}

TEST(Services, BackupAndRestoreOnServer) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The process id keeps test runs that share the server's folder apart: process 4321 works on
  // lmdb-svc-4321.fdb and lmdb-svc-r-4321.fdb.
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const QString src = s.dir + "/lmdb-svc-" + pid + ".fdb";
  const QString dst = s.dir + "/lmdb-svc-r-" + pid + ".fdb";
  const QString fbk = s.dir + "/lmdb-svc-" + pid + ".fbk";
  const QStringList params{"user_name=SYSDBA", "password=" + s.password};
  {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(src).fileName()));
    d.setParams(params);
    d.createDatabase();
  }
  fill(s.connectionString(QFileInfo(src).fileName()), params);
  db::ServiceLogin login;
  login.host = QString("%1/%2").arg(s.host).arg(s.port);
  login.password = s.password;
  db::backupDatabase(login, src, fbk);
  db::restoreDatabase(login, fbk, dst, false);
  EXPECT_EQ(readBack(s.connectionString(QFileInfo(dst).fileName()), params), "salvata");
  // Paths and host stay those of the backup that just succeeded, so the password is the only thing
  // that can make this one fail.
  login.password = "sbagliata";
  EXPECT_THROW(db::backupDatabase(login, src, fbk), db::Error);
  // Both databases are dropped through the server, each over a fresh connection; the backup is a
  // plain file and is deleted as one.
  for (const QString& f : {src, dst}) {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(f).fileName()));
    d.setParams(params);
    d.open();
    d.dropDatabase();
  }
  QFile::remove(fbk);
}

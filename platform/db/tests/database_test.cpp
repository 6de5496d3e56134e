/*
 * Runs the database layer against real Firebird files: creating, inspecting and dropping them,
 * committing on close, sharing one file between processes, and bounding the wait for a locked row.
 * Local tests take a path from a temporary folder or from lmtest::cachedDatabase(), whose callback
 * builds the tables. The two lock tests share HeldRow, where one connection keeps a row updated
 * but uncommitted while the other tries to change it. The TCP test is skipped when no server is
 * available.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include "DbFixtures.h"
#include "FbCancel.h"
#include "FbDatabase.h"
#include "TestSupport.h"

// FIREBIRD is read only after ensureFirebirdEnvironment() has run. SuperClassic matters to the
// tests below: in that mode several processes can have one database file open, which
// TwoProcessesShareOneFile needs.
TEST(Environment, SuiteRootWithSuperClassic) {
  db::ensureFirebirdEnvironment();
  const QString root = qEnvironmentVariable("FIREBIRD");
  ASSERT_FALSE(root.isEmpty());
  QFile conf(root + "/firebird.conf");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(conf.readAll().contains("ServerMode = SuperClassic"));
  for (const char* f : {"plugins", "intl", "firebird.msg", "plugins.conf", "security3.fdb"})
    EXPECT_TRUE(QFile::exists(root + "/" + f)) << f;
}

TEST(Database, CreateInspectAndDrop) {
  lmtest::TempDir dir;
  db::Database d;
  d.setDatabaseName(dir.file("x.fdb"));
  // The embedded engine does not check passwords for a local file, so any text does here; the
  // second connection further down gives none.
  d.setParams({"user_name=SYSDBA", "password=ignorata"});
  d.createDatabase();
  EXPECT_TRUE(d.connected());
  EXPECT_EQ(d.charsetName(), "UTF8");
  d.executeImmediate("CREATE TABLE ANAGRAFICA (CODICE_CLIENTE INTEGER, COGNOME VARCHAR(40))");
  EXPECT_TRUE(d.tableExists("anagrafica"));
  EXPECT_FALSE(d.tableExists("CARTELLE"));
  EXPECT_TRUE(d.columnExists("ANAGRAFICA", "cognome"));
  EXPECT_FALSE(d.columnExists("ANAGRAFICA", "NOME"));
  EXPECT_EQ(d.tableNames(), QStringList{"ANAGRAFICA"});
  {
    // In the caller's transaction: what it has made but not committed counts.
    db::Transaction tr(&d);
    tr.start();
    db::Query ddl(&d, &tr);
    ddl.setSQL("CREATE TABLE CARTELLE (NUMERO INTEGER)");
    ddl.execute();
    EXPECT_TRUE(d.tableExists("CARTELLE", &tr));
    EXPECT_TRUE(d.columnExists("CARTELLE", "numero", &tr));
    // Without the transaction argument the lookup does not see the uncommitted table, so the
    // answer differs from the two lines above until a commit; here a rollback removes the table
    // for both.
    EXPECT_FALSE(d.tableExists("CARTELLE"));
    tr.rollback();
    EXPECT_FALSE(d.tableExists("CARTELLE"));
  }
  db::Query q(&d);
  q.setSQL("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
  EXPECT_EQ(q.scalar().toString(), "UTF8");

  const db::DatabaseInfo info = d.info();
  EXPECT_TRUE(info.serverVersion.contains("Firebird 3")) << info.serverVersion.toStdString();
  EXPECT_EQ(info.odsMajor, 12);
  EXPECT_EQ(info.sqlDialect, 3);
  EXPECT_EQ(info.attachmentCount, 1);
  {
    db::Database other;
    other.setDatabaseName(d.databaseName());
    other.setParams({"user_name=SYSDBA"});
    other.open();
    EXPECT_EQ(d.info().attachmentCount, 2);
  }
  // The reopening shows that a closed Database keeps its name and parameters; the drop then needs
  // a live connection.
  d.close();
  EXPECT_FALSE(d.connected());
  d.open();
  d.dropDatabase();
  EXPECT_FALSE(QFile::exists(dir.file("x.fdb")));

  db::Database missing;
  missing.setDatabaseName(dir.file("manca.fdb"));
  try {
    missing.open();
    FAIL() << "missing file opened";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("manca.fdb")) << e.message().toStdString();
    EXPECT_NE(e.gdscode(), 0);
  }
  // The file is still absent, so the word looked for in the message tells a refused parameter from
  // a failed open.
  missing.setParams({"ruolo_sbagliato=x"});
  try {
    missing.open();
    FAIL() << "unknown parameter accepted";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("sconosciuto")) << e.message().toStdString();
  }
}

// The inserting query names no transaction and nothing commits explicitly. At the end of the inner
// scope q goes before d, being declared later, and the closing connection must commit the row for
// a second one to count it.
TEST(Database, CloseCommitsDefaultTransaction) {
  const QString path = lmtest::cachedDatabase("lmdb-one-table", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE T (ID INTEGER)");
  });
  {
    db::Database d;
    d.setDatabaseName(path);
    d.open();
    db::Query q(&d);
    q.setSQL("INSERT INTO T VALUES (1)");
    q.execute();
  }  // destructor: close, committing
  db::Database d;
  d.setDatabaseName(path);
  d.open();
  db::Query q(&d);
  q.setSQL("SELECT COUNT(*) FROM T");
  EXPECT_EQ(q.scalar().toInt(), 1);
}

// Two processes (this program run again) write into one file at the same time.
TEST(Database, TwoProcessesShareOneFile) {
  const QString child = qEnvironmentVariable("LM_CHILD_DB");
  const int rows = 200;
  auto work = [&](const QString& path, int base) {
    db::Database d;
    d.setDatabaseName(path);
    d.open();
    db::Transaction t(&d);
    db::Query q(&d, &t);
    q.setSQL("INSERT INTO T VALUES (:ID)");
    // One commit per row gives each process 200 short commits that can interleave with the
    // other's; commitRetaining() lets the same prepared query go on.
    for (int i = 0; i < rows; ++i) {
      q.bind("ID", base + i);
      q.execute();
      t.commitRetaining();
    }
    t.commit();
  };
  // The child runs this same test through the filter; the variable sends it here, so it inserts
  // its rows and returns without starting a child of its own.
  if (!child.isEmpty()) {  // the second process
    work(child, 100000);
    return;
  }
  const QString path = lmtest::cachedDatabase("lmdb-one-table", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE T (ID INTEGER)");
  });
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LM_CHILD_DB", path);
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Database.TwoProcessesShareOneFile"});
  ASSERT_TRUE(p.waitForStarted());
  work(path, 0);
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
  db::Database d;
  d.setDatabaseName(path);
  d.open();
  db::Query q(&d);
  // The parent writes 0 to 199 and the child 100000 to 100199, so both counts must be 400: a lost
  // row lowers both, a doubled one only the first.
  q.setSQL("SELECT COUNT(*), COUNT(DISTINCT ID) FROM T");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).asInteger(), 2 * rows);
  EXPECT_EQ(q.value(1).asInteger(), 2 * rows);
}

TEST(Database, ServerOverTcp) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The process id keeps runs at the same time from using one file on the server.
  const QString name = s.connectionString(QString("lmdb-tcp-%1.fdb").arg(QCoreApplication::applicationPid()));
  db::Database d;
  d.setDatabaseName(name);
  d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
  d.createDatabase();
  d.executeImmediate("CREATE TABLE T (S VARCHAR(10))");
  db::Query q(&d);
  q.setSQL("INSERT INTO T VALUES (:S)");
  q.bind("S", QString::fromUtf8("àé"));
  q.execute();
  d.defaultTransaction()->commit();
  const db::DatabaseInfo info = d.info();
  EXPECT_EQ(info.pageSize, 4096);
  d.close();
  d.setParams({"user_name=SYSDBA", "password=" + s.password});
  d.open();
  q.setSQL("SELECT S FROM T");
  EXPECT_EQ(q.scalar().toString(), QString::fromUtf8("àé"));
  d.dropDatabase();

  db::Database bad;
  bad.setDatabaseName(name);
  bad.setParams({"user_name=SYSDBA", "password=sbagliata"});
  EXPECT_THROW(bad.open(), db::Error);
}

// A file with one row T(1, 0) on two connections, a and b, and the row held
// (updated, not committed) by a's transaction `holder`.
struct HeldRow {
  // Members are destroyed in reverse order: the transaction before its connection, and the folder
  // last, once both connections have gone.
  lmtest::TempDir dir;
  db::Database a, b;
  db::Transaction holder{&a};
  // ASSERT macros need a function returning void, so this is no constructor. A failure here only
  // leaves SetUp(), which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void SetUp() {
    const QString path = lmtest::cachedDatabase("lmdb-one-row", "1", [](db::Database& d) {
      d.executeImmediate("CREATE TABLE T (ID INTEGER, N INTEGER)");
      d.executeImmediate("INSERT INTO T VALUES (1, 0)");
    });
    const QString file = dir.file("t.fdb");
    ASSERT_TRUE(QFile::copy(path, file));
    for (db::Database* d : {&a, &b}) {
      d->setDatabaseName(file);
      d->open();
    }
    db::Query hold(&a, &holder);
    hold.setSQL("UPDATE T SET N = N + 1 WHERE ID = 1");
    hold.execute();
  }
};

// A waiting transaction gives up after its lock time-out instead of hanging or
// failing at once; without a holder it goes through.
TEST(Transaction, LockTimeoutBoundsTheWait) {
  HeldRow held;
  ASSERT_NO_FATAL_FAILURE(held.SetUp());
  db::Database &a = held.a, &b = held.b;
  db::Transaction& holder = held.holder;

  db::Transaction waiter(&b);
  // The engine counts the time-out in whole seconds from the current one.
  waiter.setParams({"read_committed", "rec_version", "wait", "lock_timeout=2"});
  db::Query q(&b, &waiter);
  q.setSQL("UPDATE T SET N = N + 1 WHERE ID = 1");
  QElapsedTimer t;
  t.start();
  try {
    q.execute();
    ADD_FAILURE() << "updated a held row";
  } catch (const db::Error& e) {
    // Counted in whole seconds, a time-out of 2 may end little more than one second after the
    // call; 900 ms allows for that and still rules out an immediate failure.
    EXPECT_GE(t.elapsed(), 900) << e.message().toStdString();
  }
  EXPECT_LT(t.elapsed(), 5000);
  waiter.rollback();
  holder.commit();
  q.execute();
  waiter.commit();
  db::Query r(&a);
  r.setSQL("SELECT N FROM T");
  // One step comes from the holder and one from the repeated update; the attempt that timed out
  // added nothing.
  EXPECT_EQ(r.scalar().toInt(), 2);

  db::Transaction bad(&b);
  EXPECT_THROW({
    bad.setParams({"wait", "lock_timeout=x"});
    bad.start();
  }, db::Error);
}

// A watch stops a statement that waits without end for a held row, and only
// that one: the connection's next statements run, and a watch whose statement
// ends in time does nothing.
TEST(OperationWatch, StopsAStatementThatWaitsTooLong) {
  HeldRow held;
  ASSERT_NO_FATAL_FAILURE(held.SetUp());
  db::Database &a = held.a, &b = held.b;
  db::Transaction& holder = held.holder;

  db::Transaction waiter(&b);
  waiter.setParams({"read_committed", "rec_version", "wait"});
  db::Query q(&b, &waiter);
  q.setSQL("UPDATE T SET N = N + 1 WHERE ID = 1");
  QElapsedTimer t;
  t.start();
  {
    // The transaction has no lock_timeout, so execute() would block this thread until the holder
    // ended; only the watch, after 300 ms, breaks the wait.
    db::OperationWatch watch(b, 300);
    EXPECT_THROW(q.execute(), db::Error);
    EXPECT_TRUE(watch.fired());
  }
  EXPECT_LT(t.elapsed(), 5000);
  waiter.rollback();
  holder.commit();

  // The watch fired once; what follows on the connection is not cancelled.
  db::Query r(&b);
  r.setSQL("SELECT N FROM T");
  // Only the holder's update counts; the stopped one left no trace.
  EXPECT_EQ(r.scalar().toInt(), 1);
  {
    db::OperationWatch watch(b, 5000);
    q.execute();
    waiter.commit();
    EXPECT_FALSE(watch.fired());
  }
  EXPECT_EQ(r.scalar().toInt(), 2);
}

// A table's columns with their place in the key, asked again after the
// connection was closed and opened (the statement kept for it is prepared anew)
// and in a transaction that has ended since.
TEST(Database, TableColumnsAcrossReconnects) {
  const QString path = lmtest::cachedDatabase("lmdb-two-keys", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE K2 (A INTEGER NOT NULL, B INTEGER NOT NULL, V VARCHAR(5), PRIMARY KEY (B, A))");
  });
  db::Database d;
  d.setDatabaseName(path);
  for (int round = 0; round < 2; ++round) {
    d.open();
    {
      db::Transaction t(&d);
      // The key is declared (B, A), against the column order, so A has position 1 and B 0, counted
      // from zero; V, outside the key, has -1.
      const auto cols = d.tableColumns("k2", &t);
      ASSERT_EQ(cols.size(), 3u);
      EXPECT_EQ(cols[0].name, "A");
      EXPECT_EQ(cols[0].keyPosition, 1);
      EXPECT_EQ(cols[1].keyPosition, 0);
      EXPECT_EQ(cols[2].keyPosition, -1);
    }
    // An unknown table gives an empty list, not an exception.
    EXPECT_TRUE(d.tableColumns("NESSUNA").empty());
    d.close();
  }
}

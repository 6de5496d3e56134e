#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "DbFixtures.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

void post(db::Database& d, const QString& name, int times) {
  db::Transaction t(&d);
  for (int i = 0; i < times; ++i)
    d.executeImmediate(QString("EXECUTE BLOCK AS BEGIN POST_EVENT '%1'; END").arg(name));
}

bool waitFor(const std::function<bool()>& cond, int ms = 10000) { return lmtest::processEventsUntil(cond, ms); }

// One connection listens, another posts; counts and names arrive on this thread.
void listenAndPost(const QString& name, const QStringList& params) {
  db::Database listener, poster;
  for (db::Database* d : {&listener, &poster}) {
    d->setDatabaseName(name);
    d->setParams(params);
    d->open();
  }
  db::EventListener ev(&listener);
  // Listens on the same connection to the end: its delivery tells when an
  // event posted after another has come through.
  db::EventListener witness(&listener);
  witness.registerEvents({"marker"});
  int markers = 0;
  QObject::connect(&witness, &db::EventListener::eventAlert, [&](const QString&, int c) { markers += c; });
  QStringList names;
  for (int i = 0; i < 20; ++i) names << QString("ev%1").arg(i);  // more than one event block
  ev.registerEvents(names);
  EXPECT_TRUE(ev.registered());
  QMap<QString, int> got;
  QObject::connect(&ev, &db::EventListener::eventAlert, [&](const QString& n, int c) { got[n] += c; });
  QCoreApplication::processEvents();  // the first delivery only reports current counts
  post(poster, "ev1", 1);
  post(poster, "ev19", 3);
  EXPECT_TRUE(waitFor([&] { return got.value("ev1") == 1 && got.value("ev19") == 3; }))
      << got.value("ev1") << " " << got.value("ev19");
  post(poster, "ev1", 2);  // delivered again after re-queuing
  EXPECT_TRUE(waitFor([&] { return got.value("ev1") == 3; })) << got.value("ev1");
  EXPECT_FALSE(got.contains("ev2"));
  ev.unregisterEvents();
  EXPECT_FALSE(ev.registered());
  // Nothing comes after unregistering: an event posted later, to a listener
  // still registered, arrives; by then the first would have arrived too.
  post(poster, "ev1", 1);
  post(poster, "marker", 1);
  EXPECT_TRUE(waitFor([&] { return markers == 1; })) << markers;
  QCoreApplication::processEvents();
  EXPECT_EQ(got.value("ev1"), 3);
}

}  // namespace

TEST(Events, EmbeddedEngine) {
  const QString path = lmtest::cachedDatabase("lmdb-empty", "1", [](db::Database&) {});
  listenAndPost(path, {"user_name=SYSDBA"});
}

TEST(Events, LoopbackServer) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  const QString name = s.connectionString(QString("lmdb-ev-%1.fdb").arg(QCoreApplication::applicationPid()));
  const QStringList params{"user_name=SYSDBA", "password=" + s.password};
  {
    db::Database d;
    d.setDatabaseName(name);
    d.setParams(params);
    d.createDatabase();
  }
  listenAndPost(name, params);
  db::Database d;
  d.setDatabaseName(name);
  d.setParams(params);
  d.open();
  d.dropDatabase();
}

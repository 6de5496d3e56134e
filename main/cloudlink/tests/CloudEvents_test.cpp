// "newmsg" between two workstations on the loopback Firebird server: another
// workstation (a program of its own running the cloud library's retrieval) stores new
// traffic and posts the event; this one pops the message up and counts it. With
// "Nuovi messaggi" open, the window's own answer comes back without a pop-up, and
// the other workstation's next message is listed in the window and popped up.
#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QHash>
#include <QTimer>

#include "AlertWindow.h"
#include "CloudLinkFixture.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "WebClientNotificheLM.h"

using namespace cltest;

namespace {

bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
  return QTest::qWaitFor(cond, ms);
}

// The retrieving workstation, its lines read as they come.
class RetrievalPeer {
public:
  QProcess p;
  QStringList lines;
  RetrievalPeer(const QString& program, const QStringList& args) {
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [this] {
      while (p.canReadLine()) lines << QString::fromUtf8(p.readLine()).trimmed();
    });
    p.start();
  }
  ~RetrievalPeer() {
    if (p.state() == QProcess::NotRunning) return;
    p.write("quit\n");
    if (!p.waitForFinished(10000)) p.kill();
  }
  // Sends a command and waits for the answer line that starts with `start`.
  QString ask(const QString& command, const QString& start) {
    lines.clear();
    p.write((command + "\n").toUtf8());
    QString found;
    waitFor([&] {
      for (const QString& l : lines)
        if (l.startsWith(start) || l.startsWith("error")) found = l;
      return !found.isEmpty() || p.state() == QProcess::NotRunning;
    });
    return found;
  }
};

class CloudEvents : public CloudLinkTest {
protected:
  int served = 0;  // messages the fake has handed out
  // Every pop-up message shown so far, "caption|text", read as they come (a pop-up
  // window goes when its time is up).
  QStringList shown;
  QHash<const void*, int> told;
  QTimer watch;
  void watchPopups() {
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      for (ui::AlertWindow* w : dm->dxAlertWindowManagerMsg->Windows())
        for (int i = told.value(w); i < w->MessageCount(); ++i) {
          shown << w->Message(i).caption + "|" + w->Message(i).text;
          told[w] = i + 1;
        }
    });
    watch.start();
  }
  const QStringList& popups() const { return shown; }
  void TearDown() override {
    watch.stop();
    CloudLinkTest::TearDown();
  }
};

TEST_F(CloudEvents, NewTrafficOfAnotherWorkstationPopsUpHereAndTheWindowsOwnAnswerDoesNot) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The configuration database, with the practice's account, moves to the server.
  writeAccount();
  withAccount = false;
  const QString config = QDir(s.dir).filePath(QString("cloudcfg%1.gdb").arg(QCoreApplication::applicationPid()));
  QFile::remove(config);
  ASSERT_TRUE(QFile::copy(configPath(), config));
  QFile::setPermissions(config, QFileDevice::Permissions(0x6666));
  const auto removeConfig = qScopeGuard([&] { QFile::remove(config); });
  ini("Database", "host", QString("%1/%2").arg(s.host).arg(s.port));
  ini("Database", "File", config);
  ini("Database", "User", "SYSDBA");
  ini("Database", "pwd", s.password);
  // Each retrieval hands out one new message of patient P12, newer than the last.
  handler = [this](const lmtest::FakeRequest& r) {
    if (r.path == "/studios/login.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"max_dimensione_files":10000000,"dimensione_files":0,)"
                                     R"("max_file":1000000,"esten":";jpg;pdf","id_web_studio":"S1"}]})");
    if (r.path == "/messaggios/index_da_data.json") {
      const int n = ++served;
      return lmtest::FakeReply::json(
          QString(R"({"codice":0,"message":[{"Messaggio":{"id":%1,"created":"2024-03-05 10:0%2:00","modified":"",)"
                  R"("testo":"Buongiorno<br>dottore %2","letto":false},)"
                  R"("Paziente":{"id_web":"P12","username":"mario","cognome":"Rossi","nome":"Mario"}}]})")
              .arg(100 + n)
              .arg(n)
              .toUtf8());
    }
    return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"W1","id":"R1"}]})");
  };
  start();
  dm->dxAlertWindowManagerMsg->SlideTime = 0;
  watchPopups();
  ASSERT_TRUE(dm->IBEventsReload);

  RetrievalPeer peer(realBin + "/lmcloudlink_RetrievalPeer", {bin, QString::number(server.port()), server.caFile()});
  ASSERT_TRUE(waitFor([&] { return peer.lines.contains("ready") || peer.p.state() == QProcess::NotRunning; }))
      << peer.lines.join("\n").toStdString();

  // 1. The other workstation's retrieval: popped up here, "Nuovi messaggi" shown with the count.
  ASSERT_EQ(peer.ask("retrieve", "retrieved"), "retrieved 1");
  EXPECT_TRUE(waitFor([&] { return popups().size() == 1; })) << promptTexts();
  ASSERT_EQ(popups().size(), 1);
  EXPECT_TRUE(popups()[0].startsWith("Messaggio di Mario Rossi|Buongiorno")) << popups()[0].toStdString();
  EXPECT_TRUE(popups()[0].endsWith("dottore 1")) << popups()[0].toStdString();
  EXPECT_TRUE(web->ActionMessNew->isVisible());
  EXPECT_EQ(web->ActionMessNew->toolTip(), "1 messaggi o notifiche");

  // 2. "Nuovi messaggi" open: its own answer's event comes back without a pop-up; the
  //    other workstation's next message is listed in it and popped up.
  bool ownQuiet = false, listed = false, poppedUp = false;
  QString second;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TNotificheLMDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    const auto closeWindow = qScopeGuard([w] { w->reject(); });
    ASSERT_TRUE(waitFor([&] { return w->IBNotifiche && w->IBNotifiche->active(); }, 3000));
    ASSERT_TRUE(w->IBNotifiche->locate("ID_WEBMSG", 101));
    w->MemoMess->setPlainText("Risposta");
    w->Button1Click();
    ASSERT_EQ(w->IBNotifiche->tag(), 1);  // its own post, not yet come back
    ownQuiet = waitFor([&] { return w->IBNotifiche->tag() == 0; }) && (QTest::qWait(300), popups().size() == 1);
    second = peer.ask("retrieve", "retrieved");
    listed = waitFor([&] { return w->IBNotifiche->active() && w->IBNotifiche->locate("ID_WEBMSG", 102); });
    poppedUp = waitFor([&] { return popups().size() == 2; });
  });
  web->ActionMessNew->trigger();
  EXPECT_TRUE(ownQuiet) << popups().join("\n").toStdString();
  EXPECT_EQ(second, "retrieved 1");
  EXPECT_TRUE(listed);
  EXPECT_TRUE(poppedUp) << popups().join("\n").toStdString();
  EXPECT_TRUE(popups().value(1).endsWith("dottore 2")) << popups().join("\n").toStdString();
  {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(config).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.setSqlDialect(1);
    d.open();
    db::Query q(&d);
    q.setSQL("select count(*) from WEBLOG where TIPO_LOG = 5");
    EXPECT_EQ(q.scalar().toInt(), 1);  // the answer, queued on this workstation's configuration
  }
  EXPECT_EQ(web->ActionMessNew->toolTip(), "1 messaggi o notifiche");  // 101 answered, 102 waiting
}

}  // namespace

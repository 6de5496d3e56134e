// Two workstations: this test's data module and a peer program with another
// identity. On the loopback server they see each other's patient lock, the
// full lock makes the second one's folder read-only, a release is heard, and
// the configuration database's events reach both. On an embedded file the two
// take progressive personal codes at the same time without a repeat, and the
// lock of a workstation that was killed is freed.
#include <QProcess>
#include <QSet>

#include "EventWait.h"
#include "ServerFiles.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "CentralFiles.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "QsLocale.h"
#include "SmallRegistryDialogs.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"
#include "dbNameUtils.h"

namespace {

bool waitFor(const std::function<bool()>& cond, int ms = 20000) { return lmtest::processEventsUntil(cond, ms); }

// The peer program, its lines read as they come.
class Peer {
public:
  QProcess p;
  QStringList lines;

  // realBin: the build's program folder, where the peer program lies; bin: the test's.
  Peer(const QString& realBin, const QString& bin, const lmtest::TempDir& tmp, const QString& identity,
       const QString& workstation) {
    p.setProgram(realBin + "/lmdatamodule_LockPeer");
    p.setArguments({bin, tmp.file("peer-home"), tmp.file("peer-data"), tmp.file("peer-ipc"), identity, workstation});
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [this] {
      while (p.canReadLine()) lines << QString::fromUtf8(p.readLine()).trimmed();
    });
    p.start();
  }
  ~Peer() {
    if (p.state() != QProcess::NotRunning) {
      send("quit");
      if (!p.waitForFinished(10000)) p.kill();
    }
  }
  void send(const QString& command) { p.write((command + "\n").toUtf8()); }
  // Waits for a line starting with the text; the line, or empty.
  QString expect(const QString& start, int ms = 60000) {
    QString found;
    waitFor(
        [&] {
          for (const QString& l : lines)
            if (l.startsWith(start)) found = l;
          return !found.isEmpty() || p.state() == QProcess::NotRunning;
        },
        ms);
    return found;
  }
  bool saw(const QString& start) const {
    for (const QString& l : lines)
      if (l.startsWith(start)) return true;
    return false;
  }
};

class DMLock : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  QStringList alerts() const {
    QStringList out;
    for (ui::AlertWindow* w : dm->dxAlertWindowManager1->Windows())
      for (const ui::AlertMessage& m : w->Messages()) out << m.caption + "|" + m.text;
    return out;
  }
  void start() {
    RegisterSmallRegistryDialogs();
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->dxAlertWindowManager1->SlideTime = 0;
  }
  void TearDown() override {
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  QByteArray log(const QString& folder) {
    QFile f(folder + "/messaggi.log");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(DMLock, TwoWorkstationsSeeEachOthersLockAndTheEvents) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The configuration database and two patient files on the server.
  const QString tag = QString::number(QCoreApplication::applicationPid());
  auto onServer = [&](const QString& source, const QString& name) {
    const QString path = lmtest::copyToServer(s, source, name + tag + ".gdb");
    EXPECT_FALSE(path.isEmpty());
    return path;
  };
  const QString config = onServer(cfgtest::newDatabase(), "cfg");
  const QString patients = onServer(pattest::newFile(), "paz");
  const QString central = onServer(pattest::newFile(), "centr");
  const QString host = QString("%1/%2").arg(s.host).arg(s.port);
  ini("Database", "host", host);
  ini("Database", "File", config);
  ini("Database", "User", "SYSDBA");
  ini("Database", "pwd", s.password);
  {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(config).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.setSqlDialect(1);
    d.open();
    for (const QString& sql :
         {QString("update IMP_CLINICA set LOCK_FULL = 1"), QString("delete from DB"), QString("delete from POSTAZIONI"),
          QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                  "('%1', 0, '%2', 'SYSDBA', '%3', '0', 1, '0')")
              .arg(host, patients, s.password),
          QString("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('01', 'Banco', '%1')").arg(ComputerName()),
          QString("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('02', 'Sala 2', 'sala2')")})
      d.executeImmediate(sql);
    db::Database p;
    p.setDatabaseName(s.connectionString(QFileInfo(patients).fileName()));
    p.setParams({"user_name=SYSDBA", "password=" + s.password});
    p.setSqlDialect(1);
    p.open();
    p.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)");
  }
  start();
  ASSERT_EQ(dm->PostazioneSigla, "01");
  int lockEvents = 0, clientClose = 0;
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  ASSERT_TRUE(dm->IBEventsLock);
  QObject::connect(dm->IBEventsLock, &db::EventListener::eventAlert, [&](const QString&, int c) { lockEvents += c; });
  QObject::connect(dm->IBEventsReload, &db::EventListener::eventAlert, [&](const QString& n, int) {
    if (n == "clientclose") ++clientClose;
  });
  EXPECT_FALSE(dm->ReadOnly());
  EXPECT_TRUE(alerts().isEmpty());

  // The second workstation, with a program folder (and logs) of its own, opens him:
  // each is told of the other, and under the full lock the second one's folder is read-only.
  const QString peerBin = tmp.file("peer-bin");
  QDir().mkpath(peerBin);
  for (const QFileInfo& f : QDir(bin).entryInfoList(QDir::Files))
    if (f.fileName() != "messaggi.log") QFile::link(f.absoluteFilePath(), peerBin + "/" + f.fileName());
  Peer peer(realBin, peerBin, tmp, "PEER@sala2", "02");
  ASSERT_FALSE(peer.expect("ready").isEmpty()) << peer.lines.join("\n").toStdString();
  peer.send("open 0 12");
  EXPECT_EQ(peer.expect("opened"), "opened 12 ro=1");
  EXPECT_FALSE(peer.expect("alert Lock|" + LoadLocalizedString(45066).arg("Banco")).isEmpty())
      << peer.lines.join("\n").toStdString();
  EXPECT_TRUE(waitFor([&] { return alerts().contains("Lock|" + LoadLocalizedString(45067).arg("Sala 2")); }))
      << alerts().join("\n").toStdString();

  // The second one closes: this one hears the release and, alone now, says nothing.
  const int before = lockEvents;
  const int shown = int(alerts().size());
  peer.send("close");
  EXPECT_EQ(peer.expect("closed"), "closed");
  EXPECT_TRUE(waitFor([&] { return lockEvents > before; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(alerts().size(), shown);

  // A centralised file added and announced by the other workstation joins the list.
  {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(config).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.setSqlDialect(1);
    d.open();
    db::Transaction tr(&d);
    db::Query q(&d, &tr);
    q.setSQL("insert into DBT (DB_IDF, UIDF, PWDF, FILEF) values (-1, 'SYSDBA', :P, :F)");
    q.bind("P", s.password);
    q.bind("F", EncodeCentralFileConnection(host + ":" + central));
    q.execute();
    tr.commit();
  }
  peer.send("reload");
  EXPECT_FALSE(peer.expect("event file_changed").isEmpty());
  EXPECT_TRUE(waitFor([&] { return dm->listDB.size() == 2; }));
  EXPECT_EQ(dm->CurIdFile(), 0);
  EXPECT_EQ(dm->CurId(), 12);

  peer.send("files");
  EXPECT_EQ(peer.expect("files"), "files 2");  // the announcement reached both lists

  // A forced close: the other workstation, holding the patient, counts down and
  // ends the way a SIGTERM ends it (patient closed, lock released, exit code 0);
  // this one, which asked, ignores its own event and says the clients are closed.
  peer.lines.clear();  // the answer of this second open, not of the first
  peer.send("open 0 12");
  EXPECT_EQ(peer.expect("opened"), "opened 12 ro=1");
  prompter.answer(ui::Button::Yes);
  dm->ActionClientCloseExecute();
  EXPECT_FALSE(peer.expect("event clientclose").isEmpty());
  EXPECT_EQ(peer.expect("countdown"), "countdown 0") << peer.lines.join("\n").toStdString();
  EXPECT_TRUE(waitFor([&] { return clientClose == 1; }));
  auto* mine = qobject_cast<QWidget*>(dm->Patient().ClientCloseWindow());
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->property("Tag").toInt(), 1);
  const int questions = int(prompter.asked().size());
  dm->ActionClientCloseExecute();  // a second request while counting: nothing, not even the question
  EXPECT_EQ(prompter.asked().size(), questions);
  EXPECT_EQ(dm->Patient().ClientCloseWindow(), mine);
  auto peerLocks = [&] {
    db::Database p;
    p.setDatabaseName(s.connectionString(QFileInfo(patients).fileName()));
    p.setParams({"user_name=SYSDBA", "password=" + s.password});
    p.setSqlDialect(1);
    p.open();
    db::Query q(&p);
    q.setSQL("select count(*) from LOCKREC where IDENTIFIER = 'PEER@sala2' and ID_AN <> 0");
    return q.scalar().toInt();
  };
  EXPECT_EQ(peerLocks(), 1);
  peer.send("tick 31");
  ASSERT_TRUE(peer.p.waitForFinished(30000)) << peer.lines.join("\n").toStdString();
  EXPECT_EQ(peer.p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(peer.p.exitCode(), 0);
  EXPECT_EQ(peerLocks(), 0);
  for (int i = 0; i < 31; ++i) QMetaObject::invokeMethod(mine, "Timer1Timer");
  EXPECT_TRUE(prompter.texts().contains("i client sono stati chiusi")) << prompter.texts().join("\n").toStdString();
  EXPECT_TRUE(waitFor([&] { return dm->Patient().ClientCloseWindow() == nullptr; }));
  dm->ActionChiudiAnExecute();
}

// A workstation killed while it holds a patient: under the full lock the next
// one that opens him gets him (told who held him), and the killed one, started
// again, clears its own row before it opens anyone.
TEST_F(DMLock, TheLockOfAKilledWorkstationIsFreed) {
  installConfig(cfgtest::newDatabase());
  const QString file = tmp.file("paz.gdb");
  ASSERT_TRUE(QFile::copy(pattest::newFile(), file));
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  {
    auto d = pattest::open(file);
    pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values "
                           "(12, 'ROSSI', 'MARIO', 'B12', 0)");
    d->defaultTransaction()->commit();
  }
  listFiles({file});
  {
    cfgtest::Conn c(configPath());
    c.exec("update IMP_CLINICA set LOCK_FULL = 1");
    c.exec("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('02', 'Sala 2', 'sala2')");
  }
  auto lockRows = [&] {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), "select IDENTIFIER, ID_AN from LOCKREC order by 1");
  };
  auto killedHolding = [&](int code) {
    Peer peer(realBin, bin, tmp, "PEER@sala2", "02");
    ASSERT_FALSE(peer.expect("ready").isEmpty()) << peer.lines.join("\n").toStdString();
    peer.send(QString("open 0 %1").arg(code));
    ASSERT_EQ(peer.expect("opened"), QString("opened %1 ro=0").arg(code)) << peer.lines.join("\n").toStdString();
    peer.p.kill();
    peer.p.waitForFinished(10000);
  };
  killedHolding(12);
  ASSERT_EQ(lockRows(), QStringList{"PEER@sala2|12"});

  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  EXPECT_FALSE(PatientHeldElsewhere);
  EXPECT_FALSE(dm->ReadOnly());
  EXPECT_EQ(alerts(), QStringList{"Lock|Il paziente era rimasto aperto sulla postazione Sala 2, che non è più "
                                  "collegata: il blocco è stato rilasciato."});
  EXPECT_EQ(lockRows(), QStringList{LockIdentifier + "|12"});
  dm->ActionChiudiAnExecute();

  // Killed again; started again, its first use of the file clears its row.
  killedHolding(12);
  Peer again(realBin, bin, tmp, "PEER@sala2", "02");
  ASSERT_FALSE(again.expect("ready").isEmpty());
  again.send("file 0");
  EXPECT_EQ(again.expect("file"), "file 0") << again.lines.join("\n").toStdString();
  EXPECT_TRUE(lockRows().isEmpty());

  // A live holder keeps his lock: the patient stays read-only here.
  again.send("open 0 12");
  EXPECT_EQ(again.expect("opened"), "opened 12 ro=0");
  dm->CaricaPaziente(12);
  EXPECT_TRUE(PatientHeldElsewhere);
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_EQ(lockRows().size(), 2);
}

TEST_F(DMLock, ProgressiveCodesTakenByTwoProgramsAtOnceNeverRepeat) {
  installConfig(cfgtest::newDatabase());
  cfgtest::Conn(configPath()).exec("update IMP_CLINICA set MOD_COD_PERS = '1', PROGRESSIVO_COD_PERS = 500");
  start();
  Peer peer(realBin, bin, tmp, "PEER@sala2", "02");
  ASSERT_FALSE(peer.expect("ready").isEmpty()) << peer.lines.join("\n").toStdString();
  const int n = 40;
  peer.send(QString("codes %1").arg(n));
  QList<int> mine;
  for (int i = 0; i < n; ++i) {
    mine << dm->NextProgressiveCode();
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(peer.expect("done").isEmpty()) << peer.lines.join("\n").toStdString();
  QSet<int> all(mine.begin(), mine.end());
  int theirs = 0;
  for (const QString& l : peer.lines)
    if (l.startsWith("code ")) {
      all << l.mid(5).toInt();
      ++theirs;
    }
  EXPECT_EQ(theirs, n);
  EXPECT_EQ(all.size(), 2 * n);  // no value taken twice
  EXPECT_EQ(*std::max_element(all.begin(), all.end()), 500 + 2 * n);
}

}  // namespace

// Four workstations on the loopback server, each a program of its own saving 250
// invoices of one heading through the data module's save path, in both numbering
// modes (drawn at creation, drawn at the save): 1,000 distinct numbers with no
// gap and none taken back, since nothing was abandoned. Then one of them killed
// mid-run: still no number twice. Multi-process and slow: label "slow".
#include <QDir>
#include <QProcess>
#include <map>

#include "ServerFiles.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"

namespace {

constexpr int Workstations = 4;
constexpr int Invoices = 250;

class InvoiceWorkstations : public dmtest::DataModuleTest {
protected:
  lmtest::TestServer s = lmtest::testServer();
  QString config, patients;

  std::unique_ptr<db::Database> open(const QString& path) {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(s.connectionString(QFileInfo(path).fileName()));
    d->setParams({"user_name=SYSDBA", "password=" + s.password});
    d->setSqlDialect(1);
    d->open();
    return d;
  }
  // The configuration database and a patient file on the server; heading H1
  // (counter 0) on folder 1 of patient 12; numbers drawn at the save or not.
  void prepare(const QString& beforePost) {
    const QString tag = QString("%1-%2").arg(QCoreApplication::applicationPid()).arg(beforePost);
    auto onServer = [&](const QString& source, const QString& name) {
      const QString path = lmtest::copyToServer(s, source, name + tag + ".gdb");
      EXPECT_FALSE(path.isEmpty());
      return path;
    };
    config = onServer(cfgtest::newDatabase(), "cfgnum");
    patients = onServer(pattest::newFile(), "paznum");
    const QString host = QString("%1/%2").arg(s.host).arg(s.port);
    ini("Database", "host", host);
    ini("Database", "File", config);
    ini("Database", "User", "SYSDBA");
    ini("Database", "pwd", s.password);
    auto c = open(config);
    for (const QString& sql :
         {QString("update IMP_CLINICA set LOCK_FULL = 0"), QString("delete from DB"),
          QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                  "('%1', 0, '%2', 'SYSDBA', '%3', '0', 1, '0')")
              .arg(host, patients, s.password),
          QString("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H1', 'Studio', 0, 0)"),
          QString("update IMP_CONTAB set INTESTAZIONE = 'H1', NUMFATT_BEFOREPOST = '%1'").arg(beforePost)})
      c->executeImmediate(sql);
    auto p = open(patients);
    p->executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF) values "
                        "(12, 'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA80A01H501U')");
    p->executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                        "DATA_APERTURA, INTESTAZIONE) values (12, 1, 1, '0', 1, '2024-01-01', 'H1')");
  }
  void drop() {
    for (QString* f : {&config, &patients}) {
      if (f->isEmpty()) continue;
      try {
        open(*f)->dropDatabase();
      } catch (const std::exception&) {
      }
      f->clear();
    }
  }
  void TearDown() override {
    drop();
    DataModuleTest::TearDown();
  }
  std::unique_ptr<QProcess> workstation(int i) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(realBin + "/lmdatamodule_InvoiceChild");
    const QString me = QString("ws%1-%2-").arg(i).arg(QFileInfo(config).baseName());
    p->setArguments({bin, tmp.file(me + "home"), tmp.file(me + "data"), tmp.file(me + "ipc"), "", QString::number(Invoices)});
    p->start();
    EXPECT_TRUE(p->waitForStarted());
    return p;
  }
  // The numbers of heading H1's invoices stored, with how many times each.
  std::map<int, int> stored() {
    auto p = open(patients);
    db::Transaction tr(p.get());
    db::Query q(p.get(), &tr);
    q.setSQL("select cast(NUMERO as integer) from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'");
    q.execute();
    std::map<int, int> n;
    while (q.next()) ++n[q.value(0).asInteger()];
    q.close();
    tr.commit();
    return n;
  }
  static std::vector<int> twice(const std::map<int, int>& n) {
    std::vector<int> out;
    for (const auto& [num, times] : n)
      if (times > 1) out.push_back(num);
    return out;
  }
};

TEST_F(InvoiceWorkstations, FourSaveAThousandInvoicesWithDistinctNumbersAndNoGap) {
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("NUMFATT_BEFOREPOST ") + mode);
    prepare(mode);
    std::vector<std::unique_ptr<QProcess>> ws;
    for (int i = 0; i < Workstations; ++i) ws.push_back(workstation(i));
    for (auto& p : ws) {
      ASSERT_TRUE(p->waitForFinished(110000)) << "still saving";
      const QString out = QString::fromUtf8(p->readAllStandardOutput());
      EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
      EXPECT_EQ(out.count("numero "), Invoices);
      // Nothing was abandoned: no number may have been taken back from another.
      EXPECT_TRUE(out.contains("recuperati 0\n")) << out.right(60).toStdString();
    }
    const std::map<int, int> n = stored();
    EXPECT_TRUE(twice(n).empty()) << twice(n).size() << " numbers issued twice, the first "
                                  << (twice(n).empty() ? 0 : twice(n).front());
    ASSERT_EQ(n.size(), size_t(Workstations * Invoices));
    EXPECT_EQ(n.begin()->first, 1);
    EXPECT_EQ(n.rbegin()->first, Workstations * Invoices);  // no gap
    drop();
  }
}

TEST_F(InvoiceWorkstations, OneKilledMidRunLeavesNoNumberTwice) {
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  prepare("1");
  std::vector<std::unique_ptr<QProcess>> ws;
  for (int i = 0; i < Workstations; ++i) ws.push_back(workstation(i));
  // The first one dies (SIGKILL) once it has saved a hundred.
  QString first;
  while (first.count("numero ") < 100 && ws[0]->state() == QProcess::Running && ws[0]->waitForReadyRead(60000))
    first += QString::fromUtf8(ws[0]->readAllStandardOutput());
  ASSERT_GE(first.count("numero "), 100) << ws[0]->readAllStandardError().toStdString();
  ws[0]->kill();
  ASSERT_TRUE(ws[0]->waitForFinished(10000));
  for (int i = 1; i < Workstations; ++i) {
    ASSERT_TRUE(ws[i]->waitForFinished(110000)) << "still saving";
    EXPECT_EQ(ws[i]->exitCode(), 0) << ws[i]->readAllStandardError().toStdString();
  }
  const std::map<int, int> n = stored();
  EXPECT_TRUE(twice(n).empty()) << twice(n).size() << " numbers issued twice, the first "
                                << (twice(n).empty() ? 0 : twice(n).front());
  EXPECT_GE(n.size(), size_t((Workstations - 1) * Invoices + 100));
  EXPECT_EQ(n.begin()->first, 1);
}

}  // namespace

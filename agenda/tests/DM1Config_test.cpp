// The configuration database through TDM1: the templates of group "Agenda", the
// conversion of an older template (no library, no entry, entry), the FTP client
// aligned with the image store's settings.
#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "AgendaFixtures.h"
#include "BuildTree.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "LmError.h"
#include "Report.h"

using namespace agtest;

namespace {

// Takes the place of the combo box: it keeps the last list and index handed to SetItems, so a test
// can compare them after CaricaFileReport.
class Names : public IReportList {
public:
  void SetItems(const QStringList& n, int c) override {
    names = n;
    current = c;
  }
  QStringList names;
  // Starts at a value that is no list position, so a later 0 proves that SetItems was called.
  int current = -2;
};

// Runs the statements in order, each committed on its own, so a later one can build on an earlier
// one.
QString configWith(const QStringList& statements) {
  const QString config = cfgtest::newDatabase();
  auto d = pattest::open(config);
  for (const QString& s : statements) pattest::execCommitted(d.get(), s);
  return config;
}

// Reads over its own connection and transaction, so a value found here has really been committed
// by the data module.
QVariant configScalar(const QString& config, const QString& sql) {
  auto d = pattest::open(config);
  db::Transaction tr(d.get());
  tr.start();
  db::Query q(d.get(), &tr);
  q.setSQL(sql);
  const QVariant v = q.scalar();
  tr.commit();
  return v;
}

// The "Fatture" row sits between the two "Agenda" ones, so a missing filter on TIPO shows up in
// the list. Only row 1 has content in REPORT.
const QStringList kTemplates{
    "insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT) values (1, 'Agenda', 'Lista del giorno', 'vecchio')",
    "insert into STAMPE (ID, TIPO, NOME_REPORT) values (2, 'Fatture', 'Fattura')",
    "insert into STAMPE (ID, TIPO, NOME_REPORT) values (3, 'Agenda', 'Settimana')"};

}  // namespace

TEST(DM1Config, TemplatesOfTheAgendaGroup) {
  const QString config = configWith(kTemplates);
  ProgramFolder folder;
  folder.setAgenda(folder.file("nessuna.fdb"), config);
  TDM1 dm;
  Names box;
  dm.CaricaFileReport(&box);
  EXPECT_EQ(box.names, QStringList({"Lista del giorno", "Settimana"}));
  EXPECT_EQ(box.current, 0);
  EXPECT_EQ(dm.comboReport, &box);
  // The new row has its group and key before any field is set: the highest ID is 3, so it gets 4.
  dm.IBStampe.append();
  EXPECT_EQ(dm.IBStampe.fieldByName("TIPO").asString(), "Agenda");
  EXPECT_EQ(dm.IBStampe.fieldByName("ID").asInteger(), 4);
  dm.IBStampe.fieldByName("NOME_REPORT").setAsString("Mese");
  dm.IBStampe.post();
  EXPECT_EQ(configScalar(config, "select TIPO from STAMPE where ID = 4").toString(), "Agenda");
  // The table now holds three "Agenda" rows (1, 3 and 4), so a box still at two names was not
  // refilled.
  dm.CaricaFileReport(nullptr);  // connects only
  EXPECT_EQ(box.names.size(), 2);
}

TEST(DM1Config, ConversionOfAnOlderTemplate) {
  const struct {
    const char* module;  // nullptr: no library
    const char* error;   // nullptr: converted
  } cases[] = {{nullptr, "Impossibile caricare la libreria"},
               {"agconvert-noentry", "ConvertiStampe"},
               {"agconvert-entry", nullptr}};
  // Each round gets its own database and folder, so a library copied or a template converted in
  // one cannot affect the next.
  for (const auto& c : cases) {
    const QString config = configWith(kTemplates);
    ProgramFolder folder;
    folder.setAgenda(folder.file("nessuna.fdb"), config);
    if (c.module)
      ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGCONVERT_MODULES) + "/" + c.module + "/libLMStampeConvert.so",
                              folder.file("libLMStampeConvert.so")));
    TDM1 dm;
    dm.ConnettiDBConfig();
    ASSERT_TRUE(dm.IBStampe.locate("ID", 1));
    rpt::Report report;
    try {
      dm.convertireport(report, 1);
      // Reached only when the conversion did not throw, so a case that expects an error fails
      // here.
      EXPECT_EQ(c.error, nullptr);
    } catch (const lm::Error& e) {
      // Must come before the search below, which needs a text in c.error.
      ASSERT_NE(c.error, nullptr) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(c.error)) << e.message().toStdString();
    }
    dm.DataModuleDestroy();
    const QByteArray stored = configScalar(config, "select REPORT_FR4 from STAMPE where ID = 1").toByteArray();
    if (c.error) {
      EXPECT_TRUE(stored.isEmpty()) << c.module;
    } else {
      ASSERT_FALSE(stored.isEmpty());
      // Loading the stored bytes shows that they form a readable template, not just that something
      // was written.
      rpt::Report back;
      back.LoadFromStream(stored);
      // The conversion leaves the old template in REPORT as it was.
      EXPECT_EQ(configScalar(config, "select cast(REPORT as varchar(20)) from STAMPE where ID = 1").toString(),
                "vecchio");
    }
  }
}

TEST(DM1Config, FtpClientFollowsTheImageStore) {
  // The table is emptied first, so the updates below, which have no where clause, touch this row
  // alone.
  const QString config = configWith({"delete from IMP_IMMAGINI",
                                     "insert into IMP_IMMAGINI (ID, HOSTFTP, USERFTP, PWDFTP, PORTFTP) values (1, "
                                     "'127.0.0.1', 'cloud', 'segreta', 0)"});
  ProgramFolder folder;
  folder.setAgenda(folder.file("nessuna.fdb"), config);
  TDM1 dm;
  net::FtpClient ftp;
  // A port other than 21, so the 21 checked below can only come from ImpostaServerFtp.
  ftp.setPort(2121);
  dm.ImpostaServerFtp(ftp);
  EXPECT_EQ(ftp.host(), "127.0.0.1");
  EXPECT_EQ(ftp.username(), "cloud");
  EXPECT_EQ(ftp.password(), "segreta");
  EXPECT_EQ(ftp.port(), 21);  // 0 stored: the standard port

  // A changed password drops the connection before the next transfer.
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "pyftpdlib non installato";
  lmtest::FtpTestServer server;
  ASSERT_TRUE(server.start("cloud", "segreta"));
  {
    auto d = pattest::open(config);
    pattest::execCommitted(d.get(), QString("update IMP_IMMAGINI set PORTFTP = %1").arg(server.port()));
  }
  // The same client is set up again and must pick up the port just stored.
  dm.ImpostaServerFtp(ftp);
  EXPECT_EQ(ftp.port(), server.port());
  ftp.connect();
  ASSERT_TRUE(ftp.connected());
  {
    auto d = pattest::open(config);
    pattest::execCommitted(d.get(), "update IMP_IMMAGINI set PWDFTP = 'nuova'");
  }
  // Only the password differs from the previous call, so nothing else can explain the closed
  // connection.
  dm.ImpostaServerFtp(ftp);
  EXPECT_FALSE(ftp.connected());
  EXPECT_EQ(ftp.password(), "nuova");
}

// The short commands of the appointment book: not set up, a list on the image
// store's FTP server (another host refused, an enciphered list read), an unknown
// command.
#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "AgBook.h"
#include "FtpTestServer.h"
#include "ShortCommands.h"

using namespace agtest;

namespace {

QString configWith(const QStringList& statements) {
  const QString config = cfgtest::newDatabase();
  auto d = pattest::open(config);
  for (const QString& s : statements) pattest::execCommitted(d.get(), s);
  return config;
}

void setAlias(const QString& config, const QString& alias) {
  auto d = pattest::open(config);
  pattest::execCommitted(d.get(), "delete from IMP_CLINICA");
  pattest::execCommitted(d.get(), "insert into IMP_CLINICA (ID, ALIASP) values (1, '" + alias + "')");
}

}  // namespace

TEST(AgFiles, ShortCommandsOnTheImageStore) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "pyftpdlib non installato";
  lmtest::FtpTestServer server;
  ASSERT_TRUE(server.start("cloud", "segreta"));
  const QString config =
      configWith({"delete from IMP_IMMAGINI", QString("insert into IMP_IMMAGINI (ID, HOSTFTP, USERFTP, PWDFTP, "
                                                      "PORTFTP) values (1, '127.0.0.1', 'cloud', 'segreta', %1)")
                                                  .arg(server.port())});
  AgBook b;
  b.folder.setAgenda(b.file, config);
  b.call(1);
  TQUOR_AGENDA& w = *AgendaWindow();
  QAction* breve = w.Action("ActionFileBreve");

  setAlias(config, "");
  breve->trigger();
  EXPECT_EQ(b.prompter.texts().last(), "Comandi brevi non impostati");

  // The list on another host: refused with the host's message.
  setAlias(config, "ftp://altrohost/comandi.txt");
  b.prompter.answerText("uno");
  breve->trigger();
  EXPECT_TRUE(b.prompter.texts().last().startsWith("host ftp per le immagini non coincidente con l'host del file "))
      << b.prompter.texts().last().toStdString();

  // An enciphered list on the store: the command opens its agenda database.
  const QString other = newAgendaDb();
  writeSettings(other, settingsText({"[Agenda]", "Verdi=ROSSI"}));
  QFile f(server.root() + "/comandi.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(EncipherShortCommands({"uno=" + other}));
  f.close();
  setAlias(config, "ftp://127.0.0.1/comandi.txt");
  b.prompter.answerText("sconosciuto");
  breve->trigger();
  EXPECT_EQ(DM1->listAg.size(), 2u);  // an unknown command does nothing
  b.prompter.answerText("UNO");
  breve->trigger();
  ASSERT_EQ(DM1->listAg.size(), 1u);
  EXPECT_EQ(DM1->listAg[0].agenda, "Verdi");
}

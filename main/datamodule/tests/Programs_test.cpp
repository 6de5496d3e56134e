// The commands that start the suite's other programs and the outside programs
// beside the program: arguments, guards, one copy of the summaries program, and
// what a missing program does. The starter records instead of starting.
#include <QAction>
#include <QFile>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "BuildTree.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "Folders.h"
#include "Ipc.h"
#include "LmError.h"
#include "RecOp.h"
#include "ScriptedPrompter.h"
#include "programs/ProgramStarter.h"
#include "programs/ProgramsGateway.h"
#include "programs/RestServerLibrary.h"

namespace {

TEST(ProgramRules, NamesArgumentsAndNumbers) {
  EXPECT_TRUE(programs::ProgramPath("LMFixFormato.exe").endsWith("/LMFixFormato"));
  EXPECT_TRUE(programs::LibraryPath("LMPrescrizioni.dll").endsWith("/libLMPrescrizioni.so"));
  struct Case {
    bool accounts;
    QString op;
    bool scad;
    QStringList args;
  } cases[] = {
      {true, "AB", true, {"1", "0", "AB", "/scad"}},
      {true, "", true, {"1", "0", "/scad"}},
      {true, "AB", false, {"1", "0", "AB"}},
      {false, "AB", true, {"0", "1", "AB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TProgramsGateway::RiepArguments(c.accounts, c.op, c.scad), c.args);
  EXPECT_EQ(TProgramsGateway::CleanMobile("+39 333.12/34abcXZ"), "+39 3331234");
}

class Programs : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return pattest::newFile(); }
  QStringList started;
  programs::Starter saved;
  void SetUp() override {
    FolderTest::SetUp();
    saved = programs::ProgramStarter();
    programs::ProgramStarter() = [this](const QString& path, const QStringList& args, bool) {
      started << QFileInfo(path).fileName() + (args.isEmpty() ? QString() : " " + args.join(' '));
      return true;
    };
  }
  void TearDown() override {
    programs::ProgramStarter() = saved;
    FolderTest::TearDown();
  }
};

TEST_F(Programs, SummariesStartOnceAndFromTheDueDateAlert) {
  start();
  QAction* riep = dm->Action("ActionRiepCont");
  riep->setProperty("Tag", 1);
  riep->trigger();
  riep->setProperty("Tag", 0);
  dm->Action("ActionStatAn")->trigger();
  EXPECT_EQ(started, (QStringList{"LMRiep 1 0 /scad", "LMRiep 0 1"}));
  // Running: its window comes forward instead of a second copy.
  int shown = 0;
  ipc::Window riepWindow("TLMRiepMain", [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM) {
    if (msg == 0x0018) ++shown;
    return ipc::LRESULT(0);
  });
  riep->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(started.size(), 2);
  EXPECT_EQ(shown, 1);
}

TEST_F(Programs, StockProgramStartsWithItsTwoArgumentsUnlessForbidden) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  QAction* mag = dm->Action("ActionMagazzino");
  mag->setVisible(true);
  dm->RecOpState().Sigla = "AB";
  mag->trigger();
  EXPECT_EQ(started, QStringList{"LMMagaz 1 0"});
  // Started from the program's folder, not waited for.
  bool waited = true;
  QString path;
  programs::ProgramStarter() = [&](const QString& file, const QStringList&, bool wait) {
    path = file;
    waited = wait;
    return true;
  };
  mag->trigger();
  EXPECT_EQ(path, bin + "/LMMagaz");
  EXPECT_FALSE(waited);
  // A failed start is told and logged.
  programs::ProgramStarter() = [](const QString&, const QStringList&, bool) { return false; };
  mag->trigger();
  EXPECT_TRUE(p.texts().join('\n').contains("Impossibile avviare il programma LMMagaz"));
  QFile log(bin + "/messaggi.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("Programma non avviato: " + (bin + "/LMMagaz").toUtf8()));
  // The operator's right "noMag", or a hidden command: nothing.
  started.clear();
  programs::ProgramStarter() = [this](const QString& file, const QStringList& args, bool) {
    started << QFileInfo(file).fileName() + " " + args.join(' ');
    return true;
  };
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noMag);
  mag->trigger();
  dm->RecOpState().State.exclude(TOpState::noMag);
  mag->setVisible(false);
  mag->trigger();
  EXPECT_TRUE(started.isEmpty());
}

TEST_F(Programs, FileCheckUpdatesAndMissingPrograms) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  dm->Action("ActionUtilFormatoFile")->trigger();
  EXPECT_EQ(started, QStringList{"LMFixFormato"});
  EXPECT_FALSE(dm->listDB[0]->connected());
  // The maintenance and update programs, and the update notes, not beside the program:
  // nothing starts and the user is told what is missing.
  const std::pair<const char*, QString> missing[] = {
      {"ActionManut", "Programma esterno non trovato: LMManut"},
      {"ActionLiveUpdate", "Programma esterno non trovato: LMExtract"},
      {"ActionLiveUpdateHistory", "Note degli aggiornamenti non trovate: " + bin + "/HistoryAgg.txt"}};
  for (const auto& [command, text] : missing) {
    const int said = p.texts().size();
    dm->Action(command)->trigger();
    EXPECT_EQ(p.texts().mid(said), QStringList{text}) << command;
  }
  EXPECT_EQ(started.size(), 1);
  // A program that cannot be started is told.
  programs::ProgramStarter() = [](const QString&, const QStringList&, bool) { return false; };
  dm->Action("ActionSimboliGrafici")->trigger();
  EXPECT_TRUE(p.texts().join('\n').contains("Impossibile avviare il programma LMGraph")) << p.texts().join('\n').toStdString();
  // A library missing for one call: its own text.
  dm->Action("ActionPrescrizioni")->trigger();
  EXPECT_TRUE(p.texts().join('\n').contains("LMPrescrizioni.dll non trovata o non valida"));
}

TEST_F(Programs, OtherProgramsAndOneCallLibraries) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  const struct {
    const char* action;
    QString started;  // empty: nothing started
    QString told;     // empty: nothing said
  } cases[] = {
      {"ActionServerUnix", "LMGestServer MY", ""},
      {"ActionSMSApp", "LMSMS", ""},
      {"ActionRicorrenze", "", "Programma esterno non trovato: LMRicorr"},  // not beside the program
      {"ActionMarketing", "", "Dll LMMarketing non trovata o non valida"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    started.clear();
    const int said = p.texts().size();
    dm->Action(c.action)->trigger();
    EXPECT_EQ(started, c.started.isEmpty() ? QStringList() : QStringList{c.started});
    EXPECT_EQ(p.texts().mid(said), c.told.isEmpty() ? QStringList() : QStringList{c.told}) << p.texts().join('\n').toStdString();
  }
  QFile ricorr(bin + "/LMRicorr");
  ASSERT_TRUE(ricorr.open(QIODevice::WriteOnly));
  ricorr.close();
  started.clear();
  dm->Action("ActionRicorrenze")->trigger();
  EXPECT_EQ(started, QStringList{"LMRicorr"});
}

TEST_F(Programs, LocalDataServerLibraryKeptToldOnceLoadedAgainAfterUnload) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  const QString log = tmp.file("server.log");
  qputenv("LM_MODULE_LOG", log.toUtf8());
  auto recorded = [&] {
    QFile f(log);
    const QStringList lines = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    f.remove();
    return lines;
  };
  TRestServerLibrary& server = TRestServerLibrary::Of(*dm);
  const QString box = "Impossibile caricare LmRestSvr.dll)";
  EXPECT_EQ(server.LoadRestServerLibrary(), -1);
  EXPECT_EQ(server.LoadRestServerLibrary(), -1);  // not tried again, not told again
  EXPECT_EQ(p.texts().filter(box).size(), 1) << p.texts().join('\n').toStdString();
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_CHART_MODULES "/libLmRestSvr.so"), bin + "/libLmRestSvr.so"));
  EXPECT_EQ(server.LoadRestServerLibrary(), -1);
  EXPECT_EQ(server.Entry("StartServer"), nullptr);
  // The general settings let it go: the next use loads it.
  server.Unload();
  EXPECT_EQ(server.LoadRestServerLibrary(), 1);
  reinterpret_cast<void (*)()>(server.Entry("StartServer"))();
  EXPECT_EQ(server.Entry("CancellaDati"), nullptr);  // a missing entry: skipped by the callers
  server.Unload();
  EXPECT_EQ(recorded(), (QStringList{"StartServer", "StopServer"}));
  EXPECT_EQ(server.LoadRestServerLibrary(), 1);
  // The program's end stops the server before the library goes.
  frame.reset();
  dm.reset();
  EXPECT_EQ(recorded(), QStringList{"StopServer"});
  qunsetenv("LM_MODULE_LOG");
}

TEST_F(Programs, ChartLibraryMissingIsToldEachTime) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  QAction* perio = dm->Action("ActionCartellaPerio");
  perio->setVisible(true);
  perio->trigger();
  perio->trigger();  // not kept as failed: tried and told again
  EXPECT_EQ(p.texts().filter("libLMPerio.so").size(), 2) << p.texts().join('\n').toStdString();
}

}  // namespace

namespace {

// "Invia Sms" and "Invia Email" are offered only with a patient loaded.
TEST_F(Programs, SmsAndEmailNeedAPatient) {
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)");
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) "
      "values (12, 1, 1, '0', 1, '2024-01-01')");
  start();
  dm->UpdateActionStates();
  for (const char* a : {"ActionSms", "ActionEmail"}) EXPECT_FALSE(dm->Action(a)->isEnabled()) << a;
  dm->CaricaPaziente(12);
  dm->UpdateActionStates();
  for (const char* a : {"ActionSms", "ActionEmail"}) EXPECT_TRUE(dm->Action(a)->isEnabled()) << a;
}

}  // namespace

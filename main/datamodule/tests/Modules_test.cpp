// The chart libraries that run inside the chart host and the drug handbook:
// recording libraries beside the program stand for the real ones (their entries
// write their arguments to a log), a recording host stands for the chart host.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "BuildTree.h"
#include "DMClt.h"
#include "DMMain.h"
#include "FolderFixture.h"
#include "modules/ModulesGateway.h"

namespace {

// The chart host as the data module sees it: its bars, its report menu and
// AssegnaClient, which deletes the form it held (as the real host does).
class Host : public QWidget {
  Q_OBJECT
public:
  QStringList calls;
  QPointer<QWidget> client;
  Host() {
    setObjectName("TtestMdiFrm");
    SetDocumentWindowKind(this, TDocumentWindowKind::ChartHost);
    for (const char* bar : {"TBDock1", "TBMdiClient1", "TBMdiClient2"}) (new QWidget(this))->setObjectName(bar);
    (new QMenu(this))->setObjectName("TBXComboReport");
  }
  Q_INVOKABLE void AssegnaClient(QWidget* c) {
    calls << (c ? c->objectName() : "-");
    delete client;
    client = c;
    if (c) c->setParent(this);
  }
  bool barVisible(const char* name) const { return !findChild<QWidget*>(name)->isHidden(); }
};

class Modules : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return pattest::newFile(); }
  Host* host = nullptr;
  QString log;

  void SetUp() override {
    FolderTest::SetUp();
    log = tmp.file("modules.log");
    qputenv("LM_MODULE_LOG", log.toUtf8());
    qputenv("LM_PRONTUARIO_RESULT", "0");
  }
  void TearDown() override {
    qunsetenv("LM_MODULE_LOG");
    qunsetenv("LM_PRONTUARIO_RESULT");
    FolderTest::TearDown();
  }
  // The recording libraries beside the program.
  void installLibraries(const QStringList& names = {"LMOrtod", "LMMedEstetica", "LMProntuario"}) {
    for (const QString& n : names)
      ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_CHART_MODULES) + "/lib" + n + ".so", bin + "/lib" + n + ".so"));
    for (const char* t : {"libLMOrtod.so", "libLMModule.so"})
      if (TDelayLoadLibrary* l = DelayLoadLibrary(t)) l->path = bin + "/" + t;
  }
  void startWithHost() {
    start();
    // An active frame: its document window in front is the active one.
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    DMDialogs().ChartHost = [this] {
      host = new Host;
      frame->area->addSubWindow(host)->show();
      return host;
    };
  }
  QStringList recorded() {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    f.remove();
    return lines;
  }
  void trigger(const char* name) {
    dm->Action(name)->trigger();
    QCoreApplication::processEvents();
  }
};

TEST_F(Modules, OpenBringForwardAndReplaceInTheHost) {
  installLibraries();
  startWithHost();
  // No patient: every module command is open. Orthodontics: a new host, the library's form in it, the host's report menu passed.
  trigger("ActionCartellaOrtod");
  ASSERT_TRUE(host) << promptTexts();
  EXPECT_EQ(recorded(), QStringList{"ShowOrtod TtestMdiFrm TBXComboReport 0"});
  EXPECT_EQ(host->windowTitle(), "Clinica Ortodontica");
  EXPECT_EQ(host->property("Tag").toInt(), 2);
  EXPECT_EQ(host->calls, QStringList{"Ortod"});
  EXPECT_TRUE(host->barVisible("TBDock1"));
  EXPECT_FALSE(dm->Operating());
  // Again while it is in front: only brought forward.
  trigger("ActionCartellaOrtod");
  EXPECT_TRUE(recorded().isEmpty());
  // Aesthetic medicine replaces it in the same host, with the operator code.
  trigger("ActionMedEstetica");
  EXPECT_EQ(recorded(), (QStringList{"~Ortod", "ShowEstetica TtestMdiFrm " +
                                                   TModulesGateway::OperatorCode(*dm)}));
  EXPECT_EQ(host->windowTitle(), "Medicina Estetica");
  EXPECT_EQ(host->property("Tag").toInt(), 7);
  EXPECT_FALSE(host->barVisible("TBDock1"));
  EXPECT_FALSE(host->barVisible("TBMdiClient1"));
  EXPECT_FALSE(frame->SubmenuVisible("TBXSubmenuItemCartTip"));
  // The customisations that do not apply to it are hidden while it is in the host.
  QCoreApplication::processEvents();
  for (const char* name : {"ActionAnDesigner", "ActionSimboliGrafici", "ActionGoto"})
    EXPECT_FALSE(dm->Action(name)->isVisible()) << name;
  // Opened again from the accounting folder: the library is loaded anew, and
  // its form leaves the host before the old library goes.
  dm->isChangeFromContab = true;
  trigger("ActionMedEstetica");
  dm->isChangeFromContab = false;
  EXPECT_EQ(recorded(), (QStringList{"~Estetica", "ShowEstetica TtestMdiFrm " +
                                                      TModulesGateway::OperatorCode(*dm)}));
  EXPECT_EQ(host->calls, (QStringList{"Ortod", "-", "Estetica", "-", "-", "Estetica"}));
  // The host closed: they are back.
  delete host->parentWidget();
  host = nullptr;
  QCoreApplication::processEvents();
  for (const char* name : {"ActionAnDesigner", "ActionSimboliGrafici", "ActionGoto"})
    EXPECT_TRUE(dm->Action(name)->isVisible()) << name;
  // Gnathology is not available.
  trigger("ActionCartellaGnat");
  EXPECT_TRUE(shown("Cartella non disponibile"));
}

TEST_F(Modules, MissingLibrariesSayWhichAndTryAgain) {
  startWithHost();
  trigger("ActionMedEstetica");
  trigger("ActionProntuario1");
  EXPECT_TRUE(shown("LMMedEstetica.dll non trovata o non valida")) << promptTexts();
  EXPECT_TRUE(shown("Dll LMProntuario.dll non trovata o non valida")) << promptTexts();
  EXPECT_FALSE(TModulesGateway::Of(*dm).ProntuarioLoaded());
  trigger("ActionCartellaOrtod");
  EXPECT_TRUE(shown("libLMOrtod.so")) << promptTexts();
  // Once the libraries are there, the next command finds them.
  installLibraries();
  trigger("ActionCartellaOrtod");
  EXPECT_EQ(recorded(), QStringList{"ShowOrtod TtestMdiFrm TBXComboReport 0"});
  EXPECT_FALSE(dm->Operating());
}

TEST_F(Modules, PrescriptionsModuleOfThePatientAndOfAllFiles) {
  installLibraries({"LMModule"});
  start();
  load(1, 1);
  dm->UpdateActionStates();
  QAction* module = dm->Action("ActionModule");
  module->setVisible(true);
  ASSERT_TRUE(module->isEnabled());
  trigger("ActionModule");
  // Without log-in the practice's main operator is looked for among the operators.
  EXPECT_EQ(recorded(), QStringList{QString("ShowModule %1").arg(dm->IBDSOperatori->locate("SIGLA", TModulesGateway::OperatorCode(*dm)))});
  trigger("ActionModuleElenco");
  EXPECT_EQ(recorded(), QStringList{"ShowModuleElenco 1"});
  EXPECT_EQ(module->text(), "Prescrizioni del paziente");
}

TEST_F(Modules, CambiaModuloOnlyForFolderModules) {
  start();
  load(1, 1);
  auto* chart = qobject_cast<QWidget*>(frame->area->subWindowList().first()->widget());
  struct Case {
    int module;
    bool changes;
  } cases[] = {{5, false}, {3, false}, {1, false}, {0, false}};
  for (const Case& c : cases) {
    dm->CambiaModulo(1, c.module);
    EXPECT_EQ(chart->property("Tag").toInt(), 1) << c.module;
    EXPECT_FALSE(dm->Operating());
    EXPECT_FALSE(dm->isChangeFromContab);
  }
  // Without a host nothing happens either.
  delete frame->area->subWindowList().first();
  dm->CambiaModulo(1, 2);
  EXPECT_FALSE(dm->Operating());
}

// A dental installation (neither aesthetic command offered): an aesthetic folder chosen
// in the folder list opens the aesthetic chart in the host. Without its library the
// chart shown stays in the host and the user is told; nothing is emptied silently.
TEST_F(Modules, AnAestheticFolderOpensTheAestheticChartOnADentalInstallation) {
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIA', 'B12', 0)");
  for (const char* folder : {"(12, 1, 2, '0', 1, '2024-01-01', 'Ortodonzia')", "(12, 2, 6, '0', 2, '2024-02-01', 'Estetica')"})
    sql(QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
                "values %1").arg(folder));
  installLibraries({"LMOrtod"});
  startWithHost();
  // The menus of a dental installation: neither aesthetic command offered.
  dm->Action("ActionMedEstetica")->setVisible(false);
  dm->Action("ActionCartellaEstetica")->setVisible(false);
  trigger("ActionCartellaOrtod");
  ASSERT_TRUE(host) << promptTexts();
  dm->CaricaPaziente(12);
  QCoreApplication::processEvents();
  recorded();
  const QStringList calls = host->calls;
  dm->CambiaModulo(2, 6);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("Impossibile aprire la cartella")) << promptTexts();
  EXPECT_EQ(host->calls, calls);
  EXPECT_EQ(host->property("Tag").toInt(), 2);
  EXPECT_TRUE(host->client);

  installLibraries({"LMMedEstetica"});
  dm->CambiaModulo(2, 6);
  QCoreApplication::processEvents();
  EXPECT_EQ(recorded(), (QStringList{"~Ortod", "ShowEstetica TtestMdiFrm " + TModulesGateway::OperatorCode(*dm)}));
  EXPECT_EQ(host->property("Tag").toInt(), 7);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  EXPECT_FALSE(dm->ReadOnly());
  EXPECT_FALSE(dm->Operating());
}

TEST(ModuleLibraryUpdate, NewFileReplacesTheLibraryOrStays) {
  QTemporaryDir dir;
  const QString lib = dir.filePath("libLMProntuario.so");
  auto write = [](const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  };
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  write(lib, "old");
  EXPECT_FALSE(TModulesGateway::ReplaceFromNew(lib));  // no ".new"
  // The copy cannot be made (its temporary name is taken by a folder): old library, ".new" kept.
  write(lib + ".new", "new");
  ASSERT_TRUE(QDir().mkpath(lib + ".tmp/x"));
  EXPECT_FALSE(TModulesGateway::ReplaceFromNew(lib));
  EXPECT_EQ(read(lib), "old");
  EXPECT_TRUE(QFile::exists(lib + ".new"));
  QDir(lib + ".tmp").removeRecursively();
  EXPECT_TRUE(TModulesGateway::ReplaceFromNew(lib));
  EXPECT_EQ(read(lib), "new");
  EXPECT_FALSE(QFile::exists(lib + ".new"));
  EXPECT_FALSE(QFile::exists(lib + ".tmp"));
}

TEST_F(Modules, HandbookKeptWhileItsWorkRuns) {
  installLibraries({"LMProntuario"});
  start();
  load(1, 1);
  TModulesGateway& g = TModulesGateway::Of(*dm);
  // The patient's prescriptions: one call, the library goes afterwards.
  trigger("ActionProntuario");
  EXPECT_EQ(recorded(), QStringList{"ShowPrescrizioni cfg file 12 0 " + TModulesGateway::OperatorCode(*dm)});
  EXPECT_FALSE(g.ProntuarioLoaded());
  // The handbook leaves an update running (5): it stays loaded, prescriptions wait.
  qputenv("LM_PRONTUARIO_RESULT", "5");
  trigger("ActionProntuario1");
  EXPECT_TRUE(g.ProntuarioLoaded());
  trigger("ActionProntuario");
  EXPECT_TRUE(shown("Attendere l'aggiornamento del prontuario"));
  trigger("ActionProntuario1");  // the progress, still running
  EXPECT_TRUE(g.ProntuarioLoaded());
  // The library tells the end (3474): resources released, library gone.
  dm->ProntuarioLiberaRisorse();
  EXPECT_FALSE(g.ProntuarioLoaded());
  EXPECT_EQ(recorded(), (QStringList{"ShowProntuario 1", "ShowAvanzamentoProntuario", "LiberaRisorse"}));
  // Finished at once: unloaded.
  qputenv("LM_PRONTUARIO_RESULT", "0");
  trigger("ActionProntuario1");
  EXPECT_FALSE(g.ProntuarioLoaded());
}

}  // namespace

#include "Modules_test.moc"

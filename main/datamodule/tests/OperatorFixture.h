/*
 * Builds a throw-away program folder for each test, with its own configuration database, settings
 * and session folder, and runs the real data module and main window on it. SetUp prepares the
 * folder but starts nothing, so a test first adds its operators and then calls start(). A later
 * change of operator goes through login(), which uses the same queue of prompter answers. TearDown
 * destroys window and module before it shuts the units down and puts the redirected folders back.
 */
#pragma once
// A started data module with its main window, on a configuration database where
// operator log-in is in force. Operators are added as (code, login, rights);
// log-ins are answered through the scripted prompter (no password field).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "DMClt.h"
#include "DMMain.h"
#include "Folders.h"
#include "Ipc.h"
#include "LumetraeWnd.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

namespace optest {

class OperatorFixture : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString bin;
  ui::ScriptedPrompter prompter;
  int terminated = 0;
  std::unique_ptr<TLumetraeWnd> wnd;
  std::unique_ptr<TDMClt> dm;

  void SetUp() override {
    // Read before setProgramFolder() redirects it below, since the files to link are taken from
    // the real folder.
    const QString realBin = settings::programFolder();
    bin = tmp.file("bin");
    QDir().mkpath(bin + "/database");
    for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
      if (f.suffix() == "txt" || f.fileName() == "libLMFileConvert.so" || f.fileName().startsWith("liblm"))
        QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
    settings::setProgramFolder(bin);
    settings::setUserConfigFolder(tmp.file("home"));
    ipc::SetSessionFolder(tmp.file("ipc"));
    prompter.setAcknowledgeBoxes(true);
    TDMClt::ApplicationTerminate = [this] { ++terminated; };
    UnitStartup();
    ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), configPath()));
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
    exec("update IMP_CLINICA set POST_OP_FISSO = 1, PWD_OP = 0, OP_AUT_CODE = 0");
  }
  void TearDown() override {
    wnd.reset();
    dm.reset();
    UnitShutdown();
    // The hook captures this fixture, so it must not outlive the test.
    TDMClt::ApplicationTerminate = nullptr;
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
    ipc::SetSessionFolder(QString());
  }

  QString configPath() const { return bin + "/database/CONFIG.GDB"; }
  void exec(const QString& sql) { cfgtest::Conn(configPath()).exec(sql); }

  // An operator with his OP_VAR row; rights are OP_VAR columns set to 1.
  void addOperator(const QString& sigla, const QString& login, const QStringList& rights = {},
                   const QString& clinBlocca = QString()) {
    exec(QStringLiteral("insert into OPERATORI (SIGLA, DESCRIZIONE, LOGIN, OP_NO_CLINICO, DISATTIVO) "
                        "values ('%1', 'Operatore %1', '%2', 0, '0')")
             .arg(sigla, login));
    QString cols = "SIGLA", vals = "'" + sigla + "'";
    for (const QString& r : rights) {
      cols += ", " + r;
      vals += ", 1";
    }
    if (!clinBlocca.isEmpty()) {
      cols += ", OP_CLIN_BLOCCA";
      vals += ", '" + clinBlocca + "'";
    }
    // Code MR with rights OP_NO_CLIN and OP_NO_IMG gives columns "SIGLA, OP_NO_CLIN, OP_NO_IMG"
    // and values "'MR', 1, 1". A right that is not listed is left out of the insert, not set to 0.
    exec("insert into OP_VAR (" + cols + ") values (" + vals + ")");
  }

  // Starts the data module, logging in as that login (empty: the test answers).
  void start(const QString& login) {
    // Queued before the module is built, because the log-in is asked while it starts up.
    if (!login.isEmpty()) prompter.answerText(login);
    dm = std::make_unique<TDMClt>();
    wnd = std::make_unique<TLumetraeWnd>();
    QElapsedTimer t;
    t.start();
    while (dm->ConfigThreadRunning() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    // A failed ASSERT leaves only start(); the calling test body goes on.
    ASSERT_TRUE(dm->StartupCompleted()) << prompter.texts().join("\n").toStdString();
  }

  void login(const QString& login) {
    prompter.answerText(login);
    dm->Action("ActionLoginOp")->trigger();
  }
  bool visible(const char* action) { return dm->Action(QString::fromLatin1(action))->isVisible(); }
};

}  // namespace optest

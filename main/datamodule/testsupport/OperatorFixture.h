#pragma once
// A started data module with a frame, on a configuration database where operator
// log-in is in force. Operators are added as (code, login, rights); log-ins are
// answered through the scripted prompter (no password field). The frame is the
// test stand-in; the main window's tests make the real one (makeFrame).
#include <QAction>

#include "DataModuleFixture.h"
#include "TestFrame.h"

namespace optest {

class OperatorFixture : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<QWidget> window;  // the frame, made right after the data module
  dmtest::TestFrame* frame = nullptr;  // the stand-in, when it is the frame
  std::unique_ptr<TDMClt> dm;

  OperatorFixture();
  ~OperatorFixture() override;

  virtual void makeFrame();

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    exec("update IMP_CLINICA set POST_OP_FISSO = 1, PWD_OP = 0, OP_AUT_CODE = 0");
  }
  void TearDown() override;

  // Statements on the configuration database through the kept connection (configDb),
  // which start() closes: the data module starts alone on the file.
  void exec(const QString& sql) { configDb.exec(sql); }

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
    exec("insert into OP_VAR (" + cols + ") values (" + vals + ")");
  }

  // Starts the data module, logging in as that login (empty: the test answers).
  void start(const QString& login);
  // Logs in as that login through the log-in command.
  void login(const QString& login);
  // The data module's command of that name is shown.
  bool visible(const char* action);
};

}  // namespace optest

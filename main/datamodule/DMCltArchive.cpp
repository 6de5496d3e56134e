// The operator at start-up and the data files of the operator's view.
#include <QAction>
#include <QApplication>
#include <QSpinBox>
#include <QWidget>

#include "LoginOp.h"
#include "UserRegistry.h"

#include "DMClt.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

bool TDMClt::LoginOperator() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("TSplash") || w->objectName() == QLatin1String("TSplashForm")) w->close();
  // Closing the patient and the document windows comes with the patient load.
  // A cancelled log-in ends the program; until then the previous record stays in force.
  TRecOpKeeper keep(FRecOp);
  FRecOp.ClearState();

  settings::UserRegistry reg;
  int minutes = 30;
  if (reg.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon"), true) &&
      reg.ValueExists(QStringLiteral("logoutInterval")))
    minutes = reg.ReadInteger(QStringLiteral("logoutInterval"), 30);

  auto setting = [this](const char* c) {
    ds::Field* f = IBIMP_CLIN->active() ? IBIMP_CLIN->findField(QString::fromLatin1(c)) : nullptr;
    return f ? f->asString().trimmed() : QString();
  };
  TLoginOpDlg dlg(IBDatabaseConfig, IBTransactionConfig, IBDSOperatori, IBIMP_CLIN);
  dlg.UseCode = setting("OP_AUT_CODE").toInt() == 1;
  dlg.PassWordVisible(setting("PWD_OP").toInt() != 0);
  dlg.SetIdleMinutes(minutes);
  if (dlg.Execute() != QDialog::Accepted) {
    terminateApplication();
    return false;
  }
  const QString sigla = dlg.LoggedSigla;
  IBOP_VAR->close();
  IBOP_VAR->setParam("SIGLA", sigla);
  IBOP_VAR->open();
  if (IBDSOperatori->active()) IBDSOperatori->locate("SIGLA", sigla);
  FRecOp.ReadState(*IBOP_VAR, *IBDSOperatori, *IBOPProfili, sigla);
  if (FRecOp.FOPAv && setting("MOD_REPARTO") == QLatin1String("1")) FRecOp.ReadReparto(*IBRepFound, *IBLisFound);
  keep.Release();
  ConfigureMenus(false);
  // The idle log-off is armed by the main window with these minutes.
  reg.WriteInteger(QStringLiteral("logoutInterval"), dlg.SpinMinuti->value());
  IBOpLogged->close();
  IBOpLogged->setParam("Sigla", sigla);
  IBOpLogged->open();
  Action("ActionScadenzeRicorda")->setVisible(!FRecOp.State.contains(TOpState::noCont));
  return true;
}

void TDMClt::OpenArchiveList(const QString& vista) {
  Action("ActionVaiA")->setEnabled(false);
  listDB.clear();
  listTR.clear();
  listDBIMG.clear();
  listTRIMG.clear();

  IBSQLDB->close();
  IBSQLDB->setParam("vista", vista);
  IBSQLDB->open();
  auto str = [this](const char* c) {
    ds::Field* f = IBSQLDB->findField(QString::fromLatin1(c));
    return f ? f->asString().trimmed() : QString();
  };
  for (IBSQLDB->first(); !IBSQLDB->eof(); IBSQLDB->next()) {
    if (str("FINACTIVE") == QLatin1String("1")) continue;
    TRecDatabase rec;
    rec.host = str("HOST");
    rec.protoc = qint16(str("PROTOCOLLO").toInt());
    rec.fgdb = str("FILEDB");
    rec.user = str("UID");
    rec.pwd = str("PWD");
    rec.login = str("LOGINPROMPT") == QLatin1String("1");
    rec.role = str("RUOLO");
    rec.loginfile = str("LOGINFILEPROMPT") == QLatin1String("1");
    rec.pwdfile = str("PWDFILE");
    rec.local = rec.host.isEmpty();
    rec.vista = vista;
    auto database = std::make_unique<db::Database>();
    database->setSqlDialect(1);
    database->setLoginPrompt(false);
    auto tr = std::make_unique<db::Transaction>(database.get());
    tr->setParams({"read_committed", "rec_version", "nowait"});
    tr->setDefaultAction(db::TxAction::CommitRetaining);
    database->setDefaultTransaction(tr.get());
    if (!ConnectFromRecDatabase(*database, rec, false)) continue;  // no file named: dropped
    listDB.push_back(std::move(database));
    listTR.push_back(std::move(tr));
  }
  IBSQLDB->close();
  AddCentralArchives();
}

void TDMClt::AddCentralArchives() {
  // Centralised data files (table DBT) join the list with the centralised-files commands.
}

void TDMClt::SelezionaConti(int /*tipo*/) {
  IBConti->close();
  IBConti->open();
}

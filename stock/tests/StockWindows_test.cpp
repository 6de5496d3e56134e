// The stock program's windows driven through their controls: the operator
// log-in, the start with it, the configuration password and dialog (an unchanged
// and a changed stock file, the lists, the settings), "Apri file magazzino" and
// the short commands.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include "../rules/tests/StockFixture.h"
#include "ConfigurazioneDlg.h"
#include "DatabaseDlg.h"
#include "DataSetModel.h"
#include "IniFile.h"
#include "LoginOpDlg.h"
#include "MagazMain.h"
#include "SecretStore.h"
#include "StockPasswords.h"

namespace {

// Fixture for tests that drive the program's windows and dialogs. Each test makes its own
// TMagazMain, so one test can start it several times on different settings. Dialogs opened by the
// window go through its Run... hooks, which the tests replace with functions that fill in the
// controls and return a result, so nothing waits for a user. Results are read from the controls,
// from config.ini and from the stock file.
class StockWindows : public stocktest::StockTest {
protected:
  QString told() { return prompter.texts().isEmpty() ? QString() : prompter.texts().last(); }
  // Changes the existing settings row and adds none. An empty configPwd is stored as NULL, meaning
  // no configuration password. The value is placed between quotes as it is, so it must not contain
  // a quote itself.
  void settingsRow(int login, int password, const QString& configPwd = QString()) {
    stockSql(QString("update IMP set PWD_OP = %1, PWD_OP1 = %2, PWD_CONFIG = %3")
                 .arg(login)
                 .arg(password)
                 .arg(configPwd.isEmpty() ? "NULL" : "'" + configPwd + "'"));
  }
  // The whole text of config.ini, compared before and after a step to show that nothing was
  // written.
  QString iniText() {
    QFile f(bin + "/config.ini");
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
};

TEST_F(StockWindows, LoginChecksCodeAndPasswordAsStored) {
  // The dialog needs the operators' data set but no main window, so the data modules are opened
  // alone.
  ASSERT_TRUE(stock::OpenStockDataModules());
  ds::DataSet& ops = stock::DMClt()->IBDSOperatori;
  // With the password row hidden, the code alone is enough: AB gets in with an empty password.
  // With the row shown the password counts too. The operators are AB and cd, so CD in capitals is
  // nobody's code.
  const struct {
    QString code, pwd;
    bool pwdShown;
    QString message;  // empty: accepted
  } cases[] = {
      {"", "", false, "Introdurre la sigla operatore"},
      {"ZZ", "", false, "Sigla operatore errata"},
      {"CD", "Chiara", true, "Sigla operatore errata"},  // codes match exactly
      {"AB", "", false, ""},
      {"AB", "segreta", true, ""},                      // hashed: the suite folds case
      {"AB", "Sbagliata", true, "Password errata"},
      {"cd", "Chiara", true, ""},                       // clear: blanks dropped, same case
      {"cd", "chiara", true, "Password errata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.code + "/" + c.pwd).toStdString());
    prompter.clear();
    stock::TLoginOpDlg dlg(ops);
    dlg.PasswordVisible(c.pwdShown);
    bool accepted = false;
    // The dialog is not executed, just clicked, so acceptance is caught from its signal.
    QObject::connect(&dlg, &QDialog::accepted, [&] { accepted = true; });
    // setText puts in the text as given, while typed keys become capitals. That is how the
    // lower-case code cd can be tried here.
    dlg.EditSigla->setText(c.code);
    dlg.EditPwd->setText(c.pwd);
    dlg.BtnOk->click();
    EXPECT_EQ(accepted, c.message.isEmpty());
    EXPECT_EQ(told(), c.message);
    // An accepted log-in leaves the data set on that operator's row.
    if (accepted) EXPECT_EQ(ops.fieldByName("SIGLA").asString(), c.code);
  }
  // Typed codes become capitals; the password row shows only when asked for.
  stock::TLoginOpDlg dlg(ops);
  QTest::keyClicks(dlg.EditSigla, "ab");
  EXPECT_EQ(dlg.EditSigla->text(), "AB");
  EXPECT_TRUE(dlg.EditPwd->isHidden());
  EXPECT_EQ(dlg.windowTitle(), "Login operatore");
}

TEST_F(StockWindows, StartAsksTheLogInWhenSetAndShowsTheOperator) {
  // The first 1 asks for the log-in at the start, the second for the password in it.
  settingsRow(1, 1);
  // First a refused log-in, which makes Start return false, then a good one.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    stock::TMagazMain wnd;
    bool shownPwd = false;
    // Notes whether the password row is offered, then either cancels or fills in the fields and
    // presses OK like a user.
    wnd.RunLoginDialog = [&](stock::TLoginOpDlg& d) {
      shownPwd = !d.EditPwd->isHidden();
      if (cancel) return int(QDialog::Rejected);
      d.EditSigla->setText("cd");
      d.EditPwd->setText("Chiara");
      d.BtnOk->click();
      return d.result();
    };
    EXPECT_EQ(wnd.Start(), !cancel);
    EXPECT_TRUE(shownPwd);
    if (!cancel) {
      EXPECT_EQ(stock::CurrentOperator(), "cd");
      EXPECT_EQ(wnd.StatusOperatore->text(), "cd");
      EXPECT_EQ(wnd.StatusDatabase->text(), stockFile());
      EXPECT_TRUE(wnd.statusBar()->currentMessage().startsWith("Periodo corrente per le ricerche: dal "));
    }
    // The data modules are shared by all windows, so they are freed before the next window starts
    // with its own.
    stock::FreeStockDataModules();
  }
  // No stock file named, on the embedded engine: the one beside the others is made, opened
  // and shown.
  useStockFile("");
  {
    stock::TMagazMain wnd;
    wnd.RunLoginDialog = [](stock::TLoginOpDlg&) { return int(QDialog::Rejected); };  // a new file asks none
    EXPECT_TRUE(wnd.Start());
    // Canonical paths are compared, since the same file can be written in more than one way.
    EXPECT_EQ(QFileInfo(wnd.StatusDatabase->text()).canonicalFilePath(),
              QFileInfo(bin + "/database/MAGAZZINO.GDB").canonicalFilePath());
    stock::FreeStockDataModules();
  }
  // A database server named and no stock file: the message; no log-in is asked and the
  // panels stay empty.
  useStockFile("");
  // With a server named, no local file is made in place of the missing one.
  settings::IniFile(bin + "/config.ini").WriteString("Database", "host", "127.0.0.1");
  prompter.clear();
  stock::TMagazMain wnd;
  // Being called at all is the failure; the result returned just lets the start go on.
  wnd.RunLoginDialog = [](stock::TLoginOpDlg&) { ADD_FAILURE() << "log-in asked"; return int(QDialog::Rejected); };
  wnd.Start();
  // All messages are searched, as this one need not be the last.
  EXPECT_TRUE(prompter.texts().join('\n').contains("Nessun database configurato per il magazzino"))
      << prompter.texts().join('\n').toStdString();
  EXPECT_TRUE(wnd.StatusDatabase->text().isEmpty());
}

TEST_F(StockWindows, ConfigurationPasswordGuardsTheDialog) {
  // No operator log-in, so the window starts without questions and only the configuration password
  // is tested.
  settingsRow(0, 0, FilePasswordHash("Conf"));
  stock::TMagazMain wnd;
  ASSERT_TRUE(wnd.Start());
  int shown = 0;
  // Counts how often the dialog is reached and closes it at once.
  wnd.RunConfigDialog = [&](stock::TConfigurazioneDlg&) { return ++shown, int(QDialog::Rejected); };
  // Wrong by its first letter alone: the case of this password counts.
  prompter.answerText("conf");
  wnd.ConfigurazioneExecute();
  EXPECT_EQ(told(), "Password errata");
  prompter.cancel();
  wnd.ConfigurazioneExecute();
  // Neither the wrong password nor the cancelled question has opened the dialog.
  EXPECT_EQ(shown, 0);
  prompter.answerText("Conf");
  wnd.ConfigurazioneExecute();
  EXPECT_EQ(shown, 1);
}

TEST_F(StockWindows, ConfigurationKeepsListsSettingsAndTheStockFile) {
  stock::TMagazMain wnd;
  ASSERT_TRUE(wnd.Start());
  // The state before the dialog: the settings text, and a second stock file at version 104 for the
  // last part.
  const QString iniBefore = iniText();
  const QString other = stockFile(104, "altro.fdb");
  stock::CurrentDestination() = "XX";  // a reopening would reset it
  // First visit: an unchanged stock file, then the lists and settings, all closed with OK. The
  // results are checked on the stock file after the dialog is gone.
  wnd.RunConfigDialog = [&](stock::TConfigurazioneDlg& d) {
    EXPECT_EQ(d.EditDatabase->text(), stockFile());
    EXPECT_TRUE(d.EditPwdConfig->text().isEmpty());
    // The same file: nothing written, nothing reopened.
    d.RunDatabaseDialog = [](TOpenDatabaseDlg& db) {
      EXPECT_TRUE(db.CheckBoxLogin->isHidden());
      EXPECT_TRUE(db.CheckBoxFileLogin->isHidden());
      return int(QDialog::Accepted);
    };
    // OK on the same file must leave both config.ini and the open data alone.
    d.BtnDatabaseClick();
    EXPECT_EQ(iniText(), iniBefore);
    EXPECT_EQ(stock::CurrentDestination(), "XX");
    // Lists, settings and the counter.
    EXPECT_TRUE(d.PageCategorie->AddItem("ab"));
    EXPECT_FALSE(d.PageDestinatari->AddItem("a"));
    // A code typed in the grid: the rule's message alone (no empty error box after it).
    prompter.clear();
    d.PageCategorie->BtnInsert->click();
    ds::DataSetModel* grid = d.PageCategorie->Model;
    // The code column of the row being inserted. The one-letter code is refused, so setData
    // returns false.
    EXPECT_FALSE(grid->setData(grid->index(grid->currentRow(), 0), "X"));
    EXPECT_EQ(prompter.texts(), QStringList{"La sigla deve contenere almeno due caratteri"});
    // Drops the unfinished row, so that it is not left pending when the dialog is accepted.
    d.PageCategorie->BtnCancel->click();
    EXPECT_TRUE(d.PageSedi->AddItem("m1"));
    d.CheckLoginOp->click();
    QTest::keyClicks(d.EditPwdConfig, "Nuova");
    d.EditProgrOrdini->setValue(17);
    d.accept();
    return d.result();
  };
  wnd.ConfigurazioneExecute();
  {
    stocktest::Conn c(stockFile());
    // The place typed as m1 is stored in capitals, with type 1.
    EXPECT_EQ(c.rows("select SIGLA, TIPO from DESTINATARI"), QStringList{"M1|1"});
    // Just the accepted code: neither the refused one nor the cancelled row has reached the file.
    EXPECT_EQ(c.rows("select SIGLA from CATEGORIE"), QStringList{"AB"});
    EXPECT_EQ(c.scalar("select PWD_OP from IMP").toInt(), 1);
    EXPECT_EQ(c.scalar("select PROGRESSIVO from PROGR_ORDINI").toInt(), 17);
    const QString stored = c.scalar("select PWD_CONFIG from IMP").toString();
    // The password is kept as a hash, so it is checked by matching and not by comparing text.
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(stock::ConfigPasswordMatches("Nuova", stored));
  }
  // Another file: written to config.ini, opened and brought up to date. The login
  // password an older version left in clear is offered and stored sealed.
  settings::IniFile(bin + "/config.ini").WriteString("Database Mag", "pwd", "masterkey");
  // The first visit has set a configuration password, so the second has to give it.
  prompter.answerText("Nuova");
  wnd.RunConfigDialog = [&](stock::TConfigurazioneDlg& d) {
    d.RunDatabaseDialog = [&](TOpenDatabaseDlg& db) {
      EXPECT_EQ(db.EditPwd->text(), "masterkey");
      db.EditFile->setText(other);
      return int(QDialog::Accepted);
    };
    d.BtnDatabaseClick();
    EXPECT_EQ(d.EditDatabase->text(), other);
    // The change of file was carried out by the button, so cancelling the dialog afterwards
    // doesn't undo it.
    d.reject();
    return d.result();
  };
  wnd.ConfigurazioneExecute();
  EXPECT_TRUE(iniText().contains(other));
  EXPECT_FALSE(iniText().contains("masterkey"));
  EXPECT_TRUE(secrets::IsSealed(settings::IniFile(bin + "/config.ini").ReadString("Database Mag", "pwd")));
  EXPECT_EQ(stock::DMMag()->IBDatabaseMagaz.databaseName(), other);
  EXPECT_EQ(wnd.StatusDatabase->text(), other);
  stocktest::Conn c(other);
  // The file was made at version 104; reading 107 shows that opening it has upgraded it.
  EXPECT_EQ(c.version(), "107");
}

TEST_F(StockWindows, OpenFileAndShortCommandsOpenAnotherStockFileForThisRun) {
  stock::TMagazMain wnd;
  ASSERT_TRUE(wnd.Start());
  const QString iniBefore = iniText();
  // No command file is named yet, so the answer is a message and no question.
  wnd.ApriFileBreveExecute();
  EXPECT_EQ(told(), "Comandi brevi non impostati");
  const QString archive = stockFile(107, "anno2019.fdb");
  QFile f(tmp.file("brevi.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // One command to a line, as name=path, with Windows line ends that must not become part of the
  // path.
  f.write(("2019=" + archive + "\r\n").toUtf8());
  f.close();
  cfg("update IMP_CLINICA set ALIASP = '" + tmp.file("brevi.txt") + "'");
  // The name of the command file has just been set in the database, so the program is started
  // again to take it up.
  stock::FreeStockDataModules();
  ASSERT_TRUE(wnd.Start());
  // A command that is not in the file: the open stock file stays as it was.
  prompter.answerText("2020");
  wnd.ApriFileBreveExecute();
  EXPECT_EQ(stock::DMMag()->IBDatabaseMagaz.databaseName(), stockFile());
  prompter.answerText("2019");
  wnd.ApriFileBreveExecute();
  EXPECT_EQ(prompter.asked().last().text, "Comando");
  EXPECT_EQ(stock::DMMag()->IBDatabaseMagaz.databaseName(), archive);
  EXPECT_EQ(wnd.StatusDatabase->text(), archive);
  // "Apri file magazzino": the open file proposed, another chosen.
  wnd.RunDatabaseDialog = [&](TOpenDatabaseDlg& db) {
    // The dialog proposes the file open at the moment, the archive, and not the one named in
    // config.ini.
    EXPECT_EQ(db.EditFile->text(), archive);
    EXPECT_EQ(db.EditUt->text(), "SYSDBA");
    db.EditFile->setText(stockFile());
    return int(QDialog::Accepted);
  };
  wnd.ApriFileMagazzinoExecute();
  EXPECT_EQ(wnd.StatusDatabase->text(), stockFile());
  // Two other files were opened in turn and config.ini is unchanged, so the next start uses the
  // usual file.
  EXPECT_EQ(iniText(), iniBefore);
}

}  // namespace

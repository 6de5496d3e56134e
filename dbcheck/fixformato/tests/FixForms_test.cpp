// The windows of the maintenance program, offscreen: the main window's lists,
// file choice and button states, a check, the console, send and fetch. Each
// test drives the real window and dialogs; the prompter answers and records.
#include "FixForms.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "FixTestSupport.h"
#include "Ipc.h"
#include "PatientTestFixtures.h"
#include "ScriptedPrompter.h"
#include "SmallDialogs.h"
#include "WaitAnimateDlg.h"
#include "ZipFiles.h"

#include <gtest/gtest.h>

using namespace fixformato;

namespace {

// Runs `act` on the next modal dialog of type T once it is shown.
template <typename T> void onModal(std::function<void(T*)> act) {
  // A modal dialog blocks the call that opens it, so the action has to run from a timer inside the
  // dialog's own event loop. Call this before the click that opens the dialog.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before the action runs: the action may spin the event loop itself, and another
      // tick would start it a second time on the same dialog.
      poll->stop();
      poll->deleteLater();
      act(d);
    }
  });
  poll->start();
}

// The position in the list identifies the button, so expected lists must keep this order; the last
// entry is Button6, the fetch.
QList<bool> enabled(const TForm1& f) {
  return {f.Button2->isEnabled(), f.ButtonCfg->isEnabled(), f.Button7->isEnabled(),
          f.Button8->isEnabled(), f.Button5->isEnabled(), f.Button6->isEnabled()};
}

const QList<bool> kAllOn{true, true, true, true, true, true};
const QList<bool> kAllOff{false, false, false, false, false, false};

// Records the wait windows shown: caption and text.
class WaitWindows : public QObject {
public:
  // A filter on the application object sees the events of every widget in the main thread, so wait
  // windows the form creates for itself are caught without the test holding a pointer to them.
  WaitWindows() { qApp->installEventFilter(this); }
  ~WaitWindows() override { qApp->removeEventFilter(this); }
  QStringList shown;
  // The text is read at the Show event, so caption and label must be set before the window is
  // shown. Returning false lets the event go on to the window.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* w = qobject_cast<TWaitAnimateDlg*>(o))
        shown << w->windowTitle() + ": " + (w->findChild<QLabel*>() ? w->findChild<QLabel*>()->text() : QString());
    return false;
  }
};

}  // namespace

TEST(lmfixformato_FixForms, ListsFileChoiceAndButtonStates) {
  fixtest::ProgramFolder program;
  program.config("Database", "File", "/dati/CONFIG.GDB");
  TForm1 f;
  EXPECT_EQ(f.windowTitle(), "Lumetra - Utility verifica file");
  // Both ends are included: 153 down to 104 makes 50 entries, just as 157 down to 100 makes 58 in
  // the configuration list.
  EXPECT_EQ(f.ComboRel->count(), 50);
  EXPECT_EQ(f.ComboRel->itemText(0), "153");
  EXPECT_EQ(f.ComboRel->itemText(49), "104");
  EXPECT_EQ(f.ComboRel->currentText(), "150");
  EXPECT_EQ(f.ComboRelCfg->count(), 58);  // the configuration's versions, 157 down to 100
  EXPECT_EQ(f.ComboRelCfg->itemText(57), "100");
  EXPECT_EQ(f.ComboRelCfg->currentText(), "153");
  // Before a file is chosen the fetch alone is enabled, since it needs no local file.
  EXPECT_EQ(enabled(f), QList<bool>({false, false, false, false, false, true}));
  EXPECT_FALSE(f.GroupBoxFile->isHidden());
  EXPECT_TRUE(f.GroupBoxConfig->isHidden());
  EXPECT_TRUE(f.AbortButton->isHidden());
  EXPECT_TRUE(f.ProgressBar1->isHidden());
  EXPECT_EQ(f.findChild<QPushButton*>("Button9")->toolTip(), "Apri da file in apertura automatica");

  // The real file dialog of "Sfoglia".
  lmtest::TempDir dir;
  // Opening for writing creates an empty file, which the dialog needs in order to select an
  // existing one; the temporary QFile closes it at the end of the statement.
  QFile(dir.file("paz.gdb")).open(QIODevice::WriteOnly);
  onModal<QFileDialog>([&](QFileDialog* d) {
    d->selectFile(dir.file("paz.gdb"));
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  // The click returns after the dialog has closed, so the edit and the buttons can be checked on
  // the next lines.
  f.Button3->click();
  EXPECT_EQ(f.Edit1->text(), dir.file("paz.gdb"));
  EXPECT_EQ(enabled(f), kAllOn);
  // A share path is turned into a connection string: server stays the host and the share c becomes
  // drive c:.
  f.FileChosen("\\\\server\\c\\dati\\paz.gdb", 0);
  EXPECT_EQ(f.Edit1->text(), "server:c:\\dati\\paz.gdb");

  // Configuration mode: the database of config.ini, every action on.
  f.ComboBox1->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is emitted by hand.
  emit f.ComboBox1->activated(1);
  EXPECT_TRUE(f.GroupBoxFile->isHidden());
  EXPECT_FALSE(f.GroupBoxConfig->isHidden());
  EXPECT_EQ(f.EditCfg->text(), "/dati/CONFIG.GDB");
  EXPECT_EQ(enabled(f), kAllOn);
  // Back to the patient files: off until a file is chosen again, whatever Edit1 holds.
  f.ComboBox1->setCurrentIndex(0);
  emit f.ComboBox1->activated(0);
  EXPECT_EQ(f.Edit1->text(), "server:c:\\dati\\paz.gdb");
  EXPECT_EQ(enabled(f), kAllOff);
}

TEST(lmfixformato_FixForms, PatientCheckShowsItsOutcomeAndCleansUp) {
  const QString file = pattest::fileAt(150);
  TForm1 f;
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  WaitWindows waits;
  // Setting the text directly skips the file choice that enables the buttons, and click() does
  // nothing on a disabled button, hence the next line.
  f.Edit1->setText(file);
  f.Button2->setEnabled(true);
  f.Button2->click();
  ASSERT_EQ(p.texts(), QStringList({"Operazione terminata con successo"}));
  EXPECT_EQ(waits.shown, QStringList({"Conversione dati: " + file}));
  // The wait window must be destroyed and not just hidden, or one would pile up under the form at
  // each check.
  EXPECT_EQ(f.findChildren<TWaitAnimateDlg*>().size(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A start the upgrade refuses: the application's error box, after the clean-up.
  f.ComboRel->setCurrentText("153");
  f.Button2->click();
  // The prompter keeps its record between clicks: entry 0 is the success message of the first
  // check and entry 1 is the error.
  ASSERT_EQ(p.asked().size(), 2);
  EXPECT_EQ(p.asked()[1].kind, ui::Kind::Error);
  EXPECT_EQ(p.asked()[1].text, file + " Versione file non corretta: Corrente 153 Richiesta 153");
  EXPECT_EQ(f.findChildren<TWaitAnimateDlg*>().size(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(lmfixformato_FixForms, ConsoleRunsAScriptFileOnTheGroupsFile) {
  lmtest::TempDir dir;
  {
    // The block closes this connection before the console opens the same file.
    db::Database d;
    d.setDatabaseName(dir.file("q.fdb"));
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=x"});
    d.createDatabase();
    d.executeImmediate("CREATE TABLE T (A INTEGER)");
  }
  QFile script(dir.file("patch.txt"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // Two statements with Windows line ends in one file: the script has to be split and both inserts
  // run, which the count of 2 at the end proves.
  script.write("INSERT INTO T VALUES (1);\r\nINSERT INTO T VALUES (2);\r\n");
  script.close();

  TForm1 f;
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // Called directly because the button is disabled while no file is chosen; the handler checks the
  // empty name itself.
  f.Button7Click(0);
  EXPECT_EQ(p.texts(), QStringList({"selezionare un file"}));

  f.Edit1->setText(dir.file("q.fdb"));
  QString shownFile;
  // The first run executes the loaded script, the second finds the memo empty and is refused. The
  // final reject ends the dialog, without which the click that opened it would not return.
  onModal<TFormQuery>([&](TFormQuery* q) {
    shownFile = q->Edit1->text();
    q->LoadQueryFile(dir.file("patch.txt"));
    q->Button2->click();
    q->Memo1->clear();
    q->Button2->click();
    q->reject();
  });
  f.Button7->setEnabled(true);
  f.Button7->click();
  EXPECT_EQ(shownFile, dir.file("q.fdb"));
  EXPECT_EQ(p.texts(), QStringList({"selezionare un file", "Query eseguita con successo", "Scrivere la query"}));
  // A new connection sees committed rows only, so the count also shows that the console committed
  // its work.
  db::Database d;
  d.setDatabaseName(dir.file("q.fdb"));
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  db::Query q(&d);
  q.setSQL("SELECT COUNT(*) FROM T");
  EXPECT_EQ(q.scalar().toInt(), 2);
}

TEST(lmfixformato_FixForms, SendAndFetchThroughTheWindow) {
  fixtest::SupportServer server;
  if (!server.start()) GTEST_SKIP() << "no FTP test server (python3-pyftpdlib)";
  lmtest::TempDir home, session, user;
  // A session folder of the test's own keeps the search for a main-program window away from
  // programs really running on the machine.
  ipc::SetSessionFolder(session.path());
  // The system's temporary folder and the user's desktop, as the program finds them.
  qputenv("TMPDIR", server.temp.path().toUtf8());
  qputenv("HOME", home.path().toUtf8());
  // Qt looks for the user's folder settings under XDG_CONFIG_HOME first; with it unset they are
  // sought under the test's HOME, and the desktop falls back to HOME/Desktop.
  qunsetenv("XDG_CONFIG_HOME");
  fixtest::ProgramFolder program;
  program.config("Assistenza", "FtpHost", server.ftp.host());
  program.config("Assistenza", "FtpPort", QString::number(server.ftp.port()));
  program.config("Assistenza", "Email", "assistenza@example.test");
  QFile db(user.file("paz.gdb"));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  // 7 bytes repeated 50000 times give a file of 350000 bytes.
  db.write(QByteArray("pagina ").repeated(50000));
  db.close();

  TForm1 f;
  f.Edit1->setText(user.file("paz.gdb"));
  {
    // A main program that does not close stops the send before any question.
    ipc::Window stays(QStringLiteral("TLumetraeWnd"), [](ipc::HWND, ipc::UINT, ipc::WPARAM, ipc::LPARAM) -> ipc::LRESULT { return 0; });
    // The window above answers 0 to every message and so ignores the request to close. No answer
    // is queued here, because the send must stop before asking for the surname.
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    f.Button5Click();
    EXPECT_EQ(p.texts(), QStringList({"Chiudere Lumetra prima di avviare la verifica"}));
  }
  {
    ui::ScriptedPrompter p;  // a cancelled surname ends silently, an empty one is refused
    p.setAcknowledgeBoxes(true);
    // Answers are used in order: the first click gets the cancel, the second the blanks. That
    // gives two questions but one refusal, and nothing on the server.
    p.cancel().answerText("  ");
    f.Button5Click();
    f.Button5Click();
    EXPECT_EQ(p.texts(), QStringList({"Cognome del titolare dello studio (max 20 car.):",
                                      "Cognome del titolare dello studio (max 20 car.):", "Cognome non indicato"}));
    EXPECT_TRUE(QDir(server.folder()).isEmpty());
  }
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  p.answerText("Rossi");
  f.Button5Click();
  // One question and one closing message; an assertion, because the entries are indexed below.
  ASSERT_EQ(p.asked().size(), 2);
  EXPECT_EQ(p.asked()[0].caption, "Nome");
  EXPECT_EQ(p.asked()[1].text, SentMessage("assistenza@example.test"));
  // The remote name is the surname, an underscore and the file's base name with the zip extension:
  // paz.gdb becomes Rossi_paz.zip.
  EXPECT_TRUE(QFile::exists(QDir(server.folder()).filePath("Rossi_paz.zip")));
  EXPECT_EQ(f.StatusPanel[1]->text(), "Transferimento completato.");
  EXPECT_TRUE(f.ProgressBar1->isHidden());
  EXPECT_TRUE(f.AbortButton->isHidden());

  // Empties the record so that the indexes start again from 0 for the fetch.
  p.clear();
  // Typed in a different case from the uploaded name on purpose: the fetch must still find the
  // file.
  p.answerText("ROSSI_paz.zip");
  f.Button6Click();
  ASSERT_EQ(p.asked().size(), 2);
  EXPECT_EQ(p.asked()[0].caption, "File");
  EXPECT_EQ(p.asked()[0].defaultText, "Rossi_paz.zip");  // proposed from the record
  EXPECT_EQ(p.asked()[1].text, "Il file è stato copiato sul desktop.");
  // The desktop receives the extracted database, not the archive, and the record of the sent file
  // is removed once the fetch has succeeded.
  EXPECT_TRUE(QFile::exists(QDir(home.path()).filePath("Desktop/paz.gdb")));
  EXPECT_FALSE(QFile::exists(SentRecordPath(server.temp.path())));

  p.clear();
  p.answerText("  ");
  f.Button6Click();
  // The last text is enough here: the question comes before it, and a name of blanks is refused
  // like an empty one.
  EXPECT_EQ(p.texts().last(), "nome file non indicato");
}

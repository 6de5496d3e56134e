// The database file dialogs: OK rules, path filling, the connection test, the
// four kinds of creation and the drop, on embedded databases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "AdminDb.h"
#include "DatabaseDlg.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "dbNameUtils.h"

namespace {

// Runs the dialogs against a temporary program folder, so a test can remove or replace a creation
// script without affecting the installed ones. The prompter collects every message in place of a
// real window.
class AdminDlg : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  QString bin;
  void SetUp() override {
    prompter.setAcknowledgeBoxes(true);
    // Must be read before setProgramFolder below redirects it, or the links would point back into
    // the empty temporary folder.
    const QString real = settings::programFolder();
    bin = tmp.file("bin");
    QDir().mkpath(bin + "/database");
    // The scripts are linked, not copied. Removing a link leaves the real script alone, but
    // writing through one would change it, so a test has to remove the link before it writes its
    // own version.
    for (const QFileInfo& f : QDir(real).entryInfoList(QDir::Files))
      if (f.suffix() == "txt") QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
    settings::setProgramFolder(bin);
  }
  // The program folder is a process-wide setting and would otherwise still point at the deleted
  // temporary folder in later tests.
  void TearDown() override { settings::setProgramFolder(QString()); }
  // Searches all messages since the last clear. Tests that repeat an action call prompter.clear()
  // first, or an older message would satisfy the check.
  bool shown(const QString& part) const {
    for (const QString& s : prompter.texts())
      if (s.contains(part)) return true;
    return false;
  }
  // Keeps the event loop running while a worker is busy. It returns no result, so the expectations
  // after it have to check the outcome.
  static void waitFor(const std::function<bool()>& done) { lmtest::processEventsUntil(done, 60000); }
};

TEST(DatabaseName, DecomposeIsTheReverseOfBuild) {
  struct Case {
    const char* name;
    const char* host;
    const char* protocol;
    const char* file;
  } cases[] = {
      {"server1:D:\\dati\\pazienti.fdb", "server1", "TCP", "D:\\dati\\pazienti.fdb"},
      {"127.0.0.1/3050:/srv/x.fdb", "127.0.0.1/3050", "TCP", "/srv/x.fdb"},
      {"\\\\server1\\D:\\dati\\p.fdb", "server1", "NamedPipe", "D:\\dati\\p.fdb"},
      {"server1@D:\\p.fdb", "server1", "SPX", "D:\\p.fdb"},
      {"C:\\dati\\p.fdb", "", "Local", "C:\\dati\\p.fdb"},
      {"/home/a/p.fdb", "", "Local", "/home/a/p.fdb"},
  };
  for (const Case& c : cases) {
    QString host, protocol, file;
    DecomposeDatabaseName(c.name, host, protocol, file);
    EXPECT_EQ(host, c.host) << c.name;
    EXPECT_EQ(protocol, c.protocol) << c.name;
    EXPECT_EQ(file, c.file) << c.name;
  }
  EXPECT_EQ(ProtocolIndex("SPX"), 2);
  // A local file has no protocol, so there is no position to select and the result is -1.
  EXPECT_EQ(ProtocolIndex("Local"), -1);
}

TEST_F(AdminDlg, OkNeedsHostWhenRemoteAndAFileCancelAlwaysCloses) {
  TOpenDatabaseDlg d;
  d.SetRadioIndex(0);
  d.RadioGroup1Click();
  EXPECT_EQ(d.ProtocolIndex(), 0);
  // The file is now given but the host is still empty, so the refusal comes from the host alone.
  d.EditFile->setText("/x.fdb");
  EXPECT_FALSE(d.FormCloseQuery(QDialog::Accepted));
  d.SetRadioIndex(1);
  d.RadioGroup1Click();
  EXPECT_EQ(d.ProtocolIndex(), -1);
  d.EditFile->clear();
  EXPECT_FALSE(d.FormCloseQuery(QDialog::Accepted));
  EXPECT_TRUE(d.FormCloseQuery(QDialog::Rejected));
  d.EditFile->setText("/x.fdb");
  EXPECT_TRUE(d.FormCloseQuery(QDialog::Accepted));
  // Four close requests, two messages: only the refused ones speak, and neither the cancel nor the
  // valid OK adds a text.
  EXPECT_EQ(prompter.texts().size(), 2);
}

TEST_F(AdminDlg, PathFillingBareNameUncPathAndOpenFileFolder) {
  TOpenDatabaseDlg d;
  d.EditFile->setText("pazienti");
  // Called directly because the dialog is not shown in this test. A name without any folder is
  // placed in the database folder of the program.
  d.FormShow();
  EXPECT_EQ(d.EditFile->text(), bin + "/database/pazienti");

  // The first part of a UNC path becomes the host and the one-letter share becomes the drive, so
  // \\server1\d\dati\p.fdb turns into server1 and d:\dati\p.fdb.
  d.ShowChosenPath("\\\\server1\\d\\dati\\p.fdb");
  EXPECT_EQ(d.RadioIndex(), 0);
  EXPECT_EQ(d.EditHost->text(), "server1");
  EXPECT_EQ(d.EditFile->text(), "d:\\dati\\p.fdb");
  EXPECT_EQ(d.ProtocolIndex(), 0);

  d.OpenFiles = {"/local/a.fdb", "server1:D:\\dati\\pazienti.fdb"};
  // Button2Click opens a modal window and does not return until it closes, so the choice has to be
  // queued beforehand; it then runs inside that window's own event loop.
  QTimer::singleShot(0, [] {
    auto* c = qobject_cast<TChiudiDatabaseDlg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kbmMemTable1->recordCount(), 2);
    c->kbmMemTable1->last();
    c->accept();
  });
  // Starts from the local setting, so that the change to 0 below can only come from the remote
  // file that was chosen.
  d.SetRadioIndex(1);
  d.Button2Click();
  EXPECT_EQ(d.EditHost->text(), "server1");
  EXPECT_EQ(d.RadioIndex(), 0);
  EXPECT_EQ(d.ProtocolIndex(), 0);
  // Only the folder of the chosen open file is taken over, with its final separator, ready for a
  // new file name.
  EXPECT_EQ(d.EditFile->text(), "D:\\dati\\");
}

TEST_F(AdminDlg, ConnectionTestSucceedsFailsOrIsAbandoned) {
  const QString file = tmp.file("t.fdb");
  {
    db::Database db;
    db.setDatabaseName(file);
    db.setParams({"USER \"SYSDBA\" PASSWORD \"x\" PAGE_SIZE 4096"});
    db.createDatabase();
    db.close();
  }
  TOpenDatabaseDlg d;
  d.EditUt->setText("SYSDBA");
  d.EditFile->setText(file);
  d.ButtonTestClick();
  // OK is blocked while the test runs and returns only after a success. After a failure it stays
  // disabled, while the test button comes back for another try.
  EXPECT_FALSE(d.BtnOk->isEnabled());
  waitFor([&] { return !d.threadRunning; });
  EXPECT_TRUE(shown("Connessione riuscita."));
  EXPECT_TRUE(d.BtnOk->isEnabled());

  prompter.clear();
  d.EditFile->setText(tmp.file("missing.fdb"));
  d.ButtonTestClick();
  waitFor([&] { return !d.threadRunning; });
  EXPECT_TRUE(shown("Connessione non riuscita."));
  EXPECT_FALSE(d.BtnOk->isEnabled());
  EXPECT_TRUE(d.ButtonTest->isEnabled());

  prompter.clear();
  d.EditFile->setText(file);
  d.ButtonTestClick();
  EXPECT_TRUE(d.FormCloseQuery(QDialog::Rejected));  // abandons the test
  EXPECT_FALSE(d.threadRunning);
  // Gives the abandoned worker time to finish and deliver a late result while the dialog still
  // exists.
  lmtest::processEventsFor(1500);
  EXPECT_FALSE(shown("connection!"));
}

TEST_F(AdminDlg, CreatesEachKindAndDropsWithoutAQuestion) {
  struct Case {
    int tipo;
    const char* file;
    int dialect;
    QStringList tables;
  } cases[] = {
      {ndbImages, "img", 1, {"IMMAGINI", "IMMAGINI_DET"}},
      {ndbContab, "contab", 1, {"CONTAB", "DETTAGLIOFAT"}},
      {ndbAgenda, "agenda", 3, {"GEST_ATTESA", "GEST_ATTIVITA", "IMPOSTAZIONI"}},
  };
  for (const Case& c : cases) {
    TCreaDatabaseDlg d;
    d.tipo = qint16(c.tipo);
    d.EditUt->setText("SYSDBA");
    d.EditPwd->setText("x");
    d.EditFile->setText(tmp.file(c.file));
    d.ButtonCreaClick();
    ASSERT_TRUE(shown("Database Creato con Successo!")) << prompter.texts().join("\n").toStdString();
    EXPECT_FALSE(d.ButtonCrea->isEnabled());
    // The dialog adds the extension itself: img becomes img.fdb, both on disk and in the edit
    // field.
    const QString path = tmp.file(QString(c.file) + ".fdb");
    EXPECT_EQ(d.EditFile->text(), path);
    db::Database db;
    db.setDatabaseName(path);
    db.setParams({"user_name=SYSDBA", "password=x"});
    db.open();
    EXPECT_EQ(db.info().sqlDialect, c.dialect) << c.file;
    for (const QString& t : c.tables) EXPECT_TRUE(db.tableExists(t)) << c.file << " " << t.toStdString();
    if (c.tipo == ndbAgenda) {
      db::Query q(&db);
      q.setSQL("select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'IMPOSTAZIONI'");
      EXPECT_EQ(q.scalar().toString(), "109");
      q.close();
      EXPECT_EQ(db::generatorValue(&db, nullptr, "GEST_ATTESA_GEN", 0), 0);
    }
    // The checking connection must be closed before the drop, since Firebird does not drop a
    // database that is in use elsewhere.
    db.close();
    prompter.clear();
    d.ButtonDelClick();
    EXPECT_TRUE(shown("Database eliminato."));
    EXPECT_FALSE(QFile::exists(path));
    // A leftover deletion message would satisfy the same check for the next kind.
    prompter.clear();
  }
}

TEST_F(AdminDlg, MissingScriptAndFailingStatementAreShownAndStopTheClick) {
  // Removes only the link in the temporary folder. The script written further down is therefore a
  // new plain file and not the real one.
  QFile::remove(bin + "/newGdbimage.txt");
  TCreaDatabaseDlg d;
  d.tipo = ndbImages;
  d.EditUt->setText("SYSDBA");
  d.EditFile->setText(tmp.file("img"));
  d.ButtonCreaClick();
  EXPECT_TRUE(shown("newGdbimage.txt"));
  EXPECT_FALSE(QFile::exists(tmp.file("img.fdb")));  // checked before the file is made
  EXPECT_TRUE(d.ButtonCrea->isEnabled());

  QFile script(bin + "/newGdbimage.txt");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The first statement succeeds and the identical second one fails because table A already
  // exists, so the error comes from the middle of a script.
  script.write("CREATE TABLE A (X INTEGER);\nCREATE TABLE A (X INTEGER);\n");
  script.close();
  prompter.clear();
  d.ButtonCreaClick();
  // Exactly one message means that the click ended at the failing statement and no success text
  // followed.
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("\rCREATE TABLE A")) << prompter.texts()[0].toStdString();
  EXPECT_TRUE(d.ButtonCrea->isEnabled());
}

TEST_F(AdminDlg, PatientFileIsCreatedOnTheWorkerAndTheDialogClosesWithOk) {
  TCreaDatabaseDlg d;
  d.tipo = ndbPatient;
  d.EditFile->setText(tmp.file("pazienti"));
  d.ButtonCreaClick();
  // The click returns while the file is still being made, so the result can be checked only after
  // Creating() turns false.
  EXPECT_TRUE(d.Creating());
  waitFor([&] { return !d.Creating(); });
  EXPECT_TRUE(shown("Database Creato con Successo!")) << prompter.texts().join("\n").toStdString();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(QFile::exists(tmp.file("pazienti.fdb")));
}

TEST_F(AdminDlg, ReplacingAPatientFileKeepsTheOldOneWhenCreationFails) {
  const QString path = tmp.file("p.fdb");
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Plain text instead of a database makes any overwriting visible in the comparison below.
    f.write("old contents");
  }
  QFile::remove(bin + "/newgdbfile.txt");  // the creation cannot complete
  TRecDatabase rec;
  rec.fgdb = path;
  rec.user = "SYSDBA";
  rec.pwd = "x";
  EXPECT_THROW(TCreaFileThread::CreateReplacing(rec), std::exception);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old contents"));
  // Hidden files are counted too, so neither a half-made new file nor a set-aside copy of the old
  // one may remain next to p.fdb.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_FALSE(DatabaseFileInUse(path, "SYSDBA", "x"));  // not a database: free to replace
}

}  // namespace

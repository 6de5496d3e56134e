// The period and files form: section passwords at creation, the practice's data
// files and their passwords before the first query, predefined and default
// periods, files added by hand ("A", "B", "Apri File") and removed, and the
// accounting archive's schema patch.
#include <QListWidget>
#include <optional>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "DatabaseDlg.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "RiepFixture.h"
#include "RiepPeriods.h"
#include "ShortCommands.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

using rieptest::kStartDay;

// Builds the form over the configuration prepared by the base fixture. The start day is fixed at
// Sunday 15 March 2026, so the expected periods do not move with the calendar.
class DatiGenFormTest : public rieptest::RiepTest {
protected:
  // The first argument asks for the accounts and the second for the registry. The form comes back
  // even when its creation was refused, so a test that expects a refusal must pass ok and look at
  // it.
  std::unique_ptr<TDatiGenForm> make(const QStringList& args = {"1", "0"}, bool* ok = nullptr) {
    auto f = std::make_unique<TDatiGenForm>(ParseRiepArgs(args), nullptr, kStartDay);
    const bool created = f->FormCreate();
    if (ok) *ok = created;
    return f;
  }
  // Reads the first value over a connection of its own, so it sees what the form has committed and
  // not what it holds in memory. No row gives an empty text.
  QString cfgValue(const QString& sql) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL(sql);
    q.execute();
    return q.next() ? q.value(0).asString() : QString();
  }
};

// Goes through the sections' passwords case by case. Letter case counts here: "conti" does not
// open a section whose password is "Conti".
TEST_F(DatiGenFormTest, SectionPasswordsAtCreation) {
  const QString hash = FilePasswordHash("Conti");
  // An empty typed value means two things: with an active password the question is cancelled,
  // without one no question is expected.
  struct Case {
    const char* name;
    QStringList args;
    int section;
    QString stored;
    bool active, hasRow;
    std::optional<QString> typed;
    bool created;
  } cases[] = {
      {"accounts, not active", {"1", "0"}, 2, hash, false, true, {}, true},
      {"accounts, right", {"1", "0"}, 2, hash, true, true, QString("Conti"), true},
      {"accounts, other case", {"1", "0"}, 2, hash, true, true, QString("conti"), false},
      {"accounts, cancelled", {"1", "0"}, 2, hash, true, true, std::nullopt, false},
      {"accounts, no row", {"1", "0"}, 2, "", false, false, {}, false},
      {"registry, right", {"0", "1"}, 4, hash, true, true, QString("Conti"), true},
      {"registry, wrong", {"0", "1"}, 4, hash, true, true, QString("x"), false},
      {"registry row missing, accounts only", {"1", "0"}, 4, "", false, false, {}, true},
      {"clear value of an old database", {"1", "0"}, 2, "Conti", true, true, QString("Conti"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the sections back before each case, since a case can delete a row or change the stored
    // password.
    resetSections();
    // A missing row is not the same as an inactive password: inactive lets the user in, while a
    // missing row for the requested section refuses. A missing registry row does no harm when just
    // the accounts are asked for.
    if (c.hasRow) section(c.section, c.stored, c.active);
    else cfg(QString("delete from PWD where SEZIONE = %1").arg(c.section));
    prompter.clear();
    if (c.typed) prompter.answerText(*c.typed);
    else if (c.active) prompter.cancel();
    bool created = false;
    auto f = make(c.args, &created);
    EXPECT_EQ(created, c.created);
    // A queued answer left over would mean that the question was never put.
    EXPECT_EQ(prompter.pending(), 0);
    // The message belongs to a wrong password. A cancelled question or a missing row also stops
    // the creation, but without this text.
    const bool wrong = c.typed && !c.created;
    EXPECT_EQ(prompter.texts().contains("Password errata: sezione non accessibile"), wrong);
    // After a correct entry the stored value is a hash, even where it was the clear "Conti"
    // before, so the first good entry converts an old database.
    if (c.created && c.typed) {
      const QString now = cfgValue(QString("select PWD from PWD where SEZIONE = %1").arg(c.section));
      EXPECT_TRUE(IsPasswordHash(now)) << now.toStdString();
    }
  }
}

TEST_F(DatiGenFormTest, DataFilesOfThePracticeAndTheirPasswords) {
  // This hash is made with letter case, so "riservato" further down does not match it.
  const QString hash = FilePasswordHash("Riservato");
  const QString plain = pattest::newFile(), inactive = pattest::newFile(), other = pattest::newFile();
  const QString listed = fileWithPassword(hash), asked = fileWithPassword(hash), refused = fileWithPassword(hash);
  // Six files are listed and four are taken: the second is left out by its second flag, the third
  // by its first.
  listFile(plain, "0", "0", "", "", 1);
  listFile(inactive, "0", "1", "", "", 2);
  listFile(other, "1", "0", "", "", 3);
  listFile(listed, "0", "0", hash, "", 4);
  listFile(asked, "0", "0", "", "", 5);
  listFile(refused, "0", "0", "", "", 6);
  auto f = make();
  ASSERT_EQ(f->FileCount(), 4);
  EXPECT_EQ(f->FileCaption(0), plain);
  EXPECT_EQ(f->FileCaption(1), listed);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(f->FileTicked(i));
    EXPECT_FALSE(f->FileDatabase(i)->connected());  // configured, not opened
  }
  // No password, or the listed one: read without a question.
  EXPECT_NE(f->OpenDataFile(0), nullptr);
  // The configuration holds the file's own hash, which is enough to open it without asking.
  EXPECT_NE(f->OpenDataFile(1), nullptr);
  EXPECT_TRUE(prompter.asked().isEmpty());
  // Not listed: asked once before the first query.
  prompter.answerText("Riservato");
  EXPECT_NE(f->OpenDataFile(2), nullptr);
  // The second call must use the answer of the first: one question for two openings.
  EXPECT_NE(f->OpenDataFile(2), nullptr);
  EXPECT_EQ(prompter.asked().size(), 1);
  // A wrong password leaves the file unticked and unread.
  prompter.answerText("riservato");
  EXPECT_EQ(f->OpenDataFile(3), nullptr);
  // Taking the tick away is what keeps the file from being asked for again at the next query.
  EXPECT_FALSE(f->FileTicked(3));
  EXPECT_FALSE(f->FileDatabase(3)->connected());
  EXPECT_TRUE(prompter.texts().contains("Password errata"));
  EXPECT_EQ(f->OpenDataFile(3), nullptr);  // unticked: not asked again
  EXPECT_EQ(prompter.pending(), 0);

  // Removing the selected entry frees it.
  f->RxCheckListBox1->setCurrentRow(0);
  f->RimuoviFileClick();
  ASSERT_EQ(f->FileCount(), 3);
  EXPECT_EQ(f->FileCaption(0), listed);
}

TEST_F(DatiGenFormTest, PeriodsAndTheDefaultPeriodKept) {
  QString status;
  {
    // The form is destroyed at the end of the block, so the next one can know the choice just from
    // what was stored.
    auto f = make();
    // No stored choice: "Anno corrente", the first of January to the start day.
    EXPECT_EQ(f->DefaultPeriodChoice(), kPeriodoAnno);
    EXPECT_EQ(f->From(), QDate(2026, 1, 1));
    EXPECT_EQ(f->To(), kStartDay);
    QObject::connect(f.get(), &TDatiGenForm::StatusText, [&](const QString& t) { status = t; });
    // Connected after the creation, so the period set at the start is not counted and one click
    // gives one signal.
    QSignalSpy chosen(f.get(), &TDatiGenForm::PeriodChosen);
    // The week of Sunday 15 March began on Monday the 9th, so the week before runs from the 2nd to
    // the 8th.
    f->ListBox1Click(19);  // "Settimana Precedente" from a Sunday
    EXPECT_EQ(f->From(), QDate(2026, 3, 2));
    EXPECT_EQ(f->To(), QDate(2026, 3, 8));
    EXPECT_EQ(status, "Periodo dal 02/03/2026 al 08/03/2026");
    EXPECT_EQ(chosen.count(), 1);
    f->RadioGroup1Click(kPeriodoUltimo);
  }
  {
    auto f = make();
    EXPECT_EQ(f->DefaultPeriodChoice(), kPeriodoUltimo);
    // The kept choice brings back the last period used, the 2nd to the 8th picked by the first
    // form, and does not work out a new one.
    EXPECT_EQ(f->From(), QDate(2026, 3, 2));
    EXPECT_EQ(f->To(), QDate(2026, 3, 8));
    // Stored by this form and read by the third one, which shows that a later choice replaces the
    // earlier.
    f->RadioGroup1Click(kPeriodoSettimana);
  }
  auto f = make();
  EXPECT_EQ(f->From(), QDate(2026, 3, 9));  // the week of a Sunday began six days before
  EXPECT_EQ(f->To(), kStartDay);
}

TEST_F(DatiGenFormTest, FilesAddedByHand) {
  auto f = make();
  ASSERT_EQ(f->FileCount(), 0);
  const QString hash = FilePasswordHash("Abc");
  const QString a = fileWithPassword(hash), b = pattest::newFile(), c = pattest::newFile();

  // "A": the database dialog, with the typed file password; "Remoto" without host cannot be confirmed.
  int shown = 0;
  // Stands in for showing the dialog, with a different filling at each call: first remote with no
  // host, then local with the password in the wrong case, then local with the right one.
  f->RunDatabaseDialog = [&](TOpenDatabaseDlg& dlg) {
    ++shown;
    EXPECT_EQ(dlg.EditUt->text(), "SYSDBA");
    EXPECT_TRUE(dlg.ButtonTest->isHidden());
    if (shown == 1) {
      dlg.SetRadioIndex(0);
      dlg.EditHost->clear();
    } else {
      dlg.SetRadioIndex(1);
    }
    dlg.EditFile->setText(a);
    dlg.EditPwdFile->setText(shown == 2 ? "abc" : "Abc");
    // accept checks the fields and may refuse, so the dialog's own result is returned and not a
    // fixed yes.
    dlg.accept();
    return dlg.result();
  };
  f->ApriFileAvanzatoClick();
  EXPECT_EQ(f->FileCount(), 0);
  // Queued for the second attempt alone: "abc" does not open the file, so the password is asked
  // for and the question cancelled. The first attempt never gets that far.
  prompter.cancel();
  f->ApriFileAvanzatoClick();  // wrong case: asked, cancelled
  EXPECT_EQ(f->FileCount(), 0);
  f->ApriFileAvanzatoClick();
  ASSERT_EQ(f->FileCount(), 1);
  EXPECT_TRUE(f->FileTicked(0));
  // No answer is queued now, so the password typed in the dialog has to serve for the reading too.
  EXPECT_NE(f->OpenDataFile(0), nullptr);

  // "Apri File".
  prompter.answerText(b);
  f->SpeedButtonApri->click();
  ASSERT_EQ(f->FileCount(), 2);
  EXPECT_EQ(f->FileCaption(1), b);

  // "B": without a list, then a list file beside the program.
  prompter.clear();
  f->SpeedButtonB->click();
  EXPECT_TRUE(prompter.texts().contains("Comandi brevi non impostati"));
  const QString list = bin + "/comandi.cpd";
  ASSERT_TRUE(SaveShortCommands(list, nullptr, {"STUDIO=" + c}));
  // Set while the form already exists, so the button must read the list's path when it is pressed
  // and not at creation.
  cfg(QString("update IMP_CLINICA set ALIASP = '%1'").arg(list));
  // A name that is not in the list adds nothing.
  prompter.answerText("nessuno");
  f->SpeedButtonB->click();
  EXPECT_EQ(f->FileCount(), 2);
  // Found although the list has STUDIO, so letter case does not count for the short names.
  prompter.answerText("studio");
  f->SpeedButtonB->click();
  ASSERT_EQ(f->FileCount(), 3);
  EXPECT_EQ(f->FileCaption(2), c);
  EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(DatiGenFormTest, ArchivePatchedOnFirstUse) {
  const QString archive = pattest::newFile();
  {
    // The block closes this connection before the form opens the same file.
    auto d = pattest::open(archive);
    // Brings the archive back to the state before the two columns. Where the database refuses to
    // drop them there is nothing to patch, so the test is skipped and not failed.
    try {
      d->executeImmediate("ALTER TABLE CONTAB DROP STUDISETT");
      d->executeImmediate("ALTER TABLE DETTAGLIOFAT DROP STUDISETT");
    } catch (const std::exception& e) {
      GTEST_SKIP() << "the archive's columns cannot be dropped here: " << e.what();
    }
  }
  // The path is in place before the form is made, and the archive is opened at the first call of
  // ArchiveDatabase.
  cfg(QString("update IMP_CONTAB set GDB_CONT = '%1'").arg(archive));
  auto f = make();
  db::Database& arch = f->ArchiveDatabase();
  ASSERT_TRUE(arch.connected());
  // The same call that connects also adds the missing columns, so a caller can use them at once.
  EXPECT_TRUE(arch.columnExists("CONTAB", "STUDISETT"));
  EXPECT_TRUE(arch.columnExists("DETTAGLIOFAT", "STUDISETT"));
  // Closed so that the next call has to connect again and repeat the check; adding a column that
  // is already there would raise an error.
  arch.close();
  // A second connection finds the columns and changes nothing.
  EXPECT_NO_THROW(f->ArchiveDatabase());
}

}  // namespace

// The settings dialog driven through "Configurazione generale" on a started data
// module with operator log-in: pending rows until OK or "Annulla" (also after a
// step that commits at once), files written only when changed, the cloud page
// opening, and the operators page (last administrator, administrative operator).
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "DMClt.h"
#include "SettingsDlgFixture.h"
#include "DMDialogs.h"
#include "ImpostazioniDlg.h"
#include "IniFile.h"
#include "LmError.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "PageGenerale.h"
#include "PageOperatori.h"
#include "PagePassword.h"
#include "PasswordHash.h"
#include "RegisterSettingsDialog.h"
#include "SettingsRules.h"
#include "SqlDataSet.h"
#include "DataSetModel.h"

namespace {

using settingstest::SettingsDlg;

// Drives the settings dialog through run(), which hands each test the open dialog, and compares
// what the controls and datasets show with what committed() reads from the configuration database.
// While the dialog is open the data module's datasets post without committing, so OK or "Annulla"
// decides the fate of the rows. Dialogs and questions are answered from queues or hooks filled
// before the click that raises them. Values needed after closing are copied out of the callback,
// and hooks set on shared objects are taken off again at the end.
TEST_F(SettingsDlg, PostedRowsWaitForOkOrAnnulla) {
  EXPECT_TRUE(dm->IBImpCont->commitOnPost());
  run([&](TImpostazioniDlg& d) {
    EXPECT_EQ(d.PageControl1->count(), 17);
    EXPECT_EQ(d.PageControl1->tabText(13), "Operatori e tipologie");
    EXPECT_EQ(d.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(dm->IBImpCont->commitOnPost());
    tickSuddConti(d);
    EXPECT_EQ(committed("select NO_SUDDCONTI from IMP_CONTAB"), "1");  // posted, not committed
    d.BtnCancel->click();
  });
  EXPECT_TRUE(dm->IBImpCont->commitOnPost());
  EXPECT_EQ(committed("select NO_SUDDCONTI from IMP_CONTAB"), "1");
  // Reopening reads the row again instead of trusting the buffer. A tick that was posted and
  // merely left pending would still read 0 here; the 1 shows that it was rolled back.
  dm->IBImpCont->close();
  dm->IBImpCont->open();
  EXPECT_EQ(dm->IBImpCont->fieldByName("NO_SUDDCONTI").asInteger(), 1);  // dropped for this workstation too

  run([&](TImpostazioniDlg& d) {
    // The same tick again, this time closed with OK: the committed value goes from 1 to 0.
    tickSuddConti(d);
    d.BtnOk->click();
  });
  EXPECT_EQ(committed("select NO_SUDDCONTI from IMP_CONTAB"), "0");
}

// A row refused silently (its rule has already spoken) changes page and
// closes with no error box.
TEST_F(SettingsDlg, SilentRefusalShowsNoErrorBox) {
  dm->IBImpCont->beforePost = [](ds::DataSet&) { throw ds::Abort(); };
  run([&](TImpostazioniDlg& d) {
    // Drops whatever was shown while the dialog opened, so that the final check sees just the
    // messages of the steps below.
    prompter.clear();
    d.PageControl1->setCurrentIndex(settingsdlg::pgOperatori);
    d.PageOperatori->CheckSuddConti->click();
    // The click left the row being edited, so leaving the page has to post it and meets the
    // refusal; OK then meets it a second time.
    d.PageControl1->setCurrentIndex(settingsdlg::pgAnagrafiche);
    d.BtnOk->click();
  });
  // The hook sits on the data module's dataset, not on the dialog, so closing the dialog does not
  // remove it.
  dm->IBImpCont->beforePost = nullptr;
  EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" | ").toStdString();
}

// Opening the password page adds the row of section 14 and commits it at once. The tick posted
// earlier goes along with that commit, which is why "Annulla" afterwards can no longer take it
// back.
TEST_F(SettingsDlg, PasswordPageCommitsItsRowAndWhatWasPostedBefore) {
  run([&](TImpostazioniDlg& d) {
    tickSuddConti(d);
    d.PageControl1->setCurrentIndex(settingsdlg::pgPassword);
    // Description and active flag are read as one string, so the closing 0 means that the new
    // section starts inactive.
    EXPECT_EQ(committed("select DESCRIZIONE || ATTIVA from PWD where SEZIONE = 14"), "Elenco incassi del giorno0")
        << promptTexts();
    d.BtnCancel->click();
  });
  EXPECT_EQ(committed("select NO_SUDDCONTI from IMP_CONTAB"), "0");
  // Exactly one row: the section is not added twice.
  EXPECT_EQ(committed("select count(*) from PWD where SEZIONE = 14"), "1");
}

// Three sections cover the three cases: 14 gets a new password, 3 has its password emptied, 40 is
// left alone. The first must end up as a hash, the second empty, the third exactly as it was.
TEST_F(SettingsDlg, SectionPasswordsStoredAsHashAndNeverShown) {
  // Section 3 starts with a password, so that emptying it below is a real change.
  exec("update PWD set PWD = 'vecchia', ATTIVA = '0' where SEZIONE = 3");
  exec("delete from PWD where SEZIONE = 40");
  exec("insert into PWD (SEZIONE, DESCRIZIONE, PWD, ATTIVA) values (40, 'Prova', 'Chiave5', '1')");
  // Finds the cell by moving the model's current row until SEZIONE matches, so the dataset is left
  // standing on the row found. An invalid index means that the section is not listed.
  auto cell = [](TPwdModel& m, int sezione, int role) {
    ds::DataSet* d = m.dataSet();
    for (int r = 0; r < m.rowCount(); ++r) {
      m.setCurrentRow(r);
      if (d->fieldByName("SEZIONE").asInteger() == sezione) return m.index(r, m.columnOf("PWD"));
    }
    return QModelIndex();
  };
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgPassword);
    TPwdModel& m = *d.PagePassword->ModelPwd;
    const QModelIndex p5 = cell(m, 40, Qt::DisplayRole);
    ASSERT_TRUE(p5.isValid());
    // A stored password shows as the mask, and the edit value is empty, so the editor opens blank
    // and neither role gives the text away.
    EXPECT_EQ(m.data(p5).toString(), TPwdModel::kMask);
    EXPECT_EQ(m.data(p5, Qt::EditRole).toString(), "");
    EXPECT_EQ(m.data(cell(m, 14, Qt::DisplayRole)).toString(), "");  // none set
    EXPECT_TRUE(m.setData(cell(m, 14, Qt::EditRole), "Incassi14"));
    // The mask appears as soon as the password is set, before OK.
    EXPECT_EQ(m.data(cell(m, 14, Qt::DisplayRole)).toString(), TPwdModel::kMask);
    EXPECT_TRUE(m.setData(cell(m, 3, Qt::EditRole), ""));  // empty: no password
    d.BtnOk->click();
  });
  const QString s14 = committed("select PWD from PWD where SEZIONE = 14");
  EXPECT_TRUE(IsPasswordHash(s14));
  EXPECT_TRUE(FilePasswordMatches("Incassi14", s14));
  EXPECT_FALSE(FilePasswordMatches("incassi14", s14));  // case counts for sections
  EXPECT_EQ(committed("select coalesce(PWD, '') from PWD where SEZIONE = 3"), "");
  EXPECT_EQ(committed("select PWD from PWD where SEZIONE = 40"), "Chiave5");  // untouched: kept
}

// Takes the list of data files through modify, add, refused add, cancelled add and delete in one
// dialog session, then checks that OK commits the outcome as a whole.
TEST_F(SettingsDlg, DataFileRowsThroughTheDatabaseDialog) {
  const QString f1 = pattest::newFile(), f2 = pattest::newFile();
  listFiles({f1});
  const QString oldHash = FilePasswordHash("Vecchia");
  exec("update DB set FINACTIVE = '1', PWDFILE = '" + oldHash + "'");
  // Closed so that the next opening reads the row as the statement above left it, inactive and
  // with the old hash.
  dm->IBSQLDB->close();
  // The database dialog's stand-in: records what it was shown, answers with the next entry.
  QList<TDatabaseDlgData> answers, seen;
  DMDialogs().OpenDatabase = [&](TDatabaseDlgData& data) {
    seen << data;
    // An empty queue counts as Cancel; the cancelled add further down relies on this.
    if (answers.isEmpty()) return false;
    data = answers.takeFirst();
    return true;
  };
  auto answer = [&](const QString& file, const QString& pwdfile) {
    TDatabaseDlgData a;
    a.file = file;
    a.user = "SYSDBA";
    a.pwd = "masterkey";
    a.pwdfile = pwdfile;
    answers << a;
  };
  bool reOpen = false;
  run([&](TImpostazioniDlg& d) {
    TPageGenerale& g = *d.PageGenerale;
    ds::SqlDataSet* db = dm->IBSQLDB;
    ASSERT_EQ(g.ModelDb->rowCount(), 1);
    // The flag is down on opening and goes up with the first change to a row, telling the caller
    // to reopen the patient data.
    EXPECT_FALSE(d.reOpendataset);
    // Modify: the stored file password is not shown; left empty it stays; the row becomes active.
    answer(f1, "");
    g.SpeedButtonModClick();
    EXPECT_EQ(seen.last().pwdfile, "");
    EXPECT_EQ(seen.last().file, f1);
    EXPECT_EQ(db->fieldByName("FINACTIVE").asString(), "0");
    EXPECT_EQ(db->fieldByName("PWDFILE").asString(), oldHash);
    EXPECT_TRUE(d.reOpendataset);
    // Add a second file with an access password: stored as its hash.
    answer(f2, "Chiave2");
    g.SpeedButtonAddClick();
    ASSERT_EQ(g.ModelDb->rowCount(), 2);
    EXPECT_EQ(seen.last().user, "SYSDBA");
    EXPECT_TRUE(DataFilePasswordMatches("CHIAVE2", db->fieldByName("PWDFILE").asString()));  // letter case aside
    // A file that is not a patient data file is refused, nothing added.
    answer(configPath(), "");
    g.SpeedButtonAddClick();
    EXPECT_TRUE(shown(QString::fromUtf8("il file non è un file pazienti")));
    EXPECT_EQ(g.ModelDb->rowCount(), 2);
    // Cancel in the database dialog changes nothing.
    g.SpeedButtonAddClick();
    EXPECT_EQ(g.ModelDb->rowCount(), 2);
    // Delete: the entry goes, the file stays.
    ASSERT_TRUE(db->locate("FILEDB", f1));
    prompter.answer(ui::Button::Yes);
    g.SpeedButtonDelClick();
    EXPECT_EQ(g.ModelDb->rowCount(), 1);
    // The committed row is still the one from before the dialog; the added and the deleted entry
    // are both pending.
    EXPECT_EQ(committed("select count(*) from DB"), "1");  // nothing committed yet
    d.BtnOk->click();
    // Copied out because the dialog is not available once run() returns.
    reOpen = d.reOpendataset;
  });
  EXPECT_TRUE(reOpen);
  EXPECT_TRUE(QFile::exists(f1));
  // One row in and one row out leave the count at 1, so it is the file name that shows both
  // changes arrived.
  EXPECT_EQ(committed("select FILEDB from DB"), f2);
  EXPECT_TRUE(DataFilePasswordMatches("Chiave2", committed("select PWDFILE from DB")));
  // The hook refers to local lists of this test and must not stay behind after it.
  DMDialogs().OpenDatabase = nullptr;
}

TEST_F(SettingsDlg, FilesWrittenOnlyWhenChanged) {
  const QString sensori = bin + "/sensori.ini";
  // The default "none" tells a missing entry from a stored one, so a key written needlessly with
  // its default value would be noticed.
  const QString before = settings::IniFile(bin + "/config.ini").ReadString("ordine operatori", "ordine", "none");
  run([&](TImpostazioniDlg& d) { d.BtnOk->click(); });
  EXPECT_FALSE(QFile::exists(sensori));
  EXPECT_EQ(settings::IniFile(bin + "/config.ini").ReadString("ordine operatori", "ordine", "none"), before);
  EXPECT_FALSE(shown("prossimo riavvio"));

  run([&](TImpostazioniDlg& d) {
    d.PageOperatori->ComboOrdinaOp->setCurrentIndex(2);
    d.EditDpi->setValue(300);
    d.CheckImgClinica->setChecked(false);
    d.BtnOk->click();
  });
  // Three settings in two files changed, yet the restart notice appears once.
  EXPECT_EQ(prompter.texts().filter("prossimo riavvio").size(), 1);
  settings::IniFile cfg(bin + "/config.ini"), sens(sensori);
  EXPECT_EQ(cfg.ReadInteger("ordine operatori", "ordine"), 2);
  EXPECT_FALSE(cfg.ReadBool("Immagini", "Clinica", true));
  EXPECT_EQ(sens.ReadInteger("Scanner", "Dpi"), 300);
  EXPECT_FALSE(sens.ValueExists("Video", "Type"));  // unchanged from its default

  // "Annulla" writes nothing.
  run([&](TImpostazioniDlg& d) {
    // Index 1 differs from the stored 2, so a write on "Annulla" would show up below.
    d.PageOperatori->ComboOrdinaOp->setCurrentIndex(1);
    d.BtnCancel->click();
  });
  EXPECT_EQ(settings::IniFile(bin + "/config.ini").ReadInteger("ordine operatori", "ordine"), 2);
}

// The second argument of run() names the action that opens the dialog. The page is read while the
// dialog is up, and the initial -1 would show that the callback never ran.
TEST_F(SettingsDlg, CloudCommandOpensOnPage12) {
  int page = -1;
  run([&](TImpostazioniDlg& d) {
    page = d.PageControl1->currentIndex();
    d.BtnCancel->click();
  }, "ActionCloudConfigura");
  EXPECT_EQ(page, 12);
}

// AA is the administrator and BB a plain operator. The page must refuse to delete AA, refuse
// economic settings to BB once marked administrative, and still let BB be deleted.
TEST_F(SettingsDlg, OperatorsPageRules) {
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgOperatori);
    TPageOperatori& p = *d.PageOperatori;
    EXPECT_EQ(p.ModelOp->rowCount(), 2);
    ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "AA"));
    // The Yes is ready in advance, so the refusal cannot come from an unanswered confirmation.
    prompter.answer(ui::Button::Yes);
    EXPECT_THROW(p.SpeedButton2Click(0), lm::Error);  // the only active administrator
    EXPECT_TRUE(dm->IBDSOperatori->locate("SIGLA", "AA"));

    ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "BB"));
    dm->IBDSOperatori->edit();
    // The value 1 makes BB an administrative operator, which the handler below checks before it
    // opens anything.
    dm->IBDSOperatori->fieldByName("OP_NO_CLINICO").setAsInteger(1);
    dm->IBDSOperatori->post();
    try {
      p.SpeedButton9Click();
      ADD_FAILURE() << "economic settings of an administrative operator opened";
    } catch (const lm::Error& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), "Operatare amministrativo. Percentuali non impostabili");
    }
    prompter.answer(ui::Button::Yes);
    p.SpeedButton2Click(0);  // BB is no administrator
    EXPECT_EQ(p.ModelOp->rowCount(), 1);
    d.BtnOk->click();
  });
  // The filter leaves out rows whose OP_NO_CLINICO is -1, so a deleted operator need not be
  // physically gone for the count to be right.
  EXPECT_EQ(committed("select count(*) from OPERATORI where OP_NO_CLINICO > -1"), "1");
  EXPECT_EQ(committed("select SIGLA from OPERATORI where OP_NO_CLINICO > -1"), "AA");
}

}  // namespace

namespace {

// Chooses another configuration database twice: first for this run, where closing the dialog goes
// back to the one in config.ini, then for good, where config.ini takes the new name even though
// the dialog is cancelled.
TEST_F(SettingsDlg, ConfigurationDatabaseChoiceKeptOrNot) {
  const QString other = bin + "/database/ALTRA.GDB";
  ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), other));
  // QFile::copy carries the source's permissions over, so the copy is made writable explicitly.
  QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
  cfgtest::Conn(other).exec("delete from POSTAZIONI");
  // A single workstation ZZ marks this database, so the check on the list shows which file is
  // really open.
  cfgtest::Conn(other).exec("insert into POSTAZIONI (SIGLA, DESCRIZIONE) values ('ZZ', 'Altra')");
  const QString patient = pattest::newFile();
  // Served in order: the patient file for the refused choice, then the real configuration
  // database.
  QStringList files{patient, other};
  DMDialogs().OpenDatabase = [&](TDatabaseDlgData& data) {
    EXPECT_TRUE(data.hideLoginBoxes);
    data.host.clear();
    data.file = files.takeFirst();
    return true;
  };
  const QString before = settings::IniFile(bin + "/config.ini").ReadString("Database", "File");
  bool reOpenconfig = false;
  run([&](TImpostazioniDlg& d) {
    TPageGenerale& g = *d.PageGenerale;
    g.SpeedButtonDbConfClick();  // a patient data file
    EXPECT_TRUE(shown(QString::fromUtf8("il file non è un file di configurazione")));
    EXPECT_FALSE(d.reOpenconfig);
    prompter.answer(ui::Button::No);  // for this run only
    g.SpeedButtonDbConfClick();
    EXPECT_TRUE(d.reOpenconfig);
    EXPECT_EQ(d.EditDbConfig->text(), other);
    EXPECT_EQ(dm->IBDatabaseConfig->databaseName(), other);
    ASSERT_EQ(g.ModelPost->rowCount(), 1);
    EXPECT_EQ(dm->IBPost->fieldByName("SIGLA").asString().trimmed(), "ZZ");
    reOpenconfig = d.reOpenconfig;
    prompter.answerText("anna");  // the log-in of the reopened configuration
    d.BtnCancel->click();
  });
  EXPECT_TRUE(reOpenconfig);
  EXPECT_EQ(settings::IniFile(bin + "/config.ini").ReadString("Database", "File"), before);
  // Closing the dialog starts the data module again on the stored configuration; the name can be
  // compared once that start has finished.
  waitForStartup(*dm);
  EXPECT_NE(dm->IBDatabaseConfig->databaseName(), other);  // back to the one of config.ini

  files = QStringList{other};
  run([&](TImpostazioniDlg& d) {
    prompter.answer(ui::Button::Yes);  // for good
    d.PageGenerale->SpeedButtonDbConfClick();
    // A choice kept for good leaves nothing to restore on closing, so the flag stays down.
    EXPECT_FALSE(d.reOpenconfig);
    d.BtnCancel->click();
  });
  EXPECT_EQ(settings::IniFile(bin + "/config.ini").ReadString("Database", "File"), other);
  DMDialogs().OpenDatabase = nullptr;
}

}  // namespace

namespace {

TEST_F(SettingsDlg, RegistryValuesAndCephalometricButton) {
  // Each call opens the key afresh, so the checks read what is stored and not what an earlier
  // object may still hold.
  auto key = [] {
    auto r = std::make_unique<settings::UserRegistry>();
    EXPECT_TRUE(r->OpenKey(QString::fromLatin1(settingsdlg::kLumetraKey), true));
    return r;
  };
  key()->WriteBool("LiveUpdate", false);
  key()->WriteInteger("Apri Immagini", 1);
  run([&](TImpostazioniDlg& d) {
    // isVisibleTo asks whether the button would show if the dialog did, so the answer does not
    // depend on which page is in front.
    EXPECT_FALSE(d.ButtonTracelon->isVisibleTo(&d));  // the key is missing
    // The box shows the opposite of the stored value: false gives a ticked box, and unticking it
    // below writes true.
    EXPECT_TRUE(d.CheckLiveUpdate->isChecked());
    EXPECT_EQ(d.ComboApriImmagini->currentIndex(), 1);
    d.CheckLiveUpdate->click();  // written at once
    EXPECT_TRUE(key()->ReadBool("LiveUpdate"));
    d.BtnCancel->click();
  });
  // Creating the key, with no value in it, is enough for the button to appear.
  settings::UserRegistry().OpenKey(QString::fromLatin1(settingsdlg::kTracelonKey), true);
  run([&](TImpostazioniDlg& d) {
    EXPECT_TRUE(d.ButtonTracelon->isVisibleTo(&d));
    EXPECT_FALSE(d.CheckLiveUpdate->isChecked());
    d.BtnCancel->click();
  });
}

}  // namespace

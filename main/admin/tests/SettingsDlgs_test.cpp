// The settings windows on a started data module: an operator's percentages
// and fixed amounts (copy, paste, either separator), his own data files (a
// new file from the template, delete keeps the file), log deletion, the
// numbering dialogs, the cephalometric mode, fiscal headings and the print
// options.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>

#include "DMClt.h"
#include "OperatorFixture.h"
#include "CodeSettingsDlgs.h"
#include "DatabaseDlg.h"
#include "NumberingDlgs.h"
#include "OperatorFilesDlgs.h"
#include "OperatorSettingsDlgs.h"
#include "PrintFrames.h"
#include "DMMain.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// Each test starts from the same small set: treatment types I1 and I2, and operators AA, BB and
// CC, of whom only anna has OP_ADMIN. The tables are emptied first, so the row numbers and counts
// in the tests can be literal.
class SettingsDlgs : public optest::OperatorFixture {
protected:
  TOperatorData data() {
    return OperatorDataOf(*dm);
  }
  void SetUp() override {
    OperatorFixture::SetUp();
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    exec("delete from TIPOLOGIE");
    exec("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('I1', 'Igiene')");
    exec("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('I2', 'Impianti')");
    addOperator("AA", "anna", {"OP_ADMIN"});
    addOperator("BB", "bruno");
    addOperator("CC", "carla");
    start("anna");
    // Closing and reopening makes the dataset read its rows again from the table refilled above.
    dm->IBDSOperatori->close();
    dm->IBDSOperatori->open();
  }
  // Reads through a connection of its own, so it sees only what a dialog has committed; a change
  // that is merely posted does not show up here. Trimming takes off the padding of fixed-width
  // columns.
  QString cfgValue(const QString& sql) { return cfgtest::Conn(configPath()).scalar(sql).toString().trimmed(); }
  // Built anew on each call, so a check never relies on an object made before the dialog wrote its
  // settings.
  settings::IniFile config() { return settings::IniFile(bin + "/config.ini"); }
  // As the settings dialog's shared transaction sees it (posted, not yet committed).
  QString sharedValue(const QString& sql) {
    // The query runs inside the dialogs' own transaction, which may not be active at this moment.
    dm->IBTransactionConfig->startIfNeeded();
    db::Query q(dm->IBDatabaseConfig, dm->IBTransactionConfig);
    q.setSQL(sql);
    return q.scalar().toString().trimmed();
  }
};

TEST_F(SettingsDlgs, PercentagesAndFixedAmountsPerOperator) {
  TOperatoriPercentualiDlg d(data(), dm->IBDSTipologie);
  // Set before FormShow, which takes it as the operator to open on.
  d.curOp = "BB";
  d.FormShow();
  ASSERT_EQ(d.CurrentOperator(), "BB");
  // One row for each treatment type of the fixture: row 0 is I1, row 1 is I2, and column 2 holds
  // the percentage.
  ASSERT_EQ(d.cxGridPerc->rowCount(), 2);
  d.cxGridPerc->item(0, 2)->setText("0");
  d.cxGridPerc->item(1, 2)->setText("-1");
  d.SelectOperator("CC");  // saves BB's first
  // I1 was given 0 and I2 was given -1, yet only I2 has a line: a zero is not stored, while -1 is
  // a value of its own.
  EXPECT_EQ(config().ReadSectionValues("BB"), QStringList({"I2=-1"}));
  d.cxGridPerc->item(0, 2)->setText("40");
  d.SelectOperator("BB");
  d.Copia();
  EXPECT_TRUE(d.ButtonIncolla->isEnabled());
  d.SelectOperator("CC");
  d.Incolla();
  // CC had 40 on I1, saved when the selection moved to BB. Pasting replaces the whole set instead
  // of merging it, so the 40 is gone, and the result is in the file without a further change of
  // operator.
  EXPECT_EQ(config().ReadSectionValues("CC"), QStringList({"I2=-1"}));
  EXPECT_EQ(d.cxGridPerc->item(1, 2)->text(), "-1");

  d.SetFixedMode(true);
  d.ButtonAddFisso->click();
  d.cxGridFissi->item(0, 0)->setText("IG01");
  // Typed with a point on purpose: the amount is stored and shown again as 12,50, with a comma and
  // two decimals.
  d.cxGridFissi->item(0, 1)->setText("12.5");
  d.SetFixedMode(false);  // saves the amounts of the mode left
  EXPECT_EQ(cfgValue("select PREZZI_PREST from OPERATORI where SIGLA = 'CC'"), "IG01=12,50");
  d.SetFixedMode(true);
  EXPECT_EQ(d.cxGridFissi->item(0, 1)->text(), "12,50");
  // The answer is queued before the call, because Svuota asks for confirmation while it runs.
  prompter.answer(ui::Button::Yes);
  d.Svuota();
  // 'vuoto' can only come from a null column, so emptying has to write null and not an empty
  // string.
  EXPECT_EQ(cfgValue("select coalesce(PREZZI_PREST, 'vuoto') from OPERATORI where SIGLA = 'CC'"), "vuoto");
}

TEST_F(SettingsDlgs, TreatmentTypeCaptionsUpperCaseCodeAndFont) {
  dm->IBDSTipologie->close();
  dm->IBDSTipologie->open();
  // The dialog works on the dataset's current record, so the new row is opened here and the dialog
  // fills it in.
  dm->IBDSTipologie->append();
  TTipologieDlg d(dm->IBDSTipologie);
  d.show();
  EXPECT_EQ(d.windowTitle(), LoadLocalizedString(47331));
  d.EditSigla->setText("or");
  // setText does not emit textEdited in Qt; the signal is sent by hand to run the handler that a
  // typing user would trigger.
  emit d.EditSigla->textEdited("or");
  EXPECT_EQ(d.EditSigla->text(), "OR");
  d.EditNome->setText("Ortodonzia");
  emit d.EditNome->textEdited("Ortodonzia");
  QFont f("Arial", 11);
  f.setBold(true);
  d.ColorFont->SetFont(f);
  d.done(QDialog::Accepted);
  // The font is kept as one comma-separated text that starts with family and size, here Arial and
  // 11. The value is already committed once done() returns.
  EXPECT_EQ(cfgValue("select DESCRIZIONE || '|' || FONT from TIPOLOGIE where SIGLA = 'OR'"), "Ortodonzia|Arial,11,1000,clWindowText");
  // A font text that does not parse leaves the sample as designed.
  exec("update TIPOLOGIE set FONT = 'rotto' where SIGLA = 'OR'");
  // The row was changed outside this dataset, which has to be reopened to pick up the new FONT.
  dm->IBDSTipologie->close();
  dm->IBDSTipologie->open();
  ASSERT_TRUE(dm->IBDSTipologie->locate("SIGLA", "OR"));
  TTipologieDlg again(dm->IBDSTipologie);
  // Taken before Load, so the comparison shows whether the unreadable text altered anything.
  const QFont designed = again.SampleFont->font();
  again.ColorFont->Load();
  EXPECT_EQ(again.SampleFont->font(), designed);
}

TEST_F(SettingsDlgs, AdministrativeOperatorHasNoPercentages) {
  exec("update OPERATORI set OP_NO_CLINICO = 1 where SIGLA = 'BB'");
  dm->IBDSOperatori->close();
  dm->IBDSOperatori->open();
  ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "BB"));
  TOperatoriDlg d(data());
  bool opened = false;
  // Stands in for opening the percentages window and records whether the button got that far.
  d.OpenPercentuali = [&](const QString&) { opened = true; };
  d.ButtonPerc->click();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(shown("Operatare amministrativo. Percentuali non impostabili"));
}

TEST_F(SettingsDlgs, OperatorDataFilesNewFromTheTemplateAndDeleteKeepsTheFile) {
  const QString file = tmp.file("bruno.gdb");
  {
    TOpdatabaseDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBSQLDB, "BB", "Operatore BB");
    QString pwdFor;
    // These three hooks replace the file chooser, the password step and the check for a file in
    // use, so the button runs without further windows. FileBusy reports only names ending in
    // busy.gdb, which lets the first file through and stops the second.
    d.ChooseNewFile = [&] { return file; };
    d.ImpostaPwd = [&](const QString& f) { pwdFor = f; };
    d.FileBusy = [&](const QString& f) { return f.endsWith("busy.gdb"); };
    d.ButtonNewClick();
    EXPECT_EQ(pwdFor, file);
    ASSERT_TRUE(QFile::exists(file));
    // Read through the shared transaction because the row is posted but not committed while the
    // dialog is open.
    EXPECT_EQ(sharedValue("select FILEDB || '|' || VISTA || '|' || UID || '|' || LOGINPROMPT from DB where VISTA = 'BB'"),
              file + "|BB|SYSDBA|0");
    {
      db::Database check;
      check.setDatabaseName(file);
      check.setParams({"user_name=SYSDBA", "password=x"});
      check.open();
      // Opening the file and finding this table shows that it is a working copy of the template,
      // not just an empty file.
      EXPECT_TRUE(check.tableExists("ANAGRAFICA"));
    }
    // A file open elsewhere is never copied over.
    d.ChooseNewFile = [&] { return tmp.file("busy.gdb"); };
    d.ButtonNewClick();
    EXPECT_FALSE(QFile::exists(tmp.file("busy.gdb")));
    // An existing database, added through the connection dialog.
    d.RunConnectionDlg = [&](TOpenDatabaseDlg& c) {
      EXPECT_EQ(c.EditUt->text(), "SYSDBA");
      c.SetRadioIndex(1);
      c.EditFile->setText("/srv/altro.gdb");
      return true;
    };
    d.ButtonAddClick();
    // The created file and altro.gdb make two; the busy file added no row.
    EXPECT_EQ(dm->IBSQLDB->recordCount(), 2);
    prompter.answer(ui::Button::Yes);
    // Deletion acts on the current record, so the cursor is moved to the created file first.
    ASSERT_TRUE(dm->IBSQLDB->locate("FILEDB", file));
    d.ButtonDelClick();
    EXPECT_EQ(sharedValue("select count(*) from DB where VISTA = 'BB'"), "1");
    EXPECT_TRUE(QFile::exists(file));
  }
  EXPECT_EQ(dm->IBSQLDB->paramByName("vista").value().toString(), "0");  // back on the practice's list
}

TEST_F(SettingsDlgs, LogOlderThanTheChosenPeriodIsDeleted) {
  const QDate today = QDate::currentDate();
  // The three rows are 13 months, 8 months and 0 days old, so each period tried below has a
  // different set to delete. Their IDs lie above 9000 to tell them from other log rows.
  exec(QString("insert into LOG (ID, DATA, DESCR, ESITO) values (9001, '%1', 'vecchio', '1')").arg(today.addMonths(-13).toString(Qt::ISODate)));
  exec(QString("insert into LOG (ID, DATA, DESCR, ESITO) values (9002, '%1', 'medio', '0')").arg(today.addMonths(-8).toString(Qt::ISODate)));
  exec(QString("insert into LOG (ID, DATA, DESCR, ESITO) values (9003, '%1', 'nuovo', '1')").arg(today.toString(Qt::ISODate)));
  TLogDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig);
  ASSERT_TRUE(d.IBLog->locate("ID", 9002));
  // ESITO_TXT is the readable form of ESITO: the stored '0' of this row shows as KO.
  EXPECT_EQ(d.IBLog->fieldByName("ESITO_TXT").asString(), "KO");
  prompter.answer(ui::Button::Yes);
  d.ButtonCancellaClick();
  // With the period offered at first only the row of 13 months goes, so its limit lies between 8
  // and 13 months.
  EXPECT_EQ(cfgValue("select list(ID) from LOG where ID > 9000"), "9002,9003");
  d.ComboPeriodo->setCurrentIndex(1);
  prompter.answer(ui::Button::Yes);
  d.ButtonCancellaClick();
  // The second choice is shorter: it also takes the row of 8 months and leaves today's.
  EXPECT_EQ(cfgValue("select list(ID) from LOG where ID > 9000"), "9003");
  EXPECT_TRUE(shown("Operazione terminata"));
}

TEST_F(SettingsDlgs, NumberingDialogsAndCephalometricMode) {
  {
    TCodPersImpDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBIMP_CLIN);
    d.RadioNumerico->setChecked(true);
    d.EditProgressivo->setText("120");
    d.EditApice->setText("P-");
    d.BtnOk->click();
  }
  // Two columns joined: mode 1 for the numeric choice, followed by the counter 120.
  EXPECT_EQ(cfgValue("select MOD_COD_PERS || PROGRESSIVO_COD_PERS from IMP_CLINICA"), "1120");
  // The prefix is kept in config.ini, unlike the mode and the counter, which are in IMP_CLINICA.
  EXPECT_EQ(config().ReadString("codpers", "apice"), "P-");
  {
    TCodPersImpDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBIMP_CLIN);
    EXPECT_TRUE(d.RadioNumerico->isChecked());
    EXPECT_EQ(d.EditProgressivo->text(), "120");
    // Text that is not a number must not reach the counter; the 120 saved before has to survive
    // OK.
    d.EditProgressivo->setText("abc");
    d.BtnOk->click();
  }
  EXPECT_EQ(cfgValue("select PROGRESSIVO_COD_PERS from IMP_CLINICA"), "120");

  exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, APICE) values ('H1', 'Studio', '')");
  {
    TImpApiceFattureDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBIntestazioni, &FatturazioneNoAnno);
    EXPECT_TRUE(d.RadioAnno->isChecked());
    d.RadioNoAnno->setChecked(true);
    // The year is passed in, so the expected suffix does not depend on the day the test runs.
    d.Save(2031);
  }
  EXPECT_TRUE(FatturazioneNoAnno);
  EXPECT_TRUE(config().ReadBool("Fatturazione", "NoAnno"));
  EXPECT_EQ(cfgValue("select coalesce(APICE, '') from INTESTAZIONI where SIGLA = 'H1'"), "");
  {
    TImpApiceFattureDlg d(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBIntestazioni, &FatturazioneNoAnno);
    EXPECT_TRUE(d.RadioNoAnno->isChecked());
    d.RadioAnno->setChecked(true);
    d.Save(2031);
  }
  EXPECT_EQ(cfgValue("select APICE from INTESTAZIONI where SIGLA = 'H1'"), "/2031");
  EXPECT_TRUE(FatturazioneNoAnno);  // choosing the year does not clear the flag

  exec("update IMP_CLINICA set SUPPORTOTL = null");
  // Closed on purpose: the dialog has to open the dataset itself and, as checked at the end, leave
  // it closed again.
  dm->IBIMP_CLIN->close();
  {
    TTLSupportDlg d(dm->IBIMP_CLIN);
    // Merely creating the dialog turns the null into a committed 0.
    EXPECT_EQ(cfgValue("select SUPPORTOTL from IMP_CLINICA"), "0");
    d.ComboSupporto->setCurrentIndex(1);  // "in modalità Finestra"
    d.done(QDialog::Accepted);
  }
  // The stored value is not the combo index: index 1 is saved as 2.
  EXPECT_EQ(cfgValue("select SUPPORTOTL from IMP_CLINICA"), "2");
  EXPECT_FALSE(dm->IBIMP_CLIN->active());
}

TEST_F(SettingsDlgs, FiscalHeadingOperatorOnlyPastTheFirstAndPrintOptions) {
  exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('H1', 'Studio')");
  exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('H2', 'Dott. Bruno')");
  dm->IBIntestazioni->close();
  dm->IBIntestazioni->open();
  {
    TIntestazioniDlg d(dm->IBIntestazioni, dm->IBDSOperatori, {"Fattura"});
    // After opening, the dataset stands on its first heading, for which no operator can be chosen.
    EXPECT_FALSE(d.ComboOp->isEnabled());
  }
  dm->IBIntestazioni->last();
  {
    TIntestazioniDlg d(dm->IBIntestazioni, dm->IBDSOperatori, {"Fattura", "Fattura2"});
    EXPECT_TRUE(d.ComboOp->isEnabled());
    // Two reports were passed, so the list has one entry more than the names given, and index 2 is
    // Fattura2.
    EXPECT_EQ(d.ComboReport->count(), 3);
    d.ComboOp->setCurrentIndex(d.ComboOp->findData("BB"));
    d.ComboReport->setCurrentIndex(2);
    d.done(QDialog::Accepted);
  }
  EXPECT_EQ(cfgValue("select OP || NOME_REPORT from INTESTAZIONI where SIGLA = 'H2'"), "BBFattura2");

  // The invoice panel: checked by default and nothing written until clicked.
  dm->IBImpCont->open();
  exec("update IMP_CONTAB set SCONTABOLLO = null");
  dm->IBImpCont->close();
  dm->IBImpCont->open();
  {
    TFrameImpFattFr f(dm->IBImpCont, dm->IBModuliDef, dm->IBIntestazioni);
    f.Localize();
    ASSERT_TRUE(dm->IBModuliDef->locate("MODULO", 1));
    auto* model = f.cxGridListinoDef->model();
    const int col = 1;  // "Descrizione per fatture d'acconto"
    // On a 1366x768 screen the page shows every module and the column's caption whole.
    f.resize(900, 560);
    f.show();
    // Lets the pending show and layout events run; before that the sizes measured below would not
    // be the real ones.
    QCoreApplication::processEvents();
    QTableView* t = f.cxGridListinoDef;
    EXPECT_GE(t->horizontalHeader()->sectionSize(col), t->horizontalHeader()->sectionSizeHint(col));
    // The header length is the height of all rows together, so this holds only if no vertical
    // scrolling is needed.
    EXPECT_GE(t->viewport()->height(), t->verticalHeader()->length());
    // recNo counts from 1 and model rows from 0. The edit is committed by setData itself, as the
    // next check reads it through another connection.
    EXPECT_TRUE(model->setData(model->index(dm->IBModuliDef->recNo() - 1, col), "Acconto cure"));
    EXPECT_EQ(cfgValue("select DESCRFTACC from LISTINODEF where MODULO = 1"), "Acconto cure");
    EXPECT_TRUE(f.CheckCloseFattura->isChecked());
    settings::UserRegistry r;
    EXPECT_FALSE(r.OpenKeyReadOnly(kPrintKey) && r.ValueExists("closefattura"));
    f.CheckCloseFattura->click();
    // The default passed is true, so only a stored false satisfies the last condition.
    EXPECT_TRUE(r.OpenKeyReadOnly(kPrintKey) && r.ValueExists("closefattura") && !r.ReadBool("closefattura", true));
  }
  // The null set above has become 0 through the use of the frame.
  EXPECT_EQ(cfgValue("select SCONTABOLLO from IMP_CONTAB"), "0");
  {
    // The frame also works without a module list. Its box now starts unchecked because the click
    // on the first frame was stored in the registry.
    TFrameImpFattFr f(dm->IBImpCont, nullptr, dm->IBIntestazioni);
    f.Localize();
    EXPECT_FALSE(f.CheckCloseFattura->isChecked());
  }
  // The quote panel: an editor that changes nothing leaves the row as it is.
  {
    TFrameImpPrevFrm p(dm->IBImpCont, dm->IBIMP_CLIN);
    p.Localize();
    EXPECT_FALSE(p.CheckMemorizza->isChecked());
    p.CheckMemorizza->click();
    EXPECT_TRUE(config().ReadBool("preventivi", "memorizza"));
    p.EditRichText = [](QByteArray&) { return false; };
    p.ModificaTesto();
    // Browse means that no edit was left open on the record after the editor reported no change.
    EXPECT_EQ(dm->IBImpCont->state(), ds::State::Browse);
    p.EditRichText = [](QByteArray& rtf) {
      rtf = "{\\rtf1 Testo {\\b generale}\\par}";
      return true;
    };
    p.ModificaTesto();
    EXPECT_TRUE(p.RichTestoPredef->toPlainText().contains("Testo generale"));
  }
  // The letterhead preview follows the memo at once.
  {
    TimptestatahtmDlg h(dm->IBIntestazioni);
    h.Memo1->setPlainText("Studio <b>Rossi</b>");
    EXPECT_EQ(h.LabelPreview->text(), "Studio <b>Rossi</b>");
    EXPECT_EQ(h.LabelPreview->textFormat(), Qt::RichText);
    // Typing in the memo can leave the record in edit; cancelling drops that change before the
    // dialog goes away.
    if (dm->IBIntestazioni->isEditing()) dm->IBIntestazioni->cancel();
  }
}

}  // namespace

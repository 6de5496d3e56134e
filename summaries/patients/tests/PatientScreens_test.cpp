// The three patient screens in the real main window over listed data files: the
// registry's filtered SMS copy (and its stop), export and re-import through the
// "Contatti" menu without duplicates, the import question answered No; a recall
// edited from its row (cancelled: nothing committed); birthday letters in a PDF.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "../../tests/RiepScreensFixture.h"
#include "CompleanniFrm.h"
#include "DataModuleFixture.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "PatientScreens.h"
#include "PatientsFixture.h"
#include "PropertyGrid.h"
#include "Report.h"
#include "RiepAnFrm.h"
#include "Richiami.h"
#include "RichiamiFrm.h"
#include "VcardDlgs.h"
#include "UserRegistry.h"
#include "Window.h"

using namespace pattestlists;

namespace {

class PatientScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterPatientScreens();
    cfg("delete from OPERATORI");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('AA', 'Dott. Alfa', 0)");
  }
  void TearDown() override {
    forgetScreens({15, 16, 17});
    RiepScreensTest::TearDown();
  }
  void start() { RiepScreensTest::start(practiceFiles(), QDate(), QDate(), {"0", "1"}); }
};

}  // namespace

TEST_F(PatientScreensTest, RegistrySmsOfTheFilteredRowsAndItsStop) {
  start();
  auto* s = open<TRiepAnFrm>(17);
  ASSERT_TRUE(s);
  s->ComboBoxStato->setCurrentIndex(3);
  s->Avvia();
  ASSERT_EQ(s->list.dxMemData1.recordCount(), 6);
  QStringList got;
  ipc::Window sms(QStringLiteral("TAgSmsForm"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << r->text;
    return 0;
  });
  // a grid filter leaves the patients with a mobile number: their rows, in the grid's order
  s->CheckBox1->setChecked(true);
  s->CheckBox1Click();
  s->cxGrid1RiepAn->setColumnFilterText("TelCell", "non vuoto");
  const int shown = s->cxGrid1RiepAn->visibleRowCount();
  ASSERT_EQ(shown, 3);
  s->SpeedButtonSmsClick();
  s->SpeedButtonSmsClick();  // a second copy while one runs is ignored
  while (s->CopyRunning()) QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0], "Bianchi,Bruno,3332\r\nO'Neil,Carla,3333\r\nRossi,Ada,3331\r\n");
  EXPECT_EQ(s->KbmMemtbl1.recordCount(), 3);

  // stopped after the first row: the list holds that row, and says it is incomplete
  s->onRowCopied = [s](int step) {
    if (step == 0) s->TerminateThread();
  };
  prompter.clear();
  s->SpeedButtonSmsClick();
  while (s->CopyRunning()) QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[1], "Bianchi,Bruno,3332\r\n");
  EXPECT_TRUE(prompter.texts().join("|").contains("interrotta"));

  // "Elimina record" without a selection removes nothing; with one, the row
  s->onRowCopied = nullptr;
  s->CheckBox1->setChecked(false);
  s->CheckBox1Click();
  s->cxGrid1RiepAn->table()->clearSelection();
  s->SpeedButton3Click();
  EXPECT_EQ(s->list.dxMemData1.recordCount(), 6);
  s->cxGrid1RiepAn->table()->selectRow(0);
  s->SpeedButton3Click();
  EXPECT_EQ(s->list.dxMemData1.recordCount(), 5);
}

TEST_F(PatientScreensTest, ExportAndReimportWithoutDuplicates) {
  start();
  auto* s = open<TRiepAnFrm>(17);
  ASSERT_TRUE(s);
  s->ComboBoxStato->setCurrentIndex(3);
  s->Avvia();
  const QString vcf = tmp.file("Contatti.vcf");
  // every row the grid shows, nothing selected
  s->cxGrid1RiepAn->table()->clearSelection();
  bool selectedDisabled = false;
  dmtest::whenShown<TVcardExportDlg>([&](TVcardExportDlg& d) {
    selectedDisabled = !d.RadioButton2->isEnabled();
    EXPECT_TRUE(d.RadioButton1->text().endsWith("(6)"));
    d.OKBtn->click();
  });
  prompter.answerText(vcf);
  s->Esporta1->trigger();
  EXPECT_TRUE(selectedDisabled);
  QFile f(vcf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(bytes.count("BEGIN:VCARD\r\n"), 6);
  EXPECT_TRUE(bytes.contains("N:O'Neil;Carla;;\r\n"));
  EXPECT_TRUE(bytes.contains("NOTE:(CF-LM;RSSDAA92B69H501X) (UID-LM;B1)\r\n"));

  // an unwritable file is said, nothing else happens
  dmtest::whenShown<TVcardExportDlg>([](TVcardExportDlg& d) { d.OKBtn->click(); });
  prompter.clear();
  prompter.answerText(tmp.file("manca/dentro/x.vcf"));
  s->Esporta1->trigger();
  EXPECT_TRUE(prompter.texts().join("|").contains("non può essere scritto"));

  // the file back into the first data file: "No" keeps the dialog open, "Yes" writes
  const QStringList before = dbRows(0, "select count(*) from ANAGRAFICA");
  int answered = 0;
  dmtest::whenShown<TVcardimportDlg>([&](TVcardimportDlg& d) {
    while (d.dxMemData1.recordCount() == 0) QApplication::processEvents();
    EXPECT_EQ(d.dxMemData1.recordCount(), 6);
    d.CBFile->setCurrentIndex(0);
    d.OKBtn->click();  // No
    EXPECT_TRUE(d.isVisible());
    answered = 1;
    d.OKBtn->click();  // Yes
  });
  prompter.answerText(vcf);
  prompter.answer(ui::Button::No);
  prompter.answer(ui::Button::Yes);
  s->ImportaVCard1->trigger();
  EXPECT_EQ(answered, 1);
  // the patients of this file are found again by personal code; the two of the other files are new
  EXPECT_EQ(dbRows(0, "select count(*) from ANAGRAFICA").value(0).toInt(), before.value(0).toInt() + 2);
  EXPECT_EQ(dbRows(0, "select count(*) from ANAGRAFICA where BADGE in ('B1', 'B2', 'B3', 'B4')"), QStringList{"4"});
  EXPECT_EQ(dbRows(0, "select count(*) from ANAGRAFICA where BADGE in ('C1', 'D9')"), QStringList{"2"});
  EXPECT_EQ(dbRows(0, "select CF from ANAGRAFICA where BADGE = 'B1'"), QStringList{"RSSDAA92B69H501X"});
}

TEST_F(PatientScreensTest, RecallEditedFromItsRowCommitsOnlyOnOk) {
  start();
  auto* s = open<TRichiamiFrm>(15);
  ASSERT_TRUE(s);
  s->ComboBoxTempo->setCurrentIndex(12);
  s->ComboBoxAnno->setCurrentText("2026");
  s->Avvia();
  ASSERT_TRUE(s->recalls.dxMemData1.locate("Cognome", "Gialli"));
  // cancelled after adding a recall: nothing committed
  dmtest::whenShown<TRichiamiDlg>([](TRichiamiDlg& d) {
    d.BtnAggiungi->click();
    d.DataSource2()->fieldByName("MOTIVO_RICHIAMO").setAsString("Nuovo");
    d.DataSource2()->post();
    d.BtnCancel->click();
  });
  s->ApriRichiamo();
  EXPECT_EQ(dbRows(2, "select count(*) from RICHIAMI"), QStringList{"1"});
  // OK: committed, the list reloaded on the same patient
  dmtest::whenShown<TRichiamiDlg>([](TRichiamiDlg& d) {
    EXPECT_EQ(d.DataSource2()->fieldByName("ID_RICHIAMO").asInteger(), 1);
    d.DataSource2()->edit();
    d.DataSource2()->fieldByName("MOTIVO_RICHIAMO").setAsString("Sigillature");
    d.OKBtn->click();
  });
  s->ApriRichiamo();
  EXPECT_EQ(dbRows(2, "select MOTIVO_RICHIAMO from RICHIAMI"), QStringList{"Sigillature"});
  EXPECT_EQ(s->recalls.dxMemData1.fieldByName("Motivo").asString(), "Sigillature");
  EXPECT_TRUE(s->Condizioni().contains("2026"));
}

TEST_F(PatientScreensTest, BirthdayLettersInAPdf) {
  cfg("delete from DOCUMENTI");
  cfg("insert into DOCUMENTI (ID, DESCRIZIONE, TESTO) values (1, 'Auguri', '{\\rtf1\\ansi Tanti auguri da tutto lo studio}')");
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true));
  reg.WriteString("Data1C", "2025-12-20");
  reg.WriteString("Data2C", "2026-01-10");
  ASSERT_TRUE(QFile::link(realBin + "/report", bin + "/report"));
  start();
  auto* s = open<TCompleanniFrm>(16);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->DateTimePicker1->date(), QDate(2025, 12, 20));
  EXPECT_EQ(s->birthdays.dxMemData1.recordCount(), 3);
  EXPECT_TRUE(s->SpeedButtonSms->isEnabled());
  const QString pdf = tmp.file("auguri.pdf");
  prompter.answerText(pdf);
  s->StampaPdf(0);
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(s->frxReport1.PageCount(), 3);  // one letter a patient
  const QString text = s->frxReport1.Prepared().plainText();
  EXPECT_EQ(text.count("Tanti auguri da tutto lo studio"), 3) << text.toStdString();
  EXPECT_TRUE(text.contains("O'Neil")) << text.toStdString();
  // an empty span leaves "Invia Sms" off; the span is kept for the next run
  s->DateTimePicker1->setDate(QDate(2026, 8, 1));
  s->DateTimePicker2->setDate(QDate(2026, 8, 2));
  s->Avvia();
  EXPECT_FALSE(s->SpeedButtonSms->isEnabled());
  settings::UserRegistry again;
  ASSERT_TRUE(again.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), false));
  EXPECT_EQ(again.ReadString("Data1C"), "2026-08-01");
}

// The clinical screens in the real main window over listed data files: the clinical
// statistics' controls, "Condizioni", the patient opened in the main program, SMS,
// "Magazzino" with and without the stock library; the treatments to invoice with its
// balances, remembered date, red rows, invoices window and the repair commands.
#include <QDir>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "../../tests/RiepScreensFixture.h"
#include "BuildTree.h"
#include "ClinicalFixture.h"
#include "ClinicalScreens.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "Window.h"
#include "LMRiepMain.h"
#include "PrestFatt.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "StatClin.h"
#include "UserRegistry.h"

using namespace clintest;

namespace {

// Works on a configuration database whose lists hold only the rows written in SetUp, so exact
// counts can be checked. The two screens are opened by tag: 13 is the clinical statistics, 24 the
// treatments to invoice.
class ClinicalScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterClinicalScreens();
    // The lists are emptied first: a leftover operator or balance would change the combo counts
    // and the balance in force checked below.
    for (const char* sql : {"delete from OPERATORI", "delete from TIPOLOGIE", "delete from CONVENZIONI", "delete from CATEGORY_AN",
                            "delete from SALDI"})
      cfg(sql);
    // AA and SE differ in OP_NO_CLINICO. Only AA, with 0, is expected in the operator list, and
    // its 40 is what percOp must show.
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, PERCENTUALE) values ('AA', 'Dott. Alfa', 0, 40)");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, PERCENTUALE) values ('SE', 'Segreteria', 1, 0)");
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('T1', 'Conservativa')");
    cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE) values ('C1', 'Cassa uno')");
    cfg("insert into CATEGORY_AN (SIGLA, DESCRIZIONE, ICONA) values ('V', 'VIP', 3)");
    // Two balances with different SIGLA. The X one has the later date, so if the screen failed to
    // filter on '-1' it would win over 31 December 2025 and change both dsaldo and the opening
    // amount.
    cfg("insert into SALDI (SIGLA, ANNO, DATA_SALDO, IMPORTO) values ('-1', 1, '2025-12-31', 1000)");
    cfg("insert into SALDI (SIGLA, ANNO, DATA_SALDO, IMPORTO) values ('X', 1, '2026-02-01', 777)");
  }
  void TearDown() override {
    forgetScreens({13, 24});
    RiepScreensTest::TearDown();
  }
  void start(const QStringList& paths) { startMarch(paths); }
};

// One patient with two treatments done in March, CONS and the attached IMPL, and one done in
// November 2025 but invoiced in February 2026. The last is outside the March statistics, yet
// matters to screen 24 because its invoice is later than the balance of 31 December.
QStringList practice() {
  return {patient(7, "Rossi", "Ada", {"FFLAG='V'", "SMS='1'", "TELCELL='333'"}),
          folder(7, 1, "0"),
          chart(7, 1, 1, "CONS", "1", "2026-03-01", "2026-03-02", "80", {"PREZZO=100", "DOTTORE='AA'", "TIPO='T1'"}),
          chart(7, 1, 2, "IMPL", "1", "2026-03-01", "2026-03-03", "50", {"PROGRESSIVO=1"}),
          chart(7, 1, 14, "D", "1", "2025-11-01", "2025-11-10", "150", {"IDFATT=502"}),
          invoice(7, 1, 502, "2026-02-01", "5/2026"),
          line(7, 1, 502, 1, "D", "150", 14)};
}

// Drives the controls first and then loads with what they have left set, so the order of the steps
// matters: the price checked after Avvia depends on boxes ticked along the way.
TEST_F(ClinicalScreensTest, StatisticsControlsConditionsAndListActions) {
  start({fileWith(practice())});
  auto* s = open<TStatClinFrm>(13);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->windowTitle(), "Statistiche cliniche");
  // operators taking part in the clinical statistics only; types and agreements listed
  EXPECT_EQ(s->ComboBoxOp->count(), 2);
  // Entry 0 stands for no choice, which is why one operator gives a count of two and the real
  // entries start at 1.
  EXPECT_EQ(s->ComboBoxOp->itemText(1), "AA=Dott. Alfa");
  EXPECT_EQ(s->ComboBoxTipo->itemText(1), "T1=Conservativa");
  EXPECT_EQ(s->ComboBoxConv1->itemText(1), "C1=Cassa uno");
  EXPECT_FALSE(s->RadioButton1->isEnabled());
  // "Inserite nel periodo" against the state and payment boxes
  s->CBDaFare->setChecked(true);
  // A state box and another date column are chosen beforehand so that ticking CBInsertPeriodo has
  // something to undo.
  s->ComboBoxDate->setCurrentIndex(2);
  s->CBInsertPeriodo->setChecked(true);
  EXPECT_FALSE(s->CBFatte->isChecked());
  EXPECT_FALSE(s->CBDaFare->isChecked());
  EXPECT_EQ(s->ComboBoxDate->currentIndex(), 0);
  s->CBPagate->setChecked(true);
  EXPECT_FALSE(s->CBInsertPeriodo->isChecked());
  s->CBPagate->setChecked(false);
  s->CBFatte->setChecked(true);
  // the operator's percentage; an agreement choice ticks "Prezzi"
  s->ComboBoxOp->setCurrentIndex(1);
  // isHidden reads the widget's own flag; isVisible would also be false whenever a parent window
  // is not shown.
  EXPECT_FALSE(s->CBPerc->isHidden());
  EXPECT_EQ(s->percOp, 40);
  // Going back to entry 0 below lifts the agreement filter but leaves CBPrezzi ticked, and the
  // 32,00 checked after Avvia needs it.
  s->ComboBoxConv->setCurrentIndex(2);
  EXPECT_TRUE(s->CBPrezzi->isChecked());
  EXPECT_TRUE(s->RadioButton1->isEnabled());
  EXPECT_FALSE(s->ComboBoxConv1->isEnabled());
  s->ComboBoxConv->setCurrentIndex(0);
  s->ComboBoxTipo->setCurrentIndex(1);
  s->EditPrest->setText("CO");
  s->Avvia();
  ASSERT_EQ(s->stats.dxMemData1.recordCount(), 1);
  // The base is the discounted price 80, not the list price 100, which would give 40,00.
  EXPECT_EQ(s->stats.dxMemData1.fieldByName("Prezzo").asCurrency().toString(2), "32,00");  // 80 at 40 %
  // The patient's FFLAG 'V' is turned into the ICONA of that category in CATEGORY_AN.
  EXPECT_EQ(s->stats.dxMemData1.fieldByName("FFLAG").asInteger(), 3);
  EXPECT_EQ(s->LbTotali->text(), "1");
  const QString d1 = QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat);
  const QString d2 = QLocale().toString(QDate(2026, 3, 31), QLocale::ShortFormat);
  EXPECT_EQ(s->Condizioni(), "Nel periodo selezionato: dal " + d1 + " al " + d2 + "\r\nTipologia: T1=Conservativa\r\n"
                             "Operatore: AA=Dott. Alfa - Applica ai prezzi la percentuale operatore\r\nPrestazione: CO\r\n");
  // "Filtra" shows the grid's filter row
  s->CheckBox1->setChecked(true);
  EXPECT_TRUE(s->cxGrid1StatClin->filterRowVisible());

  // the patient in the main program, the SMS list
  QStringList got;
  // Keeps only the copy-data messages, each as "number:text". Both windows below share it, so the
  // list also shows the order in which they were reached.
  auto record = [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  };
  ipc::Window main(QStringLiteral("TLumetraeWnd"), record);
  ipc::Window sms(QStringLiteral("TAgSmsForm"), record);
  s->SpeedButton1->click();
  s->SpeedButtonSms->click();
  // Compared straight after the clicks with no event processing, so each message has to arrive
  // before its click returns. B7 is the BADGE the fixture gives to patient 7.
  EXPECT_EQ(got, (QStringList{"500:B7", "0:Rossi,Ada,333\r\n"}));

  // "Magazzino" without the stock library: its error, nothing else
  prompter.clear();
  // Building the calls for a path that does not exist raises nothing; the failure comes when the
  // button first uses them and is shown as one message.
  s->magazzino = MagazzinoLibraryCalls(QDir::temp().filePath(QStringLiteral("nessuna/libLMMagazDyn.so")));
  s->ButtonMag->click();
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("LMMagazDyn")) << prompter.texts()[0].toStdString();
  // with a library: one call per listed row, the attached row by its main row
  QTemporaryDir dir;
  qputenv("LM_FAKE_MAGAZ_LOG", dir.filePath("log").toLocal8Bit());
  s->magazzino = MagazzinoLibraryCalls(lmtest::builtPath(LM_FAKE_MAGAZ));
  // The attached IMPL row has no operator or type and does not start with CO, so the three filters
  // below must be cleared as well for it to be listed.
  s->CBAllegati->setChecked(true);
  s->ComboBoxOp->setCurrentIndex(0);
  s->ComboBoxTipo->setCurrentIndex(0);
  s->EditPrest->clear();
  s->Avvia();
  prompter.clear();
  s->ButtonMag->click();
  EXPECT_TRUE(prompter.texts().isEmpty());
  QFile log(dir.filePath("log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QStringList calls = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
  // Four calls are one opening, one for each of the two rows and one closing. The ends are checked
  // by position and the middle is sorted, so row order does not matter.
  ASSERT_EQ(calls.size(), 4);
  EXPECT_EQ(calls.takeFirst(), "ApriConfig handle");
  EXPECT_EQ(calls.takeLast(), "ChiudiConfig");
  calls.sort();
  // The last number is 0 for a main row. For an attached row it is AUTOID minus PROGRESSIVO: IMPL
  // has 2 − 1 = 1, the AUTOID of CONS.
  EXPECT_EQ(calls, (QStringList{"ScaricoDaTerapia Rossi Ada|-IMPL|(null)|1", "ScaricoDaTerapia Rossi Ada|CONS|(null)|0"}));
  qunsetenv("LM_FAKE_MAGAZ_LOG");
}

TEST_F(ClinicalScreensTest, StockTemplatePreparesOnBothScreens) {
  // The templates are reached through a symbolic link, so the report directory itself is used and
  // not a copy.
  ASSERT_TRUE(QFile::link(realBin + "/report", bin + "/report"));
  start({fileWith(practice())});
  for (int tag : {13, 24}) {
    w->OpenScreen(tag);
    TRiepForm* s = w->CurrentScreen();
    ASSERT_NE(s, nullptr) << tag;
    // The data is loaded before the report is prepared, so the template is run on listed rows.
    s->Avvia();
    s->PrepareReport();
    EXPECT_TRUE(s->frxReport->PrepareReport()) << tag << " " << s->frxReport->ErrorText().toStdString();
    EXPECT_GE(s->frxReport->PageCount(), 1) << tag;
  }
}

TEST_F(ClinicalScreensTest, TreatmentsToInvoiceBalancesRowsInvoicesAndRepairs) {
  {
    // The inner block closes the key before the screen is opened, since the screen takes its date
    // and box from these values on opening.
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quor Software\\Lumetra\\Partite", true));
    reg.WriteString("DataPeriodo", "2026-03-31");
    reg.WriteBool("CBSaldo", false);
  }
  start({fileWith(practice())});
  auto* s = open<TPrestFattFrm>(24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DateTimePicker2->date(), QDate(2026, 3, 31));
  EXPECT_FALSE(s->CBSaldo->isChecked());
  // the screen's own balances only
  EXPECT_EQ(s->IBSaldi->recordCount(), 1);
  EXPECT_EQ(s->dsaldo, QDate(2025, 12, 31));
  EXPECT_EQ(s->list.dxMemData2.fieldByName("saldoiniziale").asCurrency().toString(2), "1000,00");
  // The label shows the day after the balance: the balance of 31 December counts from 1 January.
  EXPECT_TRUE(s->Labelsaldo->text().contains(QLocale().toString(QDate(2026, 1, 1), QLocale::ShortFormat)))
      << s->Labelsaldo->text().toStdString();

  // before "Avvia" the repair says so and changes nothing
  prompter.clear();
  // A Yes is queued in case a confirmation comes first; for the same reason only the last message
  // is compared.
  prompter.answer(ui::Button::Yes);
  s->Aggiornareildettagliofattura1->trigger();
  EXPECT_EQ(prompter.texts().last(), "Avviare prima la query di statistica");

  s->Avvia();
  // D comes from the second pass: it was done before the balance date but invoiced after it.
  EXPECT_EQ(column(s->list.dxMemData1, "Terapia"), "CONS,-IMPL,D");
  EXPECT_EQ(s->Label3->text(), "Seconda fase: 1/1");
  // the carry-forward row at the top when ticked
  s->CBSaldo->setChecked(true);
  EXPECT_EQ(column(s->list.dxMemData1, "Terapia"), "+,CONS,-IMPL,D");
  // the second pass in red, the others in the two row styles
  QStringList styles;
  // Styles are asked for by row position, so the carry-forward row counts too and shifts the
  // alternation by one. D is fourth and would be cxStyle2 if it were not red.
  for (int r = 0; r < s->list.dxMemData1.fetchedCount(); ++r) styles << s->cxGrid1StatMaturatoStylesGetContentStyle(r);
  EXPECT_EQ(styles, (QStringList{"cxStyle1", "cxStyle2", "cxStyle1", "cxStyleRed"}));
  // The 130 is CONS 80 plus IMPL 50; the 150 is the invoice line of D.
  EXPECT_EQ(s->list.dxMemData2.fieldByName("saldototale").asCurrency().toString(2), "980,00");  // 1000 + 130 − 150

  // the invoices of the current treatment
  s->CBPrestFattFrm->setChecked(true);
  ASSERT_TRUE(s->PrestFattureFrm);
  // Moving the current record is enough for the open window to follow. D is found through the line
  // whose IDTER is 14, its AUTOID.
  ASSERT_TRUE(s->list.dxMemData1.locate("Terapia", "D"));
  EXPECT_EQ(s->PrestFattureFrm->cxGrid1->rowCount(), 1);
  EXPECT_EQ(s->PrestFattureFrm->cxGrid1->item(0, 1)->text(), "5/2026");
  ASSERT_TRUE(s->list.dxMemData1.locate("Terapia", "CONS"));
  EXPECT_EQ(s->PrestFattureFrm->cxGrid1->rowCount(), 0);
  EXPECT_FALSE(s->PrestFattureFrm->LabelVuoto->isHidden());
  s->PrestFattureFrm->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s->CBPrestFattFrm->isChecked());

  // a new balance: numbered after the listed ones; one the database refuses stays in edit
  s->BtnSaldiAggiungi->click();
  EXPECT_EQ(s->IBSaldi->fieldByName("ANNO").asInteger(), 2);
  EXPECT_EQ(s->IBSaldi->fieldByName("SIGLA").asString(), "-1");
  // This date falls between the old balance and the end of the period, 31 March, so the new
  // balance must become the one in force.
  s->IBSaldi->fieldByName("DATA_SALDO").setAsDate(QDate(2026, 3, 1));
  s->IBSaldi->fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(200));
  s->BtnSaldiConferma->click();
  EXPECT_FALSE(s->IBSaldi->isEditing());
  EXPECT_EQ(s->dsaldo, QDate(2026, 3, 1));  // recomputed after the post
  s->BtnSaldiAggiungi->click();
  // Year 1 already exists for SIGLA '-1', so the post is refused. The row must stay in edit for
  // the user to correct or cancel.
  s->IBSaldi->fieldByName("ANNO").setAsInteger(1);  // taken
  prompter.clear();
  s->BtnSaldiConferma->click();
  EXPECT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(s->IBSaldi->isEditing());
  s->BtnSaldiAnnulla->click();
  // Read through a separate connection, so the new balance must really have been saved and the
  // cancelled one must have left no row.
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.rows("select ANNO, cast(IMPORTO as integer) from SALDI where SIGLA = '-1' order by ANNO"), (QStringList{"1|1000", "2|200"}));

  // the date and the box are remembered
  s->DateTimePicker2->setDate(QDate(2026, 4, 30));
  // Moving to another screen is what stores the settings; they are read back from the registry and
  // not from the form.
  w->OpenScreen(13);
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quor Software\\Lumetra\\Partite"));
  EXPECT_EQ(reg.ReadString("DataPeriodo"), "2026-04-30");
  EXPECT_TRUE(reg.ReadBool("CBSaldo"));
}

}  // namespace

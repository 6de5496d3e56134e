// The four chart screens in the real main window over listed data files: the treatment
// sums by operator with the chart and a deleted row, the type change with its notice;
// the month-by-year worker (a second "Avvia", leaving the screen while it runs, the bars
// stopping, the chart against a control image, the stored choices); a year's invoices.
#include <QButtonGroup>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "../../tests/RiepScreensFixture.h"
#include "ChartScreens.h"
#include "ChartsFixture.h"
#include "ControlImage.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "RiepBarChart.h"
#include "StatMeseAnno.h"
#include "StatTipologie.h"
#include "StatisticheCont.h"
#include "UserRegistry.h"

using namespace chartstest;

namespace {

// Drives the chart screens as a user would and reads back their labels, titles, grids and data
// sets. SetUp rebuilds the configuration and registers the screens; a test then writes its data
// files, calls start() and opens a screen by number, or builds one directly when it needs a fixed
// "today". Configuration changes come before start(), and stored choices before the screen that
// restores them is built. The month-by-year screens work in the background, so their results are
// read only after WaitForRun().
class ChartScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterChartScreens();
    // The tables are emptied first because the tests count on exactly the rows below: two types in
    // the type dialog, and a single heading, which hides the heading choice.
    for (const char* sql : {"delete from TIPOLOGIE", "delete from OPERATORI", "delete from INTESTAZIONI"}) cfg(sql);
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('C', 'Conservativa')");
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('P', 'Protesi')");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('AA', 'Dott. Alfa', 0)");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('-X', 'Esterno', 0)");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('A', 'Studio')");
    // With the timer at '1' the treatment screen shows its RGFatt group; one test sets '0' to see
    // it hidden.
    cfg("update IMP_CLINICA set IDLE_TIMER = '1'");
  }
  void TearDown() override {
    RiepScreensTest::TearDown();
    // These are the four numbers the tests open; each is set back to null so that no chart screen
    // stays registered after a test.
    for (int t : {10, 12, 25, 26}) RegisterRiepScreen(t, nullptr);
  }
  // The period is fixed to the year 2026, as the chart title and the period text are checked
  // against these two dates.
  void start(const QStringList& paths) { RiepScreensTest::start(paths, QDate(2026, 1, 1), QDate(2026, 12, 31)); }
};

// One file counts 100 for AA and 300 for -X at list price; the third row has state 1 and stays out
// of the sums.
QStringList clinical() {
  return {done(1, 1, "OTT1", "C", "AA", "100", "80", "2026-03-02"), done(1, 2, "PROT", "P", "-X", "300", "250", "2026-04-02"),
          done(1, 3, "PROT", "P", "-X", "200", "150", "2026-05-02", {"STATO=1"})};
}

// No record falls in 2026, which leaves a gap between 2027 and 2025 for the yearly bars.
QStringList turnover() {
  return {money(1, 1, "2028-01-10", "100"), money(2, 1, "2027-02-28", "200"), money(3, 1, "2025-05-05", "30"),
          money(4, 1, "2024-02-29", "40")};
}

}  // namespace

TEST_F(ChartScreensTest, TreatmentSumsByOperatorAndTheTypeChange) {
  start({fileWith(clinical()), fileWith(clinical())});
  auto* s = open<TStatTipologieFrm>(12);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ComboBoxAnno->count(), 8);
  EXPECT_FALSE(s->RGFatt->isHidden());
  EXPECT_EQ(s->RGFattButtons->checkedId(), 3);
  EXPECT_EQ(s->RGPrezziButtons->checkedId(), 1);
  s->ComboBoxTipo->setCurrentIndex(2);
  s->ComboBoxAnno->setCurrentIndex(1);  // the period
  s->Avvia();
  // Two equal files give 2 x (100 + 300) at list price; the discounted prices would give 660.
  EXPECT_EQ(s->LabelTot->text(), "Totale € 800,00");
  const QString pa = QLocale().toString(25.0, 'f', 1), px = QLocale().toString(75.0, 'f', 1);
  // The operator "-X" shows its code twice although the configuration describes it as "Esterno".
  EXPECT_EQ(s->DBChart1->Labels(), (QStringList{"AA Dott. Alfa  " + pa + "%", "-X -X  " + px + "%"}));
  EXPECT_EQ(s->DBChart1->chart()->title(), LoadLocalizedString(52141).arg("Operatore") + "<br>" +
                                               LoadLocalizedString(52140).arg(QLocale().toString(QDate(2026, 1, 1), QLocale::ShortFormat),
                                                                              QLocale().toString(QDate(2026, 12, 31), QLocale::ShortFormat)));
  EXPECT_EQ(s->PeriodoText(), "Grafico Operatore: Periodo dal " + QLocale().toString(QDate(2026, 1, 1), QLocale::ShortFormat) +
                                  " al " + QLocale().toString(QDate(2026, 12, 31), QLocale::ShortFormat));
  // a deleted row takes its bar along; the grid's shares stay
  s->stats.dxMemData1.first();
  // The chart works out its percentages again from the rows left, so 600 of 600 becomes 100 %,
  // while the stored Perc field keeps its 75.
  s->stats.dxMemData1.remove();
  EXPECT_EQ(s->DBChart1->Labels(), (QStringList{"-X -X  " + QLocale().toString(100.0, 'f', 1) + "%"}));
  EXPECT_EQ(s->stats.dxMemData1.fieldByName("Perc").asFloat(), 75.0);

  // the type change: nothing without a code, then confirmed over both files
  s->RunCambiaTipologia = [&](TCambiaTipolgiaDlg& d) {
    EXPECT_EQ(d.windowTitle(), LoadLocalizedString(52193));
    EXPECT_TRUE(d.CancelBtn->isDefault());
    EXPECT_EQ(d.RxCheckListBox1->count(), 2);
    EXPECT_EQ(d.ComboBoxTipo->itemText(1), "P=Protesi");
    d.ComboBoxTipo->setCurrentIndex(1);
    // Earlier messages are dropped here so that the indexes into the texts below start from this
    // dialog.
    prompter.clear();
    d.OKBtn->click();
    EXPECT_TRUE(prompter.asked().isEmpty());
    d.EditSigla->setText("OTT1");
    // The answer is set before the click, because the question comes up while the click is being
    // handled.
    prompter.cancel();
    d.OKBtn->click();  // cancelled: nothing written
    prompter.answer(ui::Button::Ok);
    d.OKBtn->click();
    return 0;
  };
  s->SpeedButton2->click();
  const QStringList asked = prompter.texts();
  // The three texts are the cancelled question, the same question confirmed, and the closing
  // notice.
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[1], LoadLocalizedString(52201) + "OTT1" + LoadLocalizedString(52202) + "P");
  EXPECT_EQ(asked[2], LoadLocalizedString(52204).arg(2));
  for (const QString& f : files) {
    // Each file is opened again on a connection of its own, so the new type must really have been
    // written to the file.
    auto d = pattest::open(f);
    EXPECT_EQ(pattest::rows(d.get(), "select TIPO from CLINICA where AUTOID = 1"), QStringList{"P"});
  }
}

TEST_F(ChartScreensTest, RGFattHiddenWithoutTheTimer) {
  cfg("update IMP_CLINICA set IDLE_TIMER = '0'");
  start({fileWith(clinical())});
  auto* s = open<TStatTipologieFrm>(12);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->RGFatt->isHidden());
  s->Avvia();  // "Prestazioni fatte" still applies
  // One file this time: 100 + 300, without the 200 of the row with state 1.
  EXPECT_EQ(s->LabelTot->text(), "Totale € 400,00");
}

TEST_F(ChartScreensTest, MonthByYearWorkerBarsAndLeaving) {
  start({fileWith(turnover()), fileWith({money(1, 1, "2028-02-01", "5")})});
  EXPECT_NE(open<TStatFatturatoFrm>(25), nullptr);
  EXPECT_NE(open<TStatPrestFrm>(26), nullptr);
  w->ActionHomeExecute();
  {
    // Stored before the screen is built, since the constructor restores it; index 4 stands for
    // five years, 2028 back to 2024.
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quor Software\\Lumetra\\StatFatturato", true));
    reg.WriteInteger("ComboBoxAnno", 4);
  }
  auto s = std::make_unique<TStatFatturatoFrm>(nullptr, QDate(2028, 2, 29));
  EXPECT_EQ(s->ComboBoxAnno->currentIndex(), 4);  // restored
  EXPECT_TRUE(s->ComboIntest->isHidden());          // one heading only
  EXPECT_EQ(s->dxMemData1.fieldByName("anno5").displayLabel(), "2024");
  s->resize(800, 700);
  s->Avvia();
  // Avvia returns while the worker is still busy, with the wait panel showing.
  EXPECT_TRUE(s->Running());
  EXPECT_FALSE(s->PanelWait->isHidden());
  s->Avvia();  // while it runs: nothing
  ASSERT_TRUE(s->WaitForRun());
  EXPECT_TRUE(s->PanelWait->isHidden());
  // Twelve months and three rows of sums, the last of them the whole year.
  EXPECT_EQ(s->dxMemData1.recordCount(), 15);
  EXPECT_EQ(s->cxGrid1ViewStatFatt->dataSet(), &s->dxMemData1);
  // 2026 is empty: the bars stop there although 2025 and 2024 have totals
  EXPECT_EQ(s->BarLabels(), (QStringList{"2027", "2028"}));  // ascending years
  ASSERT_TRUE(s->dxMemData1.locate("Mese", "Totale Anno"));
  // 100 from the first file's January and 5 from the second file's February.
  EXPECT_EQ(s->dxMemData1.fieldByName("Anno1").asCurrency().toString(2), "105,00");
  // The monthly chart's data leaves out the rows of sums, and its chart keeps one series per
  // chosen year, even for the empty 2026.
  EXPECT_EQ(s->dxMemData2.recordCount(), 12);
  EXPECT_EQ(s->DBChart1->chart()->series().size(), 5);
  lmtest::ExpectMatchesControl(s->DBChart2->Render(QSize(360, 200)), "summaries/charts/tests/images/year_bars.png", 0.02, 48);
  // leaving the screen while its worker runs stops it and waits; a new screen may run
  s->Avvia();
  s.reset();
  auto again = std::make_unique<TStatFatturatoFrm>(nullptr, QDate(2028, 2, 29));
  again->Avvia();
  EXPECT_TRUE(again->Running());
  ASSERT_TRUE(again->WaitForRun());

  // the treatments' screen: a control change clears the results; the choice of years is stored
  auto p = std::make_unique<TStatPrestFrm>(nullptr, QDate(2028, 2, 29));
  p->Avvia();
  ASSERT_TRUE(p->WaitForRun());
  p->CBPrezzi->setCurrentIndex(1);
  EXPECT_FALSE(p->dxMemData1.active());
  p->ComboBoxAnno->setCurrentIndex(1);
  // The handler is called by hand, because setting the index from code doesn't open and close the
  // list.
  p->ComboBoxAnnoCloseUp(p->ComboBoxAnno);
  ASSERT_TRUE(p->WaitForRun());
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quor Software\\Lumetra\\StatPrestazioni", false));
  // This screen has a key of its own, so its choice of 1 is kept apart from the 4 stored for the
  // turnover screen.
  EXPECT_EQ(reg.ReadInteger("ComboBoxAnno"), 1);
}

TEST_F(ChartScreensTest, YearInvoicesByMonth) {
  start({fileWith({money(1, 1, "2026-01-05", "100"), money(2, 7, "2026-01-06", "40"), money(3, 1, "2026-12-31", "10")})});
  EXPECT_NE(open<TStatisticheContFrm>(10), nullptr);
  w->ActionHomeExecute();
  auto s = std::make_unique<TStatisticheContFrm>(nullptr, QDate(2026, 6, 1));
  EXPECT_TRUE(s->ComboIntest->isHidden());
  EXPECT_EQ(s->ComboBoxAnno->count(), 6);
  EXPECT_EQ(s->ComboBoxAnno->currentText(), "2026");
  s->Avvia();
  EXPECT_EQ(s->DBChart1->chart()->title(), LoadLocalizedString(52138));
  EXPECT_EQ(s->cxGrid1ViewGraf_Econ->model()->columnCount(), 4);
  EXPECT_EQ(s->DBChart1->Labels().first(), LoadLocalizedString(52154));
  // A reference to the screen's own data set, so the checks after the second run see the new
  // contents and labels.
  ds::MemDataSet& t = s->charts.dxMemDataFatt;
  t.first();
  // January: 100 to customers less 40 from suppliers.
  EXPECT_EQ(t.fieldByName("Saldo").asCurrency().toString(2), "60,00");
  t.last();
  // The last row is December, whose only invoice is dated the 31st, so the year's final day must
  // be counted.
  EXPECT_EQ(t.fieldByName("Clienti").asCurrency().toString(2), "10,00");
  s->ComboBox1->setCurrentIndex(2);  // a change runs it again
  EXPECT_EQ(t.fieldByName("Clienti").displayLabel(), LoadLocalizedString(52134));
  EXPECT_EQ(s->PeriodoText(), "Grafico Incassi e pagamenti (incl. g/conti) Periodo dal 2026");
}

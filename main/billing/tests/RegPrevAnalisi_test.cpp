// "Analisi economica" of the quote editor on the money fixture: costs from the
// folder's price list, the hourly cost, booked costs (kind 11) per cost mode, the
// margin slider and "Azzera Sconto".
#include "BillingDialogFixture.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "QuoteAnalysis.h"
#include "RegPrev.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace {

// Adds to the billing fixture what the analysis needs: a price list with costs, an hourly rate,
// one quoted treatment and one booked cost. The tests open the editor through the quote command
// and compare label texts, so the expected values depend on these amounts.
class RegPrevAnalisi : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the statements below need its databases.
    BillingDialogTest::SetUp();
    RegisterRegPrevDialog();
    cfg("create table COD_PROVA (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD "
        "integer not null, DESCRIZIONE varchar(60), PREZZO numeric(15,4), COSTOLAB numeric(15,4), COSTOMAT "
        "numeric(15,4), PERCOP smallint, TIPOPERCOP char(1), primary key (TERAPIA, PROGRESSIVO, ID_COD))");
    // Laboratory 150 plus material 50 gives COR a variable cost of 200.
    cfg("insert into COD_PROVA (TERAPIA, PROGRESSIVO, ID_COD, COSTOLAB, COSTOMAT, PERCOP, TIPOPERCOP) values ('COR', "
        "0, 1, 150, 50, 0, '0')");
    cfg("update IMP_CONTAB set COSTO_ORARIO = 50");
    sql("update CARTELLE set PREZZIARIO = 'COD_PROVA' where CODICE_CLIENTE = 12");
    // One treatment at 1000 that takes 60 minutes; at the hourly cost of 50 set above, its fixed
    // cost is 50.
    sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, PREZZO, "
        "PREZZOSC, STATO, TEMPO, VIEWID) values (12, 1, 1, '16', 'COR', 'Corona', '0', 1000, 1000, 0, '60', 1)");
    money(50, 11, "30", "2026-01-10");  // a booked cost
  }
  void TearDown() override {
    // The editor's entry is removed before the base tear-down, so that the registration made in
    // SetUp does not stay behind for other tests.
    DMDialogs().RegPrev = {};
    BillingDialogTest::TearDown();
  }
  // Labels are looked up by object name within the whole window, so renaming one in the form
  // breaks these tests at run time, not at compile time.
  static QString label(TRegPrevDlg& d, const char* name) { return d.findChild<QLabel*>(name)->text(); }
};

TEST_F(RegPrevAnalisi, CostsMarginsModesAndSliders) {
  start();
  QStringList seen;
  bool shown = false;
  dmtest::whenShown<TRegPrevDlg>([&](TRegPrevDlg& d) {
    shown = true;
    // The discount is changed in the quote's own dataset, as the editor would do it: 10% off 1000
    // leaves 900, the base of the figures below.
    d.MemTablePrevGen->edit();
    d.MemTablePrevGen->fieldByName("ScontoPerc").setAsString("10");
    d.MemTablePrevGen->post();
    d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(0);
    // A fixed size keeps the grabbed picture comparable with the stored image whatever the layout
    // would give the chart.
    d.AnalisiPage().ChartAnalisi->setFixedSize(360, 300);
    d.cxPageControl1->setCurrentIndex(3);
    // Of the 900, fixed cost 50 is 5.56% and variable cost 200 is 22.22%; the remaining 650 is the
    // margin, shown as a whole 72%.
    seen << label(d, "LabelPrevScontato") + "|" + label(d, "LabelTotCostoOrario") + "|" + label(d, "LabelPercCostoFisso") +
                "|" + label(d, "LabelPercCostiVar") + "|" + label(d, "LabelPercMargine") + "|" + label(d, "LabelTotUtile");
    // The pie: fixed cost, variable costs and margin in their colours.
    QApplication::processEvents();
    lmtest::ExpectMatchesControl(d.AnalisiPage().ChartAnalisi->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                 "main/billing/tests/control/analisi_torta.png", 0.02, 24);
    EXPECT_FALSE(d.AnalisiPage().ButtonMemorizzaAnalisi->isEnabled());
    d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(1);
    // The cost mode decides what counts as variable: entry 0 takes the price list's 200, entry 1
    // adds the booked 30 for 230, and entry 2 takes the booked 30 alone.
    seen << label(d, "LabelTotCostiVar");
    d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(2);
    seen << label(d, "LabelTotCostiVar");  // read again at this computation
    d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(0);
    // Asking for a margin of 50% solves for the price: costs of 50 + 200 = 250 must be the other
    // half, so the quote becomes 500 and the discount 500.
    d.AnalisiPage().TrackBarMargine->setValue(50);
    seen << label(d, "LabelPrevScontato") + "|" + label(d, "LabelTotSconto");
    EXPECT_TRUE(d.AnalisiPage().ButtonMemorizzaAnalisi->isEnabled());
    d.AnalisiPage().ButtonAzzeraSconto->click();
    seen << label(d, "LabelPrevScontato") + "|" + QString::number(d.AnalisiPage().TrackBarSconto->value());
    EXPECT_FALSE(d.AnalisiPage().ButtonAzzeraSconto->isEnabled());
    // Reset returns to the quote's own 10% discount, hence 900 again, and not to the full 1000
    // left by ButtonAzzeraSconto.
    d.AnalisiPage().ButtonResetAnalisi->click();
    seen << label(d, "LabelPrevScontato");
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  dm->ActionPreventivoExecute();
  ASSERT_TRUE(shown) << promptTexts();
  EXPECT_EQ(seen, (QStringList{"900,00|50,00|5,56|22,22|72|650,00", "230,00", "30,00", "500,00|500,00", "1.000,00|0",
                               "900,00"}));
}

// The page is made when first entered: a discount changed before that is in the
// analysis shown, and a change of the quote after it is computed again at the next visit.
TEST_F(RegPrevAnalisi, ThePageMadeWhenFirstEnteredFollowsTheQuote) {
  start();
  QStringList seen;
  bool madeAtOpening = true, shown = false;
  dmtest::whenShown<TRegPrevDlg>([&](TRegPrevDlg& d) {
    shown = true;
    // Read before the tab is touched, since entering it is what makes the page.
    madeAtOpening = d.AnalisiPageBuilt();
    auto discount = [&](const char* perc) {
      d.MemTablePrevGen->edit();
      d.MemTablePrevGen->fieldByName("ScontoPerc").setAsString(perc);
      d.MemTablePrevGen->post();
    };
    discount("10");
    d.cxPageControl1->setCurrentIndex(3);
    seen << label(d, "LabelPrevScontato") + "|" + label(d, "LabelTotSconto");
    // The page is left before the second change, so the new discount arrives while the analysis is
    // not on view. Coming back must show 800 and 200 instead of the earlier 900 and 100.
    d.cxPageControl1->setCurrentIndex(0);
    discount("20");
    d.cxPageControl1->setCurrentIndex(3);
    seen << label(d, "LabelPrevScontato") + "|" + label(d, "LabelTotSconto");
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  dm->ActionPreventivoExecute();
  ASSERT_TRUE(shown) << promptTexts();
  EXPECT_FALSE(madeAtOpening);
  EXPECT_EQ(seen, (QStringList{"900,00|100,00", "800,00|200,00"}));
}

}  // namespace

namespace {

// A code missing from the folder's list is costed from the external price-list
// database ("*" list, its own connection).
TEST_F(RegPrevAnalisi, ACodeMissingFromTheFolderListIsCostedFromTheExternalDatabase) {
  cfg("create table COD_EST (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD integer "
      "not null, COSTOLAB numeric(15,4), COSTOMAT numeric(15,4), PERCOP smallint, TIPOPERCOP char(1), primary key "
      "(TERAPIA, PROGRESSIVO, ID_COD))");
  cfg("insert into COD_EST (TERAPIA, PROGRESSIVO, ID_COD, COSTOLAB, COSTOMAT, PERCOP, TIPOPERCOP) values ('EST', 0, 1, "
      "40, 10, 0, '0')");
  // The code EST has no row in COD_PROVA, so the folder's list cannot supply its cost. Its time of
  // 0 adds no hourly cost.
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, PREZZO, "
      "PREZZOSC, STATO, TEMPO, VIEWID) values (12, 1, 2, '26', 'EST', 'Estetica', '0', 200, 200, 0, '0', 2)");
  start();
  // The external database: here the configuration file reached through the external connection.
  dm->IBDatabaseExtCod->setDatabaseName(dm->IBDatabaseConfig->databaseName());
  dm->IBDatabaseExtCod->setParams(dm->IBDatabaseConfig->params());
  dm->IBDatabaseExtCod->setSqlDialect(dm->IBDatabaseConfig->sqlDialect());
  // Registers the second list in the data module's table of price lists. The asterisk before the
  // name and the GDB_EXT flag mark it as external, and the row has to be there before the quote is
  // opened.
  dm->MemDBCod->append();
  dm->MemDBCod->fieldByName("NOME").setAsString("*COD_EST");
  dm->MemDBCod->fieldByName("GDB_EXT").setAsBoolean(true);
  dm->MemDBCod->post();
  QString costs;
  bool shown = false;
  dmtest::whenShown<TRegPrevDlg>([&](TRegPrevDlg& d) {
    shown = true;
    // Entry 0 leaves the booked cost of 30 out, so the total read below comes from the two price
    // lists alone.
    d.AnalisiPage().CBCostiSostenuti->setCurrentIndex(0);
    d.cxPageControl1->setCurrentIndex(3);
    costs = label(d, "LabelTotCostiVar");
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  dm->ActionPreventivoExecute();
  ASSERT_TRUE(shown) << promptTexts();
  EXPECT_EQ(costs, "250,00");  // 150 + 50 from the folder's list, 40 + 10 from the external one
}

}  // namespace

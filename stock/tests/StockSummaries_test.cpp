// The stock summaries driven through the stock main window on a stock file with
// movements over two years: the period lists (query, edit, row and period
// deletes, hidden rows included), the expiry ranges, the sector-study shares and
// their template, the valuation on four price bases with the first template
// printing one category, and the unload breakdowns.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "BuildTree.h"
#include "StockWindowFixture.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "MagazMain.h"
#include "MovimentiDlg.h"
#include "MovimentiFrame.h"
#include "PrintToPdf.h"
#include "QuoteRiepiloghi.h"
#include "reports/ReportStore.h"
#include "Riepiloghi.h"
#include "StockNavigator.h"
#include "Valorizzazioni.h"

namespace {

// Fixture for the summary screens. SetUp fills a fresh stock file with a small fixed set of
// products, loads, unloads and losses, and the expected ids, shares and totals below are worked
// out from those rows. A test then calls start(), sets dates with period() where the screen uses
// them, opens a screen by its tag and triggers ActionAvvia. Changing one inserted row can move
// results in several tests: load 2 alone counts in the period list, the expiry ranges, the sector
// shares and the valuation.
class StockSummaries : public stocktest::StockWindowTest {
protected:
  // Calls StockTest::SetUp because StockWindowTest adds no SetUp of its own.
  void SetUp() override {
    StockTest::SetUp();
    // The rows below carry fixed ids from 1 to 7. Starting the generators at 100 keeps ids made by
    // the program away from them.
    for (const char* g : {"ID_PROD_GEN", "ID_CARICO_GEN", "ID_SCARICO_GEN", "ID_PERDITE_GEN"})
      stockSql(QString("set generator %1 to 100").arg(g));
    // Codes, suppliers and destinations go in first, then the products that name them, then the
    // movements that name the products. Resulting stock: Guanti 2 + 20 - 3 - 1 = 18, Mascherine 4
    // - 1 - 1 = 2, Frese 28, Finiti 3 - 3 = 0. The zero for Finiti is what the expiry test depends
    // on.
    for (const char* sql : {
             "insert into CATEGORIE (SIGLA, DESCRIZIONE) values ('C1', 'Consumabili')",
             "insert into CATEGORIE (SIGLA, DESCRIZIONE) values ('C2', 'Strumenti')",
             "insert into CATEGORIE (SIGLA, DESCRIZIONE) values ('C3', 'Senza prodotti')",
             "insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Iva 22%', 22)",
             "insert into DITTE (ID_FORN, RAG_SOCIALE) values (7, 'Dental Sud')",
             "insert into DITTE (ID_FORN, RAG_SOCIALE) values (8, 'Medical Nord')",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('P1', 'Poltrona 1', 0)",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('P2', 'Poltrona 2', 0)",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S1', 'Studio A', 2)",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S2', 'Studio B', 2)",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S3', 'Studio C', 2)",
             "insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S4', 'Studio senza carichi', 2)",
             // Guanti with VAT, Mascherine without, Frese with, a product used up.
             "insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_CAT, ID_FORN, ID_IVA, QCARICO_INIZ) values "
             "(1, 'GU01', 'Guanti', 'C1', 7, '22', 2)",
             "insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_CAT, ID_FORN) values (2, 'MAS02', 'Mascherine', 'C1', 8)",
             "insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_CAT, ID_FORN, ID_IVA) values (3, 'FRE03', 'Frese', 'C2', 7, '22')",
             "insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_CAT, ID_FORN, ID_IVA) values (4, 'ZER04', 'Finiti', 'C2', 7, '22')",
             // Loads: one of last year, five of January and February.
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT, SCADENZA) values "
             "(1, 1, 'AB', '2025-06-10', 10, 5, 'S1', '2026-03-20')",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT, SCADENZA, ID_FORN) values "
             "(2, 1, 'AB', '2026-01-11', 10, 10, 'S1', '2026-04-10', 7)",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT, SCADENZA) values "
             "(3, 2, 'AB', '2026-01-20', 4, 25, 'S2', '2026-05-30')",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT) values "
             "(4, 3, 'AB', '2026-01-25', 20, 10, 'S3')",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT) values "
             "(5, 3, 'AB', '2026-02-05', 1, 1, 'S1')",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, STUDI_SETT) values "
             "(6, 3, 'AB', '2026-02-06', 7, 1, 'S2')",
             "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, SCADENZA) values "
             "(7, 4, 'AB', '2025-12-01', 3, 2, '2026-03-25')",
             // Unloads (one of last year), two phases of a therapy.
             "insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, ID_DES, TERAPIA) values "
             "(1, 1, 'AB', '2026-02-01', 2, 'P1', 'T1')",
             "insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, ID_DES, TERAPIA) values "
             "(2, 1, 'AB', '2025-11-05', 1, 'P1', 'T1')",
             "insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, ID_DES, TERAPIA) values "
             "(3, 2, 'AB', '2026-02-03', 1, 'P2', 'T2')",
             "insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, ID_DES) values (4, 4, 'AB', '2026-02-04', 3, 'P2')",
             "insert into TERAPIA (TERAPIA, FASE, ID_PROD, PROD_Q, TIPO_SCAR) values ('T1', 0, 1, 1, '0')",
             "insert into TERAPIA (TERAPIA, FASE, ID_PROD, PROD_Q, TIPO_SCAR) values ('T1', 1, 1, 1, '0')",
             "insert into TERAPIA (TERAPIA, FASE, ID_PROD, PROD_Q, TIPO_SCAR) values ('T2', 0, 2, 1, '0')",
             "insert into PERDITE (ID_PERDITE, ID_PROD, ID_OP, DATA, QUANTITA) values (1, 1, 'AB', '2026-01-15', 1)",
             "insert into PERDITE (ID_PERDITE, ID_PROD, ID_OP, DATA, QUANTITA) values (2, 2, 'AB', '2025-03-01', 1)",
         })
      stockSql(sql);
    // The summary screens must be registered before a test asks the window for one by its tag.
    stock::RegisterSummaryScreens();
    stock::RunStockDialog = [](QDialog& d) { return d.exec(); };
  }
  // The window goes first, while the data it works on is still there. The base TearDown resets it
  // again, which does nothing on an empty pointer, then restores RunStockDialog and takes down the
  // stock file.
  void TearDown() override {
    wnd.reset();
    rpt::Report::PrintDialog = nullptr;
    StockWindowTest::TearDown();
  }
  // Hides the base start() in order to show the window before starting it. A failed ASSERT here
  // leaves this helper, not the test that called it.
  void start() {
    wnd = std::make_unique<stock::TMagazMain>();
    wnd->show();  // "Avvia" acts on a shown screen
    ASSERT_TRUE(wnd->Start());
  }
  // Sets the two dates of the general period form. The tests trigger ActionAvvia afterwards to
  // have the open screen read them.
  void period(const QDate& a, const QDate& b) {
    wnd->DatiGenForm->DateTimePicker1->setDate(a);
    wnd->DatiGenForm->DateTimePicker2->setDate(b);
  }
  // Used where a test checks which rows are listed and not their order. Comparisons without it
  // also fix the order.
  static QStringList sorted(QStringList l) {
    l.sort();
    return l;
  }
  // Reads one field of every row in list order. The walk moves the cursor to the end, so the row
  // that was current is restored; tests read fields of the current row, or print it, after calling
  // this. With no current row there is nothing to restore.
  static QStringList column(ds::DataSet& d, const QString& field) {
    QStringList out;
    const int at = d.recNo();
    for (d.first(); !d.eof(); d.next()) out << d.fieldByName(field).asString();
    if (at > 0) d.setRecNo(at);
    return out;
  }
  // A template of the stock file's group, from text.
  void addTemplate(const QString& group, const QString& name, const QString& text) {
    const QString file = tmp.file(name + ".fr3");
    QFile f(file);
    // A failed ASSERT ends this helper, and the calling test runs on without the template.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // Closed before the import, which reads the file by name: text still in the write buffer would
    // be missing from it.
    f.close();
    stock::CurrentReportGroup() = group;
    stock::StockTemplates().DataSet().close();
    ASSERT_TRUE(stock::TDMMagReports::AddReportFromFile(file, name));
  }
};

// Pure arithmetic, so no fixture and no stock file. Each share is value x 100 / total, rounded on
// its own to the nearest integer, with exact halves going to the even neighbour.
TEST(StockQuote, NearestIntegerHalvesToEven) {
  // Turns whole units into Currency values so that the cases below stay readable.
  const auto c = [](std::initializer_list<int> units) {
    std::vector<Currency> v;
    for (int u : units) v.push_back(Currency::fromInt(u));
    return stock::QuotePercentuali(v);
  };
  EXPECT_EQ(c({100, 100, 200}), (std::vector<int>{25, 25, 50}));
  EXPECT_EQ(c({1, 7}), (std::vector<int>{12, 88}));   // 12.5 and 87.5
  // The shares are not adjusted to reach 100: three equal values give 33 each, 99 in all.
  EXPECT_EQ(c({1, 1, 1}), (std::vector<int>{33, 33, 33}));
  EXPECT_EQ(c({3, 5}), (std::vector<int>{38, 62}));   // 37.5 up to the even 38, 62.5 down to 62
  // A zero total must not be divided by. The result still has one entry for each value.
  EXPECT_EQ(c({0, 0}), (std::vector<int>{0, 0}));     // nothing to share
  EXPECT_EQ(c({}), (std::vector<int>{}));
  // Quantity times unit price: 3 x 7.5 = 22.5. The price string uses a decimal comma, while
  // toPlainString writes a point and four decimals.
  EXPECT_EQ(stock::ValoreScarico(3, Currency::fromString("7,5")).toPlainString(), "22.5000");
  // A fractional quantity is cut to the four decimals of Currency: a third of 1 gives 0.3333.
  EXPECT_EQ(stock::ValoreScarico(1.0 / 3, Currency::fromInt(1)).toPlainString(), "0.3333");
}

// Takes the three period screens through the same steps, then stays on the loads screen for the
// preset periods, the footer and the refused and empty periods.
TEST_F(StockSummaries, PeriodListsAreEmptyUntilAvviaThenShowThePeriod) {
  start();
  period(QDate(2026, 1, 1), QDate(2026, 2, 28));
  // Ids expected between 1 January and 28 February 2026. Loads 1 and 7, unload 2 and loss 2 are
  // dated 2025 and must be missing. The lists are compared unsorted, so the order counts as well.
  const struct {
    int tag;
    QStringList keys;
    const char* key;
  } cases[] = {{5, {"2", "3", "4", "5", "6"}, "ID_CARICO"}, {6, {"1", "3", "4"}, "ID_SCARICO"}, {15, {"1"}, "ID_PERDITE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    auto* f = open<stock::TRiepPeriodoF>(c.tag);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsAvvia);
    // Opening the screen runs no query. Until "Avvia" there is no current row, hence the disabled
    // edit button.
    EXPECT_FALSE(f->IBDataSet1.active());
    EXPECT_FALSE(f->BtnModifica->isEnabled());
    wnd->ActionAvvia->trigger();
    EXPECT_EQ(column(f->IBDataSet1, c.key), c.keys);
    EXPECT_TRUE(f->BtnEliminaPeriodo->isEnabled());
    f->IBDataSet1.first();
    // In all three lists the first row is a movement of product 1, so one expected code serves for
    // each.
    EXPECT_EQ(f->IBDataSet1.fieldByName("CODICE_PROD").asString(), "GU01");
  }
  // The loop ended on the losses screen; this goes back to the loads.
  auto* car = open<stock::TRiepCarF>(5);
  // A choice in the period list runs the query: January.
  const auto today = stock::TDatiGenForm::Today;
  // The preset periods are reckoned from this hook, fixed here so that the result doesn't depend
  // on the day of the run. It is static and shared, so it is put back right after the click.
  stock::TDatiGenForm::Today = [] { return QDate(2026, 3, 15); };
  wnd->DatiGenForm->ListBox1Click(0);
  stock::TDatiGenForm::Today = today;
  EXPECT_TRUE(car->IBDataSet1.active());
  EXPECT_EQ(car->d1.month(), 1);
  // The footer sums the rows the grid has read.
  while (car->cxGrid1DBTableView1->model()->canFetchMore({})) car->cxGrid1DBTableView1->model()->fetchMore({});
  // January's loads are 10 x 10, 4 x 25 and 20 x 10, which make 400. This also shows that the year
  // is 2026, since line totals of another January would differ. Rows not yet fetched would be
  // missing from the sum, hence the loop before it.
  EXPECT_TRUE(car->cxGrid1DBTableView1->footerText("PREZZOCARICO").contains("400")) << car->cxGrid1DBTableView1->footerText("PREZZOCARICO").toStdString();
  // A period whose start follows its end is refused; the list stays.
  period(QDate(2026, 3, 1), QDate(2026, 2, 1));
  wnd->ActionAvvia->trigger();
  EXPECT_TRUE(told().contains("periodo valido"));
  // An empty period: nothing listed, nothing to delete.
  period(QDate(2024, 1, 1), QDate(2024, 12, 31));
  wnd->ActionAvvia->trigger();
  EXPECT_TRUE(car->IBDataSet1.isEmpty());
  EXPECT_FALSE(car->BtnEliminaPeriodo->isEnabled());
}

// Works through the period's loads 2 to 6 in steps that build on each other: load 2 is edited,
// load 3 deleted alone, and the rest deleted as a period. The counts further down depend on this
// order.
TEST_F(StockSummaries, EditAndDeletesOfTheLoadsSummary) {
  start();
  period(QDate(2026, 1, 1), QDate(2026, 2, 28));
  auto* f = open<stock::TRiepCarF>(5);
  ASSERT_NE(f, nullptr);
  wnd->ActionAvvia->trigger();
  // "Modifica" acts on the current row, so the load is located first.
  ASSERT_TRUE(f->IBDataSet1.locate("ID_CARICO", 2));
  // "&Modifica": the load dialog on that load; the list shows the change.
  int shownId = 0;
  // Stands in for the user: changes the quantity in the dialog's own data set and closes with OK.
  // It doesn't post the edit, which is left to the code under test. Any other dialog is rejected,
  // leaving shownId at 0 so that the check below fails. The hook refers to a local variable and
  // must not outlive the test; TearDown replaces it.
  stock::RunStockDialog = [&](QDialog& d) {
    auto* dlg = dynamic_cast<stock::TCaricoFatDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    ds::SqlDataSet& data = dlg->CarichiFrame->Data;
    shownId = data.fieldByName("ID_CARICO").asInteger();
    data.edit();
    data.fieldByName("QUANTITA").setAsInteger(12);
    dlg->done(QDialog::Accepted);
    return int(QDialog::Accepted);
  };
  f->BtnModifica->click();
  EXPECT_EQ(shownId, 2);
  // scalar() uses a connection of its own, so it sees the new quantity only once the program has
  // committed it.
  EXPECT_EQ(scalar("select QUANTITA from CARICO where ID_CARICO = 2").toInt(), 12);
  ASSERT_TRUE(f->IBDataSet1.locate("ID_CARICO", 2));
  EXPECT_EQ(f->IBDataSet1.fieldByName("QUANTITA").asInteger(), 12);

  // One row: No keeps it, Yes deletes it.
  ASSERT_TRUE(f->IBDataSet1.locate("ID_CARICO", 3));
  // The answer is given before the click, because the question is asked while the click is being
  // handled.
  prompter.answer(ui::Button::No);
  f->BtnElimina->click();
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_CARICO = 3").toInt(), 1);
  prompter.answer(ui::Button::Yes);
  f->BtnElimina->click();
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_CARICO = 3").toInt(), 0);

  // The period: the loads the grid's filter hides go too, the others stay.
  f->cxGrid1DBTableView1->setColumnFilterText("NOME_PROD", "Guanti");
  // Of the loads left in the period, 2, 4, 5 and 6, just load 2 is of Guanti. The other three are
  // hidden by the filter but still belong to the period.
  ASSERT_EQ(f->cxGrid1DBTableView1->visibleRowCount(), 1);
  prompter.answer(ui::Button::No);
  f->BtnEliminaPeriodo->click();
  // Seven loads at the start less load 3; the "No" has removed nothing.
  EXPECT_EQ(scalar("select count(*) from CARICO").toInt(), 6);
  prompter.answer(ui::Button::Yes);
  f->BtnEliminaPeriodo->click();
  EXPECT_TRUE(prompter.texts().contains("Vuoi cancellare i carichi del periodo corrente?"));
  // Load 1 is of June 2025 and load 7 of December 2025, both outside the period. If the filter
  // limited the delete, 4, 5 and 6 would be here too.
  EXPECT_EQ(scalar("select list(ID_CARICO) from CARICO").toString(), "1,7");
  EXPECT_TRUE(f->IBDataSet1.isEmpty());
  // The products follow their movements.
  EXPECT_EQ(scalar("select QCARICO from PRODOTTI where ID_PROD = 1").toInt(), 10);
}

TEST_F(StockSummaries, LossesPeriodDeleteAsksItsOwnQuestionAndGroupsByCode) {
  start();
  // Two whole years, so that both losses fall inside: one is of March 2025, the other of January
  // 2026.
  period(QDate(2025, 1, 1), QDate(2026, 12, 31));
  auto* f = open<stock::TRiepPerdF>(15);
  ASSERT_NE(f, nullptr);
  wnd->ActionAvvia->trigger();
  // The rows are grouped before the delete, so the delete has to work on a grouped grid as well.
  f->cxGrid1DBTableView1->setGroupFields({"CODICE_PROD"});
  EXPECT_TRUE(f->cxGrid1DBTableView1->groupModel()->grouped());
  prompter.answer(ui::Button::Yes);
  // Called directly and not through the button; the question is asked all the same.
  f->EliminaPeriodo();
  EXPECT_TRUE(prompter.texts().contains("Vuoi cancellare le perdite del periodo corrente?"));
  EXPECT_EQ(scalar("select count(*) from PERDITE").toInt(), 0);
}

TEST_F(StockSummaries, ExpiryRangesListOnlyProductsInStock) {
  // A fixed today makes the ranges repeatable. It is set before the screen is opened, and as it is
  // static it is put back at the end of the test.
  stock::TRiepScadF::Today = [] { return QDate(2026, 3, 15); };
  start();
  auto* f = open<stock::TRiepScadF>(17);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->IBDataSet1.active());
  // isVisibleTo asks whether the button would show if the screen did, so the answer doesn't depend
  // on the screen being on display.
  EXPECT_FALSE(f->BtnModifica->isVisibleTo(f));
  const struct {
    int entry;
    QStringList loads;
  } cases[] = {{1, {"1", "2"}}, {2, {"1", "2"}}, {3, {"1", "2", "3"}}};
  // Load 7 expires in range but its product is used up.
  for (const auto& c : cases) {
    // Entries 1 to 3 set both dates and run the query themselves, without "Avvia".
    f->ScegliPeriodo(c.entry);
    EXPECT_EQ(f->DateDal->date(), QDate(2026, 3, 15));
    EXPECT_EQ(f->DateAl->date(), QDate(2026, 3, 15).addMonths(c.entry));
    EXPECT_EQ(column(f->IBDataSet1, "ID_CARICO"), c.loads) << c.entry;
  }
  // Entry 0: the user's own dates, run by "Avvia"; an empty result is told.
  f->ScegliPeriodo(0);
  // No load expires in 2027, so this range is sure to be empty.
  f->DateDal->setDate(QDate(2027, 1, 1));
  f->DateAl->setDate(QDate(2027, 12, 31));
  wnd->ActionAvvia->trigger();
  EXPECT_TRUE(f->IBDataSet1.isEmpty());
  EXPECT_EQ(told(), "Nessun materiale in scadenza nel periodo selezionato");
  stock::TRiepScadF::Today = [] { return QDate::currentDate(); };
}

TEST_F(StockSummaries, SectorStudySharesOverTheListedCodesAndTheirTemplate) {
  // The template shipped beside the program.
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_STSETT_TEMPLATE), bin + "/MagazStudiSett.fr3"));
  // The template has to be in place before this, since the program looks for it beside itself and
  // adds it to the stock file.
  start();
  period(QDate(2026, 1, 1), QDate(2026, 1, 31));
  auto* f = open<stock::TRiepSTF>(18);
  ASSERT_NE(f, nullptr);
  // The shares are worked out on "Avvia", so the table starts empty.
  EXPECT_EQ(f->kbmMemST.recordCount(), 0);
  // Added on first use.
  EXPECT_EQ(wnd->TBXComboReportL->title(), "StudiSett");
  wnd->ActionAvvia->trigger();
  // S4 has no loads at all and gets no row, not even one with a zero share.
  EXPECT_EQ(column(f->kbmMemST, "Sigla"), (QStringList{"S1", "S2", "S3"}));
  // January by sector code: S1 10 x 10 = 100, S2 4 x 25 = 100, S3 20 x 10 = 200. Out of 400 that
  // is 25, 25 and 50.
  EXPECT_EQ(column(f->kbmMemST, "Perc"), (QStringList{"25", "25", "50"}));
  // Detail of the current code.
  f->kbmMemST.first();
  f->ApriDettaglio();
  EXPECT_EQ(f->LabelDettaglio->text(), "Studio A");
  // The detail keeps to the period: S1 also has load 1 of 2025 and load 5 of February, and neither
  // may appear.
  EXPECT_EQ(column(f->IBDettaglio, "ID_CARICO"), QStringList{"2"});
  // PrintToPdf runs the given action and returns the text of the page, which is searched for the
  // period line and a description.
  const QString text = stocktest::PrintToPdf(tmp.file("st.pdf"), [&] { wnd->ActionPrint->trigger(); });
  EXPECT_TRUE(text.contains("dal 01/01/2026 al 31/01/2026")) << text.toStdString();
  EXPECT_TRUE(text.contains("Studio C")) << text.toStdString();

  // February: 1 and 7 give 12 and 88; a code without loads is left out.
  period(QDate(2026, 2, 1), QDate(2026, 2, 28));
  wnd->ActionAvvia->trigger();
  // S1 has load 5 (1 x 1) and S2 load 6 (7 x 1). S3 was loaded in January only, so its row must go
  // when the table is filled again.
  EXPECT_EQ(column(f->kbmMemST, "Sigla"), (QStringList{"S1", "S2"}));
  EXPECT_EQ(column(f->kbmMemST, "Perc"), (QStringList{"12", "88"}));
  // A period without loads: an empty list.
  period(QDate(2024, 1, 1), QDate(2024, 1, 31));
  wnd->ActionAvvia->trigger();
  EXPECT_EQ(f->kbmMemST.recordCount(), 0);
}

// Checks the lists first, then the amounts, then the prints. Master and Detail are linked: the
// products shown are those of the current category, so each step locates the category before it
// reads products or amounts.
TEST_F(StockSummaries, ValuationOnFourBasesAndTheFirstTemplatePrintsOneCategory) {
  // A category band, a product band below it and a closing total. The words CAT, PROD and TOTALE
  // in front of the fields show which band a piece of printed text came from.
  const QString tpl =
      "LMREPORT 1\n"
      "page paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 bottom=10 copies=1\n"
      "band type=MasterData name=MasterData1 height=6 dataset=IBRiepCat newpage=0\n"
      "object kind=text name=Cat left=0 top=0 width=100 height=5 visible=1 text=\"CAT [IBRiepCat.\\\"DESCRIZIONE\\\"]\" "
      "font=Arial size=9 bold=0 italic=0 underline=0 color=#000000 halign=left valign=top wordwrap=1 stretch=0 frame=0 "
      "linewidth=0.2\n"
      "band type=DetailData name=DetailData1 height=6 dataset=IBProdCat newpage=0\n"
      "object kind=text name=Prod left=10 top=0 width=100 height=5 visible=1 text=\"PROD [IBProdCat.\\\"NOME\\\"]\" "
      "font=Arial size=9 bold=0 italic=0 underline=0 color=#000000 halign=left valign=top wordwrap=1 stretch=0 frame=0 "
      "linewidth=0.2\n"
      "band type=ReportSummary name=ReportSummary1 height=8 dataset=\"\" newpage=0\n"
      "object kind=text name=Tot left=0 top=0 width=100 height=5 visible=1 text=\"TOTALE [TOT_CARICHI]\" "
      "font=Arial size=9 bold=0 italic=0 underline=0 color=#000000 halign=left valign=top wordwrap=1 stretch=0 frame=0 "
      "linewidth=0.2\n"
      "end\n";
  start();
  // Both templates have the same text, so a difference between the two prints can come only from
  // their place in the list. They are added once the stock file is open and before the screen is.
  addTemplate("Valorizzazione", "Prima", tpl);
  addTemplate("Valorizzazione", "Seconda", tpl);
  auto* f = open<stock::TRiepCatF>(11);
  ASSERT_NE(f, nullptr);
  // This screen has no use for "Avvia": its lists are filled as soon as it opens.
  EXPECT_FALSE(f->IsAvvia);
  // A category without products has no row; every product of a category on the average basis.
  EXPECT_EQ(column(f->Master(), "SIGLA"), (QStringList{"C1", "C2"}));
  ASSERT_TRUE(f->Master().locate("SIGLA", "C1"));
  EXPECT_EQ(sorted(column(f->Detail(), "CODICE")), (QStringList{"GU01", "MAS02"}));
  EXPECT_EQ(f->LabelProdotti->text(), "Prodotti della categoria: Consumabili");
  // Bases 2 and 3 leave out Mascherine, which has no VAT code; Guanti has one and stays on all
  // four.
  const struct {
    int basis;
    QStringList products;
  } cases[] = {{0, {"GU01", "MAS02"}}, {1, {"GU01", "MAS02"}}, {2, {"GU01"}}, {3, {"GU01"}}};
  for (const auto& c : cases) {
    f->Valorizza(c.basis);
    // Changing the basis reads the categories again, so the current row is located anew.
    ASSERT_TRUE(f->Master().locate("SIGLA", "C1"));
    EXPECT_EQ(sorted(column(f->Detail(), "CODICE")), c.products) << c.basis;
  }
  // "Studi di Settore" keeps the basis in use.
  f->Valorizza(4);
  // 3 is the last basis set by the loop above.
  EXPECT_EQ(f->Basis(), 3);
  f->Valorizza(0);
  // The average price of Guanti is 7.5 (10 at 5, 10 at 10): loads 22 x 7.5 = 165; Mascherine 4 x 25.
  ASSERT_TRUE(f->Master().locate("SIGLA", "C1"));
  // The 22 loaded units are the initial 2 plus the two loads of 10. With 100 for Mascherine the
  // category comes to 165 + 100 = 265.
  EXPECT_NEAR(f->Master().fieldByName("VAL_CARICHI").asFloat(), 265, 0.001);
  // Net of VAT: 165 x 100 / 122.
  f->Valorizza(2);
  ASSERT_TRUE(f->Master().locate("SIGLA", "C1"));
  // The amount is that of Guanti alone, as Mascherine is left out on this basis.
  EXPECT_NEAR(f->Master().fieldByName("VAL_CARICHI").asFloat(), 135.2459, 0.01);
  // Back to the average basis and to C1: the first print depends on both the amounts and the
  // current category.
  f->Valorizza(0);
  ASSERT_TRUE(f->Master().locate("SIGLA", "C1"));

  // The first template: the current category only; the second: all of them.
  ASSERT_EQ(wnd->TBXComboReportL->actions().size(), 2);
  QString text = stocktest::PrintToPdf(tmp.file("cat1.pdf"), [&] { wnd->ActionPrint->trigger(); });
  EXPECT_TRUE(text.contains("CAT Consumabili")) << text.toStdString();
  EXPECT_TRUE(text.contains("PROD Mascherine")) << text.toStdString();
  // Strumenti is the other category with products; its name on the page would mean that the print
  // was not limited to the current one.
  EXPECT_FALSE(text.contains("Strumenti")) << text.toStdString();
  // The footer's sum of every category, as the grid shows it.
  EXPECT_TRUE(text.contains("TOTALE 265")) << text.toStdString();
  // The limit to one category holds for the print alone, and both rows must be back afterwards.
  EXPECT_EQ(f->Master().recordCount(), 2) << "the list shows every category again";
  // Passing the second action is the same as choosing that template in the menu.
  wnd->TBXComboReportLChange(wnd->TBXComboReportL->actions().at(1));
  text = stocktest::PrintToPdf(tmp.file("cat2.pdf"), [&] { wnd->ActionPrint->trigger(); });
  EXPECT_TRUE(text.contains("CAT Consumabili")) << text.toStdString();
  EXPECT_TRUE(text.contains("CAT Strumenti")) << text.toStdString();
  EXPECT_TRUE(text.contains("PROD Frese")) << text.toStdString();

  // By supplier: one row per supplier with products.
  auto* forn = open<stock::TRiepFornF>(13);
  ASSERT_NE(forn, nullptr);
  EXPECT_EQ(column(forn->IBRiepForn, "RAG_SOCIALE"), (QStringList{"Dental Sud", "Medical Nord"}));
  ASSERT_TRUE(forn->IBRiepForn.locate("ID_FORN", 7));
  // Supplier 7 has products in both categories, so this list cuts across the ones above. Finiti is
  // included although none is left in stock.
  EXPECT_EQ(sorted(column(forn->IBProdForn, "CODICE")), (QStringList{"FRE03", "GU01", "ZER04"}));
}

// Two screens of the same build: a list of groups, the products unloaded for the current group,
// and the single unloads of the current product. Moving in one list changes the ones below it.
TEST_F(StockSummaries, UnloadBreakdownsByTherapyPhaseAndDestination) {
  start();
  auto* ter = open<stock::TRiepScarTerF>(16);
  ASSERT_NE(ter, nullptr);
  // Two phases of T1: two rows, the same products and unloads (of any date).
  EXPECT_EQ(column(ter->IBGruppi, "TERAPIA"), (QStringList{"T1", "T1", "T2"}));
  // Record numbers start at 1. Rows 1 and 2 are the two phases of T1, and neither may split or
  // double the quantities.
  for (int row : {1, 2}) {
    ter->IBGruppi.setRecNo(row);
    EXPECT_EQ(column(ter->IBRiepCat, "CODICE"), QStringList{"GU01"});
    // 2 of February 2026 plus 1 of November 2025.
    EXPECT_EQ(ter->IBRiepCat.fieldByName("QUANTITA").asInteger(), 3);
    // 3 units at the average price of 7.5 for Guanti.
    EXPECT_EQ(ter->IBRiepCat.fieldByName("VAL").asCurrency().toPlainString(), "22.5000");
    EXPECT_EQ(sorted(column(ter->IBProdCat, "ID_SCARICO")), (QStringList{"1", "2"}));
  }
  EXPECT_EQ(ter->LabelScarichi->text(), "Scarichi prodotto: GU01");

  auto* dest = open<stock::TRiepScarDestF>(14);
  ASSERT_NE(dest, nullptr);
  // P2 received unload 3, one of Mascherine, and unload 4, three of Finiti.
  ASSERT_TRUE(dest->IBGruppi.locate("SIGLA", "P2"));
  EXPECT_EQ(sorted(column(dest->IBRiepCat, "CODICE")), (QStringList{"MAS02", "ZER04"}));
  // The product card from the breakdown: OK reads the products again.
  int opened = 0;
  // Counts the dialogs and answers OK without changing anything, so the product list must read the
  // same afterwards.
  stock::RunStockDialog = [&](QDialog&) {
    ++opened;
    return int(QDialog::Accepted);
  };
  dest->ApriProdotto();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(sorted(column(dest->IBRiepCat, "CODICE")), (QStringList{"MAS02", "ZER04"}));
  // 1 x 25 for Mascherine plus 3 x 2 for Finiti makes 31.
  EXPECT_TRUE(dest->cxGrid1DBTableView1->footerText("VALORE").contains("31")) << dest->cxGrid1DBTableView1->footerText("VALORE").toStdString();
}

}  // namespace

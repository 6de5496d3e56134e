// The two screens in the real main window: one operator's compensation with per-type
// percentages from config.ini and fixed amounts, the totals chart, paid marks set and
// cleared (dialog cancelled, question answered No), the consolidation date, the options
// kept across runs; the price-list analysis with its "Grafico" cells and a default
// list missing from the catalogue.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QTableView>

#include "../../tests/RiepScreensFixture.h"
#include "AnalisiListini.h"
#include "CompensationFixture.h"
#include "CompensationScreens.h"
#include "CompensiMedici.h"
#include "ControlImage.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "Report.h"
#include "RiepBarChart.h"
#include "TestSupport.h"

using namespace comptest;

namespace {

// Prepares what screens 14 and 22 read: operators and price lists through fillConfig, and
// percentages per type in config.ini. start then opens March 2026 over two data files, which
// dbRows addresses as 0 and 1.
class CompensationScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    // The base goes first, as bin and cfg come from it.
    RiepScreensTest::SetUp();
    RegisterCompensationScreens();
    fillConfig([this](const QString& sql) { cfg(sql); });
    QFile ini(bin + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The section is [aa] although the operator is AA, and CO=abc is not a number: the section
    // must still be found and its text kept as it is.
    ini.write("[aa]\r\nIM=50\r\nCO=abc\r\n[BB]\r\nIM=10\r\n");
  }
  void TearDown() override {
    forgetScreens({14, 22});
    RiepScreensTest::TearDown();
  }
  void start() {
    // Both files have a chart row with AUTOID 1, so a paid mark has to find the right file as well
    // as the right row.
    startMarch({acctest::fileWith(practice()),
                acctest::fileWith({patient(5, "Bianchi", "B5"), folder(5, 1, "0"),
                                   chart({5, 1, 1, "VIS", 0, "AA", "2026-03-03", "100", "100", {"TIPO='CO'"}})})});
  }
  static void select(ui::TGridView* g, ds::MemDataSet& t, const QString& field, const QVariant& value) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(t.locate(field, value));
    // recNo counts from 1 and model rows from 0. The two agree as long as the grid shows the
    // records in the dataset's order.
    const QModelIndex i = g->table()->model()->index(t.recNo() - 1, 0);
    // Without a Clear flag the row is added to the selection, so two calls select two rows.
    g->table()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

TEST_F(CompensationScreensTest, OneOperatorPerTypePaidMarksAndConsolidation) {
  start();
  auto* s = open<TCompensiMediciFrm>(14);
  ASSERT_NE(s, nullptr);
  // operators kept out of the summaries are not offered
  EXPECT_EQ(s->ComboBoxOp->count(), 4);
  EXPECT_FALSE(s->CBPercVar->isEnabled());
  // Index 1 is operator AA. Setting it in code opens no popup, so the test calls the closing
  // handler itself.
  s->ComboBoxOp->setCurrentIndex(1);
  s->ComboBoxOpCloseUp();
  EXPECT_TRUE(s->CBPercVar->isEnabled());
  EXPECT_EQ(s->percOp, 40);
  // Comes from the operator's PREZZI_PREST column, the percentages below from config.ini.
  EXPECT_EQ(s->listImpFissi, QStringList{"VIS=80"});
  EXPECT_EQ(s->listPercOp, (QStringList{"IM=50", "CO=abc"}));  // the section's name in any case
  s->CBPercVar->setChecked(true);
  s->CBPercVarClick();
  EXPECT_FALSE(s->cxGrid1DBTableView1->table()->isColumnHidden(s->cxGrid1DBTableView1->columnOfField("Prezzo")));
  s->Avvia();
  ds::MemDataSet& t2 = s->comp.dxMemData2;
  // 450 + 100 + 80 + 8 = 638. The VIS row is the one in the second file, as AA's other one is
  // dated 2025. The extra compensation of 25 is not part of Dovuto.
  ASSERT_TRUE(t2.locate("Medico", "AA"));
  // IMP01 50 % of 900 and 200; VIS fixed 80; D'A no type: 40 % of 20
  EXPECT_EQ(t2.fieldByName("Dovuto").asCurrency().toString(2), "638,00");
  EXPECT_FALSE(s->cxGrid2DBTableView1->table()->isColumnHidden(s->cxGrid2DBTableView1->columnOfField("Totale")));
  EXPECT_EQ(s->DBChart1->Labels(), QStringList{"AA"});
  lmtest::ExpectMatchesControl(s->DBChart1->Render(QSize(360, 160)), "summaries/compensation/tests/images/compensation_totals.png",
                               0.02, 48);
  // The expected dates are formatted with the current locale instead of written out, so the test
  // does not depend on the machine's date format.
  EXPECT_EQ(s->Condizioni(), LoadLocalizedString(52103).arg(QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat),
                                                            QLocale().toString(QDate(2026, 3, 31), QLocale::ShortFormat)));
  EXPECT_FALSE(s->Condizioni().isEmpty());
  // the stock template prints the lists and the conditions
  s->frxReport1.LoadFromFile(lmtest::sourceDir() + "/summaries/compensation/report/Compensi_Operatori/Compensi_Operatori.fr3");
  s->PrepareReport();
  ASSERT_TRUE(s->frxReport1.PrepareReport()) << s->frxReport1.ErrorText().toStdString();
  EXPECT_GE(s->frxReport1.PageCount(), 1);
  s->ClearGridFilter();

  // "Metti pagato" on a row of each file, the sort on "Importo" descending kept
  s->SortByColumn(s->cxGrid1DBTableView1, s->cxGrid1DBTableView1->columnOfField("Importo"));
  // The second call on the same column turns ascending into descending.
  s->SortByColumn(s->cxGrid1DBTableView1, s->cxGrid1DBTableView1->columnOfField("Importo"));
  select(s->cxGrid1DBTableView1, s->comp.dxMemData1, "Importo", QVariant::fromValue(Currency::fromInt(900)));
  select(s->cxGrid1DBTableView1, s->comp.dxMemData1, "Terapia", "VIS");
  s->PopupMenuOpPopup();
  EXPECT_TRUE(s->Mettipagato1->isEnabled());
  int dialogs = 0;
  // Stands in for running the dialog, which would otherwise wait for a user; the returned code
  // says whether the date was accepted.
  s->RunDateDialog = [&](TselectdatapagatoDlg& d) {
    ++dialogs;
    EXPECT_EQ(d.DateEdit1->date(), QDate::currentDate());
    return int(QDialog::Rejected);
  };
  s->Mettipagato1Click(true);  // cancelled: nothing written
  // The 2 are rows 9 and 10 of practice, paid from the start.
  EXPECT_EQ(dbRows(0, "select count(*) from CLINICA where PAG_OP is not null"), QStringList{"2"});
  s->RunDateDialog = [](TselectdatapagatoDlg& d) {
    d.DateEdit1->setDate(QDate(2026, 3, 31));
    d.accept();
    return d.result();
  };
  s->Mettipagato1Click(true);
  EXPECT_EQ(dbRows(0, "select AUTOID, PAG_OP from CLINICA where AUTOID = 1"), QStringList{"1|2026-03-31T00:00:00"});
  EXPECT_EQ(dbRows(1, "select PAG_OP from CLINICA"), QStringList{"2026-03-31T00:00:00"});
  // The selection is gone after a write while the sort stays, so a row has to be selected again
  // before the next action.
  EXPECT_TRUE(s->cxGrid1DBTableView1->selectedRows().isEmpty());
  EXPECT_EQ(s->comp.dxMemData1.indexFieldNames(), "Importo DESC");
  EXPECT_EQ(s->cxGrid1DBTableView1->sortOrder(), Qt::DescendingOrder);
  // "Togli Pagato" answered No: nothing written
  select(s->cxGrid1DBTableView1, s->comp.dxMemData1, "Terapia", "VIS");
  prompter.answer(ui::Button::No);
  s->Mettipagato1Click(false);
  EXPECT_EQ(dbRows(1, "select PAG_OP from CLINICA"), QStringList{"2026-03-31T00:00:00"});
  select(s->cxGrid1DBTableView1, s->comp.dxMemData1, "Terapia", "VIS");
  // The answer is set before the click, since the question comes up within that call.
  prompter.answer(ui::Button::Yes);
  s->Mettipagato1Click(false);
  EXPECT_EQ(dbRows(1, "select coalesce(PAG_OP, 'null') from CLINICA"), QStringList{"null"});

  // the consolidation date: shown with the stored one (today when none), cancel keeps it
  s->RunDateDialog = [](TselectdatapagatoDlg& d) {
    // The dialog class is the one used for the paid marks; here Label1 is hidden and Label2
    // carries the text for this date.
    EXPECT_TRUE(d.Label1->isHidden());
    EXPECT_EQ(d.Label2->text(), "Data di consolidamento");
    EXPECT_EQ(d.DateEdit1->date(), QDate::currentDate());
    d.DateEdit1->setDate(QDate(2026, 2, 28));
    d.accept();
    return d.result();
  };
  s->Datadiconsolidamento1Click();
  s->RunDateDialog = [](TselectdatapagatoDlg& d) {
    // The first call stored 28 February. Another date is now set and then rejected, and it must
    // not reach the database.
    EXPECT_EQ(d.DateEdit1->date(), QDate(2026, 2, 28));
    d.DateEdit1->setDate(QDate(2027, 1, 1));
    d.reject();
    return d.result();
  };
  s->Datadiconsolidamento1Click();
  {
    // A separate connection reads the table, so the date is seen only if it was committed.
    cfgtest::Conn c(configPath());
    EXPECT_EQ(c.rows("select DATA_CONSOLID from IMP_CONTAB"), QStringList{"2026-02-28T00:00:00"});
  }
  // the options come back at the next opening
  s->ComboBoxAEM->setCurrentIndex(2);
  s->CBCosti->setChecked(true);
  // Going to screen 22 and back shows that the options were stored; s is fetched again instead of
  // relying on the earlier pointer.
  w->OpenScreen(22);
  s = open<TCompensiMediciFrm>(14);
  EXPECT_EQ(s->ComboBoxAEM->currentIndex(), 2);
  EXPECT_TRUE(s->CBCosti->isChecked());
  EXPECT_TRUE(s->CBPercVar->isChecked());
  EXPECT_FALSE(s->CBPercVar->isEnabled());  // no operator chosen yet
}

TEST_F(CompensationScreensTest, PriceListAnalysisAndItsCells) {
  start();
  auto* s = open<TAnalisiListiniFrm>(22);
  ASSERT_NE(s, nullptr);
  // CODICI and COD_B, the two relations whose names begin with COD.
  EXPECT_EQ(s->ComboListino->count(), 2);
  EXPECT_EQ(s->ComboListino->currentText(), "CODICI");
  s->Avvia();
  ds::MemDataSet& t = s->analysis.dxMemData1;
  ASSERT_TRUE(t.locate("TERAPIA", "IMP01"));
  // IMP01 has two rows in March, but the one with PROGRESSIVO 1 is a further row and does not add
  // to the quantity.
  EXPECT_EQ(t.fieldByName("Q").asInteger(), 1);
  // The row's type IM is shown by its description from TIPOLOGIE.
  EXPECT_EQ(t.fieldByName("TIPOLOOKUP").asString(), "Implantologia");
  EXPECT_EQ(s->Periodo(), "CODICI dal " + QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat) + " al " +
                              QLocale().toString(QDate(2026, 3, 31), QLocale::ShortFormat));
  s->frxReport1.LoadFromFile(lmtest::sourceDir() + "/summaries/compensation/report/Analisi_Listini/Analisi_Listini.fr3");
  s->PrepareReport();
  EXPECT_EQ(s->frxReport1.Variable("Periodo"), rpt::Report::QuotedString(s->Periodo()));
  ASSERT_TRUE(s->frxReport1.PrepareReport()) << s->frxReport1.ErrorText().toStdString();
  s->ClearGridFilter();
  // the bands lie over their columns, in order
  const auto spans = s->Bands->Spans();
  ASSERT_EQ(spans.size(), 4);
  // Neighbouring spans may overlap by 1 at most.
  for (int i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first + 1);
  // "Grafico" cells: IMP01 drawn, a row without costs plain
  auto* table = s->cxGridAEM1->table();
  const int col = s->cxGridAEM1->columnOfField("Grafico");
  // The column's delegate paints straight into an image, without the grid having to draw itself.
  // The row is that of IMP01 as long as t still stands on the record located above.
  QImage img(200, 16, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.rect = img.rect();
    table->itemDelegateForColumn(col)->paint(&p, opt, table->model()->index(t.recNo() - 1, col));
  }
  lmtest::ExpectMatchesControl(img, "summaries/compensation/tests/images/grafico_cell.png", 0.01, 16);
  QImage plain(50, 10, QImage::Format_ARGB32);
  QPainter pp(&plain);
  // False means nothing was drawn: both values are 0, or the rectangle has no width. One value
  // above 0 is enough for true.
  EXPECT_FALSE(PaintGrafico(pp, plain.rect(), 0, 0));
  EXPECT_FALSE(PaintGrafico(pp, QRect(0, 0, 0, 10), 10, 20));
  EXPECT_TRUE(PaintGrafico(pp, plain.rect(), 0, 20));
  pp.end();
  // another choice empties the table until "Avvia"
  s->ComboListino->setCurrentIndex(1);
  // Called by hand, as no popup closes here. If the table were not emptied, the old list's figures
  // would stand under the new list's name.
  s->ComboListinoCloseUp();
  EXPECT_TRUE(t.isEmpty());
  s->CheckBox2->setChecked(true);
  s->CheckBox2Click();
  EXPECT_TRUE(s->cxGridAEM1->filterRowVisible());
}

TEST_F(CompensationScreensTest, DefaultListMissingFromTheCatalogue) {
  // Has to come before start, so the screen already finds the changed default when it opens. The
  // name begins with COD, but no such table exists.
  cfg("update LISTINODEF set PREZZIARIO = 'COD_GONE' where MODULO = 1");
  start();
  auto* s = open<TAnalisiListiniFrm>(22);
  ASSERT_NE(s, nullptr);
  // No other list is chosen in place of the missing one, so Avvia has nothing to analyse and the
  // table stays empty.
  EXPECT_EQ(s->ComboListino->currentIndex(), -1);
  s->Avvia();
  EXPECT_TRUE(s->analysis.dxMemData1.isEmpty());
}

}  // namespace

// The summary screen base inside the real main window: a screen of the tests' own
// with two grids over memory tables and a report over the first.
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QProcess>
#include <QTableView>

#include "DatiGenForm.h"
#include "GridView.h"
#include "HeadingBrowser.h"
#include "LMRiepMain.h"
#include "MemDataSet.h"
#include "Report.h"
#include "RiepFixture.h"
#include "RiepForm.h"

namespace {

// The MasterData band prints once per row of the dataset registered as dxMemData, a name that must
// match the one given to SetDataSet(). Its lines begin with "riga", the mark pdfRows() looks for.
const QByteArray kTemplate =
    "LMREPORT 1\n"
    "band type=MasterData name=MasterData1 height=6 dataset=dxMemData\n"
    "object kind=text name=Memo1 left=0 top=0 width=120 height=5 text=\"riga [dxMemData.\\\"NOME\\\"] "
    "[dxMemData.\\\"IMPORTO\\\"]\"\n"
    "end\n";

// Its data sits in memory, so the expected counts and orders can be worked out from the
// constructor. mem feeds the first grid and the report, mem1 the second grid.
class TTestRiepFrm : public TRiepForm {
public:
  ds::MemDataSet mem, mem1;
  ui::TGridView* grid1;
  ui::TGridView* grid2;
  rpt::Report report;
  int runs = 0;
  static inline bool withReport = true;

  explicit TTestRiepFrm(QWidget* parent) : TRiepForm(parent) {
    setObjectName("TestRiepFrm");
    setWindowTitle("Prima Nota");
    mem.addField("NOME", ds::FieldType::String, 40);
    mem.addField("IMPORTO", ds::FieldType::Currency);
    mem.addField("IDCASSA", ds::FieldType::Integer);
    mem.addField("LKCassa", ds::FieldType::String, 20);
    mem.open();
    // 300 rows: amounts 0..299, tills 3, 2, 1 in turn.
    for (int i = 0; i < 300; ++i) {
      mem.append();
      mem.fieldByName("NOME").setAsString(QString("N%1").arg(i, 3, 10, QChar('0')));
      mem.fieldByName("IMPORTO").setAsInteger(i);
      // Keys run against the names: row 0 is till 3, "Cassa A", and row 2 is till 1, "Cassa C".
      // Sorting by key and sorting by name thus give different first rows.
      mem.fieldByName("IDCASSA").setAsInteger(3 - i % 3);
      mem.fieldByName("LKCassa").setAsString(QString("Cassa %1").arg(QChar('A' + i % 3)));
      mem.post();
    }
    mem1.addField("CODICE", ds::FieldType::Integer);
    mem1.open();
    for (int i = 0; i < 5; ++i) {
      mem1.append();
      mem1.fieldByName("CODICE").setAsInteger(i);
      mem1.post();
    }
    grid1 = new ui::TGridView(this);
    grid1->setObjectName("cxGrid1DBTableView1");
    grid1->setDataSet(&mem);
    grid1->setLookupKeyFields("LKCassa", "IDCASSA");
    grid2 = new ui::TGridView(this);
    grid2->setObjectName("cxGrid2DBTableView1");
    grid2->setDataSet(&mem1);
    cxGrid = {grid1, grid2, nullptr};
    dxDBGridReport = {"Movimenti", "Codici", ""};
    InitGridViews(grid1, grid2);
    if (withReport) {
      report.LoadFromStream(kTemplate);
      report.SetDataSet("dxMemData", &mem);
      frxReport = &report;
      frxDBDS1 = &mem;
    }
  }
  void Avvia() override { ++runs; }
  // Walks the dataset itself, so the order is that of the data, and leaves the cursor on the first
  // row.
  QStringList names() {
    QStringList n;
    for (mem.first(); !mem.eof(); mem.next()) n << mem.fieldByName("NOME").asString();
    mem.first();
    return n;
  }
};

// The lines "riga ..." of a PDF.
QStringList pdfRows(const QString& pdf) {
  QProcess p;
  // With -layout the fields of a row stay on one line, and simplified() reduces the gaps between
  // them to single spaces. If the tool fails, the list is empty.
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished(20000);
  QStringList rows;
  for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (l.trimmed().startsWith("riga")) rows << l.simplified();
  return rows;
}

// The fixture owns the main window; screen is borrowed from it and is no longer valid once that
// screen is closed, so a test that goes back to the start page must fetch it again before using
// it.
class RiepFormTest : public rieptest::RiepTest {
protected:
  std::unique_ptr<TLMRiepMain> w;
  TTestRiepFrm* screen = nullptr;

  // withReport is static and outlives a test, so it is put back here; a test that wants no report
  // changes it before open().
  void SetUp() override {
    RiepTest::SetUp();
    TTestRiepFrm::withReport = true;
    RegisterRiepScreen(1, [](QWidget* p) { return new TTestRiepFrm(p); });
  }
  void open() {
    w = std::make_unique<TLMRiepMain>(ParseRiepArgs({"1", "0"}));
    w->show();
    w->OpenScreen(1);
    screen = dynamic_cast<TTestRiepFrm*>(w->CurrentScreen());
    ASSERT_NE(screen, nullptr);
  }
  // The window goes first: the screen stores its grid layouts when it closes, which needs the user
  // folders that RiepTest::TearDown() takes away.
  void TearDown() override {
    w.reset();
    RegisterRiepScreen(1, nullptr);
    RiepTest::TearDown();
  }
  // The old file is removed first, so an export that fails gives an empty list and not the rows of
  // the run before. The path is queued beforehand as the answer to the command's file question.
  QStringList pdf() {
    const QString file = tmp.file("out.pdf");
    QFile::remove(file);
    prompter.answerText(file);
    w->ActionPdf->trigger();
    return pdfRows(file);
  }
};

TEST_F(RiepFormTest, HeaderSortBothWaysAndOnLookupKeys) {
  open();
  QHeaderView* h = screen->grid1->header();
  // Starts from the last row, so that recNo() 1 after the click proves the cursor was moved.
  screen->mem.last();
  emit h->sectionClicked(1);  // IMPORTO: ascending first
  EXPECT_EQ(screen->mem.recNo(), 1);  // the first view goes to its first row
  EXPECT_EQ(screen->names().first(), "N000");
  emit h->sectionClicked(1);  // shown ascending: descending now
  EXPECT_EQ(screen->names().first(), "N299");
  EXPECT_EQ(screen->grid1->sortOrder(), Qt::DescendingOrder);
  emit h->sectionClicked(3);  // the lookup sorts on its key, IDCASSA: till 1 first
  EXPECT_EQ(screen->mem.fieldByName("IDCASSA").asInteger(), 1);
  EXPECT_EQ(screen->mem.fieldByName("LKCassa").asString(), "Cassa C");
  // Both grids group; layouts (grouping included) are stored when the screen goes,
  // and restored on the next one.
  EXPECT_TRUE(screen->grid1->groupingAllowed());
  EXPECT_TRUE(screen->grid2->groupingAllowed());
  screen->grid1->setGroupFields({"IDCASSA"});
  screen->grid1->header()->setSectionHidden(2, true);
  w->ActionHome->trigger();
  w->OpenScreen(1);
  screen = dynamic_cast<TTestRiepFrm*>(w->CurrentScreen());
  EXPECT_TRUE(screen->grid1->header()->isSectionHidden(2));
  EXPECT_EQ(screen->grid1->groupFields(), QStringList{"IDCASSA"});
  EXPECT_EQ(screen->grid1->sortColumn(), -1);  // opens in the query's order
}

TEST_F(RiepFormTest, PrintFilterTakesTheFirstConditionWithItsOperator) {
  open();
  struct Case {
    const char* what;
    QList<ds::FilterCondition> conditions;
    int rows;
    const char* message;
  };
  // A condition that holds a list of others. The report refuses this shape and prints all 300
  // rows, not the 9 amounts from 11 to 19.
  ds::FilterCondition grouped;
  grouped.list = {ds::ParseFilterText("IMPORTO", ">10", false), ds::ParseFilterText("IMPORTO", "<20", false)};
  // Expected rows follow from the amounts 0 to 299: above 100 leaves 101 to 299, so 199; up to 4
  // leaves 0 to 4, so 5. A filter on the lookup column is passed over without either message, and
  // all 300 print.
  const Case cases[] = {
      {"greater", {ds::ParseFilterText("IMPORTO", ">100", false)}, 199, ""},
      {"two conditions", {ds::ParseFilterText("IMPORTO", "<=4", false), ds::ParseFilterText("NOME", "N00", true)}, 5,
       "Viene considerata solo la prima condizione di filtro"},
      {"grouped", {grouped}, 300, "Lista di filtri non consentita in stampa"},
      {"lookup column", {ds::ParseFilterText("LKCassa", "Cassa A", true)}, 300, ""},
      {"none", {}, 300, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompter.clear();
    screen->grid1->setFilterConditions(c.conditions);
    const QStringList rows = pdf();
    EXPECT_EQ(rows.size(), c.rows);
    // Both messages are looked for in each case, so the right one must appear and the other must
    // not; an empty message means neither.
    for (const char* m : {"Viene considerata solo la prima condizione di filtro", "Lista di filtri non consentita in stampa"})
      EXPECT_EQ(prompter.texts().contains(m), QString(m) == c.message) << m;
    EXPECT_FALSE(screen->mem.filtered());  // off again after the report
  }
  EXPECT_EQ(pdf().size(), 300);
  // The grid shows the rows the report held.
  screen->grid1->setColumnFilterText("IMPORTO", ">100");
  EXPECT_EQ(screen->grid1->visibleRowCount(), 199);
}

// The filter put on for a report must come off on failing paths too, or the screen would go on
// with part of its rows hidden. Two failures are tried: a file that cannot be written and a band
// without its dataset.
TEST_F(RiepFormTest, FailingReportsLeaveNoFilterOn) {
  open();
  screen->grid1->setColumnFilterText("IMPORTO", "<10");
  prompter.clear();
  prompter.answerText("/nonexistent/folder/x.pdf");
  w->ActionPdf->trigger();
  EXPECT_FALSE(screen->mem.filtered());
  EXPECT_EQ(prompter.asked().size(), 2);  // the file chosen, then the failure said
  // A preview whose report cannot be prepared.
  screen->report.SetDataSet("dxMemData", nullptr);
  screen->report.RemoveDataSet("dxMemData");
  prompter.clear();
  w->ActionPreview->trigger();
  EXPECT_FALSE(screen->mem.filtered());
}

// withReport is set before each opening because the constructor reads it; going through the start
// page makes OpenScreen() build a new screen.
TEST_F(RiepFormTest, EnablingFollowsReportAndGrids) {
  TTestRiepFrm::withReport = false;
  open();
  for (QAction* a : {w->ActionPreview, w->ActionPrint, w->ActionPdf, w->ActionPdfEmal}) EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(w->ActionExport->isEnabled());
  screen->Anteprima();  // only the filter applied and cleared
  EXPECT_FALSE(screen->mem.filtered());
  TTestRiepFrm::withReport = true;
  w->ActionHome->trigger();
  w->OpenScreen(1);
  for (QAction* a : {w->ActionPreview, w->ActionPrint, w->ActionPdf, w->ActionPdfEmal}) EXPECT_TRUE(a->isEnabled());
}

TEST_F(RiepFormTest, PdfByMailWithAndWithoutAClient) {
  open();
  const QString fakeBin = tmp.file("fakebin");
  QDir().mkpath(fakeBin);
  const QString log = tmp.file("xdg.log");
  {
    QFile f(fakeBin + "/xdg-email");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Stands in for the desktop's mail command: it logs its arguments one to a line and adds
    // "present" when a .pdf argument names a file that is not empty at that moment. The PDF is
    // gone afterwards, so this is the proof that it existed during the call.
    f.write(QString("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\n"
                    "for a in \"$@\"; do case \"$a\" in *.pdf) test -s \"$a\" && echo present >> '%1';; esac; done\n")
                .arg(log)
                .toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QByteArray savedPath = qgetenv("PATH");
  // The fake folder comes first, so its xdg-email is found before an installed one. The old PATH
  // is put back once both mail attempts are done.
  qputenv("PATH", fakeBin.toUtf8() + ":/usr/bin:/bin");
  w->ActionPdfEmal->trigger();
  QFile l(log);
  ASSERT_TRUE(l.open(QIODevice::ReadOnly));
  const QString args = QString::fromUtf8(l.readAll());
  EXPECT_TRUE(args.contains("Invio file pdf"));
  EXPECT_TRUE(args.contains("Il file pdf è pronto per l'invio"));
  EXPECT_TRUE(args.contains("present"));  // the PDF was there when handed over
  EXPECT_FALSE(QFile::exists(TRiepForm::TempPdfPath()));
  // No mail client: said, and the file still goes.
  qputenv("PATH", "/nonexistent");
  prompter.clear();
  w->ActionPdfEmal->trigger();
  qputenv("PATH", savedPath);
  EXPECT_TRUE(prompter.texts().contains("Gestore di posta non configurato"));
  EXPECT_FALSE(QFile::exists(TRiepForm::TempPdfPath()));
}

// The "Intestazioni" page browses the practice's headings; the report prints the one it shows.
TEST_F(RiepFormTest, ReportsPrintTheHeadingThePeriodFormShows) {
  cfg("delete from INTESTAZIONI");
  cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, TESTATA) values ('S1', 'Studio Uno', 'Via Roma 1')");
  cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, TESTATA) values ('S2', 'Studio Due', "
      "'{\\rtf1\\ansi Via \\b Milano\\b0  2\\par}')");
  open();
  // A title band prints once, so pdf() gives a single line with the DESCRIZIONE of the current
  // heading.
  screen->report.LoadFromStream("LMREPORT 1\n"
                                "band type=ReportTitle name=Title height=6\n"
                                "object kind=text name=Memo1 left=0 top=0 width=120 height=5 "
                                "text=\"riga [DatiGenForm.TableIntest.\\\"DESCRIZIONE\\\"]\"\n"
                                "end\n");
  auto* form = new TDatiGenForm(ParseRiepArgs({"1", "0"}), nullptr, rieptest::kStartDay);
  w->SetDatiGenForm(form);
  ASSERT_TRUE(form->FormCreate());
  richtext::THeadingBrowser* page = form->TabIntestazioni;
  EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->indexOf(page)), "Intestazioni");
  EXPECT_TRUE(page->isEnabled());
  EXPECT_TRUE(page->DBEditDescrizione->isReadOnly());
  EXPECT_TRUE(page->DBRichEditTestata->isReadOnly());
  EXPECT_EQ(page->DBEditDescrizione->text(), "Studio Uno");
  EXPECT_EQ(pdf(), QStringList{"riga Studio Uno"});
  page->NavLast->click();
  EXPECT_EQ(page->DBEditDescrizione->text(), "Studio Due");
  // In the RTF the first space after a control word only ends it, so the two spaces before the 2
  // leave one, and trimmed() drops the line end of the closing paragraph mark.
  EXPECT_EQ(page->DBRichEditTestata->toPlainText().trimmed(), "Via Milano 2");
  EXPECT_EQ(pdf(), QStringList{"riga Studio Due"});
  page->NavPrior->click();
  EXPECT_EQ(pdf(), QStringList{"riga Studio Uno"});
}

// The variables hold expressions, compared here as text: the field name keeps double quotes where
// the variable's own name has them, and "Dottore" gets a quoted blank instead of a field.
TEST_F(RiepFormTest, PatientAddressVariablesPointAtTheListDataset) {
  open();
  screen->PopolaVariabili();
  EXPECT_EQ(screen->report.Variable("Cognome"), "<dxMemData1.'Cognome'>");
  EXPECT_EQ(screen->report.Variable("\"Telefono\""), "<dxMemData1.\"Telefono\">");
  EXPECT_EQ(screen->report.Variable("\"Dottore\""), "'\" \"'");
  screen->frxDBDS1 = nullptr;
  screen->report.SetVariable("Cognome", "x");
  screen->PopolaVariabili();  // no dataset: nothing changes
  EXPECT_EQ(screen->report.Variable("Cognome"), "x");
}

TEST_F(RiepFormTest, GridFooterAndRowDeletion) {
  open();
  screen->grid1->setFooterSummary("IMPORTO", ui::TGridView::Summary::Sum);
  screen->grid1->setFooterSummary("NOME", ui::TGridView::Summary::Count);
  // The sum of 0 to 299 is 299 x 300 / 2 = 44850, written the Italian way. Once the filter is on,
  // the footer covers the visible rows alone: 298 + 299 = 597.
  EXPECT_EQ(screen->grid1->footerText("IMPORTO"), "44.850,00");
  screen->grid1->setColumnFilterText("IMPORTO", ">=298");
  EXPECT_EQ(screen->grid1->footerText("IMPORTO"), "597,00");
  EXPECT_EQ(screen->grid1->footerText("NOME"), "2");
  // selectAll() reaches the rows the filter shows, so two go and 298 stay. The highest amount left
  // is 297, which the filter still in force hides, hence the footer count of 0.
  screen->grid1->table()->selectAll();
  prompter.answer(ui::Button::Yes);
  EXPECT_EQ(screen->grid1->deleteSelectedRows(), 2);
  EXPECT_EQ(screen->mem.recordCount(), 298);
  EXPECT_EQ(screen->grid1->footerText("NOME"), "0");
  // The second grid allows no deletion.
  screen->grid2->table()->selectAll();
  EXPECT_EQ(screen->grid2->deleteSelectedRows(false), 0);
}

}  // namespace

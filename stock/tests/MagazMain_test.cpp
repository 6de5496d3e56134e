// The stock main window driven offscreen on a stock file of the fixture, with a
// test screen of its own (a TMagaFrm over a few hundred rows): opening and closing
// screens, refusals and enabling, the navigation groups, the report templates
// (positions, commands, conversion, imports), the print copy in grid order and its
// cancellation, the export, the period form and the print tables.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "../rules/tests/StockFixture.h"
#include "BuildTree.h"
#include "PrintToPdf.h"
#include "DMMag.h"
#include "DatiGenForm.h"
#include "ExportDlg.h"
#include "GridView.h"
#include "MagaFrm.h"
#include "MagazMain.h"
#include "reports/NuovoReportDlg.h"
#include "PrintTable.h"
#include "Report.h"
#include "UserRegistry.h"
#include "WaitAnimateDlg.h"

namespace {

const char* const kGroup = "Elenco_Carichi";

QByteArray listTemplate(const QString& title) {
  return QStringLiteral(
             "LMREPORT 1\n"
             "page paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 bottom=10 copies=1\n"
             "band type=ReportTitle name=T1 height=8 dataset=\"\" newpage=0\n"
             "object kind=text name=Titolo left=0 top=0 width=150 height=6 text=\"%1\"\n"
             "band type=MasterData name=M1 height=5 dataset=kbmMem newpage=0\n"
             "object kind=text name=Riga left=0 top=0 width=180 height=5 text=\"riga [kbmMem.\\\"NOTE\\\"] "
             "[kbmMem.\\\"Codice\\\"]\"\n"
             "end\n")
      .arg(title)
      .toUtf8();
}

// A screen of the tests: a memory list of loads, its grid, a print table of type 0.
class TTestScreen : public stock::TMagaFrm {
public:
  static int made;
  ds::MemDataSet Data;
  stock::TStampaTable kbmMem;
  ui::TGridView* Grid;
  rpt::Report Report;
  bool allowClose = true;
  int avvia = 0;

  explicit TTestScreen(QWidget* parent, int rows) : TMagaFrm(parent) {
    ++made;
    setWindowTitle("Schermo di prova");
    Data.addField("ID_CARICO", ds::FieldType::Integer);
    Data.addField("ID_PROD", ds::FieldType::Integer);
    Data.addField("ID_FORN", ds::FieldType::Integer);
    Data.addField("NOTE", ds::FieldType::String, 40);
    Data.addCalcField("DOPPIO", ds::FieldType::Integer);
    Data.onCalcFields = [](ds::DataSet& d) {
      d.fieldByName("DOPPIO").setAsInteger(2 * d.fieldByName("ID_CARICO").asInteger());
    };
    Data.open();
    std::vector<std::vector<QVariant>> all;
    for (int i = 1; i <= rows; ++i)
      all.push_back({i, i % 2 ? 1 : 2, 7, QString("N%1").arg(rows + 1 - i, 4, 10, QChar('0'))});  // notes descending
    Data.appendRows(std::move(all));
    Grid = new ui::TGridView(this);
    Grid->setObjectName("cxGrid1DBTableView1");
    Grid->setDataSet(&Data);
    cxGrid[0] = Grid;
    InitGridViews(Grid);
    IsAvvia = true;
    stock::CreaTabellaStampa(Data, kbmMem, 0, *stock::DMMag());
    frxReport = &Report;
    Report.SetDataSet("kbmMem", &kbmMem);
    frxDBDS1 = &kbmMem;
    CaricaReportFromTable(kGroup);
  }
  bool CloseQuery() override { return allowClose; }
  void Avvia() override { ++avvia; }
  void PrepareReport() override { StartLoadThread(Grid, &kbmMem); }
};
int TTestScreen::made = 0;

class MagazMain : public stocktest::StockTest {
protected:
  std::unique_ptr<stock::TMagazMain> wnd;
  int rows = 300;

  void SetUp() override {
    StockTest::SetUp();
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE) values (7, 'Dental Sud')");
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (1, 'GUA01', 'Guanti')");
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (2, 'MAS02', 'Mascherine')");
    stock::RegisterStockScreen(1, [this](QWidget* p) { return new TTestScreen(p, rows); });
    TTestScreen::made = 0;
    stock::TMagaFrm::SliceMilliseconds = 20;
    stock::TDatiGenForm::Today = [] { return QDate(2026, 3, 1); };  // a Sunday
  }
  void TearDown() override {
    wnd.reset();
    stock::TMagaFrm::RunExportDialog = nullptr;
    stock::TMagaFrm::RunDesigner = nullptr;
    stock::TDatiGenForm::Today = [] { return QDate::currentDate(); };
    rpt::Report::PrintDialog = nullptr;
    StockTest::TearDown();
  }
  void start() {
    wnd = std::make_unique<stock::TMagazMain>();
    ASSERT_TRUE(wnd->Start());
  }
  TTestScreen* screen() { return static_cast<TTestScreen*>(wnd->CurrentScreen()); }
  TTestScreen* open() {
    wnd->ScreenAction(1)->trigger();
    return screen();
  }
  void addTemplate(const QString& name, const QByteArray& current, const QByteArray& older = {}) {
    stocktest::Conn c(stockFile());
    c.exec(QString("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT, REPORT_FR4) values "
                   "(gen_id(STAMPE_ID_GEN, 1), '%1', '%2', %3, %4)")
               .arg(kGroup, name, older.isEmpty() ? "NULL" : "'" + QString::fromUtf8(older) + "'",
                    current.isEmpty() ? "NULL" : "'" + QString::fromUtf8(current).replace("'", "''") + "'"));
  }
  QStringList menuItems() {
    QStringList names;
    for (QAction* a : wnd->TBXComboReportL->actions()) names << a->text();
    return names;
  }
  int tag() { return wnd->TBXComboReportL->property("Tag").toInt(); }
  QByteArray column(const QString& name, const char* col) {
    stocktest::Conn c(stockFile());
    return c.scalar(QString("select %1 from STAMPE where NOME_REPORT = '%2'").arg(col, name)).toByteArray();
  }
  void remember(int position) {
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey(stock::StampeKey(kGroup), true));
    reg.WriteInteger("Report", position);
  }
};

TEST_F(MagazMain, ScreensOpenCloseAndRefuse) {
  start();
  // The home page: no screen, its commands off.
  EXPECT_FALSE(wnd->HomePage->isHidden());
  wnd->UpdateActions();
  for (QAction* a : {wnd->ActionAvvia, wnd->ActionBack, wnd->ActionPreview, wnd->ActionPrint, wnd->ActionDesign})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(wnd->ActionExport->isVisible());
  // Window table: position = Tag, captions and keys.
  EXPECT_EQ(wnd->ActionList.size(), 1 + 18 + 19);
  EXPECT_EQ(wnd->ScreenAction(1)->text(), "Prodotti");
  EXPECT_EQ(wnd->ScreenAction(1)->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(wnd->ScreenAction(11)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F10));
  EXPECT_EQ(wnd->ScreenAction(18)->text(), "Riepilogo St Settore");
  // A screen this test did not register leaves the home page.
  wnd->ScreenAction(2)->trigger();
  EXPECT_EQ(wnd->CurrentScreen(), nullptr);
  EXPECT_FALSE(wnd->ScreenAction(2)->isChecked());

  TTestScreen* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(wnd->HomePage->isHidden());
  EXPECT_EQ(wnd->windowTitle(), "Lumetra Magazzino - Schermo di prova");
  EXPECT_TRUE(wnd->ScreenAction(1)->isChecked());
  EXPECT_EQ(wnd->ITag, 1);
  EXPECT_EQ(stock::CurrentStockWindow(), s);
  EXPECT_TRUE(wnd->StatusOperatore->isHidden());  // a screen with a query: the period only
  EXPECT_TRUE(wnd->statusBar()->currentMessage().startsWith("Periodo corrente per le ricerche: dal "));
  wnd->show();
  wnd->UpdateActions();
  EXPECT_TRUE(wnd->ActionAvvia->isEnabled());
  EXPECT_TRUE(wnd->ActionBack->isEnabled());
  EXPECT_TRUE(wnd->ActionPreview->isEnabled());
  EXPECT_TRUE(wnd->ActionExport->isVisible());
  // F3 again: the screen is closed and made anew.
  open();
  EXPECT_EQ(TTestScreen::made, 2);
  // A screen that refuses to close stays, whatever asks.
  screen()->allowClose = false;
  TTestScreen* kept = screen();
  wnd->ScreenAction(1)->trigger();
  wnd->ActionHome->trigger();
  wnd->ActionConfig->trigger();
  wnd->close();
  EXPECT_EQ(screen(), kept);
  EXPECT_EQ(TTestScreen::made, 2);
  EXPECT_TRUE(wnd->ScreenAction(1)->isChecked());
  EXPECT_TRUE(wnd->isVisible());
  // "Indietro" back to the home page.
  kept->allowClose = true;
  wnd->ActionBack->trigger();
  EXPECT_EQ(wnd->CurrentScreen(), nullptr);
  EXPECT_EQ(stock::CurrentStockWindow(), nullptr);
  EXPECT_FALSE(wnd->HomePage->isHidden());
  EXPECT_EQ(wnd->windowTitle(), "Lumetra Magazzino");
  EXPECT_FALSE(wnd->ScreenAction(1)->isChecked());
  EXPECT_EQ(wnd->ITag, -1);
  EXPECT_FALSE(wnd->StatusOperatore->isHidden());
  // "Guida": page 20 of the manual.
  int page = 0;
  wnd->ManualOpener = [&](int p) { page = p; };
  wnd->ActioNHelp->trigger();
  EXPECT_EQ(page, 20);
}

TEST_F(MagazMain, NavigationGroupsKeptAcrossStarts) {
  start();
  EXPECT_TRUE(wnd->NavGroups[1]->isExpanded());  // no key: as designed
  EXPECT_EQ(wnd->NavGroups[0]->childCount(), 6);
  EXPECT_EQ(wnd->NavGroups[1]->childCount(), 10);
  wnd->NavGroups[1]->setExpanded(false);
  wnd->NavGroups[3]->setExpanded(false);
  wnd->close();
  wnd = std::make_unique<stock::TMagazMain>();
  EXPECT_TRUE(wnd->NavGroups[0]->isExpanded());
  EXPECT_FALSE(wnd->NavGroups[1]->isExpanded());
  EXPECT_TRUE(wnd->NavGroups[3]->isExpanded());  // the fourth is not remembered
  // A link opens its screen.
  ASSERT_TRUE(wnd->Start());
  QTreeWidgetItem* products = wnd->NavGroups[0]->child(2);
  EXPECT_EQ(products->text(0), "Prodotti");
  emit wnd->dxNavBarRiep->itemClicked(products, 0);
  EXPECT_NE(wnd->CurrentScreen(), nullptr);
}

TEST_F(MagazMain, TemplatesListedChosenAndRemembered) {
  start();
  // A group without templates: an empty menu, the template commands off.
  open();
  EXPECT_TRUE(menuItems().isEmpty());
  EXPECT_EQ(tag(), 0);
  wnd->UpdateActions();
  for (QAction* a : {wnd->ActionDesign, wnd->ActionReportDel, wnd->ActionReportRename, wnd->ActionReportExportFile})
    EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(wnd->ActionReportNuovo->isEnabled());
  wnd->GoHome();
  for (const char* n : {"Primo", "Secondo", "Terzo"}) addTemplate(n, listTemplate(n));
  // A remembered position beyond the list: the first template.
  remember(4);
  open();
  EXPECT_EQ(menuItems(), QStringList({"Primo", "Secondo", "Terzo"}));
  EXPECT_EQ(tag(), 1);
  EXPECT_EQ(wnd->TBXComboReportL->title(), "Primo");
  EXPECT_EQ(screen()->Report.FileName, "Primo");
  // A choice is kept when the screen closes and chosen again at the next opening.
  wnd->TBXComboReportL->actions().at(2)->trigger();
  EXPECT_EQ(tag(), 3);
  EXPECT_EQ(screen()->Report.FileName, "Terzo");
  EXPECT_TRUE(wnd->TBXComboReportL->actions().at(2)->isChecked());
  wnd->GoHome();
  EXPECT_TRUE(stock::CurrentReportGroup().isEmpty());
  open();
  EXPECT_EQ(wnd->TBXComboReportL->title(), "Terzo");
  // An unreadable template leaves the report empty, nothing shown.
  wnd->GoHome();
  stockSql("update STAMPE set REPORT_FR4 = 'non un report' where NOME_REPORT = 'Secondo'");
  open();
  const int asked = prompter.asked().size();
  wnd->TBXComboReportL->actions().at(1)->trigger();
  EXPECT_TRUE(screen()->Report.IsEmpty());
  EXPECT_EQ(prompter.asked().size(), asked);
}

TEST_F(MagazMain, TemplateCommandsKeepNamesUnique) {
  addTemplate("Primo", listTemplate("Primo"));
  addTemplate("Secondo", listTemplate("Secondo"));
  start();
  open();
  // "Nuovo Report" from a copy of "Secondo": the designer opens on it under the new name.
  QString designed;
  std::function<bool(rpt::Report&, bool)> saveHook;
  stock::TMagaFrm::RunDesigner = [&](rpt::Report& r, const std::function<bool(rpt::Report&, bool)>& save) {
    designed = r.FileName;
    saveHook = save;
  };
  wnd->RunNuovoReport = [](TNuovoReportDlg& d) {
    EXPECT_TRUE(d.Edit2->isHidden());  // no "Crea da file" here
    EXPECT_EQ(d.ComboBoxReport->itemText(0), "");
    d.Edit1->setText("Copia");
    d.ComboBoxReport->setCurrentIndex(2);
    return int(QDialog::Accepted);
  };
  wnd->ActionReportNuovo->trigger();
  EXPECT_EQ(menuItems(), QStringList({"Primo", "Secondo", "Copia"}));
  EXPECT_EQ(tag(), 3);
  EXPECT_EQ(designed, "Copia");
  EXPECT_EQ(column("Copia", "REPORT_FR4"), listTemplate("Secondo"));
  // The designer's plain save writes the row of the report's name; save-as refuses a taken name.
  screen()->Report.FindObject("Titolo")->text = "Cambiato";
  EXPECT_FALSE(saveHook(screen()->Report, false));
  EXPECT_TRUE(column("Copia", "REPORT_FR4").contains("Cambiato"));
  EXPECT_FALSE(column("Secondo", "REPORT_FR4").contains("Cambiato"));
  prompter.answerText("Primo");
  saveHook(screen()->Report, true);
  EXPECT_EQ(prompter.texts().last(), "Esiste già un report di nome Primo");
  EXPECT_FALSE(column("Primo", "REPORT_FR4").contains("Cambiato"));
  prompter.answerText("Quarto");
  saveHook(screen()->Report, true);
  EXPECT_EQ(menuItems().last(), "Quarto");
  EXPECT_EQ(wnd->TBXComboReportL->title(), "Quarto");
  // A new name already in the group is refused.
  wnd->RunNuovoReport = [](TNuovoReportDlg& d) { return d.Edit1->setText("Primo"), int(QDialog::Accepted); };
  wnd->ActionReportNuovo->trigger();
  EXPECT_EQ(prompter.texts().last(), "Esiste già un report di nome Primo");
  EXPECT_EQ(menuItems().size(), 4);
  // "Rinomina": a taken name refused, a free one renames row, item and report.
  prompter.answerText("Secondo");
  wnd->ActionReportRename->trigger();
  EXPECT_EQ(prompter.texts().last(), "Esiste già un report di nome Secondo");
  prompter.answerText("Quinto");
  wnd->ActionReportRename->trigger();
  EXPECT_EQ(menuItems().last(), "Quinto");
  EXPECT_EQ(screen()->Report.FileName, "Quinto");
  EXPECT_TRUE(column("Quarto", "ID").isEmpty());
  // "Elimina": asked; No keeps it, Yes deletes and rebuilds the menu.
  prompter.answer(ui::Button::No);
  wnd->ActionReportDel->trigger();
  EXPECT_EQ(menuItems().size(), 4);
  prompter.answer(ui::Button::Yes);
  wnd->ActionReportDel->trigger();
  EXPECT_EQ(prompter.texts().last(), "Vuoi cancellare il report corrente?");
  EXPECT_EQ(menuItems(), QStringList({"Primo", "Secondo", "Copia"}));
}

TEST_F(MagazMain, OlderTemplatesConvertedOnlyWithTheLibrary) {
  addTemplate("Vecchio", {}, "vecchio formato");
  start();
  // Without the library: the report stays empty, nothing is stored, nothing shown.
  open();
  EXPECT_TRUE(screen()->Report.IsEmpty());
  EXPECT_TRUE(column("Vecchio", "REPORT_FR4").isEmpty());
  wnd->GoHome();
  // With it: converted once and stored; the next opening loads what was stored.
  ASSERT_TRUE(QFile::link(lmtest::builtPath(LM_STOCK_CONVERT), bin + "/libLMStampeConvert.so"));
  open();
  const QByteArray stored = column("Vecchio", "REPORT_FR4");
  EXPECT_TRUE(stored.contains("convertito"));
  wnd->GoHome();
  QFile::remove(bin + "/libLMStampeConvert.so");
  open();
  EXPECT_EQ(screen()->Report.FileName, "Vecchio");
  EXPECT_TRUE(screen()->Report.FindObject("Memo1"));
}

TEST_F(MagazMain, ImportReadsTheFileBeforeTheRow) {
  addTemplate("Primo", listTemplate("Primo"));
  start();
  open();
  const struct {
    QString file;
    QByteArray content;
    QString told;  // empty: accepted
  } cases[] = {
      {"nota.txt", listTemplate("Testo"), "Tipo file non corretto"},
      {"rotto.fr3", "non un report", "?"},
      {"NUOVO.FR3", listTemplate("Nuovo"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QString path = tmp.file(c.file);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    const QByteArray before = column("Primo", "REPORT_FR4");
    prompter.clear();
    prompter.answerText(path);
    wnd->ActionReportImport->trigger();
    if (c.told.isEmpty()) {
      EXPECT_EQ(column("Primo", "REPORT_FR4"), c.content);
      EXPECT_TRUE(screen()->Report.FindObject("Titolo"));
      EXPECT_EQ(screen()->Report.FileName, "Primo");
    } else {
      EXPECT_EQ(column("Primo", "REPORT_FR4"), before);
      if (c.told != "?") EXPECT_EQ(prompter.texts().last(), c.told);
    }
  }
  // "Esporta su file": the current template's bytes.
  const QString out = tmp.file("esportato.fr3");
  prompter.answerText(out);
  wnd->ActionReportExportFile->trigger();
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), listTemplate("Nuovo"));
}

TEST_F(MagazMain, PrintCopiesTheGridInItsOrder) {
  addTemplate("Elenco", listTemplate("Elenco carichi"));
  start();
  TTestScreen* s = open();
  // Sorted by note, filtered to the odd loads, cursor on the tenth row.
  s->Data.setIndexFieldNames("NOTE");
  s->Grid->setColumnFilterText("ID_PROD", "=1");
  s->Data.setRecNo(10);
  const QString text = stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] {
    wnd->ActionPrint->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!s->IsThread, 20000);
  });
  EXPECT_EQ(s->kbmMem.recordCount(), rows / 2);
  s->kbmMem.first();
  EXPECT_EQ(s->kbmMem.fieldByName("NOTE").asString(), "N0002");  // load 299
  EXPECT_EQ(s->kbmMem.fieldByName("Codice").asString(), "GUA01");
  EXPECT_EQ(s->kbmMem.fieldByName("Nome").asString(), "Guanti");
  EXPECT_EQ(s->kbmMem.fieldByName("Fornitore").asString(), "Dental Sud");
  EXPECT_TRUE(s->kbmMem.fieldByName("Rappresentante").isNull());
  EXPECT_EQ(s->kbmMem.fieldByName("DOPPIO").asInteger(), 598);  // a calculated value kept
  ASSERT_FALSE(text.isEmpty());
  EXPECT_TRUE(text.contains("Elenco carichi"));
  EXPECT_GE(text.indexOf("riga N0002 GUA01"), 0);
  EXPECT_LT(text.indexOf("riga N0002 GUA01"), text.indexOf("riga N0004 GUA01"));
  EXPECT_FALSE(text.contains("N0001"));
  EXPECT_EQ(s->WaitDlg(), nullptr);
}

TEST_F(MagazMain, GroupingFromTheGridMenuPrintsGroupByGroup) {
  addTemplate("Elenco", listTemplate("Elenco carichi"));
  start();
  TTestScreen* s = open();
  QMenu* menu = s->Grid->popupMenu();
  QAction* group = menu->findChild<QAction*>("ConsentiRaggruppamenti");
  ASSERT_TRUE(group);
  emit menu->aboutToShow();
  EXPECT_FALSE(group->isChecked());
  group->trigger();  // shows the group-by box
  EXPECT_TRUE(s->Grid->groupingAllowed());
  emit menu->aboutToShow();
  EXPECT_TRUE(group->isChecked());
  // grouped by product, the print copy follows the grid: the odd loads (product 1) first
  s->Grid->setGroupFields({"ID_PROD"});
  stocktest::PrintToPdf(tmp.file("stampa.pdf"), [&] {
    wnd->ActionPrint->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!s->IsThread, 20000);
  });
  ASSERT_EQ(s->kbmMem.recordCount(), rows);
  s->kbmMem.first();
  EXPECT_EQ(s->kbmMem.fieldByName("ID_CARICO").asInteger(), 1);
  s->kbmMem.setRecNo(2);
  EXPECT_EQ(s->kbmMem.fieldByName("ID_CARICO").asInteger(), 3);
  s->kbmMem.setRecNo(rows / 2 + 1);
  EXPECT_EQ(s->kbmMem.fieldByName("ID_CARICO").asInteger(), 2);
  group->trigger();  // the box hidden, the grouping kept
  EXPECT_FALSE(s->Grid->groupingAllowed());
  EXPECT_EQ(s->Grid->groupFields(), QStringList{"ID_PROD"});
}

TEST_F(MagazMain, CancelledCopyPrintsNothingAndClosingWaits) {
  addTemplate("Elenco", listTemplate("Elenco carichi"));
  rows = 2000;
  stock::TMagaFrm::SliceMilliseconds = 0;  // 64 rows a slice
  start();
  TTestScreen* s = open();
  bool printed = false;
  rpt::Report::PrintDialog = [&](QPrinter&, QWidget*) { return printed = true, false; };
  // "Annulla" once the first rows are in.
  wnd->ActionPrint->trigger();
  ASSERT_TRUE(s->IsThread);
  TWaitAnimateDlg* dlg = s->WaitDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Text(), "Attendere. Preparazione del file di stampa in corso.");
  EXPECT_EQ(dlg->ProgressBar1->maximum(), rows);
  QObject::connect(dlg->ProgressBar1, &QProgressBar::valueChanged, dlg, [dlg] {
    if (!dlg->FAbort) dlg->AbortButton->click();
  });
  QTRY_VERIFY_WITH_TIMEOUT(!s->IsThread, 20000);
  EXPECT_FALSE(printed);
  EXPECT_GT(s->kbmMem.recordCount(), 0);
  EXPECT_LT(s->kbmMem.recordCount(), rows);
  // "Principale" during a copy: the copy stops and ends before the screen goes.
  wnd->ActionPreview->trigger();
  ASSERT_TRUE(s->IsThread);
  wnd->ActionHome->trigger();
  EXPECT_EQ(wnd->CurrentScreen(), nullptr);
  EXPECT_FALSE(printed);
}

TEST_F(MagazMain, ExportOffersThreeFormats) {
  start();
  TTestScreen* s = open();
  int round = 0;
  const QString base = tmp.file("lista");
  stock::TMagaFrm::RunExportDialog = [&](QDialog& d) {
    auto& dlg = static_cast<ui::TExportDlg&>(d);
    EXPECT_EQ(dlg.ComboFormato->count(), 3);
    EXPECT_TRUE(dlg.ComboGrid->isHidden());
    // No file: said, the dialog stays.
    dlg.EditFile->clear();
    EXPECT_FALSE(dlg.Export());
    for (int f = 0; f < 3; ++f) {
      dlg.ComboFormato->setCurrentIndex(f);
      dlg.EditFile->setText(base);
      EXPECT_TRUE(dlg.Export());
    }
    ++round;
    return int(QDialog::Accepted);
  };
  wnd->ActionExport->trigger();
  EXPECT_EQ(round, 1);
  EXPECT_TRUE(prompter.texts().contains("Inserire il nome del file su cui esportare i dati"));
  for (const char* ext : {".xlsx", ".html", ".xml"}) EXPECT_TRUE(QFile::exists(base + ext)) << ext;
  Q_UNUSED(s);
}

TEST_F(MagazMain, PeriodListCriterionAndStatus) {
  const QDate sunday(2026, 3, 1);
  using P = std::pair<QDate, QDate>;
  const struct {
    int entry;
    P expected;
  } entries[] = {
      {0, {QDate(2026, 1, 1), QDate(2026, 1, 31)}},  {1, {QDate(2026, 2, 1), QDate(2026, 2, 28)}},
      {11, {QDate(2026, 12, 1), QDate(2026, 12, 31)}}, {12, {sunday, sunday}},
      {13, {QDate(2026, 2, 23), sunday}},              {14, {QDate(2026, 3, 1), sunday}},
      {15, {QDate(2026, 1, 1), QDate(2026, 12, 31)}}, {16, {QDate(2026, 1, 1), QDate(2026, 6, 30)}},
      {17, {QDate(2026, 7, 1), QDate(2026, 12, 31)}}, {18, {}},
  };
  for (const auto& e : entries) EXPECT_EQ(stock::TDatiGenForm::EntryPeriod(e.entry, sunday), e.expected) << e.entry;
  // A Monday's week is that Monday alone.
  EXPECT_EQ(stock::TDatiGenForm::EntryPeriod(13, QDate(2026, 3, 2)), P(QDate(2026, 3, 2), QDate(2026, 3, 2)));

  // The criterion at creation (no key: "Anno corrente", 1 January to today).
  {
    stock::TDatiGenForm form;
    EXPECT_EQ(form.Criterion(), 3);
    EXPECT_EQ(form.DateTimePicker1->date(), QDate(2026, 1, 1));
    EXPECT_EQ(form.DateTimePicker2->date(), sunday);
    EXPECT_EQ(form.ListBox1->count(), 18);
    EXPECT_EQ(form.ListBox1->currentRow(), -1);
    // "Ultimo periodo scelto" before any stored choice keeps 1 January 2001.
    form.RadioGroup1Click(4);
  }
  {
    stock::TDatiGenForm form;
    EXPECT_EQ(form.Criterion(), 4);
    EXPECT_EQ(form.DateTimePicker1->date(), QDate(2001, 1, 1));
    EXPECT_EQ(form.DateTimePicker2->date(), sunday);
    form.ListBox1Click(1);  // "Febbraio", stored as the last period
  }
  {
    stock::TDatiGenForm form;
    EXPECT_EQ(form.DateTimePicker1->date(), QDate(2026, 2, 1));
    EXPECT_EQ(form.DateTimePicker2->date(), QDate(2026, 2, 28));
    form.RadioGroup1Click(1);  // "Settimana Corrente": entry 13 chosen
    EXPECT_EQ(form.ListBox1->currentRow(), 13);
    EXPECT_EQ(form.DateTimePicker1->date(), QDate(2026, 2, 23));
    // the placement is kept under "Riep cont" when the form hides, and comes back
    form.show();
    form.move(123, 77);
    form.hide();
  }
  {
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra\\Riep cont"));
    EXPECT_TRUE(reg.ValueExists("DatiGenForm"));
    stock::TDatiGenForm form;
    EXPECT_LE((form.pos() - QPoint(123, 77)).manhattanLength(), 8) << form.pos().x() << "," << form.pos().y();
    form.show();
    form.move(140, 90);
  }
  {
    stock::TDatiGenForm form;  // closed with the program while shown
    EXPECT_LE((form.pos() - QPoint(140, 90)).manhattanLength(), 8) << form.pos().x() << "," << form.pos().y();
  }
  // A choice updates the status and reruns the open screen; a typed date the status only.
  start();
  TTestScreen* s = open();
  wnd->DatiGenForm->ListBox1Click(0);
  EXPECT_EQ(s->avvia, 1);
  EXPECT_EQ(wnd->statusBar()->currentMessage(), "Periodo corrente per le ricerche: dal 01/01/26 al 31/01/26");
  wnd->DatiGenForm->DateTimePicker2->setDate(QDate(2026, 1, 15));
  EXPECT_EQ(s->avvia, 1);
  EXPECT_TRUE(wnd->statusBar()->currentMessage().endsWith("al 15/01/26"));
}

TEST_F(MagazMain, PrintTablesAddTheNamesOfTheirType) {
  ASSERT_TRUE(stock::OpenStockDataModules());
  ds::MemDataSet src;
  for (const char* f : {"ID_PROD", "ID_FORN", "ID_RAPP", "ID_RAPP1", "ID_RAPP2"}) src.addField(f, ds::FieldType::Integer);
  src.addField("ID_DES", ds::FieldType::String, 2);
  src.addField("ID_CAT", ds::FieldType::String, 6);
  const struct {
    int type;
    QStringList added;
  } cases[] = {
      {0, {"Codice", "Nome", "Fornitore", "Rappresentante"}},
      {1, {"Codice", "Nome", "Destinatario"}},
      {2, {"Codice", "Nome"}},
      {3, {"Categoria", "Fornitore", "Rappresentante"}},
      {4, {"Rappresentante", "Rappresentante1", "Rappresentante2"}},
      {5, {"Fornitore", "Rappresentante"}},
      {6, {"Codice", "Nome"}},
      {7, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    stock::TStampaTable t;
    stock::CreaTabellaStampa(src, t, c.type, *stock::DMMag());
    QStringList names = t.fieldNames();
    EXPECT_EQ(names.mid(0, src.fieldCount()), src.fieldNames());
    EXPECT_EQ(names.mid(src.fieldCount()), c.added);
    for (const QString& a : c.added) EXPECT_EQ(t.fieldByName(a).size(), 30);
  }
}

}  // namespace

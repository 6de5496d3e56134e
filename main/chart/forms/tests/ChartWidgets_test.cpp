// Chart widgets on the chart window through the data module: a text and an endodontic
// widget made by the commands (the second from the chart's insertion panel), stored with the folder and found again at the next
// opening; deleting the last one stores NULL.
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "ChartWidgetsIntf.h"
#include "ChartWindowFixture.h"
#include "DMClt.h"
#include "MainClinica.h"
#include "EndoWidget.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "WidgetThumbnail.h"

using namespace chartwin;

TEST_F(ChartWindow, WidgetsAreStoredWithTheFolderAndComeBack) {
  open();
  ASSERT_TRUE(chart());
  auto* widgets = dynamic_cast<TWidegtThumbnailCntr*>(WidgetContainer());
  ASSERT_TRUE(widgets);
  dm->PtInsPrest = QPoint(0, 0);
  dm->Action("ActionRxAddTesto")->trigger();
  // the endodontic one from the chart: double click, "Click per aggiungere un Widget ..."
  emit chart()->ClinDBTerList1->OnChartDoubleClick(QPoint(120, 80));
  chart()->PanelInsPrest->findChild<QPushButton*>("BtnInsWidget")->click();
  chart()->PopupMenuWidget->findChild<QAction*>("ActionRxClinAddEndo")->trigger();
  chart()->PopupMenuWidget->hide();
  ASSERT_EQ(widgets->Count(), 2) << promptTexts();
  EXPECT_EQ(widgets->Frame(0)->ffpanel->pos(), QPoint(50, 50));  // a zero point becomes 50
  EXPECT_EQ(widgets->Frame(0)->ffpanel->parentWidget(), chart());
  // the one from the chart appears where the user double-clicked, whatever the drawing's margin in the view
  TClinIEDBTerList* drawing = chart()->ClinDBTerList1;
  EXPECT_EQ(widgets->Frame(1)->ffpanel->pos(), drawing->mapTo(chart(), drawing->ToWidget(QPoint(120, 80))));
  widgets->Frame(0)->Memo->setPlainText("Controllo tra 6 mesi");
  TEndoWidget* endo = widgets->Frame(1)->FrameEndo;
  endo->kbmMemTable1->edit();
  endo->kbmMemTable1->fieldByName("Dente").setAsString("46");
  endo->kbmMemTable1->post();
  dm->Salva(false);
  const QStringList stored = rows("select WIDGET from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].contains("Controllo tra 6 mesi")) << stored[0].toStdString();
  // closed and opened again: both back where they were
  dm->Action("ActionChiudiAn")->trigger();
  EXPECT_EQ(widgets->Count(), 0);
  dm->CaricaPaziente(12);
  dm->Action("ActionCartellaClinica")->trigger();
  QCoreApplication::processEvents();
  ASSERT_EQ(widgets->Count(), 2);
  EXPECT_EQ(widgets->Frame(0)->Memo->toPlainText(), "Controllo tra 6 mesi");
  EXPECT_EQ(widgets->Frame(0)->ffpanel->pos(), QPoint(50, 50));
  EXPECT_EQ(widgets->Frame(1)->FrameEndo->kbmMemTable1->fieldByName("Dente").asString(), "46");
  // both deleted: the folder keeps no document
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  widgets->Frame(1)->Elimina1Click();
  widgets->Frame(0)->Elimina1Click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(widgets->Count(), 0);
  dm->Salva(false);
  EXPECT_EQ(rows("select count(*) from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1 and WIDGET is null"),
            QStringList{"1"});
}

// The chart panel's toolbar over the drawing carries the data module's background and
// widget commands; its background-picture menu waits for a patient.
TEST_F(ChartWindow, TheChartToolbarRunsTheBackgroundAndWidgetCommands) {
  open();
  ASSERT_TRUE(chart());
  QToolBar* bar = chart()->TBXToolbarSfondo;
  ASSERT_TRUE(bar);
  EXPECT_TRUE(chart()->DockClin->widget()->isAncestorOf(bar));
  EXPECT_TRUE(bar->actions().contains(dm->Action("ActionSelGraf")));
  EXPECT_TRUE(bar->actions().contains(dm->Action("ActionZoomClinica")));
  EXPECT_TRUE(chart()->TBXSubmenuSfondo->isEnabled());
  EXPECT_TRUE(chart()->TBXSubmenuSfondo->menu()->actions().contains(dm->Action("ActionRxClinAddSfondo")));
  auto* widgetMenu = bar->findChild<QToolButton*>("TBXSubmenuWidget");
  ASSERT_TRUE(widgetMenu);
  auto* widgets = dynamic_cast<TWidegtThumbnailCntr*>(WidgetContainer());
  ASSERT_TRUE(widgets);
  const QList<QAction*> entries = widgetMenu->menu()->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], dm->Action("ActionRxAddTesto"));
  dm->PtInsPrest = QPoint(0, 0);
  entries[0]->trigger();
  ASSERT_EQ(widgets->Count(), 1) << promptTexts();
  EXPECT_TRUE(widgets->Frame(0)->Memo);
  dm->Action("ActionChiudiAn")->trigger();
  EXPECT_FALSE(chart()->TBXSubmenuSfondo->isEnabled());
  EXPECT_EQ(widgets->Count(), 0);
}

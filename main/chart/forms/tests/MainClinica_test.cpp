// The chart window opened by the data module's module command inside its host, on a
// loaded patient: registration of its controls, the main window's messages, the
// treatments list and the chart in step, the folder list, read-only rules, close.
#include <QAction>
#include <QBuffer>
#include <QDockWidget>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QScopeGuard>
#include <QApplication>
#include <QTimer>

#include "ChartWindowFixture.h"
#include "ChartDialogs.h"
#include "ChartHost.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltMenu.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "DentalChartAdapter.h"
#include "DocumentWindows.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "LayoutMan.h"
#include "LMCommon.h"
#include "MainClinica.h"
#include "MainMessages.h"
#include "Window.h"

using namespace chartwin;

namespace {

TEST_F(ChartWindow, OpensInItsHostAndRegistersItsControls) {
  open();
  TtestMdiFrm* h = host();
  TMainClinica* w = chart();
  ASSERT_TRUE(h && w);
  EXPECT_EQ(h->Client(), w);
  EXPECT_EQ(h->windowTitle(), "Clinica Odontoiatrica");
  EXPECT_EQ(DocumentWindowTag(h), 1);
  EXPECT_EQ(qApp->property("Tag").toInt(), 1);
  EXPECT_TRUE(dm->IsClinica);

  // the three controls, through the main window's message
  auto* adapter = dynamic_cast<TDentalChartAdapter*>(dm->DentalChart());
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->Chart(), w->ClinDBTerList1);
  EXPECT_EQ(dm->cxDBTreeListClin.data(), w->ClinList);
  EXPECT_EQ(dm->EditorClin.data(), w->EditorClin);
  ASSERT_FALSE(main->activations.empty());
  EXPECT_EQ(main->activations.front().msg, MsgFiglioAttivato);
  EXPECT_EQ(main->activations.front().report, "Cartella_clinica");
  EXPECT_EQ(main->activations.front().tag, 1);

  // the folder's rows: the attached row under its main row, ordered by VIEWID
  ds::DataSetTreeModel* tree = w->TreeModel();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->keysInTreeOrder(), (std::vector<qint64>{102, 103, 101, 104}));
  EXPECT_TRUE(w->ClinDBTerList1->FindRecord("11", "OTT"));

  // a second command brings the same window forward
  dm->Action("ActionCartellaClinica")->trigger();
  EXPECT_EQ(chart(), w);

  // closing forgets the controls
  h->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dm->DentalChart(), nullptr);
  EXPECT_EQ(dm->cxDBTreeListClin.data(), nullptr);
  EXPECT_EQ(dm->EditorClin.data(), nullptr);
  EXPECT_FALSE(dm->IsClinica);
  EXPECT_EQ(DocumentWindowOf(TDocumentWindowKind::ClinicalChart), nullptr);
}

TEST_F(ChartWindow, ListAndChartSelectionsInStep) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  // chart to list: a mark chosen, then a second with Ctrl
  emit w->ClinDBTerList1->OnSingleSelect(101);
  EXPECT_EQ(w->cxDBTreeListClin->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 101);
  emit w->ClinDBTerList1->OnMultipleSelect(102);
  EXPECT_EQ(w->cxDBTreeListClin->selectionModel()->selectedRows().size(), 2);
  // list to chart
  w->cxDBTreeListClin->selectionModel()->select(w->NodeOfKey(103),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(w->ClinDBTerList1->SelectedIds(), QList<int>({103}));
  EXPECT_EQ(dm->cxDBTreeListClin->SelectedIds, QList<int>({103}));
  // a click on the chart's background clears both
  emit w->ClinDBTerList1->OnBackgroundClick();
  EXPECT_TRUE(w->ClinDBTerList1->SelectedIds().isEmpty());
  EXPECT_FALSE(w->cxDBTreeListClin->selectionModel()->hasSelection());
  // sorted on a column, a mark still finds its own node
  w->cxDBTreeListClin->header()->sectionClicked(column(w, "TERAPIA"));
  ASSERT_EQ(w->SortField(), "TERAPIA");
  emit w->ClinDBTerList1->OnSingleSelect(104);
  const QModelIndex sel = w->cxDBTreeListClin->selectionModel()->selectedRows().value(0);
  EXPECT_EQ(sel.siblingAtColumn(column(w, "TERAPIA")).data().toString(), "SIG");
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 104);
}

TEST_F(ChartWindow, FolderOfAnotherModuleIsNotFocused) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const int before = w->cxGridCartOdonto->currentIndex().row();
  int orto = -1;
  for (int r = 0; r < w->cxGridCartOdonto->model()->rowCount(); ++r)
    if (w->cxGridCartOdonto->model()->index(r, 0).data().toInt() == 2) orto = r;
  ASSERT_GE(orto, 0);
  w->cxGridCartOdonto->setCurrentIndex(w->cxGridCartOdonto->model()->index(orto, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->cxGridCartOdonto->currentIndex().row(), before);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
  EXPECT_EQ(main->moduleChanges, (QList<QPair<int, int>>{{2, 2}}));
}

// The cloud link as far as the folder list uses it: its two folder commands by name.
class FolderCloudLink : public ICloudLink {
public:
  FolderCloudLink() {
    cart.setObjectName("ActionCart");
    cartDel.setObjectName("ActionCartDel");
  }
  mutable QAction cart{"Cartella clinica su Cloud"}, cartDel{"Rimuovi Cartella Clinica dal Cloud"};
  void AggiornaAn(int) override {}
  void DeleteAn(const QString&) override {}
  void AggiornaApp(const QString&) override {}
  void AggiornaCartella(bool, const QString&, const QString&, bool, bool) override {}
  void AggiornaDoc(ds::DataSet&, int, const QString&, bool) override {}
  void AggiornaPag(ds::DataSet&, int, bool) override {}
  void AggiornaRich(ds::DataSet&, int, bool) override {}
  QJsonObject RegistraDaModDig(int, ds::DataSet&, const QString&, const QString&) override { return {}; }
  bool InserisciSpesaSincrono(ds::DataSet&, const QString&, QString&) override { return false; }
  bool MostraRecuperoNotifiche() const override { return false; }
  void Setisscrivilogcartella(bool) override {}
  void SpedisciCartellaLog() override {}
  void LeggiimpostazioniCloud() override {}
  QAction* CloudAction(const QString& name) const override {
    return name == "ActionCart" ? &cart : name == "ActionCartDel" ? &cartDel : nullptr;
  }
};

// The folder list's "Cloud" sub-menu and cloud column, and the patient's cloud mark,
// follow whether the practice is on the cloud when the window opens (the first time
// without a patient, as at the program's start: the folders are not open yet).
TEST_F(ChartWindow, FolderListCloudMenuAndColumnFollowThePractice) {
  FolderCloudLink link;
  SetCloudLink(&link);
  const auto unregister = qScopeGuard([] { SetCloudLink(nullptr); });
  start();
  dm->IsAreaWeb = true;
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>(*dm);
  frame->show();
  dm->Action("ActionCartellaClinica")->trigger();
  QCoreApplication::processEvents();
  dm->CaricaPaziente(12);
  QCoreApplication::processEvents();
  for (bool cloud : {true, false}) {
    SCOPED_TRACE(cloud);
    if (!cloud) {
      frame->area->closeAllSubWindows();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      dm->IsAreaWeb = false;
      dm->Action("ActionCartellaClinica")->trigger();
      QCoreApplication::processEvents();
    }
    TMainClinica* w = chart();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->TBXSubmenuCloud);
    EXPECT_TRUE(w->PopupMenuCart->actions().contains(w->TBXSubmenuCloud->menuAction()));
    EXPECT_EQ(w->TBXSubmenuCloud->actions(), (QList<QAction*>{&link.cart, &link.cartDel}));
    EXPECT_EQ(w->TBXSubmenuCloud->menuAction()->isVisible(), cloud);
    const int column = qobject_cast<ds::DataSetModel*>(w->cxGridCartOdonto->model())->columnOf("ID_WEB");
    ASSERT_GE(column, 0);
    EXPECT_TRUE(IsGridColumnCloud(w->cxGridCartOdonto, column));
    QHeaderView* h = w->cxGridCartOdonto->horizontalHeader();
    EXPECT_EQ(h->isSectionHidden(column), !cloud);
    if (cloud) EXPECT_EQ(h->visualIndex(column), 0);
    EXPECT_TRUE(w->findChild<QWidget*>("ImageCloud"));
  }
}

TEST_F(ChartWindow, ReadOnlyFolderAndNoPatient) {
  sql("update CARTELLE set DISATTIVA = '1' where NUMERO_CARTELLA = 1");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_FALSE(w->ActionAggiungiLinea->isEnabled());
  EXPECT_TRUE(w->EditorClin->isReadOnly());
  // no insertion panel on a closed folder
  emit w->ClinDBTerList1->OnChartDoubleClick(QPoint(50, 50));
  EXPECT_FALSE(w->PanelInsPrest->isVisible());
}

TEST_F(ChartWindow, WithoutPatient) {
  start();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>(*dm);
  frame->show();
  dm->Action("ActionCartellaClinica")->trigger();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  w->SetReadOnly();
  EXPECT_FALSE(w->ActionAggiungiLinea->isEnabled());
  EXPECT_FALSE(w->DockAn->isVisible());
  EXPECT_FALSE(w->findChild<QToolBar*>("TBXToolbarDiario")->isEnabled());
}

TEST_F(ChartWindow, DisplaySettingsReachTheChart) {
  cfg("update IMP_CLINICA set ID_ESCLUSA = '7', COLORE_TER = 1, FONT_TER = 0");
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->ClinDBTerList1->DisplaySettings().styleEsclusa, "7");
  EXPECT_EQ(w->ClinDBTerList1->DisplaySettings().colourMode, 2);
  EXPECT_EQ(w->ClinDBTerList1->DisplaySettings().fontMode, 1);
  // the insertion point of new items (MsgCambiaPtInsPrest)
  dm->CambiaPtInsPrest(0, 40, 75);
  EXPECT_EQ(dm->PtInsPrest, QPoint(40, 75));
}

TEST_F(ChartWindow, ChoiceCommandOpensTheFolderModule) {
  start();
  frame->area->setObjectName("MDIClient");
  main = std::make_unique<MainWindowStandIn>(*dm);
  dm->CaricaPaziente(12);
  dm->Action("ActionSceltaCartella")->trigger();
  ASSERT_TRUE(chart());
  EXPECT_EQ(DocumentWindowTag(host()), 1);
  EXPECT_EQ(dm->Action("ActionSceltaCartella")->property("Tag"), QVariant());
}

// A palette symbol names a price list and a code: the row comes first, then the
// item tied to it; a symbol whose list or code is missing adds neither.
TEST_F(ChartWindow, SymbolDropAddsTheRowThenItsItem) {
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('SIG', 0, 1, 'Sigillatura', 40)");
  addSymbols({{{"SIMB_ID", 1}, {"FILECODICI", "CODICI"}, {"TERAPIA", "SIG"}},
              {{"SIMB_ID", 2}, {"FILECODICI", "CODNONCE"}, {"TERAPIA", "SIG"}},
              {{"SIMB_ID", 3}, {"FILECODICI", ""}, {"TERAPIA", "NOCODE"}}});
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  const int before = dm->IBClin->recordCount();
  EXPECT_FALSE(w->AddTerFromSimbolo(2, "11", {}));
  EXPECT_FALSE(w->AddTerFromSimbolo(3, "11", {}));
  EXPECT_EQ(dm->IBClin->recordCount(), before);
  EXPECT_TRUE(dm->IBSClin->isEmpty());

  ASSERT_TRUE(w->AddTerFromSimbolo(1, "11", {10, 10}));
  const int autoId = dm->IBClin->fieldByName("AUTOID").asInteger();
  EXPECT_EQ(dm->IBClin->fieldByName("TERAPIA").asString(), "SIG");
  EXPECT_EQ(dm->IBClin->fieldByName("DENTE").asString(), "11");
  ASSERT_TRUE(dm->IBSClin->locate("ID_CLINICA", autoId));
  EXPECT_EQ(dm->IBSClin->fieldByName("ID").asInteger(), 1);
}

// One host, its toolbars as the chart shows them with the host's own captions, and
// the chart's two "Finestre" toggles while it is open.
TEST_F(ChartWindow, HostToolbarsAndChartToggles) {
  open();
  TtestMdiFrm* h = host();
  TMainClinica* w = chart();
  ASSERT_TRUE(h && w);
  EXPECT_EQ(testMdiFrm, h);
  for (QWidget* bar : {h->TBDock1, static_cast<QWidget*>(h->TBMdiClient1), static_cast<QWidget*>(h->TBMdiClient2)})
    EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
  QStringList captions;
  for (QAction* a : h->TBMdiClient1->actions()) captions << a->text();
  EXPECT_TRUE(captions.contains("Prescr.")) << captions.join("|").toStdString();
  // "Doc." carries the highlighted documents as its drop-down.
  auto* docsButton = h->findChild<QToolButton*>("BtnActionAnLetteraHost");
  ASSERT_TRUE(docsButton && docsButton->menu());
  EXPECT_EQ(docsButton->defaultAction()->text(), "Doc.");
  EXPECT_TRUE(docsButton->menu()->actions().contains(dm->Action("ActionDocEvidenza")));
  auto* docs = h->findChild<QAction*>("ActionAnLetteraHost");
  ASSERT_TRUE(docs);
  int letters = 0;
  QObject::connect(dm->Action("ActionAnLettera"), &QAction::triggered, [&] { ++letters; });
  docs->trigger();
  EXPECT_EQ(letters, 1);
  EXPECT_EQ(NewChartHost(), h);  // never a second host

  dm->UpdateActionStates();
  for (const char* name : {"WinFamiglia", "WinToolClin"}) {
    QAction* a = dm->Action(name);
    EXPECT_TRUE(a->isVisible()) << name;
    QWidget* part = w->findChild<QWidget*>(QString::fromLatin1(name) == "WinFamiglia" ? "DockFamiglia" : "TBXToolbarMiniClin");
    ASSERT_TRUE(part);
    const bool before = !part->isHidden();
    a->trigger();
    EXPECT_EQ(part->isHidden(), before) << name;
    dm->UpdateActionStates();
    EXPECT_EQ(a->isChecked(), !before) << name;
  }
  h->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(testMdiFrm, nullptr);
  dm->UpdateActionStates();
  EXPECT_FALSE(dm->Action("WinFamiglia")->isVisible());
}

// The arrangement a new installation starts with, by the window's size: the chart's
// panel shows both arches whole at the chart's smallest scale. A tall window keeps
// the side panels between the chart and the list; a 1366x768 screen (the chart window
// about 590 pixels high) puts them beside the chart and the list; with a taskbar and
// a title bar (500) the list goes above the diary too. A stored layout comes back as
// it was stored.
TEST_F(ChartWindow, DefaultLayoutShowsBothArchesAndAStoredOneWins) {
  open();
  ASSERT_TRUE(chart());
  // The frame around the chart window (the host's toolbars).
  const QSize around = frame->size() - chart()->size();
  auto reopen = [&](QSize window) {
    if (QWidget* sub = host() ? host()->parentWidget() : nullptr) sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame->resize(window + around);
    QCoreApplication::processEvents();
    dm->Action("ActionCartellaClinica")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    TMainClinica* w = chart();
    EXPECT_TRUE(w && w->height() <= window.height()) << (w ? w->height() : 0);
    return w;
  };
  enum Kind { Between, Beside, ListRight };
  const std::pair<QSize, Kind> cases[] = {{{1900, 1300}, Between}, {{1366, 590}, Beside}, {{1366, 500}, ListRight}};
  for (const auto& [size, kind] : cases) {
    TMainClinica* w = reopen(size);
    ASSERT_TRUE(w);
    SCOPED_TRACE(w->height());
    const QSize picture = w->ClinDBTerList1->minimumSizeHint();
    const QWidget* shown = w->findChild<QScrollArea*>("ScrollClin")->viewport();
    EXPECT_GE(shown->height(), picture.height());
    EXPECT_GE(shown->width(), picture.width());
    EXPECT_EQ(w->corner(Qt::TopLeftCorner), kind == Between ? Qt::TopDockWidgetArea : Qt::LeftDockWidgetArea);
    // Every panel at hand: the side panels, the list and the diary docked, the list with rows.
    for (QDockWidget* d : {w->DockCart, w->DockNote, w->DockTer}) {
      EXPECT_TRUE(d->isVisible() && !d->isFloating()) << d->objectName().toStdString();
      EXPECT_GE(d->width(), 200) << d->objectName().toStdString();
    }
    EXPECT_GE(w->DockTer->height(), 100);
    // A dialog opened and closed over the window (a treatment edited) and the window
    // active again, five times over: every panel keeps its size.
    const QSize clin = w->DockClin->size(), side = w->DockCart->size(), diary = w->DockNote->size();
    for (int round = 0; round < 5; ++round) {
      QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
      });
      dm->Action("ActionModTerapie")->trigger();
      w->FormDeactivate();
      w->FormActivate();
      lmtest::processEventsFor(300);  // the panels slide to their places
    }
    EXPECT_EQ(w->DockClin->size(), clin) << "chart " << w->DockClin->width() << ", was " << clin.width();
    EXPECT_EQ(w->DockCart->size(), side) << "side " << w->DockCart->width() << ", was " << side.width();
    EXPECT_EQ(w->DockNote->size(), diary) << "diary " << w->DockNote->width() << ", was " << diary.width();
    // The side panels' tabs show their whole captions (scrolling where they are more than the room).
    for (const QTabBar* bar : w->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
      for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            << bar->tabText(i).toStdString();
    EXPECT_EQ(w->DockCart->geometry().top() > w->DockClin->geometry().bottom(), kind == Between);
    if (kind == ListRight) {
      EXPECT_EQ(w->dockWidgetArea(w->DockTer), Qt::RightDockWidgetArea);
      EXPECT_LT(w->DockTer->geometry().bottom(), w->DockNote->geometry().top());
    } else {
      EXPECT_LT(w->DockClin->geometry().bottom(), w->DockTer->geometry().top());
    }
  }
  // Grown after it opened (the main window maximized later), the window is arranged
  // again; once the user pressed on a separator, it keeps the user's arrangement.
  TMainClinica* grown = chart();
  frame->resize(QSize(1900, 1300) + around);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(grown->corner(Qt::TopLeftCorner), Qt::TopDockWidgetArea) << grown->width() << "x" << grown->height();
  EXPECT_EQ(grown->dockWidgetArea(grown->DockTer), Qt::BottomDockWidgetArea);
  EXPECT_GE(grown->findChild<QScrollArea*>("ScrollClin")->viewport()->height(),
            grown->ClinDBTerList1->minimumSizeHint().height());
  const QPoint separator(grown->DockClin->geometry().center().x(), grown->DockClin->geometry().bottom() + 2);
  ASSERT_EQ(grown->childAt(separator), nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, separator, grown->mapToGlobal(separator), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(grown, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, separator, grown->mapToGlobal(separator), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grown, &release);
  frame->resize(QSize(1366, 500) + around);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(grown->corner(Qt::TopLeftCorner), Qt::TopDockWidgetArea);

  // A layout stored with the side panels between chart and list stays so on a short window.
  reopen({1900, 1300})->FLayouts->AddLayout("Mia");
  TMainClinica* w = reopen({1366, 500});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->FLayouts->CurrentLayout(), "Mia");
  EXPECT_EQ(w->corner(Qt::TopLeftCorner), Qt::TopDockWidgetArea);
  EXPECT_EQ(w->dockWidgetArea(w->DockTer), Qt::BottomDockWidgetArea);
  EXPECT_GT(w->DockCart->geometry().top(), w->DockClin->geometry().bottom());
}

// The host passes 1024..2125 but 1034 to its form; replacing the form frees it and
// empties the report menu; a form without Tag keeps the host's.
TEST(ChartHost, ForwardsMessagesAndReplacesItsForm) {
  TtestMdiFrm host;
  host.setProperty("Tag", 2);
  std::vector<unsigned> got;
  auto* client = new QWidget;
  new ipc::Window(QStringLiteral("Client"), [&got](ipc::HWND, ipc::UINT m, ipc::WPARAM, ipc::LPARAM) {
    got.push_back(m);
    return ipc::LRESULT(7);
  }, client);
  host.TBXComboReport->addAction(QStringLiteral("vecchio"));
  host.AssegnaClient(client);
  EXPECT_EQ(host.property("Tag").toInt(), 2);
  EXPECT_TRUE(host.TBXComboReport->actions().isEmpty());
  EXPECT_EQ(ipc::SendMessage(host.Handle(), MsgImpostaControlliClinica, 1003, 0), 7);
  ipc::SendMessage(host.Handle(), MsgModoEtichette);
  ipc::SendMessage(host.Handle(), 2126);
  EXPECT_EQ(got, (std::vector<unsigned>{MsgImpostaControlliClinica}));

  QPointer<QWidget> old = client;
  auto* second = new QWidget;
  second->setProperty("Tag", 6);
  host.AssegnaClient(second);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(host.property("Tag").toInt(), 6);
  host.AssegnaClient(nullptr);
  EXPECT_EQ(host.property("Tag").toInt(), 0);
  EXPECT_EQ(ipc::SendMessage(host.Handle(), MsgImpostaControlliClinica, 1003, 0), 0);
}

}  // namespace

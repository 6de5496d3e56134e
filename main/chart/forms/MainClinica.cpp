#include "MainClinica.h"

#include <QAction>
#include <QActionGroup>
#include <QTabWidget>
#include <QToolButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTabBar>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "ChartHost.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "RecOp.h"
#include "DMCltCartelle.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DiaryLine.h"
#include "DiaryPanel.h"
#include "PatientPanel.h"
#include "FamilyPanel.h"
#include "ImagesPanel.h"
#include "ThumbStrip.h"
#include "SidePanels.h"
#include "CopyData.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "DentalChartAdapter.h"
#include "FbDatabase.h"
#include "FolderDefaults.h"
#include "LMCommon.h"
#include "LayoutFrame.h"
#include "LayoutMan.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "Report.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

const QString kClinicaKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica");

void ignored(const QString& what) {
  WriteLogLine(QStringLiteral("TMainClinica: %1 ignorato").arg(what), QStringLiteral("messaggi"));
}

ipc::LRESULT toMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  return TDMClt::MainWindowHandle ? ipc::SendMessage(TDMClt::MainWindowHandle, msg, w, l) : 0;
}


}  // namespace

TMainClinica::TMainClinica(int kind, QMenu* comboReport, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TMainClinica"));
  setWindowTitle(QStringLiteral("Cartella clinica"));
  setProperty("Tag", kind);
  SetDocumentWindowKind(this, TDocumentWindowKind::ClinicalChart);
  TBXComboReport = comboReport;
  setDockNestingEnabled(true);
  // The panels take the whole window; the window lays them out around an empty
  // centre that takes no room (without one, each new layout pass moves the
  // separators by a few pixels and the chart narrows a little each time).
  auto* centre = new QWidget(this);
  centre->setObjectName(QStringLiteral("CentroClinica"));
  setCentralWidget(centre);
  SetSidesFullHeight(false);
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) { ReportBeforePrint(o); };
  FWindow = new ipc::Window(QStringLiteral("TMainClinica"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  FormCreate();
}

TMainClinica::~TMainClinica() {
  if (!FClosed && DMClt) {
    // Freed without a close (the host replaced it): the data module forgets the controls.
    DMClt->IsClinica = false;
    TMessage m{MsgImpostaControlliClinica, 0, 0, 0};
    DMClt->ImpostaControlliClinicaChart(m);
  }
  delete FAdapter;
}

bool TMainClinica::GeneralMedicine() const { return property("Tag").toInt() == 4 || qApp->property("Tag").toInt() == 4; }

QString TMainClinica::ReportName() const {
  return property("Tag").toInt() == 4 ? QStringLiteral("Cartella_generale") : QStringLiteral("Cartella_clinica");
}

QDockWidget* TMainClinica::AddDock(const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area) {
  auto* d = new QDockWidget(QString::fromUtf8(caption), this);
  d->setObjectName(QString::fromLatin1(name));
  d->setWidget(content);
  addDockWidget(area, d);
  return d;
}

void TMainClinica::BuildChartPanel() {
  ClinDBTerList1 = new TClinIEDBTerList;
  ClinDBTerList1->setObjectName(QStringLiteral("ClinDBTerList1"));
  ClinDBTerList1->SetDataSource(DMClt->IBClin);
  ClinDBTerList1->SetDataSourceCartella(DMClt->IBCart);
  ClinDBTerList1->SetDataSourceSfondi(DMClt->IBLocalSfondi1);
  ClinDBTerList1->SetDataSourceSimboli(DMClt->IBSClin);
  ClinDBTerList1->SetDataSourceSimboliServer(DMClt->IBSimboliServer);
  ClinDBTerList1->SetDataSourceOperatori(DMClt->IBDSOperatori);
  ClinDBTerList1->SetDataSourceTipi(DMClt->IBDSTipologie);
  ClinDBTerList1->SetIconList(QList<QImage>(DMClt->ImageListIcoClin.begin(), DMClt->ImageListIcoClin.end()));
  FAdapter = new TDentalChartAdapter(ClinDBTerList1);
  // The chart keeps its drawn size and scrolls in a small window, so that the
  // treatments list under it keeps its rows.
  auto* chartScroll = new QScrollArea;
  chartScroll->setObjectName(QStringLiteral("ScrollClin"));
  chartScroll->setWidgetResizable(true);
  chartScroll->setFrameShape(QFrame::NoFrame);
  chartScroll->setWidget(ClinDBTerList1);
  DockClin = AddDock("DockClin", "Grafico clinico", BuildChartToolbar(chartScroll), Qt::TopDockWidgetArea);
  connect(ClinDBTerList1, &TClinIEDBTerList::OnSingleSelect, this, [this](int id) { SyncListFromChart(id, false); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnMultipleSelect, this, [this](int id) { SyncListFromChart(id, true); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnBackgroundClick, this, [this] {
    ClinDBTerList1->ResetSelection();
    if (ClinList) ClinList->SelectedIds.clear();
    if (cxDBTreeListClin) cxDBTreeListClin->clearSelection();
  });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnZoneClick, this, [this](const TZone& z) { ZoneClick(z.name); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnAddTerFromSimb, this,
          [this](int id, const QString& zone, const QPoint& p) { AddTerFromSimbolo(id, zone, p); });
  ClinDBTerList1->SetNewSymbolId([] {
    ds::SqlDataSet* items = DMClt->IBSClin;
    db::Query q(items->database(), items->transaction());
    q.setSQL(QStringLiteral("select gen_id(SIMB_ID_GEN, 1) from rdb$database"));
    return q.scalar().toInt();
  });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnChartDoubleClick, this,
          [this](const QPoint& p) { ShowInsertionPanel(ClinDBTerList1->ToWidget(p)); });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnLabelClick, this, [this](int id) {
    SyncListFromChart(id, false);
    QAction* edit = DMClt->Action(QStringLiteral("ActionModTerapie"));
    if (edit->isEnabled()) edit->trigger();
  });
  connect(ClinDBTerList1, &TClinIEDBTerList::OnLabelGlyphClick, this, [this](int id) {
    SyncListFromChart(id, false);
    QAction* list = DMClt->Action(QStringLiteral("ActionElencoAllegati"));
    if (list->isEnabled()) list->trigger();
  });
  BuildInsertionPanel();
}

void TMainClinica::BuildFolderList() {
  cxGridCartOdonto = new QTableView;
  cxGridCartOdonto->setObjectName(QStringLiteral("cxGridCartOdonto"));
  cxGridCartOdonto->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridCartOdonto->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridCartOdonto->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFolderModel = new ds::DataSetModel(DMClt->IBCart, this);
  FFolderModel->setColumns({QStringLiteral("NUMERO_CARTELLA"), QStringLiteral("TIPO"), QStringLiteral("DATA_APERTURA"),
                            QStringLiteral("MODULO"), QStringLiteral("DISATTIVA"), QStringLiteral("ID_WEB")});
  FFolderModel->setColumnLabel(QStringLiteral("NUMERO_CARTELLA"), QStringLiteral("N."));
  FFolderModel->setColumnLabel(QStringLiteral("TIPO"), QStringLiteral("Tipo"));
  FFolderModel->setColumnLabel(QStringLiteral("DATA_APERTURA"), QStringLiteral("Apertura"));
  FFolderModel->setColumnLabel(QStringLiteral("MODULO"), QStringLiteral("Modulo"));
  FFolderModel->setColumnLabel(QStringLiteral("DISATTIVA"), QStringLiteral("Stato"));
  // The cloud identifier says only whether the folder is on the cloud.
  FFolderModel->setColumnLabel(QStringLiteral("ID_WEB"), QStringLiteral("Cloud"));
  FFolderModel->setColumnText(QStringLiteral("ID_WEB"), [](const QVariant& v) {
    return v.toString().trimmed().isEmpty() ? QString() : QString::fromUtf8("Sì");
  });
  // Codes show their names: the module's description, the folder's state.
  // The module names are read once per reload of the list.
  auto modules = std::make_shared<QHash<int, QString>>();
  connect(FFolderModel, &QAbstractItemModel::modelReset, this, [modules] { modules->clear(); });
  FFolderModel->setColumnText(QStringLiteral("MODULO"), [modules](const QVariant& v) {
    if (v.isNull()) return QString();
    if (modules->isEmpty())
      for (const auto& [number, name] : chart::ModuleNames(*dmshared::ConfigDatabase(*DMClt), *dmshared::ConfigTransaction(*DMClt)))
        modules->insert(number, name);
    return modules->value(v.toInt(), v.toString());
  });
  FFolderModel->setColumnText(QStringLiteral("DISATTIVA"), [](const QVariant& v) {
    return v.toString().trimmed() == QLatin1String("1") ? QStringLiteral("Disattivata") : QStringLiteral("Attiva");
  });
  cxGridCartOdonto->setModel(FFolderModel);
  connect(cxGridCartOdonto->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) { FolderRowChosen(now.row()); });
  connect(FFolderModel, &ds::DataSetModel::currentRowChanged, this, [this](int row) {
    FFolderRow = row;
    if (row >= 0 && cxGridCartOdonto->currentIndex().row() != row)
      cxGridCartOdonto->setCurrentIndex(FFolderModel->index(row, 0));
  });
  connect(cxGridCartOdonto, &QTableView::doubleClicked, this,
          [] { DMClt->Action(QStringLiteral("ActionModCartelle"))->trigger(); });
  QHeaderView* header = cxGridCartOdonto->horizontalHeader();
  header->setSectionsMovable(true);
  for (auto sig : {&QHeaderView::sectionMoved, &QHeaderView::sectionResized})
    connect(header, sig, this, [this] { ScheduleGridStore(); });
  PopupMenuCart = new QMenu(this);
  PopupMenuCart->setObjectName(QStringLiteral("PopupMenuCart"));
  // "Cloud": the cloud link's folder commands, shown when the practice uses the cloud (FormCreate).
  TBXSubmenuCloud = PopupMenuCart->addMenu(QStringLiteral("Cloud"));
  TBXSubmenuCloud->setObjectName(QStringLiteral("TBXSubmenuCloud"));
  for (const char* name : {"ActionCart", "ActionCartDel"})
    if (QAction* a = CloudLink().CloudAction(QString::fromLatin1(name))) TBXSubmenuCloud->addAction(a);
  TBXSubmenuCloud->menuAction()->setVisible(false);
  connect(PopupMenuCart->addAction(QStringLiteral("Personalizza Campi")), &QAction::triggered, this,
          [this] { OpenFieldChooser(false); });
  connect(PopupMenuCart->addAction(QStringLiteral("Ripristina default")), &QAction::triggered, this,
          [this] { ResetGridLayout(false); });
  cxGridCartOdonto->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGridCartOdonto, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuCart->popup(cxGridCartOdonto->viewport()->mapToGlobal(p)); });
  DockCart = AddDock("DockCart", "Elenco cartelle", cxGridCartOdonto, Qt::LeftDockWidgetArea);
}

// A folder of another module is not focused: the main window switches module with it.
void TMainClinica::FolderRowChosen(int row) {
  if (FSyncing || row < 0 || row == FFolderModel->currentRow()) return;
  ds::DataSet* cart = DMClt->IBCart;
  const QVariant modulo = cart->valueAt(row, cart->fieldByName(QStringLiteral("MODULO")).index());
  const QVariant numero = cart->valueAt(row, cart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).index());
  if (modulo.toInt() != property("Tag").toInt()) {
    FSyncing = true;
    const int back = FFolderModel->currentRow();
    cxGridCartOdonto->setCurrentIndex(back >= 0 ? FFolderModel->index(back, 0) : QModelIndex());
    FSyncing = false;
    if (TDMClt::MainWindowHandle)
      ipc::PostMessage(TDMClt::MainWindowHandle, MsgCambiaModulo, ipc::WPARAM(numero.toInt()), modulo.toInt());
    return;
  }
  FFolderModel->setCurrentRow(row);
}

void TMainClinica::FormCreate() {
  const int kind = property("Tag").toInt();
  const bool general = GeneralMedicine();
  // 1.
  IsLoading = true;
  FUpdating = true;
  BuildChartPanel();
  Diary = new TDiaryPanel;
  EditorClin = Diary->EditorClin;
  ActionAggiungiLinea = Diary->ActionAggiungiLinea;
  // Treatment rows dropped on the diary are marked done (the diary lines follow).
  Diary->OnTreatmentsDropped = [] { DMClt->ActionFattoTerExecute(0); };
  DockNote = AddDock("DockNote", "Diario clinico", Diary, Qt::RightDockWidgetArea);
  try {
    richtext::RtfBinder::bind(EditorClin, DMClt->IBCartNote, QStringLiteral("NOTE_CLINICHE"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Diario clinico: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  BuildTreatmentsPanel();
  BuildFolderList();
  PanelAn = new TPatientPanel;
  DockAn = AddDock("DockAn", "Anagrafica", PanelAn, Qt::LeftDockWidgetArea);
  PageControlSimboli = new QTabWidget;
  PageControlSimboli->setObjectName(QStringLiteral("PageControlSimboli"));
  DockPalette = AddDock("DockPalette", "Simboli", PageControlSimboli, Qt::LeftDockWidgetArea);
  PanelFoto = new TPhotoPanel;
  DockFoto = AddDock("DockFoto", "Foto", PanelFoto, Qt::LeftDockWidgetArea);
  PanelImmagini = new TImagesPanel;
  DockImmagini = AddDock("DockImmagini", "Immagini", PanelImmagini, Qt::LeftDockWidgetArea);
  DockReferti = AddDock("DockReferti", "Referti", PanelImmagini->cxGridReferti, Qt::LeftDockWidgetArea);
  PanelFamiglia = new TFamilyPanel;
  PanelFamiglia->setProperty("RequesterHandle", QVariant::fromValue<qulonglong>(FWindow->handle()));
  DockFamiglia = AddDock("DockFamiglia", "Famiglia", PanelFamiglia, Qt::LeftDockWidgetArea);
  connect(DockFamiglia, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    if (shown && !IsLoading) PanelFamiglia->Refresh();
  });
  connect(DockImmagini, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    if (shown && !IsLoading) PanelImmagini->RefreshForPatient();
  });
  PanelReg = new TRegistersPanel;
  DockReg = AddDock("DockReg", "Registrazioni varie", PanelReg, Qt::LeftDockWidgetArea);
  PanelFirme = new TSignaturePanel;
  DockFirme = AddDock("DockFirme", "Firme", PanelFirme, Qt::LeftDockWidgetArea);
  // The data module's "Pannello registrazioni" keeps its state in a property of the window.
  setProperty("PannRegVisible", true);
  BuildLayoutMenu();
  BindPanelCommands();

  // 3.
  FLayouts = new TLayoutManager(this, this);
  FLayouts->SetStoreKind(TLayoutManagerStoreKind::dskRegistry);
  // 4.
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kClinicaKey)) {
    FDiarioAtStart = reg.ReadBool(QStringLiteral("Diario"), false);
    if (reg.ReadBool(QStringLiteral("CustomDocks"), false)) FLayouts->SetStoreKind(TLayoutManagerStoreKind::dskFile);
    if (!general) {
      if (reg.ValueExists(QStringLiteral("Prest"))) ClinDBTerList1->SetEnabledImg(reg.ReadBool(QStringLiteral("Prest")));
      if (reg.ValueExists(QStringLiteral("Img"))) ClinDBTerList1->SetEnabledDib(reg.ReadBool(QStringLiteral("Img")));
      if (reg.ValueExists(QStringLiteral("TBXToolbarMiniClin")))
        findChild<QToolBar*>(QStringLiteral("TBXToolbarMiniClin"))->setVisible(reg.ReadBool(QStringLiteral("TBXToolbarMiniClin")));
    }
  }
  // 5.
  if (general) {
    DockClin->hide();
    DockPalette->hide();
  }
  // 6.
  DMClt->IsClinica = true;
  DMClt->StatoActionListClinica();
  // 7.
  RestoreGridLayouts();
  // ID_WEB is the list's last column (by position: the folders may not be open yet).
  SetGridColumnCloud(cxGridCartOdonto, FFolderModel->columnCount() - 1, DMClt->IsAreaWeb);
  BuildHighlightMenus();
  TBXSubmenuCloud->menuAction()->setVisible(DMClt->IsAreaWeb && !TBXSubmenuCloud->isEmpty());
  // the chart's context menu is the main window's "&Clinica" menu
  ClinDBTerList1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ClinDBTerList1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (IMainFrame* f = MainFrame())
      if (QMenu* menu = f->ClinicaMenu()) menu->popup(ClinDBTerList1->mapToGlobal(p));
  });
}

// The data module's panel commands show and hide the panels of this window; their
// check marks follow the panels however they are shown or closed.
void TMainClinica::BindPanelCommands() {
  const std::pair<const char*, QDockWidget*> panels[] = {
      {"WinAn", DockAn},         {"WinTer", DockTer},         {"WinCart", DockCart},       {"WinNote", DockNote},
      {"WinFoto", DockFoto},     {"WinImmagini", DockImmagini}, {"WinPalette", DockPalette}, {"WinClin", DockClin},
      {"WinFamiglia", DockFamiglia}, {"WinReferti", DockReferti}};
  for (const auto& panel : panels) {
    QDockWidget* dock = panel.second;
    QAction* a = DMClt->Action(QString::fromLatin1(panel.first));
    a->setCheckable(true);
    QAction* view = dock->toggleViewAction();
    a->setChecked(view->isChecked());
    connect(a, &QAction::triggered, dock, [dock](bool on) { dock->setVisible(on); });
    connect(view, &QAction::toggled, a, &QAction::setChecked);
  }
}

// "Visualizzazioni": the stored docking layouts as one radio group, the current one
// checked and shown as caption; "Salva" stores the docks under the current layout.
void TMainClinica::BuildLayoutMenu() {
  auto* bar = addToolBar(QStringLiteral("Visualizzazioni"));
  bar->setObjectName(QStringLiteral("TBXToolbarMiniClin"));
  TBXSubmenuVisualizzazioni = new QMenu(QStringLiteral("Visualizzazioni"), this);
  TBXSubmenuVisualizzazioni->setObjectName(QStringLiteral("TBXSubmenuVisualizzazioni"));
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("TBXItemVisualizzazioni"));
  button->setText(QStringLiteral("Visualizzazioni"));
  button->setMenu(TBXSubmenuVisualizzazioni);
  button->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(button);
  // The number of the data file the patient was found in ("Cerca il paziente su altri file").
  LabelNFile = new QLabel;
  LabelNFile->setObjectName(QStringLiteral("LabelNFile"));
  LabelNFile->setContentsMargins(8, 0, 8, 0);
  bar->addWidget(LabelNFile);
  RebuildLayoutMenu();
}

void TMainClinica::SetFileNumber(int number) {
  if (LabelNFile) LabelNFile->setText(QStringLiteral("File %1").arg(number));
}

void TMainClinica::RebuildLayoutMenu() {
  if (!TBXSubmenuVisualizzazioni) return;
  TBXSubmenuVisualizzazioni->clear();
  auto* group = new QActionGroup(TBXSubmenuVisualizzazioni);
  group->setExclusive(true);
  const QStringList names = FLayouts ? FLayouts->LayoutNames() : QStringList();
  for (int i = 0; i < names.size(); ++i) {
    QAction* a = TBXSubmenuVisualizzazioni->addAction(names[i]);
    a->setCheckable(true);
    a->setChecked(i == FLayouts->CurrentIndex());
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
      FLayouts->SetCurrentIndex(i);
      LayoutApplied();
    });
  }
  TBXSubmenuVisualizzazioni->addSeparator();
  // The side panels' toggles.
  for (const char* name : {"WinAn", "WinFoto", "WinImmagini", "WinReferti"})
    TBXSubmenuVisualizzazioni->addAction(DMClt->Action(QString::fromLatin1(name)));
  TBXSubmenuVisualizzazioni->addSeparator();
  QAction* save = TBXSubmenuVisualizzazioni->addAction(QStringLiteral("Salva"));
  save->setObjectName(QStringLiteral("TBXItemSalvaLayout"));
  save->setEnabled(FLayouts && FLayouts->CurrentIndex() >= 0);
  connect(save, &QAction::triggered, this, [this] { FLayouts->SaveCurrentLayout(); });
  QAction* manage = TBXSubmenuVisualizzazioni->addAction(QStringLiteral("Gestione visualizzazioni..."));
  manage->setObjectName(QStringLiteral("TBXItemLayouts"));
  connect(manage, &QAction::triggered, this, [this] {
    std::unique_ptr<TfrmLayouts> dlg(TfrmLayouts::CreateEx(FLayouts, this));
    if (dlg) dlg->exec();
  });
  if (auto* button = findChild<QToolButton*>(QStringLiteral("TBXItemVisualizzazioni")))
    button->setText(FLayouts && FLayouts->CurrentIndex() >= 0 ? FLayouts->CurrentLayout() : QStringLiteral("Visualizzazioni"));
}

// After a layout: the patient panel follows the practice's setting; the images and
// family panels left floating are docked back.
void TMainClinica::LayoutApplied() {
  if (DMClt->IBIMP_CLIN && DMClt->IBIMP_CLIN->active() && !DMClt->IBIMP_CLIN->isEmpty()) {
    ds::Field* f = DMClt->IBIMP_CLIN->findField(QStringLiteral("NO_ANAGRAFICA"));
    if (f && f->asString().trimmed() == QLatin1String("1")) DockAn->hide();
  }
  for (QDockWidget* d : {DockImmagini, DockFamiglia})
    if (d->isVisible() && d->isFloating()) {
      d->setFloating(false);
      d->show();
    }
}

// "Pannello registrazioni" of the data module flips the window's property.
bool TMainClinica::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange && DockReg &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "PannRegVisible")
    DockReg->setVisible(property("PannRegVisible").toBool());
  return QMainWindow::event(e);
}

void TMainClinica::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (FShown) return;
  FShown = true;
  FormShow();
}

// The arrangement before any stored layout: the side panels as tabs on the left,
// the diary on the right, the chart on top and the treatments list under it.
// FitDefaultLayout sizes it once the window has its size.
void TMainClinica::DefaultDockLayout() {
  for (QDockWidget* d : {DockAn, DockPalette, DockFoto, DockImmagini, DockReferti, DockFamiglia, DockReg, DockFirme})
    if (d && DockCart) tabifyDockWidget(DockCart, d);
  if (DockCart) DockCart->raise();
  KeepDockTabsWhole();
}

// The tabs of docked panels keep their whole captions and scroll where the side is
// narrower than they are: never "El…", "An…".
void TMainClinica::KeepDockTabsWhole() {
  for (QTabBar* bar : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
    bar->setElideMode(Qt::ElideNone);
    bar->setUsesScrollButtons(true);
  }
}

// The chart's panel shows both arches whole at the chart's smallest scale. Where the
// side panels between the chart and the treatments list leave it less, they go
// beside them with the diary (the side panels and the diary take the window's whole
// height, the chart and the list share the middle: a 1920x1080 screen); where the
// list under the chart still leaves it less (1366x768), the list goes above the
// diary and the chart has the middle to itself. The list keeps room for a dozen
// rows where the chart leaves it that much.
void TMainClinica::FitDefaultLayout() {
  FFitPending = false;
  FDefaultArrangement = false;
  KeepDockTabsWhole();
  if ((FLayouts && FLayouts->Applied()) || FUserArranged) return;  // a stored or the user's arrangement
  FDefaultArrangement = true;
  FFittedSize = size();
  // Back to the side panels between chart and list, the list under the chart.
  SetSidesFullHeight(false);
  if (DockTer && dockWidgetArea(DockTer) != Qt::BottomDockWidgetArea) addDockWidget(Qt::BottomDockWidgetArea, DockTer);
  if (QLayout* l = layout()) l->activate();
  resizeDocks({DockCart, DockNote}, {230, 280}, Qt::Horizontal);
  auto* scroll = findChild<QScrollArea*>(QStringLiteral("ScrollClin"));
  if (!DockClin || !DockTer || !scroll || GeneralMedicine() || DockClin->isHidden()) return;
  const int picture = ClinDBTerList1->minimumSizeHint().height();
  auto shows = [this, scroll, picture] {
    if (QLayout* l = layout()) l->activate();
    return scroll->viewport()->height() >= picture;
  };
  // The chart's panel for the whole picture: the picture with the panel's title and toolbar.
  auto need = [this, scroll, picture] { return DockClin->height() - scroll->viewport()->height() + picture; };
  const int list = qMax(280, height() * 2 / 5);
  resizeDocks({DockClin, DockTer}, {qMax(need(), height() - list), list}, Qt::Vertical);
  if (shows()) return;
  SetSidesFullHeight(true);
  shows();
  resizeDocks({DockCart, DockNote}, {230, 280}, Qt::Horizontal);
  const int both = DockClin->height() + DockTer->height();
  const int chart = qMax(need(), both - list);
  resizeDocks({DockClin, DockTer}, {chart, qMax(1, both - chart)}, Qt::Vertical);
  if (shows()) return;
  addDockWidget(Qt::RightDockWidgetArea, DockTer);
  splitDockWidget(DockTer, DockNote, Qt::Vertical);
  shows();
  resizeDocks({DockCart, DockTer}, {230, width() * 3 / 10}, Qt::Horizontal);
  shows();
}

// The side panels take the window's whole height (the chart and the list between
// them) or sit between the chart and the list. The empty centre takes no room
// across the panels that meet over it: no height where the chart and the list
// share the middle column, no width where the side panels share the middle row.
void TMainClinica::SetSidesFullHeight(bool full) {
  setCorner(Qt::TopLeftCorner, full ? Qt::LeftDockWidgetArea : Qt::TopDockWidgetArea);
  setCorner(Qt::BottomLeftCorner, full ? Qt::LeftDockWidgetArea : Qt::BottomDockWidgetArea);
  setCorner(Qt::TopRightCorner, full ? Qt::RightDockWidgetArea : Qt::TopDockWidgetArea);
  setCorner(Qt::BottomRightCorner, full ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea);
  QWidget* centre = centralWidget();
  centre->setMinimumSize(0, 0);
  centre->setMaximumSize(full ? QWIDGETSIZE_MAX : 0, full ? 0 : QWIDGETSIZE_MAX);
  centre->setSizePolicy(full ? QSizePolicy::Ignored : QSizePolicy::Fixed, full ? QSizePolicy::Fixed : QSizePolicy::Ignored);
}

// A new size (the main window maximized after the chart opened) arranges the default
// panels again; a press on a separator or on a panel's title ends that.
void TMainClinica::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!FDefaultArrangement || FUserArranged || FFitPending || size() == FFittedSize) return;
  FFitPending = true;
  QTimer::singleShot(0, this, [this] { FitDefaultLayout(); });
}

bool TMainClinica::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
    auto* dock = qobject_cast<QDockWidget*>(o);
    if ((o == this && !childAt(at)) || (dock && dock->widget() && at.y() < dock->widget()->geometry().top()))
      FUserArranged = true;
  }
  return QMainWindow::eventFilter(o, e);
}

void TMainClinica::FormShow() {
  const bool general = GeneralMedicine();
  DefaultDockLayout();
  // 2.
  try {
    if (general) {
      FLayouts->SetStorePath(QStringLiteral("\\software\\quor software\\lumetra\\Gen_Docks\\"));
      FLayouts->CConfIniFile = QStringLiteral("Gen_DocksClinic.ini");
      FLayouts->CFileDefPref = QStringLiteral("Gen_");
    } else {
      FLayouts->SetStorePath(QStringLiteral("\\software\\quor software\\lumetra\\OD_Docks\\"));
      FLayouts->CConfIniFile = QStringLiteral("OD_DocksClinic.ini");
      FLayouts->CFileDefPref = QStringLiteral("OD_");
    }
    FLayouts->OnListChange = [this](TLayoutManager*) { RebuildLayoutMenu(); };
    FLayouts->OnChange = [this](TLayoutManager*) {
      RebuildLayoutMenu();
      LayoutApplied();
    };
    FLayouts->LoadLayouts();
    FLayoutsLoaded = true;
    RebuildLayoutMenu();
    // Without a stored arrangement the default one is sized once the window has its size.
    if (!FLayouts->Applied()) {
      installEventFilter(this);
      for (QDockWidget* d : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) d->installEventFilter(this);
      FFitPending = true;
      QTimer::singleShot(0, this, [this] { FitDefaultLayout(); });
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // 3.
  IsLoading = false;
  FormActivate();
  if (!general) BuildSymbolPalettes();
  Diary->IsLoading = false;
  // "Diario": the diary's "Note" runs once at creation.
  Diary->ActionNote->setChecked(FDiarioAtStart);
  if (FDiarioAtStart) {
    QAction* notes = DMClt->Action(QStringLiteral("ActionClinNoteGen"));
    if (notes->isEnabled()) notes->trigger();
  }
  // The folder's widgets on the window now that it exists.
  if (DMClt->CurId() > 0) DMClt->MostraWidegt();
  FUpdating = false;
}

void TMainClinica::SendActivation(bool active) {
  TLMVarCommon rec;
  rec.BXComboReport = TBXComboReport;
  rec.frxReport = frxReport;
  rec.Tag = property("Tag").toInt();
  if (active) rec.nrep = ReportName();
  toMain(active ? MsgFiglioAttivato : MsgFiglioDisattivato, 0, ipc::LPARAM(&rec));
  if (active) {
    toMain(MsgImpostaControlliClinica, 1003, ipc::LPARAM(static_cast<IDentalChart*>(FAdapter)));
    toMain(MsgImpostaControlliClinica, 1004, ipc::LPARAM(ClinList));
    toMain(MsgImpostaControlliClinica, 1005, ipc::LPARAM(EditorClin));
  } else {
    toMain(MsgImpostaControlliClinica, 0, 0);
  }
}

void TMainClinica::FormActivate() {
  if (IsLoading) return;
  FActive = true;
  SendActivation(true);
}

void TMainClinica::FormDeactivate() {
  if (IsLoading || !FActive) return;
  FActive = false;
  SendActivation(false);
}

void TMainClinica::SetReadOnly() {
  const bool patient = DMClt->CurId() > 0;
  const bool folder = DMClt->IBCart->active() && !DMClt->IBCart->isEmpty();
  const bool readOnly = DMClt->ReadOnly();
  // 1. (the diary toolbar and the signature button follow their panels)
  if (TBXSubmenuSfondo) TBXSubmenuSfondo->setEnabled(patient);
  // 2. 3.
  const bool noLimit = DMClt->OPAv() && DMClt->RecOpState().State.contains(TOpState::noLimitNote);
  Diary->ApplyState(patient, readOnly, noLimit);
  EditorClin->moveCursor(QTextCursor::End);
  // 4.
  if (!folder) SetRichEditDefaultFont(EditorClin);
  PanelAn->ReadOnly = readOnly;
  PanelAn->Refresh();
  if (DockFamiglia->isVisible()) PanelFamiglia->Refresh();
  PanelFoto->Refresh();
  if (DockImmagini->isVisible() || !patient) PanelImmagini->RefreshForPatient();
  PanelReg->Refresh();
  PanelFirme->Refresh();
  // 6.
  DockAn->setVisible(patient && DMClt->Action(QStringLiteral("WinAn"))->isVisible());
  if (folder && FFolderModel->currentRow() >= 0)
    cxGridCartOdonto->setCurrentIndex(FFolderModel->index(FFolderModel->currentRow(), 0));
}

void TMainClinica::ZoneClick(const QString& zone) {
  ClinDBTerList1->ResetSimbPanel();
  if (DMClt->CurId() <= 0 || DMClt->ReadOnly()) return;
  try {
    DMClt->ActionNewTerExecute(zone);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Clic sulla zona %1: %2").arg(zone, QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

bool TMainClinica::AddTerFromSimbolo(int symbolId, const QString& zone, const QPoint& point) {
  if (DMClt->CurId() <= 0 || DMClt->ReadOnly()) return false;
  ds::SqlDataSet* clin = DMClt->IBClin;
  try {
    ds::SqlDataSet* simboli = DMClt->IBSimboliServer;
    if (!simboli->active()) simboli->open();
    if (!simboli->locate(QStringLiteral("SIMB_ID"), symbolId)) return false;
    auto text = [simboli](const char* f) {
      ds::Field* fld = simboli->findField(QString::fromLatin1(f));
      return fld ? fld->asString().trimmed() : QString();
    };
    const QString list = text("FILECODICI"), code = text("TERAPIA");
    if (code.isEmpty()) return false;
    if (!list.isEmpty()) {
      const bool external = list.startsWith(QLatin1Char('*'));
      ds::SqlDataSet* lists = external ? DMClt->IBDSElencoCodExt : DMClt->IBDSElencoCod;
      if (external && !(DMClt->IBDatabaseExtCod && DMClt->IBDatabaseExtCod->connected())) return false;
      if (!lists->active()) lists->open();
      const QString wanted = external ? list.mid(1) : list;
      bool found = false;
      for (lists->first(); !lists->eof() && !found; lists->next())
        found = lists->fieldByName(QStringLiteral("RDB$RELATION_NAME")).asString().trimmed().compare(
                    wanted, Qt::CaseInsensitive) == 0;
      if (!found) return false;
      DMClt->SetPrezzario(list);
    }
    ds::SqlDataSet* codes = DMClt->IBDSCodici;
    if (!codes->active()) DMClt->AssegnaPrezziario();
    if (!codes->active()) return false;
    if (!codes->locate(QStringLiteral("TERAPIA"), code)) return false;
    const int before = clin->active() ? clin->recordCount() : 0;
    DMClt->PtInsPrest = point;
    const QString notice = DMClt->AggiungiPrestazione(zone, *codes);
    if (!notice.isEmpty()) ui::showMessage(notice);
    if (!clin->active() || clin->recordCount() <= before) return false;  // nothing added: no item either
    // A code with a symbol of its own had it placed by the data module with the row.
    if (ds::Field* own = codes->findField(QStringLiteral("ID_SIMB")); own && own->asInteger() != 0) return true;
    const int autoId = clin->fieldByName(QStringLiteral("AUTOID")).asInteger();
    if (ClinDBTerList1->AddSimbolo(symbolId, zone, code, autoId, point) == 0)
      WriteLogLine(QStringLiteral("Simbolo %1 non aggiunto alla prestazione %2").arg(symbolId).arg(autoId),
                   QStringLiteral("messaggi"));
    return true;
  } catch (const std::exception& e) {
    if (clin->state() == ds::State::Insert || clin->state() == ds::State::Edit) clin->cancel();
    WriteLogLine(QStringLiteral("Simbolo %1 sulla zona %2: %3").arg(symbolId).arg(zone, QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    return false;
  }
}

ipc::LRESULT TMainClinica::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa:
      if (DMClt->IBCartNote->state() == ds::State::Edit) DMClt->IBCartNote->post();
      if (w == 0) PreparaStampa();
      return 0;
    case MsgAttivaReport: DMClt->ActivateReport(ReportName(), 0, frxReport, TBXComboReport, nullptr); return 0;
    case MsgFineStampa:
      PanelFirme->StampaEseguita(int(w));
      for (ds::SqlDataSet* d : {DMClt->IBClin, DMClt->IBSClin})
        if (d->active()) {
          d->close();
          d->open();
        }
      return 0;
    case MsgModoEtichette: return 0;
    case 2124:  // an image was added
      if (w == 0 && DockImmagini->isVisible() && PanelImmagini->Strip->ThumbCount() > 0) PanelImmagini->ImageAdded();
      return 0;
    case 2125:  // an image was deleted
      if (w == 3 && l >= 0) PanelImmagini->ImageRemoved(int(l));
      return 0;
    case MsgRiapriFamiglia:
      if (DockFamiglia->isVisible()) PanelFamiglia->Refresh();
      return 0;
    case 2226:  // MsgAggiornaRegistrazioni
      PanelReg->LoadButtons();
      return 0;
    case ipc::WM_COPYDATA:
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l); r && r->code() == 700) {
        PanelFamiglia->AppuntamentiTrovati(r->text);
        return 1;
      }
      return 0;
    case 1124:  // MsgAggiungiTerapia: lParam points to the zone text
      if (l && DMClt->CurId() > 0 && !DMClt->ReadOnly()) {
        try {
          DMClt->Terapie(*reinterpret_cast<const QString*>(l));
        } catch (...) {
        }
      }
      return 0;
    default:
      if (msg >= 1024 && msg <= 2125 && msg != MsgStatoPaziente && msg != MsgSalvaFinestra && msg != MsgFattoCambiato &&
          msg != MsgReportScelto)  // a template chosen: nothing of the window changes
        ignored(QStringLiteral("messaggio %1").arg(msg));
      return ipc::DefWindowProc(h, msg, w, l);
  }
}

void TMainClinica::closeEvent(QCloseEvent* e) {
  if (FClosed) return e->accept();
  ds::SqlDataSet* clin = DMClt->IBClin;
  if (clin->state() == ds::State::Edit || clin->state() == ds::State::Insert) {
    const int tag = clin->tag();
    clin->setTag(-1);
    try {
      clin->post();
    } catch (...) {
      clin->cancel();
    }
    clin->setTag(tag);
  }
  FormDeactivate();
  IsLoading = true;
  DMClt->IsClinica = false;
  try {
    if (!FUseDefaultLayout) FLayouts->SaveLayouts();
  } catch (...) {
  }
  if (MainFrame()) {
    try {
      DMClt->Salva(false);
    } catch (const std::exception& ex) {
      WriteLogLine(QStringLiteral("Cartella clinica: %1").arg(QString::fromUtf8(ex.what())), QStringLiteral("messaggi"));
    }
  }
  toMain(MsgImpostaControlliClinica, 0, 0);
  TMessage m{MsgImpostaControlliClinica, 0, 0, 0};
  DMClt->ImpostaControlliClinicaChart(m);
  settings::UserRegistry reg;
  if (reg.OpenKey(kClinicaKey, true)) {
    reg.WriteBool(QStringLiteral("Diario"), Diary->ActionNote->isChecked());
    reg.WriteBool(QStringLiteral("TBXToolbarMiniClin"), !findChild<QToolBar*>(QStringLiteral("TBXToolbarMiniClin"))->isHidden());
  }
  FClosed = true;
  e->accept();
}

void RegisterClinicaWindows() {
  DMDialogs().ChartHost = []() -> QWidget* { return NewChartHost(); };
  DMDialogs().MainClinica = [](QWidget* host, int kind) -> QWidget* {
    auto* h = qobject_cast<TtestMdiFrm*>(host);
    auto* w = new TMainClinica(kind, h ? h->TBXComboReport : nullptr);
    w->setWindowFlags(Qt::Widget);
    if (h) h->AssegnaClient(w);
    w->show();
    return w;
  };
}

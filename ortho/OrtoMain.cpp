/*
 * Builds the orthodontic chart window: dock panels for diagnosis and plan, diary, notes,
 * analytical studies, folders, photos and patient data. The constructor creates the data object
 * first, then the treatments object that works on it, then the panels, which read both, and last
 * the stored settings and callbacks. Grids are tied to datasets in both directions, so a row
 * change on either side moves the other. The first show binds the layout list and announces the
 * window to the main program, whose messages come back through WndProc. Closing posts pending data
 * before anything is saved or announced, and the destructor stores toolbars, grid layouts and note
 * options. Without a data module the panels are still built, but empty.
 */
#include "OrtoMain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "DMCltReport.h"
#include "CustomRecordCommands.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "Folders.h"
#include "FormSaver.h"
#include "IniFile.h"
#include "Ipc.h"
#include "LMCommon.h"
#include "LayoutFrame.h"
#include "LayoutMan.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "OrtoData.h"
#include "OrtoDiagnosi.h"
#include "OrtoGridEditors.h"
#include "OrtoImages.h"
#include "OrtoToolDock.h"
#include "OrtoTracingGrid.h"
#include "OrtoVisFinestre.h"
#include "OrtoNotes.h"
#include "OrtoRules.h"
#include "OrtoTreatments.h"
#include "OrtoPanels.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Report.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "ThumbView.h"
#include "UserRegistry.h"
#include "Window.h"

// Text reaches the module's texts through this pointer and uses its fallback while it is null. The
// destructor clears it only when it still points at the window being destroyed.
TOrtoMainFrm* TOrtoMainFrm::Instance = nullptr;
// While this is true SendActivation sends nothing. FormShow clears it just before the first
// activation.
bool TOrtoMainFrm::BeingCreated = false;

namespace {

// Parent of the two keys below, and the key under which the toolbar positions are stored.
const QString kLumetraKey = QStringLiteral("\\software\\quor software\\lumetra");
// Holds the last diagnosis page and the visibility of the registers panel, written when the window
// closes.
const QString kOrthoKey = QStringLiteral("\\software\\quor software\\lumetra\\Ortho");
// Holds the two note options, which the constructor reads and the destructor writes.
const QString kClinicaKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica");
// RipristinaLayouts deletes this same key as the child "Ortho_Docks" of kLumetraKey, so a change
// of name here has to be made there too.
const QString kDocksPath = QStringLiteral("\\software\\quor software\\lumetra\\Ortho_Docks\\");
constexpr unsigned MsgAggiornaRegistrazioni = 2226;
// The Windows multimedia notification message, 0x3B9. WndProc answers it by triggering the audio
// pause command.
constexpr unsigned MM_MCINOTIFY = 953;
// Grid layouts under "\software\quor software\lumetra\DBView".
const char* const kGridDiario = "OrtoMainFrm.cxGrid1DBTableView1";
// These names identify the stored layouts: the constructor restores and the destructor saves under
// the same ones, so renaming one loses what users have stored.
const char* const kGridPiano = "OrtoMainFrm.cxGrid2DBTableView1";
const char* const kGridTracc = "OrtoMainFrm.cxGridTraccDBTableView1";

ipc::LRESULT toMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) { return TOrtoTreatments::ToMain(msg, w, l); }

// Makes a single-selection, row-wise, read-only grid; callers that want editing set the edit
// triggers afterwards. The pairs are field and caption, and their order is the column order. With
// a null model the view comes back bare, without columns and without the "Fields" property.
QTableView* grid(const char* name, ds::DataSetModel* model, const QList<std::pair<const char*, const char*>>& columns) {
  auto* v = new QTableView;
  v->setObjectName(QString::fromLatin1(name));
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->verticalHeader()->hide();
  v->horizontalHeader()->setSectionsMovable(true);
  if (!model) return v;
  QStringList fields;
  for (const auto& c : columns) fields << QString::fromLatin1(c.first);
  model->setColumns(fields);
  // gridColumn reads this list back, so it must hold the same fields in the same order as the
  // model's columns.
  v->setProperty("Fields", fields);
  for (const auto& c : columns) model->setColumnLabel(QString::fromLatin1(c.first), QString::fromUtf8(c.second));
  v->setModel(model);
  // The grid follows the dataset's current row, and a click moves it.
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, v, [v, model](int row) {
    // The row comparison ends the echo between this connection and the next: once both sides
    // agree, neither moves the other again. The current column is kept, or column 0 is used when
    // there is no current cell yet.
    if (row >= 0 && v->currentIndex().row() != row) v->setCurrentIndex(model->index(row, v->currentIndex().column() < 0 ? 0 : v->currentIndex().column()));
  });
  // The opposite direction, from view to dataset. It needs the selection model, which exists only
  // after setModel, so the two steps cannot be swapped.
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v, [model](const QModelIndex& i) {
    if (i.isValid() && model->currentRow() != i.row()) model->setCurrentRow(i.row());
  });
  QObject::connect(model, &ds::DataSetModel::errorOccurred, v, [](const QString& m) { ui::error(m); });
  return v;
}

// A grid's column by its field, known before the dataset opens (the model knows
// its fields only while the dataset is open).
int gridColumn(const QTableView* v, const char* field) {
  // Gives the logical column, which stays the same when the user drags headers around: PREZZO_CONV
  // is 10 in the plan grid wherever it is displayed. An unknown field, or a grid built without a
  // model, gives -1, and callers test for that.
  return v->property("Fields").toStringList().indexOf(QString::fromLatin1(field));
}

// Fields the grid does not have are skipped, so this also works on a grid built without data.
void hideColumns(QTableView* v, std::initializer_list<const char*> fields) {
  for (const char* f : fields)
    if (const int c = gridColumn(v, f); c >= 0) v->setColumnHidden(c, true);
}

}  // namespace

// The order matters. Data must exist before Treatments, and both before the Build methods, which
// test them to decide what to create. The stored settings come after the panels because they act
// on widgets made there.
TOrtoMainFrm::TOrtoMainFrm(TDMClt* dm, QWidget* parent) : QMainWindow(parent), m_dm(dm) {
  setObjectName(QStringLiteral("OrtoMainFrm"));
  setWindowTitle(QStringLiteral("Cartella Ortodonzia"));
  setProperty("Tag", 2);
  // QMainWindow sets the top-level window flag on itself; clearing it lets this window sit inside
  // its parent as an ordinary child.
  setWindowFlags(Qt::Widget);
  setDockNestingEnabled(true);
  // A child widget does not paint its own background by default, so the palette colour set below
  // would not show without this.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  setPalette(pal);
  // Messages from the main program arrive at this window's handle, the one Handle returns, and are
  // passed on to WndProc.
  FWindow = new ipc::Window(QStringLiteral("TOrtoMainFrm"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  frxReport1 = new rpt::Report(this);
  frxReport1->setObjectName(QStringLiteral("frxReport1"));
  // 5. The module's texts: a locale of its own, so the main program keeps its texts.
  Locale = new TQsLocale;
  Locale->LoadDll(settings::programFolder() + QStringLiteral("/LMOrto_ita.txt"));

  // 3. The data module and the own datasets.
  if (m_dm) Data = new TOrtoData(*m_dm, this);
  // Dereferencing m_dm is sound here because Data is created only when m_dm is set.
  if (Data) Treatments = new TOrtoTreatments(*m_dm, *Data, this);
  BuildDiagnosi();
  BuildDiario();
  BuildNote();
  BuildCeph();
  BuildCartelle();
  BuildLayoutBar();
  // Tabbing needs the docks to exist, so it follows the Build calls. The diary is left out and
  // keeps the right-hand side to itself, while the other six panels share one tab group on the
  // left.
  tabifyDockWidget(dxDockPanelDiagnosi, dxDockPanelNote);
  tabifyDockWidget(dxDockPanelDiagnosi, dxDockPanelCeph);
  tabifyDockWidget(dxDockPanelDiagnosi, dxDockPanelCartelle);
  tabifyDockWidget(dxDockPanelDiagnosi, dxDockPanelFoto);
  tabifyDockWidget(dxDockPanelDiagnosi, dxDockPanelAn);
  dxDockPanelDiagnosi->raise();
  // 1. Where the user left the panels' toolbars.
  LoadToolbarPositions(this, kLumetraKey);

  // 2.
  PanelAudio->setMaximumWidth(140);
  // 6.
  if (Data) Data->cCurCart = -1;
  PageControlDiagnosi->setCurrentIndex(0);
  // 7.
  ui::RestoreGridLayout(cxGridPiano->horizontalHeader(), QString::fromLatin1(kGridPiano));
  ui::RestoreGridLayout(cxGridDiario->horizontalHeader(), QString::fromLatin1(kGridDiario));
  ui::RestoreGridLayout(cxGridTracc->horizontalHeader(), QString::fromLatin1(kGridTracc));
  // Done after the layouts are restored, so the column starts hidden whatever the stored layout
  // says.
  if (const int c = gridColumn(cxGridPiano, "PREZZO_CONV"); c >= 0) cxGridPiano->setColumnHidden(c, true);
  // 9. - 10.
  settings::UserRegistry reg;
  // When the key or a value is missing the defaults from the Build methods stay: first diagnosis
  // page, registers shown, audio panel hidden. A stored page beyond the tabs is pulled into range,
  // so 7 with four pages selects index 3.
  if (reg.OpenKeyReadOnly(kOrthoKey)) {
    if (reg.ValueExists(QStringLiteral("ActivePage")))
      PageControlDiagnosi->setCurrentIndex(qBound(0, reg.ReadInteger(QStringLiteral("ActivePage")), PageControlDiagnosi->count() - 1));
    if (reg.ValueExists(QStringLiteral("PannReg"))) ActionVisPannReg->setChecked(reg.ReadBool(QStringLiteral("PannReg")));
    if (reg.ValueExists(QStringLiteral("PanelAudio"))) PanelAudio->setVisible(reg.ReadBool(QStringLiteral("PanelAudio")));
  }
  {
    // The action is only brought into line with the panel, so its signals are blocked to keep
    // handlers from running. isHidden is asked instead of isVisible because the window is not on
    // screen yet, and isVisible would be false for a panel that is meant to be shown.
    const QSignalBlocker block(Notes->ActionPanelAudio);
    Notes->ActionPanelAudio->setChecked(!PanelAudio->isHidden());
  }
  // Set directly because toggled fires only on a change: when the stored value equals the default,
  // the connection made in BuildDiario does not run.
  PanelReg->setVisible(ActionVisPannReg->isChecked());
  settings::UserRegistry clin;
  bool noteLat = false, diario = false;
  if (clin.OpenKeyReadOnly(kClinicaKey)) {
    noteLat = clin.ReadBool(QStringLiteral("NoteClinLat"), false);
    diario = clin.ReadBool(QStringLiteral("Diario"), false);
  }
  // The side-window choice is kept for the next start as soon as it is made.
  setProperty("NoteClinLat", noteLat);
  (noteLat ? Notes->ItemNoteLaterale : Notes->ItemNoteDialogo)->setChecked(true);
  // The choice is held in the property until the destructor writes it to the registry. triggered
  // reacts to the user and not to setChecked, so the initial choice above does not pass through
  // here.
  connect(Notes->ItemNoteLaterale->actionGroup(), &QActionGroup::triggered, this,
          [this] { setProperty("NoteClinLat", Notes->ItemNoteLaterale->isChecked()); });
  // The stored flag is the checked state of ActionNoteChange at the last destruction.
  if (diario) Notes->NoteChange();
  // 11.
  FLayouts = new TLayoutManager(this, this);
  // The manager is only configured here; the layouts are loaded at the first show, when the docks
  // and the callbacks for the list are in place.
  FLayouts->CConfIniFile = QStringLiteral("OR_DocksClinic.ini");
  FLayouts->CFileDefPref = QStringLiteral("orth_");
  FLayouts->SetStoreKind(TLayoutManagerStoreKind::dskRegistry);
  FLayouts->SetStorePath(kDocksPath);
  // What follows needs the datasets. The layout manager is created before this exit because
  // FormShow uses it even without data.
  if (!Data) return;
  // The datasets the templates read, and the texts of the coded answers.
  frxReport1->SetDataSet(QStringLiteral("IBClinNP"), Data->IBClinNP);
  frxReport1->SetDataSet(QStringLiteral("IBClinPr"), Data->IBClinPr);
  frxReport1->SetDataSet(QStringLiteral("DMClt.IBSClin"), dmshared::IBSClin(*m_dm));
  frxReport1->SetDataSet(QStringLiteral("IBDSTracc"), Data->IBDSTracc);
  frxReport1->SetDataSet(QStringLiteral("IBOrtoGen"), Data->IBOrtoGen);
  // True is returned only when DiagnosisVariable has produced a text; otherwise value is left as
  // it was.
  frxReport1->OnGetValue = [this](const QString& name, QVariant& value) {
    QString text;
    if (!DiagnosisVariable(name, Data->IBOrtoGen, text)) return false;
    value = text;
    return true;
  };
  // Runs through the Data object, so Treatments must stay alive as long as Data can still close a
  // folder.
  Data->OnFolderClosed = [this] { Treatments->ResetTempi(); };
  // 12.
  Data->OnDiagnosisOpen = [this](bool open) {
    // Signing is possible only with an open diagnosis. The editor's read-only state is worked out
    // again at the same moment.
    if (BtnFirmaPaz) BtnFirmaPaz->setEnabled(open);
    ApplyReadOnly();
  };
  // The callbacks were installed just above, so a folder that was open before this window existed
  // has to be announced by hand. With none open, the button starts disabled.
  if (dmshared::IBCart(*m_dm)->active()) Data->FolderStateChanged();
  else if (BtnFirmaPaz) BtnFirmaPaz->setEnabled(false);
  // 13.
  Data->LoadTipoMis(settings::programFolder() + QStringLiteral("/ortho.txt"));
  // 16.
  bool reparto = false;
  // A failure here is logged and leaves the department column hidden; it does not stop the chart
  // from opening. The dataset is opened only when the configuration database is already connected.
  try {
    ds::SqlDataSet* clinic = dmshared::IBIMP_CLIN(*m_dm);
    if (!clinic->active() && dmshared::ConfigDatabase(*m_dm)->connected()) clinic->open();
    if (clinic->active() && !clinic->isEmpty())
      if (ds::Field* f = clinic->findField(QStringLiteral("MOD_REPARTO")))
        reparto = f->asString().trimmed() == QLatin1String("1");
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Cartella ortodontica: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  // OpenFolderColumns reads this property to decide whether the department column may be offered
  // at all.
  setProperty("Reparto", reparto);
  cxGridCartelle->setColumnHidden(FolderModel->ColumnOf(QStringLiteral("ID_REPARTO")), !reparto);
  for (ds::DataSet* an : {static_cast<ds::DataSet*>(dmshared::IBAn(*m_dm))}) {
    // A change of the dataset, of the row's contents or of the current row can each put different
    // patient data on screen, so the three signals lead to the same refresh.
    connect(an, &ds::DataSet::dataSetChanged, this, &TOrtoMainFrm::RefreshPatient);
    connect(an, &ds::DataSet::rowChanged, this, &TOrtoMainFrm::RefreshPatient);
    connect(an, &ds::DataSet::scrolled, this, &TOrtoMainFrm::RefreshPatient);
  }
  // No signal has fired since the connections were made, so the panels are filled once by hand.
  RefreshPatient();
  ApplyReadOnly();
}

// Settings are saved while the child widgets still exist, since Qt deletes them only after this
// body has run. Instance is cleared before Locale is deleted, so Text cannot reach freed texts
// through this window.
TOrtoMainFrm::~TOrtoMainFrm() {
  SaveToolbarPositions(this, kLumetraKey);
  // The thumbnails' worker stops (and is waited for) before anything it draws for goes.
  delete Images;
  Images = nullptr;
  // Freed without a close (the host went): the data module forgets the editor.
  if (FShown && m_dm && dmshared::MainWindowHandle()) toMain(MsgImpostaControlliClinica, 0, 0);
  // The index is -1 when the current layout is not in the list and after RipristinaLayouts, so
  // layouts the user has just reset are not written back.
  if (ComboLayouts && ComboLayouts->currentIndex() >= 0 && FLayouts) FLayouts->SaveLayouts();
  // One test serves for three grids, because the constructor builds them together.
  if (cxGridPiano) {
    ui::SaveGridLayout(cxGridPiano->horizontalHeader(), QString::fromLatin1(kGridPiano));
    ui::SaveGridLayout(cxGridDiario->horizontalHeader(), QString::fromLatin1(kGridDiario));
    ui::SaveGridLayout(cxGridTracc->horizontalHeader(), QString::fromLatin1(kGridTracc));
  }
  delete FLayouts;
  FLayouts = nullptr;
  if (Instance == this) Instance = nullptr;
  settings::UserRegistry reg;
  reg.OpenKey(kClinicaKey, true);
  reg.WriteBool(QStringLiteral("Diario"), Notes->ActionNoteChange->isChecked());
  reg.WriteBool(QStringLiteral("NoteClinLat"), property("NoteClinLat").toBool());
  delete Locale;
}

// This is the handle of the message window, not of the visible widget. Messages sent to it end up
// in WndProc.
ipc::HWND TOrtoMainFrm::Handle() const { return FWindow->handle(); }

// Null without a data module, so code that can run in that state, such as BuildDiario and WndProc,
// tests the result first.
QAction* TOrtoMainFrm::Command(const char* name) const {
  return m_dm ? dmshared::Command(*m_dm, QString::fromLatin1(name)) : nullptr;
}

// Qt's saveState and restoreState recognise a dock by its object name, so names must be unique and
// stay the same between releases. The dock takes ownership of content.
QDockWidget* TOrtoMainFrm::AddDock(const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area) {
  auto* d = new QDockWidget(QString::fromUtf8(caption), this);
  d->setObjectName(QString::fromLatin1(name));
  d->setWidget(content);
  addDockWidget(area, d);
  return d;
}

// The plan grid is wrapped in a tool dock with its commands, and BuildDiagnosisPages then receives
// that dock together with the tab control. The pages are built last because they need the finished
// plan.
void TOrtoMainFrm::BuildDiagnosi() {
  PageControlDiagnosi = new QTabWidget;
  PageControlDiagnosi->setObjectName(QStringLiteral("PageControlDiagnosi"));
  cxGridPiano = grid("cxGridPiano",
                     Data ? new TOrtoRowsModel(Data->IBClinPr, {QStringLiteral("FATTO"), QStringLiteral("CONVENZIONE")},
                                               {QStringLiteral("PREZZO")}, this)
                          : nullptr,
                     {{"DATA", "Data"}, {"TERAPIA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"NOTE", "Note"},
                      {"DOTTORE", "Operatore"}, {"FATTO", "Finita"}, {"DATAFATTO", "In data"},
                      {"CONVENZIONE", "Rimb. Tot."}, {"SCONV", "Tipo Conv."}, {"PREZZO", "Prezzo"},
                      {"PREZZO_CONV", "Pr Convenz."}});
  // Undoes the read-only default from grid(): cells open on a double click or the platform's edit
  // key.
  cxGridPiano->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  cxGridPiano->setSortingEnabled(false);
  // Only a starting state, since the constructor restores the user's layout afterwards. The hidden
  // DOTTORE and SCONV columns still get their editors below, ready for when they are shown.
  hideColumns(cxGridPiano, {"DOTTORE", "CONVENZIONE", "SCONV"});
  if (Data) SetEditors(cxGridPiano);
  auto* planBody = new QWidget;
  auto* col = new QVBoxLayout(planBody);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(cxGridPiano, 1);
  auto* plan = new TOrtoToolDock(QStringLiteral("PanelPiano"), planBody);
  auto* bar = new QToolBar(QStringLiteral("Piano"));
  bar->setObjectName(QStringLiteral("ToolbarPiano"));
  plan->AddBar(bar);
  if (Treatments) {
    for (QAction* a : {Treatments->ActionTerNewPrezzo, Treatments->ActionSalvaTerPr, Treatments->ActionTerDelPrezzo})
      bar->addAction(a);
    col->addWidget(Treatments->LabelTotali);
    Treatments->GridPiano = cxGridPiano;
    // With this policy Qt builds the context menu from the actions added to the widget itself, so
    // adding the action is enough.
    cxGridPiano->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxGridPiano->addAction(Treatments->ActionGrid2Customize);
  }
  BuildDiagnosisPages(PageControlDiagnosi, Data ? Data->IBOrtoGen : nullptr, plan);
  dxDockPanelDiagnosi = AddDock("dxDockPanelDiagnosi", "Diagnosi", PageControlDiagnosi, Qt::LeftDockWidgetArea);
}

// Serves both the plan and the diary: columns a grid lacks are passed over. ICONA exists only in
// the diary and SCONV only in the plan, while NOTE is in both.
void TOrtoMainFrm::SetEditors(QTableView* grid) {
  auto column = [grid](const char* field) { return gridColumn(grid, field); };
  // The operators offered are the chart's (active, clinical); any stored one shows its name.
  const TOrtoLookupDelegate::Items operators = TOrtoLookupDelegate::ItemsOf(dmshared::IBDSOperatoriClin(*m_dm));
  const TOrtoLookupDelegate::Items names = TOrtoLookupDelegate::ItemsOf(dmshared::IBDSOperatori(*m_dm));
  if (const int c = column("NOTE"); c >= 0) grid->setItemDelegateForColumn(c, new TOrtoNoteDelegate(*m_dm, grid));
  if (const int c = column("ICONA"); c >= 0) grid->setItemDelegateForColumn(c, new TOrtoIconDelegate(*m_dm, grid));
  // The diary shows the operator's code as typed and its name through the look-up; the plan looks the code up.
  const int lookup = column("LKDottore") >= 0 ? column("LKDottore") : column("DOTTORE");
  // In the diary the delegate goes on LKDottore, column 11, and DOTTORE at 9 keeps its plain
  // editor; in the plan there is no LKDottore, so it goes on DOTTORE at 4. The delegate is given
  // the DOTTORE field in both cases.
  grid->setItemDelegateForColumn(lookup, new TOrtoLookupDelegate(QStringLiteral("DOTTORE"), operators, names, grid));
  if (const int c = column("SCONV"); c >= 0)
    grid->setItemDelegateForColumn(c, new TOrtoLookupDelegate(QStringLiteral("SCONV"), TOrtoLookupDelegate::ItemsOf(dmshared::IBConv(*m_dm)), {}, grid));
}

// Puts the grid with its toolbars on the left and the registers with the signature controls on the
// right. ActionVisPannReg is made first and connected at the end, once the panel it shows and
// hides exists.
void TOrtoMainFrm::BuildDiario() {
  auto* panel = new QWidget;
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  cxGridDiario = grid("cxGridDiario",
                      Data ? new TOrtoRowsModel(Data->IBClinNP, {QStringLiteral("FATTO")}, {}, this) : nullptr,
                      {{"DATA", "Data"}, {"DENTE", "Zona"}, {"ICONA", "Icona"}, {"TERAPIA", "Sigla"},
                       {"DESCRIZIONE", "Descrizione"}, {"NOTE", "Note"}, {"TEMPO", "Tempo"}, {"FATTO", "Fatto"},
                       {"DATAFATTO", "Data Fatto"}, {"DOTTORE", "Operatore"}, {"PREZZO", "Prezzo"},
                       {"LKDottore", "Descrizione Operatore"}});
  cxGridDiario->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  hideColumns(cxGridDiario, {"DENTE", "PREZZO"});
  if (Data) {
    // The cast holds because grid() was given a TOrtoRowsModel just above whenever Data is set.
    static_cast<TOrtoRowsModel*>(cxGridDiario->model())->SetLookupColumns({QStringLiteral("LKDottore")});
    SetEditors(cxGridDiario);
  }
  auto* maskBar = new QToolBar(QStringLiteral("Registrazioni"));
  maskBar->setObjectName(QStringLiteral("ToolbarRegistrazioni"));
  ActionVisPannReg = maskBar->addAction(QStringLiteral("Visualizza Registrazioni Varie"));
  ActionVisPannReg->setObjectName(QStringLiteral("ActionVisPannReg"));
  ActionVisPannReg->setToolTip(QStringLiteral("Visualizza/Nascondi Registrazioni Varie"));
  ActionVisPannReg->setCheckable(true);
  ActionVisPannReg->setChecked(true);
  if (QAction* imp = Command("ActionClinImpPannReg")) {
    // The data module's designer; its caption gives way to the picture.
    ActionImpPannReg = new QAction(QStringLiteral("Imposta Registrazioni Varie"), this);
    ActionImpPannReg->setObjectName(QStringLiteral("ItemImpPannReg"));
    ActionImpPannReg->setToolTip(QStringLiteral("Imposta Registrazioni Varie"));
    ActionImpPannReg->setIcon(imp->icon());
    // The enabled state is tested at the click because this separate action does not follow the
    // original's state. Using imp as the context ends the connection when imp is destroyed.
    connect(ActionImpPannReg, &QAction::triggered, imp, [imp] {
      if (imp->isEnabled()) imp->trigger();
    });
    maskBar->addAction(ActionImpPannReg);
  }
  auto* left = new TOrtoToolDock(QStringLiteral("ToolDockDiario"), cxGridDiario);
  left->AddBar(maskBar);
  if (Treatments) {
    // The diary's commands, the treatment time, the arches and elastics.
    auto* bar = new QToolBar(QStringLiteral("Diario"));
    bar->setObjectName(QStringLiteral("ToolbarDiario"));
    for (QAction* a : {Treatments->ActionTerNew, Treatments->ActionSalvaTer, Treatments->ActionFattoTer,
                       Treatments->ActionTerDel, Treatments->ActionAgPrest})
      bar->addAction(a);
    if (QAction* note = Command("ActionClinNoteGen")) bar->addAction(note);
    auto* time = new QToolBar(QStringLiteral("Tempi"));
    time->setObjectName(QStringLiteral("ToolbarTempi"));
    time->addAction(Treatments->ActionTempTx);
    time->addWidget(Treatments->ProgressBarTempi);
    time->addWidget(Treatments->LabelTempi);
    left->AddBar(bar, Qt::TopToolBarArea, true);
    left->AddBar(time, Qt::TopToolBarArea, true);
    Treatments->GridDiario = cxGridDiario;
    cxGridDiario->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxGridDiario->addAction(Treatments->ActionAgPrest);
    // A separate action, so that the menu can have its own caption while the work stays with
    // ActionGrid1Customize.
    auto* custom = new QAction(QStringLiteral("Personalizza Campi"), cxGridDiario);
    connect(custom, &QAction::triggered, Treatments->ActionGrid1Customize, &QAction::trigger);
    cxGridDiario->addAction(custom);
  }
  ToolbarArchi = new QToolBar(QStringLiteral("Archi"));
  ToolbarArchi->setObjectName(QStringLiteral("ToolbarArchi"));
  Archi = new TOrtoArchEditors(ToolbarArchi, Data ? Data->IBOrtoGen : nullptr);
  left->AddBar(ToolbarArchi, Qt::BottomToolBarArea);
  row->addWidget(left, 1);
  PanelReg = new QWidget;
  PanelReg->setObjectName(QStringLiteral("PanelReg"));
  auto* reg = new QVBoxLayout(PanelReg);
  // The panel comes from a factory that may not be set. PanelMasks then stays null, which
  // LoadMaskButtons and RefreshPatient check. Data is not tested here because it exists whenever
  // m_dm does.
  if (m_dm && RecordWindows().RegistersPanel) {
    PanelMasks = RecordWindows().RegistersPanel(PanelReg, Data->IBImpFunction);
    reg->addWidget(PanelMasks->Widget());
  }
  reg->addStretch();
  ImageFirmaPaz = new QLabel(PanelReg);
  ImageFirmaPaz->setObjectName(QStringLiteral("ImageFirmaPaz"));
  ImageFirmaPaz->setToolTip(QStringLiteral("Raccogli la firma del paziente"));
  ImageFirmaPaz->hide();
  ImageFirmaMed = new QLabel(PanelReg);
  ImageFirmaMed->setObjectName(QStringLiteral("ImageFirmaMed"));
  ImageFirmaMed->setToolTip(QStringLiteral("Raccogli la firma del medico"));
  ImageFirmaMed->hide();
  BtnFirmaPaz = new QPushButton(QStringLiteral("Firma paziente"), PanelReg);
  BtnFirmaPaz->setObjectName(QStringLiteral("BtnFirmaPaz"));
  BtnFirmaPaz->setToolTip(QStringLiteral("Acquisizione firma del paziente"));
  // The orthodontic chart offers no signing of its own: the button says so.
  connect(BtnFirmaPaz, &QPushButton::clicked, this, [] {
    ui::information(QStringLiteral("La raccolta della firma del paziente non è prevista nella cartella ortodontica"));
  });
  reg->addWidget(ImageFirmaPaz);
  reg->addWidget(ImageFirmaMed);
  reg->addWidget(BtnFirmaPaz);
  row->addWidget(PanelReg);
  connect(ActionVisPannReg, &QAction::toggled, PanelReg, &QWidget::setVisible);
  dxDockPanelDiario = AddDock("dxDockPanelDiario", "Diario", panel, Qt::RightDockWidgetArea);
}

void TOrtoMainFrm::BuildNote() {
  Editor = new QTextEdit;
  Editor->setObjectName(QStringLiteral("Editor"));
  PanelAudio = new QWidget;
  PanelAudio->setObjectName(QStringLiteral("PanelAudio"));
  PanelAudio->hide();
  if (m_dm) {
    try {
      // If binding fails the reason is logged and the rest of the window is still built, with the
      // editor not bound to the field.
      richtext::RtfBinder::bind(Editor, dmshared::IBCartNote(*m_dm), QStringLiteral("NOTE_CLINICHE"));
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Note: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
  }
  // The notes panel takes its dock as a constructor argument, so the dock is made first with a
  // placeholder widget that is replaced two lines below.
  dxDockPanelNote = AddDock("dxDockPanelNote", "Note", new QWidget, Qt::LeftDockWidgetArea);
  Notes = new TOrtoNotesPanel(m_dm, Editor, PanelAudio, dxDockPanelNote);
  dxDockPanelNote->setWidget(Notes);
}

void TOrtoMainFrm::BuildCeph() {
  auto* split = new QSplitter;
  split->setObjectName(QStringLiteral("SplitterCeph"));
  ThumbView = new imaging::ThumbView;
  ThumbView->setObjectName(QStringLiteral("ThumbView"));
  auto* left = new TOrtoToolDock(QStringLiteral("ToolDockCeph"), ThumbView, split);
  auto* right = new QWidget(split);
  right->setObjectName(QStringLiteral("PanelTracc"));
  auto* col = new QVBoxLayout(right);
  col->setContentsMargins(0, 0, 0, 0);
  // Unlike the plan and the diary, this grid uses the plain dataset model; its editors are set up
  // by SetupTracingGrid.
  cxGridTracc = grid("cxGridTracc", Data ? new ds::DataSetModel(Data->IBDSTracc, this) : nullptr,
                     {{"DATO", "Dato"}, {"VAL_NORM", "Val.Standard"}, {"TIPOMISURA", "Tipo"}, {"VALORE", "Valore"},
                      {"NOTE", "Note"}, {"DEVPOS", "Dev +"}, {"DEVNEG", "Dev -"}});
  if (Data) {
    SetupTracingGrid(cxGridTracc, Data->IBDSTracc, Data->kbmTipoMis);
    Images = new TOrtoImages(*m_dm, *Data, ThumbView, this);
    Images->ToolbarCeph->setWindowTitle(QStringLiteral("Immagini"));
    left->AddBar(Images->ToolbarCeph);
    col->addWidget(Images->LabelNome);
  }
  auto* traccDock = new TOrtoToolDock(QStringLiteral("ToolDockTracc"), cxGridTracc);
  col->addWidget(traccDock, 1);
  if (Data) {
    // "Importa" and the navigator of the tracing values.
    auto* bar = new QToolBar(QStringLiteral("Valori"));
    bar->setObjectName(QStringLiteral("ToolbarTracc"));
    bar->addAction(Images->ActionImpMet);
    ds::SqlDataSet* tracc = Data->IBDSTracc;
    // Makes one navigator button. Errors are caught here because Qt does not support exceptions
    // that escape a slot into its event loop. fn is copied into the connection, since the
    // parameter is gone when nav returns.
    auto nav = [this, bar, tracc](const char* name, const char* caption, std::function<void()> fn) {
      QAction* a = bar->addAction(QString::fromUtf8(caption));
      a->setObjectName(QString::fromLatin1(name));
      connect(a, &QAction::triggered, this, [fn] {
        try {
          fn();
        } catch (const std::exception& e) {
          ui::error(ds::errorText(e));
        }
      });
      return a;
    };
    // Each command tests the dataset again when it runs, so it does not rely on the button state
    // being current.
    QAction* add = nav("NavTraccAggiungi", "Aggiungi", [tracc] {
      if (tracc->active()) tracc->append();
    });
    QAction* del = nav("NavTraccElimina", "Elimina", [tracc] {
      if (tracc->active() && !tracc->isEmpty()) tracc->remove();
    });
    QAction* post = nav("NavTraccSalva", "Salva", [tracc] {
      if (tracc->isEditing()) tracc->post();
    });
    QAction* cancel = nav("NavTraccAnnulla", "Annulla", [tracc] {
      if (tracc->isEditing()) tracc->cancel();
    });
    // Adding needs an open dataset, deleting also needs a row, and saving or cancelling needs an
    // edit in progress. The pointers are captured by value because the connections outlive this
    // method.
    auto update = [tracc, add, del, post, cancel] {
      add->setEnabled(tracc->active());
      del->setEnabled(tracc->active() && !tracc->isEmpty());
      post->setEnabled(tracc->isEditing());
      cancel->setEnabled(tracc->isEditing());
    };
    for (auto sig : {&ds::DataSet::stateChanged, &ds::DataSet::dataSetChanged})
      connect(tracc, sig, bar, update);
    // Removing the last row must also turn the delete button off.
    connect(tracc, &ds::DataSet::rowRemoved, bar, update);
    // Sets the first state, before any signal has arrived.
    update();
    traccDock->AddBar(bar, Qt::BottomToolBarArea);
  }
  if (Treatments) {
    Treatments->GridTracc = cxGridTracc;
    cxGridTracc->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxGridTracc->addAction(Treatments->ActionGrid3Customize);
  }
  // Both widgets already have the splitter as parent; adding them in this order fixes the
  // thumbnails on the left and the tracing values on the right.
  split->addWidget(left);
  split->addWidget(right);
  ui::RestoreFormPlacement(right, QStringLiteral("OrtoMainFrm.PanelTracc"));
  dxDockPanelCeph = AddDock("dxDockPanelCeph", "Studi analitici", split, Qt::LeftDockWidgetArea);
}

// An empty text counts as missing and gives the fallback, as does a call made while no window is
// registered.
QString TOrtoMainFrm::Text(int number, const QString& fallback) {
  if (Instance && Instance->Locale) {
    const QString s = Instance->Locale->LoadStr(number);
    if (!s.isEmpty()) return s;
  }
  return fallback;
}

// ChooseVisiblePanels pairs this list with the dialog's check boxes by index: index 3, for
// example, is the notes panel. Reordering it without the dialog would make a box switch the wrong
// panel.
QList<QDockWidget*> TOrtoMainFrm::Panels() const {
  return {dxDockPanelDiagnosi, dxDockPanelDiario, dxDockPanelCeph, dxDockPanelNote,
          dxDockPanelCartelle, dxDockPanelAn,     dxDockPanelFoto};
}

void TOrtoMainFrm::ChooseVisiblePanels() {
  TOrtoVisFinestreDlg dlg(this);
  const QList<QDockWidget*> panels = Panels();
  // isHidden tells whether the panel itself was hidden, so one that is merely inside a window not
  // on screen still counts as shown.
  for (int i = 0; i < panels.size(); ++i) dlg.SetChecked(i, panels[i] && !panels[i]->isHidden());
  if (dlg.exec() != QDialog::Accepted) return;
  for (int i = 0; i < panels.size(); ++i)
    if (panels[i]) panels[i]->setVisible(dlg.Checked(i));
}

// Creates the folder list and also the photo and patient docks, which hold an empty label when
// there is no data module. Everything that needs the folder dataset comes after the early return.
void TOrtoMainFrm::BuildCartelle() {
  cxGridCartelle = new QTableView;
  cxGridCartelle->setObjectName(QStringLiteral("cxGridCartelle"));
  cxGridCartelle->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridCartelle->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridCartelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridCartelle->setShowGrid(false);
  cxGridCartelle->setSortingEnabled(false);
  PopupMenuCartelle = new QMenu(this);
  PopupMenuCartelle->setObjectName(QStringLiteral("PopupMenuCartelle"));
  SubmenuCloud = new QMenu(QStringLiteral("Cloud"), this);
  SubmenuCloud->setObjectName(QStringLiteral("SubmenuCloud"));
  auto* panel = new TOrtoToolDock(QStringLiteral("ToolDockCartelle"), cxGridCartelle);
  ToolbarCartelle = new QToolBar(QStringLiteral("Cartelle"));
  ToolbarCartelle->setObjectName(QStringLiteral("ToolbarCartelle"));
  panel->AddBar(ToolbarCartelle);
  dxDockPanelCartelle = AddDock("dxDockPanelCartelle", "Cartelle", panel, Qt::LeftDockWidgetArea);
  PanelFoto = m_dm ? new TOrtoPhotoPanel(*m_dm) : nullptr;
  dxDockPanelFoto = AddDock("dxDockPanelFoto", "Foto", PanelFoto ? static_cast<QWidget*>(PanelFoto) : new QLabel,
                            Qt::LeftDockWidgetArea);
  PanelAn = m_dm ? new TOrtoPatientPanel(*m_dm) : nullptr;
  dxDockPanelAn = AddDock("dxDockPanelAn", "Anagrafica", PanelAn ? static_cast<QWidget*>(PanelAn) : new QLabel,
                          Qt::LeftDockWidgetArea);
  if (!m_dm) return;

  FolderModel = new TOrtoFolderModel(*m_dm, this);
  cxGridCartelle->setModel(FolderModel);
  for (const char* hidden : {"DOTTORE", "NUMERO_CARTELLA"})
    cxGridCartelle->setColumnHidden(FolderModel->ColumnOf(QString::fromLatin1(hidden)), true);
  // A row chosen in the view goes through FolderRowChosen, which checks the folder's module before
  // the dataset may move.
  connect(cxGridCartelle->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) { FolderRowChosen(now.row()); });
  connect(FolderModel->Source(), &ds::DataSetModel::currentRowChanged, this, [this](int row) {
    if (row >= 0 && cxGridCartelle->currentIndex().row() != row) {
      // Blocking keeps this move from coming back as a choice by the user. It also silences the
      // view's own update, hence the explicit repaint below.
      const QSignalBlocker block(cxGridCartelle->selectionModel());
      cxGridCartelle->setCurrentIndex(FolderModel->index(row, 2));
      cxGridCartelle->viewport()->update();
    }
  });
  connect(cxGridCartelle, &QTableView::doubleClicked, this, [this] {
    QAction* a = Command("ActionModCartelle");
    if (a->isEnabled()) a->trigger();
  });
  // The toolbar and the context menu share the same action objects, so a command is enabled or
  // disabled in both places at once.
  for (const char* a : {"ActionNewCartella", "ActionModCartelle", "ActionDelCartella", "ActionCartelDuplica"})
    ToolbarCartelle->addAction(Command(a));
  PopupMenuCartelle->addAction(Command("ActionNewCartella"));
  PopupMenuCartelle->addAction(Command("ActionDelCartella"));
  PopupMenuCartelle->addAction(Command("ActionModCartelle"));
  PopupMenuCartelle->addMenu(SubmenuCloud);
  QAction* custom = PopupMenuCartelle->addAction(QStringLiteral("Personalizza Campi"));
  custom->setObjectName(QStringLiteral("ItemPersonalizzaCampi"));
  connect(custom, &QAction::triggered, this, &TOrtoMainFrm::OpenFolderColumns);
  cxGridCartelle->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGridCartelle, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuCartelle->popup(cxGridCartelle->viewport()->mapToGlobal(p)); });
  // 4. The cloud items, from the cloud link when there is one.
  QObject* web = dmshared::CloudLinkObject(*m_dm);
  // The actions are found by object name. If the cloud link or an action is absent, ItemCloud
  // stays null and later steps skip it.
  QAction* cart = web ? web->findChild<QAction*>(QStringLiteral("ActionCart")) : nullptr;
  QAction* cartDel = web ? web->findChild<QAction*>(QStringLiteral("ActionCartDel")) : nullptr;
  if (cart) {
    ItemCloud = cart;
    ToolbarCartelle->addAction(cart);
    SubmenuCloud->addAction(cart);
  }
  if (cartDel) SubmenuCloud->addAction(cartDel);
  // Hidden until FormShow decides from isAreaWeb. On the toolbar the button is hidden and not the
  // action, because the submenu uses the same action and would lose it too.
  SubmenuCloud->menuAction()->setVisible(false);
  if (ItemCloud) ToolbarCartelle->widgetForAction(ItemCloud)->setVisible(false);
}

// The column customisation of the folder list: "Reparto" only with departments in use.
void TOrtoMainFrm::OpenFolderColumns() {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("MenuColonneCartelle"));
  const bool reparto = property("Reparto").toBool();
  for (int c = 0; c < FolderModel->columnCount(); ++c) {
    // The field can be missing, in which case the name is empty and only the model's caption
    // remains to label the entry.
    const QString field = FolderModel->Source()->columnField(c) ? FolderModel->Source()->columnField(c)->fieldName() : QString();
    if (field.compare(QLatin1String("ID_REPARTO"), Qt::CaseInsensitive) == 0 && !reparto) continue;
    const QString caption = FolderModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QAction* a = menu.addAction(caption.isEmpty() ? field : caption);
    a->setCheckable(true);
    // Set before connecting, so building the menu does not itself show or hide a column.
    a->setChecked(!cxGridCartelle->isColumnHidden(c));
    connect(a, &QAction::toggled, this, [this, c](bool on) { cxGridCartelle->setColumnHidden(c, !on); });
  }
  menu.exec(QCursor::pos());
}

void TOrtoMainFrm::BuildLayoutBar() {
  ToolbarLayout = new QToolBar(QStringLiteral("Visualizzazioni"), this);
  ToolbarLayout->setObjectName(QStringLiteral("ToolbarLayout"));
  ToolbarLayout->setMovable(false);  // under the dock site; the layouts keep the rest
  addToolBar(Qt::BottomToolBarArea, ToolbarLayout);
  ItemVisualizzazioni = ToolbarLayout->addAction(QStringLiteral("Visualizzazioni"));
  ItemVisualizzazioni->setObjectName(QStringLiteral("ItemVisualizzazioni"));
  ItemVisualizzazioni->setToolTip(QStringLiteral("Personalizza l'elenco delle visualizzazioni"));
  // FLayouts is read at each click and not captured, because RipristinaLayouts replaces the
  // manager while this connection stays.
  connect(ItemVisualizzazioni, &QAction::triggered, this, [this] {
    std::unique_ptr<TfrmLayouts> dlg(TfrmLayouts::CreateEx(FLayouts, this));
    dlg->exec();
  });
  ComboLayouts = new QComboBox(ToolbarLayout);
  ComboLayouts->setObjectName(QStringLiteral("ComboLayouts"));
  ComboLayouts->setMinimumWidth(160);
  ToolbarLayout->addWidget(ComboLayouts);
  connect(ComboLayouts, &QComboBox::currentIndexChanged, this, [this](int i) {
    // FUpdating marks changes made by the code itself; without it, refilling the list would switch
    // layouts. An index of -1 means that nothing is selected.
    if (FUpdating || i < 0 || !FLayouts) return;
    FLayouts->SetCurrentIndex(ComboLayouts->itemData(i).toInt());
  });
  ItemSalva = ToolbarLayout->addAction(QStringLiteral("Salva"));
  ItemSalva->setObjectName(QStringLiteral("ItemSalva"));
  ItemSalva->setToolTip(QStringLiteral("Salva la visualizzazione corrente"));
  connect(ItemSalva, &QAction::triggered, this, [this] {
    if (FLayouts) FLayouts->SaveCurrentLayout();
  });
  ItemFinestre = ToolbarLayout->addAction(QStringLiteral("Finestre"));
  ItemFinestre->setObjectName(QStringLiteral("ItemFinestre"));
  connect(ItemFinestre, &QAction::triggered, this, &TOrtoMainFrm::ChooseVisiblePanels);
  ItemRipristina = ToolbarLayout->addAction(QStringLiteral("Ripristina"));
  ItemRipristina->setObjectName(QStringLiteral("ItemRipristina"));
  ItemRipristina->setToolTip(QStringLiteral("Ripristina le visualizzazioni originali"));
  connect(ItemRipristina, &QAction::triggered, this, &TOrtoMainFrm::RipristinaLayouts);
}

// Clearing the box and adding the first item both move its current index, so FUpdating covers the
// whole refill. Three layouts carry the data 0, 1 and 2; an empty list gets one entry with -2.
// When the current layout's name is not found, the box is left without a selection.
void TOrtoMainFrm::FillLayoutCombo() {
  FUpdating = true;
  ComboLayouts->clear();
  const QStringList names = FLayouts->LayoutNames();
  for (int i = 0; i < names.size(); ++i) ComboLayouts->addItem(names[i], i);
  if (names.isEmpty()) ComboLayouts->addItem(QStringLiteral("<Nessuno>"), -2);
  ComboLayouts->setCurrentIndex(ComboLayouts->findText(FLayouts->CurrentLayout()));
  FUpdating = false;
}

void TOrtoMainFrm::BindLayoutCombo() {
  FLayouts->OnListChange = [this](TLayoutManager*) { FillLayoutCombo(); };
  FLayouts->OnChange = [this](TLayoutManager*) {
    // The manager may be reporting a change that began in the box; the flag stops it from being
    // sent back to the manager.
    FUpdating = true;
    ComboLayouts->setCurrentIndex(ComboLayouts->findText(FLayouts->CurrentLayout()));
    FUpdating = false;
  };
}

// FShown limits the start-up work to once per opening, so later show events such as a restore from
// minimised do not repeat it. closeEvent resets it, and a window shown again after closing goes
// through FormShow anew.
void TOrtoMainFrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!FShown) FormShow();
}

void TOrtoMainFrm::FormShow() {
  FShown = true;
  // 1.
  BeingCreated = false;
  // BeingCreated has to be false by now, or SendActivation would return without telling the main
  // program.
  FormActivate();
  // 2.
  BindLayoutCombo();
  // The callbacks are bound before loading so that changes reported during it reach the box; the
  // explicit refill after it does not depend on them.
  FLayouts->LoadLayouts();
  FillLayoutCombo();
  if (!FLayouts->LastError().isEmpty()) ui::error(FLayouts->LastError());
  // 3. - 4.
  FUpdating = false;
  LoadMaskButtons();
  // Deferred until control is back in the event loop. With this as the context, the call is
  // dropped if the window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (Notes) Notes->StartFont();
  });
  if (Treatments) {
    Treatments->AggiornaTempi();
    Treatments->ColonnaConvenzione();
  }
  // 7.
  SubmenuCloud->menuAction()->setVisible(isAreaWeb);
  if (ItemCloud)
    if (QWidget* w = ToolbarCartelle->widgetForAction(ItemCloud)) w->setVisible(isAreaWeb);
}

void TOrtoMainFrm::LoadMaskButtons() {
  if (!PanelMasks) return;
  PanelMasks->LoadButtons();
  ds::SqlDataSet* an = m_dm ? dmshared::IBAn(*m_dm) : nullptr;
  // Runs after LoadButtons so that it covers the buttons just loaded. They work only with an open
  // dataset that has a patient.
  for (QPushButton* b : PanelMasks->Buttons) b->setEnabled(an && an->active() && !an->isEmpty());
}

// Tells the main program that this chart has become active or inactive, then hands it the notes
// editor or takes it back with a zero.
void TOrtoMainFrm::SendActivation(bool active) {
  if (BeingCreated || !m_dm) return;
  // A local record whose address travels in the message, so the receiver may use it only during
  // the call. Posting instead of sending would leave a dangling pointer.
  TLMVarCommon rec;
  rec.frxReport = frxReport1;
  rec.BXComboReport = TBXComboReport;
  rec.Tag = property("Tag").toInt();
  if (active) rec.nrep = QStringLiteral("Cartella_ortodontica");
  toMain(active ? MsgFiglioAttivato : MsgFiglioDisattivato, 0, ipc::LPARAM(&rec));
  if (active)
    toMain(MsgImpostaControlliClinica, 1005, ipc::LPARAM(Editor));
  else
    toMain(MsgImpostaControlliClinica, 0, 0);
}

void TOrtoMainFrm::FormActivate() { SendActivation(true); }
void TOrtoMainFrm::FormDeactivate() { SendActivation(false); }

// PanelMasks exists only when m_dm does, so the data module needs no test of its own inside that
// branch.
void TOrtoMainFrm::RefreshPatient() {
  if (PanelAn) PanelAn->Refresh();
  if (PanelFoto) PanelFoto->Refresh();
  if (PanelMasks) {
    ds::SqlDataSet* an = dmshared::IBAn(*m_dm);
    for (QPushButton* b : PanelMasks->Buttons) b->setEnabled(an->active() && !an->isEmpty());
  }
}

void TOrtoMainFrm::ApplyReadOnly() {
  // Without a data module the editor counts as read-only, since nothing typed could be stored.
  const bool ro = !m_dm || dmshared::ReadOnly(*m_dm);
  if (Editor) Editor->setReadOnly(ro);
}

// Decides what happens when the user picks a folder. A row that is already current is ignored,
// which also ends the echo when the view merely follows the dataset.
void TOrtoMainFrm::FolderRowChosen(int row) {
  if (!m_dm || row < 0 || row == FolderModel->Source()->currentRow()) return;
  ds::DataSet* cart = dmshared::IBCart(*m_dm);
  // The values are read from the chosen row without moving the dataset, so a folder of another
  // module does not become current even briefly.
  const QVariant modulo = cart->valueAt(row, cart->fieldByName(QStringLiteral("MODULO")).index());
  const QVariant numero = cart->valueAt(row, cart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).index());
  // The window's Tag is 2, so a folder with MODULO 1 takes this branch. A null MODULO converts to
  // 0 and is treated the same way.
  if (modulo.toInt() != property("Tag").toInt()) {
    // Another module's folder is never focused here: the main program switches the chart.
    const int back = FolderModel->Source()->currentRow();
    {
      // The view has already moved to the chosen row and must return to the dataset's own. Signals
      // are blocked so that this does not re-enter the method; with no current row the selection
      // index is cleared.
      const QSignalBlocker block(cxGridCartelle->selectionModel());
      cxGridCartelle->setCurrentIndex(back >= 0 ? FolderModel->index(back, 2) : QModelIndex());
    }
    cxGridCartelle->viewport()->update();
    PostMainWindowMessage(MsgCambiaModulo, quint64(numero.toInt()), modulo.toInt());
    return;
  }
  try {
    FolderModel->Source()->setCurrentRow(row);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Posts pending edits and shows the failures one per line in a single message. Returns -1 if
// something could not be saved and 0 otherwise, including when there is no data object.
int TOrtoMainFrm::PostPendingShown() {
  if (!Data) return 0;
  const QStringList failures = Data->PostPending(false);
  if (failures.isEmpty()) return 0;
  ui::error(QStringLiteral("Modifiche non salvate:\n") + failures.join(QLatin1Char('\n')));
  return -1;
}

// Deletes the stored layouts and replaces the manager, so the old one's layouts are gone from
// memory too. The box is left without a selection, which keeps the destructor from saving layouts
// again before the restart the message asks for.
void TOrtoMainFrm::RipristinaLayouts() {
  settings::UserRegistry reg;
  if (reg.OpenKey(kLumetraKey, false)) reg.DeleteKey(QStringLiteral("Ortho_Docks"));
  delete FLayouts;
  FLayouts = new TLayoutManager(this, this);
  FUpdating = true;
  ComboLayouts->clear();
  ComboLayouts->setCurrentIndex(-1);
  FUpdating = false;
  ui::showMessage(QStringLiteral("Riavviare Lumetra per terminare il ripristino"));
}

ipc::LRESULT TOrtoMainFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa:
      // The sender gets -1 when edits could not be posted, so it can tell that the data to print
      // is not fully saved.
      return PostPendingShown() < 0 ? -1 : 0;
    case MsgAttivaReport:
      FormActivate();
      return 0;
    case MsgStatoPaziente:
      // The result is not passed on here: failures are shown to the user and the read-only state
      // is refreshed in either case.
      PostPendingShown();
      ApplyReadOnly();
      return 0;
    case MsgAggiornaRegistrazioni:
      LoadMaskButtons();
      return 0;
    case MM_MCINOTIFY:
      // The command may be missing or disabled, and the notification is then simply acknowledged.
      if (QAction* a = Command("ActionAudioPausa"); a && a->isEnabled()) a->trigger();
      return 0;
    default:
      return ipc::DefWindowProc(h, msg, w, l);
  }
}

// Data is posted and closed first, because this is the step that can refuse. On refusal the event
// is ignored and the window stays open, with no settings written and no deactivation sent.
void TOrtoMainFrm::closeEvent(QCloseEvent* e) {
  if (Data) {
    try {
      Data->PostAndClose();
    } catch (const ds::Abort&) {
      e->ignore();
      return;
    } catch (const std::exception& ex) {
      ui::error(QString::fromUtf8(ex.what()));
      e->ignore();
      return;
    }
  }
  settings::UserRegistry reg;
  reg.OpenKey(kOrthoKey, true);
  reg.WriteInteger(QStringLiteral("ActivePage"), PageControlDiagnosi->currentIndex());
  reg.WriteBool(QStringLiteral("PannReg"), ActionVisPannReg->isChecked());
  // Sent while FShown is still true; clearing the flag afterwards keeps the destructor from
  // withdrawing the editor a second time.
  FormDeactivate();
  FShown = false;  // the data module has been told
  e->accept();
}

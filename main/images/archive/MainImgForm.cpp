/*
 * Shows a patient's images as thumbnails beside a large viewer or a status page, and stores,
 * deletes, opens and moves them. DSImg points at the dataset in use, either the current folder's
 * or IBImmaginiAll for all folders. Its changes reach DSImgStateChange, which refills the strip
 * through FillThumbFromDataset; the selected thumbnail then goes through ImageEnMViewImageSelect
 * to ShowViewed. ViewedIdx is the thumbnail last handled, and setting it to -1 forces the next one
 * to be shown even if it is the same. IsOperating mutes these handlers while code here moves the
 * data itself, and stays set from FormCreate to the first showEvent.
 */
#include "MainImgForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ArchiveRules.h"
#include "CloudLink.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "documents/FtpStore.h"
#include "images/ImageCommands.h"
#include "images/ImageStoreLink.h"
#include "LMCommon.h"
#include "LmError.h"
#include "LogFile.h"
#include "PictureFiles.h"
#include "PictureView.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "UserRegistry.h"
#include "Window.h"
#include "ZonePanel.h"
#include "LayerView.h"
#include "RenderStatus.h"
#include "Report.h"

namespace {

constexpr int kWindowTag = 11;
constexpr unsigned MsgAttivaReport = 1027;
constexpr unsigned MsgModoEtichette = 1034;
constexpr unsigned MsgApri = 1044;
constexpr unsigned MsgCopiaImmagine = 2123;
constexpr unsigned MsgImgArchivio = 2124;
constexpr unsigned MsgImgRichiesta = 2125;
const QString kKey = QStringLiteral("\\Software\\Quor Software\\Lumetra");
const QString kFormPos = QStringLiteral("software\\Quor Software\\Lumetra\\formpos");

// Gives the trimmed text of a field, or an empty string when the dataset is null, closed or
// without rows, or the field is missing or null. Callers can therefore read optional columns
// freely, but cannot tell a null from a blank.
QString text(ds::DataSet* d, const char* name) {
  ds::Field* f = d && d->active() && !d->isEmpty() ? d->findField(QString::fromLatin1(name)) : nullptr;
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// A stored value outside lo..hi is replaced by def, not clamped to the nearer bound. def itself
// may lie outside the range: ReadSettings passes -1 with 0..4, so a stored 7 and a missing value
// both come back as -1.
int readInt(const QString& name, int def, int lo, int hi) {
  settings::UserRegistry r;
  if (!r.OpenKeyReadOnly(kKey) || !r.ValueExists(name)) return def;
  const int v = r.ReadInteger(name, def);
  return v < lo || v > hi ? def : v;
}

bool readBool(const QString& name, bool def) {
  settings::UserRegistry r;
  if (!r.OpenKeyReadOnly(kKey) || !r.ValueExists(name)) return def;
  return r.ReadBool(name, def);
}

// If the key cannot be opened the value is silently not saved; the window goes on with its current
// state.
void writeValue(const QString& name, int value) {
  settings::UserRegistry r;
  if (r.OpenKey(kKey, true)) r.WriteInteger(name, value);
}

void writeBool(const QString& name, bool value) {
  settings::UserRegistry r;
  if (r.OpenKey(kKey, true)) r.WriteBool(name, value);
}

void logLine(const QString& line) { WriteLogLine(line, QStringLiteral("messaggi")); }

}  // namespace

// --- creation

TMainImgFrm::TMainImgFrm(TDMClt& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TMainImgFrm"));
  setWindowTitle(QStringLiteral("Immagini"));
  setProperty("Tag", kWindowTag);
  SetDocumentWindowKind(this, TDocumentWindowKind::ImageArchive);
  setAcceptDrops(true);
  // The message window whose handle is given out by Handle(): posted and sent messages enter
  // through it and end in WndProc. It is made before FormCreate, so the handle exists when the
  // main frame is told of this window.
  FWindow = new ipc::Window(QStringLiteral("TMainImgFrm"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  FormCreate();
}

TMainImgFrm::~TMainImgFrm() {
  StopDownload();
  // The dataset handlers go first: they end in FillThumbFromDataset and SetIndexCartelle, which
  // use the strip and the controls being taken down below.
  for (const auto& c : FSourceLinks) disconnect(c);
  ClearThumbs();
  Strip.reset();
  // IBImmaginiAll is a child of this window and dies with it, so DSImg is put back on the data
  // module's dataset.
  if (DSImg == IBImmaginiAll && m_dm.IBImmagini) DSImg = m_dm.IBImmagini;
  m_dm.IsImmagini = false;
  if (IMainFrame* f = MainFrame()) f->SetImageWindow(nullptr);
  // Created without a parent in FormCreate, so no other object here deletes it.
  delete ZonePnl;
}

ipc::HWND TMainImgFrm::Handle() const { return FWindow->handle(); }

void TMainImgFrm::FormCreate() {
  BuildControls();
  BuildActions();
  // 2.
  Strip = std::make_unique<TThumbStrip>(*ImageEnMView, &m_dm);
  // 3.
  cxComboBox1->setEnabled(false);
  // 6.
  m_dm.IsImmagini = true;
  // Set until the end of the first connection step in showEvent: before that, selections and
  // dataset changes must not try to fill a window that is not yet shown.
  IsOperating = true;
  nCurCart = -1;
  // 7. the zoom shortcuts, while this window is in front
  for (auto [n, key] : std::initializer_list<std::pair<const char*, int>>{
           {"ActionImgZoomIn", Qt::Key_PageUp}, {"ActionImgZoomOut", Qt::Key_PageDown}, {"ActionImgZoomReal", Qt::Key_Home}}) {
    auto* a = m_dm.Action(QString::fromLatin1(n));
    // Limits the key to this window and its children. The actions belong to the data module and
    // are shared, so addAction below is what makes the shortcut work here.
    a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  // 9. IBImmaginiAll writes rows as IBImmagini does.
  IBImmaginiAll = new ds::SqlDataSet(this);
  IBImmaginiAll->setName(QStringLiteral("IBImmaginiAll"));
  IBImmaginiAll->setSelectSQL(
      QStringLiteral("select * from IMMAGINI where Codice_Cliente = :Codice_Cliente order by data desc,autoid"));
  IBImmaginiAll->setMasterSource(m_dm.IBCart);
  IBImmaginiAll->setModifySQL(m_dm.IBImmagini->modifySQL());
  IBImmaginiAll->setInsertSQL(m_dm.IBImmagini->insertSQL());
  IBImmaginiAll->setRefreshSQL(m_dm.IBImmagini->refreshSQL());
  IBImmaginiAll->setDeleteSQL(m_dm.IBImmagini->deleteSQL());
  IBImmaginiAll->onNewRecord = m_dm.IBImmagini->onNewRecord;
  // The delete rules (stored file, FTP copy) follow the row whichever dataset deletes it.
  IBImmaginiAll->beforeDelete = m_dm.IBImmagini->beforeDelete;
  IBImmaginiAll->afterDelete = m_dm.IBImmagini->afterDelete;
  IBImmaginiAll->addColumnDeclaration(QStringLiteral("IMMAGINI"), QStringLiteral("MISURE"), QStringLiteral("IMGBLOB"));
  // The window starts on the current folder; only the "-1" entry of the folder box switches to
  // IBImmaginiAll.
  DSImg = m_dm.IBImmagini;
  // 10.
  ZonePnl = new TZonePanel;
  ZonePnl->CreaZonePanel(PZone, true, [this](QLabel* l) { ZoneLabelClick(l); });
  // 11.
  ReadSettings();
  // 12.
  ApplyViewers();
  if (IMainFrame* f = MainFrame()) f->SetImageWindow(this);
}

// Creates the widgets and their connections. The groups inside Panel1 get no layout: their
// positions are set by LayoutControlsRight or LayoutControlsBottom, so a control added here needs
// a place in both.
void TMainImgFrm::BuildControls() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  FSplit = new QSplitter(Qt::Vertical, central);
  FSplit->setObjectName(QStringLiteral("Splitter1"));
  outer->addWidget(FSplit);
  setCentralWidget(central);

  Panel5 = new QWidget(FSplit);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  auto* v5 = new QVBoxLayout(Panel5);
  v5->setContentsMargins(0, 0, 0, 0);
  PanelTransfert = new QWidget(Panel5);
  PanelTransfert->setObjectName(QStringLiteral("PanelTransfert"));
  auto* ht = new QHBoxLayout(PanelTransfert);
  LabelSpeed = new QLabel(PanelTransfert);
  LabelSpeed->setObjectName(QStringLiteral("LabelSpeed"));
  ProgressBar1 = new QProgressBar(PanelTransfert);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  SpeedButton1 = new QToolButton(PanelTransfert);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("X"));
  SpeedButton1->setToolTip(QStringLiteral("Ferma download immagine"));
  ht->addWidget(LabelSpeed);
  ht->addWidget(ProgressBar1, 1);
  ht->addWidget(SpeedButton1);
  PanelTransfert->hide();
  v5->addWidget(PanelTransfert);
  ImageEnView1 = new imaging::PictureView(Panel5);
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  v5->addWidget(ImageEnView1, 1);
  // Shares the place of ImageEnView1; showEvent shows one of the two according to IsShowStatus.
  ImgView321 = new imaging::LayerView(Panel5);
  ImgView321->setObjectName(QStringLiteral("ImgView321"));
  ImgView321->hide();
  v5->addWidget(ImgView321, 1);

  PanelInfo = new QWidget(FSplit);
  PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
  PanelInfo->setMinimumHeight(0);
  auto* vi = new QVBoxLayout(PanelInfo);
  vi->setContentsMargins(0, 0, 0, 0);
  vi->setSpacing(2);
  Panel1 = new QWidget(PanelInfo);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  vi->addWidget(Panel1);
  ImageEnMView = new imaging::ThumbView(PanelInfo);
  ImageEnMView->setObjectName(QStringLiteral("ImageEnMView"));
  vi->addWidget(ImageEnMView, 1);

  Panel2 = new QWidget(Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  cxComboBox1 = new QComboBox(Panel2);
  cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
  RBSingleImg = new QRadioButton(QStringLiteral("Singola Immagine"), Panel2);
  RBSingleImg->setObjectName(QStringLiteral("RBSingleImg"));
  RBSingleImg->setChecked(true);
  RBStatus = new QRadioButton(QStringLiteral("Status"), Panel2);
  RBStatus->setObjectName(QStringLiteral("RBStatus"));
  BtnStatusManage = new QToolButton(Panel2);
  BtnStatusManage->setObjectName(QStringLiteral("BtnStatusManage"));
  BtnStatusManage->setText(QStringLiteral("..."));
  BtnStatusManage->setToolTip(QStringLiteral("Gestione Status"));
  CheckBox2 = new QCheckBox(QStringLiteral("Miniature a tutto schermo"), Panel2);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox1 = new QCheckBox(QStringLiteral("Miniature a destra"), Panel2);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

  PanelNumImg = new QWidget(Panel1);
  PanelNumImg->setObjectName(QStringLiteral("PanelNumImg"));
  ComboBoxNumImg = new QComboBox(PanelNumImg);
  ComboBoxNumImg->setObjectName(QStringLiteral("ComboBoxNumImg"));
  ComboBoxNumImg->addItems(archive::LimitItems());
  BtnOpenAll = new QToolButton(PanelNumImg);
  BtnOpenAll->setObjectName(QStringLiteral("BtnOpenAll"));
  BtnOpenAll->setText(QStringLiteral("..."));
  BtnOpenAll->setEnabled(false);

  PanelCart = new QWidget(Panel1);
  PanelCart->setObjectName(QStringLiteral("PanelCart"));
  ComboBoxEx1 = new QComboBox(PanelCart);
  ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
  ComboBoxEx1->setToolTip(QStringLiteral("Cartelle selezionata"));
  PZone = new QWidget(Panel1);
  PZone->setObjectName(QStringLiteral("PZone"));
  // eventFilter uses the resize events of this panel to wrap its groups again.
  Panel1->installEventFilter(this);
  PZone->setMinimumSize(330, 34);
  PQR = new QWidget(Panel1);
  PQR->setObjectName(QStringLiteral("PQR"));
  auto* qr = new QToolButton(PQR);
  qr->setObjectName(QStringLiteral("BtnImgQR"));
  qr->setDefaultAction(m_dm.Action(QStringLiteral("ActionImgQR")));
  qr->setText(QStringLiteral("QR"));
  qr->setGeometry(0, 0, 86, 30);

  TimerTransfer = new QTimer(this);
  TimerTransfer->setObjectName(QStringLiteral("TimerTransfer"));
  // ShowViewed starts this timer with a download and the panel appears only if it is still running
  // after 2 seconds, so a quick transfer does not make the panel flash. FtpImageLoaded and
  // StopDownload stop it.
  TimerTransfer->setInterval(2000);
  TimerTransfer->setSingleShot(true);
  connect(TimerTransfer, &QTimer::timeout, this, [this] { PanelTransfert->show(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] {
    StopDownload();
    PanelTransfert->hide();
  });

  // While the strip is being filled the loader selects thumbnails on its own; those signals are
  // dropped and FillThumbFromDataset shows the final selection itself.
  connect(ImageEnMView, &imaging::ThumbView::thumbSelected, this, [this](int i) {
    if (!IsOperating) ImageEnMViewImageSelect(i);
  });
  connect(ImageEnMView, &imaging::ThumbView::thumbDoubleClicked, this, [this](int) {
    if (ViewedIdx < 0) return;
    // The opening is put off by half a second and then posted as a message, so it runs outside the
    // click's own handling. With this window as the timer's context, nothing fires if the window
    // is destroyed in the meantime.
    QTimer::singleShot(500, this, [this] { ipc::PostMessage(Handle(), MsgApri, 0, 0); });
  });
  // Only stores the limit; the strip takes it into account at its next fill.
  connect(ComboBoxNumImg, &QComboBox::activated, this, [](int i) { writeValue(QStringLiteral("ComboBoxNumImg"), i); });
  connect(BtnOpenAll, &QToolButton::clicked, this, [this] { FillThumbFromDataset(true); });
  connect(ComboBoxEx1, &QComboBox::activated, this, [this](int) { ComboBoxEx1Change(); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { ActionSoloAnteprimaExecute(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { ActionMiniatureADestraExecute(); });
}

void TMainImgFrm::BuildActions() {
  // Builds a command owned by this window and adds it to the window, so that it also works outside
  // menus and toolbars. The object name is what other code can look it up by.
  auto own = [this](const char* name, const QString& caption, std::function<void()> fn) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, std::move(fn));
    addAction(a);
    return a;
  };
  // The picture and capture commands, bound by BuildPictureActions, enabled by
  // UpdatePictureActions.
  auto picture = [this](const char* name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(false);
    a->setToolTip(caption);
    FPictureCommands << a;
    return a;
  };
  FActionDel = own("ActionImgDelRecord", QStringLiteral("Elimina immagine"), [this] { ActionImgDelRecordExecute(); });
  FActionOpen = own("ActionImgOpen", QStringLiteral("Apri"), [this] { ActionImgOpenExecute(); });
  FActionShow = own("ActionImgShow", QStringLiteral("Esplora"), [this] { ActionImgShowExecute(); });
  FActionSposta = own("ActionSpostaFile", QStringLiteral("Sposta file da impostazioni generali a Locali"),
                      [this] { ActionSpostaFileExecute(); });
  FActionRidisegna = own("ActionRidisegna", QStringLiteral("Ridisegna"), [this] { ActionRidisegnaExecute(); });
  auto* cartella = own("ActionApriCartellaPaziente", QStringLiteral("Apri cartella paziente"),
                       [this] { ActionApriCartellaExecute(); });
  FActionSoloAnteprima = own("ActionSoloAnteprima", QStringLiteral("Miniture a tutto schermo"),
                             [this] { ActionSoloAnteprimaExecute(); });
  FActionSoloAnteprima->setCheckable(true);
  FActionADestra = own("ActionMiniatureADestra", QStringLiteral("Miniature a destra"),
                       [this] { ActionMiniatureADestraExecute(); });
  FActionADestra->setCheckable(true);
  // These start disabled and are collected in FPictureCommands, which the toolbar and menu loops
  // further down read; they must be filled in before those loops run.
  for (auto [n, c] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ActionImgLut", "Contrasto/Luminosita"}, {"ActionImgFilter", "Filtri"}, {"ActionImgRotate", "Ruota"},
           {"ActionImgRifletti", "Rifletti"}, {"ActionImgResize", "Ridimensiona"}, {"ActionImgColorize", "Colorazioni"},
           {"ActionImgCrop", "Ritaglia"}, {"ActionImgSelectRect", "Seleziona"}, {"ActionImgMisure", "Misurazioni"},
           {"ActionImgRevert", "Torna al salvato"}, {"ActionImgInfo", "Informazioni sull'immagine"},
           {"ActionImgFullScreen", "Full Screen"},
           {"ActionAnnotCalibra", "Calibra dimensioni immagine"},
           {"ActionFirmaPazImg", "Sigla l'immagine con la firma del Paziente"},
           {"ActionCapDesktop", "Desktop"}, {"ActionCapActive", "Applicazione"}, {"ActionCapArea", "Area"},
           {"ActionCapObject", "Finestra"}})
    picture(n, QString::fromUtf8(c));
  BuildPictureActions();
  BuildToolActions();
  BuildAnnotActions();
  BuildStatus();

  auto dmAction = [this](const char* name) { return m_dm.Action(QString::fromLatin1(name)); };
  TBToolbar1AnImg = addToolBar(QStringLiteral("Anagrafica"));
  TBToolbar1AnImg->setObjectName(QStringLiteral("TBToolbar1AnImg"));
  for (const char* n : {"ActionAnagr", "ActionNuovaAn", "ActionSearchAn", "ActionChiudiAn"})
    TBToolbar1AnImg->addAction(dmAction(n));
  ToolbarImg = addToolBar(QStringLiteral("Acquisizione"));
  ToolbarImg->setObjectName(QStringLiteral("ToolbarImg"));
  ToolbarImg->addAction(FActionOpen);
  ToolbarImg->addAction(dmAction("ActionImgPaste"));
  // "Collega file" and the other ways of bringing files in.
  auto* fileAdd = new QToolButton(ToolbarImg);
  fileAdd->setObjectName(QStringLiteral("BtnImgFileAdd"));
  fileAdd->setDefaultAction(dmAction("ActionImgFileAdd"));
  fileAdd->setPopupMode(QToolButton::MenuButtonPopup);
  fileAdd->setToolButtonStyle(ToolbarImg->toolButtonStyle());
  // A tool button put in with addWidget does not follow the toolbar's style by itself, so the
  // change is passed on by hand; otherwise its caption would not switch with the others.
  connect(ToolbarImg, &QToolBar::toolButtonStyleChanged, fileAdd, &QToolButton::setToolButtonStyle);
  auto* fileAddMenu = new QMenu(fileAdd);
  fileAddMenu->setObjectName(QStringLiteral("TBXSubmenuCollegaFile"));
  for (const char* n : {"ActionImgVideoAdd", "ActionImgFolder", "ActionImgFolderU"})
    fileAddMenu->addAction(dmAction(n));
  fileAddMenu->addAction(cartella);
  fileAdd->setMenu(fileAddMenu);
  ToolbarImg->addWidget(fileAdd);
  for (const char* n : {"ActionImgTwainScan", "ActionImgVideo", "ActionImgRx1", "ActionImgRx2", "ActionSceltaCartella"})
    ToolbarImg->addAction(dmAction(n));
  BuildPrint();
  TBXBatCapture = addToolBar(QStringLiteral("Cattura"));
  TBXBatCapture->setObjectName(QStringLiteral("TBXBatCapture"));
  // The name prefix divides the picture commands: those starting with "ActionCap" go to this
  // toolbar, the others to the strip's pop-up menu below. A new capture command needs that prefix
  // to land here.
  for (QAction* a : FPictureCommands)
    if (a->objectName().startsWith(QLatin1String("ActionCap"))) TBXBatCapture->addAction(a);
  // The zoom commands are the data module's (ActionImgZoom*), bound to ZoomViewer.
  auto* zoom = addToolBar(QStringLiteral("Zoom"));
  zoom->setObjectName(QStringLiteral("TBXToolbarZoom"));
  for (const char* n : {"ActionImgZoomReal", "ActionImgZoomIn", "ActionImgZoomOut", "ActionImgZoomFit"})
    zoom->addAction(dmAction(n));

  // The strip's pop-up.
  FStripMenu = new QMenu(this);
  FStripMenu->setObjectName(QStringLiteral("TBXPopupMenuRecord"));
  FStripMenu->addAction(FActionOpen);
  FStripMenu->addAction(FActionRidisegna);
  FStripMenu->addAction(dmAction("ActionImgCopy"));
  FStripMenu->addAction(dmAction("ActionImgPaste"));
  FStripMenu->addAction(FActionDel);
  for (QAction* a : FPictureCommands)
    if (!a->objectName().startsWith(QLatin1String("ActionCap"))) FStripMenu->addAction(a);
  FStripMenu->addAction(dmAction("ActionImgExport"));
  FStripMenu->addAction(dmAction("ActionImgModRecord"));
  FStripMenu->addAction(FActionShow);
  FStripMenu->addAction(dmAction("ActionImgEmail"));
  FStripMenu->addAction(FActionSposta);
  // The cloud sub-menu, for a practice on the cloud: the cloud link's two commands.
  QMenu* cloud = FStripMenu->addMenu(QStringLiteral("Curanimbus"));
  cloud->setObjectName(QStringLiteral("TBXSubmenuCuranimbus"));
  // Hidden until showEvent knows whether the practice is on the cloud, and kept hidden if the
  // cloud link gave no commands.
  cloud->menuAction()->setVisible(false);
  for (const char* n : {"ActionImg", "ActionImgDel"})
    if (QAction* a = CloudLink().CloudAction(QString::fromLatin1(n))) cloud->addAction(a);
  ImageEnMView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ImageEnMView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A right click first selects the thumbnail under the pointer, so the menu acts on the one the
    // user sees it on. On an empty spot the selection stays as it was. The commands are then
    // enabled anew for that choice before the menu opens.
    if (QListWidgetItem* it = ImageEnMView->itemAt(p)) ImageEnMView->selectThumb(ImageEnMView->row(it));
    UpdateActions();
    FStripMenu->popup(ImageEnMView->viewport()->mapToGlobal(p));
  });
  for (QToolBar* t : {TBToolbar1AnImg, ToolbarImg, TBXBatCapture}) t->setProperty("ShowCaption", true);
}

// --- settings and arrangements

void TMainImgFrm::ReadSettings() {
  // The stored choices are applied in dependency order: the full-screen strip is read first
  // because it overrules the placement on the right.
  IsOnlyPreview = readBool(QStringLiteral("Img Only Preview"), false);
  oldAlign = readInt(QStringLiteral("Preview oldAlign"), 0, 0, 1);
  oldHeight = readInt(QStringLiteral("Preview oldHeight"), 145, 0, 10000);
  OpenImg = readInt(QStringLiteral("Apri Immagini"), 0, 0, 1);
  // -1 stands for nothing usable stored and becomes entry 0; a stored 3 selects entry 3.
  const int limit = readInt(QStringLiteral("ComboBoxNumImg"), -1, 0, 4);
  ComboBoxNumImg->setCurrentIndex(limit < 0 ? 0 : limit);
  // With the strip alone on screen the splitter must stay vertical, so the stored placement is
  // ignored until that mode is left.
  const bool right = !IsOnlyPreview && readBool(QStringLiteral("ControlliADestra"), false);
  // The view chosen last (single image or status) is the one the window opens on.
  IsShowStatus = readBool(QStringLiteral("Status"), false);
  {
    // The buttons are only brought in line with the stored view; their signals are held back so
    // that no handler takes this for a user's choice.
    const QSignalBlocker b1(RBStatus), b2(RBSingleImg);
    RBStatus->setChecked(IsShowStatus);
    RBSingleImg->setChecked(!IsShowStatus);
  }
  settings::UserRegistry r;
  int size = right ? 175 : 175;
  // One number serves both arrangements: it is read as a width when the strip is on the right and
  // as a height when it is below, as WritePanelSize stored it.
  if (r.OpenKeyReadOnly(kFormPos) && r.ValueExists(QStringLiteral("TMainImgFrm.PanelInfo")))
    size = std::clamp(r.ReadInteger(QStringLiteral("TMainImgFrm.PanelInfo"), 175), 0, 10000);
  SetPanelRight(right, size);
}

void TMainImgFrm::WritePanelSize() {
  // In strip-only mode the panel fills the window, and saving that size would spoil the normal
  // arrangement at the next start.
  if (IsOnlyPreview) return;
  settings::UserRegistry r;
  const bool right = FSplit->orientation() == Qt::Horizontal;
  if (r.OpenKey(kFormPos, true))
    r.WriteInteger(QStringLiteral("TMainImgFrm.PanelInfo"), right ? PanelInfo->width() : PanelInfo->height());
}

// Turns the splitter, arranges the controls for that side and brings the command, its caption and
// the check box in line. size is the strip's width on the right or its height below. setChecked
// does not emit clicked, so the check box does not call back into ActionMiniatureADestraExecute.
void TMainImgFrm::SetPanelRight(bool right, int size) {
  FSplit->setOrientation(right ? Qt::Horizontal : Qt::Vertical);
  if (right) LayoutControlsRight();
  else LayoutControlsBottom();
  // The window may not have its final size yet, so a least total is assumed. With a height of 500
  // and a size of 175 the total is 600 and the parts are 425 and 175. The 10000 used for the
  // strip-only mode leaves 0 for the viewer.
  const int total = right ? std::max(width(), 800) : std::max(height(), 600);
  FSplit->setSizes({std::max(0, total - size), size});
  FActionADestra->setChecked(right);
  FActionADestra->setText(right ? QStringLiteral("Miniature in basso") : QStringLiteral("Miniature a destra"));
  CheckBox1->setChecked(right);
}

void TMainImgFrm::LayoutControlsRight() {
  const bool hiDpi = logicalDpiX() > 96;
  // isHidden looks at the panel's own flag, which is right even before the window is on screen;
  // the folder box needs the extra 20 pixels.
  Panel1->setFixedHeight(PanelCart->isHidden() ? 196 : 216);
  Panel2->setGeometry(0, 0, 175, 100);
  cxComboBox1->setGeometry(7, 5, 136, 22);
  BtnStatusManage->setGeometry(145, 5, 22, 22);
  // Tops of the two radio buttons and two check boxes, spread further apart on screens above 96
  // dpi, where the text is taller.
  const int tops[] = {hiDpi ? 30 : 28, hiDpi ? 50 : 43, hiDpi ? 70 : 60, hiDpi ? 88 : 75};
  QWidget* sw[] = {RBSingleImg, RBStatus, CheckBox2, CheckBox1};
  for (int i = 0; i < 4; ++i) sw[i]->setGeometry(7, tops[i], 170, 16);
  PanelNumImg->setGeometry(0, 100, 175, 32);
  PZone->setGeometry(0, 132, 340, 36);
  PanelCart->setGeometry(0, 168, 175, 24);
  PQR->setGeometry(180, 168, 86, 30);
  ComboBoxEx1->setGeometry(2, 0, 170, 22);
  ComboBoxNumImg->setGeometry(2, 4, 170 - 24, 22);
  BtnOpenAll->setGeometry(2 + 170 - 24 + 1, 4, 22, 22);
}

// Under the thumbnails the controls' groups go left to right and wrap to a further row
// where the window is narrower than they are (a 1366 wide screen), never cut.
void TMainImgFrm::LayoutControlsBottom() {
  const int rowH = logicalDpiX() > 96 ? 39 : 36;
  // Before the first layout Panel1 has no width; the fallback lets the groups be placed, and the
  // resize caught by eventFilter places them again.
  const int avail = Panel1->width() > 0 ? Panel1->width() : 1236;
  int x = 0, y = 0;
  const auto place = [&](QWidget* w, int width, int height) {
    // Hidden groups take no room, so the ones after them move left. Panel2 is placed in any case,
    // as it holds the view switches.
    if (w->isHidden() && w != Panel2) return;
    // With avail 600 and the least widths, Panel2 takes 424 and leaves x at 426; PanelNumImg needs
    // 176, and 602 is more than 600, so it starts a second row at x 0, y 36. The test on x keeps a
    // group wider than the window on the row it is already first in, instead of adding empty rows.
    if (x > 0 && x + width > avail) {
      x = 0;
      y += rowH;
    }
    w->setGeometry(x, y, width, height);
    x += width + 2;
  };
  // Captions as wide as their text in the window's font, never narrower than the usual layout.
  const auto wide = [](const QWidget* w, int least) { return std::max(least, w->sizeHint().width()); };
  const int radioW = std::max(wide(RBSingleImg, 108), wide(RBStatus, 108));
  const int checkW = std::max(wide(CheckBox2, 167), wide(CheckBox1, 167));
  const int limitW = wide(ComboBoxNumImg, 148);
  place(Panel2, 148 + radioW + 1 + checkW, 34);
  place(PanelNumImg, std::max(176, limitW + 1 + 22 + 5), 34);
  place(PanelCart, 200, 34);
  place(PZone, 340, 36);
  place(PQR, 86, 34);
  // Set only when it changes: a new fixed height lays the panel out again.
  if (Panel1->minimumHeight() != y + rowH || Panel1->maximumHeight() != y + rowH) Panel1->setFixedHeight(y + rowH);
  // These positions are relative to each control's own group, so they hold on whichever row the
  // group ended up.
  RBSingleImg->setGeometry(148, 0, radioW, 16);
  RBStatus->setGeometry(148, 15, radioW, 16);
  cxComboBox1->setGeometry(0, 5, 119, 22);
  BtnStatusManage->setGeometry(121, 5, 22, 22);
  CheckBox2->setGeometry(148 + radioW + 1, 0, checkW, 16);
  CheckBox1->setGeometry(148 + radioW + 1, 15, checkW, 16);
  ComboBoxEx1->setGeometry(0, 5, 196, 22);
  ComboBoxNumImg->setGeometry(0, 5, limitW, 22);
  BtnOpenAll->setGeometry(limitW + 1, 5, 22, 22);
}

// Brings the viewer, the zoom toolbar and both switches in line with IsOnlyPreview; it changes no
// setting and can be called again at no cost.
void TMainImgFrm::ApplyViewers() {
  Panel5->setVisible(!IsOnlyPreview);
  if (auto* zoom = findChild<QToolBar*>(QStringLiteral("TBXToolbarZoom"))) zoom->setVisible(!IsOnlyPreview);
  FActionSoloAnteprima->setChecked(IsOnlyPreview);
  CheckBox2->setChecked(IsOnlyPreview);
  FActionADestra->setVisible(!IsOnlyPreview);
  CheckBox1->setEnabled(!IsOnlyPreview);
}

void TMainImgFrm::ActionSoloAnteprimaExecute() {
  const bool right = FSplit->orientation() == Qt::Horizontal;
  // Only the normal arrangement is remembered. oldHeight holds a width when the strip is on the
  // right, and oldAlign (1 right, 0 below) tells which of the two it is when the mode is left.
  if (!IsOnlyPreview) {
    oldHeight = right ? PanelInfo->width() : PanelInfo->height();
    oldAlign = right ? 1 : 0;
  }
  IsOnlyPreview = !IsOnlyPreview;
  if (IsOnlyPreview) SetPanelRight(false, 10000);
  else SetPanelRight(oldAlign == 1, oldHeight);
  ApplyViewers();
  writeBool(QStringLiteral("Img Only Preview"), IsOnlyPreview);
  writeValue(QStringLiteral("Preview oldHeight"), oldHeight);
  writeValue(QStringLiteral("Preview oldAlign"), oldAlign);
  // With the strip alone no picture is loaded, so on return the viewer is empty although a
  // thumbnail is selected. ViewedIdx is cleared, or the same index would be ignored, and the
  // selection is repeated once the event loop has laid out the viewer, so that the picture is
  // fitted to its real size.
  if (!IsOnlyPreview && !IsShowStatus) {
    const int sel = ImageEnMView->selectedIndex();
    ViewedIdx = -1;
    QTimer::singleShot(0, this, [this, sel] { ImageEnMViewImageSelect(sel); });
  }
}

void TMainImgFrm::ActionMiniatureADestraExecute() {
  if (IsOnlyPreview) return;
  // The new side is the opposite of the present one, read from the splitter and not from the check
  // box or the command, since either of them may have started this.
  const bool right = FSplit->orientation() != Qt::Horizontal;
  SetPanelRight(right, right ? 175 : 145);
  writeBool(QStringLiteral("ControlliADestra"), right);
}

void TMainImgFrm::ResetFinestre() {
  // Forgets the stored side and puts the strip below at once; false means the key is not created
  // just to delete from it.
  settings::UserRegistry r;
  if (r.OpenKey(kKey, false)) r.DeleteValue(QStringLiteral("ControlliADestra"));
  SetPanelRight(false, 175);
}

// --- showing, activation, closing

bool TMainImgFrm::eventFilter(QObject* watched, QEvent* e) {
  // Only a new width moves the groups (a new height is the bar's own doing).
  if (watched == Panel1 && e->type() == QEvent::Resize && FSplit->orientation() == Qt::Vertical) {
    // Wrapping can change the bar's height, which sends another resize; reacting to that too would
    // lay the groups out over and over.
    const auto* r = static_cast<QResizeEvent*>(e);
    if (r->size().width() != r->oldSize().width()) LayoutControlsBottom();
  }
  return QMainWindow::eventFilter(watched, e);
}

void TMainImgFrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!IsOperating) return;  // shown once
  // 1.
  const bool labels = ToolbarLabelsOn();
  for (QToolBar* t : {TBToolbar1AnImg, ToolbarImg, TBXBatCapture}) ApplyToolbarLabels(labels, t);
  if (auto* cloud = FStripMenu->findChild<QMenu*>(QStringLiteral("TBXSubmenuCuranimbus")))
    cloud->menuAction()->setVisible(m_dm.IsAreaWeb && !cloud->isEmpty());
  // 2.
  if (auto* cart = m_dm.IBCart) {
    // The connections are kept in FSourceLinks so the destructor can cut them before anything they
    // use is gone.
    FSourceLinks << connect(cart, &ds::DataSet::dataSetChanged, this, [this] { DSCartStateChange(); });
    FSourceLinks << connect(cart, &ds::DataSet::scrolled, this, [this](int) {
      // A folder change made elsewhere moves the folder box along. Moves made by ComboBoxEx1Change
      // are skipped, because it holds the data module's operating flag while it locates the
      // folder.
      if (!m_dm.Operating() && !IsOperating && DSImg && DSImg->active()) SetIndexCartelle();
    });
  }
  // Both image datasets are watched for the life of the window, but only the one DSImg points at
  // may refill the strip; the other can be opened or closed without effect.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(m_dm.IBImmagini), static_cast<ds::DataSet*>(IBImmaginiAll)})
    FSourceLinks << connect(d, &ds::DataSet::dataSetChanged, this, [this, d] {
      if (d == DSImg) DSImgStateChange(false);
    });
  // Cleared before the datasets are opened below, since DSImgStateChange returns at once while it
  // is set.
  IsOperating = false;
  // 3.
  if (m_dm.CurId() > 0) {
    FillCartelle();
    OpenImages();
  }
  // 4., 5.
  ViewedIdx = -1;
  ImgView321->setVisible(IsShowStatus);
  ImageEnView1->setVisible(!IsShowStatus);
  ImageEnView1->clear();
  // 6.
  DSImg->setTag(1);
  DSImgStateChange(true);
  DSImg->setTag(0);
  if (IsShowStatus) FillStatusCombo();
  // 7.
  PanelCart->setVisible(text(m_dm.IB_IMPIMG, "SEPARATE_IMAGE") == QLatin1String("0") ||
                        text(m_dm.IB_IMPIMG, "SEPARATE_IMAGE").isEmpty());
  // 8.
  const QList<int> sizes = FSplit->sizes();
  // A strip squeezed to nothing, by a stored size of 0 for instance, would leave the user without
  // thumbnails; it gets its usual size back.
  if (!IsOnlyPreview && sizes.size() == 2 && sizes[1] == 0) {
    const bool right = FSplit->orientation() == Qt::Horizontal;
    SetPanelRight(right, right ? 175 : 145);
  }
  UpdateActions();
}

// Opens the current source if it is closed. The second attempt is made only for IBImmagini,
// because IBImmaginiAll was given the column declaration in FormCreate; other errors go on to the
// caller.
void TMainImgFrm::OpenImages() {
  if (!DSImg || DSImg->active()) return;
  try {
    DSImg->open();
  } catch (const std::exception& e) {
    // The data file may lack the MISURE column (dynamic SQL error): added, opened again.
    if (DSImg == m_dm.IBImmagini && QString::fromUtf8(e.what()).contains(QLatin1String("MISURE"), Qt::CaseInsensitive)) {
      m_dm.IBImmagini->addColumnDeclaration(QStringLiteral("IMMAGINI"), QStringLiteral("MISURE"), QStringLiteral("IMGBLOB"));
      DSImg->open();
    } else {
      throw;
    }
  }
}

void TMainImgFrm::SendActivation(unsigned msg) {
  if (!TDMClt::MainWindowHandle) return;
  TLMVarCommon rec;
  // The name is sent only on activation; the deactivation message carries an empty one, with the
  // same report, combo and tag.
  rec.nrep = msg == MsgFiglioAttivato ? QStringLiteral("Immagini") : QString();
  rec.frxReport = frxReport1;
  rec.BXComboReport = TBXComboReport;
  rec.Tag = kWindowTag;
  // rec lives on the stack, so the address passed here is valid only until this call returns; the
  // receiver must not keep it.
  ipc::SendMessage(TDMClt::MainWindowHandle, msg, 0, ipc::LPARAM(&rec));
}

// Tells the main window which report and controls belong to this document. In full screen it does
// nothing, so the activation changes that mode brings about do not reach the main window.
void TMainImgFrm::FormActivate() {
  if (IsFullScreen) return;
  FActive = true;
  SendActivation(MsgFiglioAttivato);
  if (m_dm.CurId() <= 0) return;
  if (rpt::Report* rep = CurStatusReport()) m_dm.ActivateReport(QStringLiteral("Immagini"), 0, rep, nullptr, nullptr);
  // DSImgStateChange ignores changes while another document is in front, so a strip that is still
  // empty is given a second chance now.
  if (Strip->ThumbCount() == 0) DSImgStateChange(false);
}

void TMainImgFrm::FormDeactivate() {
  if (IsFullScreen) return;
  FActive = false;
  SendActivation(MsgFiglioDisattivato);
}

void TMainImgFrm::closeEvent(QCloseEvent* e) {
  // Close events can arrive more than once; the size is saved and the deactivation sent only for
  // the first.
  if (!FClosed) {
    FClosed = true;
    StopDownload();
    WritePanelSize();
    FormDeactivate();
  }
  e->accept();
}

// --- the strip

void TMainImgFrm::ClearThumbs() {
  // Loading is stopped before the entries go, so that the loader does not work on thumbnails being
  // removed. The strip does not exist before FormCreate makes it, hence the test.
  if (!Strip) return;
  m_dm.StopThumbLoading();
  Strip->Clear();
  ImageEnView1->clear();
  ImageEnMView->setToolTip(QString());
}

// Rebuilds the strip from DSImg with the chosen limit and zone filter, then shows the selected
// thumbnail. forceall passes 0 in place of the limit's index, which is how BtnOpenAll asks for
// everything. A closed dataset leaves the strip empty with a count of 0.
void TMainImgFrm::FillThumbFromDataset(bool forceall) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  StopDownload();
  // Without this a new strip whose selected thumbnail has the old index would be taken as already
  // shown, and the viewer would stay empty.
  ViewedIdx = -1;
  curIdImgSelected = -1;
  ClearThumbs();
  const int n = forceall ? 0 : std::max(0, ComboBoxNumImg->currentIndex());
  int count = 0;
  if (DSImg && DSImg->active()) {
    const QStringList* zones = ListImgZonaFilter.isEmpty() ? nullptr : &ListImgZonaFilter;
    // The guard clears the flag at the end of the block even if the loader throws; the selection
    // further down needs it cleared only for the signals, as it is called directly.
    IsOperating = true;
    const auto end = qScopeGuard([this] { IsOperating = false; });
    count = m_dm.FillThumbView2(*Strip, *DSImg, n, zones);
  }
  const archive::TLimitHint h = archive::LimitHint(n, count);
  BtnOpenAll->setEnabled(h.enabled);
  ComboBoxNumImg->setToolTip(h.text);
  BtnOpenAll->setToolTip(h.text + QStringLiteral("\nApri tutto"));
  UpdateZoneLabels();
  // The loader selects the first thumbnail while the window is operating: shown now.
  ImageEnMViewImageSelect(ImageEnMView->selectedIndex());
  UpdateActions();
}

// Marks the zone labels from the images in the strip: 1 for a zone that has images, 2 for one the
// filter is on. With a filter, only the filter's own codes found in an image's Zona are marked.
// One Zona can hold several codes, so they are split before comparing.
void TMainImgFrm::UpdateZoneLabels() {
  for (int i = 0; i < Strip->ThumbCount(); ++i) {
    TAddListInfo* r = Strip->ThumbInfo(i);
    if (!r || r->Zona.isEmpty()) continue;
    if (ListImgZonaFilter.isEmpty()) {
      ZonePnl->AbilitaZona(r->Zona, 1);
    } else {
      const QStringList codes = archive::ZoneCodes(r->Zona);
      for (const QString& z : ListImgZonaFilter)
        if (codes.contains(z)) ZonePnl->AbilitaZona(z, 2);
    }
  }
}

// Adds or removes a zone of the filter and refills the strip. Clicking a zone marked 1 adds its
// text to the list, and the refill marks it 2 through UpdateZoneLabels; the next click finds 2 and
// takes it out. When the last one goes the labels are reset and the refill marks all zones with
// images again.
void TMainImgFrm::ZoneLabelClick(QLabel* label) {
  const int tag = TZonePanel::LabelTag(label);
  if (label == ZonePnl->Lreset) {
    // The reset label reacts only in the state marked 4.
    if (tag != 4) return;
    ListImgZonaFilter.clear();
    ZonePnl->Reset();
  } else if (tag == 1) {
    ListImgZonaFilter << label->text();
  } else if (tag == 2) {
    ListImgZonaFilter.removeAll(label->text());
    if (ListImgZonaFilter.isEmpty()) ZonePnl->Reset();
    else ZonePnl->AbilitaZona(label->text(), 1);
  } else {
    return;  // a zone without images
  }
  if (!ListImgZonaFilter.isEmpty()) ZonePnl->Reset();
  FillThumbFromDataset(false);
}

// Decides whether a change of the image dataset refills the strip. forced is for callers that have
// just switched the source themselves; otherwise the window must be the active document, or the
// dataset's tag must be 1.
void TMainImgFrm::DSImgStateChange(bool forced) {
  if (IsOperating || !DSImg) return;
  // A closed dataset means no patient or folder: filter, strip, viewer and remembered indexes are
  // all emptied, and drops are refused since there is no row to add to.
  if (!DSImg->active()) {
    ZonePnl->Reset();
    ListImgZonaFilter.clear();
    AcceptDrops = false;
    StopDownload();
    ClearThumbs();
    nCurCart = -1;
    ViewedIdx = -1;
    curIdImgSelected = -1;
    UpdateActions();
    return;
  }
  // While a row is being edited or inserted the strip is left alone, and a tag of -1 lets other
  // code switch the refill off.
  if (DSImg->tag() == -1 || DSImg->state() != ds::State::Browse) return;
  bool active = forced || DSImg->tag() == 1;
  if (!active)
    if (IMainFrame* f = MainFrame())
      if (QMdiSubWindow* sub = f->ActiveDocumentWindow()) active = sub->widget() == this;
  if (!active) return;
  AcceptDrops = true;
  if (m_dm.IBCart && m_dm.IBCart->active() && !m_dm.IBCart->isEmpty())
    nCurCart = m_dm.IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
  ZonePnl->Reset();
  // The zone filter belongs to the images shown before, so a new set starts without one.
  ListImgZonaFilter.clear();
  FillThumbFromDataset(false);
}

// --- folders

void TMainImgFrm::FillCartelle() {
  // The box is rebuilt from scratch; the former blocking state is restored at the end, so the
  // method can also be called while signals are already blocked.
  const bool blocked = ComboBoxEx1->blockSignals(true);
  ComboBoxEx1->clear();
  if (m_dm.CurId() > 0 && m_dm.IBCart && m_dm.IBCart->active()) {
    db::Query q(m_dm.IBCart->database());
    q.setSQL(QStringLiteral("select numero_cartella,Tipo,Data_Apertura from cartelle where codice_cliente = "
                            ":codice_cliente order by Data_Apertura desc"));
    q.bind(QStringLiteral("codice_cliente"), m_dm.CurId());
    q.execute();
    while (q.next())
      ComboBoxEx1->addItem(archive::FolderCaption(q.variant(1).toString().trimmed(), q.variant(2).toDate()),
                           q.variant(0).toInt());
    q.close();
  }
  // A blank or "0" setting shows the folder box; any other value hides it.
  const QString separate = text(m_dm.IB_IMPIMG, "SEPARATE_IMAGE");
  if (!separate.isEmpty() && separate != QLatin1String("0")) {
    PanelCart->hide();
  } else {
    PanelCart->show();
    // The entry with data -1 stands for all folders, and ComboBoxEx1Change tests for that number.
    // It is added last, so index 0 is the folder opened most recently, unless the patient has
    // none.
    ComboBoxEx1->addItem(LoadLocalizedString(45047), -1);
    ComboBoxEx1->setCurrentIndex(0);
    if (m_dm.IBCart && m_dm.IBCart->active() && !m_dm.IBCart->isEmpty()) {
      const int cur = m_dm.IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
      const int at = ComboBoxEx1->findData(cur);
      if (at >= 0) ComboBoxEx1->setCurrentIndex(at);
    }
    // There is something to choose only with two folders or more: one folder plus the "all" entry
    // makes 2 and leaves the panel disabled, two folders make 3.
    PanelCart->setEnabled(ComboBoxEx1->count() > 2);
  }
  ComboBoxEx1->blockSignals(blocked);
  FillStatusCombo();
}

void TMainImgFrm::SetSource(ds::DataSet* d) { DSImg = d; }

void TMainImgFrm::ComboBoxEx1Change() {
  const int data = ComboBoxEx1->currentData().toInt();
  // The all-folders dataset takes over the connection and transaction of IBImmagini, so both see
  // the same uncommitted rows. It is closed first, because these cannot be changed under an open
  // dataset.
  if (data == -1) {
    IBImmaginiAll->close();
    IBImmaginiAll->setDatabase(m_dm.IBImmagini->database());
    IBImmaginiAll->setTransaction(m_dm.IBImmagini->transaction());
    // Opening one dataset and closing the other would each report a change; with the flag set they
    // are ignored, and the single forced call after the block fills the strip once. The new source
    // is set before the old one closes, so DSImg does not point at a closed dataset.
    IsOperating = true;
    {
      const auto end = qScopeGuard([this] { IsOperating = false; });
      IBImmaginiAll->open();
      SetSource(IBImmaginiAll);
      m_dm.IBImmagini->close();
    }
    DSImgStateChange(true);
    return;
  }
  // Set before the folder dataset moves, so SetIndexCartelle finds the number already current and
  // leaves the box alone.
  nCurCart = data;
  if (DSImg != m_dm.IBImmagini) {
    IsOperating = true;
    {
      const auto end = qScopeGuard([this] { IsOperating = false; });
      IBImmaginiAll->close();
      SetSource(m_dm.IBImmagini);
    }
  }
  // The folder dataset follows: IBImmagini, its detail, reopens on that folder.
  m_dm.SetOperating(true);
  {
    const auto end = qScopeGuard([this] { m_dm.SetOperating(false); });
    m_dm.IBCart->locate(QStringLiteral("Codice_Cliente;Numero_cartella"), QVariantList{m_dm.CurId(), data});
  }
  // It was closed if the view comes from all folders; the forced call then fills the strip
  // whatever window is in front.
  if (!m_dm.IBImmagini->active()) m_dm.IBImmagini->open();
  DSImgStateChange(true);
}

void TMainImgFrm::DSCartStateChange() {
  // Skipped while this window or the data module is moving the data, or a folder chosen in the box
  // would rebuild the box it was chosen in.
  if (IsOperating || m_dm.Operating()) return;
  if (m_dm.IBCart->active()) {
    FillCartelle();
  } else {
    ComboBoxEx1->clear();
    PanelCart->setEnabled(false);
    cxComboBox1->clear();
    cxComboBox1->setEnabled(false);
    SetSelection(nullptr);
    StatusEmpty();
  }
}

// Follows a folder change made outside this window: the view leaves the all-folders source, and
// the box is moved to the current folder with its signals blocked. The strip is not filled here.
void TMainImgFrm::SetIndexCartelle() {
  if (DSImg == IBImmaginiAll) {
    IBImmaginiAll->close();
    SetSource(m_dm.IBImmagini);
  }
  if (PanelCart->isHidden() || !m_dm.IBCart->active() || m_dm.IBCart->isEmpty()) return;
  const int cur = m_dm.IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
  if (cur == nCurCart) return;
  const int at = ComboBoxEx1->findData(cur);
  if (at >= 0) {
    const bool blocked = ComboBoxEx1->blockSignals(true);
    ComboBoxEx1->setCurrentIndex(at);
    ComboBoxEx1->blockSignals(blocked);
  }
  nCurCart = cur;
}

// --- choosing a thumbnail

void TMainImgFrm::ImageEnMViewImageSelect(int idx) {
  // Repeated selections of the same thumbnail cost nothing. Code that changed the picture behind
  // an unchanged index sets ViewedIdx to -1 before calling.
  if (idx == ViewedIdx) return;
  if (IsShowStatus) {
    // The picture goes to the status view by dragging: only the choice is kept.
    ViewedIdx = idx;
    TAddListInfo* r = Strip->ThumbInfo(idx);
    curIdImgSelected = r ? r->ID : -1;
    UpdateActions();
    return;
  }
  ViewedIdx = idx;
  // A download still running belongs to the thumbnail left behind; unless stopped, it would
  // deliver its picture into the viewer of the new one.
  StopDownload();
  ImageEnView1->clear();
  TAddListInfo* r = Strip->ThumbInfo(idx);
  // There is no entry when nothing is selected (-1); the viewer then stays cleared and the
  // commands are disabled.
  if (!r) {
    UpdateActions();
    return;
  }
  curIdImgSelected = r->ID;
  ImageEnMView->setToolTip(r->FHint);
  if (!IsOnlyPreview) ShowViewed();
  UpdateActions();
}

// Loads the viewed thumbnail's picture from one of three places: the FTP cache when
// FPathCacheThumb is set, the file in FPath, or the bytes in FStream. A picture not yet in the
// cache is downloaded, and FtpImageLoaded then finishes what the end of this method does for the
// others.
void TMainImgFrm::ShowViewed() {
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  if (!r) return;
  // The undo steps belong to the previous picture and must not be applied to this one.
  FUndo.clear();
  LoadViewedAnnotations();
  if (!r->FPathCacheThumb.isEmpty()) {
    if (r->FPathCache.isEmpty() || !QFileInfo::exists(r->FPathCache)) {
      // Derives the cache file from the stored name: "-\abc\x.jpg" loses its dash, becomes
      // "/abc/x.jpg", and the file name "x.jpg" is appended to the cache folder. The folder is
      // joined without a separator, so it has to end with one.
      QString name = r->FPath.mid(1);
      name.replace(QLatin1Char('\\'), QLatin1Char('/'));
      r->FPathCache = m_dm.FtpCacheFolder() + QFileInfo(name).fileName();
      TimerTransfer->start();
      TFtpDisplay display;
      display.LabelSpeed = LabelSpeed;
      display.ProgressBarSpeed = ProgressBar1;
      display.owner = this;
      display.hasOwner = true;
      display.ShowFile = [this](const QString& file) {
        ImageEnView1->loadFile(file);
        ImageEnView1->fit();
      };
      FDownloadStopped = false;
      const QString remote = r->FPath;  // the stored form "-\\..."
      const QString local = r->FPathCache;
      // The download can outlast the window; the guarded pointer turns null when the window is
      // destroyed and the callback then does nothing.
      QPointer<TMainImgFrm> self(this);
      m_dm.FtpScaricaFile(remote, local, display, [self](QObject* sender) {
        if (self) {
          self->FDownload = sender;
          self->FtpImageLoaded();
        }
      });
      FDownload = reinterpret_cast<QObject*>(m_dm.RunningFtpThread());
      return;
    }
    // The picture is already in the cache, so a transfer still running is not needed for it and
    // its progress panel is put away.
    m_dm.StopFtpThumbLoading();
    TimerTransfer->stop();
    PanelTransfert->hide();
    ImageEnView1->loadFile(r->FPathCache);
    CheckViewedFingerprint();
  } else if (!r->FPath.isEmpty()) {
    ImageEnView1->loadFile(r->FPath);
  } else {
    ImageEnView1->loadData(r->FStream);
  }
  // A resolution kept with the image overrides the one read from the file, since sizes on screen
  // and measurements depend on it; 0 means none is kept.
  if (r->DPI > 0 && r->DPI != ImageEnView1->dpiX()) ImageEnView1->setResolution(r->DPI, r->DPI);
  ImageEnView1->fit();
}

void TMainImgFrm::FtpImageLoaded() {
  FDownload = nullptr;
  PanelTransfert->hide();
  TimerTransfer->stop();
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  // The display callback may have shown the file already; it is loaded here only if the viewer is
  // still empty and the file did arrive.
  if (r && ImageEnView1->isEmpty() && QFileInfo::exists(r->FPathCache)) ImageEnView1->loadFile(r->FPathCache);
  CheckViewedFingerprint();
  if (r && r->DPI > 0) ImageEnView1->setResolution(r->DPI, r->DPI);
  ImageEnView1->fit();
  UpdateActions();
}

// Ends the transfer and hides its progress. It may be called at any time, with or without a
// transfer running.
void TMainImgFrm::StopDownload() {
  if (m_dm.RunningFtpThread()) m_dm.StopFtpThumbLoading();
  FDownload = nullptr;
  if (TimerTransfer) TimerTransfer->stop();
  if (PanelTransfert) PanelTransfert->hide();
}

// Searches only the strip, so it returns null for an image left out by the limit or the zone
// filter even though its row exists. The entry belongs to the strip and is gone after the next
// fill.
TAddListInfo* TMainImgFrm::SelectThumbFromID(int id) const {
  for (int i = 0; i < Strip->ThumbCount(); ++i)
    if (TAddListInfo* r = Strip->ThumbInfo(i); r && r->ID == id) return r;
  return nullptr;
}

// Puts DSImg on the row of the given image, or of the viewed one for -1. Callers read and write
// the fields of the current row right after, so they must stop when this returns false; otherwise
// they would touch another image.
bool TMainImgFrm::LocateViewedRecord(int id) {
  if (id == -1) {
    TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
    if (!r) return false;
    id = r->ID;
  }
  return DSImg && DSImg->active() && DSImg->locate(QStringLiteral("AUTOID"), id);
}

QString TMainImgFrm::GetThumbImageFile(TAddListInfo& info) { return ThumbImageFile(m_dm, info); }

// --- storing, deleting, opening

bool TMainImgFrm::InsertImgFromStream(const QByteArray* MStream, const QString& fileOrig, bool csubito, bool origPath) {
  // Storing inserts a row and moves the dataset; the flag keeps each of those changes from
  // refilling the strip. The new thumbnail is added on its own by AddThumbFromRecord.
  IsOperating = true;
  const auto end = qScopeGuard([this] { IsOperating = false; });
  IImageStore* store = ImageStore();
  if (!store) {
    ui::error(QStringLiteral("L'archivio delle immagini non è aperto: l'immagine non è stata salvata."));
    return false;
  }
  // The folder box's captions and numbers, the "-1" entry included, are passed by address and have
  // to live until the store call returns. With an empty box a null is passed.
  TImgFolderEntries folders;
  for (int i = 0; i < ComboBoxEx1->count(); ++i)
    folders.emplace_back(ComboBoxEx1->itemText(i), ComboBoxEx1->itemData(i).toInt());
  TStoreImageRequest r;
  r.MStream = MStream;
  r.fileOrig = fileOrig;
  r.csubito = csubito;
  r.origPath = origPath;
  r.owner = this;
  r.cartelle = folders.empty() ? nullptr : &folders;
  return StoreImageReported(*store, r, *DSImg);
}

bool TMainImgFrm::InsertImageFile(const QString& file, bool noFront) {
  // A null stream means the picture comes from the file; InsertImageJpeg does the reverse, with
  // the bytes and an empty file name.
  return InsertImgFromStream(nullptr, file, noFront, false);
}

bool TMainImgFrm::InsertImageJpeg(const QByteArray& jpeg, bool noFront) {
  return InsertImgFromStream(&jpeg, QString(), noFront, false);
}

void TMainImgFrm::dragEnterEvent(QDragEnterEvent* e) {
  // AcceptDrops follows DSImgStateChange, so a drag is taken only while images are open.
  if (e->mimeData()->hasUrls() && AcceptDrops && DSImg && DSImg->active()) e->acceptProposedAction();
}

void TMainImgFrm::dropEvent(QDropEvent* e) {
  QStringList files;
  // Links to web addresses are skipped; only files the store can read from disk go on.
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  DropFiles(files);
  e->acceptProposedAction();  // the drop is always finished
}

void TMainImgFrm::DropFiles(const QStringList& files) {
  if (!AcceptDrops || !DSImg || !DSImg->active()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  // Each file is stored by itself, and one that is refused does not stop those after it.
  for (const QString& f : files) InsertImgFromStream(nullptr, f.left(260), false, false);
}

// Adds a thumbnail for the row DSImg stands on, without refilling the strip; the caller must have
// left the dataset on the new row. path is the local copy of the file and is used only for an
// image of the FTP store.
void TMainImgFrm::AddThumbFromRecord(const QString& path) {
  if (!DSImg || !DSImg->active() || DSImg->isEmpty()) return;
  auto info = std::make_shared<TAddListInfo>();
  const QString ext = text(DSImg, "EXTFILE");
  info->Hash = text(DSImg, "HASH");
  info->signed_ = text(DSImg, "SIGNED");
  info->isCloud = !text(DSImg, "ID_WEB").isEmpty();
  info->FIndexImage = text(DSImg, "MISURE").isEmpty() ? -1 : 10;
  info->FIndexAnnot = text(DSImg, "ANNOTATION").isEmpty() ? -1 : 16;
  info->ID = DSImg->fieldByName(QStringLiteral("AUTOID")).asInteger();
  info->FDate = DSImg->fieldByName(QStringLiteral("DATA")).asDateTime();
  info->FComment = text(DSImg, "COMMENTO");
  info->Zona = text(DSImg, "ZONA");
  info->FTAG = text(DSImg, "TAG");
  info->FCurImgFile = m_dm.CurIdFile();
  // A leading dash marks the FTP store. FPath is pointed at the local copy for now, so the
  // thumbnail can be made from it. The thumbnail's file lies next to it: "/c/a.b.jpg" gives
  // "/c/a.b_thb.jpg".
  if (ext.startsWith(QLatin1Char('-'))) {
    info->FPath = info->FPathCache = path;
    info->FPathCacheThumb = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                            QStringLiteral("_thb.jpg");
  } else if (!ext.isEmpty()) {
    info->FPath = m_dm.RecuperaFileImgDoc(ext, nullptr);
  } else if (ds::Field* g = DSImg->findField(QStringLiteral("GRAPHICS")); g && !g->isNull()) {
    info->FStream = g->asBytes();
  }
  // One date for each thumbnail, in strip order, so the index InsertPosition works out from them
  // is also a strip index; a missing entry gives an invalid date to keep the count right.
  QList<QDate> dates;
  for (int i = 0; i < Strip->ThumbCount(); ++i)
    dates << (Strip->ThumbInfo(i) ? Strip->ThumbInfo(i)->FDate.date() : QDate());
  const int pos = archive::InsertPosition(dates, info->FDate.date(), QDate::currentDate());
  QImage picture;
  const QString source = !info->FPathCache.isEmpty() ? info->FPathCache : info->FPath;
  bool loaded = false;
  if (!source.isEmpty() && QFileInfo::exists(source))
    picture = imaging::LoadPictureFitted(source, loaded, nullptr, QSizeF(Strip->ThumbSize()));
  else if (!info->FStream.isEmpty())
    picture = imaging::LoadPictureFitted(QString(), loaded, &info->FStream, QSizeF(Strip->ThumbSize()));
  const bool ftp = !info->FPathCacheThumb.isEmpty();
  const QString stored = ext;
  // An entry with no picture, file or bytes goes to the end; otherwise it takes its place by date.
  const int at = picture.isNull() && source.isEmpty() && info->FStream.isEmpty()
                     ? Strip->AppendThumb(picture, info)
                     : Strip->InsertThumb(pos, picture, info);
  m_dm.LoadThumbnail(at, *Strip, true);
  // The thumbnail is made, so the stored form with the dash goes back into FPath: ShowViewed hands
  // that form to the download and other commands recognise the FTP store by it.
  if (ftp) info->FPath = stored;
  Strip->Repaint();
  // The viewed thumbnail moves along when the new one lands at or before it: viewing 3 and
  // inserting at 1 makes it 4. With nothing viewed, -1 stays as it is.
  if (ViewedIdx >= at) ++ViewedIdx;
  if (!IsOnlyPreview && !IsShowStatus) {
    ImageEnMView->selectThumb(at);
    // Called directly because the selection signal is ignored while IsOperating is set, as it is
    // inside InsertImgFromStream. If the signal did get through, this call finds the index already
    // viewed and returns.
    ImageEnMViewImageSelect(at);
  }
  ZonePnl->AbilitaZona(info->Zona, 1);
  if (IsShowStatus && IsShowFull) StatusImageInserted(info->ID);
}

// Copies the row's fields again into the viewed entry, redraws its thumbnail and shows it anew.
// reload also takes the file path or the bytes again, for a picture that has itself been changed;
// an FTP entry keeps the path it has.
void TMainImgFrm::RefreshViewedThumb(bool reload) {
  if (IsOperating) return;
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  if (!r || !LocateViewedRecord(-1)) return;
  if (reload) {
    const QString ext = text(DSImg, "EXTFILE");
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('-'))) r->FPath = m_dm.RecuperaFileImgDoc(ext, nullptr);
    if (ds::Field* g = DSImg->findField(QStringLiteral("GRAPHICS")); g && !g->isNull()) r->FStream = g->asBytes();
  }
  r->FDate = DSImg->fieldByName(QStringLiteral("DATA")).asDateTime();
  r->FComment = text(DSImg, "COMMENTO");
  r->Zona = text(DSImg, "ZONA");
  r->Hash = text(DSImg, "HASH");
  r->signed_ = text(DSImg, "SIGNED");
  r->isCloud = !text(DSImg, "ID_WEB").isEmpty();
  m_dm.LoadThumbnail(ViewedIdx, *Strip, true);
  Strip->Repaint();
  // Clearing the index is what makes the selection of the same thumbnail load the picture again.
  const int idx = ViewedIdx;
  ViewedIdx = -1;
  ImageEnMViewImageSelect(idx);
}

void TMainImgFrm::ReloadImagesAndLocate(int id) {
  if (!DSImg) return;
  // Closing and opening gets fresh rows while the strip stays as it is, with its selection and
  // filter. Afterwards only the cloud mark of the given image is brought up to date.
  IsOperating = true;
  {
    const auto end = qScopeGuard([this] { IsOperating = false; });
    DSImg->close();
    DSImg->open();
    if (id > 0) DSImg->locate(QStringLiteral("AUTOID"), id);
  }
  if (id >= 0)
    if (TAddListInfo* r = SelectThumbFromID(id)) {
      r->isCloud = id > 0 && !text(DSImg, "ID_WEB").isEmpty();
      Strip->Repaint();
    }
}

void TMainImgFrm::ActionImgDelRecordExecute() {
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  if (!r || !LocateViewedRecord(-1)) return;  // nothing viewed, or the row is gone
  QString question = LoadLocalizedString(45007);
  const QString ext = text(DSImg, "EXTFILE");
  if (!ext.isEmpty()) question += QStringLiteral("\n") + ext;
  if (!ui::confirm(question, ui::Button::No)) return;
  // Copied now, since removing the thumbnail further down also removes the entry r points to.
  const int id = r->ID;
  const int idx = ViewedIdx;
  IsOperating = true;
  {
    const auto end = qScopeGuard([this] { IsOperating = false; });
    // A refused delete leaves the count unchanged, and the comparison after remove() notices it.
    // The early return then restores the tag and the flag, and strip and viewer keep the image.
    const int rows = DSImg->recordCount();
    // Asked above: the data module's delete rule removes the files without asking again.
    const int tag = DSImg->tag();
    DSImg->setTag(-1000);
    const auto restore = qScopeGuard([this, tag] { DSImg->setTag(tag); });
    DSImg->remove();
    if (DSImg->recordCount() == rows) return;  // the data module's own confirmation said no
  }
  StopDownload();
  ImageEnView1->clear();
  Strip->RemoveThumb(idx);
  ViewedIdx = -1;
  curIdImgSelected = -1;
  // The image row is already gone, so a failure in removing its detail rows is only written to the
  // log and does not interrupt the rest of the clean-up.
  try {
    db::Database* db = m_dm.IBImmagini->database();
    db::Transaction* tr = db->defaultTransaction();
    db::Query q(db, tr);
    q.setSQL(QStringLiteral("delete from IMMAGINI_DET where CODICE_CLIENTE = :CODICE_CLIENTE and AUTOID = :AUTOID"));
    q.bind(QStringLiteral("CODICE_CLIENTE"), m_dm.CurId());
    q.bind(QStringLiteral("AUTOID"), id);
    q.execute();
    tr->commitRetaining();
  } catch (const std::exception& e) {
    logLine(QString::fromUtf8(e.what()));
  }
  // Tells the other document windows which image was deleted.
  SendToDocumentWindows(MsgImgRichiesta, 3, id);
  // Shows whatever the strip has selected after the removal, or clears the viewer if nothing is
  // left.
  ImageEnMViewImageSelect(ImageEnMView->selectedIndex());
  UpdateActions();
}

void TMainImgFrm::ActionImgOpenExecute() {
  if (IsOperating) return;
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  if (!r) return;
  // For an FTP image the local copy is looked up first, as its FPath is not a path on this
  // machine. An image held in the database gives an empty name and goes on to its own window.
  // Videos are left to the system's player.
  const QString file = r->FPathCacheThumb.isEmpty() ? r->FPath : GetThumbImageFile(*r);
  if (imaging::IsVideoFile(file)) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    return;
  }
  OpenSingleWindow(*r);
}

void TMainImgFrm::ActionImgShowExecute() {
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  // An image in the database or on the FTP store has no place in a local folder to show.
  if (!r || r->FPath.isEmpty() || r->FPath.startsWith(QLatin1Char('-'))) return;
  ShowInFileManager(r->FPath);
}

void TMainImgFrm::ActionApriCartellaExecute() {
  const QString folder = m_dm.PercorsoAutosalvataggio();
  if (folder.isEmpty()) return;
  // The patient's folder may not exist before a first file is saved in it; it is created so that
  // there is something to open.
  QDir().mkpath(folder);
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TMainImgFrm::ActionRidisegnaExecute() {
  // Works on the strip's selection and not on ViewedIdx, and UpdateActions enables the command by
  // the same test.
  const int i = ImageEnMView->selectedIndex();
  if (i < 0) return;
  m_dm.LoadThumbnail(i, *Strip, true);
  Strip->Repaint();
}

void TMainImgFrm::ActionSpostaFileExecute() {
  // 1.
  ds::DataSet* settingsRow = m_dm.IBFile;
  const QString saveTo = settingsRow ? text(settingsRow, "SAVETO") : QString();
  if (saveTo != QLatin1String("3")) {
    ui::error(QStringLiteral("Procedura solo per file destinazione in ftp"));
    return;
  }
  // 2.
  TAddListInfo* r = Strip->ThumbInfo(ViewedIdx);
  if (!r || !LocateViewedRecord(-1)) return;
  const QString ext = text(DSImg, "EXTFILE");
  // Only a row of the FTP store is moved: a local file named by its row would be
  // lost once uploaded and deleted.
  if (!ext.startsWith(QLatin1Char('-'))) {
    ui::error(QStringLiteral("Procedura solo per file destinazione in ftp"));
    return;
  }
  // The stored name is resolved with the settings in IB_IMPIMG to find the file on this machine.
  // If there is none, there is nothing to move and the command ends quietly.
  const QString local = m_dm.RecuperaFileImgDoc(ext, m_dm.IB_IMPIMG);
  // 3.
  if (local.isEmpty() || !QFileInfo::exists(local)) return;
  try {
    // The connection must stand before the file is sent. An error in either step is shown and
    // leaves the view untouched.
    m_dm.ConnettiServerFtp(nullptr, settingsRow);
    m_dm.PutFileOnFtpStore(ext, local, nullptr, true, true, true);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  // The entry is shown again as if newly chosen, so the viewer takes the picture from where it now
  // is.
  const int idx = ViewedIdx;
  ViewedIdx = -1;
  ImageEnMViewImageSelect(idx);
}

// Enables the commands for the present selection, patient and viewer. It has to be called after
// each change of these, as nothing here calls it by itself. ThumbInfo gives null for -1, so
// "viewed" also covers an empty strip.
void TMainImgFrm::UpdateActions() {
  const bool viewed = Strip && Strip->ThumbInfo(ViewedIdx);
  FActionDel->setEnabled(viewed);
  FActionOpen->setEnabled(viewed);
  FActionRidisegna->setEnabled(ImageEnMView->selectedIndex() >= 0);
  TAddListInfo* r = viewed ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (r) FActionShow->setEnabled(!r->FPath.isEmpty() && !r->FPath.startsWith(QLatin1Char('-')));
  FActionSposta->setVisible(viewed && !ImageEnView1->isEmpty());
  const bool patient = m_dm.CurId() > 0;
  ToolbarImg->setEnabled(patient);
  images::UpdateImageCommands(m_dm);  // zoom follows the viewed picture
  UpdatePictureActions();
}

// --- messages

void TMainImgFrm::ZoomViewer(ZoomStep step) {
  // The status page has no zoom steps of its own, so its scale is multiplied or divided by 1.25:
  // from 1 in and out again gives 1, 1.25, 1. With the full status shown, real size ends as a fit
  // of the page.
  if (IsShowStatus) {
    switch (step) {
      case ZoomIn: ImgView321->setScale(ImgView321->scale() * 1.25); break;
      case ZoomOut: ImgView321->setScale(ImgView321->scale() / 1.25); break;
      case ZoomReal:
        ImgView321->setScale(1);
        if (IsShowFull) ImgView321->fit();
        break;
      case ZoomFit: ImgView321->fit(); break;
    }
    return;
  }
  switch (step) {
    case ZoomIn: ImageEnView1->zoomIn(); break;
    case ZoomOut: ImageEnView1->zoomOut(); break;
    case ZoomReal: ImageEnView1->zoomReal(); break;
    case ZoomFit: ImageEnView1->fit(); break;
  }
}

bool TMainImgFrm::ViewerHasPicture() const {
  if (IsShowStatus) return !ImgView321->pageSize().isEmpty();
  // With the strip alone on screen Panel5 is hidden, so a picture left in the viewer does not
  // count.
  return ImageEnView1 && !ImageEnView1->isEmpty() && Panel5->isVisible();
}

bool TMainImgFrm::IsImgSel() const {
  // In the full status the page as a whole is what counts as selected; otherwise a viewed
  // thumbnail with the viewer on screen. IsSingleImgSel is stricter and refuses the status view
  // altogether.
  if (IsShowFull) return !ImgView321->pageSize().isEmpty();
  return ViewedIdx >= 0 && Panel5->isVisible();
}

bool TMainImgFrm::IsSingleImgSel() const { return ViewedIdx >= 0 && Panel5->isVisible() && !IsShowStatus && !IsShowFull; }

// Entry point for requests from other windows. The work is done by the methods called here; what
// goes back is 0 or 1, or the result of PreparaStampa. Several requests pass an address in l,
// which is read or written directly and so must belong to this process and stay valid during the
// call.
ipc::LRESULT TMainImgFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgAttivaReport:
      if (IsShowFull) {
        if (rpt::Report* rep = CurStatusReport()) m_dm.ActivateReport(QStringLiteral("Immagini"), 0, rep, nullptr, nullptr);
        return 0;
      }
      SelectPlainReport();
      return 0;
    case MsgPrimaDiStampa:
      // The result goes back to the sender, so the outcome of the preparation is known there
      // before printing.
      return PreparaStampa(w);
    case MsgFineStampa:
      FineStampa();
      return 0;
    case MsgModoEtichette:
      for (QToolBar* t : {TBToolbar1AnImg, ToolbarImg, TBXBatCapture}) ApplyToolbarLabels(ToolbarLabelsOn(), t);
      return 0;
    case MsgApri:
      ActionImgOpenExecute();
      return 0;
    case MsgCopiaImmagine:  // the viewed picture to the clipboard
      if (!ImageEnView1->isEmpty()) QApplication::clipboard()->setImage(ImageEnView1->picture());
      return 0;
    case MsgImgArchivio:
      switch (w) {
        case 0:
          // l is the address of the sender's QString with the local file, or 0 for none; it is
          // only read, and stays the sender's.
          AddThumbFromRecord(l ? *reinterpret_cast<const QString*>(l) : QString());
          return 0;
        case 1:
          RefreshViewedThumb(l != 0);
          return 0;
        case 2:
          ReloadImagesAndLocate(int(l));
          return 0;
        case 3:
          // 1 promises that DSImg now stands on the viewed image's row, so the sender can use the
          // dataset directly.
          return LocateViewedRecord(-1) ? 1 : 0;
        default:
          return 0;
      }
    case MsgImgRichiesta:
      switch (w) {
        case 0: {  // the caption of the selected empty slot
          // The cast gives null for no selection and for a layer of another kind, and a slot that
          // already holds an image is refused as well; in these cases the answer is 0 and the
          // sender's buffer is left as it was.
          auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection);
          if (!l || !IsShowFull || !slot || !slot->stItem || !slot->stItem->Empty()) return 0;
          archive::WriteAnswer(reinterpret_cast<void*>(l), 30, slot->stItem->Descrizione);
          return 1;
        }
        case 2:
          if (ImageEnMView->selectedIndex() < 0) return 0;
          // In the status view with a layer selected, the page is redrawn; otherwise the thumbnail
          // and picture are reloaded from the row.
          if (IsShowStatus && FSelection) ActionStatusRidisegnaExecute();
          else RefreshViewedThumb(true);
          return 0;
        case 1: {
          const int i = ImageEnMView->selectedIndex();
          if (i < 0 || !l) return 0;
          // The image's number is written as text; without a selection 0 is returned and nothing
          // is written.
          archive::WriteAnswer(reinterpret_cast<void*>(l), 30, QString::number(ImageEnMView->thumbId(i)));
          return 1;
        }
        case 3:
          if (SelectThumbFromID(int(l))) QApplication::beep();
          return 0;
        case 5:  // one image shown: the PDF commands send it by e-mail instead
          return !IsShowStatus && ImageEnMView->selectedIndex() >= 0 ? 1 : 0;
        case 4: {
          if (!l) return 0;
          // The selected images' files, one on each line in the order of selection. Those for
          // which no file can be had are left out, so the list can be shorter than the selection,
          // or empty with a return of 1.
          QStringList files;
          for (int i : ImageEnMView->selectedIndexesInOrder())
            if (TAddListInfo* r = Strip->ThumbInfo(i)) {
              const QString f = GetThumbImageFile(*r);
              if (!f.isEmpty()) files << f;
            }
          archive::WriteAnswer(reinterpret_cast<void*>(l), 1024, files.join(QLatin1Char('\n')));
          return 1;
        }
        default:
          return 0;
      }
    default:
      return ipc::DefWindowProc(h, msg, w, l);
  }
}

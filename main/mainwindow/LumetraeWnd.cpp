// The main window's creation, showing, painting, closing and destruction.
#include "Commands.h"
#include "LumetraeWnd.h"
#include "programs/ProgramStarter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "DMClt.h"
#include "RecOp.h"
#include "DMMain.h"
#include "Drawing.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "LMCommon.h"
#include "DataSetModel.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

TLumetraeWnd* LumetraeWnd = nullptr;

bool AcquireNoFront = true;

namespace {
const QString kToolbarsKey = QStringLiteral("software\\quor software\\lumetra\\Toolbars");
const QString kMenuVeloceKey = QStringLiteral("\\software\\quor software\\lumetra\\MenuVeloce");
}  // namespace

std::function<bool(const QString&, const QStringList&)> TLumetraeWnd::StartProgram =
    [](const QString& program, const QStringList& args) { return programs::StartProgram(program, args); };

TLumetraeWnd::TLumetraeWnd(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("LumetraeWnd"));
  setWindowTitle(QStringLiteral("Lumetra Zirc"));
  MDIClient = new QMdiArea(this);
  MDIClient->setObjectName(QStringLiteral("MDIClient"));
  MDIClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MDIClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MDIClient);
  resize(1180, 760);
  setWindowState(Qt::WindowMaximized);
  LumetraeWnd = this;  // the commands built below may look for the window
  SetMainFrame(this);

  CreateMenus();
  CreateToolbars();
  CreateStatusBar();
  CreateToolWindows();
  MDIClient->viewport()->installEventFilter(this);

  TimerSibilla = new QTimer(this);
  TimerSibilla->setObjectName(QStringLiteral("TimerSibilla"));
  TimerSibilla->setInterval(60000);
  TimerSibilla->setSingleShot(true);
  connect(TimerSibilla, &QTimer::timeout, this, &TLumetraeWnd::TimerSibillaTimer);
  TimerMenuVeloce = new QTimer(this);
  TimerMenuVeloce->setObjectName(QStringLiteral("TimerMenuVeloce"));
  TimerMenuVeloce->setInterval(300);
  TimerMenuVeloce->setSingleShot(true);
  connect(TimerMenuVeloce, &QTimer::timeout, this, &TLumetraeWnd::TimerMenuVeloceTimer);
  ThreadedTimerSuspedResume = new QTimer(this);
  ThreadedTimerSuspedResume->setObjectName(QStringLiteral("ThreadedTimerSuspedResume"));
  ThreadedTimerSuspedResume->setInterval(15000);
  connect(ThreadedTimerSuspedResume, &QTimer::timeout, this, &TLumetraeWnd::ThreadedTimerSuspedResumeTimer);

  // 1. Toolbar positions; the menu bar always shows.
  RestoreToolbars();
  TBToolbarMenu->setVisible(true);
  if (windowState() & Qt::WindowMinimized) setWindowState(Qt::WindowMaximized);
  // 2. Dropped files; the patient, clinic and accounting menus wait for a document window.
  setAcceptDrops(true);
  SetSubmenuVisible(TBXSubmenuItemPaz, false);
  SetSubmenuVisible(TBXSubmenuItemClinica, false);
  SetSubmenuVisible(TBXSubmenuItemCont, false);
  SetSubmenuVisible(TBXSubmenuItemWinContab, false);
  SetSubmenuVisible(TBXSubmenuImg, false);
  // 3. F1 opens the online manual; Shift+F1 is a different key and is left alone.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, [] { DMClt->Action(cmd::ActionManualiIndice)->trigger(); });
  // 4. Tool windows float; the cloud window stays hidden.
  // 5., 6. Quick list and placement.
  ApplyMenuVeloceSettings();
  PlaceToolWindows();
  // 8. The module toolbar, except in the general-medicine edition.
  TBXToolbar1->setVisible(!DMClt->medicinagenerale);
  // Toolbar captions as the user last chose them (read at unit start).
  for (QToolBar* t : findChildren<QToolBar*>()) ApplyToolbarLabels(ToolbarLabelsOn(), t);

  // Messages whose lParam points into this program (records, texts, memory
  // blocks): another program can never send them.
  for (const unsigned m : {MsgFiglioAttivato, MsgCaricaReport, MsgFiglioDisattivato, MsgImpostaControlliClinica,
                           MsgInserisciImmagine, unsigned(MsgHttpLocaleServiziId), unsigned(MsgEmailDaAgendaId)})
    if (m) ipc::RegisterLocalOnlyMessage(m);
  FWindow = new ipc::Window(QStringLiteral("TLumetraeWnd"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  TDMClt::MainWindowHandle = FWindow->handle();
  SetMainWindowPoster([](unsigned msg, quint64 w, qint64 l) {
    return TDMClt::MainWindowHandle && ipc::PostMessage(TDMClt::MainWindowHandle, msg, w, l);
  });
  UpdateStatusPanels();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(DMClt->IBAn), static_cast<ds::DataSet*>(DMClt->IBCart)}) {
    if (!d) continue;
    connect(d, &ds::DataSet::dataSetChanged, this, &TLumetraeWnd::UpdateStatusIcons);
    connect(d, &ds::DataSet::scrolled, this, &TLumetraeWnd::UpdateStatusIcons);
    connect(d, &ds::DataSet::rowChanged, this, &TLumetraeWnd::UpdateStatusIcons);
  }
  UpdateStatusIcons();
  ConnectPowerEvents();
}

TLumetraeWnd::~TLumetraeWnd() {
  // Helper windows of this program that outlive their owner are asked to close.
  for (const QString& cls : {QStringLiteral("LMRicorrFrm"), QStringLiteral("TLMTwainMain")})
    if (const ipc::HWND h = ipc::FindWindow(cls)) ipc::PostMessage(h, ipc::WM_CLOSE);
  SetMainWindowPoster(nullptr);
  if (TDMClt::MainWindowHandle == FWindow->handle()) TDMClt::MainWindowHandle = 0;
  if (MainFrame() == this) SetMainFrame(nullptr);
  if (LumetraeWnd == this) LumetraeWnd = nullptr;
}

// --- IMainFrame

QWidget* TLumetraeWnd::Component(const char* name) const { return findChild<QWidget*>(QString::fromLatin1(name)); }

void TLumetraeWnd::SetSubmenuVisible(const QString& name, bool visible) {
  SetSubmenuVisible(findChild<QMenu*>(name), visible);
}

QList<QMdiSubWindow*> TLumetraeWnd::DocumentWindows() const {
  return MDIClient->subWindowList(QMdiArea::CreationOrder);
}

QMdiSubWindow* TLumetraeWnd::ActiveDocumentWindow() const { return MDIClient->activeSubWindow(); }

void TLumetraeWnd::SetOperatorPanel(const QString& code) {
  if (QLabel* op = StatusPanel(1)) op->setText(code);
  dxStatusBar1->repaint();
}

void TLumetraeWnd::SetPatientStatusText(const QString& text) {
  if (QLabel* l = StatusPanel(2)) l->setText(text.isEmpty() ? QStringLiteral("Nessun paziente") : text);
}

void TLumetraeWnd::SetSensorItems(const QString& first, const QString& second) {
  TBXItemSensore1->setVisible(!first.isEmpty());
  TBXItemSensore2->setVisible(!second.isEmpty());
  if (!first.isEmpty()) TBXItemSensore1->setText(first);
  if (!second.isEmpty()) TBXItemSensore2->setText(second);
}

quint64 TLumetraeWnd::Handle() const { return FWindow->handle(); }

void TLumetraeWnd::AbilitaLogoutOp(int minutes) {
  if (DMClt) DMClt->AbilitaLogoutOp(minutes);
}

void TLumetraeWnd::RestoreToolbars() {
  settings::UserRegistry reg;
  if (reg.OpenKey(kToolbarsKey, false)) {
    const QByteArray state = reg.ReadBinaryData(QStringLiteral("State"));
    if (!state.isEmpty()) restoreState(state);
  }
}

void TLumetraeWnd::SaveToolbars() {
  try {
    settings::UserRegistry reg;
    if (reg.OpenKey(kToolbarsKey, true)) reg.WriteBinaryData(QStringLiteral("State"), saveState());
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Posizione toolbar non salvata: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("lumetra"));
  }
}

void TLumetraeWnd::ApplyMenuVeloceSettings() {
  settings::UserRegistry reg;
  bool show = true;
  if (reg.OpenKey(kMenuVeloceKey, false)) {
    DMClt->IsMenuVeloce = reg.ReadBool(QStringLiteral("IsMenuVeloce"), true);
    if (!reg.ValueExists(QStringLiteral("Visible")))
      show = DMClt->IsMenuVeloce;
    else
      show = DMClt->IsMenuVeloce && reg.ReadBool(QStringLiteral("Visible"), true);
  } else {
    DMClt->IsMenuVeloce = true;
  }
  TBXToolWindowPazg->setVisible(show);
}

void TLumetraeWnd::PlaceToolWindows() {
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1280, 800);
  QWidget* q = TBXToolWindowPazg;
  // Its designed top lies under the toolbars.
  QPoint at(screen.width() - q->width() - 20, 120 + 30);
  if (at.x() < 0 || at.y() < 0 || at.x() + q->width() > screen.width() || at.y() + q->height() > screen.height())
    at = QPoint(0, 0);
  q->move(screen.topLeft() + at);
  // The cloud window goes under the quick list.
  TBXToolWindowCloud->move(q->x(), q->y() + q->height() + TBXToolbar2->height() + 12);
}

void TLumetraeWnd::LoadBackground() {
  bmpjpg = QImage();
  bitmap = QImage();
  const QDir cur = QDir::current();
  if (cur.exists(QStringLiteral("LMBack.jpg"))) bmpjpg.load(cur.filePath(QStringLiteral("LMBack.jpg")));
  if (bmpjpg.isNull() && cur.exists(QStringLiteral("LMBack.bmp")))
    bitmap.load(cur.filePath(QStringLiteral("LMBack.bmp")));
}

void TLumetraeWnd::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (e->spontaneous()) return;
  static bool shownOnce = false;
  if (!shownOnce) {
    shownOnce = true;
    LoadBackground();
    PaintBackground();
    DMClt->CaricaSensori();
  }
}

void TLumetraeWnd::SchedulePaintBackground() {
  if (FBackgroundPending) return;
  FBackgroundPending = true;
  QTimer::singleShot(0, this, [this] {
    FBackgroundPending = false;
    if (isVisible() && MDIClient->viewport()->size() != FBackgroundSize) PaintBackground();
  });
}

void TLumetraeWnd::PaintBackground() {
  // The document area's background: the picture stretched, else the blue gradient.
  const QSize sz = MDIClient->viewport()->size().expandedTo(QSize(1, 1));
  FBackgroundSize = MDIClient->viewport()->size();
  const bool picture = !bmpjpg.isNull() || !bitmap.isNull();
  // The gradient runs top to bottom, the same in every column: a narrow strip
  // of it, repeated across, paints the same pixels as a full-size picture
  // without filling one (tens of milliseconds at start-up).
  QPixmap bg(picture ? sz : QSize(qMin(sz.width(), 64), sz.height()));
  {
    QPainter p(&bg);
    if (!bmpjpg.isNull())
      p.drawImage(QRect(QPoint(), sz), bmpjpg);
    else if (!bitmap.isNull())
      p.drawImage(QRect(QPoint(), sz), bitmap);
    else
      DrawGradient(p, QRect(QPoint(), bg.size()), QColor(166, 202, 240), true, 255, QColor(0, 0, 128));
  }
  MDIClient->setBackground(QBrush(bg));
}

void TLumetraeWnd::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Status bar: panel 2 takes what the others leave; the height follows the font.
  int others = 0;
  for (int i : {0, 1, 3})
    if (QLabel* l = StatusPanel(i)) others += l->width();
  others = qMax(others, 500);
  if (QLabel* free = StatusPanel(2)) free->setMinimumWidth(qMax(0, dxStatusBar1->width() - others) / 2);
  const int h = int((dxStatusBar1->fontMetrics().height() + 8) * logicalDpiY() / 96.0);
  dxStatusBar1->setFixedHeight(qMax(h, 18));
}

void TLumetraeWnd::UpdateStatusPanels() {
  if (QLabel* op = StatusPanel(1)) op->setText(DMClt->RecOpState().Sigla);
}

bool TLumetraeWnd::eventFilter(QObject* o, QEvent* e) {
  // A hidden window's background is painted when it is first shown (with its
  // picture, loaded then); painting it for the resizes of the construction was
  // a full-size picture thrown away before the window was usable. The resizes
  // of one turn of the loop (showing, laying out) give one paint, at the size
  // they end with, and none when that is the size already painted.
  if (o == MDIClient->viewport() && e->type() == QEvent::Resize && isVisible()) SchedulePaintBackground();
  if (o == TBXToolWindowPazg && e->type() == QEvent::Resize)
    SpTBXComboMenuVeloce->setFixedWidth(qMax(60, TBXToolWindowPazg->width() - 71));
  return QMainWindow::eventFilter(o, e);
}

void TLumetraeWnd::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TLumetraeWnd::closeEvent(QCloseEvent* e) {
  // 1. Signed documents still waiting to be printed: ask before leaving.
  bool ask = false;
  try {
    if (DMClt->IsFirmaModuli && DMClt->IBDatabaseConfig && DMClt->IBDatabaseConfig->connected()) {
      db::Query q(DMClt->IBDatabaseConfig);
      q.setSQL(QStringLiteral("select count(ID_WEBLOG) from weblog where tipo_log in (-2,-3,-4)"));
      ask = q.scalar().toInt() >= 1;
    }
  } catch (...) {
    ask = false;  // any failure here counts as "close"
  }
  // A close asked by the system (logout, service manager) cannot wait for an answer.
  if (ask && !FClosingBySignal && !ui::confirm(QStringLiteral("Attenzione: ci sono documenti firmati dal paziente da stampare. Uscire da "
                                         "Lumetra?"),
                          ui::Button::No)) {
    e->ignore();
    return;
  }
  // 2. Pending edits and the toolbar positions. A save that fails is told: the user
  // stays (and keeps what was typed) unless leaving anyway is chosen.
  try {
    DMClt->Salva(false);
  } catch (const std::exception& ex) {
    const QString why = ds::errorText(ex);
    WriteLogLine(QStringLiteral("Chiusura: salvataggio non riuscito: %1").arg(why), QStringLiteral("lumetra"));
    if (!FClosingBySignal &&
        ui::messageDlg(QStringLiteral("Salvataggio dei dati non riuscito: %1\n\nUscire comunque da Lumetra? Le modifiche non "
                                      "salvate andranno perse.")
                           .arg(why.isEmpty() ? QStringLiteral("errore sconosciuto") : why),
                       ui::Kind::Error, {ui::Button::Yes, ui::Button::No}, ui::Button::No) != ui::Button::Yes) {
      e->ignore();
      return;
    }
  }
  SaveToolbars();
  e->accept();
}

void TLumetraeWnd::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TLumetraeWnd::dropEvent(QDropEvent* e) {
  QStringList files;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  e->acceptProposedAction();
  WMDropFiles(files);
}

void TLumetraeWnd::UpdateStatusIcons() {
  ds::DataSet* an = DMClt->IBAn;
  const bool patient = an && an->active() && !an->isEmpty();
  // Like pictures bound to the patient's fields: with no patient there is nothing
  // to show, whatever the saved toolbar layout says.
  TBXToolbarStato->setVisible(patient);
  if (!patient) return;
  const auto isSet = [](ds::DataSet* d, const char* name) {
    ds::Field* f = d && d->active() && !d->isEmpty() ? d->findField(QString::fromLatin1(name)) : nullptr;
    if (!f || f->isNull()) return false;
    const QString v = f->asString().trimmed();
    return !v.isEmpty() && v != QLatin1String("0");
  };
  const auto light = [](QToolButton* b, bool on) {
    const QIcon base = b->property("baseIcon").value<QIcon>();
    b->setIcon(on ? base : QIcon(base.pixmap(QSize(32, 32), QIcon::Disabled)));
    b->setProperty("lit", on);
  };
  light(DbImgListImage1, isSet(DMClt->IBCart, "DISATTIVA"));
  light(DbImgListImage2, isSet(an, "IN_RICHIAMO"));
  light(DbImgListImage5, isSet(an, "EVIDENZIA"));
  light(DbImgListImagePrivacy, isSet(an, "PRIVACY"));
}

void TLumetraeWnd::PrivacyClick() {
  if (DMClt->CurId() > 0) DMClt->ConfermaPrivacy();
}

/*
 * Builds the stock program's main window, which shows either a home page or one screen at a time
 * inside a host area. Actions are created first and collected in a list whose positions serve as
 * tags; the toolbar menus, the home page tree and the screen factories are all addressed by those
 * numbers. A command on an action reaches OpenWindow or GoHome, and both go through closeScreen,
 * so an open screen can refuse to leave. Print, design and export commands are forwarded to the
 * current screen. Factories must be registered before a screen is opened, and Start must have
 * opened the data modules before the commands that use the database run.
 */
#include "MagazMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CloseSignals.h"
#include "ConfigurazioneDlg.h"
#include "DMClt.h"
#include "DMMag.h"
#include "DatabaseDlg.h"
#include "DatiGenForm.h"
#include "Distinte.h"
#include "StockNavigator.h"
#include "IniFile.h"
#include "LoginOpDlg.h"
#include "MagaFrm.h"
#include "ManualPages.h"
#include "Prompter.h"
#include "Report.h"
#include "ShortCommands.h"
#include "SmallDialogs.h"
#include "StockDataModules.h"
#include "StockPasswords.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace stock {

namespace {
struct WindowEntry {
  const char* action;
  const char* caption;
  const char* hint;
  QKeySequence shortcut;
};
// The position in this table is a contract: entry i gets tag i + 1, which is also its place in
// ActionList and the key of its factory. "Fornitori" stands at position 6, so its tag is 7. Moving
// or inserting an entry shifts the numbers used by the menus and the home page tree in the
// constructor, and by every registered factory.
const WindowEntry kWindows[18] = {
    {"ActionProdotti", "Prodotti", "Introduzione prodotti", QKeySequence(Qt::Key_F3)},
    {"ActionCarichi", "Carichi", "Introduzione carichi prodotti", QKeySequence(Qt::Key_F4)},
    {"ActionScarichi", "Scarichi", "Introduzione scarichi prodotti", QKeySequence(Qt::Key_F5)},
    {"ActionPerdite", "Perdite", "Introduzione perdite prodotti", QKeySequence(Qt::Key_F6)},
    {"ActionRiepCar", "Riepilogo carichi", "Riepiloghi carichi", QKeySequence(Qt::Key_F7)},
    {"ActionRiepScar", "Riepilogo scarichi", "", QKeySequence(Qt::Key_F8)},
    {"ActionFornitori", "Fornitori", "", QKeySequence(Qt::Key_F9)},
    {"ActionRapp", "Rappresentanti", "", QKeySequence(Qt::Key_F10)},
    {"ActionSottoScorta", "Materiali Sotto Scorta", "", QKeySequence(Qt::Key_F11)},
    {"ActionOrdCompil", "Gestione ordini", "", QKeySequence(Qt::Key_F12)},
    {"ActionRiepCat", "Valorizzazione per Cat.Merc.", "", QKeySequence(Qt::SHIFT | Qt::Key_F10)},
    {"ActionChiusuraAnno", "Chiusura annuale", "", QKeySequence(Qt::SHIFT | Qt::Key_F12)},
    {"ActionRiepCarForn", "Riepiloghi per fornitore", "", QKeySequence(Qt::SHIFT | Qt::Key_F11)},
    {"ActionScarDest", "Scarichi per destinatari", "", QKeySequence()},
    {"ActionRiepPerd", "Riepilogo perdite", "", QKeySequence()},
    {"ActionRiepScarTer", "Riepilogo scarichi per terapia", "", QKeySequence()},
    {"ActionScadenza", "Materiali in scadenza", "", QKeySequence()},
    {"ActionStSett", "Riepilogo St Settore", "", QKeySequence()},
};

const QString kMagKey = QStringLiteral("\\Software\\Quor Software\\Lumetra\\Magazzino");

// The map is a local static, built on the first call, so a registration made during static
// initialisation of another source file still finds it constructed.
QHash<int, StockScreenFactory>& factories() {
  static QHash<int, StockScreenFactory> f;
  return f;
}

// Runs a command and turns a std::exception into an error box, because an exception must not
// travel out of a slot into Qt's event loop. Anything thrown that does not derive from
// std::exception passes through.
void guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
}  // namespace

// A second registration for the same tag replaces the first.
void RegisterStockScreen(int tag, StockScreenFactory factory) { factories().insert(tag, std::move(factory)); }
// An unknown tag yields an empty function, which OpenWindow tests before it closes anything.
StockScreenFactory StockScreenFactoryOf(int tag) { return factories().value(tag); }

TMagazMain::TMagazMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MagazMain"));
  setWindowTitle(QStringLiteral("Lumetra Magazzino"));
  QApplication::setApplicationDisplayName(QString());
  resize(1100, 720);
  // Assigned at each construction, so a different opener has to be set after the window exists.
  ManualOpener = [](int page) { OpenManualPage(page); };
  DatiGenForm = new TDatiGenForm(this);
  connect(DatiGenForm, &TDatiGenForm::PeriodChanged, this, &TMagazMain::showPeriod);
  // Choosing a period runs the open screen's query again; on the home page there is no screen and
  // nothing happens.
  connect(DatiGenForm, &TDatiGenForm::PeriodChosen, this, [this] {
    if (m_screen) guarded([this] { m_screen->Avvia(); });
  });

  // Each call appends to ActionList, so the order of the calls decides the positions. "Periodo"
  // must stay first and the screens must follow it directly, or the tags no longer match; actions
  // made after them can be added freely.
  const auto make = [this](const char* name, const QString& caption, const QString& hint = QString(),
                           const QKeySequence& key = QKeySequence()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    // Hints as tool tips only: a status tip would wipe the period from the status bar.
    if (!hint.isEmpty()) a->setToolTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    // Adding the action to the window itself keeps its shortcut working while the menu that holds
    // it is closed.
    addAction(a);
    ActionList << a;
    return a;
  };
  // The action list: "Periodo", then the eighteen screens at the position of their Tag.
  ActionDatiGen = make("ActionDatiGen", QStringLiteral("Periodo"), QStringLiteral("Scelta periodo per i riepiloghi"),
                       QKeySequence(Qt::Key_F2));
  connect(ActionDatiGen, &QAction::triggered, this, [this] {
    DatiGenForm->show();
    DatiGenForm->raise();
  });
  for (int i = 0; i < 18; ++i) {
    const WindowEntry& w = kWindows[i];
    QAction* a = make(w.action, QString::fromUtf8(w.caption), QString::fromUtf8(w.hint), w.shortcut);
    a->setProperty("Tag", i + 1);
    // A checkable action flips its mark before triggered is emitted, so OpenWindow starts with the
    // mark already changed and has to put it back when it does not open the screen.
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { OpenWindow(i); });
  }
  ActionAvvia = make("ActionAvvia", QStringLiteral("Avvia"), QStringLiteral("Riesegui la query"));
  connect(ActionAvvia, &QAction::triggered, this, [this] {
    if (m_screen) guarded([this] { m_screen->Avvia(); });
  });
  ActionPreview = make("ActionPreview", QStringLiteral("Anteprima"), QStringLiteral("Anteprima di stampa"),
                       QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(ActionPreview, &QAction::triggered, this, [this] {
    if (TMagaFrm* w = CurrentStockWindow()) guarded([w] { w->Anteprima(); });
  });
  ActionPrint = make("ActionPrint", QStringLiteral("Stampa"), QString(), QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(ActionPrint, &QAction::triggered, this, [this] {
    if (TMagaFrm* w = CurrentStockWindow()) guarded([w] { w->Stampa(); });
  });
  ActionDesign = make("ActionDesign", QStringLiteral("Design"), QStringLiteral("Personalizza Report"),
                      QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(ActionDesign, &QAction::triggered, this, [this] {
    if (TMagaFrm* w = CurrentStockWindow()) guarded([w] { w->Design(); });
  });
  ActionReportNuovo = make("ActionReportNuovo", QStringLiteral("Nuovo Report"));
  connect(ActionReportNuovo, &QAction::triggered, this, [this] { guarded([this] { NuovoReportExecute(); }); });
  ActionReportDel = make("ActionReportDel", QStringLiteral("Elimina"));
  connect(ActionReportDel, &QAction::triggered, this, [this] { guarded([this] { EliminaReportExecute(); }); });
  ActionReportRename = make("ActionReportRename", QStringLiteral("Rinomina"));
  connect(ActionReportRename, &QAction::triggered, this, [this] { guarded([this] { RinominaReportExecute(); }); });
  ActionReportExportFile = make("ActionReportExportFile", QStringLiteral("Esporta su file"));
  connect(ActionReportExportFile, &QAction::triggered, this, [this] { guarded([this] { EsportaReportExecute(); }); });
  ActionReportImport = make("ActionReportImport", QStringLiteral("Importa da file"));
  connect(ActionReportImport, &QAction::triggered, this, [this] { guarded([this] { ImportaReportExecute(); }); });
  ActionExport = make("ActionExport", QStringLiteral("Esporta"), QStringLiteral("Esporta in formato Excel o Htm"));
  connect(ActionExport, &QAction::triggered, this, [this] {
    if (TMagaFrm* w = CurrentStockWindow()) guarded([w] { w->ExportReport(); });
  });
  ActioNHelp = make("ActioNHelp", QStringLiteral("Guida"), QStringLiteral("Manuale"));
  connect(ActioNHelp, &QAction::triggered, this, [this] {
    if (ManualOpener) ManualOpener(20);
  });
  ActionHome = make("ActionHome", QStringLiteral("Principale"), QStringLiteral("Pagina principale"));
  connect(ActionHome, &QAction::triggered, this, [this] { GoHome(); });
  ActionBack = make("ActionBack", QStringLiteral("Indietro"));
  connect(ActionBack, &QAction::triggered, this, [this] { GoHome(); });
  ActionClose = make("ActionClose", QStringLiteral("Esci"));
  connect(ActionClose, &QAction::triggered, this, &QWidget::close);
  ActionConfig = make("ActionConfig", QStringLiteral("Configurazione"));
  connect(ActionConfig, &QAction::triggered, this, [this] {
    // The screen has to close before the configuration opens; if it refuses, the command ends here
    // and the screen stays.
    if (GoHome()) ConfigurazioneExecute();
  });
  ActionOpenMagaz = make("ActionOpenMagaz", QStringLiteral("Apri file magazzino"));
  connect(ActionOpenMagaz, &QAction::triggered, this, [this] {
    if (GoHome()) ApriFileMagazzinoExecute();
  });
  ActionOpenBreve = make("ActionOpenBreve", QStringLiteral("Apri file breve"));
  connect(ActionOpenBreve, &QAction::triggered, this, [this] {
    if (GoHome()) ApriFileBreveExecute();
  });
  ActionDistinte = make("ActionDistinte", QStringLiteral("Gestione distinte"));
  connect(ActionDistinte, &QAction::triggered, this, [this] {
    // GoHome is tested first, so the open screen is closed even when it then turns out that no
    // database is connected and the dialog is not shown.
    if (!GoHome() || !DMMag() || !DMMag()->IBDatabaseMagaz.connected()) return;
    guarded([this] {
      TDistProdDlg dlg(*DMMag(), this);
      RunStockDialog(dlg);
    });
  });
  ActionTerapia = make("ActionTerapia", QStringLiteral("Scarico da terapie"));
  connect(ActionTerapia, &QAction::triggered, this, [this] {
    if (!GoHome() || !DMMag() || !DMMag()->IBDatabaseMagaz.connected()) return;
    guarded([this] {
      TTerapieDlg dlg(*DMMag(), this);
      RunStockDialog(dlg);
    });
  });

  // Toolbar.
  auto* bar = addToolBar(QStringLiteral("Strumenti"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Takes a tag, not a table index: screen(8) is "Rappresentanti", the entry at index 7, because
  // position 0 of ActionList is "Periodo".
  const auto screen = [this](int tag) { return ActionList.at(tag); };
  bar->addAction(ActionBack);
  bar->addAction(ActionHome);
  auto* operations = new QMenu(QStringLiteral("Operazioni"), this);
  operations->setObjectName(QStringLiteral("MenuOperazioni"));
  auto* input = operations->addMenu(QStringLiteral("Introduzione dati"));
  for (int t : {8, 7, 1, 2, 3, 4}) input->addAction(screen(t));
  auto* summaries = operations->addMenu(QStringLiteral("Riepiloghi"));
  for (int t : {5, 6, 15, 14, 13, 9, 11, 16, 18, 17}) summaries->addAction(screen(t));
  operations->addMenu(QStringLiteral("Ordini"))->addAction(screen(10));
  auto* general = operations->addMenu(QStringLiteral("Operazioni generali"));
  for (QAction* a : {ActionConfig, ActionDistinte, ActionTerapia, ActionOpenMagaz, ActionOpenBreve, screen(12)})
    general->addAction(a);
  const auto menuButton = [bar](QMenu* menu) {
    auto* b = new QToolButton(bar);
    b->setText(menu->title());
    b->setObjectName(menu->objectName() + QStringLiteral("Button"));
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(b);
  };
  menuButton(operations);
  bar->addSeparator();
  bar->addAction(ActionDatiGen);
  bar->addAction(ActionAvvia);
  bar->addSeparator();
  auto* print = new QMenu(QStringLiteral("Stampa"), this);
  print->setObjectName(QStringLiteral("MenuStampa"));
  print->addAction(ActionPreview);
  print->addAction(ActionPrint);
  TBXComboReportL = print->addMenu(QStringLiteral("Report"));
  TBXComboReportL->setObjectName(QStringLiteral("TBXComboReportL"));
  // 0 means that no template is chosen, which keeps the commands that work on a template disabled.
  TBXComboReportL->setProperty("Tag", 0);
  // Connected on the menu rather than on its items, so templates added later by a screen are
  // handled without a connection of their own.
  connect(TBXComboReportL, &QMenu::triggered, this, [this](QAction* a) { guarded([this, a] { TBXComboReportLChange(a); }); });
  auto* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  custom->setObjectName(QStringLiteral("MenuPersonalizzazione"));
  custom->addAction(ActionDesign);
  custom->addSeparator();
  for (QAction* a : {ActionReportNuovo, ActionReportDel, ActionReportRename}) custom->addAction(a);
  custom->addSeparator();
  custom->addAction(ActionReportExportFile);
  custom->addAction(ActionReportImport);
  // Refreshes the states at the moment the menu opens, instead of showing what the last timer tick
  // left.
  connect(print, &QMenu::aboutToShow, this, &TMagazMain::UpdateActions);
  menuButton(print);
  bar->addSeparator();
  bar->addAction(ActionExport);
  bar->addAction(ActioNHelp);
  bar->addSeparator();
  bar->addAction(ActionClose);
  // Screens reach this menu through ReportMenu(), so it must be registered before the first one is
  // opened.
  SetReportMenu(TBXComboReportL);

  // Host area and home page.
  HostArea = new QWidget(this);
  HostArea->setObjectName(QStringLiteral("HostArea"));
  auto* hostLayout = new QVBoxLayout(HostArea);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  HomePage = new QWidget(HostArea);
  HomePage->setObjectName(QStringLiteral("HomePage"));
  auto* title = new QLabel(QStringLiteral("Magazzino"), HomePage);
  title->setObjectName(QStringLiteral("LabelTitle"));
  QFont f = title->font();
  f.setPointSize(f.pointSize() * 2);
  f.setBold(true);
  title->setFont(f);
  dxNavBarRiep = new QTreeWidget(HomePage);
  dxNavBarRiep->setObjectName(QStringLiteral("dxNavBarRiep"));
  dxNavBarRiep->setHeaderHidden(true);
  dxNavBarRiep->setRootIsDecorated(true);
  dxNavBarRiep->setFixedWidth(280);
  // The links are the same action objects as in the toolbar menus, so both places run the same
  // command. The names of the first three groups are also the registry values that hold their
  // expanded state.
  const struct {
    const char* name;
    const char* caption;
    std::vector<QAction*> links;
  } groups[] = {
      {"dxNavBarRiepGroup1", "Inserimento dati", {screen(8), screen(7), screen(1), screen(2), screen(3), screen(4)}},
      {"dxNavBarRiepGroup2",
       "Interrogazioni",
       {screen(5), screen(6), screen(15), screen(14), screen(13), screen(9), screen(11), screen(18), screen(16), screen(17)}},
      {"dxNavBarRiepGroup3", "Ordini", {screen(10)}},
      {"dxNavBarRiepGroup4",
       "Operazioni generali",
       {ActionConfig, ActionDistinte, ActionTerapia, ActionOpenMagaz, ActionOpenBreve, screen(12)}},
  };
  for (int g = 0; g < 4; ++g) {
    auto* item = new QTreeWidgetItem(dxNavBarRiep, {QString::fromUtf8(groups[g].caption)});
    item->setData(0, Qt::UserRole + 1, QString::fromLatin1(groups[g].name));
    QFont gf = item->font(0);
    gf.setBold(true);
    item->setFont(0, gf);
    for (QAction* a : groups[g].links) {
      auto* link = new QTreeWidgetItem(item, {a->text()});
      // The action travels in the item's UserRole data. Group headings leave that role empty, so
      // the cast in the handlers below gives null and a click on a heading triggers nothing.
      link->setData(0, Qt::UserRole, QVariant::fromValue<QObject*>(a));
    }
    item->setExpanded(true);
    NavGroups[size_t(g)] = item;
  }
  connect(dxNavBarRiep, &QTreeWidget::itemActivated, this, [](QTreeWidgetItem* item) {
    if (auto* a = qobject_cast<QAction*>(item->data(0, Qt::UserRole).value<QObject*>())) a->trigger();
  });
  connect(dxNavBarRiep, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
    if (auto* a = qobject_cast<QAction*>(item->data(0, Qt::UserRole).value<QObject*>())) a->trigger();
  });
  {
    settings::UserRegistry reg;
    // A missing key or value leaves the group expanded as set above. The fourth group is neither
    // read here nor written by saveNavGroups, so it starts open each time.
    if (reg.OpenKeyReadOnly(kMagKey))
      for (int g = 0; g < 3; ++g) {
        const QString name = QStringLiteral("dxNavBarRiepGroup%1").arg(g + 1);
        if (reg.ValueExists(name)) NavGroups[size_t(g)]->setExpanded(reg.ReadBool(name));
      }
  }
  auto* homeLayout = new QVBoxLayout(HomePage);
  homeLayout->addWidget(title);
  auto* row = new QHBoxLayout;
  row->addWidget(dxNavBarRiep);
  row->addStretch(1);
  homeLayout->addLayout(row, 1);
  hostLayout->addWidget(HomePage);
  setCentralWidget(HostArea);

  StatusOperatore = new QLabel(this);
  StatusOperatore->setObjectName(QStringLiteral("StatusOperatore"));
  StatusDatabase = new QLabel(this);
  StatusDatabase->setObjectName(QStringLiteral("StatusDatabase"));
  statusBar()->addPermanentWidget(StatusOperatore);
  statusBar()->addPermanentWidget(StatusDatabase);

  // Enabling follows the state; it is re-evaluated after each command and on a timer.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TMagazMain::UpdateActions);
  timer->start(300);
  // This first call comes from the constructor, possibly before Start, which is why UpdateActions
  // checks DMMag() for null.
  UpdateActions();
}

// Covers a window destroyed with a screen still open. The screen is deleted here by hand because
// Qt would otherwise destroy it as a child widget without stopping its print copy or saving its
// state. CloseQuery is not asked, since nothing can be refused any more.
TMagazMain::~TMagazMain() {
  if (m_screen) {
    m_screen->StopAndWait();
    m_screen->SaveState();
    delete m_screen;
  }
}


// The period text stays on the bar's left; a screen with a query hides the two
// panels (the bar's simple mode).
void TMagazMain::showPeriod() { statusBar()->showMessage(DatiGenForm->PeriodText()); }

TMagaFrm* TMagazMain::CurrentScreen() const { return m_screen; }

// Returns true when no screen is left, including when none was open. False means that CloseQuery
// refused, and then nothing has been changed.
bool TMagazMain::closeScreen() {
  if (!m_screen) return true;
  if (!m_screen->CloseQuery()) return false;
  // A print copy runs its rows on this thread: it stops and ends before the screen goes.
  m_screen->StopAndWait();
  TMagaFrm* s = m_screen;
  // Both pointers to the screen are cleared before it is saved and deleted, so code that asks for
  // the current screen from here on gets null and not an object on its way out.
  m_screen = nullptr;
  SetCurrentStockWindow(nullptr);
  s->SaveState();
  delete s;
  return true;
}

// Takes the zero-based table index: index 0 becomes tag 1, "Prodotti". Choosing the screen that is
// already open closes it and builds a new one.
void TMagazMain::OpenWindow(int index) {
  const int tag = index + 1;
  QAction* action = ActionList.value(tag);
  const StockScreenFactory factory = StockScreenFactoryOf(tag);
  // Every window of the table is registered when the program starts (LMMagaz.cpp); a
  // program that registers fewer (a test) stays where it is.
  if (!factory) {
    // Undoes the flip made by the click: the mark stays only if this tag is the screen really
    // shown. With the home page up ITag is -1, so the mark goes off.
    if (action) action->setChecked(ITag == tag);
    return;
  }
  // 1.
  if (!closeScreen()) {
    if (action) action->setChecked(ITag == tag);
    UpdateActions();
    return;
  }
  // 2.-3.
  HomePage->hide();
  TMagaFrm* s = nullptr;
  // m_screen is set only after the factory returns, so a screen whose constructor throws never
  // becomes the current one and the home page comes back. It also means that a screen's
  // constructor cannot count on CurrentStockWindow() being itself.
  try {
    s = factory(HostArea);
  } catch (const std::exception& e) {
    HomePage->show();
    CheckWindowAction(-1);
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  m_screen = s;
  SetCurrentStockWindow(s);
  HostArea->layout()->addWidget(s);
  // 4.-5.
  StatusOperatore->setVisible(!s->IsAvvia);
  StatusDatabase->setVisible(!s->IsAvvia);
  showPeriod();
  s->show();
  setWindowTitle(QStringLiteral("Lumetra Magazzino - ") + s->windowTitle());
  // 6.
  CheckWindowAction(tag);
  // Has to follow show(), because "Avvia" and "Periodo" are enabled only for a visible screen;
  // called earlier, they would stay disabled until the next timer tick.
  UpdateActions();
}

// Moves the check mark to a position of ActionList, with -1 for none. The old mark is cleared
// before the new one is set, so reopening tag 3 while ITag is 3 ends with it checked. setChecked
// does not emit triggered, so this cannot lead back into OpenWindow.
void TMagazMain::CheckWindowAction(int index) {
  if (ITag != -1 && ActionList.value(ITag)) ActionList.at(ITag)->setChecked(false);
  if (index != -1 && ActionList.value(index)) ActionList.at(index)->setChecked(true);
  ITag = index;
}

// Callers use the result as permission to go on: false means that the open screen refused to close
// and is still shown. With no screen open it still refreshes the title, the panels and the
// actions. UpdateStatus makes it depend on the data modules being open.
bool TMagazMain::GoHome() {
  if (!closeScreen()) return false;
  HomePage->show();
  CheckWindowAction(-1);
  setWindowTitle(QStringLiteral("Lumetra Magazzino"));
  showPeriod();
  StatusOperatore->show();
  StatusDatabase->show();
  UpdateStatus();
  UpdateActions();
  return true;
}

// Runs from the 300 ms timer as well as after commands, so it must stay cheap, free of side
// effects and valid in any state, with or without a screen or data module.
void TMagazMain::UpdateActions() {
  TMagaFrm* s = m_screen;
  const bool open = s && s->isVisible();
  ActionAvvia->setEnabled(open);
  ActionDatiGen->setEnabled(open);
  // There are three cases: on the home page the two commands are visible but disabled, on a screen
  // with a query they are visible and enabled, and on a screen without one they are hidden.
  ActionAvvia->setVisible(!s || s->IsAvvia);
  ActionDatiGen->setVisible(!s || s->IsAvvia);
  ActionBack->setEnabled(s != nullptr);
  // Preview and print need a screen that has a report, and the data module's no_stampefr4 flag
  // turns them off for every screen.
  const bool report = s && s->frxReport && !(DMMag() && DMMag()->no_stampefr4);
  ActionPreview->setEnabled(report);
  ActionPrint->setEnabled(report);
  const bool chosen = ReportMenuTag() > 0;
  for (QAction* a : {ActionDesign, ActionReportDel, ActionReportRename, ActionReportExportFile}) a->setEnabled(chosen);
  // A new template needs a screen with a report group, but not a chosen template, so the first one
  // of an empty group can be created.
  ActionReportNuovo->setEnabled(s && !CurrentReportGroup().isEmpty());
  ActionReportImport->setEnabled(chosen);
  ActionExport->setVisible(s && s->IsExport);
}

void TMagazMain::TBXComboReportLChange(QAction* item) {
  QMenu* menu = TBXComboReportL;
  TMagaFrm* w = CurrentStockWindow();
  if (!w || menu->actions().isEmpty() || !item) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    // Runs on every way out. If loading the template throws, unwinding restores the cursor before
    // guarded shows its message box.
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const int count = int(menu->actions().size());
  menu->setProperty("Tag", menu->property("Tag").toInt() > count ? 1 : item->property("Tag").toInt());
  menu->setTitle(item->text());
  item->setChecked(true);
  // Tag counts from 1 and the template index from 0, so Tag 3 loads index 2.
  w->CaricaReportFromMemo(menu->property("Tag").toInt() - 1);
  UpdateActions();
}

// Called only when the window closes normally. The value names and the three-group limit must
// match what the constructor reads; if the key cannot be opened or created, the states are simply
// not kept.
void TMagazMain::saveNavGroups() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kMagKey, true)) return;
  for (int g = 0; g < 3; ++g)
    reg.WriteBool(QStringLiteral("dxNavBarRiepGroup%1").arg(g + 1), NavGroups[size_t(g)]->isExpanded());
}

// "Esci" and the window's own close button both arrive here. The screen is asked first, so a
// refusal leaves the window open with nothing saved or hidden.
void TMagazMain::closeEvent(QCloseEvent* e) {
  if (!closeScreen()) {
    e->ignore();
    return;
  }
  saveNavGroups();
  DatiGenForm->hide();
  QMainWindow::closeEvent(e);
}

// Call once after construction and before the window is used; false means that the program should
// not go on, because the data modules did not open or the operator login was not accepted. The
// modules come first since everything below dereferences them. Without a connected database it
// succeeds and skips the login, as the PWD_OP setting is consulted only when connected.
bool TMagazMain::Start() {
  if (!OpenStockDataModules()) return false;
  DatiGenForm->BindHeadings(&DMClt()->IBIntestazioni);
  showPeriod();
  TDMMag& mag = *DMMag();
  if (mag.IBDatabaseMagaz.connected() && mag.ImpFlag("PWD_OP")) {
    if (!LoginOperator()) return false;
  }
  UpdateStatus();
  return true;
}

// Needs the data modules open. Both panels are emptied when no database is connected, even if an
// operator is still remembered.
void TMagazMain::UpdateStatus() {
  TDMMag& mag = *DMMag();
  const bool open = mag.IBDatabaseMagaz.connected();
  StatusOperatore->setText(open ? CurrentOperator() : QString());
  StatusDatabase->setText(open ? mag.IBDatabaseMagaz.databaseName() : QString());
}

// PWD_OP1 is passed on to the dialog's PasswordVisible, while PWD_OP decided in Start whether to
// ask at all. A set RunLoginDialog takes the place of exec and its result is treated the same way.
// If the dialog is not accepted, the current operator stays as it was.
bool TMagazMain::LoginOperator() {
  TDMClt& clt = *DMClt();
  TLoginOpDlg dlg(clt.IBDSOperatori, this);
  dlg.PasswordVisible(DMMag()->ImpFlag("PWD_OP1"));
  const int r = RunLoginDialog ? RunLoginDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return false;
  // Read from the row on which the operators dataset stands after the dialog, so the dataset must
  // not be moved between the two.
  CurrentOperator() = clt.IBDSOperatori.fieldByName(QStringLiteral("SIGLA")).asString();
  return true;
}

void TMagazMain::ConfigurazioneExecute() {
  TDMMag& mag = *DMMag();
  // The password lives in the settings row of the database, so it can be asked only when that row
  // can be read; with no connection or no row the configuration opens directly. A stored value
  // made of blanks counts as no password, because it is trimmed.
  if (mag.IBDatabaseMagaz.connected() && mag.IBImp.active() && !mag.IBImp.isEmpty()) {
    const QString stored = mag.IBImp.fieldByName(QStringLiteral("PWD_CONFIG")).asString().trimmed();
    if (!stored.isEmpty()) {
      TPasswordDlg pwd(this);
      pwd.Prompt->setText(QStringLiteral("Password configurazione"));
      pwd.ShowConfirm(false);
      if (pwd.Execute() != QDialog::Accepted) return;
      if (!ConfigPasswordMatches(pwd.Password->text(), stored)) {
        ui::showMessage(QStringLiteral("Password errata"));
        return;
      }
    }
  }
  TConfigurazioneDlg dlg(mag, this);
  // Passed on so that a database dialog opened from inside the configuration uses the same runner
  // as this window.
  dlg.RunDatabaseDialog = RunDatabaseDialog;
  if (RunConfigDialog)
    RunConfigDialog(dlg);
  else
    dlg.exec();
  UpdateStatus();
}

void TMagazMain::ApriFileMagazzinoExecute() {
  TDMMag& mag = *DMMag();
  TOpenDatabaseDlg dlg(this);
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  {
    // The block limits the life of the ini object, which goes out of scope before the dialog
    // starts to wait for the user.
    const auto ini = OpenConfigIni();
    dlg.EditUt->setText(ini->ReadString(QStringLiteral("Database Mag"), QStringLiteral("User"), QStringLiteral("SYSDBA")));
    dlg.EditPwd->setText(
        secrets::ReadIni(*ini, QStringLiteral("Database Mag"), QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)));
  }
  QString host, protocol, file;
  DecomposeDatabaseName(mag.IBDatabaseMagaz.databaseName(), host, protocol, file);
  dlg.EditHost->setText(host);
  dlg.EditFile->setText(file);
  // A negative index, for a protocol that is not in the list, becomes 0 and selects the first
  // entry; the same limit is applied when the name is rebuilt below.
  dlg.ComboBoxProt->setCurrentIndex(qMax(0, ProtocolIndex(protocol)));
  const int r = RunDatabaseDialog ? RunDatabaseDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  const QString name = BuildDatabaseName(dlg.EditHost->text().trimmed(), dlg.EditFile->text().trimmed(),
                                         qMax(0, dlg.ProtocolIndex()));
  // A failure to open is reported by guarded and execution goes on, so UpdateStatus shows the
  // connection as it really is afterwards.
  guarded([&] { mag.ApriFileMagazzino(name); });
  UpdateStatus();
}

void TMagazMain::ApriFileBreveExecute() {
  const QString name = DMClt()->ChiediFileBreve();
  // An empty name ends the command before the current database is touched.
  if (name.isEmpty()) return;
  guarded([&] { DMMag()->ApriFileMagazzino(name); });
  UpdateStatus();
}

// Closes the window without waiting for the user to answer open dialogs. They are dismissed first,
// and the close is put off to the next turn of the event loop so that their exec calls can return
// before the window goes. quit is called whatever close() returns. With this as context, the call
// is dropped if the window is destroyed first.
void TMagazMain::CloseQuietly() {
  ui::DismissModalWidgets();
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::quit();
  });
}

}  // namespace stock

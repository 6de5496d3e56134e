/*
 * Builds the main window of the summaries program and steers it: the command list, the menus and
 * toolbar, a start page with the navigation tree, and a client panel holding one summary screen at
 * a time. A click in the menu, or an activated tree item, ends in OpenScreen, which asks the
 * current screen to close, replaces it and records its tag in ITag. Print, export and rerun
 * commands act on m_screen, and UpdateActions enables them from the screen's state on a timer and
 * after changes. The constructor must come first, then SetDatiGenForm, then Start, since Start
 * fills in texts and a period that need both the tree and the period form.
 */
#include "LMRiepMain.h"
#include "MenuButton.h"

#include "Archivia.h"

#include "ManualPages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CloseSignals.h"
#include "DatiGenForm.h"
#include "Ipc.h"
#include "LogFile.h"
#include "Prompter.h"
#include "programs/ProgramStarter.h"
#include "QsLocale.h"
#include "RiepForm.h"
#include "RiepScreens.h"
#include "UserRegistry.h"
#include "WindowFront.h"

// The values under this key are named after the component names in kGroups and hold a boolean,
// expanded or not. Renaming a group there therefore loses its stored state, and the group opens
// expanded again.
const char* const TLMRiepMain::NavBarKey = "Software\\Quor Software\\Lumetra\\RiepContNavBar\\";

namespace {
// Navigation groups: component name, caption, title tag (Localize), summaries.
struct NavGroup {
  // Kept in the tree item and used as the name of the settings value, so it must stay stable and
  // unique.
  const char* name;
  // The caption shown until Localize finds a text for the group; read as UTF-8.
  const char* caption;
  // Position in GroupTitles, not a text number: 0 stands for text 50719, 3 for 50722.
  int titleTag;
  // 'A' shows the group in a patient registry run, any other letter in an accounts run.
  char group;
};
// The order counts: a screen's navGroup is the position here plus one, so navGroup 1 lands in the
// first entry. The loops in buildStartPage and Localize run over exactly five entries and must
// change together with this table.
const NavGroup kGroups[] = {
    {"dxNavBarRiepGroup1", "Sui dati contabili", 0, 'C'},
    {"dxNavBarRiepGroup2", "Sui dati clinici", 1, 'C'},
    {"dxNavBarRiepGroup3", "Movimenti generali", 2, 'C'},
    {"dxNavBarRiepGroup4", "Anagrafiche", 3, 'A'},
    {"dxNavBarRiepGroup5", "Sistema TS", 0, 'C'},
};
// Data roles of the tree items: the screen's tag here, -1 on a group. UserRole + 2 is taken as
// well, by the group's component name.
constexpr int kTagRole = Qt::UserRole;
constexpr int kDescRole = Qt::UserRole + 1;
}  // namespace

// The order of the build steps matters: buildMenus looks up the actions made by
// buildScreenCommands, restoreGroups needs the tree of buildStartPage, and UpdateActions touches
// the template commands and the submenu that buildMenus creates.
TLMRiepMain::TLMRiepMain(const TRiepArgs& args, QWidget* parent) : QMainWindow(parent), m_args(args) {
  setObjectName(QStringLiteral("LMRiepMain"));
  resize(1024, 700);  // where no window manager maximises it
  const QString title = LoadLocalizedString(52104);
  QApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  buildScreenCommands();
  buildMenus();
  buildStartPage();
  StatusPanel = new QLabel(this);
  statusBar()->addWidget(StatusPanel, 1);
  restoreGroups();
  // The window other programs find by name. A show message brings this window to the front, and a
  // close message goes through close(), so closeEvent can still refuse it when the open screen
  // does not agree.
  m_window = new ipc::Window(QStringLiteral("TLMRiepMain"),
                             [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
                               if (m == ipc::WM_SHOWWINDOW) {
                                 ui::BringToFront(this);
                                 return 0;
                               }
                               if (m == ipc::WM_CLOSE) {
                                 close();
                                 return 0;
                               }
                               return ipc::DefWindowProc(h, m, w, l);
                             },
                             this);
  // The enabling of the commands follows the screen, as an action list's update does.
  auto* update = new QTimer(this);
  connect(update, &QTimer::timeout, this, &TLMRiepMain::UpdateActions);
  update->start(300);
  UpdateActions();
}

// The screen goes before the period form, because screens reach that form through TRiepForm.
// m_datiGen is a QPointer, so the delete does nothing if the form is already gone.
TLMRiepMain::~TLMRiepMain() {
  if (m_screen) m_screen->Destroy();
  delete m_screen;
  delete m_datiGen;
}

// Appends to ActionList1, where the position serves as the tag. The first 28 calls must therefore
// be "Periodo" and the screens 1 to 27 in tag order; a command inserted earlier would shift every
// lookup after it.
QAction* TLMRiepMain::addCommand(const QString& name, const QString& caption, const QString& hint) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!hint.isEmpty()) a->setToolTip(hint);
  ActionList1 << a;
  return a;
}

// Stops at 27 even though the list is longer: the positions after that hold commands such as
// "Avvia", which must not be taken for screens.
QAction* TLMRiepMain::ScreenAction(int tag) const {
  return tag >= 0 && tag <= 27 && tag < ActionList1.size() ? ActionList1.at(tag) : nullptr;
}

// Creates the commands in the order ScreenAction relies on: "Periodo" at 0, the screens of the
// table next, then the rest.
void TLMRiepMain::buildScreenCommands() {
  ActionDatiGen = addCommand(QStringLiteral("ActionDatiGen"), QStringLiteral("Periodo"),
                             QStringLiteral("Scelta periodo\r\nGestione file\r\nIntestazioni in stampa"));
  ActionDatiGen->setCheckable(true);
  connect(ActionDatiGen, &QAction::triggered, this, [this] {
    if (!m_datiGen) return;
    // The click has already flipped the check mark by the time this runs. The mark is set again
    // from the form's real visibility, so the two cannot drift apart.
    m_datiGen->setVisible(!m_datiGen->isVisible());
    ActionDatiGen->setChecked(m_datiGen->isVisible());
  });
  // The table has to list the tags 1 to 27 without gaps and in ascending order, since the tag is
  // later used as a position in ActionList1.
  for (const TRiepScreenEntry& e : RiepScreenTable()) {
    QAction* a = addCommand(QString::fromLatin1(e.command), e.caption, e.hint);
    a->setCheckable(true);
    a->setProperty("Tag", e.tag);
    a->setVisible(RiepScreenShown(e.tag, m_args.contab, m_args.anag));
    const int tag = e.tag;
    // A checkable action flips its own mark on a click, even when OpenScreen then changes nothing
    // because the current screen refused to close. Setting all 27 marks from ITag undoes that.
    connect(a, &QAction::triggered, this, [this, tag] {
      OpenScreen(tag);
      // The mark follows the open screen, not the click.
      for (int t = 1; t <= 27; ++t) ScreenAction(t)->setChecked(t == ITag);
    });
  }
  ActionAvvia = addCommand(QStringLiteral("ActionAvvia"), QStringLiteral("Avvia"), QStringLiteral("Riesegui la query"));
  connect(ActionAvvia, &QAction::triggered, this, [this] {
    if (m_screen) m_screen->Avvia();
  });
  ActionPreview = addCommand(QStringLiteral("ActionPreview"), QStringLiteral("Anteprima"), QStringLiteral("Anteprima di stampa"));
  ActionPrint = addCommand(QStringLiteral("ActionPrint"), QStringLiteral("Stampa"));
  ActionPdf = addCommand(QStringLiteral("ActionPdf"), QStringLiteral("Genera Pdf"));
  ActionPdfEmal = addCommand(QStringLiteral("ActionPdfEmal"), QStringLiteral("Pdf via email"));
  ActionDesign = addCommand(QStringLiteral("ActionDesign"), QStringLiteral("Design"), QStringLiteral("Personalizza Report"));
  ActionExport = addCommand(QStringLiteral("ActionExport"), QStringLiteral("Esporta"), QStringLiteral("Esporta in formato Excel o Htm"));
  // Each acts on the current screen; "Genera Pdf" is tag 0, "Pdf via email" tag 1.
  const auto onScreen = [this](QAction* a, void (TRiepForm::*op)()) {
    // Exceptions are caught here because Qt does not support one leaving a slot; the user sees the
    // message and the screen stays open.
    connect(a, &QAction::triggered, this, [this, op] {
      if (!m_screen) return;
      try {
        (m_screen->*op)();
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
  };
  onScreen(ActionPreview, &TRiepForm::Anteprima);
  onScreen(ActionPrint, &TRiepForm::Stampa);
  onScreen(ActionDesign, &TRiepForm::Design);
  onScreen(ActionExport, &TRiepForm::ExportGrid);
  // The tag reaches the screen as the argument of StampaPdf, so one handler serves both commands.
  ActionPdf->setProperty("Tag", 0);
  ActionPdfEmal->setProperty("Tag", 1);
  for (QAction* a : {ActionPdf, ActionPdfEmal})
    connect(a, &QAction::triggered, this, [this, a] {
      if (m_screen) m_screen->StampaPdf(a->property("Tag").toInt());
    });
  ActionHome = addCommand(QStringLiteral("ActionHome"), QStringLiteral("Principale"), QStringLiteral("Pagina principale"));
  connect(ActionHome, &QAction::triggered, this, &TLMRiepMain::ActionHomeExecute);
  ActioNHelp = addCommand(QStringLiteral("ActioNHelp"), QStringLiteral("Guida"), QStringLiteral("Manuale"));
  // The accounting summaries have a manual page of their own.
  connect(ActioNHelp, &QAction::triggered, this, [this] { OpenManualPage(Contab() ? 16 : 15); });
  ActionLumetra = addCommand(QStringLiteral("ActionLumetra"), QStringLiteral("Lumetra"), QStringLiteral("Vai a Lumetra"));
  connect(ActionLumetra, &QAction::triggered, this, &TLMRiepMain::ActionLumetraExecute);
  ActionArchivia = addCommand(QStringLiteral("ActionArchivia"), QStringLiteral("Archivia"),
                              QStringLiteral("Archivia la contabilità\r\nsul file definitivo"));
  connect(ActionArchivia, &QAction::triggered, this, [this] {
    if (m_datiGen) ShowArchiviaDlg(*m_datiGen, this);
  });
  ActionClose = addCommand(QStringLiteral("ActionClose"), QStringLiteral("Esci"));
  connect(ActionClose, &QAction::triggered, this, &QWidget::close);
  for (QAction* a : ActionList1) addAction(a);
}

// Places the actions made before in the menu and on the toolbar, and creates the template
// commands, which come after position 27 in ActionList1 and so leave the screen tags alone.
void TLMRiepMain::buildMenus() {
  auto* riep = new QMenu(QStringLiteral("Riepiloghi"), this);
  riep->setObjectName(QStringLiteral("TBXSubmenuRiepiloghi"));
  // Entries are looked up by tag, so the menu can follow an order of its own that differs from the
  // tags and from the navigation tree.
  auto add = [&](int tag) { riep->addAction(ScreenAction(tag)); };
  for (int tag : {1, 3, 2, 8, 4, 7, 10, 18, 19, 23, 20, 25, 27}) add(tag);
  riep->addSeparator();
  add(9);
  riep->addSeparator();
  for (int tag : {21, 22, 6, 5, 14, 12, 13}) add(tag);
  // An entry of tag 0: the table has no screen for it, and it opens nothing.
  QAction* ster = riep->addAction(QStringLiteral("Registro Sterilizzazioni"));
  ster->setObjectName(QStringLiteral("TBXItemSterilizzazioni"));
  ster->setVisible(m_args.contab);
  connect(ster, &QAction::triggered, this, [this] { OpenScreen(0); });
  add(27);
  riep->addSeparator();
  for (int tag : {15, 16, 17}) add(tag);

  auto* stampa = new QMenu(QStringLiteral("Stampa"), this);
  stampa->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  stampa->addAction(ActionPreview);
  TBXComboReportL = stampa->addMenu(QStringLiteral("Report"));
  TBXComboReportL->setObjectName(QStringLiteral("TBXComboReportL"));
  TBXComboReportL->setProperty("Tag", 0);
  stampa->addAction(ActionPdf);
  stampa->addAction(ActionPdfEmal);
  stampa->addSeparator();
  QMenu* pers = stampa->addMenu(QStringLiteral("Personalizzazione report"));
  pers->setObjectName(QStringLiteral("TBXSubmenuPersonalizza"));
  pers->addAction(ActionDesign);
  // Makes one template command from a member function pointer. UpdateActions runs after success
  // and failure alike, so that deleting the last template, for instance, greys the commands at
  // once instead of at the next timer tick.
  const auto command = [this, pers](const char* name, const char* caption, void (TLMRiepMain::*run)()) {
    QAction* a = addCommand(QString::fromLatin1(name), QString::fromUtf8(caption));
    pers->addAction(a);
    // A refusal or failure is told, and the stored templates stay as they were.
    connect(a, &QAction::triggered, this, [this, run] {
      try {
        (this->*run)();
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
      UpdateActions();
    });
    return a;
  };
  ActionNuovoReport = command("ActionNuovoReport", "Nuovo Report", &TLMRiepMain::NuovoReportExecute);
  ActionEliminaReport = command("ActionEliminaReport", "Elimina", &TLMRiepMain::EliminaReportExecute);
  ActionRinominaReport = command("ActionRinominaReport", "Rinomina", &TLMRiepMain::RinominaReportExecute);
  ActionEsportaReport = command("ActionEsportaReport", "Esporta su file", &TLMRiepMain::EsportaReportExecute);
  ActionImportaReport = command("ActionImportaReport", "Importa da file", &TLMRiepMain::ImportaReportExecute);

  menuBar()->addMenu(riep);
  auto* bar = addToolBar(QStringLiteral("Comandi"));
  bar->setObjectName(QStringLiteral("TBXToolbar1"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(ActionHome);
  ui::AddMenuButton(bar, riep);
  bar->addAction(ActionDatiGen);
  bar->addAction(ActionAvvia);
  // "Stampa" prints the screen's list at a click; its arrow opens the print menu.
  auto* print = new QToolButton(bar);
  print->setObjectName(QStringLiteral("TBXItemStampa"));
  print->setDefaultAction(ActionPrint);
  print->setMenu(stampa);
  print->setPopupMode(QToolButton::MenuButtonPopup);
  print->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(print);
  bar->addAction(ActionExport);
  bar->addAction(ActioNHelp);
  bar->addAction(ActionLumetra);
  bar->addAction(ActionArchivia);
  bar->addAction(ActionClose);
}

// Builds the two pages of the central stack: the start page with the tree and its texts, and the
// empty panel that receives the screens.
void TLMRiepMain::buildStartPage() {
  m_pages = new QStackedWidget(this);
  auto* start = new QWidget(m_pages);
  start->setObjectName(QStringLiteral("PanelStart"));
  dxNavBarRiep = new QTreeWidget(start);
  dxNavBarRiep->setObjectName(QStringLiteral("dxNavBarRiep"));
  dxNavBarRiep->setHeaderHidden(true);
  // Without mouse tracking itemEntered would come only while a button is held down, and the
  // descriptions would not follow the pointer.
  dxNavBarRiep->setMouseTracking(true);
  dxNavBarRiep->setMaximumWidth(320);
  for (int g = 0; g < 5; ++g) {
    auto* group = new QTreeWidgetItem(dxNavBarRiep, {QString::fromUtf8(kGroups[g].caption)});
    group->setData(0, Qt::UserRole + 2, QString::fromLatin1(kGroups[g].name));
    group->setData(0, kTagRole, -1);
    // Hidden rather than left out, so that the position in the tree stays equal to the position in
    // kGroups, as Localize assumes.
    group->setHidden(kGroups[g].group == 'A' ? !m_args.anag : !m_args.contab);
    QFont f = group->font(0);
    f.setBold(true);
    group->setFont(0, f);
    for (const TRiepScreenEntry& e : RiepScreenTable()) {
      // navGroup counts from 1: the first pass, g = 0, takes the screens with navGroup 1. A screen
      // with a value outside 1 to 5 does not appear in the tree.
      if (e.navGroup != g + 1) continue;
      auto* item = new QTreeWidgetItem(group, {e.caption});
      item->setData(0, kTagRole, e.tag);
      item->setData(0, kDescRole, e.navDesc);
    }
  }
  LabelTitolo = new QLabel(QStringLiteral("Riepiloghi"), start);
  LabelTitolo->setObjectName(QStringLiteral("LabelTitolo"));
  QFont tf = LabelTitolo->font();
  tf.setPointSize(tf.pointSize() + 6);
  tf.setBold(true);
  LabelTitolo->setFont(tf);
  LabelDescrizione = new QLabel(start);
  LabelDescrizione->setObjectName(QStringLiteral("LabelDescrizione"));
  LabelDescrizione->setWordWrap(true);
  auto* texts = new QVBoxLayout;
  texts->addWidget(LabelTitolo);
  texts->addWidget(LabelDescrizione);
  texts->addStretch(1);
  auto* l = new QHBoxLayout(start);
  l->addWidget(dxNavBarRiep);
  l->addLayout(texts, 1);
  // Resting on a group changes the title only; the description of the last screen stays.
  connect(dxNavBarRiep, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) {
    if (!item->parent()) {
      LabelTitolo->setText(item->text(0));
      return;
    }
    // The stored number is a position in ItemDescriptions, so 6 shows text 50707. Positions 0 to
    // 3, 6 and 9 get text 50700 added on a line of its own. A position outside the list gives an
    // empty text.
    const int d = item->data(0, kDescRole).toInt();
    QString text = ItemDescriptions.value(d);
    if (d <= 3 || d == 6 || d == 9) text += QStringLiteral("\n") + LoadLocalizedString(50700);
    LabelDescrizione->setText(text);
  });
  connect(dxNavBarRiep, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // The current item can be null, for example when the tree is emptied. For a screen the title
    // is that of its group.
    if (item) LabelTitolo->setText((item->parent() ? item->parent() : item)->text(0));
  });
  connect(dxNavBarRiep, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (item->parent()) OpenScreen(item->data(0, kTagRole).toInt());
  });
  m_client = new QWidget(m_pages);
  m_client->setObjectName(QStringLiteral("PanelClient"));
  auto* cl = new QVBoxLayout(m_client);
  cl->setContentsMargins(0, 0, 0, 0);
  // The start page must be added first: ActionHomeExecute returns to it by index 0.
  m_pages->addWidget(start);
  m_pages->addWidget(m_client);
  setCentralWidget(m_pages);
}

// The key is opened without being created, so a first run finds nothing and shows all groups open.
// A group without a value of its own opens expanded too.
void TLMRiepMain::restoreGroups() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(QString::fromLatin1(NavBarKey), false)) {
    dxNavBarRiep->expandAll();
    return;
  }
  for (int g = 0; g < dxNavBarRiep->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = dxNavBarRiep->topLevelItem(g);
    const QString name = group->data(0, Qt::UserRole + 2).toString();
    group->setExpanded(!reg.ValueExists(name) || reg.ReadBool(name));
  }
}

void TLMRiepMain::saveGroups() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(QString::fromLatin1(NavBarKey), true)) return;
  for (int g = 0; g < dxNavBarRiep->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = dxNavBarRiep->topLevelItem(g);
    // A run may show the accounts groups, the registry group or both. Skipping hidden groups keeps
    // the state stored for them by another kind of run.
    if (group->isHidden()) continue;  // only the groups shown in this run
    reg.WriteBool(group->data(0, Qt::UserRole + 2).toString(), group->isExpanded());
  }
}

// Fills the text lists and renames the groups; the tree must exist. Each list is cleared first, so
// a second call does not double it.
void TLMRiepMain::Localize() {
  GroupTitles.clear();
  for (int n = 50719; n <= 50722; ++n) GroupTitles << LoadLocalizedString(n);
  ItemDescriptions.clear();
  // Texts 50701 to 50718 take the positions 0 to 17, and the four fixed texts after them 18 to 21.
  // The navDesc numbers of the screen table point at these positions, so new texts belong at the
  // end.
  for (int n = 50701; n <= 50718; ++n) ItemDescriptions << LoadLocalizedString(n);
  ItemDescriptions << QStringLiteral("Elenco clienti fornitori conforme al DL 153 04/07/06 (Decreto Bersani)")
                   << QStringLiteral("Studi di settore analitici") << QStringLiteral("Elenco Cartelle cliniche")
                   << QStringLiteral("Analisi Economica");
  MonthNames.clear();
  for (int n = 52154; n <= 52172; ++n) MonthNames << LoadLocalizedString(n);
  for (int g = 0; g < 5; ++g) {
    const QString t = GroupTitles.value(kGroups[g].titleTag);
    // The fifth group keeps its own caption: its titleTag is 0, which would give it the title of
    // the first group. An empty text leaves the built-in caption in place.
    if (!t.isEmpty() && g < 4) dxNavBarRiep->topLevelItem(g)->setText(0, t);
  }
}

// Gives the form and the "Report" submenu to the screens through TRiepForm, so it has to run
// before a screen opens. A newly chosen period reruns the open screen by itself.
void TLMRiepMain::SetDatiGenForm(TDatiGenForm* form) {
  m_datiGen = form;
  TRiepForm::SetTemplateHost(form, TBXComboReportL);
  connect(form, &TDatiGenForm::StatusText, this, &TLMRiepMain::ShowStatusText);
  connect(form, &TDatiGenForm::PeriodChosen, this, [this] {
    if (m_screen) m_screen->Avvia();
  });
  connect(form, &TDatiGenForm::VisibilityChanged, this, [this](bool shown) { ActionDatiGen->setChecked(shown); });
}

void TLMRiepMain::Start() {
  Localize();
  if (m_datiGen) {
    // The due-date schedule starts on the coming week: opened on the 3rd, it covers the 3rd to the
    // 10th. The period is set before the file list is processed and before the screen opens.
    if (m_args.scad) {
      const QDate today = m_datiGen->Today();
      m_datiGen->SetPeriod(today, today.addDays(7));
    }
    m_datiGen->RxCheckListBox1ClickCheck();
  }
  if (m_args.scad) {
    // Triggered like a click, so the menu marks are set as well. The check of ITag afterwards
    // covers the case where the screen did not open, and only then is the query run.
    ScreenAction(8)->trigger();
    if (m_screen && ITag == 8) m_screen->Avvia();
  }
}

void TLMRiepMain::ShowStatusText(const QString& text) { StatusPanel->setText(text); }

// Replaces the current screen by the one of the given tag. Everything that can refuse comes before
// the old screen is destroyed, so a refusal leaves the screen, the title and ITag as they were.
// Opening the tag already shown builds a fresh screen.
void TLMRiepMain::OpenScreen(int tag) {
  const TRiepScreenEntry* e = RiepScreenEntry(tag);
  if (!e || !*e->screenClass) return;  // tag 0 and the empty entry 11 open nothing
  // Every screen of the table is registered when the program starts (LMRiep.cpp); a
  // program that registers fewer (a test) leaves the current screen in place.
  const RiepScreenFactory make = RiepScreenFactoryOf(tag);
  if (!make) return;
  if (m_screen && !m_screen->CloseQuery()) return;
  if (m_screen) m_screen->Destroy();
  delete m_screen;
  // Cleared before the factory runs, so that nothing called meanwhile finds a pointer to the
  // deleted screen.
  m_screen = nullptr;
  m_screen = make(m_client);
  // Turns the form from a window of its own into a plain child that the layout can hold. Changing
  // the flags hides a widget, so show() has to come later.
  m_screen->setWindowFlags(Qt::Widget);
  m_client->layout()->addWidget(m_screen);
  m_pages->setCurrentWidget(m_client);
  m_screen->show();
  setWindowTitle(LoadLocalizedString(52104) + QStringLiteral(" - ") + m_screen->windowTitle());
  // Lets waiting events, such as the first painting, go through before the commands are marked.
  QCoreApplication::processEvents();
  SelectScreenAction(tag);
  UpdateActions();
}

// Moves the mark from the old tag to the new one; -1 means no screen. The old mark is cleared
// first, so passing the same tag twice still ends with it set.
void TLMRiepMain::SelectScreenAction(int tag) {
  if (ITag != -1)
    if (QAction* a = ScreenAction(ITag)) a->setChecked(false);
  if (tag != -1)
    if (QAction* a = ScreenAction(tag)) a->setChecked(true);
  ITag = tag;
}

void TLMRiepMain::ActionHomeExecute() {
  if (m_screen) {
    // A refusal leaves the user on the screen with nothing changed.
    if (!m_screen->CloseQuery()) return;
    m_screen->Destroy();
    delete m_screen;
    m_screen = nullptr;
  }
  m_pages->setCurrentIndex(0);
  setWindowTitle(LoadLocalizedString(52104));
  SelectScreenAction(-1);
  UpdateActions();
}

// If the main program's window is found, it is asked to show itself with the same message this
// window answers in its own handler; otherwise the program is started.
void TLMRiepMain::ActionLumetraExecute() {
  if (const ipc::HWND w = ipc::FindWindow(QStringLiteral("TLumetraeWnd"))) {
    ipc::PostMessage(w, ipc::WM_SHOWWINDOW, 1, 0);
    return;
  }
  // A program that cannot be started is passed over in silence.
  programs::StartProgram(QStringLiteral("LumetraZirc"), {});
}

// Called every 300 ms and after changes, so it only reads state and must stay cheap. With no
// screen the tests stop at the null check and the screen commands are disabled.
void TLMRiepMain::UpdateActions() {
  const bool screen = m_screen != nullptr;
  ActionAvvia->setEnabled(screen && m_screen->isVisible() && m_screen->EnableAvvia);
  const bool report = screen && m_screen->HasReport();
  for (QAction* a : {ActionPreview, ActionPrint, ActionPdf, ActionPdfEmal}) a->setEnabled(report);
  // The template commands need a template; "Nuovo Report" only a report to design.
  const bool templates = report && !TBXComboReportL->actions().isEmpty();
  for (QAction* a : {ActionDesign, ActionEliminaReport, ActionRinominaReport, ActionEsportaReport, ActionImportaReport})
    a->setEnabled(templates);
  ActionNuovoReport->setEnabled(report);
  TBXComboReportL->setEnabled(templates);
  ActionExport->setEnabled(screen && m_screen->HasExportGrid());
  // Archiving is offered only on the screens 1, 2 and 9; on the start page ITag is -1, which
  // disables it.
  ActionArchivia->setEnabled(ITag == 1 || ITag == 2 || ITag == 9);
  if (m_datiGen) ActionDatiGen->setChecked(m_datiGen->isVisible());
}

void TLMRiepMain::CloseQuietly() {
  ui::DismissModalWidgets();
  // The zero timer delays the close until the event loop is reached again, which lets the dialogs
  // just dismissed return from their own loops first.
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::quit();
  });
}

// The screen is asked before anything is saved, so a refused close has no side effects. The screen
// itself is deleted in the destructor, not here.
void TLMRiepMain::closeEvent(QCloseEvent* e) {
  if (m_screen && !m_screen->CloseQuery()) {
    e->ignore();
    return;
  }
  saveGroups();
  if (m_datiGen) m_datiGen->close();
  e->accept();
}

// Stored layouts of the chart window and its window styles.
#include <QAction>
#include <QCursor>
#include <QActionGroup>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "ColumnChooser.h"
#include "EsteticaDlg.h"
#include "EsteticaImpTabsDlg.h"
#include "IniFile.h"
#include "LayoutMan.h"
#include "Prompter.h"
#include "RegistryTree.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

namespace {

const QString kLumetra = QStringLiteral("\\software\\quor software\\lumetra");
const QString kEstetica = QStringLiteral("\\software\\quor software\\lumetra\\estetica");
// Both stored states use this same value name; what tells them apart is the key, kEstetica plus
// "\dock" or "\grid".
const QString kLayoutValue = QStringLiteral("Layout");

// An empty result stands both for a key that cannot be opened and for data that UnwrapState
// refuses, so callers need only test isEmpty() and keep the layout they have.
QByteArray readState(const QString& key) {
  settings::UserRegistry reg;
  if (!reg.OpenKey(key, false)) return {};
  QByteArray state;
  if (!TLayoutManager::UnwrapState(reg.ReadBinaryData(kLayoutValue), state)) return {};
  return state;
}

void writeState(const QString& key, const QByteArray& state) {
  settings::UserRegistry reg;
  if (reg.OpenKey(key, true)) reg.WriteBinaryData(kLayoutValue, TLayoutManager::WrapState(state));
}

// QWidget::setStyle does not reach child widgets, so each existing descendant is set one by one.
// Widgets created later are not covered until this runs again.
void applyStyle(QWidget* root, QStyle* style) {
  root->setStyle(style);
  for (QWidget* w : root->findChildren<QWidget*>()) w->setStyle(style);
}

// The index is a position in QStyleFactory::keys(), and that position is what the registry stores.
// An index outside the list, such as the -1 used for no choice, gives null, and callers then leave
// the style alone.
QStyle* moduleStyle(int index) {
  const QStringList keys = QStyleFactory::keys();
  if (index < 0 || index >= keys.size()) return nullptr;
  // One style object per key for the run, shared by the module's windows.
  static QHash<QString, QStyle*> styles;
  // operator[] adds a null entry for a new key, and the reference lets the created style fill that
  // slot directly. Widgets do not own the style set on them, so these objects must outlive every
  // window using them.
  QStyle*& s = styles[keys[index]];
  if (!s) s = QStyleFactory::create(keys[index]);
  return s;
}

void purpleButtons(QWidget* panel) {
  for (QToolButton* b : panel->findChildren<QToolButton*>()) b->setStyleSheet(QStringLiteral("color: purple"));
}

}  // namespace

// Once Splitter5 exists its "Tag" property is the value that counts; FLayoutCode serves only
// before that. The setter writes both, so the two agree when the splitter is there.
int TCartelleEstetica::LayoutCode() const { return Splitter5 ? Splitter5->property("Tag").toInt() : FLayoutCode; }
void TCartelleEstetica::SetLayoutCode(int code) {
  FLayoutCode = code;
  if (Splitter5) Splitter5->setProperty("Tag", code);
}

// Builds the window menu, then applies the stored layouts. The therapy docks, the image dock, the
// machine panel and the tree must already exist: they are used without null checks, and a restored
// state can only place docks that are present.
void TCartelleEstetica::BuildWindowMenu() {
  PopupMenuFin = new QMenu(QStringLiteral("Finestre"), this);
  PopupMenuFin->setObjectName(QStringLiteral("PopupMenuFin"));
  QAction* save = PopupMenuFin->addAction(QStringLiteral("Salva Finestre"), this, [this] { SalvaFinestre(); });
  save->setObjectName(QStringLiteral("ActionVisualizzazioneSalva"));
  save->setToolTip(QStringLiteral("Salva la posizione delle finestre delle terapie"));
  QAction* restore = PopupMenuFin->addAction(QStringLiteral("Ripristina Finestre"), this, [this] { RipristinaFinestre(); });
  restore->setObjectName(QStringLiteral("ActionVisualizzazioneRestore"));
  restore->setToolTip(QStringLiteral("Ripristina la posizione iniziale delle finestre delle terapie"));
  QMenu* view = PopupMenuFin->addMenu(QStringLiteral("Visualizza"));
  for (const char* dock : {"DockDaFare", "DockEffettuate"}) {
    QDockWidget* d = DockTerapie->findChild<QDockWidget*>(QString::fromLatin1(dock));
    QAction* a = view->addAction(d->windowTitle(), this, [d] { d->setVisible(!d->isVisible()); });
    // Character 4 is the first one after "Dock": 'D' in "DockDaFare" gives Terapie1, 'E' in
    // "DockEffettuate" gives Terapie2.
    a->setObjectName(QString::fromLatin1(dock[4] == 'D' ? "Terapie1" : "Terapie2"));
    a->setCheckable(true);
    a->setProperty("Pannello", QVariant::fromValue<QObject*>(d));
  }
  QAction* images = view->addAction(QStringLiteral("Immagini"), this, [this] {
    // isVisibleTo asks whether the dock would show if DockTerapie did, so the toggle also works
    // while the whole area is hidden, for example behind another tab.
    DockImmagini->setVisible(!DockImmagini->isVisibleTo(DockTerapie));
    RiempiStrip();
  });
  images->setObjectName(QStringLiteral("Immagini1"));
  images->setCheckable(true);
  images->setProperty("Pannello", QVariant::fromValue<QObject*>(DockImmagini));
  QAction* machines = view->addAction(QStringLiteral("Pannello Macchine"), this, [this] { PannelloMacchine(); });
  machines->setObjectName(QStringLiteral("PannelloMacchine1"));
  machines->setCheckable(true);
  machines->setProperty("Pannello", QVariant::fromValue<QObject*>(AdvPanelElettro));
  // Each entry is checked when its panel shows.
  connect(view, &QMenu::aboutToShow, this, [this, view] {
    // A dock can also be closed without this menu, so the check marks are worked out from the
    // panels each time it opens. Visibility is taken relative to DockTerapie, except for the
    // machine panel, which is measured against its own parent.
    for (QAction* a : view->actions())
      if (auto* panel = qobject_cast<QWidget*>(a->property("Pannello").value<QObject*>()))
        a->setChecked(panel->isVisibleTo(panel == AdvPanelElettro ? panel->parentWidget() : DockTerapie));
  });
  QMenu* grid = PopupMenuFin->addMenu(QStringLiteral("Griglia"));
  grid->addAction(QStringLiteral("Ripristina defalut"), this, [this] { RipristinaGriglia(); })
      ->setObjectName(QStringLiteral("Ripstinadefalut1"));
  grid->addAction(QStringLiteral("Personalizza campi"), this, [this] {
        ui::ShowColumnChooser(cxDBTreeListClin->header(), QCursor::pos(), this);
      })->setObjectName(QStringLiteral("Personalizzacampi1"));
  // The tree's own right-click menu is its "Griglia".
  cxDBTreeListClin->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxDBTreeListClin->header(), &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& p) { grid->popup(cxDBTreeListClin->header()->mapToGlobal(p)); });

  // From here on the stored state is applied. An empty state is skipped, leaving the layout as
  // built, and the machine panel changes only if PannReg has been written before.
  if (auto* b = AdvPanel1->findChild<QToolButton*>(QStringLiteral("BtnFinestre"))) b->setMenu(PopupMenuFin);
  // 5. (creation) Dock and tree layouts, and the machine panel as stored.
  if (const QByteArray dock = readState(kEstetica + QStringLiteral("\\dock")); !dock.isEmpty()) DockTerapie->restoreState(dock);
  if (const QByteArray tree = readState(kEstetica + QStringLiteral("\\grid")); !tree.isEmpty())
    cxDBTreeListClin->header()->restoreState(tree);
  settings::UserRegistry reg;
  if (reg.OpenKey(kEstetica, false) && reg.ValueExists(QStringLiteral("PannReg")))
    AdvPanelElettro->setVisible(reg.ReadBool(QStringLiteral("PannReg")));
}

// Stores the tree header's state, such as column widths, order and hidden columns, under the key
// that BuildWindowMenu reads back.
void TCartelleEstetica::SalvaGriglia() {
  writeState(kEstetica + QStringLiteral("\\grid"), cxDBTreeListClin->header()->saveState());
}

void TCartelleEstetica::SalvaFinestre() { writeState(kEstetica + QStringLiteral("\\dock"), DockTerapie->saveState()); }

// Deletes the stored dock state without touching the docks on screen. That state is read only
// while the menu is built, hence the message asking to reopen the window; it appears only when the
// deletion returns 0.
void TCartelleEstetica::RipristinaFinestre() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kEstetica, false)) {
    ui::showMessage(QStringLiteral("Memorizzazione finestre non presente sul registry"));
    return;
  }
  if (settings::DeleteRegistryTree(kEstetica, QStringLiteral("dock")) == 0)
    ui::showMessage(QStringLiteral("Riavviare la finestra per rendere operativa la variazione"));
}

void TCartelleEstetica::RipristinaGriglia() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kEstetica, false)) {
    ui::showMessage(QStringLiteral("Memorizzazione finestre non presente sul registry"));
    return;
  }
  if (settings::DeleteRegistryTree(kEstetica, QStringLiteral("grid")) == 0)
    ui::showMessage(QStringLiteral("Riavviare la finestra per rendere operativa la variazione"));
  // Reached whether or not the deletion returned 0, but not when the registry key could not be
  // opened.
  IsRestoringDefault = true;
}

// isHidden reflects the panel's own flag, not whether a parent happens to be hidden, so the toggle
// and the stored value stay right even when the panel is off screen. A hidden panel becomes shown,
// isHidden turns false and PannReg is stored as true.
void TCartelleEstetica::PannelloMacchine() {
  AdvPanelElettro->setVisible(AdvPanelElettro->isHidden());
  settings::UserRegistry reg;
  if (reg.OpenKey(kEstetica, true)) reg.WriteBool(QStringLiteral("PannReg"), !AdvPanelElettro->isHidden());
}

// Applies the stored style, then fills the menu with one entry per available style. With nothing
// stored, current stays -1, so no style is applied and no entry is checked; a stored number beyond
// the list ends the same way.
void TCartelleEstetica::CaricaStili() {
  settings::UserRegistry reg;
  int current = -1;
  if (reg.OpenKey(kLumetra, false) && reg.ValueExists(QStringLiteral("tmsstyle"))) {
    current = reg.ReadInteger(QStringLiteral("tmsstyle"), -1);
    if (QStyle* s = moduleStyle(current)) applyStyle(this, s);
  }
  MenuStili->clear();
  // The group makes the entries exclusive, so checking one unchecks the one before.
  auto* group = new QActionGroup(MenuStili);
  const QStringList keys = QStyleFactory::keys();
  for (int i = 0; i < keys.size(); ++i) {
    QAction* a = MenuStili->addAction(keys[i]);
    a->setCheckable(true);
    a->setChecked(i == current);
    a->setData(i);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { StileClick(i); });
  }
  // Comes after the style has been applied, as in StileClick, so the machine panel's buttons get
  // their purple text again on top of it.
  purpleButtons(AdvPanelElettro);
}

void TCartelleEstetica::StileClick(int index) {
  if (QStyle* s = moduleStyle(index)) applyStyle(this, s);
  // The list takes its palette from the pager, so it must be set after the new style has reached
  // the pager.
  ListBoxModifiche->setPalette(AdvOfficePager->palette());
  settings::UserRegistry reg;
  if (reg.OpenKey(kLumetra, true)) reg.WriteInteger(QStringLiteral("tmsstyle"), index);
  purpleButtons(AdvPanelElettro);
}

namespace {
// Takes a snapshot of the window in the form the ini functions use. QList::value gives 0 for a
// missing splitter pane, so a splitter with fewer panes is read without failing.
estetica::TEsteticaLayout currentLayout(const TCartelleEstetica& w) {
  estetica::TEsteticaLayout l;
  const QList<int> panel = w.cxSplitter1->sizes();
  l.cxDBImage1Width = panel.value(0);
  l.DBRichEdit1 = panel.value(1);
  l.cxDBImage1Left = w.cxDBImage1->contentsMargins().left();
  l.PanelDatiPaz = w.Splitter5->sizes().value(1);
  // Despite its name, this field carries the pager's "TabWidth" property, the same value
  // SetTabWidth writes; it is 0 while the property has not been set.
  l.AdvOfficePagerHeight = w.AdvOfficePager->property("TabWidth").toInt();
  for (int i = 0; i < 12; ++i) l.captions << w.AdvOfficePager->tabText(i);
  return l;
}
}  // namespace

// The stylesheet swaps the two measures: TabHeight becomes the CSS width and the given width the
// CSS height. With TabHeight 30 and width 120 the tabs get "width: 30px; height: 120px". The
// property is updated too, because the layout code reads the value back from there.
void SetTabWidth(TCartelleEstetica& w, int width) {
  w.AdvOfficePager->setProperty("TabWidth", width);
  w.AdvOfficePager->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: %2px; }")
                                      .arg(w.AdvOfficePager->property("TabHeight").toInt())
                                      .arg(width));
}

// The window's present layout is passed in along with the ini file, then compared with the result,
// so splitters and tabs are resized only where a value differs. The estetica:: prefix is required,
// since the plain name would find this member function.
void TCartelleEstetica::CaricaLayout() {
  settings::IniFile ini(UserIniPath(QStringLiteral("Setup")));
  const estetica::TEsteticaLayout now = currentLayout(*this);
  const estetica::TEsteticaLayout l = estetica::CaricaLayout(ini, now);
  if (l.DBRichEdit1 != now.DBRichEdit1 || l.cxDBImage1Width != now.cxDBImage1Width) {
    QList<int> sizes = cxSplitter1->sizes();
    if (sizes.size() >= 2) {
      // Only the first two panes are replaced; the rest keep their current sizes, because setSizes
      // expects the whole list.
      sizes[0] = l.cxDBImage1Width;
      sizes[1] = l.DBRichEdit1;
      cxSplitter1->setSizes(sizes);
    }
  }
  cxDBImage1->setContentsMargins(l.cxDBImage1Left, 0, 0, 0);
  if (l.PanelDatiPaz != now.PanelDatiPaz) {
    QList<int> sizes = Splitter5->sizes();
    if (sizes.size() >= 2) {
      sizes[1] = l.PanelDatiPaz;
      Splitter5->setSizes(sizes);
    }
  }
  // A size of 0 or less is ignored, so the tabs are never collapsed by a missing value.
  if (l.AdvOfficePagerHeight > 0 && l.AdvOfficePagerHeight != now.AdvOfficePagerHeight)
    SetTabWidth(*this, l.AdvOfficePagerHeight);
  for (int i = 0; i < 12 && i < l.captions.size(); ++i) AdvOfficePager->setTabText(i, l.captions[i]);
  FLayoutAtStart = l;
  // Applying the stored layout is not a user change, so the code goes back to LayoutNone once
  // everything is in place.
  SetLayoutCode(estetica::LayoutNone);
}

// Writes only for a code from LayoutPanels to LayoutNames. The layout is read from the window at
// this moment, and the code is passed on with it to estetica::SalvaLayout.
void TCartelleEstetica::SalvaLayout() {
  const int code = LayoutCode();
  if (code < estetica::LayoutPanels || code > estetica::LayoutNames) return;
  settings::IniFile ini(UserIniPath(QStringLiteral("Setup")));
  estetica::SalvaLayout(ini, code, currentLayout(*this));
}

// The dialog works on the live pager and can resize its tabs through the callback. If it is not
// accepted and the width differs from dlg.TabSize(), that size is applied again. The new layout
// code depends on the outcome, the dialog's reset tag and the code held so far.
void TCartelleEstetica::NomiPagine() {
  TEsteticaImpTabsDlg dlg(this);
  dlg.SetPager(AdvOfficePager, [this](int w) { SetTabWidth(*this, w); });
  const bool ok = dlg.exec() == QDialog::Accepted;
  if (!ok && dlg.TabSize() != AdvOfficePager->property("TabWidth").toInt()) SetTabWidth(*this, dlg.TabSize());
  SetLayoutCode(estetica::LayoutCodeAfterNames(ok, dlg.ResetTag(), LayoutCode()));
}

// Body measures of the chart: the exit handlers of the measured fields, the
// weight measurements with their list and chart, the skin-fold grid, the
// phototype picker, the metabolic kcal and the arm muscle area. The formulas
// are EsteticaMisure's; this file binds them to the fields.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "EsteticaCorpoWidgets.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaMisure.h"
#include "EsteticaRecord.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "PatientRules.h"
#include "PriceList.h"
#include "Prompter.h"
#include "SqlDataSet.h"

using namespace estetica;

namespace {

QDateTime now() { return QDateTime::currentDateTime(); }

// A handler's failure (a measure that is no number) is shown; nothing else happens.
void esegui(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Runs the enter and exit handlers of the fields, as focus moves between the
// window's controls (not when another window or a pop-up takes the focus).
class TFocusHandlers : public QObject {
public:
  using QObject::QObject;
  // Both tables are keyed by the widget and hold one handler for it, so a second insert for the
  // same widget replaces the first. BuildMisure fills them. The filter must also be installed on
  // the widget, or its entry here is never reached.
  QHash<QObject*, std::function<void()>> exits, enters;
  // The result is false on every path, so the widget still handles the focus event itself after
  // the handler has run. Controls without an entry in the table pass straight through.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason) return false;
    const auto& table = e->type() == QEvent::FocusIn ? enters : exits;
    if (const auto it = table.constFind(o); it != table.constEnd()) esegui(*it);
    return false;
  }
};

QString didascalia(const QLineEdit* e) {
  if (auto* l = qobject_cast<const TLabeledEdit*>(e)) return l->EditLabel->text();
  return e->objectName();
}

// The number of a field: its first "." becomes "," in the field and the text is
// read. Text that is no number is refused naming the field and stays as typed.
double numero(QLineEdit* e) {
  // The number is read from the text as typed, and the field is rewritten only after that has
  // succeeded, so refused text is left untouched. The rewrite is skipped when nothing changes,
  // which avoids a needless textChanged signal.
  const auto v = LeggiNumero(e->text());
  if (!v)
    throw lm::Error(QStringLiteral("Il campo \"%1\" non contiene un numero: \"%2\".").arg(didascalia(e), e->text()));
  const QString t = PuntoInVirgola(e->text());
  if (t != e->text()) e->setText(t);
  return *v;
}

void puntoInVirgola(QLineEdit* e) {
  const QString t = PuntoInVirgola(e->text());
  if (t != e->text()) e->setText(t);
}

// The shared validation: the field left, when it is one of the handler's own,
// must hold a number other than 0.
bool valido(const QWidget* sender, std::initializer_list<QLineEdit*> own) {
  // A sender outside the list passes unchecked: CalcoloABMI called with a combo box goes on and
  // reads its edits later through numero. For a listed field, empty text or "0" gives false
  // without a message, while text that is no number throws from numero.
  for (QLineEdit* e : own)
    if (sender == e) return !e->text().isEmpty() && numero(e) != 0;
  return true;
}

// The ideal weight's column has a look of its own.
class TPesoIdealeDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override {
    // The base call fills the option from the model and must come first, otherwise it would
    // overwrite the bold font and the background set after it.
    QStyledItemDelegate::initStyleOption(o, i);
    o->font.setBold(true);
    o->backgroundBrush = QColor(255, 250, 205);
  }
};

// The six phototypes, drawn: a skin tone with its number.
QIcon fototipo(int n) {
  // n must lie between 1 and 6, since it indexes both tables as n - 1. For example n = 4 takes the
  // fourth tone (190, 138, 92) and "IV", and is the first to be written in white, because the
  // tones darken as n grows.
  static const QRgb tones[6] = {qRgb(255, 228, 210), qRgb(241, 200, 165), qRgb(224, 176, 134),
                                qRgb(190, 138, 92),  qRgb(140, 96, 60),   qRgb(82, 54, 36)};
  static const char* const roman[6] = {"I", "II", "III", "IV", "V", "VI"};
  QPixmap pic(180, 130);
  pic.fill(QColor(tones[n - 1]));
  QPainter p(&pic);
  p.setPen(n <= 3 ? Qt::black : Qt::white);
  QFont f = p.font();
  f.setPointSize(20);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pic.rect(), Qt::AlignCenter, QStringLiteral("Fototipo %1").arg(QString::fromLatin1(roman[n - 1])));
  return QIcon(pic);
}

}  // namespace

// The clock of this window, held as a pointer so that another function can be put in its place.
// The age, the stamp of a weight measurement and the date of a new skin-fold row are all taken
// through it; read the time here the same way to keep them consistent.
QDateTime (*TCartelleEstetica::Adesso)() = now;

QLineEdit* TCartelleEstetica::CercaCampo(const char* name) const {
  const QString key = QString::fromLatin1(name);
  // A remembered edit is used only while the entry is not null and the widget still carries the
  // name asked for; otherwise the children are searched again and the entry renewed. A name that
  // is not found gives null and is not remembered, so an edit built later can still be found.
  if (const auto it = FCampiPerNome.constFind(key); it != FCampiPerNome.cend() && *it && (*it)->objectName() == key) return *it;
  QLineEdit* e = findChild<QLineEdit*>(key);
  if (e) FCampiPerNome.insert(key, e);
  return e;
}

QLineEdit* TCartelleEstetica::Campo(const char* name) const {
  // Use this lookup when the field's text is to be read or changed directly, and CercaCampo with
  // TestoCampo when a panel still waiting for its values should stay unfilled. The const_cast
  // below is there because filling a panel changes the window, even for a caller that only reads.
  QLineEdit* e = CercaCampo(name);
  // Read or written by code: its panel first takes the loaded values.
  if (const int i = e ? PannelloDi(e) : -1; i >= 0 && FPannelloInAttesa[size_t(i)])
    const_cast<TCartelleEstetica*>(this)->RiempiPannello(size_t(i));
  return e;
}

bool TCartelleEstetica::Femmina() const {
  // No patient, no SESSO field or any value other than "F" all answer false, so the formulas then
  // take the branch that is not female. The value is trimmed before comparing, so padding blanks
  // do not matter.
  if (!DSAN || !DSAN->active() || DSAN->isEmpty()) return false;
  const ds::Field* f = DSAN->findField(QStringLiteral("SESSO"));
  return f && f->asString().trimmed() == QLatin1String("F");
}

int TCartelleEstetica::CalcolaEta() const {
  // 0 stands for an unknown age: no patient, no birth date field or a null date. Callers pass it
  // on to the formulas as it is. The namespace is written out in the last line because the member
  // of the same name would otherwise hide the free function.
  if (!DSAN || !DSAN->active() || DSAN->isEmpty()) return 0;
  const ds::Field* f = DSAN->findField(QStringLiteral("DATA_DI_NASCITA"));
  if (!f || f->isNull()) return 0;
  return estetica::CalcolaEta(f->asDate(), Adesso().date(), ShortDateHasTwoDigitYears());
}

void TCartelleEstetica::BuildMisure() {
  // The edits, combo boxes, pages and the two data sets must exist before this runs, because they
  // are looked up by name or used directly without a null check. The filter object belongs to the
  // window and lives as long as it does.
  auto* focus = new TFocusHandlers(this);
  auto onExit = [focus](QWidget* w, std::function<void()> fn) {
    w->installEventFilter(focus);
    focus->exits.insert(w, std::move(fn));
  };
  // Gambe: the Windsor index.
  for (const char* n : {"LabeledEditPATib", "LabeledEditPAOm"}) {
    QLineEdit* e = Campo(n);
    onExit(e, [this, e] { LabeledEditPATibExit(e); });
  }
  // Corpo: BMI, golden section, habitus, ABMI, RVF, AMA.
  for (const char* n : {"LabeledPeso", "LabeledAltezza"}) {
    QLineEdit* e = Campo(n);
    onExit(e, [this, e] { LabeledBMIExit(e); });
  }
  QLineEdit* peso = Campo("LabeledPeso");
  // The loop above has already installed the filter on this field, so only the table entry is
  // added. The enter handler keeps the text that LabeledBMIExit later compares with to recognise a
  // new weight.
  focus->enters.insert(peso, [this, peso] { LabeledPesoEnter(peso); });
  for (const char* n : {"LabeledBiomerale", "LabeledBitrocanterico"}) {
    QLineEdit* e = Campo(n);
    onExit(e, [this, e] { calcoloHabitusExit(e); });
  }
  for (const char* n : {"LabeledOmbelico", "LabeledAurea"}) {
    QLineEdit* e = Campo(n);
    onExit(e, [this, e] { CalcoloABMI(e); });
  }
  for (const char* n : {"ComboHABITUS", "ComboTrcDX", "ComboTrcSX", "ComboGinDX", "ComboGinSX", "ComboMallDX", "ComboMallSX"}) {
    auto* c = findChild<QComboBox*>(QString::fromLatin1(n));
    // The activated signal comes from a choice made by the user, not from setCurrentIndex. Filling
    // a combo box by code therefore computes nothing, and code that wants the ABMI must call
    // CalcoloABMI itself, as calcoloHabitusExit does.
    connect(c, &QComboBox::activated, this, [this, c] { esegui([this, c] { CalcoloABMI(c); }); });
  }
  for (const char* n : {"LabeledVita", "LabeledFianchi"}) {
    QLineEdit* e = Campo(n);
    onExit(e, [this, e] { calcoloRVFExit(e); });
  }
  for (const char* n : {"LabeledEditMac", "LabeledEditPB", "LabeledEditPT"}) onExit(Campo(n), [this] { CalcolaAMA(); });
  Campo("LabeledEditAMA")->setToolTip(QStringLiteral("Valori normali\r\nDonne tra 30 e 35 cm2\r\nUomini tra 60 e 68 cm2"));

  QWidget* box = listPanelClinica[4].box();
  MShapeBMI = new TShape(box);
  MShapeBMI->setObjectName(QStringLiteral("MShapeBMI"));
  MShapeBMI->setGeometry(565, 125, 21, 21);
  ShapeAMA = new TShape(box);
  ShapeAMA->setObjectName(QStringLiteral("ShapeAMA"));
  ShapeAMA->setGeometry(575, 305, 21, 21);

  // The weight measurements: list, commands, pop-up and chart.
  auto* caption = new QLabel(QStringLiteral("Storico Rilevazione Pesi"), box);
  caption->setObjectName(QStringLiteral("LabelHTMListboxPeso"));
  caption->move(660, 3);
  HTMListboxPeso = new QListWidget(box);
  HTMListboxPeso->setObjectName(QStringLiteral("HTMListboxPeso"));
  HTMListboxPeso->setGeometry(660, 20, 440, 190);
  HTMListboxPeso->setUniformItemSizes(true);  // one line each: scrolling to the last needs no text layout
  HTMListboxPeso->installEventFilter(this);    // a load's scroll to the last line waits for its showing
  // Stores the new action in the member passed by reference and runs its slot through esegui, so
  // that an error thrown there, such as a weight that is no number in ActionAddPesoExecute, is
  // shown in a message instead of escaping into the event loop.
  auto action = [this](QAction*& a, const char* name, const char* text, auto slot) {
    a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, slot] { esegui([this, slot] { (this->*slot)(); }); });
  };
  action(ActionAddPeso, "ActionAddPeso", "Aggiungi Rilevazione Peso", &TCartelleEstetica::ActionAddPesoExecute);
  action(ActionDelPeso, "ActionDelPeso", "Elimina Rilevazione Peso", &TCartelleEstetica::ActionDelPesoExecute);
  // Two buttons of 215 with a gap of 10 start at 660 and 885 and end at 1100, the right edge of
  // the list above them.
  int left = 660;
  for (QAction* a : {ActionAddPeso, ActionDelPeso}) {
    auto* b = new QToolButton(box);
    b->setDefaultAction(a);
    b->setObjectName(QStringLiteral("Btn") + a->objectName());
    b->setGeometry(left, 215, 215, 25);
    left += 225;
  }
  PopupMenuPesi = new QMenu(this);
  PopupMenuPesi->setObjectName(QStringLiteral("PopupMenuPesi"));
  PopupMenuPesi->addAction(ActionAddPeso);
  QAction* elimina = PopupMenuPesi->addAction(QStringLiteral("Elimina Misurazione"));
  elimina->setObjectName(QStringLiteral("MenuEliminaMisurazione"));
  connect(elimina, &QAction::triggered, ActionDelPeso, &QAction::trigger);
  connect(PopupMenuPesi, &QMenu::aboutToShow, this, [this] { PopupMenuPesiPopup(); });
  HTMListboxPeso->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scrolling view reports this position in the coordinates of its viewport, so it is mapped
  // through the viewport and not through the list widget itself.
  connect(HTMListboxPeso, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuPesi->popup(HTMListboxPeso->viewport()->mapToGlobal(p)); });
  connect(HTMListboxPeso, &QListWidget::itemSelectionChanged, this, [this] { AggiornaAzioniCorpo(); });
  ChartPeso = new TChartPeso(box);
  ChartPeso->setGeometry(660, 250, 440, 280);
  ChartPeso->hide();

  // The skin folds: grid on kbmMemPliche and its commands. The derived values are
  // computed as rows are read, not at each field a stored row is filled with.
  kbmMemPliche->setAutoCalcFields(false);
  kbmMemPliche->onCalcFields = [](ds::DataSet& d) {
    // SommaPliche is the plain sum of the four folds: 10, 12, 8 and 15 give 45. The other four
    // derived fields do not use that sum here; they come from the texts of p0, t1 and t2.
    int sum = 0;
    for (const char* p : {"p1", "p2", "p3", "p4"}) sum += d.fieldByName(QString::fromLatin1(p)).asInteger();
    d.fieldByName(QStringLiteral("SommaPliche")).setAsInteger(sum);
    const TValoriPliche v = ValoriPliche(d.fieldByName(QStringLiteral("p0")).asString(),
                                         d.fieldByName(QStringLiteral("t1")).asString(),
                                         d.fieldByName(QStringLiteral("t2")).asString());
    d.fieldByName(QStringLiteral("MassaGrassa")).setAsString(v.massaGrassa);
    d.fieldByName(QStringLiteral("MassaMagra")).setAsString(v.massaMagra);
    d.fieldByName(QStringLiteral("PesoIdeale")).setAsString(v.pesoIdeale);
    d.fieldByName(QStringLiteral("GrassoEccesso")).setAsString(v.grassoEccesso);
  };
  auto* folds = new QLabel(QStringLiteral("Plicometria"), box);
  folds->move(10, 545);
  action(ActionPlicheDel, "ActionPlicheDel", "-", &TCartelleEstetica::ActionPlicheDelExecute);
  ActionPlicheAdd = new QAction(QStringLiteral("+"), this);
  ActionPlicheAdd->setObjectName(QStringLiteral("ActionPlicheAdd"));
  // The Tag selects the mode of ActionPlicheEdit, which serves both actions: 0 appends a new row,
  // 1 edits the current one.
  ActionPlicheAdd->setProperty("Tag", 0);
  ActionPlicheMod = new QAction(QStringLiteral("Modifica"), this);
  ActionPlicheMod->setObjectName(QStringLiteral("ActionPlicheMod"));
  ActionPlicheMod->setProperty("Tag", 1);
  for (QAction* a : {ActionPlicheAdd, ActionPlicheMod})
    connect(a, &QAction::triggered, this, [this, a] { esegui([this, a] { ActionPlicheEdit(a->property("Tag").toInt()); }); });
  ActionPlicheAdd->setToolTip(QStringLiteral("Nuova Rilevazione Pliche"));
  ActionPlicheDel->setToolTip(QStringLiteral("Elimina Rilevazione"));
  int top = 565;
  // Only adding and deleting get a button here. ActionPlicheMod is triggered by a double click on
  // the grid, connected below.
  for (QAction* a : {ActionPlicheAdd, ActionPlicheDel}) {
    auto* b = new QToolButton(box);
    b->setDefaultAction(a);
    b->setObjectName(QStringLiteral("Btn") + a->objectName());
    b->setGeometry(10, top, 28, 25);
    top += 30;
  }
  cxGridPliche = new QTableView(box);
  cxGridPliche->setObjectName(QStringLiteral("cxGridPliche"));
  cxGridPliche->setGeometry(45, 565, 1055, 170);
  auto* model = new ds::DataSetModel(kbmMemPliche, cxGridPliche);
  model->setColumns({"d", "p0", "p1", "p2", "p3", "p4", "t1", "t2", "MassaGrassa", "MassaMagra", "PesoIdeale",
                     "GrassoEccesso"});
  model->setColumnLabel(QStringLiteral("MassaGrassa"), QStringLiteral("M. Grassa"));
  model->setColumnLabel(QStringLiteral("MassaMagra"), QStringLiteral("M. Magra"));
  model->setColumnLabel(QStringLiteral("PesoIdeale"), QStringLiteral("P.Ideale"));
  model->setColumnLabel(QStringLiteral("GrassoEccesso"), QStringLiteral("Grasso Eccesso"));
  cxGridPliche->setModel(model);
  // The delegate is bound to a column number, so the column must be looked up after setColumns has
  // fixed the order. Changing the column list is harmless as long as this lookup stays behind it.
  cxGridPliche->setItemDelegateForColumn(model->columnOf(QStringLiteral("PesoIdeale")), new TPesoIdealeDelegate(cxGridPliche));
  cxGridPliche->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridPliche->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridPliche->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGridPliche->verticalHeader()->hide();
  // The view gets its selection model from setModel, so these connections must come after it, and
  // a later setModel would leave them attached to the old one. The handler carries the grid's
  // current row over to the data set, on which editing and deleting work, but leaves the data set
  // alone while a row is being edited.
  connect(cxGridPliche->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this, model](const QModelIndex& cur) {
            if (cur.isValid() && kbmMemPliche->active() && !kbmMemPliche->isEditing()) model->setCurrentRow(cur.row());
            AggiornaAzioniCorpo();
          });
  connect(cxGridPliche->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { AggiornaAzioniCorpo(); });
  connect(cxGridPliche, &QAbstractItemView::doubleClicked, this, [this, model](const QModelIndex& i) {
    // The data set is moved to the clicked row before the edit starts, so that the dialog opens on
    // the row the user sees under the pointer.
    if (kbmMemPliche->active() && !kbmMemPliche->isEditing()) model->setCurrentRow(i.row());
    ActionPlicheMod->trigger();
  });
  // The grid ends at 45 + 1055 = 1100 across and 565 + 170 = 735 down; the minimum size covers it
  // with a small margin, so the page scrolls instead of cutting it off.
  box->setMinimumSize(1110, 750);
  // The settings row of the skin-fold tables starts as the skin-fold row.
  IBImpModule->onNewRecord = [](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID")).setAsInteger(10);
    d.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
    d.fieldByName(QStringLiteral("TIPO1")).setAsString(QStringLiteral("Plicometria"));
    d.fieldByName(QStringLiteral("TIPO2")).setAsString(QStringLiteral("Estetica"));
  };

  // Viso: the phototype picker, parked on the hidden page.
  QLineEdit* fototipoField = Campo("LabeledFotoTipo");
  Button1 = new QPushButton(QStringLiteral("..."), fototipoField->parentWidget());
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("Mostra Fototipi"));
  Button1->setGeometry(fototipoField->x() + fototipoField->width() + 4, fototipoField->y(), 26, 21);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Leaves room below the field for the picker, which Button1Click opens there with a height of
  // 457. Change the two heights together.
  fototipoField->parentWidget()->setMinimumHeight(fototipoField->y() + 21 + 457 + 20);
  AdvSmoothImageFototipo = new QListWidget(Pages[12]);
  AdvSmoothImageFototipo->setObjectName(QStringLiteral("AdvSmoothImageFototipo"));
  AdvSmoothImageFototipo->setViewMode(QListView::IconMode);
  AdvSmoothImageFototipo->setIconSize(QSize(180, 130));
  AdvSmoothImageFototipo->setMovement(QListView::Static);
  AdvSmoothImageFototipo->setResizeMode(QListView::Adjust);
  AdvSmoothImageFototipo->setSpacing(12);
  // The items are added in phototype order, so the row plus 1 is the phototype's number. The
  // double click handler and the preselection in Button1Click both rely on this.
  for (int n = 1; n <= 6; ++n) new QListWidgetItem(fototipo(n), QStringLiteral("Tipo %1").arg(n), AdvSmoothImageFototipo);
  AdvSmoothImageFototipo->hide();
  connect(AdvSmoothImageFototipo, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    AdvSmoothImageFototipoItemDblClick(AdvSmoothImageFototipo->row(item) + 1);
  });
  // The close button is a child of the picker, so it moves, hides and changes page together with
  // it. Its Tag of 0 is what SpeedButton1Click checks before closing the picker.
  SpeedButton1 = new QPushButton(QStringLiteral("X Chiudi"), AdvSmoothImageFototipo);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setProperty("Tag", 0);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });

  // Dietologia: the metabolic kcal at the bottom of the page.
  auto* strip = new QWidget(Pages[8]);
  strip->setObjectName(QStringLiteral("PanelMetabolismo"));
  strip->setMinimumHeight(50);
  auto kcal = [strip](TLabeledEdit*& e, const char* name, const char* text, int left, bool readOnly) {
    e = new TLabeledEdit(strip);
    e->setObjectName(QString::fromLatin1(name));
    e->EditLabel->setText(QString::fromUtf8(text));
    e->PlaceAt(left, 22, 130);
    e->setReadOnly(readOnly);
  };
  kcal(LabelMetBasale, "LabelMetBasale", "KCal da Met. Basale", 10, true);
  kcal(LabelMetKCalAgg, "LabelMetKCalAgg", "KCal. Agg.", 160, false);
  kcal(LabelMetKCalNec, "LabelMetKCalNec", "KCal. Necessarie", 310, true);
  if (auto* v = qobject_cast<QBoxLayout*>(Pages[8]->layout())) v->addWidget(strip);
  auto aggiunte = [this] {
    CalcolaMetabolismo();
    IsModified = true;
  };
  onExit(LabelMetKCalAgg, aggiunte);
  // The Enter key does not pass through the focus filter, which wraps the exit handlers in esegui,
  // so the wrapping is done here by hand.
  connect(LabelMetKCalAgg, &QLineEdit::returnPressed, this, [aggiunte] { esegui(aggiunte); });
}

// ---------------------------------------------------------------- exit handlers

void TCartelleEstetica::LabeledEditPATibExit(QWidget* sender) {
  QLineEdit *tib = Campo("LabeledEditPATib"), *om = Campo("LabeledEditPAOm");
  // An empty field or a 0 in the field just left ends the handler quietly, and the index shown
  // before remains.
  if (!valido(sender, {tib, om})) return;
  if (tib->text().isEmpty() || om->text().isEmpty()) return;
  // Pressures that are no whole numbers, or an arm pressure of 0, leave the index as it was.
  if (const auto v = IndiceWindsor(tib->text(), om->text())) Campo("LabeledEditIndiceWindsor")->setText(MostraNumero(*v));
}

void TCartelleEstetica::LabeledPesoEnter(QWidget* sender) { StrEnter = static_cast<QLineEdit*>(sender)->text(); }

void TCartelleEstetica::LabeledBMIExit(QWidget* sender) {
  QLineEdit *peso = Campo("LabeledPeso"), *altezza = Campo("LabeledAltezza");
  if (!valido(sender, {peso, altezza})) return;
  // 1.
  if (sender == altezza) {
    // A new height gives a new golden section. Text set by code raises no focus event, so the exit
    // handler of LabeledAurea would not run and CalcoloABMI is called directly, but only when the
    // displayed value has changed.
    QLineEdit* aurea = Campo("LabeledAurea");
    const QString golden = MostraNumero(SezioneAurea(numero(altezza)));
    if (golden != aurea->text()) {
      aurea->setText(golden);
      CalcoloABMI(aurea);
    }
  }
  // 2.
  if (peso->text().isEmpty()) return;
  // The kcal are computed before the height is looked at, because they depend on weight, age and
  // sex alone and must follow the weight even when the height is empty.
  if (sender == peso) {
    if (peso->text() != StrEnter) puntoInVirgola(peso);
    CalcolaMetabolismo();
  }
  if (altezza->text().isEmpty()) return;
  // When the height is the field left, the weight has not been checked by valido. If it is no
  // number, numero throws here naming the weight field, and no BMI is written.
  const auto bmi = CalcolaBMI(numero(peso), numero(altezza));
  if (!bmi) return;
  const bool female = Femmina();
  // The class colour is worked out for women only; otherwise an invalid QColor is handed over. The
  // same flag goes to TestoBMI, so the shape and the text follow the same sex.
  MShapeBMI->SetFill(true, female ? ColoreClasseBMI(ClasseBMI(*bmi, true)) : QColor());
  QLineEdit* bmiField = Campo("LabeledBMI");
  bmiField->setText(TestoBMI(*bmi, female));
  // 3. A new weight becomes a measurement (none while the height is empty or 0).
  if (sender == peso && !peso->text().isEmpty() && peso->text() != StrEnter) {
    puntoInVirgola(peso);
    // The BMI text is taken from the field written just above, so the recorded line matches what
    // the page shows. This step must stay behind that assignment.
    if (numero(peso) != 0) AggiungiRilevazionePeso(peso->text(), bmiField->text());
  }
}

void TCartelleEstetica::calcoloHabitusExit(QWidget* sender) {
  QLineEdit *bi = Campo("LabeledBiomerale"), *bt = Campo("LabeledBitrocanterico");
  if (!valido(sender, {bi, bt})) return;
  if (bi->text().isEmpty() || bt->text().isEmpty()) return;
  auto* combo = findChild<QComboBox*>(QStringLiteral("ComboHABITUS"));
  // setCurrentIndex does not emit activated, so the ABMI is requested explicitly. The combo box
  // goes along as sender and so passes valido, which checks edits only.
  combo->setCurrentIndex(Habitus(numero(bi), numero(bt)));
  CalcoloABMI(combo);
}

void TCartelleEstetica::CalcoloABMI(QWidget* sender) {
  QLineEdit *ombelico = Campo("LabeledOmbelico"), *aurea = Campo("LabeledAurea");
  // 1.
  if (!valido(sender, {ombelico, aurea})) return;
  // 2.
  const int habitus = findChild<QComboBox*>(QStringLiteral("ComboHABITUS"))->currentIndex();
  // Only indexes 1 to 6 are a habitus; 0 and the -1 of an empty selection stop here. On this path
  // the ABMI and the harmonic weight already shown are left as they were.
  if (ombelico->text().isEmpty() || aurea->text().isEmpty() || habitus < 1 || habitus > 6) return;
  // 3. - 6.
  const bool female = Femmina();
  // The age enters the calculation for women only and is passed as 0 otherwise. The harmonic
  // weight below is computed from the unrounded base, not from the text put into LabeledABMI.
  const double base = ABMI(habitus, numero(ombelico), numero(aurea), female, female ? CalcolaEta() : 0);
  Campo("LabeledABMI")->setText(MostraNumero(base));
  // 7.
  QLineEdit* altezza = Campo("LabeledAltezza");
  if (altezza->text().isEmpty()) return;
  if (const auto armonico = PesoArmonico(numero(altezza), base))
    Campo("LabeledPesoArmonico")->setText(MostraNumero(*armonico));
}

void TCartelleEstetica::calcoloRVFExit(QWidget* sender) {
  QLineEdit *vita = Campo("LabeledVita"), *fianchi = Campo("LabeledFianchi");
  if (!valido(sender, {vita, fianchi})) return;
  if (vita->text().isEmpty() || fianchi->text().isEmpty()) return;
  // The sex goes to TestoRVF as text rather than through Femmina, so a missing value stays
  // distinct from a male patient. When no text comes back, the field keeps its former content.
  const ds::Field* sesso = DSAN && DSAN->active() ? DSAN->findField(QStringLiteral("SESSO")) : nullptr;
  if (const auto rvf = TestoRVF(numero(vita), numero(fianchi), sesso ? sesso->asString().trimmed() : QString()))
    Campo("LabeledRVF")->setText(*rvf);
}

// ---------------------------------------------------------------- weight measurements

void TCartelleEstetica::AggiungiRilevazionePeso(const QString& peso, const QString& bmi) {
  QLineEdit* field = Campo("LabeledPeso");
  // 1. The measurement this folder load's weight field wrote is replaced.
  const int t = field->property("Tag").toInt();
  if (t > 0 && t <= listPesi.size()) {
    listPesi.removeAt(t - 1);
    delete HTMListboxPeso->takeItem(t - 1);
    ChartPeso->Clear();
    ChartPeso->hide();
    for (const QString& line : std::as_const(listPesi)) AggiungiBarraPeso(line.mid(line.indexOf(QLatin1Char('=')) + 1));
  }
  // 2.
  const QDateTime at = Adesso();
  const QString line = RigaPeso(QLocale().toString(at.date(), QLocale::ShortFormat),
                                at.time().toString(QStringLiteral("HH:mm:ss")), peso, bmi);
  // 3.
  listPesi.append(line);
  // The part before the "=" is the date and time, the part after it the measurement. The list
  // shows them joined by a blank, while listPesi keeps the "=", which the chart needs to find the
  // measurement.
  const int eq = line.indexOf(QLatin1Char('='));
  HTMListboxPeso->addItem(line.left(eq) + QLatin1Char(' ') + line.mid(eq + 1));
  HTMListboxPeso->scrollToItem(HTMListboxPeso->item(HTMListboxPeso->count() - 1));
  IsModified = true;
  AggiungiBarraPeso(line.mid(eq + 1));
  field->setProperty("Tag", int(listPesi.size()));
  AggiornaAzioniCorpo();
}

void TCartelleEstetica::AggiungiBarraPeso(const QString& misura) {
  const auto bar = BarraPeso(misura);
  // A measurement from which no bar can be read is left out of the chart without a message. The
  // chart is shown only when a bar is added, which is why callers hide it after clearing: it stays
  // hidden if no line yields one.
  if (!bar) return;
  ChartPeso->AddBar(bar->valore, bar->etichetta, bar->colore);
  ChartPeso->show();
}

void TCartelleEstetica::PopupMenuPesiPopup() {
  if (auto* elimina = PopupMenuPesi->findChild<QAction*>(QStringLiteral("MenuEliminaMisurazione")))
    elimina->setEnabled(!HTMListboxPeso->selectedItems().isEmpty());
}

void TCartelleEstetica::ActionAddPesoExecute() {
  QString answer;
  if (!ui::inputQuery(QStringLiteral("Nuova rivelazione."), QStringLiteral("Inserire il peso"), answer) ||
      answer.isEmpty())
    return;
  answer = PuntoInVirgola(answer);
  QString classe;
  QLineEdit* altezza = Campo("LabeledAltezza");
  // Without a height the weight is recorded with an empty BMI text. With one, the weight must be a
  // number, and the class is worked out just as for the weight field.
  if (!altezza->text().isEmpty()) {
    const auto w = LeggiNumero(answer);
    if (!w) throw lm::Error(QStringLiteral("Il peso inserito non è un numero: \"%1\".").arg(answer));
    const auto bmi = CalcolaBMI(*w, numero(altezza));
    if (!bmi) return;  // a height of 0: nothing recorded
    classe = TestoBMI(*bmi, Femmina());
  }
  // The line is added, never put in place of the weight field's own line, which
  // the field's Tag keeps pointing at.
  QLineEdit* field = Campo("LabeledPeso");
  const int own = field->property("Tag").toInt();
  // A Tag of 0 makes AggiungiRilevazionePeso append without removing anything. It then sets the
  // Tag to the new line, so the saved position is put back afterwards; it is still right because
  // the new line went to the end.
  field->setProperty("Tag", 0);
  AggiungiRilevazionePeso(answer, classe);
  field->setProperty("Tag", own);
  IsModified = true;
}

void TCartelleEstetica::ActionDelPesoExecute() {
  const int i = HTMListboxPeso->currentRow();
  if (i < 0 || HTMListboxPeso->selectedItems().isEmpty()) return;
  delete HTMListboxPeso->takeItem(i);
  if (i < listPesi.size()) listPesi.removeAt(i);
  // The weight field's own line keeps its place in the list.
  QLineEdit* field = Campo("LabeledPeso");
  const int own = field->property("Tag").toInt();
  // With Tag 3, deleting the first line moves the field's line up and the Tag becomes 2; deleting
  // the third makes it 0, so the next weight typed is appended; deleting the fourth changes
  // nothing.
  if (own == i + 1)
    field->setProperty("Tag", 0);
  else if (own > i + 1)
    field->setProperty("Tag", own - 1);
  IsModified = true;
  // The bars are rebuilt from the remaining lines, hidden first so that an empty list leaves no
  // empty chart on the page.
  ChartPeso->Clear();
  ChartPeso->hide();
  for (const QString& line : std::as_const(listPesi)) AggiungiBarraPeso(line.mid(line.indexOf(QLatin1Char('=')) + 1));
  AggiornaAzioniCorpo();
}

// ---------------------------------------------------------------- skin folds

void TCartelleEstetica::ActionPlicheEdit(int tag) {
  if (tag == 1 && (!kbmMemPliche->active() || kbmMemPliche->isEmpty())) return;
  // 1. The settings row of the skin-fold tables, made when missing.
  IBImpModule->open();
  // Closes the settings table on every way out, including an exception from the dialog, and first
  // cancels a change still pending. The table stays open while the dialog runs.
  struct Close {
    ds::SqlDataSet* d;
    ~Close() {
      if (d->isEditing()) d->cancel();
      d->close();
    }
  } close{IBImpModule};
  if (IBImpModule->isEmpty()) {
    IBImpModule->append();
    IBImpModule->post();
  }
  // 2.
  if (tag == 1) {
    kbmMemPliche->edit();
  } else {
    // A new row starts with the operator, today's date, the weight as shown on the page cut to 20
    // characters, and the patient's age and sex. DSAN is used without a null check:
    // AggiornaAzioniCorpo enables the add action only with a patient open.
    if (!kbmMemPliche->active()) kbmMemPliche->open();
    kbmMemPliche->append();
    kbmMemPliche->fieldByName(QStringLiteral("op")).setAsString(FcurOp);
    kbmMemPliche->fieldByName(QStringLiteral("d")).setAsDate(Adesso().date());
    kbmMemPliche->fieldByName(QStringLiteral("p0")).setAsString(Campo("LabeledPeso")->text().left(20));
    if (const ds::Field* eta = DSAN->findField(QStringLiteral("ETA")))
      kbmMemPliche->fieldByName(QStringLiteral("eta")).setAsString(eta->asString());
    if (const ds::Field* sesso = DSAN->findField(QStringLiteral("SESSO")))
      kbmMemPliche->fieldByName(QStringLiteral("s")).setAsString(sesso->asString().trimmed());
  }
  // 3. - 4.
  bool accepted = false;
  try {
    accepted = ApriDialogoEstetica(QStringLiteral("TEsteticaPlicheDlg"), *this);
  } catch (...) {
    // Without this cancel a failed dialog would leave the row in edit state, and the grid
    // handlers, which do not move the data set during an edit, would stop following the selection.
    if (kbmMemPliche->isEditing()) kbmMemPliche->cancel();
    throw;
  }
  if (accepted) {
    IsModified = true;
    // The state is checked again because the row may no longer be in edit state once the dialog
    // returns; only a row still being edited is posted or, on refusal, cancelled.
    if (kbmMemPliche->isEditing()) kbmMemPliche->post();
  } else if (kbmMemPliche->isEditing()) {
    kbmMemPliche->cancel();
  }
  AggiornaAzioniCorpo();
}

void TCartelleEstetica::ActionPlicheDelExecute() {
  if (!kbmMemPliche->active() || kbmMemPliche->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Cancellare la linea selezionata?"))) return;
  kbmMemPliche->remove();
  IsModified = true;
  AggiornaAzioniCorpo();
}

void TCartelleEstetica::AggiornaAzioniCorpo() {
  // A folder held read only takes no measurement either.
  const bool writable = !(FDM && dmshared::ReadOnly(*FDM));
  // Adding needs an open patient and a folder that can be written; the other commands ask for the
  // second and, for deleting, also for a selection. ActionPlicheMod is not tied to the presence of
  // rows, because ActionPlicheEdit returns by itself when there are none.
  const bool patient = DSAN && DSAN->active() && !DSAN->isEmpty() && writable;
  ActionAddPeso->setEnabled(patient);
  ActionPlicheAdd->setEnabled(patient);
  ActionPlicheMod->setEnabled(writable);
  ActionDelPeso->setEnabled(writable && !HTMListboxPeso->selectedItems().isEmpty());
  ActionPlicheDel->setEnabled(writable && kbmMemPliche->active() && !kbmMemPliche->isEmpty() &&
                              cxGridPliche->selectionModel()->hasSelection());
  Button1->setEnabled(writable);
  LabelMetKCalAgg->setReadOnly(!writable);
}

// ---------------------------------------------------------------- metabolism and arm muscle area

void TCartelleEstetica::CalcolaMetabolismo(bool segnala) {
  // 1.
  LabelMetBasale->clear();
  LabelMetKCalNec->clear();
  // 2.
  // Read as its page will show it: a folder load fills no page for it.
  QLineEdit* peso = CercaCampo("LabeledPeso");
  const QString testo = TestoCampo(peso);
  if (testo.isEmpty()) return;
  const auto w = LeggiNumero(testo);
  if (!w) {
    // With segnala set, numero reads the same text again and throws the error that names the
    // field; without it a weight that is no number just leaves the results empty.
    if (segnala) numero(Campo("LabeledPeso"));  // refused naming the field
    return;
  }
  // 3. - 6.
  const auto bmr = MetabolismoBasale(*w, CalcolaEta(), Femmina());
  if (!bmr) return;
  LabelMetBasale->setText(QString::number(*bmr));
  // The added kcal are read as a whole number and summed: a basal value of 1400 with 200 added
  // shows 1600.
  LabelMetKCalNec->setText(QString::number(*bmr + LeggiIntero(LabelMetKCalAgg->text())));
}

void TCartelleEstetica::CalcolaAMA() {
  QLineEdit *mac = Campo("LabeledEditMac"), *pb = Campo("LabeledEditPB"), *pt = Campo("LabeledEditPT");
  // All three measures are needed; until then the area and its colour stay as they were.
  if (mac->text().isEmpty() || pb->text().isEmpty() || pt->text().isEmpty()) return;
  const bool female = Femmina();
  const auto ama = AreaMuscolareBraccio(LeggiIntero(mac->text()), LeggiIntero(pb->text()), LeggiIntero(pt->text()), female);
  if (!ama) return;
  Campo("LabeledEditAMA")->setText(MostraNumero(chart::RoundHalfEven2(*ama)));
  // Green marks a normal area for the sex, red one outside it. The test uses the unrounded value,
  // while the field shows it rounded to two decimals.
  ShapeAMA->SetFill(true, AMANormale(*ama, female) ? QColor(0, 255, 0) : QColor(255, 0, 0));
}

// ---------------------------------------------------------------- phototype picker

void TCartelleEstetica::Button1Click() {
  if (AdvSmoothImageFototipo->isVisible()) {
    SpeedButton1Click(SpeedButton1);
    return;
  }
  QLineEdit* field = Campo("LabeledFotoTipo");
  // The picker moves to the page of the field, so its position must be set after setParent, in the
  // new parent's coordinates. Changing the parent also hides a widget, hence the show further
  // down.
  AdvSmoothImageFototipo->setParent(field->parentWidget());
  AdvSmoothImageFototipo->move(field->x(), Button1->geometry().bottom() + 1);
  const QString text = field->text();
  if (text.startsWith(QLatin1String("tipo "), Qt::CaseInsensitive)) {
    bool ok = false;
    // The character after the five of "tipo " is the number: "Tipo 3" gives 3 and selects row 2.
    // Any other text that is not empty leaves the current row alone.
    const int n = text.mid(5, 1).toInt(&ok);
    if (ok && n >= 1 && n <= AdvSmoothImageFototipo->count()) AdvSmoothImageFototipo->setCurrentRow(n - 1);
  } else if (text.isEmpty()) {
    AdvSmoothImageFototipo->setCurrentRow(0);
  }
  AdvSmoothImageFototipo->resize(675, 457);
  const QSize b = SpeedButton1->sizeHint();
  // Places the button in the lower right corner, 5 pixels inside the 675 by 457 picker: with a
  // size of 80 by 24 it sits at 590, 428.
  SpeedButton1->setGeometry(670 - b.width(), 452 - b.height(), b.width(), b.height());
  AdvSmoothImageFototipo->show();
  AdvSmoothImageFototipo->raise();
  SpeedButton1->raise();
  Button1->setToolTip(QStringLiteral("Chiudi Fototipi"));
}

void TCartelleEstetica::AdvSmoothImageFototipoItemDblClick(int index) {
  QLineEdit* field = Campo("LabeledFotoTipo");
  // The text has the form that Button1Click parses, so the choice is preselected when the picker
  // opens again.
  field->setText(QStringLiteral("Tipo %1").arg(index));
  CampoModificato(field);
  // The picker closes once the double click is over.
  QTimer::singleShot(0, SpeedButton1, &QPushButton::click);
}

void TCartelleEstetica::SpeedButton1Click(QObject* sender) {
  if (!sender || sender->property("Tag").toInt() != 0) return;  // Tag 1: the print sections' panel
  Button1->setToolTip(QStringLiteral("Mostra Fototipi"));
  // The picker goes back to the page where BuildMisure created it, so it does not stay among the
  // field's neighbours while closed.
  AdvSmoothImageFototipo->hide();
  AdvSmoothImageFototipo->setParent(Pages[12]);
}

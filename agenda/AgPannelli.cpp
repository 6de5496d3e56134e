// The right panel of the appointment-book window: the waiting list (or the
// coming birthdays) and the arrivals board, their show/hide rules and saved
// sizes, their pop-up menus and commands; the waiting-list entry dialog and the
// agenda list of the arrivals filter.
#include "AgPannelli.h"

#include <QAbstractProxyModel>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AgAbs.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "DM1.h"

#include "CopyData.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "GridView.h"
#include "Ipc.h"
#include "Prompter.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "Window.h"

using ipc::HWND;
using ipc::LPARAM;
using ipc::LRESULT;
using ipc::UINT;
using ipc::WPARAM;

namespace {

// The position is the stored PRIORITY value, so a reordered list would rename rows already saved.
// NomePriorita checks against the literal 6 and TListaAttesaDlg has its own captions for the same
// values; a new priority needs all three places changed.
const char* const kPriorita[] = {"Normale", "Bassa", "Alta", "Urgente", "Esterna", "Archiviata"};
// The arrivals grid's layout, under the window's own key.
const char* const kDBViewAgenda = "\\Software\\Quor Software\\Lumetra\\Agenda\\DBView";
// The same name serves to restore, save and delete the layout, in CollegaPannelli,
// SalvaLayoutArrivi and RipristinaGrigliaArrivi. If one of them used another name, the reset would
// leave the saved layout in place.
const char* const kLayoutArrivi = "cxGrid1DBAgArrivi";
// The right panel's first width: the arrivals' five columns whole on a 1366 wide screen.
constexpr int kPanelArriviWidth = 320;

// The number is found from the name at run time, so the text passed in must match, letter for
// letter, what the receiving program registers.
UINT msg(const char* name) { return ipc::RegisterWindowMessage(QString::fromLatin1(name)); }

// Returns an open key by value, so a caller can write one setting through the temporary and let it
// go at the end of the statement. LeggiPannelli does not use it, because it opens the same key
// read-only and must cope with a missing one.
settings::UserRegistry chiave() {
  settings::UserRegistry reg;
  reg.OpenKey(QString::fromLatin1(kAgendaKey), true);
  return reg;
}

// The field of a grid cell, through the grid's own proxy.
ds::Field* campoDi(const QModelIndex& index, QModelIndex* source = nullptr) {
  // Sorting and filtering put proxies between the view and the data, so row 0 on screen may be row
  // 7 of the dataset. The loop peels the proxies one by one until a model that is not a proxy is
  // reached.
  QModelIndex i = index;
  while (auto* p = qobject_cast<const QAbstractProxyModel*>(i.model())) i = p->mapToSource(i);
  auto* m = qobject_cast<const ds::DataSetModel*>(i.model());
  // Written before the model is judged, so the caller gets the mapped index even when the result
  // is null. An invalid index passes through and stays invalid, which is what seguiRigaCorrente
  // tests.
  if (source) *source = i;
  return m ? m->columnField(i.column()) : nullptr;
}

// Takes an index already mapped by campoDi, not one from the view. The column is looked up by
// name, so hidden columns such as COLORE can be read too, provided they are in the list given to
// setDataSet. A missing column gives an invalid QVariant, which callers see as null.
QVariant valoreRiga(const QModelIndex& source, const QString& field) {
  auto* m = qobject_cast<const ds::DataSetModel*>(source.model());
  if (!m) return {};
  const int c = m->columnOf(field);
  return c < 0 ? QVariant() : m->data(source.siblingAtColumn(c), Qt::EditRole);
}

// A slot run from a widget's signal: an error is reported, never left to Qt.
std::function<void()> protetto(std::function<void()> fn) {
  // The closure keeps its own copy of fn, so it can outlive the function that built it and live as
  // long as the signal connection. An exception that passed through Qt's event dispatch could end
  // the program, hence the catch of everything.
  return [fn] {
    try {
      fn();
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  };
}

// A panel of the right side: a header row over its content (no margins).
struct TPannello {
  QWidget* panel;
  QVBoxLayout* layout;
  QHBoxLayout* header;
};
// Builds the panel without a parent; it belongs to nobody until a splitter adopts it in
// createPanels. The header is added first and so stays on top, and the caller appends the content
// below it through the returned layout.
TPannello pannello(const char* name, const char* headerName) {
  TPannello p;
  p.panel = new QWidget;
  p.panel->setObjectName(QString::fromLatin1(name));
  p.layout = new QVBoxLayout(p.panel);
  p.layout->setContentsMargins(0, 0, 0, 0);
  p.layout->setSpacing(0);
  auto* h = new QWidget;
  h->setObjectName(QString::fromLatin1(headerName));
  p.header = new QHBoxLayout(h);
  p.header->setContentsMargins(2, 1, 2, 1);
  p.layout->addWidget(h);
  return p;
}

// The grid's current row is the dataset's current row (the commands act on it).
void seguiRigaCorrente(ui::TGridView* grid) {
  QTableView* t = grid->table();
  QObject::connect(t->selectionModel(), &QItemSelectionModel::currentChanged, grid, [grid](const QModelIndex& i) {
    QModelIndex source;
    campoDi(i, &source);
    // While a row is being edited the selection does not move the dataset, so a click on another
    // line cannot pull the cursor away from unsaved values. The row passed on is the source row,
    // since the view's own row number may differ after sorting.
    if (source.isValid() && grid->dataSet() && !grid->dataSet()->isEditing())
      grid->model()->setCurrentRow(source.row());
  });
}

}  // namespace

// A value outside 0 to 5 is shown as its number, so 9 appears as "9" and the array is never read
// past its end.
QString NomePriorita(int priority) {
  return priority >= 0 && priority < 6 ? QString::fromLatin1(kPriorita[priority]) : QString::number(priority);
}

QString NomeStatoArrivo(const QString& blink) {
  // Built once, at the first call. The key is trimmed for the lookup, but an unknown code comes
  // back exactly as it was given: "1 " gives "Arrivato", while "5" stays "5".
  static const QHash<QString, QString> nomi{{"1", "Arrivato"}, {"2", "Ritarda"}, {"3", "Arrivato in ritardo"},
                                           {"0", "Completato"}, {"4", "Mancato"},  {"7", "Ricevuto"}};
  return nomi.value(blink.trimmed(), blink);
}

// ---------------------------------------------------------------- grid texts and colours

TPannelloDelegate::TPannelloDelegate(Kind kind, std::function<bool()> colorize, QObject* parent)
    : QStyledItemDelegate(parent), m_kind(kind), m_colorize(std::move(colorize)) {}

// Changes how a cell is drawn, not what it holds: the base class fills the option first, then text
// and colours are replaced for the fields that need it. The dataset keeps its codes, so sorting
// and the commands still work on the raw values.
void TPannelloDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  QModelIndex source;
  const ds::Field* f = campoDi(index, &source);
  if (!f) return;
  const QString name = f->fieldName().toUpper();
  const QVariant v = source.model()->data(source, Qt::EditRole);
  // A null priority is left as the base class drew it. Without the test toInt would give 0 and an
  // unset row would read "Normale".
  if (name == QLatin1String("PRIORITY") && !v.isNull()) option->text = NomePriorita(v.toInt());
  if (name == QLatin1String("BLINK")) option->text = NomeStatoArrivo(v.toString());
  if ((name == QLatin1String("ORA") || name == QLatin1String("ORAARRIVO")) && !v.isNull())
    option->text = v.toTime().toString(QStringLiteral("hh.mm"));
  QColor back;
  if (m_kind == Kind::Attesa) {
    // The colour comes from the row's hidden COLORE column, so each cell of the row gets the same
    // background. Null and 0 both mean no colour of its own and keep the grid's normal look. The
    // text colour is set along with the background, to stay readable on it.
    const QVariant c = valoreRiga(source, QStringLiteral("COLORE"));
    if (!c.isNull() && c.toInt() != 0) {
      back = ColorToQColor(c.toInt());
      option->palette.setColor(QPalette::Text, ColorToQColor(ColoreTestoContrasto(c.toInt())));
    }
  } else if (m_colorize && m_colorize()) {
    // The four state styles and "Ricevuto".
    const QString s = valoreRiga(source, QStringLiteral("BLINK")).toString().trimmed();
    // Completed arrivals ("0") and codes not in this chain leave the colour invalid, so their rows
    // keep the normal background.
    if (s == QLatin1String("1")) back = QColor(0xB8, 0xF0, 0xB0);
    else if (s == QLatin1String("2")) back = QColor(0xFF, 0xE0, 0x80);
    else if (s == QLatin1String("3")) back = QColor(0xA8, 0xD8, 0xF8);
    else if (s == QLatin1String("4")) back = QColor(0xF8, 0xB0, 0xB0);
    else if (s == QLatin1String("7")) back = QColor(0xD8, 0xC8, 0xF0);
  }
  // Assigned only when a colour was chosen, as an invalid one would wipe out the brush the base
  // class may have set.
  if (back.isValid()) option->backgroundBrush = back;
}

// ---------------------------------------------------------------- "Lista Attesa"

TListaAttesaDlg::TListaAttesaDlg(ds::DataSet* attesa, QWidget* parent) : QDialog(parent), m_attesa(attesa) {
  // The dataset must already be open and standing on the row to show, either appended or existing:
  // the constructor reads badge and COLORE from it and binds the editors to it. What the user
  // enters goes to the dataset's pending row, which done() then posts or cancels.
  setObjectName(QStringLiteral("ListaAttesaDlg"));
  setWindowTitle(QStringLiteral("Lista Attesa"));
  auto* form = new QFormLayout;
  EditPaziente = new QLineEdit;
  EditPaziente->setObjectName(QStringLiteral("EditPaziente"));
  BtnSeleziona = new QPushButton(QStringLiteral("Seleziona"));
  BtnSeleziona->setObjectName(QStringLiteral("BtnSeleziona"));
  BtnSeleziona->setToolTip(QStringLiteral("Seleziona dall'elenco pazienti"));
  auto* rowPaz = new QHBoxLayout;
  rowPaz->addWidget(EditPaziente, 1);
  rowPaz->addWidget(BtnSeleziona);
  form->addRow(QStringLiteral("Paziente"), rowPaz);
  EditNote = new QLineEdit;
  EditNote->setObjectName(QStringLiteral("EditNote"));
  form->addRow(QStringLiteral("Note"), EditNote);
  EditData = new ui::DateEdit;  // blank allowed: an empty date
  EditData->setObjectName(QStringLiteral("EditData"));
  form->addRow(QStringLiteral("Data"), EditData);
  ComboPriorita = new QComboBox;
  ComboPriorita->setObjectName(QStringLiteral("ComboPriorita"));
  const char* const nomi[] = {"Normale", "Bassa", "Alta", "Urgente", "Esterno", "Archiviata"};
  // The value to store travels as item data next to the caption: "Urgente" carries 3, the number
  // that NomePriorita turns back into text in the grid.
  for (int i = 0; i < 6; ++i) ComboPriorita->addItem(QString::fromLatin1(nomi[i]), i);
  form->addRow(QStringLiteral("Priorità"), ComboPriorita);
  LabelBadge = new QLabel;
  LabelBadge->setObjectName(QStringLiteral("LabelBadge"));
  form->addRow(QStringLiteral("Cod."), LabelBadge);
  DBValComboBox1 = new QComboBox;
  DBValComboBox1->setObjectName(QStringLiteral("DBValComboBox1"));
  LabelColore = new QLabel;
  LabelColore->setObjectName(QStringLiteral("LabelColore"));
  LabelColore->setAutoFillBackground(true);
  LabelColore->setMinimumWidth(80);
  BtnC = new QPushButton(QStringLiteral("C"));
  BtnC->setObjectName(QStringLiteral("BtnC"));
  BtnC->setToolTip(QStringLiteral("Cancella Informazioni colore"));
  BtnC->setFixedWidth(28);
  auto* rowCol = new QHBoxLayout;
  rowCol->addWidget(DBValComboBox1, 1);
  rowCol->addWidget(LabelColore);
  rowCol->addWidget(BtnC);
  form->addRow(QStringLiteral("Colore"), rowCol);
  ComboOp = new QComboBox;
  ComboOp->setObjectName(QStringLiteral("ComboOp"));
  // The blank item stands for a row without an operator. The following items show code and
  // description together but carry just the code as their data.
  ComboOp->addItem(QString(), QString());
  if (DM1 && DM1->kbMemOP.active())
    for (DM1->kbMemOP.first(); !DM1->kbMemOP.eof(); DM1->kbMemOP.next()) {
      const QString sigla = DM1->kbMemOP.fieldByName(QStringLiteral("SIGLA")).asString();
      ComboOp->addItem(sigla + QStringLiteral(" - ") +
                           DM1->kbMemOP.fieldByName(QStringLiteral("DESCRIZIONE")).asString(),
                       sigla);
    }
  form->addRow(QStringLiteral("Operatore"), ComboOp);
  SpinTempo = new QSpinBox;
  SpinTempo->setObjectName(QStringLiteral("SpinTempo"));
  SpinTempo->setRange(0, 999);
  form->addRow(QStringLiteral("&Tempo"), SpinTempo);
  MemoNote = new QPlainTextEdit;
  MemoNote->setObjectName(QStringLiteral("MemoNote"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(MemoNote, 1);
  auto* buttons = new QDialogButtonBox;
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOk"));
  buttons->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnAnnulla"));
  // The buttons do not touch the dataset themselves. Accept and reject both end in done(), and so
  // do Esc and the window's close box, so posting and cancelling are handled in that one place.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  lay->addWidget(buttons);

  // The priority and operator combos are filled before they are bound, so that a value already in
  // the row has an item to match. DBValComboBox1 is not bound at all: its blank item must become a
  // null COLORE and two agendas may share a colour, so AgendaScelta writes the field by hand.
  ds::FieldBinder::bind(EditPaziente, attesa, QStringLiteral("appunt"));
  ds::FieldBinder::bind(EditNote, attesa, QStringLiteral("note"));
  ds::FieldBinder::bind(EditData, attesa, QStringLiteral("data"));
  ds::FieldBinder::bind(ComboPriorita, attesa, QStringLiteral("PRIORITY"));
  ds::FieldBinder::bind(SpinTempo, attesa, QStringLiteral("TEMPO"));
  ds::FieldBinder::bind(MemoNote, attesa, QStringLiteral("MEMO"));
  ds::FieldBinder::bind(ComboOp, attesa, QStringLiteral("OP"));
  LabelBadge->setText(attesa->fieldByName(QStringLiteral("badge")).asString());
  // Qt emits this signal for changes made by code as well as by the user. The flag lets
  // RiempiAgende and CancellaColore move the selection without the row being written again.
  connect(DBValComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_filling) AgendaScelta(i);
  });
  connect(BtnC, &QPushButton::clicked, this, &TListaAttesaDlg::CancellaColore);
  connect(BtnSeleziona, &QPushButton::clicked, this, &TListaAttesaDlg::Seleziona);
  // The main program's answer to "Seleziona": a new row of the list.
  FWindow = new ipc::Window(
      QStringLiteral("TListaAttesaDlg"),
      [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == ipc::WM_COPYDATA) {
          // The record is used only with code 202 and while the agenda window exists. Other
          // WM_COPYDATA messages are still answered with 0 here and do not reach the default
          // handler.
          const ipc::CopyDataRecord* r = ipc::CopyDataOf(l);
          if (r && r->code() == 202 && AgendaWindow()) {
            // The text may arrive decoded or as raw bytes, and the bytes are used when the decoded
            // form is empty. Everything from the first NUL on is cut, so a padded buffer yields
            // just the name; an empty result adds no row.
            QString text = r->text.isEmpty() ? QString::fromLatin1(r->data) : r->text;
            if (const int z = text.indexOf(QChar(0)); z >= 0) text.truncate(z);
            if (!text.isEmpty()) AgendaWindow()->AggiungiAttesa(text);
          }
          return 0;
        }
        return ipc::DefWindowProc(h, m, w, l);
      },
      this);
  // Comes last because it needs the combo, the colour label and the dataset. The combo's signal is
  // already connected by now, which is why the filling has to be flagged.
  RiempiAgende();
}

TListaAttesaDlg::~TListaAttesaDlg() = default;

void TListaAttesaDlg::RiempiAgende() {
  // Adding the first item to an empty combo makes it current and emits index 0. Without the flag
  // AgendaScelta(0) would put the row into edit and clear its COLORE merely because the dialog was
  // opened.
  m_filling = true;
  DBValComboBox1->clear();
  DBValComboBox1->addItem(QString(), 0);
  int scelta = 0;
  const int colore = m_attesa->fieldByName(QStringLiteral("COLORE")).asInteger();
  if (DM1 && DM1->dxOrari.active()) {
    // The loop leaves the shared dxOrari table at its end, so its record number is kept and put
    // back for the other code that uses it.
    const int keep = DM1->dxOrari.recNo();
    for (DM1->dxOrari.first(); !DM1->dxOrari.eof(); DM1->dxOrari.next()) {
      const int c = DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger();
      DBValComboBox1->addItem(AgColourIcon(c), DM1->dxOrari.fieldByName(QStringLiteral("Agenda")).asString(), c);
      // The first agenda with the row's colour wins. The item has just been added, so its index is
      // count() - 1: a match on the second agenda gives 2, as the blank item holds 0. With no
      // match the combo stays blank, while the label still shows the colour because MostraColore
      // reads the field.
      if (scelta == 0 && colore != 0 && c == colore) scelta = DBValComboBox1->count() - 1;
    }
    if (keep > 0) DM1->dxOrari.setRecNo(keep);
  }
  DBValComboBox1->setCurrentIndex(scelta);
  m_filling = false;
  MostraColore();
}

void TListaAttesaDlg::AgendaScelta(int index) {
  // Setting a field needs the dataset in edit state. A row just appended is there already, while
  // an existing one is switched on the first change.
  if (!m_attesa->isEditing()) m_attesa->edit();
  const int c = DBValComboBox1->itemData(index).toInt();
  // The blank item, and an index of -1, store null and not 0, so the row counts as having no
  // colour.
  if (index <= 0)
    m_attesa->fieldByName(QStringLiteral("COLORE")).clear();
  else
    m_attesa->fieldByName(QStringLiteral("COLORE")).setAsInteger(c);
  MostraColore();
}

void TListaAttesaDlg::CancellaColore() {
  if (!m_attesa->isEditing()) m_attesa->edit();
  // The field is cleared here and not through the combo's signal. A colour that belongs to no
  // agenda leaves the combo on item 0, so setting index 0 again would emit nothing and the colour
  // would stay.
  m_attesa->fieldByName(QStringLiteral("COLORE")).clear();
  m_filling = true;
  DBValComboBox1->setCurrentIndex(0);
  m_filling = false;
  MostraColore();
}

void TListaAttesaDlg::MostraColore() {
  const ds::Field& f = m_attesa->fieldByName(QStringLiteral("COLORE"));
  QPalette p = LabelColore->palette();
  // Null and 0 are both shown as "Automatico". The dialog's own palette colours are put back in
  // that case, otherwise the label would keep the background of the colour shown before.
  if (f.isNull() || f.asInteger() == 0) {
    LabelColore->setText(QStringLiteral("Automatico"));
    p.setColor(QPalette::Window, palette().color(QPalette::Window));
    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
  } else {
    LabelColore->setText(QString());
    p.setColor(QPalette::Window, ColorToQColor(f.asInteger()));
  }
  LabelColore->setPalette(p);
}

// Posts the request with this dialog's own message window as the reply address, so the chosen
// patient comes back to the handler set up in the constructor. The call does not wait: the answer
// arrives later, while the dialog is still running. With no main program window nothing happens.
void TListaAttesaDlg::Seleziona() {
  if (const HWND main = AgMainProgramWindow())
    ipc::PostMessage(main, msg("CERCAPAZIENTENOM"), WPARAM(FWindow->handle()), 0);
}

// The single exit of the dialog. Accept posts the pending row first and closes only if that works;
// any other result cancels it, which drops an appended row or restores an edited one. When nothing
// was changed the dataset is not in edit and neither call is made.
void TListaAttesaDlg::done(int r) {
  if (r == QDialog::Accepted) {
    try {
      if (m_attesa->isEditing()) m_attesa->post();
    } catch (...) {
      // Said; the dialog stays open on the row to correct or cancel.
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Lista Attesa"));
      // Leaving before QDialog::done keeps the dialog open, with the values the user typed still
      // in the pending row.
      return;
    }
  } else if (m_attesa->isEditing()) {
    m_attesa->cancel();
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- "Seleziona Agenda"

TSelectAg1Dlg::TSelectAg1Dlg(QWidget* parent) : QDialog(parent) {
  // The list starts empty: FiltraArrivi fills it, selects a row, runs the dialog and reads the
  // choice from the current item. A double click on an item counts as Ok.
  setObjectName(QStringLiteral("SelectAg1Dlg"));
  setWindowTitle(QStringLiteral("Seleziona Agenda"));
  auto* lay = new QVBoxLayout(this);
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  lay->addWidget(ListBox1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  lay->addWidget(buttons);
}

// ---------------------------------------------------------------- the panel in the window

int TQUOR_AGENDA::EseguiDialogo(QDialog& dlg) {
  // A hook, when set, takes the place of the modal loop and its return value is used as the
  // dialog's result. Dialogs of this panel must be run through here and not by exec(), or the hook
  // would miss them.
  if (DialogHook) return DialogHook(dlg);
  return dlg.exec();
}

// Builds the whole right side and puts the given client widget to its left. No dataset is attached
// here; CollegaPannelli does that later, which is why the buttons' closures test DM1 when they run
// and not when they are made.
void TQUOR_AGENDA::createPanels(QWidget* client) {
  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  // Dragging a handle cannot squeeze a pane to nothing. A panel disappears only by being hidden,
  // and that is the state SalvaVisibilita records.
  Splitter1->setChildrenCollapsible(false);
  PanelArrivi = new QWidget;
  PanelArrivi->setObjectName(QStringLiteral("PanelArrivi"));
  PanelArrivi->setMinimumWidth(100);
  auto* pl = new QVBoxLayout(PanelArrivi);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(2);
  auto* panel4 = new QWidget;
  panel4->setObjectName(QStringLiteral("Panel4"));
  auto* p4 = new QHBoxLayout(panel4);
  p4->setContentsMargins(2, 2, 2, 2);
  cxDateGoto = new ui::DateEdit(panel4, false);
  cxDateGoto->setObjectName(QStringLiteral("cxDateGoto"));
  cxDateGoto->setDate(QDate::currentDate());
  cxDateGoto->setCalendarPopup(true);
  auto* oggiData = new QToolButton;
  oggiData->setText(QStringLiteral("Oggi"));
  p4->addWidget(cxDateGoto, 1);
  p4->addWidget(oggiData);
  connect(oggiData, &QToolButton::clicked, this, protetto([this] {
            cxDateGoto->setDate(QDate::currentDate());
            DateGotoScelta();
          }));
  // The calendar's choice moves the view (on close-up), as Enter in the box does.
  if (QCalendarWidget* cal = cxDateGoto->calendarWidget())
    connect(cal, &QCalendarWidget::clicked, this,
            [this] { QTimer::singleShot(0, this, protetto([this] { DateGotoScelta(); })); });
  // Enter in the date box is caught by eventFilter, which then calls the same DateGotoScelta as
  // the calendar and the "Oggi" button.
  cxDateGoto->installEventFilter(this);
  pl->addWidget(panel4);

  Splitter2 = new QSplitter(Qt::Vertical);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  Splitter2->setChildrenCollapsible(false);
  // --- the waiting list and the birthdays
  const TPannello attesa = pannello("PanelAttesa", "Panel1");
  PanelAttesa = attesa.panel;
  QVBoxLayout* al = attesa.layout;
  QHBoxLayout* h1 = attesa.header;
  Label2 = new QLabel(QStringLiteral("Pazienti in attesa"));
  Label2->setObjectName(QStringLiteral("Label2"));
  Label21 = new QLabel(QStringLiteral("Compleanni"));
  Label21->setObjectName(QStringLiteral("Label21"));
  Label21->setToolTip(QStringLiteral("Compleanni per i prossimi 3 giorni"));
  // The two labels work as tabs: eventFilter catches the mouse release on them and
  // EvidenziaEtichette paints the chosen one. The highlight is a palette background, so it needs
  // autoFillBackground to be seen.
  for (QLabel* l : {Label2, Label21}) {
    l->setAutoFillBackground(true);
    l->setMargin(2);
    l->installEventFilter(this);
  }
  auto* chiudiAttesa = new QToolButton;
  chiudiAttesa->setObjectName(QStringLiteral("BtnChiudiAttesa"));
  chiudiAttesa->setText(QStringLiteral("X"));
  connect(chiudiAttesa, &QToolButton::clicked, this, [this] { ChiudiAttesa(); });
  h1->addWidget(Label2);
  h1->addWidget(Label21);
  h1->addStretch();
  h1->addWidget(chiudiAttesa);
  cxGrid1DBTableViewAttesa = new ui::TGridView;
  cxGrid1DBTableViewAttesa->setObjectName(QStringLiteral("cxGrid1DBTableViewAttesa"));
  if (auto* fr = cxGrid1DBTableViewAttesa->findChild<QWidget*>(QStringLiteral("FilterRow"))) fr->hide();
  // A view does not take ownership of its delegate, so the grid is given as the parent and deletes
  // it along with itself.
  cxGrid1DBTableViewAttesa->table()->setItemDelegate(
      new TPannelloDelegate(TPannelloDelegate::Kind::Attesa, {}, cxGrid1DBTableViewAttesa));
  al->addWidget(cxGrid1DBTableViewAttesa, 1);
  // The navigator: insert, delete, post, cancel.
  NavigatorAttesa = new QWidget;
  NavigatorAttesa->setObjectName(QStringLiteral("NavigatorAttesa"));
  auto* nl = new QHBoxLayout(NavigatorAttesa);
  nl->setContentsMargins(0, 0, 0, 0);
  // The helper is used only inside this function, so capturing by reference is enough; each
  // connection keeps its own copy of the command. The captions are decoded as UTF-8 because two of
  // them are not Latin-1 characters.
  const auto navButton = [&](const char* name, const char* text, const char* tip, std::function<void()> fn) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(tip));
    connect(b, &QToolButton::clicked, this, protetto(std::move(fn)));
    nl->addWidget(b);
  };
  navButton("NavInserisci", "+", "Inserisci", [this] { AggiungiAttesaManuale(); });
  navButton("NavElimina", "-", "Elimina", [this] { EliminaAttesa(); });
  navButton("NavConferma", "✓", "Conferma", [] {
    if (DM1 && DM1->DSDataSetAttesa->isEditing()) DM1->DSDataSetAttesa->post();
  });
  navButton("NavAnnulla", "✗", "Annulla", [] {
    if (DM1 && DM1->DSDataSetAttesa->isEditing()) DM1->DSDataSetAttesa->cancel();
  });
  nl->addStretch();
  al->addWidget(NavigatorAttesa);
  // --- the arrivals board
  const TPannello arrivi = pannello("Panel3", "Panel2");
  Panel3 = arrivi.panel;
  QVBoxLayout* bl = arrivi.layout;
  QHBoxLayout* h2 = arrivi.header;
  // The third value is the step in days handed to SpostaArrivi: -1 and 1 move from the day on
  // show, 0 jumps to today.
  for (auto [name, text, tag] : {std::tuple{"BtnArriviPrima", "<", -1}, std::tuple{"BtnArriviOggi", "Oggi", 0},
                                 std::tuple{"BtnArriviDopo", ">", 1}}) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    if (tag == 0) b->setToolTip(QStringLiteral("Oggi"));
    connect(b, &QToolButton::clicked, this, protetto([this, tag] { SpostaArrivi(tag); }));
    h2->addWidget(b);
  }
  LabelArrivi = new QLabel(QStringLiteral("Arrivi"));
  LabelArrivi->setObjectName(QStringLiteral("LabelArrivi"));
  h2->addWidget(LabelArrivi, 1);
  auto* chiudiArrivi = new QToolButton;
  chiudiArrivi->setObjectName(QStringLiteral("BtnChiudiArrivi"));
  chiudiArrivi->setText(QStringLiteral("X"));
  connect(chiudiArrivi, &QToolButton::clicked, this, [this] { ChiudiArrivi(); });
  h2->addWidget(chiudiArrivi);
  cxGrid1DBAgArrivi = new ui::TGridView;
  cxGrid1DBAgArrivi->setObjectName(QStringLiteral("cxGrid1DBAgArrivi"));
  if (auto* fr = cxGrid1DBAgArrivi->findChild<QWidget*>(QStringLiteral("FilterRow"))) fr->hide();
  if (auto* fo = cxGrid1DBAgArrivi->findChild<QWidget*>(QStringLiteral("Footer"))) fo->hide();
  cxGrid1DBAgArrivi->table()->setItemDelegate(
      new TPannelloDelegate(TPannelloDelegate::Kind::Arrivi, [this] { return gridColorize; }, cxGrid1DBAgArrivi));
  bl->addWidget(cxGrid1DBAgArrivi, 1);
  seguiRigaCorrente(cxGrid1DBTableViewAttesa);
  seguiRigaCorrente(cxGrid1DBAgArrivi);
  // The order of adding fixes the splitter indexes: waiting list 0 and arrivals 1 here, client 0
  // and right panel 1 in Splitter1. DisponiPannello passes its sizes in that order, so swapping
  // two lines would swap the saved sizes.
  Splitter2->addWidget(PanelAttesa);
  Splitter2->addWidget(Panel3);
  pl->addWidget(Splitter2, 1);
  Splitter1->addWidget(client);
  Splitter1->addWidget(PanelArrivi);
  // When the window is resized the extra width goes to the client and the right panel keeps the
  // width the user gave it.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    // Until LeggiPannelli has applied the stored sizes, a moving handle must not be saved, or a
    // width from the first layout would replace the user's.
    if (!m_pannelliCaricati) return;
    chiave().WriteInteger(QStringLiteral("WPanelArrivi"), PanelArrivi->width());
  });
  connect(Splitter2, &QSplitter::splitterMoved, this, [this] {
    if (!m_pannelliCaricati) return;
    chiave().WriteInteger(QStringLiteral("HPanelAttesa"), PanelAttesa->height());
  });
  // Needs both grids and all the panels, so it comes after them. It also connects the commands
  // that show and hide the panels.
  createPanelMenus();
  EvidenziaEtichette();
}

void TQUOR_AGENDA::createPanelMenus() {
  // Each action made here is filed in ActionListAttesa under its object name. AggiornaAttesa and
  // the sounds menu fetch it by that name and use the pointer directly, so a renamed action must
  // be renamed there as well.
  const auto add = [this](QMenu* m, const char* name, const char* caption, std::function<void()> fn,
                          bool checkable = false) {
    auto* a = new QAction(QString::fromUtf8(caption), m);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, protetto(std::move(fn)));
    m->addAction(a);
    ActionListAttesa.insert(a->objectName(), a);
    return a;
  };
  // --- arrivals
  PopupMenuArrivi = new QMenu(this);
  PopupMenuArrivi->setObjectName(QStringLiteral("PopupMenuArrivi"));
  // These are the window's own actions, not copies. What AggiornaArrivi enables, hides or checks
  // therefore changes in this menu and wherever else the same action is shown.
  for (const char* n : {"ActionCompletato", "ActionRicevuto", "ActionRitardoSetArrivato", "ActionArrivoAnulla"})
    PopupMenuArrivi->addAction(Action(QString::fromLatin1(n)));
  PopupMenuArrivi->addSeparator();
  PopupMenuArrivi->addAction(Action(QStringLiteral("ActionArriviFiltroAttiva")));
  PopupMenuArrivi->addAction(Action(QStringLiteral("ActionArriviFiltroDisattiva")));
  PopupMenuArrivi->addSeparator();
  QMenu* suoni = PopupMenuArrivi->addMenu(QStringLiteral("Suoni"));
  auto* gruppoSuoni = new QActionGroup(this);
  for (auto [name, caption, mode] : {std::tuple{"MenuNessunSuono", "Nessun Suono", 0},
                                     std::tuple{"MenuSuonaBeep", "Suona Beep Sistema", 1},
                                     std::tuple{"MenuSuonaFile", "Suona File", 2}})
    gruppoSuoni->addAction(add(suoni, name, caption, [this, mode] { ImpostaSuono(mode); }, true));
  PopupMenuArrivi->addSeparator();
  add(PopupMenuArrivi, "MenuPersonalizzaCampi", "Personalizza Campi",
      [this] { cxGrid1DBAgArrivi->showColumnChooser(QCursor::pos()); });
  PopupMenuArrivi->addAction(Action(QStringLiteral("ActionGridColorize")));
  add(PopupMenuArrivi, "MenuRipristinaDefault", "Ripristina default", [this] { RipristinaGrigliaArrivi(); });
  PopupMenuArrivi->addAction(Action(QStringLiteral("ActionSetTimedRitardi")));
  // The marks are set again at each opening. Picking "Suona File" and then cancelling the file
  // choice leaves that item checked by the group, although fsuoni has not changed; this puts the
  // mark back on the real mode.
  connect(PopupMenuArrivi, &QMenu::aboutToShow, this, [this] {
    AggiornaArrivi();
    for (int m = 0; m < 3; ++m)
      ActionListAttesa.value(QString::fromLatin1(m == 0 ? "MenuNessunSuono" : m == 1 ? "MenuSuonaBeep" : "MenuSuonaFile"))
          ->setChecked(fsuoni == m);
  });
  QTableView* tArr = cxGrid1DBAgArrivi->table();
  // Drops whatever is already connected to this signal, so that a right click opens this menu
  // alone and not a second one from the grid.
  disconnect(tArr, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(tArr, &QWidget::customContextMenuRequested, this,
          [this, tArr](const QPoint& p) { PopupMenuArrivi->popup(tArr->viewport()->mapToGlobal(p)); });

  // --- waiting list
  PopupMenuAttesa = new QMenu(this);
  PopupMenuAttesa->setObjectName(QStringLiteral("PopupMenuAttesa"));
  add(PopupMenuAttesa, "ActionAttesaAggiungi", "Aggiungi un nome manualmente", [this] { AggiungiAttesaManuale(); });
  // Sends the same request as the dialog's Seleziona, but with the main window's handle as the
  // reply address, so the answer goes to this window.
  add(PopupMenuAttesa, "ActionAttesaRicerca", "Aggiungi da Ricerca Paziente", [this] {
    if (const HWND main = AgMainProgramWindow())
      ipc::PostMessage(main, msg("CERCAPAZIENTENOM"), WPARAM(FWindow->handle()), 0);
  });
  add(PopupMenuAttesa, "ActionAttesaIncolla", "Incolla paziente dalla clinica", [this] { IncollaAttesa(); });
  add(PopupMenuAttesa, "ActionAttesaElimina", "Elimina dalla lista d'attesa", [this] { EliminaAttesa(); });
  PopupMenuAttesa->addSeparator();
  add(PopupMenuAttesa, "ActionAttesaCopia", "Copia", [this] { CopiaAttesa(false); });
  add(PopupMenuAttesa, "ActionAttesaSposta", "Sposta", [this] { CopiaAttesa(true); });
  PopupMenuAttesa->addSeparator();
  MenuColoreAttesa = PopupMenuAttesa->addMenu(QStringLiteral("Colore da agenda"));
  MenuColoreAttesa->setObjectName(QStringLiteral("MenuColoreAttesa"));
  add(PopupMenuAttesa, "ActionAttesaApriCartella", "Apri Cartella Paziente", [this] { ApriCartellaAttesa(); });
  connect(PopupMenuAttesa, &QMenu::aboutToShow, this, [this] { AggiornaAttesa(); });
  QTableView* tAtt = cxGrid1DBTableViewAttesa->table();
  disconnect(tAtt, &QWidget::customContextMenuRequested, nullptr, nullptr);
  // The waiting list and the birthdays share one table, so the menu is picked at the moment of the
  // click. The position comes in viewport coordinates and must be mapped from the viewport, not
  // from the table with its headers.
  connect(tAtt, &QWidget::customContextMenuRequested, this, [this, tAtt](const QPoint& p) {
    (m_compleanni ? PopupMenuCompleanni : PopupMenuAttesa)->popup(tAtt->viewport()->mapToGlobal(p));
  });
  connect(tAtt, &QTableView::doubleClicked, this, protetto([this] {
            if (!m_compleanni) ModificaAttesa();
          }));

  // --- the window's commands of the panel
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  Action(QStringLiteral("ActionFinRitardi"))->setCheckable(true);
  Action(QStringLiteral("ActionGridColorize"))->setCheckable(true);
  Action(QStringLiteral("ActionSetTimedRitardi"))->setCheckable(true);
  Action(QStringLiteral("ActionGridColorize"))->setText(QStringLiteral("Colora a seconda dello stato"));
  Action(QStringLiteral("ActionSetTimedRitardi"))->setText(QStringLiteral("Metti ritardi in automatico"));
  Action(QStringLiteral("ActionRitardoSetArrivato"))->setText(QStringLiteral("Arrivato"));
  Action(QStringLiteral("ActionArriviFiltroAttiva"))->setText(QStringLiteral("Filtra per agenda"));
  Action(QStringLiteral("ActionArriviFiltroDisattiva"))
      ->setText(QStringLiteral("Disabilita filtro per agenda e Mostra tutti"));
  bind("ActionListaAttesa", [this] { ListaAttesaClick(); });
  bind("ActionFinRitardi", [this] { FinestraArriviClick(); });
  // Qt has already flipped the check mark when this runs, so the closing setChecked ties it to
  // gridColorize again. A repaint is enough to show the change, because the delegate asks for the
  // flag at each cell it draws.
  bind("ActionGridColorize", [this] {
    gridColorize = !gridColorize;
    cxGrid1DBAgArrivi->table()->viewport()->update();
    chiave().WriteBool(QStringLiteral("gridColorize"), gridColorize);
    Action(QStringLiteral("ActionGridColorize"))->setChecked(gridColorize);
  });
  bind("ActionSetTimedRitardi", [this] { RitardiAutomatici(); });
  bind("ActionRitardoSetArrivato", [] {
    if (DM1) DM1->SetArrivatoDopoRitardo();
  });
  bind("ActionArriviFiltroAttiva", [this] { FiltraArrivi(); });
  bind("ActionArriviFiltroDisattiva", [this] { TogliFiltroArrivi(); });
  bind("ActionMettiAttesa", [this] { MettiInAttesa(false); });
  bind("ActionMettiAttesaSposta", [this] { MettiInAttesa(true); });
}

// Attaches both grids to their datasets. MostraCompleanni(false) calls it when the upper grid
// shows something else, so coming back from the birthdays also sets up the arrivals grid again and
// rereads its saved layout. The closing call to MostraCompleanni does not loop, because the grid
// is on the waiting list by then.
void TQUOR_AGENDA::CollegaPannelli() {
  if (!DM1) return;
  cxGrid1DBTableViewAttesa->setDataSet(DM1->DSDataSetAttesa, {QStringLiteral("appunt"), QStringLiteral("badge"),
                                                              QStringLiteral("note"), QStringLiteral("data"),
                                                              QStringLiteral("PRIORITY"), QStringLiteral("COLORE"),
                                                              QStringLiteral("OP"), QStringLiteral("ID")});
  ds::DataSetModel* ma = cxGrid1DBTableViewAttesa->model();
  for (auto [f, c] : {std::pair{"appunt", "Paziente"}, std::pair{"note", "Note"}, std::pair{"data", "Data"},
                      std::pair{"PRIORITY", "Priorità"}, std::pair{"OP", "Op."}})
    ma->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(c));
  QTableView* ta = cxGrid1DBTableViewAttesa->table();
  // These columns are loaded though not shown: the delegate finds the row's colour through the
  // model's COLORE column, so leaving it out of the list would take away the row colours.
  for (const char* hidden : {"badge", "COLORE", "ID"})
    ta->setColumnHidden(cxGrid1DBTableViewAttesa->columnOfField(QString::fromLatin1(hidden)), true);
  cxGrid1DBTableViewAttesa->setFooterSummary(QStringLiteral("appunt"), ui::TGridView::Summary::Count);

  cxGrid1DBAgArrivi->setDataSet(DM1->DSkbmMemArrivi,
                                {QStringLiteral("ora"), QStringLiteral("oraarrivo"), QStringLiteral("Appunt"),
                                 QStringLiteral("Agenda"), QStringLiteral("Data"), QStringLiteral("BLINK"),
                                 QStringLiteral("Trascorso"), QStringLiteral("InAttesa")});
  ds::DataSetModel* mr = cxGrid1DBAgArrivi->model();
  for (auto [f, c] : {std::pair{"ora", "Previsto"}, std::pair{"oraarrivo", "Arrivo"}, std::pair{"Appunt", "App."},
                      std::pair{"Agenda", "Ag"}, std::pair{"BLINK", "Stato"}, std::pair{"Trascorso", "Rit./Ant."},
                      std::pair{"InAttesa", "In Attesa"}})
    mr->setColumnLabel(QString::fromLatin1(f), QString::fromLatin1(c));
  QTableView* tr = cxGrid1DBAgArrivi->table();
  // Hidden by default, before the saved layout is restored, and offered to the user through
  // "Personalizza Campi".
  for (const char* hidden : {"Data", "Trascorso", "InAttesa"})
    tr->setColumnHidden(cxGrid1DBAgArrivi->columnOfField(QString::fromLatin1(hidden)), true);
  // The times, the agenda and the state as wide as their texts, the patient takes the rest.
  tr->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Must follow the call without a column number, since that one sets the mode of all the sections
  // and would undo this exception.
  tr->horizontalHeader()->setSectionResizeMode(cxGrid1DBAgArrivi->columnOfField(QStringLiteral("Appunt")), QHeaderView::Stretch);
  // Applied after the default modes and hidden columns, so that what the user saved has the last
  // word.
  ui::RestoreGridLayout(tr->horizontalHeader(), QString::fromLatin1(kLayoutArrivi), kDBViewAgenda);
  MostraCompleanni(false);
}

// IsSaveWindow is the switch that RipristinaGrigliaArrivi turns off. Without the test, saving
// would write back the very layout that was just reset.
void TQUOR_AGENDA::SalvaLayoutArrivi() {
  if (IsSaveWindow && cxGrid1DBAgArrivi)
    ui::SaveGridLayout(cxGrid1DBAgArrivi->header(), QString::fromLatin1(kLayoutArrivi), kDBViewAgenda);
}

void TQUOR_AGENDA::LeggiPannelli() {
  // Lowered while the stored sizes are being applied, so the splitter handlers save nothing, and
  // raised again at the end.
  m_pannelliCaricati = false;
  settings::UserRegistry reg;
  const bool found = reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey));
  // A value counts only if the key could be opened and the value exists; otherwise the default
  // holds. On a first start both panels are therefore shown.
  const auto flag = [&](const char* n, bool def) {
    return found && reg.ValueExists(QString::fromLatin1(n)) ? reg.ReadBool(QString::fromLatin1(n)) : def;
  };
  const bool attesa = flag("PanelAttesa", true);
  const bool arrivi = flag("Panel3", true);
  const bool pannello = flag("PanelArrivi", attesa || arrivi);
  // -1 means that no height was saved. DisponiPannello acts on positive heights only, so the
  // splitter then keeps its own division.
  m_hAttesa = found && reg.ValueExists(QStringLiteral("HPanelAttesa")) ? reg.ReadInteger(QStringLiteral("HPanelAttesa")) : -1;
  const int w = found && reg.ValueExists(QStringLiteral("WPanelArrivi")) ? reg.ReadInteger(QStringLiteral("WPanelArrivi")) : kPanelArriviWidth;
  PanelAttesa->setVisible(attesa);
  Panel3->setVisible(arrivi);
  // The saved flag alone is not enough: with both inner panels hidden the container stays hidden
  // too, or an empty strip would remain on the right.
  PanelArrivi->setVisible(pannello && (attesa || arrivi));
  // A stored width below the minimum is raised to it: with the minimum of 100 set in createPanels,
  // a saved 40 becomes 100.
  DisponiPannello(std::max(w, PanelArrivi->minimumWidth()));
  m_pannelliCaricati = true;
}

// A width of 0 means keep the present one, as the show and hide commands ask; LeggiPannelli passes
// the stored width.
void TQUOR_AGENDA::DisponiPannello(int width) {
  // The right panel at least its minimum width; the waiting list on top with its saved height.
  if (PanelArrivi->isVisible()) {
    QList<int> s = Splitter1->sizes();
    const int total = s.value(0) + s.value(1);
    const int w = width > 0 ? width : std::max(s.value(1), PanelArrivi->minimumWidth());
    // With 1366 in all and a width of 320 the client gets 1046. Before the first layout the total
    // may be 0, and the test then avoids handing a negative size to the splitter.
    if (total > w) Splitter1->setSizes({total - w, w});
  }
  if (PanelAttesa->isVisible() && Panel3->isVisible()) {
    int h = m_hAttesa;
    // When the arrivals have been laid out but are under 50 pixels high, the saved height is
    // passed over and half the screen is used, 540 on a screen 1080 high. A height of exactly 0 is
    // not counted as too small.
    if (Panel3->height() < 50 && Panel3->height() > 0) h = (screen() ? screen()->size().height() : 800) / 2;
    if (h > 0) {
      const QList<int> s = Splitter2->sizes();
      // The total is raised so that at least 50 remain for the arrivals: a height of 300 with
      // sizes adding up to 320 gives 300 and 50. The splitter takes the sizes as proportions when
      // their sum differs from its real height.
      const int total = std::max(s.value(0) + s.value(1), h + 50);
      Splitter2->setSizes({h, total - h});
    }
  }
}

void TQUOR_AGENDA::SalvaVisibilita(std::initializer_list<const char*> names) {
  settings::UserRegistry reg = chiave();
  for (const char* n : names) {
    const QString name = QString::fromLatin1(n);
    // The names serve both as registry values and to pick the widget. Anything other than the
    // first two names is taken as PanelArrivi, so a new panel needs its own case here.
    QWidget* w = name == QLatin1String("PanelAttesa") ? PanelAttesa : name == QLatin1String("Panel3") ? Panel3 : PanelArrivi;
    // isHidden reports the widget's own state. isVisible would also be false when just the
    // container or the window is not shown, and an open panel would be saved as closed.
    reg.WriteBool(name, !w->isHidden());
  }
}

void TQUOR_AGENDA::ListaAttesaClick() {
  PanelAttesa->setVisible(PanelAttesa->isHidden());
  // The container follows its two panels and shows while at least one of them does. It is decided
  // after the toggle above and before the layout and the saving, which both depend on it.
  PanelArrivi->setVisible(!PanelAttesa->isHidden() || !Panel3->isHidden());
  if (!PanelArrivi->isHidden()) DisponiPannello(0);
  SalvaVisibilita({"PanelAttesa", "PanelArrivi"});
  AggiornaArrivi();
}

void TQUOR_AGENDA::FinestraArriviClick() {
  Panel3->setVisible(Panel3->isHidden());
  PanelArrivi->setVisible(!PanelAttesa->isHidden() || !Panel3->isHidden());
  if (!PanelArrivi->isHidden()) DisponiPannello(0);
  // The board is read again each time it is opened, and always for today, even if another day was
  // on show before it was closed. The label is updated afterwards because it takes its text from
  // DM1.
  if (!Panel3->isHidden() && DM1) DM1->LeggiArriviSospesi(QDate::currentDate());
  MostraDataArrivi();
  SalvaVisibilita({"PanelArrivi", "Panel3"});
  AggiornaArrivi();
}

void TQUOR_AGENDA::ChiudiArrivi() {
  Panel3->hide();
  PanelArrivi->setVisible(!PanelAttesa->isHidden());
  SalvaVisibilita({"Panel3", "PanelArrivi"});
  AggiornaArrivi();
}

void TQUOR_AGENDA::ChiudiAttesa() {
  PanelAttesa->hide();
  PanelArrivi->setVisible(!Panel3->isHidden());
  SalvaVisibilita({"PanelAttesa", "PanelArrivi"});
}

bool TQUOR_AGENDA::eventFilter(QObject* o, QEvent* e) {
  // The key is passed on and the jump waits for the next turn of the event loop, so the date box
  // can first take in the typed text. Acting at once could read the previous date.
  if (o == cxDateGoto && e->type() == QEvent::KeyPress &&
      (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter)) {
    QTimer::singleShot(0, this, protetto([this] { DateGotoScelta(); }));
    return false;
  }
  if (e->type() == QEvent::MouseButtonRelease && (o == Label2 || o == Label21)) {
    const bool compleanni = o == Label21;
    // A click on the tab already chosen does nothing, so the birthdays are not requested again.
    // The call is wrapped in protetto because an event filter must not let an exception out to Qt.
    if (compleanni != m_compleanni) protetto([this, compleanni] { MostraCompleanni(compleanni); })();
    return true;
  }
  return QMainWindow::eventFilter(o, e);
}

void TQUOR_AGENDA::EvidenziaEtichette() {
  for (QLabel* l : {Label2, Label21}) {
    // True when the label and the mode agree: Label21 with the birthdays on, or Label2 with them
    // off. Exactly one of the two is highlighted.
    const bool scelta = (l == Label21) == m_compleanni;
    QPalette p = l->palette();
    p.setColor(QPalette::Window, scelta ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    p.setColor(QPalette::WindowText,
               scelta ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText));
    l->setPalette(p);
    l->setCursor(scelta ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
}

// Switches the upper grid between the waiting list and the birthdays. The mode, the tabs and the
// navigator are set even without DM1, so the panel looks right before the data exist.
void TQUOR_AGENDA::MostraCompleanni(bool on) {
  m_compleanni = on;
  EvidenziaEtichette();
  NavigatorAttesa->setVisible(!on);
  if (!DM1) return;
  if (!on) {
    if (cxGrid1DBTableViewAttesa->dataSet() != DM1->DSDataSetAttesa) CollegaPannelli();
    return;
  }
  // The birthdays: the main program's answer fills the table (CaricaCompleanni).
  cxGrid1DBTableViewAttesa->setDataSet(DM1->DSCompleanni, {QStringLiteral("APPUNT"), QStringLiteral("DATA"),
                                                           QStringLiteral("NOTE"), QStringLiteral("BADGE")});
  ds::DataSetModel* m = cxGrid1DBTableViewAttesa->model();
  m->setColumnLabel(QStringLiteral("APPUNT"), QStringLiteral("Paziente"));
  m->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  m->setColumnLabel(QStringLiteral("NOTE"), QStringLiteral("Note"));
  cxGrid1DBTableViewAttesa->table()->setColumnHidden(cxGrid1DBTableViewAttesa->columnOfField(QStringLiteral("BADGE")),
                                                     true);
  cxGrid1DBTableViewAttesa->setFooterSummary(QStringLiteral("APPUNT"), ui::TGridView::Summary::Count);
  // The request is posted and the answer comes back later to the main window. Until then the grid
  // shows what DSCompleanni already holds, and with no main program it stays that way.
  if (const HWND main = AgMainProgramWindow())
    ipc::PostMessage(main, msg("DATIPAZIENTE"), 2, LPARAM(FWindow->handle()));
}

void TQUOR_AGENDA::DateGotoScelta() {
  // A view being edited is not moved, so an unfinished appointment does not lose its place. An
  // invalid date, or the one already on show, changes nothing either.
  if (!VistaCorrente || VistaCorrente->IsEdit || !cxDateGoto->date().isValid()) return;
  if (cxDateGoto->date() == VistaCorrente->CurData) return;
  VistaCorrente->CurData = cxDateGoto->date();
  VistaCorrente->Avanza(100);
}

void TQUOR_AGENDA::MostraDataArrivi() {
  // An empty label in DM1 leaves the text as it is, so "Arrivi" stays until a first reading
  // supplies something better.
  if (LabelArrivi && DM1 && !DM1->ArriviLabel.isEmpty()) LabelArrivi->setText(DM1->ArriviLabel);
}

void TQUOR_AGENDA::SpostaArrivi(int tag) {
  if (!DM1) return;
  // The step counts from the day on the board, not from today: with 10 March on show, -1 reads 9
  // March.
  const QDate d = tag == 0 ? QDate::currentDate() : DM1->dArrivi.addDays(tag);
  DM1->LeggiArriviSospesi(d);
  MostraDataArrivi();
}

// ---------------------------------------------------------------- arrivals commands

void TQUOR_AGENDA::AggiornaArrivi() {
  // Brings the arrivals commands in line with the flags, the panel and the current row. It is
  // called after each change of these and before the menu opens, and it also corrects check marks
  // that Qt toggled on a command later refused.
  Action(QStringLiteral("ActionFinRitardi"))->setChecked(Panel3 && !Panel3->isHidden());
  Action(QStringLiteral("ActionGridColorize"))->setChecked(gridColorize);
  Action(QStringLiteral("ActionSetTimedRitardi"))->setChecked(IsTimerRitardi);
  const bool righe = DM1 && DM1->kbmMemArrivi.active() && !DM1->kbmMemArrivi.isEmpty();
  // Only the current row counts. With an empty board the code is empty, so "Completato" is visible
  // but disabled.
  const QString blink =
      righe ? DM1->kbmMemArrivi.fieldByName(QStringLiteral("BLINK")).asString().trimmed() : QString();
  QAction* ric = Action(QStringLiteral("ActionRicevuto"));
  QAction* comp = Action(QStringLiteral("ActionCompletato"));
  QAction* arr = Action(QStringLiteral("ActionRitardoSetArrivato"));
  ric->setEnabled(righe);
  comp->setEnabled(righe);
  arr->setEnabled(righe);
  Action(QStringLiteral("ActionArrivoAnulla"))->setEnabled(righe);
  ric->setVisible(blink != QLatin1String("5"));
  // "Completato" and "Arrivato" take turns: a row with code "2", shown as "Ritarda", offers the
  // second, any other row the first.
  comp->setVisible(blink != QLatin1String("2"));
  arr->setVisible(blink == QLatin1String("2"));
}

void TQUOR_AGENDA::ImpostaSuono(int mode) {
  // The file is asked for before anything is changed, so cancelling leaves mode, file and registry
  // untouched.
  if (mode == 2) {
    const QString file = ui::openFileName(QStringLiteral("c:\\windows\\media"), QStringLiteral("Suoni (*.wav)"));
    if (file.isEmpty()) {  // cancelled: the mode stays
      AggiornaArrivi();
      return;
    }
    fsuonifile = file;
  }
  fsuoni = mode;
  // DM1 has its own copies of mode and file, so both places must be set together.
  if (DM1) {
    DM1->fsuoni = fsuoni;
    DM1->fsuonifile = fsuonifile;
  }
  settings::UserRegistry reg = chiave();
  reg.WriteInteger(QStringLiteral("fsuoni"), fsuoni);
  // The file name is written for mode 2 alone, so going to the beep or to silence keeps the last
  // file in the registry.
  if (fsuoni == 2 && !fsuonifile.isEmpty()) reg.WriteString(QStringLiteral("fsuonifile"), fsuonifile);
}

void TQUOR_AGENDA::RipristinaGrigliaArrivi() {
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kDBViewAgenda), false)) {
    const QString name = QString::fromLatin1(kLayoutArrivi);
    // The layout may be stored under this name as a value or as a subkey, so both are looked for
    // and removed.
    if (reg.ValueExists(name)) reg.DeleteValue(name);
    if (reg.KeyExists(name)) reg.DeleteKey(name);
  }
  // The grid on screen still has the old layout. Stopping the saving for this session keeps it
  // from being written back, so the defaults appear at the next start, as the message says.
  IsSaveWindow = false;
  ui::information(QStringLiteral("La griglia dei dati è stata ripristinata con le impostazioni predefinite.\r\n"
                                 "Chiudere e riavviare l'applicazione"));
}

void TQUOR_AGENDA::RitardiAutomatici() {
  // The question is asked only when switching on; switching off goes straight through. No is the
  // default answer.
  if (!IsTimerRitardi &&
      !ui::confirm(QStringLiteral("Abilitare/Disalitare l'automatismo che mette i pazienti in ritardo nella lista "
                                  "arrivi in modo automatico?.\r\nN.B. In una rete di PC abilitare i ritardi "
                                  "automatici su un solo PC"),
                   ui::Button::No)) {
    // The click has already toggled the check mark, so a refusal must set it back to the flag.
    AggiornaArrivi();
    return;
  }
  IsTimerRitardi = !IsTimerRitardi;
  chiave().WriteBool(QStringLiteral("IsTimerRitardi"), IsTimerRitardi);
  if (IsTimerRitardi) {
    TimerRitardi.start();
    ui::information(QStringLiteral("Automatismo ritardi automatici abilitato"));
    // A first pass is made at once instead of waiting for the timer's first tick.
    if (DM1) DM1->MettiRitardi();
  } else {
    TimerRitardi.stop();
    ui::information(QStringLiteral("Automatismo ritardi automatici disabilitato"));
  }
  AggiornaArrivi();
}

void TQUOR_AGENDA::FiltraArrivi() {
  if (!DM1) return;
  TSelectAg1Dlg dlg(this);
  // Offers only the agendas of the current group, a range of listAg given by start and count. The
  // second test in the loop stops at the end of the list if the range reaches further.
  const auto [first, count] = DM1->AgendeGruppo(DM1->indexCurGr);
  for (int i = first; i < first + count && i < int(DM1->listAg.size()); ++i)
    dlg.ListBox1->addItem(DM1->listAg[size_t(i)].agenda);
  if (dlg.ListBox1->count() == 0) return;
  const auto found = dlg.ListBox1->findItems(curFiltroAgArrivi, Qt::MatchExactly);
  // Opens on the agenda filtered last, or on the first one if that name is not in this group.
  dlg.ListBox1->setCurrentRow(found.isEmpty() ? 0 : dlg.ListBox1->row(found.first()));
  if (EseguiDialogo(dlg) != QDialog::Accepted || !dlg.ListBox1->currentItem()) return;
  curFiltroAgArrivi = dlg.ListBox1->currentItem()->text();
  // The new name is given to DM1 before the filter is switched on and run again. The explicit
  // refilter matters when a filter was already active and only the agenda has changed. The cursor
  // then goes to the first row left.
  DM1->curFiltroAgArrivi = curFiltroAgArrivi;
  DM1->kbmMemArrivi.setFiltered(true);
  DM1->kbmMemArrivi.refilter();
  if (DM1->kbmMemArrivi.active()) DM1->kbmMemArrivi.first();
  chiave().WriteString(QStringLiteral("curFiltroAgArrivi"), curFiltroAgArrivi);
}

// Clears the agenda in the window, in DM1 and in the registry, so that the filter does not come
// back at the next start.
void TQUOR_AGENDA::TogliFiltroArrivi() {
  curFiltroAgArrivi.clear();
  if (DM1) {
    DM1->curFiltroAgArrivi.clear();
    DM1->kbmMemArrivi.setFiltered(false);
    if (DM1->kbmMemArrivi.active()) DM1->kbmMemArrivi.first();
  }
  chiave().WriteString(QStringLiteral("curFiltroAgArrivi"), QString());
}

// ---------------------------------------------------------------- waiting-list commands

void TQUOR_AGENDA::AggiornaAttesa() {
  const bool righe = DM1 && DM1->DSDataSetAttesa->active() && !DM1->DSDataSetAttesa->isEmpty();
  ActionListAttesa.value(QStringLiteral("ActionAttesaRicerca"))->setEnabled(AgMainProgramWindow() != 0);
  ActionListAttesa.value(QStringLiteral("ActionAttesaElimina"))->setEnabled(righe);
  ActionListAttesa.value(QStringLiteral("ActionAttesaCopia"))->setEnabled(righe);
  ActionListAttesa.value(QStringLiteral("ActionAttesaApriCartella"))->setEnabled(righe && AgMainProgramWindow() != 0);
  // "Sposta" only onto a free cell (the copy command of the view disabled).
  ActionListAttesa.value(QStringLiteral("ActionAttesaSposta"))
      ->setEnabled(righe && VistaCorrente && !Action(QStringLiteral("ActionCopy"))->isEnabled() &&
                   !(DM1 && DM1->ReadOnly));
  // "Colore da agenda": one item per agenda of the group, the row's colour checked.
  MenuColoreAttesa->clear();
  // clear() removes the menu's actions but not the action group made at the previous opening,
  // which is a child of the menu. Without this line one more group would pile up each time.
  qDeleteAll(MenuColoreAttesa->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  MenuColoreAttesa->setEnabled(righe);
  if (!DM1 || !righe) return;
  const int colore = DM1->DSDataSetAttesa->fieldByName(QStringLiteral("COLORE")).asInteger();
  auto* gruppo = new QActionGroup(MenuColoreAttesa);
  const auto [first, count] = DM1->AgendeGruppo(DM1->indexCurGr);
  const int keep = DM1->dxOrari.recNo();
  for (int i = first; i < first + count && i < int(DM1->listAg.size()); ++i) {
    // listAg counts from 0 and the records from 1, so entry 0 is record 1. This relies on both
    // being in the same order. The record number is put back after the loop.
    DM1->dxOrari.setRecNo(i + 1);
    const int c = DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger();
    QAction* a = MenuColoreAttesa->addAction(AgColourIcon(c), DM1->listAg[size_t(i)].agenda);
    a->setCheckable(true);
    a->setChecked(c == colore);
    gruppo->addAction(a);
    connect(a, &QAction::triggered, this, [this, c] { ColoreDaAgendaAttesa(c); });
  }
  if (keep > 0) DM1->dxOrari.setRecNo(keep);
}

void TQUOR_AGENDA::AggiungiAttesaManuale() {
  if (!DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active()) DM1->LeggiAttesa();
  if (!a.active()) return;
  // The row is appended before the dialog is built, because its constructor reads and binds the
  // current row. The dialog's result is not needed: done() has posted or cancelled, and a row
  // still in edit afterwards was not confirmed and is dropped.
  a.append();
  TListaAttesaDlg dlg(&a, this);
  EseguiDialogo(dlg);
  if (a.isEditing()) a.cancel();
}

void TQUOR_AGENDA::ModificaAttesa() {
  if (!DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active() || a.isEmpty()) return;
  // The row is not put into edit here. Looking at it and pressing Ok without a change therefore
  // posts nothing.
  TListaAttesaDlg dlg(&a, this);
  EseguiDialogo(dlg);
  if (a.isEditing()) a.cancel();
}

void TQUOR_AGENDA::IncollaAttesa() {
  if (!DM1) return;
  agenda::TAgRec rec;
  if (!agenda::LeggiTestoClipboard(ipc::ClipboardText(), rec, DM1->ModProtetta, 15) || rec.App.isEmpty()) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active()) DM1->LeggiAttesa();
  a.append();
  // Name and badge are cut to 40 and 15 characters before they are stored, while the note goes
  // into MEMO whole.
  a.fieldByName(QStringLiteral("appunt")).setAsString(rec.App.left(40));
  a.fieldByName(QStringLiteral("badge")).setAsString(rec.Badge.left(15));
  a.fieldByName(QStringLiteral("MEMO")).setAsString(rec.Note);
  try {
    a.post();
  } catch (...) {
    a.cancel();  // a refused row is not kept
    // Thrown again after the clean-up, so that the menu's protetto wrapper can report it to the
    // user.
    throw;
  }
}

void TQUOR_AGENDA::EliminaAttesa() {
  if (!DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active() || a.isEmpty()) return;
  if (a.isEditing()) a.cancel();
  a.remove();
}

// Writes the row as lines whose position gives their meaning: "$", blank, name, blank, badge,
// colour, minutes or other TEMPO value, "0", operator, memo. The memo comes last because it may
// have line breaks of its own. DM1 is not tested here, so the caller must have done it and the
// list must stand on a row.
QString TQUOR_AGENDA::TestoRigaAttesa() const {
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  const auto s = [&a](const char* n) { return a.fieldByName(QString::fromLatin1(n)).asString(); };
  const QString crlf = QStringLiteral("\r\n");
  return QStringLiteral("$") + crlf + crlf + s("appunt") + crlf + crlf + s("badge") + crlf +
         QString::number(a.fieldByName(QStringLiteral("COLORE")).asInteger()) + crlf +
         QString::number(a.fieldByName(QStringLiteral("TEMPO")).asInteger()) + crlf + QStringLiteral("0") + crlf +
         s("OP") + crlf + s("MEMO");
}

void TQUOR_AGENDA::CopiaAttesa(bool sposta) {
  if (!DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active() || a.isEmpty()) return;
  // Taken before the paste, since storing the appointment may move or reload the list. The row is
  // found again by this number before it is removed, so a different row that has become current is
  // not deleted.
  const int id = a.fieldByName(QStringLiteral("ID")).asInteger();
  ipc::SetClipboardText(TestoRigaAttesa());
  // The text is on the clipboard by now, so a move that cannot go on ends as a plain copy and the
  // row stays in the list.
  if (!sposta || !VistaCorrente || VistaCorrente->IsEdit || DM1->ReadOnly) return;
  // The row goes only once the appointment is stored.
  if (!VistaCorrente->FromClipboard(true, nullptr)) return;
  if (a.active() && a.locate(QStringLiteral("ID"), id)) a.remove();
}

void TQUOR_AGENDA::ColoreDaAgendaAttesa(int colour) {
  if (!DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active() || a.isEmpty()) return;
  try {
    a.edit();
    // A colour of 0 is stored as null, the same form that CancellaColore and the dialog's blank
    // item leave.
    if (colour > 0)
      a.fieldByName(QStringLiteral("COLORE")).setAsInteger(colour);
    else
      a.fieldByName(QStringLiteral("COLORE")).clear();
    a.post();
  } catch (...) {
    if (a.isEditing()) a.cancel();  // colouring errors are ignored
  }
}

void TQUOR_AGENDA::ApriCartellaAttesa() {
  const HWND main = AgMainProgramWindow();
  if (!main || !DM1) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active() || a.isEmpty()) return;
  // Five lines in fixed places: name, "0", two blank ones and the badge, as in "Rossi", "0", "",
  // "", "123". The blank ones must stay, or the badge would move to another position.
  const QString text = QStringList{a.fieldByName(QStringLiteral("appunt")).asString(), QStringLiteral("0"), QString(),
                                   QString(), a.fieldByName(QStringLiteral("badge")).asString()}
                           .join(QLatin1Char('\n'));
  ipc::SendCopyData(main, FWindow->handle(), 500, ipc::AnsiText(text) + QByteArray(1, '\0'));
}

void TQUOR_AGENDA::MettiInAttesa(bool sposta) {
  if (!VistaCorrente || VistaCorrente->IsEdit || !DM1) return;
  agenda::TAgRec rec;
  // Takes the data from the view's appointment; if there is none to take, nothing is added.
  if (!VistaCorrente->CreaDatiRec(rec, true)) return;
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  if (!a.active()) DM1->LeggiAttesa();
  a.append();
  a.fieldByName(QStringLiteral("appunt")).setAsString(rec.App.left(40));
  a.fieldByName(QStringLiteral("badge")).setAsString(rec.Badge.left(15));
  a.fieldByName(QStringLiteral("MEMO")).setAsString(rec.Note);
  a.fieldByName(QStringLiteral("TEMPO")).setAsInteger(rec.Tempo);
  a.fieldByName(QStringLiteral("OP")).setAsString(rec.Op.left(2));
  // With no colour the field stays null, which the dialog shows as "Automatico" and the grid
  // leaves unpainted.
  if (rec.Colore != 0) a.fieldByName(QStringLiteral("COLORE")).setAsInteger(rec.Colore);
  try {
    // The waiting-list row is stored before the appointment is deleted. If posting fails, the row
    // is cancelled, the error goes on to the caller and the appointment is still in its place.
    a.post();
  } catch (...) {
    a.cancel();
    throw;
  }
  if (!sposta) {
    ui::information(rec.App + QStringLiteral(" è stato aggiunto alla lista d'attesa"));
    return;
  }
  // The timer is held for the length of the deletion and started again on both ways out, so an
  // error does not leave it stopped. The row already posted stays in the list even if the deletion
  // fails.
  Timer1.stop();
  try {
    VistaCorrente->DeleteAppunt(false);
  } catch (...) {
    Timer1.start();
    throw;
  }
  Timer1.start();
}

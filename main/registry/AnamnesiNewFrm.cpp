/*
 * Lets the user lay out the questionnaire's pages by hand, bind controls to database columns, and
 * store the result in the settings row "Anamnesi". Opening runs from the stored layout to unbound
 * widgets on PageControl1, then to the field structure, and ends by attaching a TDesignerHook that
 * reports selection and mouse events back to the form. Two flags track unsaved work: isDirty for
 * the layout in STRUCT_1, isDirtyStruct for the field list in STRUCT_2. Commands work on the
 * hook's selection, so anything that opens another dialog or takes over the mouse detaches the
 * hook first and attaches it again afterwards.
 */
#include "AnamnesiNewFrm.h"

#include <QAction>
#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AnamMobileDlg.h"
#include "AnamnesiBreakpointDlg.h"
#include "AnamnesiLayout.h"
#include "DMShared.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LabeledDBEdit.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"
#include "SqlKeywords.h"
#include "patient/PatientAnamnesis.h"
#include "patient/PatientSession.h"

namespace {

// The position in this table is the number kept in FieldRecord::FieldType, so the order must not
// change: 1 is String, 2 Smallint, 11 DateTime, 16 Memo. The combo box of the dialog is filled in
// the same order, which lets its current index be stored directly as the type.
const char* const kTypeNames[] = {"Unknown", "String", "Smallint", "Integer", "Word",     "Boolean", "Float",
                                  "ftCurrency", "BCD", "Date",     "Time",    "DateTime", "Bytes",   "VarBytes",
                                  "AutoInc", "Blob",   "Memo",     "Graphic", "FmtMemo"};

// Decides which controls may be given a column. The Database command, the breakpoint mode and its
// drag filter rely on this list, so a new bound class has to be added here as well as to the
// palette.
bool isDataAware(const QString& c) {
  return c == QLatin1String("TDBEdit") || c == QLatin1String("TLabeledDBEdit") || c == QLatin1String("TcxDBCheckBox") ||
         c == QLatin1String("TcxDBDateEdit") || c == QLatin1String("TDBMemo") || c == QLatin1String("TDBComboBox") ||
         c == QLatin1String("TDBLookupComboBox");
}

// Exceptions carry their text as UTF-8; reading it as Latin-1 would garble the accented letters of
// the messages.
void say(const std::exception& e) { ui::showMessage(QString::fromUtf8(e.what())); }

// A labelled edit has its label as a separate widget, so it is moved through its own SetBounds; a
// plain setGeometry would address the edit box alone.
void setBounds(QWidget* w, const QRect& r) {
  if (auto* e = qobject_cast<TLabeledDBEdit*>(w))
    e->SetBounds(r.x(), r.y(), r.width(), r.height());
  else
    w->setGeometry(r);
}

// Collects what the alignment functions need without handing them a widget. For a labelled edit
// the label's size, side and distance are added to the box, so the label can be counted in the
// space the control takes.
designer::TAlignItem alignItem(QWidget* w) {
  designer::TAlignItem i;
  i.box = w->geometry();
  if (auto* e = qobject_cast<TLabeledDBEdit*>(w); e && e->EditLabel()) {
    i.labeled = true;
    i.position = e->LabelPosition();
    i.label = e->EditLabel()->size();
    i.spacing = e->LabelSpacing();
  }
  return i;
}

}  // namespace

// --- TNewCompDlg

int TNewCompDlg::KindOf(const QString& c) {
  // The result is an index into kTypeNames and filters the list of existing fields. Columns stored
  // as 3, 6, 7 or 10 (whole numbers, floats, currency, times) match none of these results, so the
  // dialog does not offer them. Edits and combo boxes fall through to 1, text.
  if (c == QLatin1String("TcxDBCheckBox")) return 2;
  if (c == QLatin1String("TcxDBDateEdit")) return 11;
  if (c == QLatin1String("TDBMemo")) return 16;
  return 1;
}

// Lists the fields whose type fits the control, then picks the starting mode: when the control's
// present column is in the list it is selected, otherwise the dialog starts with a proposal for a
// new field. A control bound to a column of another type therefore also starts as new.
TNewCompDlg::TNewCompDlg(QWidget* C, FieldRecordArray& fields, const QString& fname, QWidget* parent)
    : QDialog(parent), m_c(C), m_fields(fields), m_kind(KindOf(anamnesis::ControlClass(C))) {
  setObjectName(QStringLiteral("NewCompDlg"));
  setWindowTitle(QStringLiteral("Database"));
  auto* l = new QVBoxLayout(this);
  ListBoxCampi = new QListWidget(this);
  ListBoxCampi->setObjectName(QStringLiteral("ListBoxCampi"));
  l->addWidget(new QLabel(QStringLiteral("Campi esistenti"), this));
  l->addWidget(ListBoxCampi);
  auto* f = new QFormLayout;
  EditNome = new QLineEdit(this);
  EditNome->setObjectName(QStringLiteral("EditNome"));
  // Limits typing to characters a column name can have. Length and reserved words are not covered
  // by the pattern; done() checks those when the dialog is accepted.
  EditNome->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_]*")), EditNome));
  // textEdited fires for the user's typing and not for setText, so the handler does not call
  // itself. setText moves the cursor to the end, hence the saved position: without it, typing in
  // the middle of a name would scatter the letters.
  connect(EditNome, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = EditNome->cursorPosition();
    EditNome->setText(t.toUpper());
    EditNome->setCursorPosition(pos);
  });
  ComboBoxTipo = new QComboBox(this);
  ComboBoxTipo->setObjectName(QStringLiteral("ComboBoxTipo"));
  for (const char* n : kTypeNames) ComboBoxTipo->addItem(QString::fromLatin1(n));
  ComboBoxTipo->setEditable(false);
  EditSize = new QLineEdit(this);
  EditSize->setObjectName(QStringLiteral("EditSize"));
  f->addRow(QStringLiteral("Nome"), EditNome);
  f->addRow(QStringLiteral("Tipo"), ComboBoxTipo);
  f->addRow(QStringLiteral("Dimensione"), EditSize);
  l->addLayout(f);
  auto* b = new QHBoxLayout;
  BtnNuovo = new QPushButton(QStringLiteral("Nuovo"), this);
  BtnNuovo->setObjectName(QStringLiteral("BtnNuovo"));
  BtnNuovo->setToolTip(QStringLiteral("Crea un nuovo campo database per il componente"));
  CheckUsaEsistente = new QCheckBox(QStringLiteral("Usa Campo Esistente"), this);
  CheckUsaEsistente->setObjectName(QStringLiteral("CheckUsaEsistente"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  b->addWidget(BtnNuovo);
  b->addWidget(CheckUsaEsistente);
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  l->addLayout(b);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnNuovo, &QPushButton::clicked, this, &TNewCompDlg::Nuovo);
  // Uses clicked rather than toggled, so the setChecked(false) in Nuovo() does not switch the
  // dialog back to the existing fields.
  connect(CheckUsaEsistente, &QCheckBox::clicked, this, [this](bool on) {
    if (on) UsaEsistente();
  });
  connect(ListBoxCampi, &QListWidget::currentRowChanged, this, &TNewCompDlg::choose);

  for (const FieldRecord& r : m_fields)
    if (r.FieldType == m_kind) ListBoxCampi->addItem(r.FieldName);
  // Must come before the selection below: choose() ignores rows while isNewField is set, and the
  // name box has to be empty until a row fills it.
  UsaEsistente();
  const QList<QListWidgetItem*> current = fname.isEmpty() ? QList<QListWidgetItem*>()
                                                          : ListBoxCampi->findItems(fname, Qt::MatchFixedString);
  if (!current.isEmpty())
    ListBoxCampi->setCurrentItem(current.first());
  else
    Nuovo();
}

// Copies the chosen field's type, size and name into the boxes. Row -1 arrives when the selection
// is removed, and in new-field mode the boxes belong to the proposal, so both cases return without
// touching them.
void TNewCompDlg::choose(int row) {
  if (row < 0 || isNewField) return;
  const QString name = ListBoxCampi->item(row)->text();
  for (const FieldRecord& r : m_fields)
    if (r.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
      // Keeps a stored type inside the table's range 0 to 18; a record with type 40 would show as
      // the last entry instead of leaving the combo box without a selection.
      ComboBoxTipo->setCurrentIndex(qBound(0, int(r.FieldType), 18));
      EditSize->setText(QString::number(r.FieldSize));
      EditNome->setText(r.FieldName);
      return;
    }
}

// Switches to new-field mode with a proposal that fits the control's class. isNewField is set
// first so that the row changes below do not overwrite the boxes.
void TNewCompDlg::Nuovo() {
  isNewField = true;
  CheckUsaEsistente->setChecked(false);
  CheckUsaEsistente->show();
  EditNome->setEnabled(true);
  ListBoxCampi->clearSelection();
  ListBoxCampi->setCurrentRow(-1);
  ListBoxCampi->setEnabled(false);
  const QString c = anamnesis::ControlClass(m_c);
  // The number of listed fields of the same type becomes the suffix: with 4 text fields listed, an
  // edit gets "EDIT4"; with 3 date fields, a date edit gets "DATA3". The name may already be
  // taken, which done() finds out on OK.
  const int number = ListBoxCampi->count();
  struct Proposal {
    const char* name;
    int type;
    const char* size;
    bool sizeEditable;
  } p{"Edit", 1, "30", true};
  if (c == QLatin1String("TcxDBCheckBox")) p = {"CheckBox", 2, "0", false};
  else if (c == QLatin1String("TcxDBDateEdit")) p = {"Data", 11, "0", false};
  else if (c == QLatin1String("TDBMemo")) p = {"Memo", 16, "0", false};
  else if (c == QLatin1String("TDBComboBox")) p = {"ComboBox", 1, "30", true};
  else if (c == QLatin1String("TDBLookupComboBox")) p = {"LookupComboBox", 1, "2", true};
  EditNome->setText((QString::fromLatin1(p.name) + QString::number(number)).toUpper());
  ComboBoxTipo->setCurrentIndex(p.type);
  // The type follows from the control's class and is not the user's choice; the size can be edited
  // for the text types alone.
  ComboBoxTipo->setEnabled(false);
  EditSize->setText(QString::fromLatin1(p.size));
  EditSize->setEnabled(p.sizeEditable);
}

// Returns to choosing among existing fields. The name box is emptied before choose() so that, with
// no row selected, the name stays empty; DatabaseCmd takes an empty name as "leave the binding
// alone".
void TNewCompDlg::UsaEsistente() {
  isNewField = false;
  EditNome->clear();
  EditNome->setEnabled(false);
  ComboBoxTipo->setEnabled(false);
  EditSize->setEnabled(false);
  CheckUsaEsistente->hide();
  ListBoxCampi->setEnabled(true);
  choose(ListBoxCampi->currentRow());
}

// accept() ends in done(), so this is the place to hold the dialog open: returning without the
// base call leaves it on screen with the user's input. Cancelling and choosing an existing field
// skip the checks.
void TNewCompDlg::done(int r) {
  if (r == QDialog::Accepted && isNewField) {
    const QString name = EditNome->text().trimmed();
    for (const FieldRecord& f : m_fields)
      if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
        ui::showMessage(QStringLiteral("Il Campo Esiste già"));
        return;
      }
    // The sync puts the name into a statement: it is refused here rather than there.
    if (db::CheckedColumnName(name).isEmpty()) {
      ui::showMessage(QStringLiteral("Nome del campo non valido: \"%1\"\r\nSono ammessi lettere, cifre e _, al massimo 31 "
                                     "caratteri, non una parola riservata")
                          .arg(name));
      return;
    }
  }
  QDialog::done(r);
}

// --- TAnamnesiNewFrm

const char* TAnamnesiNewFrm::PaletteClass(int tag) {
  // The index is the palette tag and is shared with the hints of the buttons and the sizes in
  // PlaceControl; the three tables must stay in the same order. A tag outside 0 to 10, such as the
  // -1 of "no tool armed", gives null.
  static const char* const classes[] = {"TLabel",        "TBevel",  "TPanel",      "TGroupBox",
                                        "TDBEdit",       "TLabeledDBEdit", "TcxDBCheckBox", "TcxDBDateEdit",
                                        "TDBMemo",       "TDBComboBox",    "TDBLookupComboBox"};
  return tag >= 0 && tag <= 10 ? classes[tag] : nullptr;
}

// Builds the window in code: actions, menus, bars, palette, pages, then the inspector. The data is
// loaded last, because Reset() and UpdateActions() reach into nearly all of these widgets and
// would meet unset pointers if they ran earlier.
TAnamnesiNewFrm::TAnamnesiNewFrm(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("AnamnesiNewFrm"));
  setWindowTitle(QStringLiteral("Personalizzazione Anamnesi"));
  resize(1000, 700);
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  outer->setMenuBar(bar);

  // Makes one command. The wrapper catches what the command throws and shows it, since an
  // exception must not leave a Qt slot, and refreshes the enabled states afterwards even when the
  // command failed.
  auto act = [this](const char* name, const QString& text, const QKeySequence& key, auto fn) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(text);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        fn();
      } catch (const std::exception& e) {
        say(e);
      }
      UpdateActions();
    });
    // The action is added to the window itself, so its shortcut does not depend on a menu or tool
    // bar showing it.
    addAction(a);
    return a;
  };
  using designer::TAlign;
  ActionSalva = act("ActionSalva", QStringLiteral("Salva le modifiche"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { Save(); });
  // Changed after creation so that the menu has the short word while the tool tip keeps the longer
  // text set by act().
  ActionSalva->setText(QStringLiteral("Salva"));
  ActionAllineaSx = act("ActionAllineaSx", QStringLiteral("Allinea a sinisra"), {}, [this] { AlignCmd(TAlign::Left); });
  ActionAllineaDx = act("ActionAllineaDx", QStringLiteral("Allinea a destra"), {}, [this] { AlignCmd(TAlign::Right); });
  ActionAllineaSu = act("ActionAllineaSu", QStringLiteral("Allinea in alto"), {}, [this] { AlignCmd(TAlign::Top); });
  ActionAllineaGiu = act("ActionAllineaGiu", QStringLiteral("Allinea in basso"), {}, [this] { AlignCmd(TAlign::Bottom); });
  ActionSpazia = act("ActionSpazia", QStringLiteral("Spazia equalmente in verticale"), {}, [this] { SpaceCmd(); });
  ActionStessaLarghezza =
      act("ActionStessaLarghezza", QStringLiteral("Stessa larghezza"), {}, [this] { AlignCmd(TAlign::SameWidth); });
  ActionAvanti = act("ActionAvanti", QStringLiteral("Porta avanti"), {}, [this] { OrderCmd(true); });
  ActionIndietro = act("ActionIndietro", QStringLiteral("Porta indietro"), {}, [this] { OrderCmd(false); });
  ActionDatabase = act("ActionDatabase", QStringLiteral("Database"), {}, [this] { DatabaseCmd(); });
  ActionTaglia = act("ActionTaglia", QStringLiteral("Taglia"), QKeySequence(QStringLiteral("Ctrl+X")), [this] { Cut(); });
  ActionCopia = act("ActionCopia", QStringLiteral("Copia"), QKeySequence(QStringLiteral("Ctrl+C")), [this] { Copy(); });
  ActionElimina = act("ActionElimina", QStringLiteral("Elimina"), QKeySequence(QStringLiteral("Ctrl+D")), [this] { Delete(); });
  ActionIncolla = act("ActionIncolla", QStringLiteral("Incolla"), QKeySequence(QStringLiteral("Ctrl+V")), [this] { Paste(); });
  ActionSelTutto =
      act("ActionSelTutto", QStringLiteral("Seleziona Tutto"), QKeySequence(QStringLiteral("Ctrl+A")), [this] { SelectAll(); });
  ActionAnnulla =
      act("ActionAnnulla", QStringLiteral("Annulla ultima azione"), QKeySequence(QStringLiteral("Ctrl+Z")), [this] { Undo(); });
  ActionEsci = act("ActionEsci", QStringLiteral("Esci"), {}, [this] { close(); });
  ActionRinominaPagina = act("ActionRinominaPagina", QStringLiteral("Rinomina pagina"), {}, [this] { RinominaPagina(); });
  ActionNuovaPagina = act("ActionNuovaPagina", QStringLiteral("Nuova Pagina"), {}, [this] { NuovaPagina(); });
  ActionEliminaPagina = act("ActionEliminaPagina", QStringLiteral("Elimina Pagina"), {}, [this] { EliminaPagina(); });
  ActionEsporta = act("ActionEsporta", QStringLiteral("Esporta layout anamnesi su file"), {}, [this] { EsportaLayout(); });
  ActionImporta = act("ActionImporta", QStringLiteral("Importa layout anamnesi da file"), {}, [this] { ImportaLayout(); });
  ActionRecupera = act("ActionRecupera",
                       QStringLiteral("Recupera struttura tabella anamnesi dal file pazienti attualmente aperto"), {},
                       [this] { RecuperaStruttura(); });

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->addAction(ActionSalva);
  QMenu* adv = file->addMenu(QStringLiteral("Avanzate"));
  adv->addActions({ActionEsporta, ActionImporta, ActionRecupera});
  file->addAction(ActionEsci);
  QMenu* edit = bar->addMenu(QStringLiteral("Modifica"));
  ActionAnnulla->setText(QStringLiteral("Annulla"));
  edit->addActions({ActionAnnulla, ActionTaglia, ActionCopia, ActionIncolla, ActionElimina, ActionSelTutto});

  auto* tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->addAction(ActionSalva);
  tools->addSeparator();
  tools->addActions({ActionAllineaSx, ActionAllineaDx, ActionAllineaSu, ActionAllineaGiu, ActionSpazia,
                     ActionStessaLarghezza, ActionAvanti, ActionIndietro, ActionDatabase});
  // The mode buttons in a bar of their own beside the commands: a narrow window moves
  // the commands into the bar's extension menu, where buttons would not follow.
  auto* modes = new QToolBar(this);
  modes->setObjectName(QStringLiteral("ToolBar2"));
  auto toolButton = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    modes->addWidget(b);
    return b;
  };
  BtnInspector = toolButton("BtnInspector", QStringLiteral("Inspector"),
                            QStringLiteral("Attiva/Disattiva le finestra delle proprietà"));
  BtnInspector->setCheckable(true);
  BtnBreakpoint = toolButton("BtnBreakpoint", QStringLiteral("Breakpoint"), QStringLiteral("Punti di break"));
  BtnBreakpoint->setCheckable(true);
  BtnMobile = toolButton("BtnMobile", QStringLiteral("Compilazione Mobile"),
                         QStringLiteral("Personalizza le domande per la compilazione \r\ndiretta del paziente su dispositivi mobile"));
  BtnPagine = toolButton("BtnPagine", QStringLiteral("Pagine"), QStringLiteral("Gestione delle pagine"));
  auto* pages = new QMenu(BtnPagine);
  pages->addActions({ActionRinominaPagina, ActionNuovaPagina, ActionEliminaPagina});
  BtnPagine->setMenu(pages);
  BtnPagine->setPopupMode(QToolButton::InstantPopup);
  auto* bars = new QHBoxLayout;
  bars->addWidget(tools, 1);
  bars->addWidget(modes);
  outer->addLayout(bars);

  auto* body = new QHBoxLayout;
  auto* pal = new QVBoxLayout;
  static const char* const hints[] = {"Etichetta",  "BLevel", "Pannello",          "Gruppo",
                                      "Edit",       "Etichetta e Edit", "Casella d'opzione", "Data",
                                      "Memo",       "Casella a discesa", "Casella a discesa di riferimento"};
  for (int tag = 0; tag <= 10; ++tag) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(tag + 1));
    b->setText(QString::fromUtf8(hints[tag]));
    b->setToolTip(QString::fromUtf8(hints[tag]));
    b->setCheckable(true);
    b->setProperty("Tag", tag);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At most one tool is armed. Clicking an armed button again releases it and sets isNew to -1;
    // clicking another one unchecks the rest. The setChecked calls do not emit clicked, so the
    // handlers do not set each other off.
    connect(b, &QToolButton::clicked, this, [this, tag](bool down) {
      for (QToolButton* o : Palette)
        if (o->property("Tag").toInt() != tag) o->setChecked(false);
      isNew = down ? tag : -1;
    });
    Palette << b;
    pal->addWidget(b);
  }
  pal->addStretch();
  body->addLayout(pal);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  body->addWidget(PageControl1, 1);
  outer->addLayout(body, 1);

  // The inspector's tool window: the page list over the property rows of the selected control.
  formInspector = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
  formInspector->setObjectName(QStringLiteral("formInspector"));
  formInspector->setWindowTitle(QStringLiteral("Inspector"));
  auto* il = new QVBoxLayout(formInspector);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Pagina corrente"), formInspector));
  ComboBoxPage = new QComboBox(formInspector);
  ComboBoxPage->setObjectName(QStringLiteral("ComboBoxPage"));
  top->addWidget(ComboBoxPage, 1);
  il->addLayout(top);
  // Holds a single row that mirrors the inspected control. ShowInInspector writes it, the grid
  // edits it, and applyInspector reads it back, so the field names here must match the ones used
  // in those two methods.
  InspectorData = new ds::MemDataSet(this);
  InspectorData->setObjectName(QStringLiteral("InspectorData"));
  InspectorData->addField(QStringLiteral("Name"), ds::FieldType::String, 120);
  InspectorData->addField(QStringLiteral("Caption"), ds::FieldType::String, 250);
  for (const char* n : {"Left", "Top", "Width", "Height", "LabelPosition", "LabelSpacing"})
    InspectorData->addField(QString::fromLatin1(n), ds::FieldType::Integer);
  InspectorData->addField(QStringLiteral("DataField"), ds::FieldType::String, 31);
  InspectorData->addField(QStringLiteral("Items"), ds::FieldType::Memo);
  InspectorData->addField(QStringLiteral("LabelCaption"), ds::FieldType::String, 250);
  InspectorData->open();
  Inspector = new ui::PropertyGrid(InspectorData, formInspector, QStringLiteral("Inspector"));
  Inspector->addRow(QStringLiteral("Name"), QStringLiteral("Name"));
  Inspector->addRow(QStringLiteral("Caption"), QStringLiteral("Caption"));
  for (const char* n : {"Left", "Top", "Width", "Height"})
    Inspector->addRow(QString::fromLatin1(n), QString::fromLatin1(n), ui::PropertyEditor::Integer);
  Inspector->addRow(QStringLiteral("DataField"), QStringLiteral("DataField"));
  // The column is shown but not typed here: it changes through the Database command, which also
  // keeps the field list in step with it.
  Inspector->setRowReadOnly(Inspector->rowNameOf(QStringLiteral("DataField")), true);
  Inspector->addRow(QStringLiteral("Items"), QStringLiteral("Items"), ui::PropertyEditor::Memo);
  Inspector->addCategory(QStringLiteral("EditLabel"), QStringLiteral("EditLabel"));
  {
    ui::PropertyRowOptions o;
    o.category = QStringLiteral("EditLabel");
    Inspector->addRow(QStringLiteral("LabelCaption"), QStringLiteral("Caption"), ui::PropertyEditor::Text, o);
    o.items = {{"lpAbove", 0}, {"lpBelow", 1}, {"lpLeft", 2}, {"lpRight", 3}};
    Inspector->addRow(QStringLiteral("LabelPosition"), QStringLiteral("LabelPosition"), ui::PropertyEditor::PickList, o);
    o.items.clear();
    Inspector->addRow(QStringLiteral("LabelSpacing"), QStringLiteral("LabelSpacing"), ui::PropertyEditor::Integer, o);
  }
  il->addWidget(Inspector, 1);
  // Posting the row while the inspector is being filled would otherwise apply the control's own
  // values back to it; m_filling separates such changes from the user's.
  connect(InspectorData, &ds::DataSet::rowChanged, this, [this] {
    if (!m_filling) applyInspector();
  });
  // activated comes from the user's choice alone, so the setCurrentIndex calls that follow a page
  // change do not bounce back to the pages.
  connect(ComboBoxPage, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i < PageControl1->count()) PageControl1->setCurrentIndex(i);
  });
  connect(BtnInspector, &QToolButton::toggled, formInspector, &QWidget::setVisible);
  connect(BtnBreakpoint, &QToolButton::toggled, this, [this](bool on) {
    try {
      SetBreakpoint(on);
    } catch (const std::exception& e) {
      say(e);
    }
  });
  connect(BtnMobile, &QToolButton::clicked, this, [this] {
    try {
      CompilazioneMobile();
    } catch (const std::exception& e) {
      say(e);
    }
  });

  // Opening: the first data file when none is current (before the first patient
  // the questionnaire dataset is on the data module's unnamed database).
  if (!dmshared::IBAnmnesi(m_dm)->database() || dmshared::Patient(m_dm).CurIdFile() < 0)
    dmshared::SetCurIdFile(m_dm, 0);
  // The order matters: Reset() makes the undo buffer that Attach() hands to the hook, and it does
  // not attach by itself here because no hook exists yet.
  Reset();
  LoadStructure();
  Attach();
}

TAnamnesiNewFrm::~TAnamnesiNewFrm() {
  // Set first so that leaving breakpoint mode from here on does not build a new hook on a form
  // that is going away.
  m_closing = true;
  qApp->removeEventFilter(this);
  delete BreakpointDlg.data();
  // The hook was given a plain pointer to the undo buffer and works on the pages, so it is dropped
  // while both still exist.
  DesignerHook.reset();
}

QWidget* TAnamnesiNewFrm::CurrentPage() const { return PageControl1->currentWidget(); }

QList<QWidget*> TAnamnesiNewFrm::Selection() const {
  // Empty while the hook is detached. A non-empty selection therefore means that DesignerHook is
  // set, and the commands that return early on an empty one can use the hook without testing it
  // again.
  return DesignerHook ? DesignerHook->Selection() : QList<QWidget*>();
}

// Returns the designer to the stored layout: flags, armed tool, undo history and clipboard are
// cleared and the pages built anew. Unsaved work on the pages is dropped. It attaches a hook only
// if one was there on entry, so callers that detached first must attach themselves.
void TAnamnesiNewFrm::Reset() {
  isDirty = isDirtyStruct = false;
  isNew = -1;
  for (QToolButton* b : Palette) b->setChecked(false);
  FUndoBuffer = std::make_unique<TUndoBuffer>();
  Clipboard.clear();
  FLayoutUnreadable = false;
  const bool attached = bool(DesignerHook);
  DesignerHook.reset();
  // The controls are built unbound: designing never touches a patient's row.
  try {
    TLayoutConstructor(dmshared::IBImpAnamnesiAll(m_dm), PageControl1, this, nullptr).CreaLayout();
  } catch (const std::exception& e) {
    // Left empty; "Salva" asks before it replaces what is stored.
    FLayoutUnreadable = true;
    say(e);
  }
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // Reset() runs again on each Reload(), and a second connect would handle each page change twice.
  // The mark sits on the widget and not on the form, so a different page control would get its own
  // connection.
  if (!PageControl1->property("Wired").toBool()) {
    PageControl1->setProperty("Wired", true);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
      ComboBoxPage->setCurrentIndex(i);
      UpdateActions();
    });
  }
  fillPageList();
  if (attached) Attach();
}

// The entries stand in the same order as the tabs, and other methods use one index for both.
// Adding, renaming or removing a page must change the two together.
void TAnamnesiNewFrm::fillPageList() {
  ComboBoxPage->clear();
  for (int i = 0; i < PageControl1->count(); ++i) ComboBoxPage->addItem(PageControl1->tabText(i));
  ComboBoxPage->setCurrentIndex(PageControl1->currentIndex());
}

// Fills FieldsArray and the shared state from STRUCT_2. With no row, a null column or a text
// without a structure it falls back to the columns of the questionnaire table; in that case the
// break points in the shared state are left as they were.
void TAnamnesiNewFrm::LoadStructure() {
  TAnamnesisState& st = AnamnesisState();
  if (st.fileWawAnamnesi.isEmpty()) st.fileWawAnamnesi = QString::fromLatin1(anamnesis::DefaultWave);
  ds::SqlDataSet* imp = dmshared::IBImpAnamnesiAll(m_dm);
  if (!imp->active()) imp->open();
  if (!imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi")) || imp->fieldByName(QStringLiteral("STRUCT_2")).isNull())
    return StructureFromTable();
  const AnamnesisStructure s = anamnesis::LoadStructure(imp->fieldByName(QStringLiteral("STRUCT_2")).asString());
  if (!s.present) return StructureFromTable();
  FieldsArray = s.fields;
  st.FieldsBreakPoint = s.breakPoints;
  if (!s.wave.isEmpty()) st.fileWawAnamnesi = s.wave;
}

// Derives the field list from the questionnaire table's own columns. The dataset is opened only if
// needed and closed again if it was opened here, so other users of it find it as before.
void TAnamnesiNewFrm::StructureFromTable() {
  ds::SqlDataSet* anam = dmshared::IBAnmnesi(m_dm);
  if (!anam->database() || dmshared::Patient(m_dm).CurIdFile() < 0) dmshared::SetCurIdFile(m_dm, 0);
  if (!anam->database()) throw lm::Error(QStringLiteral("Nessun file pazienti aperto"));
  // Before any patient was opened the data file may not be connected yet.
  if (!anam->database()->connected()) anam->database()->open();
  const bool wasActive = anam->active();
  if (!wasActive) anam->open();
  FieldsArray.clear();
  for (const ds::FieldDef& d : anam->fieldDefs()) {
    FieldRecord r;
    r.FieldName = d.name.trimmed().toUpper();
    // Several column types share one number so that the designer can offer them: small integers
    // and booleans become 2, the type of a check box; dates with or without a time become 11, the
    // type of a date edit; memos and blobs become 16.
    switch (d.type) {
      case ds::FieldType::SmallInt:
      case ds::FieldType::Boolean: r.FieldType = 2; break;
      case ds::FieldType::Integer:
      case ds::FieldType::Int64: r.FieldType = 3; break;
      case ds::FieldType::Float: r.FieldType = 6; break;
      case ds::FieldType::Currency: r.FieldType = 7; break;
      case ds::FieldType::Date:
      case ds::FieldType::DateTime: r.FieldType = 11; break;
      case ds::FieldType::Time: r.FieldType = 10; break;
      case ds::FieldType::Memo:
      case ds::FieldType::Blob: r.FieldType = 16; break;
      default: r.FieldType = 1; break;
    }
    // A text column keeps its length: the size is stored as a designed field's, length + 1.
    r.FieldSize = qint16(r.FieldType == 1 ? d.size + 1 : d.size);
    FieldsArray.append(r);
  }
  if (!wasActive) anam->close();
}

// The questionnaire's row of the settings table ("Anamnesi"), made when missing, edited by `fill` and posted.
void TAnamnesiNewFrm::StoreSettingsRow(const std::function<void(ds::SqlDataSet&)>& fill) {
  // The shared dataset may stand on another row, so the row is looked up on each call; editing
  // without the locate could change a different setting.
  ds::SqlDataSet* imp = dmshared::IBImpAnamnesiAll(m_dm);
  if (!imp->active()) imp->open();
  if (!imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi"))) {
    imp->append();
    imp->fieldByName(QStringLiteral("ID")).setAsInteger(1);
    imp->fieldByName(QStringLiteral("TIPO1")).setAsString(QStringLiteral("Anamnesi"));
  } else {
    imp->edit();
  }
  fill(*imp);
  // A refused post would leave the dataset in edit state and block its next use. The change is
  // withdrawn, and the error goes on to the caller, who shows it.
  try {
    imp->post();
  } catch (...) {
    imp->cancel();
    throw;
  }
}

// Stores the field list, break points and sound in STRUCT_2. Returns false, after telling the user
// why, when a name or break point is refused; isDirtyStruct then stays set, so the change still
// counts as unsaved.
bool TAnamnesiNewFrm::SaveStructure() {
  TAnamnesisState& st = AnamnesisState();
  // Every name goes into the sync's statements: the structure is checked before it is stored.
  try {
    // Called for its exceptions alone; the statement it returns is not used here.
    anamnesis::AlterStatement(FieldsArray, {});
    anamnesis::BreakPointQuery(st.FieldsBreakPoint);
  } catch (const std::exception& e) {
    say(e);
    return false;
  }
  const QString xml = anamnesis::SaveStructure(FieldsArray, st.FieldsBreakPoint, st.fileWawAnamnesi);
  // The break-point query in the shared state was made from the earlier break points, so its text
  // and mark are cleared before the new ones are stored.
  st.IBSQLBreakPoint.SQL.clear();
  st.IBSQLBreakPoint.Tag = 0;
  // An empty text is written as null, which LoadStructure() reads as "no structure" and answers by
  // taking the table's columns.
  StoreSettingsRow([&xml](ds::SqlDataSet& imp) {
    if (xml.isEmpty())
      imp.fieldByName(QStringLiteral("STRUCT_2")).clear();
    else
      imp.fieldByName(QStringLiteral("STRUCT_2")).setAsString(xml);
  });
  isDirtyStruct = false;
  return true;
}

// Stores the layout, then the structure if it changed. False means the user declined or the
// structure was refused, and the callers then neither export nor close. Database errors are thrown
// on to the caller.
bool TAnamnesiNewFrm::Save() {
  if (FLayoutUnreadable &&
      !ui::confirm(QStringLiteral("Il layout dell'anamnesi memorizzato non può essere letto.\r\nSostituirlo con quello "
                                  "del designer?"),
                   ui::Button::No))
    return false;
  // The structure first: a refused structure stores nothing, the layout included.
  if (isDirtyStruct) {
    try {
      anamnesis::AlterStatement(FieldsArray, {});
      anamnesis::BreakPointQuery(AnamnesisState().FieldsBreakPoint);
    } catch (const std::exception& e) {
      say(e);
      return false;
    }
  }
  // STRUCT_1 is written from the widgets as they now stand on the pages, so there is no second
  // model of the layout to keep in step.
  StoreSettingsRow([this](ds::SqlDataSet& imp) {
    imp.fieldByName(QStringLiteral("STRUCT_1")).setAsBytes(anamnesis::WriteLayout(anamnesis::LayoutOf(PageControl1)));
  });
  isDirty = false;
  FLayoutUnreadable = false;
  if (isDirtyStruct && !SaveStructure()) return false;
  // The hook has its own flag, and the callbacks set in Attach() copy it to the form. If it stayed
  // set, the next mouse move would mark the saved layout as changed again.
  if (DesignerHook) DesignerHook->isDirty = false;
  UpdateActions();
  return true;
}

// Puts a fresh hook on the pages and connects it to the form. It needs FUndoBuffer, and it starts
// with nothing selected, so a caller that wants the selection kept has to add the control again,
// as DatabaseCmd does.
void TAnamnesiNewFrm::Attach() {
  DesignerHook = std::make_unique<TDesignerHook>(this, PageControl1, FUndoBuffer.get());
  DesignerHook->Inspector = [this](QWidget* c) { ShowInInspector(c); };
  DesignerHook->ActionList = [this] { UpdateActions(); };
  // A left press with an armed tool places a control; Shift keeps the tool armed for the next one.
  // Presses on the form itself do not count.
  DesignerHook->FOnMouseDown = [this](QWidget* sender, Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& g) {
    if (b == Qt::LeftButton && isNew >= 0 && sender != this) PlaceControl(sender, g, m.testFlag(Qt::ShiftModifier));
  };
  // The hook moves and resizes controls by itself. Looking at its flag after mouse and key events
  // is how the form learns that the layout has changed.
  auto changed = [this] {
    if (DesignerHook && DesignerHook->isDirty) markDirty();
  };
  DesignerHook->FOnMouseMove = [changed](QWidget*, const QPoint&) { changed(); };
  DesignerHook->FOnKeyDown = [changed](QKeyEvent*) { changed(); };
  UpdateActions();
}

// The selection is emptied through the hook before the hook goes, so read Selection() first if the
// controls are needed afterwards.
void TAnamnesiNewFrm::Detach() {
  if (DesignerHook) DesignerHook->Clear();
  DesignerHook.reset();
}

void TAnamnesiNewFrm::markDirty() {
  isDirty = true;
  UpdateActions();
}

// New and pasted controls go into the panel or group box when exactly one is selected, else onto
// the current page. Null when there is no page, which the callers must test.
QWidget* TAnamnesiNewFrm::targetContainer() const {
  const QList<QWidget*> sel = Selection();
  if (sel.size() == 1 && anamnesis::CanHoldControls(sel.first())) return sel.first();
  return CurrentPage();
}

// Creates the armed tool's control at the click, selects it and makes its creation one undo step.
// Returns null without a change when no tool is armed, there is no place for it or the hook is
// detached.
QWidget* TAnamnesiNewFrm::PlaceControl(QWidget* /*sender*/, const QPoint& global, bool shift) {
  const char* cls = PaletteClass(isNew);
  QWidget* parent = targetContainer();
  if (!cls || !parent || !DesignerHook) return nullptr;
  // The press that places the control has also reached the hook; ending the drag keeps the
  // following mouse moves from shifting what was selected before.
  DesignerHook->EndDrag();
  TLayoutControl c;
  c.Class = QString::fromLatin1(cls);
  // The name is built from the class without its leading T: "TDBEdit" gives a name based on
  // "DBEdit".
  c.Name = TDesignerHook::UniqueName(c.Class.mid(1));
  static const QSize sizes[] = {{60, 16},  {50, 50},   {185, 41},  {185, 105}, {121, 24}, {121, 24},
                                {120, 22}, {121, 24},  {185, 89},  {145, 24},  {145, 24}};
  // The click comes in screen coordinates and is converted to those of the parent, which may be a
  // nested panel and not the page.
  c.Geometry = QRect(parent->mapFromGlobal(global), sizes[isNew]);
  if (isNew == 0) c.Caption = QStringLiteral("Etichetta");
  if (isNew == 3) c.Caption = QStringLiteral("Titolo gruppo");
  if (isNew == 5) c.LabelCaption = QStringLiteral("Etichetta e Edit");
  if (isNew == 6) c.Caption = QStringLiteral("CheckBox");
  QWidget* w = anamnesis::CreateControl(parent, c, nullptr);
  if (auto* k = qobject_cast<QCheckBox*>(w)) k->setTristate(false);
  w->show();
  // Kept because isNew may be cleared just below, while the class is needed once more at the end.
  const int tool = isNew;
  if (!shift) {
    isNew = -1;
    for (QToolButton* b : Palette) b->setChecked(false);
  }
  DesignerHook->Clear();
  DesignerHook->Add(w);
  DesignerHook->ShowGrabHandle(true);
  ShowInInspector(w);
  markDirty();
  // Recorded after the control exists, unlike the commands that change existing controls, which
  // push a snapshot before they act.
  FUndoBuffer->AddTempUndo({w}, true);
  FUndoBuffer->CopyToUndo();
  UpdateActions();
  // Message 1024: the Database command for the new data-bound control, once the click is over.
  if (isDataAware(QString::fromLatin1(PaletteClass(tool))))
    QMetaObject::invokeMethod(this, [this] {
      try {
        DatabaseCmd();
      } catch (const std::exception& e) {
        say(e);
      }
    }, Qt::QueuedConnection);
  return w;
}

// Lets the user bind the selected control to an existing column or to a new one. A new column
// joins the field list here and reaches the settings row with the next save.
void TAnamnesiNewFrm::DatabaseCmd() {
  const QList<QWidget*> sel = Selection();
  if (sel.size() != 1) return;
  QWidget* c = sel.first();
  if (!isDataAware(anamnesis::ControlClass(c)))
    return ui::showMessage(QStringLiteral("Campo Database non supportato dal componente"));
  const QString fname = anamnesis::ControlField(c);
  // The dialog runs without the hook, and c was read beforehand because detaching empties the
  // selection. The guard attaches and selects c again on each way out; being declared before the
  // dialog, it runs after the dialog is gone.
  Detach();
  auto attach = qScopeGuard([this, c] {
    Attach();
    if (DesignerHook && c) {
      DesignerHook->Add(c);
      DesignerHook->ShowGrabHandle(true);
    }
    UpdateActions();  // the control is selected again: its commands too
  });
  TNewCompDlg d(c, FieldsArray, fname, this);
  if (d.exec() != QDialog::Accepted) return;
  const QString name = d.EditNome->text().trimmed();
  // No name or the same name, ignoring case, means nothing to do: neither the control nor the
  // dirty flags change.
  if (name.isEmpty() || name.compare(fname, Qt::CaseInsensitive) == 0) return;
  if (d.isNewField) {
    bool ok = false;
    const int size = d.EditSize->text().trimmed().toInt(&ok);
    if (!ok) return ui::showMessage(QStringLiteral("\"%1\" non è una dimensione valida").arg(d.EditSize->text()));
    // The size is kept one higher than typed, as StructureFromTable does for text columns: the
    // proposed "30" is stored as 31, and the "2" of a lookup combo box as 3.
    FieldRecord r{name, qint16(d.ComboBoxTipo->currentIndex()), qint16(size + 1)};
    // The new field is tried on a copy, so a refused one leaves FieldsArray and the control's
    // binding as they were. A short list is first filled up to BaseColumns entries, so that the
    // new field comes after the base positions and is itself checked.
    FieldRecordArray candidate = FieldsArray;
    while (candidate.size() < anamnesis::BaseColumns) candidate.append(FieldRecord{QStringLiteral("BASE%1").arg(candidate.size()), 2, 0});
    candidate.append(r);
    try {
      anamnesis::AlterStatement(candidate, {});
    } catch (const std::exception& e) {
      return say(e);
    }
    FieldsArray.append(r);
    isDirtyStruct = true;
  }
  // The controls here are not bound to a dataset, so this property is where the binding lives
  // until the layout is written.
  c->setProperty("DataField", name);
  ShowInInspector(c);
  markDirty();
}

// Aligns the selection to its first control, which is why the loop begins at 1: with three
// selected, the second and third move and the first stays. The snapshot is pushed before any move,
// so that undo returns to the earlier places.
void TAnamnesiNewFrm::AlignCmd(designer::TAlign how) {
  const QList<QWidget*> sel = Selection();
  if (sel.size() < 2) return;
  DesignerHook->PushSnapshot();
  markDirty();
  QList<designer::TAlignItem> items;
  for (QWidget* w : sel) items << alignItem(w);
  const QList<QRect> boxes = designer::Align(how, items);
  for (int i = 1; i < sel.size(); ++i) setBounds(sel[i], boxes[i]);
  DesignerHook->ShowGrabHandle(true);
  DesignerHook->TakeSnapshot();
}

void TAnamnesiNewFrm::SpaceCmd() {
  const QList<QWidget*> sel = Selection();
  if (sel.size() < 2) return;
  QList<designer::TAlignItem> items;
  for (QWidget* w : sel) items << alignItem(w);
  const QList<QRect> boxes = designer::SpaceVertically(items);
  for (int i = 0; i < sel.size(); ++i) setBounds(sel[i], boxes[i]);
  DesignerHook->ShowGrabHandle(true);
}

// Changes the place among the siblings. The layout is written in stacking order, so the new order
// is kept when it is saved.
void TAnamnesiNewFrm::OrderCmd(bool front) {
  const QList<QWidget*> sel = Selection();
  if (sel.size() != 1) return;
  DesignerHook->PushSnapshot();
  markDirty();
  if (front)
    sel.first()->raise();
  else
    sel.first()->lower();
  DesignerHook->ShowGrabHandle(true);
}

// The clipboard holds each control as text, its inner controls included, and not as a pointer.
// What was copied can be pasted after the original is cut or deleted.
void TAnamnesiNewFrm::Copy() {
  Clipboard.clear();
  for (QWidget* w : Selection()) Clipboard << QString::fromUtf8(anamnesis::WriteControl(anamnesis::ControlOf(w)));
  UpdateActions();
}

void TAnamnesiNewFrm::Cut() {
  if (Selection().isEmpty()) return;
  Copy();
  DesignerHook->PushSnapshot();
  // The list is taken before Clear() empties it, and the hook lets go of the widgets before they
  // are deleted; otherwise it would keep pointers to controls that no longer exist.
  const QList<QWidget*> sel = Selection();
  DesignerHook->Clear();
  qDeleteAll(sel);
  markDirty();
}

// As Cut, but it asks first and leaves the clipboard unchanged. The snapshot precedes the deletion
// because the controls can no longer be recorded afterwards.
void TAnamnesiNewFrm::Delete() {
  if (Selection().isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare i componenti selezionato?"))) return;
  DesignerHook->PushSnapshot();
  const QList<QWidget*> sel = Selection();
  DesignerHook->Clear();
  qDeleteAll(sel);
  markDirty();
}

void TAnamnesiNewFrm::Paste() {
  if (Clipboard.isEmpty() || !DesignerHook) return;
  // Read before Clear(): a selected panel is the target, and after clearing, the current page
  // would be taken instead.
  QWidget* target = targetContainer();
  if (!target) return;
  DesignerHook->Clear();
  QList<QWidget*> pasted;
  for (const QString& text : Clipboard) {
    TLayoutControl c = anamnesis::ReadControl(text.toUtf8());
    c.Name = TDesignerHook::UniqueName(c.Class.mid(1));
    // Shifts the copy so that it does not hide the original: one at (40, 60) lands at (48, 68).
    c.Geometry.translate(8, 8);
    // A single control that would start beyond the target is brought back: at x 408 in a panel 300
    // wide it goes to x 8. Several controls are left alone, since moving one would break their
    // arrangement.
    if (Clipboard.size() == 1) {
      if (c.Geometry.x() > target->width()) c.Geometry.moveLeft(8);
      if (c.Geometry.y() > target->height()) c.Geometry.moveTop(8);
    }
    QWidget* w = anamnesis::CreateControl(target, c, nullptr);
    w->show();
    DesignerHook->Add(w);
    pasted << w;
  }
  if (pasted.size() == 1) ShowInInspector(pasted.first());
  DesignerHook->ShowGrabHandle(true);
  markDirty();
  FUndoBuffer->AddTempUndo(pasted, true);
  FUndoBuffer->CopyToUndo();
}

void TAnamnesiNewFrm::SelectAll() {
  if (!DesignerHook) return;
  // As in Paste, the container is determined while the selection still exists; a selected group
  // box has its own contents selected instead of the page's.
  QWidget* container = targetContainer();
  if (!container) return;
  DesignerHook->Clear();
  // Takes the direct children that carry a layout class. Controls inside a nested panel are not
  // selected separately, as they move with their panel.
  for (QObject* o : container->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !anamnesis::ControlClass(w).isEmpty()) DesignerHook->Add(w);
  DesignerHook->ShowGrabHandle(true);
  DesignerHook->TakeSnapshot();
  markDirty();
}

// The selection is released before the step is taken back, since undoing works on the controls of
// the pages and the hook must not hold on to one that goes away.
void TAnamnesiNewFrm::Undo() {
  if (DesignerHook) {
    DesignerHook->Clear();
    DesignerHook->ShowGrabHandle(false);
  }
  FUndoBuffer->GetUndo(PageControl1);
  markDirty();
}

void TAnamnesiNewFrm::NuovaPagina() {
  QString name = QStringLiteral("Nuova Pagina");
  if (!ui::inputQuery(QStringLiteral("Rinomina Pagina"), QStringLiteral("Nome Pagina"), name)) return;
  auto* page = new QWidget;
  // The same tag a TLayoutPage has by default. addTab below takes ownership of the page.
  page->setProperty("Tag", -1000);
  PageControl1->addTab(page, name);
  ComboBoxPage->addItem(name);
  markDirty();
}

void TAnamnesiNewFrm::RinominaPagina() {
  const int i = PageControl1->currentIndex();
  if (i < 0) return;
  QString name = PageControl1->tabText(i);
  if (!ui::inputQuery(QStringLiteral("Rinomina Pagina"), QStringLiteral("Nome Pagina"), name)) return;
  PageControl1->setTabText(i, name);
  ComboBoxPage->setItemText(i, name);
  markDirty();
}

void TAnamnesiNewFrm::EliminaPagina() {
  const int i = ComboBoxPage->currentIndex() >= 0 ? ComboBoxPage->currentIndex() : PageControl1->currentIndex();
  // Covers the first page, which must stay, as well as -1 when there is no page.
  if (i <= 0) return ui::showMessage(QStringLiteral("Impossibile eliminare la pagina principale"));
  if (!ui::confirm(QStringLiteral("Eliminare la pagina selezionata?"))) return;
  if (DesignerHook) DesignerHook->Clear();
  // removeTab takes the page out of the tabs but does not delete it, so it is deleted here
  // together with its controls. The pointer has to be fetched before the tab goes.
  QWidget* page = PageControl1->widget(i);
  PageControl1->removeTab(i);
  delete page;
  ComboBoxPage->removeItem(i);
  PageControl1->setCurrentIndex(0);
  ComboBoxPage->setCurrentIndex(0);
  markDirty();
}

// Loads one control into the inspector's row; null leaves the grid empty. The guard resets
// m_filling on each way out, the early return included, or later edits by the user would be
// ignored.
void TAnamnesiNewFrm::ShowInInspector(QWidget* c) {
  m_inspected = c;
  m_filling = true;
  auto done = qScopeGuard([this] { m_filling = false; });
  // An edit still open in the grid belongs to the previous control and is dropped before the row
  // is removed.
  if (InspectorData->isEditing()) InspectorData->cancel();
  InspectorData->emptyTable();
  if (!c) return;
  const TLayoutControl l = anamnesis::ControlOf(c);
  InspectorData->append();
  InspectorData->fieldByName(QStringLiteral("Name")).setAsString(l.Name);
  InspectorData->fieldByName(QStringLiteral("Caption")).setAsString(l.Caption);
  InspectorData->fieldByName(QStringLiteral("Left")).setAsInteger(l.Geometry.x());
  InspectorData->fieldByName(QStringLiteral("Top")).setAsInteger(l.Geometry.y());
  InspectorData->fieldByName(QStringLiteral("Width")).setAsInteger(l.Geometry.width());
  InspectorData->fieldByName(QStringLiteral("Height")).setAsInteger(l.Geometry.height());
  InspectorData->fieldByName(QStringLiteral("DataField")).setAsString(l.DataField);
  // One item per line; applyInspector splits at the same character and skips empty lines.
  InspectorData->fieldByName(QStringLiteral("Items")).setAsString(l.Items.join(QLatin1Char('\n')));
  InspectorData->fieldByName(QStringLiteral("LabelCaption")).setAsString(l.LabelCaption);
  InspectorData->fieldByName(QStringLiteral("LabelPosition")).setAsInteger(l.LabelPosition);
  InspectorData->fieldByName(QStringLiteral("LabelSpacing")).setAsInteger(l.LabelSpacing);
  InspectorData->post();
  const bool labeled = l.Class == QLatin1String("TLabeledDBEdit");
  for (const char* n : {"LabelCaption", "LabelPosition", "LabelSpacing"})
    Inspector->setRowVisible(Inspector->rowNameOf(QString::fromLatin1(n)), labeled);
  Inspector->setRowVisible(Inspector->rowNameOf(QStringLiteral("Items")), qobject_cast<QComboBox*>(c) != nullptr);
}

// Applies the edited row to the inspected control. It starts from the control's present state, so
// whatever the grid does not offer for editing, the column and inner controls included, is carried
// over unchanged.
void TAnamnesiNewFrm::applyInspector() {
  QWidget* c = m_inspected;
  if (!c || InspectorData->isEmpty()) return;
  TLayoutControl l = anamnesis::ControlOf(c);
  TLayoutControl n = l;
  auto text = [this](const char* f) { return InspectorData->fieldByName(QString::fromLatin1(f)).asString(); };
  auto num = [this](const char* f) { return InspectorData->fieldByName(QString::fromLatin1(f)).asInteger(); };
  n.Name = text("Name").trimmed();
  // An emptied name is not accepted; the control keeps the one it had.
  if (n.Name.isEmpty()) n.Name = l.Name;
  n.Caption = text("Caption");
  // A width or height of 0 or less becomes 1, so that the control stays visible enough to be
  // selected.
  n.Geometry = QRect(num("Left"), num("Top"), std::max(1, num("Width")), std::max(1, num("Height")));
  n.Items = text("Items").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  n.LabelCaption = text("LabelCaption");
  n.LabelPosition = qBound(0, num("LabelPosition"), 3);
  n.LabelSpacing = num("LabelSpacing");
  // Compares the written form of both states. Without this check, posting an unchanged row would
  // add an undo step and mark the layout as changed.
  if (anamnesis::WriteControl(n) == anamnesis::WriteControl(l)) return;
  if (DesignerHook) DesignerHook->PushSnapshot();
  if (n.Name != l.Name)
    if (auto* e = qobject_cast<TLabeledDBEdit*>(c)) {
      // Renaming may change the label's caption too. The text is read back from the label, because
      // ApplyControl would otherwise put the inspector's earlier caption over it.
      e->SetName(n.Name, true);
      n.LabelCaption = e->EditLabel() ? e->EditLabel()->text() : n.LabelCaption;
    }
  anamnesis::ApplyControl(c, n);
  if (DesignerHook) DesignerHook->ShowGrabHandle(true);
  markDirty();
}

// Sets the enabled state of the commands from the selection, flags, clipboard and undo count. Code
// that changes one of these has to call it, as the actions do not follow by themselves.
void TAnamnesiNewFrm::UpdateActions() {
  const int n = Selection().size();
  ActionSalva->setEnabled(isDirty || isDirtyStruct);
  for (QAction* a : {ActionAllineaSx, ActionAllineaDx, ActionAllineaSu, ActionAllineaGiu, ActionSpazia, ActionStessaLarghezza})
    a->setEnabled(n > 1);
  for (QAction* a : {ActionAvanti, ActionIndietro, ActionDatabase}) a->setEnabled(n == 1);
  for (QAction* a : {ActionTaglia, ActionCopia, ActionElimina}) a->setEnabled(n > 0);
  ActionIncolla->setEnabled(!Clipboard.isEmpty());
  ActionAnnulla->setEnabled(FUndoBuffer && FUndoBuffer->UndoCount() > 0);
  ActionEliminaPagina->setEnabled(PageControl1->currentIndex() > 0);
}

void TAnamnesiNewFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Restoring the placement can itself show the window again; the flag stops the nested event from
  // starting the same work once more.
  static bool placing = false;
  if (placing) return;
  placing = true;
  ui::RestoreFormPlacement(this, QStringLiteral("AnamnesiNewFrm"));
  placing = false;
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
  const int top = geometry().top() + 50;
  // Docks the inspector at the right screen edge, 200 wide, and ends it 50 above the bottom: with
  // the bottom at 1039 and top at 150 the height is 839. It is never lower than 200.
  formInspector->setGeometry(screen.right() - 200, top, 200, std::max(200, screen.bottom() - 50 - top));
  BtnInspector->setChecked(true);
  // Checking the button shows the window only if the button was unchecked before; this call covers
  // the form being shown again with it still checked.
  formInspector->show();
}

// Asks about unsaved work and says whether the form may close. A failed or refused save counts as
// "stay", so nothing is lost through an error.
bool TAnamnesiNewFrm::CanClose() {
  // Yes saves, No closes without saving, Abort stays.
  auto ask = [this](const QString& text, const std::function<bool()>& save) {
    switch (ui::messageDlg(text, ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Abort})) {
      case ui::Button::Yes:
        try {
          return save();
        } catch (const std::exception& e) {
          say(e);
          return false;
        }
      case ui::Button::No: return true;
      default: return false;
    }
  };
  // Tested first because Save() stores a changed structure as well; the second question appears
  // when the structure alone has changed.
  if (isDirty)
    return ask(QStringLiteral("Sono state apportate delle modifiche. Vuoi salvare le vaziazioni?"), [this] { return Save(); });
  if (isDirtyStruct)
    return ask(QStringLiteral("Sono state apportate delle modifiche al database. Vuoi salvare le vaziazioni?"),
               [this] { return SaveStructure(); });
  return true;
}

void TAnamnesiNewFrm::closeEvent(QCloseEvent* e) {
  if (!CanClose()) return e->ignore();
  ui::SaveFormPlacement(this, QStringLiteral("AnamnesiNewFrm"));
  formInspector->hide();
  // Leaves breakpoint mode, which takes the filter off the application and deletes the alert
  // window.
  BtnBreakpoint->setChecked(false);
  e->accept();
  // The base version is named on purpose: it ends exec(), while the form's own reject() would call
  // close() and come back here.
  QDialog::reject();
}

// Escape arrives here; going through close() makes it ask about unsaved changes like the window's
// close button.
void TAnamnesiNewFrm::reject() { close(); }

// --- Breakpoint mode: the data-bound controls of the pages are dragged onto the alert list.

void TAnamnesiNewFrm::SetBreakpoint(bool on) {
  QList<QWidget*> controls;
  for (int i = 0; i < PageControl1->count(); ++i)
    for (QObject* o : PageControl1->widget(i)->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && isDataAware(anamnesis::ControlClass(w))) controls << w;
  if (on) {
    // The designer hook and the drag filter both want the mouse presses on the pages, so the two
    // modes exclude each other; Attach() below restores the designer.
    Detach();
    for (QWidget* w : controls) w->setToolTip(anamnesis::ControlField(w));
    // Installed on the application because the presses arrive at the controls, or at widgets
    // inside them, and not at the form.
    qApp->installEventFilter(this);
    auto* d = new TAnamnesiBreakpointDlg(AnamnesisState().FieldsBreakPoint, FieldsArray, isDirtyStruct, this);
    BreakpointDlg = d;
    d->move(geometry().right() - d->width() - 220, geometry().top() + 80);
    d->show();
    connect(d, &TAnamnesiBreakpointDlg::changed, this, [this] { UpdateActions(); });
  } else {
    qApp->removeEventFilter(this);
    for (QWidget* w : controls) w->setToolTip(QString());
    delete BreakpointDlg.data();
    if (!m_closing) Attach();
  }
  UpdateActions();
}

bool TAnamnesiNewFrm::eventFilter(QObject* o, QEvent* e) {
  // Events other than the four mouse kinds, and those that come when the alert window is gone,
  // pass through untouched.
  if (!BreakpointDlg || (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove &&
                         e->type() != QEvent::MouseButtonRelease && e->type() != QEvent::MouseButtonDblClick))
    return false;
  auto* w = qobject_cast<QWidget*>(o);
  if (!w || !PageControl1->isAncestorOf(w)) return false;
  // The tabs stay usable, so that the user can turn to another page while choosing controls.
  if (PageControl1->tabBar()->isAncestorOf(w) || w == PageControl1->tabBar()) return false;
  // The press may hit an inner widget, such as the edit box of a combo box, so the search goes up
  // through the parents to the control that carries the column.
  QWidget* c = w;
  while (c && c != PageControl1 && !isDataAware(anamnesis::ControlClass(c))) c = c->parentWidget();
  if (!c || c == PageControl1) return true;  // the pages do not react in this mode
  auto* me = static_cast<QMouseEvent*>(e);
  if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
    m_dragSource = c;
    // Screen coordinates are used because press and move can be delivered to different inner
    // widgets, whose local coordinates do not compare.
    m_dragStart = me->globalPosition().toPoint();
  } else if (e->type() == QEvent::MouseMove && m_dragSource == c && (me->buttons() & Qt::LeftButton) &&
             (me->globalPosition().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
    auto* drag = new QDrag(c);
    auto* mime = new QMimeData;
    mime->setText(anamnesis::ControlField(c));
    mime->setData(QStringLiteral("application/x-lumetra-anamnesi-field"), anamnesis::ControlField(c).toUtf8());
    drag->setMimeData(mime);
    // Cleared before exec(), which blocks until the drop; a mouse move handled meanwhile would
    // otherwise start a second drag.
    m_dragSource = nullptr;
    drag->exec(Qt::CopyAction);
  } else if (e->type() == QEvent::MouseButtonRelease) {
    m_dragSource = nullptr;
  }
  return true;
}

// Starts again from the stored row. Reset() attaches only when a hook was present, so the last
// step covers callers that had detached before.
void TAnamnesiNewFrm::Reload() {
  Reset();
  LoadStructure();
  if (!DesignerHook) Attach();
}

void TAnamnesiNewFrm::CompilazioneMobile() {
  BtnInspector->setChecked(false);
  Detach();
  // The guard reloads however the dialog ends, so the designer shows the row as it stands after
  // the dialog.
  auto back = qScopeGuard([this] { Reload(); });
  TAnamMobileDlg d(m_dm, this);
  d.exec();
}

void TAnamnesiNewFrm::EsportaLayout() {
  const QString path = ui::saveFileName(QString(), QStringLiteral("File xml (*.xml)"));
  if (path.isEmpty()) return;
  // The export reads the stored row and not the pages, so changes are saved first; if the user
  // declines or the save is refused, no file is written.
  if (isDirty && !Save()) return;
  ds::SqlDataSet* imp = dmshared::IBImpAnamnesiAll(m_dm);
  if (!imp->active()) imp->open();
  if (imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi")))
    dmshared::ExportDataSetXml(m_dm, *imp, path, true);
}

void TAnamnesiNewFrm::ImportaLayout() {
  const QString path = ui::openFileName(QString(), QStringLiteral("File xml (*.xml)"));
  if (path.isEmpty()) return;
  ds::SqlDataSet* imp = dmshared::IBImpAnamnesiAll(m_dm);
  if (!imp->active()) imp->open();
  // The 'Anamnesi' row is replaced in one unit: a file that does not read leaves it as it was.
  const bool found = imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi"));
  // The pages are rebuilt after the import. The guard also runs when the import throws, so the
  // designer comes back showing whatever is stored.
  Detach();
  auto back = qScopeGuard([this] { Reload(); });
  dmshared::ImportDataSetXml(m_dm, *imp, path, true, found);
}

void TAnamnesiNewFrm::RecuperaStruttura() {
  const QString name =
      dmshared::IBAnmnesi(m_dm)->database() ? dmshared::IBAnmnesi(m_dm)->database()->databaseName() : QString();
  if (!ui::confirm(QStringLiteral("Ricreare la struttura dal database partendo dal file corrente\r\n") + name +
                   QStringLiteral("?") + QStringLiteral("\r\n\r") +
                   QStringLiteral("Attenzione: verificare successivamente i breakpoint che potrebbero essere non validi.")))
    return;
  StructureFromTable();
  // Set before saving: if the structure is refused, the recovered list still counts as unsaved and
  // "Salva" remains available. A successful save clears it.
  isDirtyStruct = true;
  SaveStructure();
}

// Puts the dialogs behind three replaceable functions, so that other code can open them without
// knowing these classes. It has to run before one of those functions is used.
void RegisterAnamnesiDesigner() {
  AnDesignerDialog() = [](int tag) {
    // Tag 1 opens the mobile dialog, other values the designer. DMClt is read when the function is
    // called, so the data module need not exist at registration.
    if (tag == 1) {
      TAnamMobileDlg d(*DMClt);
      d.exec();
      return;
    }
    TAnamnesiNewFrm f(*DMClt);
    f.exec();
  };
  AnamMobileDialog() = [] {
    TAnamMobileDlg d(*DMClt);
    d.exec();
  };
  // Runs the mobile dialog's save without showing it: the signature box is set first because the
  // save handler works from the dialog's controls.
  AnamMobileResave() = [](bool firma) {
    TAnamMobileDlg d(*DMClt);
    d.CheckBoxFirma->setChecked(firma);
    d.BtnSaveClick();
  };
}

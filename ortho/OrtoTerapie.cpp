/*
 * Lets the user pick a treatment code from a filtered tree and copies it into a chart row pending
 * insertion in m_rows. A move of the tree cursor goes through CursorMoved, which appends a row if
 * none is pending and has CopyCode fill it from the current record of the codes dataset. Aggiungi
 * posts that row and starts the next with the same code, while done posts or cancels what is
 * pending. The codes dataset belongs to the data module, so the filter set by ApplyFilter has to
 * come off in the destructor. IsOperating mutes cursor moves while the dialog closes.
 */
#include "OrtoTerapie.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "ChartRowHooks.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "OrtoGridEditors.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

const QString kFiltroKey = QStringLiteral("\\software\\quor software\\lumetra\\Toolbars\\filtro terapie");
const QString kOrthoKey = QStringLiteral("\\software\\quor software\\lumetra\\Toolbars\\ortho");

// A missing field reads as empty text. The trimming matters where codes are compared, as in
// Accept, because padding blanks would make equal codes differ.
QString text(ds::DataSet& d, const char* field) {
  const ds::Field* f = d.findField(QString::fromLatin1(field));
  return f ? f->asString().trimmed() : QString();
}

// A missing field gives an invalid QVariant, which toInt() turns into 0, the same as a null value.
QVariant value(ds::DataSet& d, const char* field) {
  const ds::Field* f = d.findField(QString::fromLatin1(field));
  return f ? f->value() : QVariant();
}

// Fields the dataset lacks are skipped silently, so the same copying code can serve row datasets
// with different columns.
void set(ds::DataSet& d, const char* field, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(field))) f->setValue(v);
}

// Tells whether a new row is pending. Null and closed datasets count as no, so callers need no
// check of their own.
bool inserting(const ds::DataSet* d) { return d && d->active() && d->state() == ds::State::Insert; }

// Each key release sets the incremental search from the box.
class KeyReleaseFilter : public QObject {
public:
  // Acts on the release and not the press, because by then the edit box has taken the key and its
  // text is up to date.
  KeyReleaseFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) m_fn();
    return QObject::eventFilter(o, e);
  }

private:
  std::function<void()> m_fn;
};

// The code tree with the dialog's captions and the price as money.
class CodeTreeModel : public ds::DataSetTreeModel {
public:
  using ds::DataSetTreeModel::DataSetTreeModel;
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const captions[] = {"Sigla", "Descrizione", "Tipo", "Conv.", "Tempo", "Prezzo"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
      return QString::fromUtf8(captions[section]);
    return ds::DataSetTreeModel::headerData(section, o, role);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() == 5 && role == Qt::DisplayRole) {
      // The raw value is read through the edit role, so that the formatting starts from the number
      // and not from display text. A null price stays blank, while 12.5 under an Italian locale
      // becomes "€ 12,50".
      const QVariant v = ds::DataSetTreeModel::data(index, Qt::EditRole);
      return v.isNull() ? QVariant() : QVariant(QStringLiteral("€ ") + QLocale().toString(v.toDouble(), 'f', 2));
    }
    return ds::DataSetTreeModel::data(index, role);
  }
};

}  // namespace

// The order of the steps matters: look-ups are opened before the lists made from them, the codes
// are filtered before the tree is built, and the signals that write settings or rows are connected
// after the initial values are in place.
TOrtoTerapieDlg::TOrtoTerapieDlg(TDMClt& dm, ds::DataSet* rows, int tag, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_rows(rows), m_tag(tag) {
  setObjectName(QStringLiteral("OrtoTerapieDlg"));
  setWindowTitle(QStringLiteral("Trattamento"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  layout->addLayout(left, 3);
  auto* trova = new QHBoxLayout;
  auto* labelTrova = new QLabel(QStringLiteral("&Trova"), this);
  EditTrova = new QLineEdit(this);
  EditTrova->setObjectName(QStringLiteral("EditTrova"));
  labelTrova->setBuddy(EditTrova);
  trova->addWidget(labelTrova);
  trova->addWidget(EditTrova, 1);
  left->addLayout(trova);
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxDBTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
  left->addWidget(cxDBTreeList1, 1);
  auto* filters = new QGridLayout;
  left->addLayout(filters);
  auto* labelElenco = new QLabel(QStringLiteral("&Elenco"), this);
  CBListino = new QComboBox(this);
  CBListino->setObjectName(QStringLiteral("CBListino"));
  labelElenco->setBuddy(CBListino);
  CBPrezzo = new QComboBox(this);
  CBPrezzo->setObjectName(QStringLiteral("CBPrezzo"));
  CBPrezzo->addItems({QStringLiteral("Con prezzo"), QStringLiteral("Senza Prezzo")});
  CBTipo = new QComboBox(this);
  CBTipo->setObjectName(QStringLiteral("CBTipo"));
  CBTipo->setToolTip(QStringLiteral("Tipologia"));
  filters->addWidget(labelElenco, 0, 0);
  filters->addWidget(CBListino, 0, 1, 1, 2);
  filters->addWidget(CBPrezzo, 1, 1);
  filters->addWidget(CBTipo, 1, 2);

  auto* right = new QVBoxLayout;
  layout->addLayout(right, 2);
  cxDBVerticalGrid1 = new ui::PropertyGrid(rows, this);
  right->addWidget(cxDBVerticalGrid1, 1);
  auto* buttons = new QHBoxLayout;
  right->addLayout(buttons);
  CBFatto = new QCheckBox(QStringLiteral("Metti in fatto"), this);
  CBFatto->setObjectName(QStringLiteral("CBFatto"));
  BtnAggiungi = new QPushButton(QStringLiteral("&Aggiungi"), this);
  BtnAggiungi->setObjectName(QStringLiteral("BtnAggiungi"));
  BtnAggiungi->setToolTip(QStringLiteral("Aggiungi la prestazione e continua"));
  BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnEsci = new QPushButton(QStringLiteral("&Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  buttons->addWidget(CBFatto);
  buttons->addStretch();
  buttons->addWidget(BtnAggiungi);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnEsci);

  // The row's grid; "Icona" and "Op." through the data module's editors.
  using ui::PropertyEditor;
  // A look-up that fails to open is logged and the dialog goes on without it: no operators hides
  // the "Op." row, and no typologies leaves just the empty entry in CBTipo.
  for (ds::SqlDataSet* d : {dmshared::IBDSOperatoriClin(dm), dmshared::IBDSTipologie(dm)})
    try {
      if (!d->active() && d->database() && d->database()->connected()) d->open();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("TOrtoTerapieDlg: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  QList<QPair<QString, QVariant>> icons, operators;
  for (const TImageComboItem& i : chartrows::DocIconItems(dm)) icons.append({i.Description, i.Value});
  // The chart's operators by code and name, as the grids' look-up shows them.
  for (const auto& [sigla, name] : TOrtoLookupDelegate::ItemsOf(dmshared::IBDSOperatoriClin(dm)))
    operators.append({name.isEmpty() ? sigla : sigla + QStringLiteral(" - ") + name, sigla});
  cxDBVerticalGrid1->addRow(QStringLiteral("TERAPIA"), QStringLiteral("Trattamento"));
  cxDBVerticalGrid1->addRow(QStringLiteral("DATA"), QStringLiteral("Data"), PropertyEditor::Date);
  cxDBVerticalGrid1->addRow(QStringLiteral("NOTE"), QStringLiteral("Note"));
  cxDBVerticalGrid1->addRow(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  cxDBVerticalGrid1->addRow(QStringLiteral("PREZZO"), QStringLiteral("Prezzo"), PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("TEMPO"), QStringLiteral("Tempo"));
  // The pick list is filled from DocIconItems in order, so entry i of the combo box is item i
  // there; the loop below relies on this to give each entry its picture.
  auto* iconBox = qobject_cast<QComboBox*>(cxDBVerticalGrid1->addRow(
      QStringLiteral("ICONA"), QStringLiteral("Icona"), PropertyEditor::PickList, {.items = icons}));
  // The chart icons are pictures without a name: the list shows each picture.
  if (iconBox)
    for (int i = 0; i < iconBox->count() && i < int(chartrows::DocIconItems(dm).size()); ++i)
      if (const int image = chartrows::DocIconItems(dm)[size_t(i)].ImageIndex;
          image >= 0 && image < int(dmshared::ImageListIcoClin(dm).size()))
        iconBox->setItemIcon(i, QIcon(QPixmap::fromImage(dmshared::ImageListIcoClin(dm)[size_t(image)])));
  cxDBVerticalGrid1->addRow(QStringLiteral("DOTTORE"), QStringLiteral("Op."), PropertyEditor::PickList,
                            {.items = operators});
  // 1. Rows whose editor the data module lacks are hidden.
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ICONA")), !icons.isEmpty());
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("DOTTORE")), !operators.isEmpty());

  // The price lists; choosing one switches the list in use.
  if (dmshared::MemDBCod(dm)->active()) {
    ds::DataSet* m = dmshared::MemDBCod(dm);
    if (ds::Field* n = m->findField(QStringLiteral("NOME")))
      for (int i = 0; i < m->fetchedCount(); ++i) CBListino->addItem(m->valueAt(i, n->index()).toString().trimmed());
  }
  // Bound after the names are added, so that the current list's name can be found among the
  // entries.
  if (dmshared::MemCurPrezz(dm)->active()) ds::FieldBinder::bind(CBListino, dmshared::MemCurPrezz(dm), QStringLiteral("Nome"));
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so showing
  // the current list does not post it again.
  connect(CBListino, &QComboBox::activated, this, [this] {
    ds::MemDataSet* cur = dmshared::MemCurPrezz(m_dm);
    try {
      // The binding leaves the choice as a pending edit of MemCurPrezz; the post makes it take
      // effect, and the tree is then rebuilt to show the codes again.
      if (cur->active() && cur->isEditing()) cur->post();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
    if (m_tree) m_tree->rebuild();
  });

  // 2. The typologies, the stored choice.
  CBTipo->addItem(QString());
  if (dmshared::IBDSTipologie(dm)->active()) {
    ds::DataSet* t = dmshared::IBDSTipologie(dm);
    // fetchedCount() covers the rows already loaded, so all of them are fetched first or the list
    // could end early.
    t->fetchAll();
    if (ds::Field* s = t->findField(QStringLiteral("SIGLA")))
      for (int i = 0; i < t->fetchedCount(); ++i) CBTipo->addItem(t->valueAt(i, s->index()).toString().trimmed());
  }
  settings::UserRegistry reg;
  // The stored typology counts only while its "orto active" flag is set. The handler that saves a
  // choice is connected further down, so restoring one here does not write it back.
  if (reg.OpenKeyReadOnly(kFiltroKey) && reg.ReadBool(QStringLiteral("orto active"))) {
    const int i = reg.ReadInteger(QStringLiteral("orto index"));
    // The typologies may have become fewer since the index was stored. With entries 0 to 4, a
    // stored 7 is ignored and the empty entry, meaning no typology filter, stays.
    if (i >= 0 && i < CBTipo->count()) CBTipo->setCurrentIndex(i);
  }
  m_tipo = CBTipo->currentText();

  // The code tree.
  ds::SqlDataSet* codes = dmshared::IBDSCodici(dm);
  try {
    if (codes && !codes->active() && !codes->selectSQL().isEmpty()) codes->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("TOrtoTerapieDlg: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  // The codes filtered as the dialog opens before the tree is made on them: a
  // tree of 2,000 codes is built once, not once unfiltered and again filtered.
  {
    const QSignalBlocker block(CBPrezzo);
    CBPrezzo->setCurrentIndex(m_tag == 0 ? 0 : 1);
  }
  // Plan rows (tag 0) start with the priced codes and diary rows (tag 1) with the unpriced ones.
  // Accept reads this member, so it is set before the filter runs.
  m_withPrice = m_tag == 0;
  ApplyFilter();
  m_tree = new CodeTreeModel(nullptr, this);
  // ID_COD identifies a node and PROGRESSIVO names its parent; CopyCode treats a PROGRESSIVO of 0
  // as top level.
  m_tree->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
  m_tree->setColumns({QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("TIPO"),
                      QStringLiteral("CONVENZIONE"), QStringLiteral("TEMPO"), QStringLiteral("PREZZOTOT")});
  m_tree->setDataSet(codes);
  cxDBTreeList1->setModel(m_tree);
  // Columns 2 to 5 (type, convention, time and price) start hidden, which leaves the code and its
  // description.
  for (int c = 2; c < 6; ++c) cxDBTreeList1->setColumnHidden(c, true);
  // A reset collapses a QTreeView. This connection is made after setModel so that the view handles
  // the reset first and the expansion follows it; the other way round the nodes would end up
  // closed.
  connect(m_tree, &QAbstractItemModel::modelReset, cxDBTreeList1, &QTreeView::expandAll);
  cxDBTreeList1->expandAll();
  // The selection model is created by setModel, so this connection has to come after it.
  connect(cxDBTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (IsOperating || !i.isValid()) return;
    // The model's current record is moved first, since CursorMoved copies from the codes dataset's
    // current row and not from the index.
    m_tree->setCurrentIndex(i);
    CursorMoved();
  });
  connect(cxDBTreeList1, &QTreeView::doubleClicked, this, [this] { done(QDialog::Accepted); });
  EditTrova->installEventFilter(new KeyReleaseFilter(this, [this] { Search(EditTrova->text()); }));

  // Entry 0 is "Con prezzo". The grid's price row follows the choice, so it is hidden while
  // unpriced codes are listed.
  connect(CBPrezzo, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_withPrice = i == 0;
    cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("PREZZO")), m_withPrice);
    ApplyFilter();
  });
  // Each change is stored at once, by position and not by code, and does not depend on how the
  // dialog is closed.
  connect(CBTipo, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_tipo = CBTipo->itemText(i);
    settings::UserRegistry r;
    if (r.OpenKey(kFiltroKey, true)) {
      r.WriteBool(QStringLiteral("orto active"), true);
      r.WriteInteger(QStringLiteral("orto index"), i);
    }
    ApplyFilter();
  });
  // The clicked signal leaves out setChecked, so the tick restored in showEvent does not touch the
  // row. Unticking sets FATTO to "0" and clears the date, so the two fields stay in step.
  connect(CBFatto, &QCheckBox::clicked, this, [this](bool on) {
    if (!inserting(m_rows)) return;
    set(*m_rows, "FATTO", on ? QStringLiteral("1") : QStringLiteral("0"));
    set(*m_rows, "DATAFATTO", on ? QVariant(QDate::currentDate()) : QVariant());
  });
  connect(BtnAggiungi, &QPushButton::clicked, this, &TOrtoTerapieDlg::Aggiungi);
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(BtnEsci, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // Ok starts enabled only if the caller has already begun a new row; otherwise it waits for the
  // first cursor move or Aggiungi.
  BtnOk->setEnabled(inserting(m_rows));
  // 3.
  IsOperating = false;
}

TOrtoTerapieDlg::~TOrtoTerapieDlg() {
  // The price-list dataset is the data module's: no filter of ours outlives the dialog.
  // The tree lets go of it first, so removing the filter rebuilds no tree about to go.
  if (m_tree) m_tree->setDataSet(nullptr);
  if (ds::SqlDataSet* codes = dmshared::IBDSCodici(m_dm)) {
    if (codes->filtered()) codes->setFiltered(false);
    // The callback captures this dialog, so leaving it on the shared dataset would have it call
    // into a destroyed object at the next filtering.
    codes->onFilterRecord = nullptr;
  }
}

void TOrtoTerapieDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::RestoreFormPlacement(this, QStringLiteral("OrtoTerapieDlg"));
  {
    // With its signal blocked, resetting the box does not run the handler that filters again; the
    // member and the price row are therefore set by hand below.
    const QSignalBlocker block(CBPrezzo);
    CBPrezzo->setCurrentIndex(m_tag == 0 ? 0 : 1);
  }
  m_withPrice = m_tag == 0;
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("PREZZO")), m_withPrice);
  if (!m_filterOn) ApplyFilter();  // made before the tree; a second show finds it on
  CBFatto->setVisible(m_tag == 1);
  if (m_tag == 1) {
    settings::UserRegistry reg;
    // Without a stored value the box keeps its present state. A restored tick reaches a row only
    // when CopyCode next runs.
    if (reg.OpenKeyReadOnly(kOrthoKey) && reg.ValueExists(QStringLiteral("do")))
      CBFatto->setChecked(reg.ReadBool(QStringLiteral("do")));
  }
}

// Decides whether a code stays in the tree; both the price and the typology test must pass. A
// price that is missing, null or 0 counts as unpriced: with "Con prezzo" a code at 50 stays and
// one at 0 goes, and with "Senza Prezzo" it is the reverse.
bool TOrtoTerapieDlg::Accept(ds::DataSet& code) const {
  ds::Field* prezzo = code.findField(QStringLiteral("PREZZO"));
  const bool priced = prezzo && !prezzo->isNull() && prezzo->value().toDouble() != 0.0;
  if (priced != m_withPrice) return false;
  // An empty typology lets every type through. The entries of CBTipo were trimmed when loaded, as
  // text() trims here, so the two compare like for like.
  return m_tipo.isEmpty() || text(code, "TIPO") == m_tipo;
}

// Called again whenever a criterion changes. If the codes are not open it returns with m_filterOn
// still false, which makes showEvent try once more.
void TOrtoTerapieDlg::ApplyFilter() {
  ds::SqlDataSet* codes = dmshared::IBDSCodici(m_dm);
  if (!codes || !codes->active()) return;
  codes->onFilterRecord = [this](ds::DataSet& d) { return Accept(d); };
  // When the filter is already on, setting the flag again would change nothing, so the records are
  // run through the callback anew.
  if (codes->filtered()) codes->refilter();
  else codes->setFiltered(true);
  m_filterOn = true;  // the tree, rebuilt by the filter, expands on its reset
}

// Goes to the first code, in tree order, whose TERAPIA begins with the typed text in either case.
// Making it current fires the same signal as a click, so the pending row is refilled as the user
// types. Empty text or no match leaves the cursor where it is.
void TOrtoTerapieDlg::Search(const QString& t) {
  if (t.isEmpty()) return;
  for (qint64 key : m_tree->keysInTreeOrder()) {
    const QModelIndex i = m_tree->indexOfKey(key);
    if (m_tree->fieldValue(i, QStringLiteral("TERAPIA")).toString().startsWith(t, Qt::CaseInsensitive)) {
      cxDBTreeList1->setCurrentIndex(i);
      return;
    }
  }
}

// Returns false when the code is not in the tree, which includes codes the present filter leaves
// out. If the code is already current the signal does not fire, and the row is not filled again.
bool TOrtoTerapieDlg::SelectCode(int idCod) {
  const QModelIndex i = m_tree->indexOfKey(idCod);
  if (!i.isValid()) return false;
  cxDBTreeList1->setCurrentIndex(i);
  return true;
}

// The values are set after append(), which opens the new row. STATO takes the tag, so a row is
// marked "0" for the plan or "1" for the diary from the start.
void TOrtoTerapieDlg::AppendRow() {
  m_rows->append();
  set(*m_rows, "DENTE", QStringLiteral("GL"));
  set(*m_rows, "STATO", QString::number(m_tag));
}

void TOrtoTerapieDlg::CursorMoved() {
  if (IsOperating || !m_rows || !m_rows->active()) return;
  try {
    // A row already pending is reused, so browsing through ten codes refills one row and does not
    // add ten.
    if (!inserting(m_rows)) AppendRow();
    BtnOk->setEnabled(true);
    CopyCode();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TOrtoTerapieDlg::CopyCode() {
  ds::SqlDataSet* codes = dmshared::IBDSCodici(m_dm);
  // Only a row being inserted is filled; a stored row that is merely being edited is never
  // overwritten from here.
  if (!codes || !codes->active() || codes->isEmpty() || !inserting(m_rows)) return;
  ds::DataSet& c = *codes;
  // Only the top-level codes of the tree are treatments of their own.
  if (value(c, "PROGRESSIVO").toInt() != 0) return;
  // TERAPIA is cut to 8 characters. The values that follow replace what the row held, including
  // changes typed in the grid before the cursor moved to another code.
  ds::DataSet& r = *m_rows;
  set(r, "TERAPIA", text(c, "TERAPIA").left(8));
  set(r, "DESCRIZIONE", value(c, "DESCRIZIONE"));
  set(r, "PREZZO", value(c, "PREZZO"));
  // A code without an operator leaves the row's own DOTTORE untouched.
  if (!text(c, "DOTTORE").isEmpty()) set(r, "DOTTORE", text(c, "DOTTORE"));
  set(r, "TIPO", value(c, "TIPO"));
  set(r, "TEMPO", value(c, "TEMPO"));
  set(r, "CONVENZIONE", value(c, "CONVENZIONE"));
  // For the diary, a ticked box marks the row as done today. This repeats what the box's click
  // handler does, because that handler acts only on the row pending at the time of the click.
  if (m_tag == 1 && CBFatto->isChecked()) {
    set(r, "FATTO", QStringLiteral("1"));
    set(r, "DATAFATTO", QDate::currentDate());
  }
  set(r, "ICONA", value(c, "ICONA"));
  set(r, "SCONV", text(c, "SCONV"));
  set(r, "SIGLACONV", value(c, "SIGLACONV"));
  set(r, "PREZZO_CONV", value(c, "PREZZO_CONV"));
}

void TOrtoTerapieDlg::Aggiungi() {
  if (!m_rows || !m_rows->active()) return;
  try {
    // The grid may still hold a value being typed; it has to reach the row before the post or it
    // would be lost.
    cxDBVerticalGrid1->commitPending();
    if (m_rows->isEditing()) m_rows->post();
    // Reached only if the post succeeded: an exception skips it, so a refused row stays pending
    // and can be corrected. An Abort ends the action without a message, other errors are shown.
    AppendRow();
    BtnOk->setEnabled(true);
    CopyCode();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Every way out passes here, including the Esc key and the window's close button, which QDialog
// routes through reject(). If the post fails the function returns before QDialog::done, so the
// dialog stays open with its row.
void TOrtoTerapieDlg::done(int r) {
  // Posting or cancelling may move cursors; while this is set CursorMoved does not append another
  // row. The failure paths clear it again, or the tree would stay dead in the open dialog.
  IsOperating = true;
  if (r == QDialog::Accepted) {
    try {
      cxDBVerticalGrid1->commitPending();
      if (m_rows && m_rows->active() && m_rows->isEditing()) m_rows->post();
    } catch (const ds::Abort&) {
      IsOperating = false;
      return;
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      IsOperating = false;
      return;
    }
    // The tick is remembered only for the diary and only after a successful post.
    if (m_tag == 1) {
      settings::UserRegistry reg;
      if (reg.OpenKey(kOrthoKey, true)) reg.WriteBool(QStringLiteral("do"), CBFatto->isChecked());
    }
  } else if (m_rows && m_rows->active() && m_rows->isEditing()) {
    // Drops the row still pending; rows already posted by Aggiungi remain.
    m_rows->cancel();
  }
  ui::SaveFormPlacement(this, QStringLiteral("OrtoTerapieDlg"));
  QDialog::done(r);
}

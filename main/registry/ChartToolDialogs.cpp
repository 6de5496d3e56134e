/*
 * Builds three modal windows over a patient's chart data: one swaps quote codes for price-list
 * codes, one shows the chart rows in a configurable, exportable grid, one picks or deletes a
 * stored clinical case. They work on datasets they do not own. In the first and the last,
 * selecting a row moves the dataset's current record, and the methods read that record, not the
 * view. The code swap gathers its changes in a plan that is written only at closing.
 * RegisterChartToolDialogs installs the functions that open the windows, so it has to run before
 * they are called.
 */
#include "ChartToolDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMCltFields.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "FormSaver.h"
#include "GridExport.h"
#include "GridView.h"
#include "ManualPages.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "XlsxExport.h"
#include "patient/PatientSession.h"

namespace {

QString money(Currency c) { return c.toString(2); }

// The parent owns the button. The name must be Latin-1 text, as it is converted with
// QLatin1String.
QToolButton* toolButton(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(QLatin1String(name));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

// --- "Sostituisci Prestazioni"

TClinSostituisciPrestDlg::TClinSostituisciPrestDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ClinSostituisciPrestDlg"));
  setWindowTitle(QStringLiteral("Sostituisci Prestazioni"));
  // The plan is read once, for the current patient and chart number. From here on the dialog works
  // on this copy, so later changes to the rows do not show up in it.
  m_plan = chartrows::LoadReplacePlan(chartrows::ReadQuoteRows(*dmshared::IBClin(dm)->database(),
                                                               dmshared::Patient(dm).CurId(),
                                                               FieldInt(dmshared::IBCart(dm), "NUMERO_CARTELLA")));

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Prestazione del preventivo:"), this));
  CBPrest = new QComboBox(this);
  CBPrest->setObjectName(QStringLiteral("CBPrest"));
  CBPrest->addItems(m_plan.combo);
  // Filling an empty combo box selects its first item. Clearing that makes the user pick a code,
  // and matches the replace button, which starts disabled.
  CBPrest->setCurrentIndex(-1);
  top->addWidget(CBPrest, 1);
  AdvToolButton3 = toolButton(QStringLiteral("Sostituisci"), "AdvToolButton3", this);
  AdvToolButton3->setToolTip(QStringLiteral("Ricalcola il preventivo con il prezzo della\nprestazione sostituita"));
  AdvToolButton3->setEnabled(false);
  top->addWidget(AdvToolButton3);
  lay->addLayout(top);

  auto* find = new QHBoxLayout;
  auto* findLabel = new QLabel(QStringLiteral("&Trova"), this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  findLabel->setBuddy(Edit1);
  find->addWidget(findLabel);
  find->addWidget(Edit1, 1);
  lay->addLayout(find);
  LabelCodice = new QLabel(this);
  LabelCodice->setObjectName(QStringLiteral("LabelCodice"));
  lay->addWidget(LabelCodice);
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  m_tree = new ds::DataSetTreeModel(nullptr, this);
  m_tree->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
  m_tree->setColumns({QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("PREZZO")});
  // Without an open price list the model keeps its null dataset and the tree stays empty. showCode
  // and Sostituisci repeat the same test before they read a record.
  if (dmshared::IBDSCodici(dm) && dmshared::IBDSCodici(dm)->active()) m_tree->setDataSet(dmshared::IBDSCodici(dm));
  cxDBTreeList1->setModel(m_tree);
  lay->addWidget(cxDBTreeList1, 2);
  // Shows the dataset's current record, not a tree index, so whoever calls it has to move the
  // dataset first.
  auto showCode = [this] {
    ds::SqlDataSet* c = dmshared::IBDSCodici(m_dm);
    if (!c || !c->active() || c->isEmpty()) return LabelCodice->clear();
    LabelCodice->setText(ColumnText(*c, "TERAPIA") + QStringLiteral("  ") +
                         c->fieldByName(QStringLiteral("PREZZOTOT")).asCurrency().toString(2));
  };
  // setModel gives the view a new selection model, so this connection has to come after it.
  // Inside, the dataset is moved before the label is refreshed; the other way round the label
  // would show the row just left.
  connect(cxDBTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, showCode](const QModelIndex& i) {
            if (i.isValid()) m_tree->setCurrentIndex(i);
            showCode();
          });

  LabelPreventivo = new QLabel(this);
  LabelPreventivo->setObjectName(QStringLiteral("LabelPreventivo"));
  LabelPrevMod = new QLabel(this);
  LabelPrevMod->setObjectName(QStringLiteral("LabelPrevMod"));
  lay->addWidget(LabelPreventivo);
  lay->addWidget(LabelPrevMod);
  kbmMemTableList = new QTableWidget(0, 5, this);
  kbmMemTableList->setObjectName(QStringLiteral("kbmMemTableList"));
  kbmMemTableList->setHorizontalHeaderLabels(
      {QStringLiteral("Terapia"), QStringLiteral("Prezzo di listino"), QStringLiteral("Num"),
       QStringLiteral("Sostituita con"), QStringLiteral("Listino")});
  kbmMemTableList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(kbmMemTableList, 1);

  auto* buttons = new QHBoxLayout;
  BtnHelp = toolButton(QStringLiteral("?"), "BtnHelp", this);
  buttons->addWidget(BtnHelp);
  buttons->addStretch();
  AdvToolButton1 = toolButton(QStringLiteral("&Ok"), "AdvToolButton1", this);
  // Stays disabled until Sostituisci has made a first replacement, so an untouched plan cannot be
  // confirmed with this button.
  AdvToolButton1->setEnabled(false);
  AdvToolButton2 = toolButton(QStringLiteral("&Annulla"), "AdvToolButton2", this);
  buttons->addWidget(AdvToolButton1);
  buttons->addWidget(AdvToolButton2);
  lay->addLayout(buttons);

  // textEdited fires for typing only, so setting the text from code starts no search.
  connect(Edit1, &QLineEdit::textEdited, this, &TClinSostituisciPrestDlg::Trova);
  connect(CBPrest, &QComboBox::currentIndexChanged, this,
          [this](int i) { AdvToolButton3->setEnabled(i >= 0 && !CBPrest->currentText().isEmpty()); });
  connect(AdvToolButton3, &QToolButton::clicked, this, &TClinSostituisciPrestDlg::Sostituisci);
  connect(AdvToolButton1, &QToolButton::clicked, this, &QDialog::accept);
  connect(AdvToolButton2, &QToolButton::clicked, this, &QDialog::reject);
  connect(BtnHelp, &QToolButton::clicked, this, [] { OpenManualPage(10); });
  // The default size comes first, so that a stored placement can override it.
  resize(720, 620);
  ui::RestoreFormPlacement(this, objectName());
  refresh();
}

TClinSostituisciPrestDlg::~TClinSostituisciPrestDlg() { ui::SaveFormPlacement(this, objectName()); }

// Redraws both totals and the whole table from m_plan. It has to be called after each change of
// the plan, as nothing else updates them. setItem deletes the item it replaces, so repeated calls
// do not pile up cells.
void TClinSostituisciPrestDlg::refresh() {
  LabelPreventivo->setText(QStringLiteral("Preventivo originale: ") + money(m_plan.preventivo()));
  LabelPrevMod->setText(QStringLiteral("Preventivo modificato: ") + money(m_plan.prevMod()));
  kbmMemTableList->setRowCount(int(m_plan.codes.size()));
  for (int r = 0; r < m_plan.codes.size(); ++r) {
    const chartrows::TReplaceCode& c = m_plan.codes[r];
    const QStringList cells{c.terapia, money(c.prezzo), QString::number(c.num), c.terapiaMod, c.listino};
    for (int col = 0; col < cells.size(); ++col) kbmMemTableList->setItem(r, col, new QTableWidgetItem(cells[col]));
  }
}

// Looks for the first row, at any depth, whose first column starts with the text, ignoring case.
// Selecting the hit runs the currentChanged handler, which moves the dataset and updates the
// label. With an empty text or no hit the selection stays where it was.
void TClinSostituisciPrestDlg::Trova(const QString& text) {
  if (text.isEmpty()) return;
  const QModelIndexList hits = m_tree->match(m_tree->index(0, 0), Qt::DisplayRole, text, 1,
                                             Qt::MatchStartsWith | Qt::MatchRecursive);
  if (!hits.isEmpty()) cxDBTreeList1->setCurrentIndex(hits.first());
}

// Replaces the code picked in the combo box with the one at the price list's current record. It
// first steps back to the head of the series: from a record with PROGRESSIVO 2, after records with
// 0 and 1, it makes two steps and stops at 0. The test on recNo ends the walk at the first record
// when no 0 is met. The dataset is left on the head.
void TClinSostituisciPrestDlg::Sostituisci() {
  const QString chosen = CBPrest->currentText();
  ds::SqlDataSet* codes = dmshared::IBDSCodici(m_dm);
  if (chosen.isEmpty() || !codes || !codes->active() || codes->isEmpty()) return;
  // The head of the tree row's series.
  while (codes->recNo() > 1 && ColumnText(*codes, "PROGRESSIVO").toInt() != 0) codes->prior();
  // Code and price must be read after the walk, so that both come from the head record and not
  // from the row selected in the tree.
  const QString code = ColumnText(*codes, "TERAPIA");
  const Currency price = codes->fieldByName(QStringLiteral("PREZZOTOT")).asCurrency();
  // When the plan refuses the replacement, the combo box, the button and the table are left as
  // they were.
  if (!chartrows::ReplaceCode(m_plan, chosen, code, price, dmshared::Prezzario(m_dm))) return;
  const int at = CBPrest->currentIndex();
  // The item takes the new code, because the next replacement passes the combo box text to the
  // plan. After A has become B, choosing that item again asks to replace B.
  CBPrest->setItemText(at, code);
  CBPrest->setCurrentIndex(at);
  AdvToolButton1->setEnabled(true);
  refresh();
}

// Accepting and rejecting both end here. Rejected drops the plan, and a plan without changes
// writes nothing. The exception is caught because Qt does not support exceptions that leave an
// event handler; after the message the dialog still closes.
void TClinSostituisciPrestDlg::done(int r) {
  if (r != QDialog::Rejected && m_plan.anyChange()) {
    try {
      chartrows::ApplyReplacePlan(m_dm, m_plan);
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  }
  QDialog::done(r);
}

// --- table view

void TTabellareDelegate::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  // Plain columns go straight to QStyledItemDelegate and bypass the check box drawing of the
  // direct base class. The same switch is made in editorEvent and sizeHint, and the methods have
  // to agree on it.
  if (!checkBox) return QStyledItemDelegate::paint(p, o, i);
  ui::CheckDelegate::paint(p, o, i);
}

// A null editor keeps the cell closed whatever the view's edit triggers say. Check box columns
// never open one, as their input is handled in editorEvent.
QWidget* TTabellareDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  if (checkBox || readOnly) return nullptr;
  return QStyledItemDelegate::createEditor(parent, o, i);
}

bool TTabellareDelegate::editorEvent(QEvent* e, QAbstractItemModel* m, const QStyleOptionViewItem& o,
                                     const QModelIndex& i) {
  if (!checkBox) return QStyledItemDelegate::editorEvent(e, m, o, i);
  return ui::CheckDelegate::editorEvent(e, m, o, i);
}

// The same name is used to restore and to save the layout, so changing it would leave stored
// layouts unread.
const char* const TClinTabellareDlg::LayoutName = "ClinTabellareDlg.cxGrid1ClinTabel";

namespace {

// Describes one grid column. A null caption keeps the label the model already has, and shown is
// only the starting state, since a restored layout is applied later.
struct TableColumn {
  const char* field;
  const char* caption;
  bool shown;
  enum { Edit, Check, ReadOnly, ReadOnlyCheck } kind;
};
// The order here is the order in which the fields are handed to the grid. A field that IBClin
// lacks is left out there and skipped again in the setup loop.
const TableColumn kColumns[] = {
    {"DENTE", nullptr, true, TableColumn::Edit},         {"TERAPIA", nullptr, true, TableColumn::Edit},
    {"DESCRIZIONE", nullptr, true, TableColumn::Edit},   {"NOTE", nullptr, true, TableColumn::Edit},
    {"DATA", nullptr, true, TableColumn::Edit},          {"TEMPO", nullptr, false, TableColumn::Edit},
    {"TIPO", "Tipo", false, TableColumn::Edit},          {"STATO", nullptr, false, TableColumn::Check},
    {"FATTO", nullptr, true, TableColumn::Check},        {"DATAFATTO", "Data Fatto", true, TableColumn::Edit},
    {"CONVENZIONE", "Conv.", false, TableColumn::Check},  {"LKDottore", "Op.", true, TableColumn::Edit},
    {"LKTipo", "Tipo", false, TableColumn::Edit},        {"PREZZO", nullptr, false, TableColumn::ReadOnly},
    {"PREZZOSC", "Prezzo Appl.", false, TableColumn::ReadOnly}, {"Pag", nullptr, false, TableColumn::ReadOnlyCheck},
    {"Fat", nullptr, false, TableColumn::ReadOnlyCheck},
};
const char* const kGroupValue = "ClinTabellareDlg.Gruppo";

}  // namespace

TClinTabellareDlg::TClinTabellareDlg(TDMClt& dm, bool editable, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ClinTabellareDlg"));
  setWindowTitle(QStringLiteral("Prestazioni"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  BtnCampi = new QPushButton(QStringLiteral("Campi"), this);
  BtnEspandi = new QPushButton(QStringLiteral("Espandi"), this);
  BtnEsporta = new QPushButton(QStringLiteral("Esporta"), this);
  BtnCampi->setObjectName(QStringLiteral("BtnCampi"));
  BtnEspandi->setObjectName(QStringLiteral("BtnEspandi"));
  BtnEsporta->setObjectName(QStringLiteral("BtnEsporta"));
  bar->addWidget(BtnCampi);
  bar->addWidget(BtnEspandi);
  bar->addWidget(BtnEsporta);
  bar->addStretch();
  lay->addLayout(bar);

  cxGrid1ClinTabel = new ui::TGridView(this);
  cxGrid1ClinTabel->setObjectName(QStringLiteral("cxGrid1ClinTabel"));
  cxGrid1ClinTabel->setGroupingAllowed(true);
  QStringList fields;
  for (const TableColumn& c : kColumns)
    if (dmshared::IBClin(dm)->findField(QLatin1String(c.field))) fields << QLatin1String(c.field);
  cxGrid1ClinTabel->setDataSet(dmshared::IBClin(dm), fields);
  ds::DataSetModel* model = cxGrid1ClinTabel->model();
  QTableView* table = cxGrid1ClinTabel->table();
  // The operator's state is looked at only when OPAv is set. With NoTogliFatto in it, FATTO
  // becomes read-only even in an editable table, while the other columns keep their own rule.
  const bool noTogliFatto = dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::NoTogliFatto);
  m_fattoReadOnly = noTogliFatto || !editable;
  for (const TableColumn& c : kColumns) {
    const int col = model->columnOf(QLatin1String(c.field));
    if (col < 0) continue;
    if (c.caption) model->setColumnLabel(QLatin1String(c.field), QString::fromUtf8(c.caption));
    cxGrid1ClinTabel->header()->setSectionHidden(col, !c.shown);
    // The flags differ by column, so each column gets its own delegate. A view does not own its
    // delegates; the dialog does, as their parent.
    auto* d = new TTabellareDelegate(this);
    d->checkBox = c.kind == TableColumn::Check || c.kind == TableColumn::ReadOnlyCheck;
    // Switching off the edit triggers does not cover check boxes: Qt offers an event to the
    // delegate before it looks at the triggers. That is why a table that is not editable also
    // marks each delegate read-only.
    d->readOnly = c.kind == TableColumn::ReadOnly || c.kind == TableColumn::ReadOnlyCheck || !editable ||
                  (QLatin1String(c.field) == QLatin1String("FATTO") && m_fattoReadOnly);
    table->setItemDelegateForColumn(col, d);
    m_delegates << d;
  }
  // The grid view edits nothing by default: an editable table edits its cells and
  // posts FATTO at a click.
  table->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::SelectedClicked
                                  : QAbstractItemView::NoEditTriggers);
  lay->addWidget(cxGrid1ClinTabel, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnAnnulla);
  lay->addLayout(buttons);

  MenuEsporta = new QMenu(this);
  MenuEsporta->addAction(QStringLiteral("Esporta Excel"), this, [this] { Esporta(1); });
  MenuEsporta->addAction(QStringLiteral("Esporta HTML"), this, [this] { Esporta(2); });
  MenuEsporta->addAction(QStringLiteral("Esporta testo"), this, [this] { Esporta(3); });
  BtnEsporta->setMenu(MenuEsporta);
  connect(BtnCampi, &QPushButton::clicked, this,
          [this] { cxGrid1ClinTabel->showColumnChooser(BtnCampi->mapToGlobal(QPoint(0, BtnCampi->height()))); });
  connect(BtnEspandi, &QPushButton::clicked, this, &TClinTabellareDlg::Espandi);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);

  // A stored layout that no longer fits leaves the designed one. The grouping is the
  // layout's; a column kept apart by an older version is taken over once.
  cxGrid1ClinTabel->restoreLayout(QLatin1String(LayoutName));
  settings::UserRegistry reg;
  // Tested after the layout has been restored, so a grouping stored there wins over the separate
  // value. An empty value leaves the grid ungrouped.
  if (cxGrid1ClinTabel->groupFields().isEmpty() && reg.OpenKeyReadOnly(QLatin1String(ui::DBViewKey))) {
    const QString group = reg.ReadString(QLatin1String(kGroupValue));
    if (!group.isEmpty()) Raggruppa(group);
  }
  resize(900, 560);
}

// Runs after OK and after cancel alike, so layout and placement are kept in both cases. The grid
// still exists here, because child widgets are destroyed after this body. The separate grouping
// value can go once the layout, which now carries the grouping, is saved.
TClinTabellareDlg::~TClinTabellareDlg() {
  cxGrid1ClinTabel->saveLayout(QLatin1String(LayoutName));
  settings::UserRegistry reg;
  if (reg.OpenKey(QLatin1String(ui::DBViewKey), false)) reg.DeleteValue(QLatin1String(kGroupValue));
  ui::SaveFormPlacement(this, objectName());
}

// Placement and expansion are applied at every show, before the base class handles the event.
void TClinTabellareDlg::showEvent(QShowEvent* e) {
  ui::RestoreFormPlacement(this, objectName());
  Espandi();
  QDialog::showEvent(e);
}

void TClinTabellareDlg::Raggruppa(const QString& field) {
  cxGrid1ClinTabel->setGroupFields(field.isEmpty() ? QStringList() : QStringList{field});
}

void TClinTabellareDlg::Espandi() { cxGrid1ClinTabel->expandAll(); }

// The kind alone selects the writer, whatever suffix the name has. Without a given name the user
// is asked, and cancelling returns false with no message. For kind 2 the Html filter is listed
// first, followed by Excel and Txt, and a name typed as "elenco" becomes "elenco.htm".
bool TClinTabellareDlg::Esporta(int kind, const QString& given) {
  static const char* const filters[] = {"Excel (*.xlsx)", "Html (*.htm *.html)", "Txt (*.txt)"};
  static const char* const extensions[] = {"xlsx", "htm", "txt"};
  if (kind < 1 || kind > 3) return false;
  QString fileName = given;
  if (fileName.isEmpty()) {
    QStringList filter{QLatin1String(filters[kind - 1])};
    for (int i = 0; i < 3; ++i)
      if (i != kind - 1) filter << QLatin1String(filters[i]);
    fileName = ui::saveFileName(QString(), filter.join(QStringLiteral(";;")), QStringLiteral("Esporta"));
    if (fileName.isEmpty()) return false;
    if (QFileInfo(fileName).suffix().isEmpty()) fileName += QLatin1Char('.') + QLatin1String(extensions[kind - 1]);
  }
  // The groups are opened before the writers read the grid, and they stay open afterwards.
  Espandi();
  QString error;
  bool ok = false;
  // Override cursors are stacked, so each set needs its restore. A return added between the two
  // would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  switch (kind) {
    case 1:
      ok = ExportGridToXlsx(*cxGrid1ClinTabel->table()->model(), cxGrid1ClinTabel->header(), fileName, &error);
      break;
    case 2: ok = ui::ExportGridToHtml(*cxGrid1ClinTabel, fileName, &error); break;
    default: ok = ui::ExportGridToText(*cxGrid1ClinTabel, fileName, QStringLiteral(";"), &error); break;
  }
  QApplication::restoreOverrideCursor();
  if (!ok) ui::error(error.isEmpty() ? QStringLiteral("Esportazione non riuscita: %1").arg(fileName) : error);
  return ok;
}

// --- clinical cases

TCasoImportaFrm::TCasoImportaFrm(chartrows::TCaseDataSets& sets, QWidget* parent) : QDialog(parent), m_sets(sets) {
  // The case datasets belong to the caller and are held by reference, so they must outlive the
  // dialog.
  setObjectName(QStringLiteral("CasoImportaFrm"));
  setWindowTitle(QStringLiteral("Importa cartella clinica"));
  auto* lay = new QVBoxLayout(this);
  auto* grids = new QHBoxLayout;
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  m_cases = new ds::DataSetModel(sets.IBCaso, this);
  m_cases->setColumns({QStringLiteral("DESCRIZIONE")});
  m_cases->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  cxGrid1DBTableView1->setModel(m_cases);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
  cxGrid2DBTableView1 = new QTableView(this);
  cxGrid2DBTableView1->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
  m_rows = new ds::DataSetModel(sets.IBCasoDet, this);
  m_rows->setColumns({QStringLiteral("DENTE"), QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"),
                      QStringLiteral("DOTTORE"), QStringLiteral("PREZZO")});
  cxGrid2DBTableView1->setModel(m_rows);
  cxGrid2DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grids->addWidget(cxGrid1DBTableView1, 1);
  grids->addWidget(cxGrid2DBTableView1, 2);
  lay->addLayout(grids, 1);
  auto* buttons = new QHBoxLayout;
  ButtonDel = new QPushButton(QStringLiteral("Elimina"), this);
  ButtonDel->setObjectName(QStringLiteral("ButtonDel"));
  BtnImporta = new QPushButton(QStringLiteral("&Importa"), this);
  BtnImporta->setObjectName(QStringLiteral("BtnImporta"));
  BtnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  buttons->addWidget(ButtonDel);
  buttons->addStretch();
  buttons->addWidget(BtnImporta);
  buttons->addWidget(BtnAnnulla);
  lay->addLayout(buttons);
  // Moves IBCaso to the selected row. chosen() reads that record, so without this step import and
  // delete would act on another case.
  connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (i.isValid()) m_cases->setCurrentRow(i.row());
          });
  connect(ButtonDel, &QPushButton::clicked, this, &TCasoImportaFrm::ButtonDelClick);
  // With no case to import the click does nothing and the window stays open.
  connect(BtnImporta, &QPushButton::clicked, this, [this] {
    if (chosen() > 0) accept();
  });
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 460);
  ui::RestoreFormPlacement(this, objectName());
}

TCasoImportaFrm::~TCasoImportaFrm() { ui::SaveFormPlacement(this, objectName()); }

// Returns 0 when the dataset is missing, closed or empty, and callers treat only values above 0 as
// a case.
int TCasoImportaFrm::chosen() const {
  ds::DataSet* d = m_sets.IBCaso;
  return d && d->active() && !d->isEmpty() ? FieldInt(d, "ID_CASO") : 0;
}

// The id is taken before the question is asked, so the case confirmed is the one removed. When the
// caller supplied no remove function, nothing happens.
void TCasoImportaFrm::ButtonDelClick() {
  const int id = chosen();
  if (id <= 0 || !m_sets.remove) return;
  if (!ui::confirm(LoadLocalizedString(45007), ui::Button::No)) return;
  try {
    m_sets.remove(id);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Each function builds its dialog on the stack and runs it modally over the active window. The
// destructor, which stores the placement, therefore runs before the caller gets the result.
void RegisterChartToolDialogs() {
  chartrows::ChartToolWindows().SostituisciPrest = [](TDMClt& dm) {
    TClinSostituisciPrestDlg dlg(dm, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
  };
  chartrows::ChartToolWindows().Tabellare = [](TDMClt& dm, bool editable) {
    TClinTabellareDlg dlg(dm, editable, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
  };
  chartrows::ChartToolWindows().CasoImporta = [](chartrows::TCaseDataSets& sets) {
    TCasoImportaFrm dlg(sets, QApplication::activeWindow());
    // The id is read while the dialog still exists. A result of 0 means cancelled.
    return dlg.exec() == QDialog::Accepted ? dlg.chosen() : 0;
  };
}

/*
 * Manages the practice's price lists: a grid of list names, a tree with the rows of the current
 * list, and the hourly cost with some bound options. The cursor of MemDBCod is the shared state:
 * when it moves or its data changes, DSAllCodDataChange passes the selected name to the data
 * module, which sets the list in use. Creating, copying and deleting work on the configuration
 * database and then refresh the names or reopen the rows. Deletion needs a strict order, since the
 * table must be released before it is dropped.
 */
#include "PagePrestazioni.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "EmptyListText.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PageTools.h"
#include "PriceList.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SettingsRules.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

namespace {

// Prices as "€ 1.234,50" / "-€ 1.234,50".
class PriceDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Accepts comma or point as the decimal sign: "12,5" becomes "12.5" and shows as "€ 12,50". A
  // text with a thousands separator, such as "1.234,50", becomes "1.234.50", fails to parse and
  // shows as blank, like an empty value. The view's locale is ignored so that prices look the same
  // on every computer.
  QString displayText(const QVariant& value, const QLocale&) const override {
    bool ok = false;
    const double v = value.toString().replace(',', '.').toDouble(&ok);
    if (!ok || value.toString().isEmpty()) return QString();
    const QString amount = QLocale(QLocale::Italian).toString(std::abs(v), 'f', 2);
    return (v < 0 ? QStringLiteral("-€ ") : QStringLiteral("€ ")) + amount;
  }
};

// The rows of a list with the captions of the page.
class CodesTreeModel : public ds::DataSetTreeModel {
public:
  using ds::DataSetTreeModel::DataSetTreeModel;
  // The captions go by position and must stay in step with the columns set in the constructor:
  // TERAPIA, DESCRIZIONE, PREZZO.
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const captions[] = {"Sigla", "Descrizione", "Prezzo"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3) return QString(captions[section]);
    return ds::DataSetTreeModel::headerData(section, o, role);
  }
};

}  // namespace

TPagePrestazioni::TPagePrestazioni(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetPrestazioni");
  ModelCod = new ds::DataSetModel(dm.MemDBCod, this);
  ModelCod->setColumns({"NOME"});
  ModelCod->setColumnLabel("NOME", "Listini - Elenchi Prestazioni");
  cxGrid2 = MakeGrid("cxGrid2", ModelCod, this);
  cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);

  ModelRows = new CodesTreeModel(dm.IBDSCodici, this);
  ModelRows->setTreeFields("ID_COD", "PROGRESSIVO", QString());
  ModelRows->setColumns({"TERAPIA", "DESCRIZIONE", "PREZZO"});
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName("cxDBTreeList1");
  cxDBTreeList1->setModel(ModelRows);
  cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column 2 is PREZZO in the list above; reordering the columns means changing this number too.
  cxDBTreeList1->setItemDelegateForColumn(2, new PriceDelegate(cxDBTreeList1));
  // A rebuilt model makes the view forget which branches were open, so the tree is expanded again
  // each time.
  connect(ModelRows, &ds::DataSetTreeModel::rebuilt, cxDBTreeList1, &QTreeView::expandAll);

  SpeedButtonCodNewFile = MakeButton("SpeedButtonCodNewFile", "+", "Crea un nuovo file prestazioni", this);
  SpeedButton6 = MakeButton("SpeedButton6", "Duplica", "Duplica il file selezionato", this);
  SpeedButtonCodDelFile = MakeButton("SpeedButtonCodDelFile", "-", "Elimina elenco prestazioni", this);
  SpeedButtonApriCod =
      MakeButton("SpeedButtonApriCod", "Listini - Elenchi Prestazioni", "Finestra modifica prestazioni", this);
  SpeedButton8 = MakeButton("SpeedButton8", "Personalizza icone", QString(), this);
  Button6 = MakeButton("Button6", "Calcola Costo Orario", QString(), this);
  // A new practice has no price list yet: the empty list says how to make one.
  ui::SetEmptyListText(cxGrid2, QStringLiteral("Nessun listino: crearlo con il pulsante +"));
  connect(SpeedButtonCodNewFile, &QPushButton::clicked, this, [this] { Guarded([this] { SpeedButtonCodNewFileClick(); }); });
  connect(SpeedButton6, &QPushButton::clicked, this, [this] { Guarded([this] { SpeedButton6Click(); }); });
  connect(SpeedButtonCodDelFile, &QPushButton::clicked, this, [this] { Guarded([this] { SpeedButtonCodDelFileClick(); }); });
  connect(SpeedButtonApriCod, &QPushButton::clicked, this, [this] { Guarded([this] { SpeedButtonApriCodClick(); }); });
  connect(cxGrid2, &QTableView::doubleClicked, this, [this] { Guarded([this] { SpeedButtonApriCodClick(); }); });
  connect(cxDBTreeList1, &QTreeView::doubleClicked, this, [this] { Guarded([this] { SpeedButtonApriCodClick(); }); });
  connect(SpeedButton8, &QPushButton::clicked, this, [this] { Guarded([this] { IconeClick(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { Guarded([this] { CostoOrarioClick(); }); });

  EditCostoOrario = new QDoubleSpinBox(this);
  EditCostoOrario->setObjectName("EditCostoOrario");
  // Without a range the spin box would stop at its default maximum of 99.99 and cut higher costs.
  EditCostoOrario->setRange(0, 1e7);
  EditCostoOrario->setDecimals(2);
  ds::FieldBinder::bind(EditCostoOrario, dm.IBImpCont, "COSTO_ORARIO");
  CheckPrestDoc = BoundCheck("CheckPrestDoc", "Emetti i documenti associati alle prestazioni quando vengono inserite",
                             dm.IBIMP_CLIN, "PRESTAZIONI_DOC", this);
  CheckPrestDocF =
      BoundCheck("CheckPrestDocF", "Emetti i documenti associati alle prestazioni quando vengono messe in fatto",
                 dm.IBIMP_CLIN, "PRESTAZIONI_DOCF", this);
  CheckUseGdbExt =
      BoundCheck("CheckUseGdbExt", "Abilita File Config Esterno da cui Aggiungere Elenchi di Prestazione",
                 dm.IBIMP_CLIN, "USE_GDB_COD_EXTERNAL", this);
  EditGdbExt = new QLineEdit(this);
  EditGdbExt->setObjectName("EditGdbExt");
  ds::FieldBinder::bind(EditGdbExt, dm.IBIMP_CLIN, "GDB_COD_EXTERNAL");

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {SpeedButtonCodNewFile, SpeedButton6, SpeedButtonCodDelFile, SpeedButtonApriCod, SpeedButton8})
    buttons->addWidget(b);
  buttons->addStretch();
  auto* lists = new QVBoxLayout;
  lists->addWidget(cxGrid2, 1);
  lists->addLayout(buttons);
  auto* top = new QHBoxLayout;
  top->addLayout(lists, 1);
  top->addWidget(cxDBTreeList1, 2);
  auto* cost = new QHBoxLayout;
  cost->addWidget(new QLabel("Costo Orario:", this));
  cost->addWidget(EditCostoOrario);
  cost->addWidget(Button6);
  cost->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(top, 1);
  l->addLayout(cost);
  l->addWidget(CheckPrestDoc);
  l->addWidget(CheckPrestDocF);
  l->addWidget(CheckUseGdbExt);
  l->addWidget(EditGdbExt);

  // Whoever moves the list (this page, or another page walking it) changes the price list in use.
  connect(dm.MemDBCod, &ds::DataSet::scrolled, this, [this] { DSAllCodDataChange(); });
  // Both signals are needed: one reports a move to another list, the other a change in the data
  // that may leave a different name under the cursor.
  connect(dm.MemDBCod, &ds::DataSet::dataSetChanged, this, [this] { DSAllCodDataChange(); });
}

// An empty result means that no list can be used, because the dataset is closed, empty or has a
// blank name. Callers take it as a reason to do nothing.
QString TPagePrestazioni::selected() const {
  ds::DataSet* list = m_dm.MemDBCod;
  if (!list->active() || list->isEmpty()) return QString();
  return list->fieldByName("NOME").asString().trimmed();
}

int TPagePrestazioni::listCount() const { return m_dm.MemDBCod->active() ? m_dm.MemDBCod->recordCount() : 0; }

// The names are filled first because the cursor decides which price list is set. The explicit call
// then applies the first one without depending on a signal having arrived.
void TPagePrestazioni::Load() {
  m_dm.RiempiMemDBCod();
  m_dm.MemDBCod->first();
  DSAllCodDataChange();
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

void TPagePrestazioni::DSAllCodDataChange() {
  // Does nothing until the CurrentPage hook is set, nor while the general page is showing, so
  // cursor moves made there do not switch the price list.
  if (!CurrentPage || CurrentPage() == pgGenerale) return;
  const QString name = selected();
  if (name.isEmpty()) return;
  // This runs from dataset signals, possibly while another page walks the names, so a failure goes
  // to the log instead of interrupting with a message or an exception.
  try {
    m_dm.SetPrezzario(name);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Listino %1: %2").arg(name, ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

// Closing first discards the rows already read, so that a copy or an edit made meanwhile is not
// hidden by old data. If DSAllCodDataChange returns early, the dataset stays closed.
void TPagePrestazioni::reopenRows() {
  m_dm.IBDSCodici->close();
  DSAllCodDataChange();
}

// On return, name holds the normalised form of what was typed, or nothing if it was refused.
// SpeedButton6Click depends on this, because its copy statement must use the name of the table and
// not the typed text.
bool TPagePrestazioni::CreatePriceListTable(QString& name) {
  const QString typed = name;
  name = chart::NewPriceListName(typed);
  // The data module checks the name again, creates the table and commits; a
  // refused name creates nothing.
  const bool created = m_dm.CreaListino(typed);
  // A valid name that was not created still refreshes the grid, with that name passed along; an
  // empty one leaves the grid as it is.
  if (!created && !name.isEmpty()) m_dm.RiempiMemDBCod(name);
  return created;
}

void TPagePrestazioni::SpeedButtonCodNewFileClick() {
  QString name;
  if (!ui::inputQuery(LoadLocalizedString(45093), LoadLocalizedString(45094), name)) return;
  CreatePriceListTable(name);
}

void TPagePrestazioni::SpeedButton6Click() {
  const QString from = selected();
  if (from.isEmpty()) return;
  // The list to copy is checked before anything is created.
  if (SelectedPriceListTable(from).isEmpty()) {
    ui::showMessage(BadListedPriceListName(from));
    return;
  }
  QString name;
  if (!ui::inputQuery(LoadLocalizedString(45093), LoadLocalizedString(45094), name)) return;
  if (name.trimmed().isEmpty()) return;
  // A refused or failed creation ends here, so rows are never copied into a list that this click
  // did not create.
  if (!CreatePriceListTable(name)) return;
  try {
    // Creation and copy are separate steps: if the copy fails, the new list remains, without the
    // copied rows.
    m_dm.execcommandconfig(CopyPriceListSql(name, from));
  } catch (const std::exception& e) {
    m_dm.IBTransactionConfig->rollbackRetaining();  // only the copy: the rest was committed before it
    ui::error(QStringLiteral("Impossibile copiare le voci del listino %1 in %2:\n%3").arg(from, name, ds::errorText(e)));
  }
  reopenRows();
}

void TPagePrestazioni::SpeedButtonCodDelFileClick() {
  const QString name = selected();
  if (name.isEmpty()) return;
  // The last list cannot be deleted: with 1 in the grid the click ends in a message, with 2 it
  // goes on.
  if (listCount() <= 1) {
    ui::showMessage(LoadLocalizedString(45077));
    return;
  }
  // The statement is built before the question, so the user is not asked to confirm the deletion
  // of a name that cannot be used.
  const QString sql = DropPriceListSql(name);
  if (sql.isEmpty()) {
    ui::showMessage(BadListedPriceListName(name));
    return;
  }
  if (!ui::confirm(LoadLocalizedString(45084).arg(name))) return;
  // Nothing of this connection may hold the table while it is dropped: the codes
  // dataset is closed and its prepared statement released, then attached again.
  ds::SqlDataSet* codes = m_dm.IBDSCodici;
  m_dm.SetPrezzario(QString());
  codes->close();
  // The query text is saved before it is cleared, since it has to be put back once the drop has
  // been tried.
  const QString codesSql = codes->selectSQL();
  codes->setSelectSQL(QString());
  db::Transaction* tr = m_dm.IBTransactionConfig;
  // Ends the pending work on the configuration database before the drop, so that a later rollback
  // can undo nothing but the drop itself.
  if (tr->inTransaction()) tr->commitRetaining();
  QCoreApplication::processEvents();
  // The error is kept as text instead of being shown in the handler, so that the query is restored
  // first on both paths.
  QString failure;
  try {
    m_dm.execcommandconfig(sql);
  } catch (const std::exception& e) {
    failure = ds::errorText(e);
    // Everything before the drop was committed: undoing it touches nothing else.
    try {
      // An exception from the rollback is swallowed, which leaves the drop's own error as the one
      // the user reads.
      if (tr->inTransaction()) tr->rollbackRetaining();
    } catch (const std::exception&) {
    }
  }
  // Must run after success and failure alike: without its query the dataset could not show the
  // rows of any list.
  codes->setSelectSQL(codesSql);
  if (!failure.isEmpty()) {
    ui::error(QStringLiteral("Impossibile eliminare il listino %1:\n%2").arg(name, failure));
    // The list still exists, so the names are filled again with this one passed along; after a
    // successful drop they are filled without a name.
    m_dm.RiempiMemDBCod(name);
    return;
  }
  m_dm.RiempiMemDBCod();
}

void TPagePrestazioni::SpeedButtonApriCodClick() {
  if (selected().isEmpty()) return;
  ds::DataSet* cont = m_dm.IBImpCont;
  // A pending change of the accounting row, such as a cost just typed, is posted before the price
  // list window opens.
  if (cont->active() && cont->isEditing()) cont->post();
  m_dm.ModificaListino(selected());
  reopenRows();
}

void TPagePrestazioni::IconeClick() {
  DMDialogs().IconeImp(0, this);
  // Reloads the icons after the window closes, whatever was done in it.
  m_dm.CaricaIcone();
}

void TPagePrestazioni::CostoOrarioClick() {
  Currency cost;
  if (!DMDialogs().CostiCalcolo(this, cost)) return;
  ds::DataSet* cont = m_dm.IBImpCont;
  // An unchanged cost returns before the row is touched, which avoids a needless write and leaves
  // an edit in progress open.
  if (cont->fieldByName(QStringLiteral("COSTO_ORARIO")).asCurrency() == cost) return;
  // A row already in edit is used as it is, so the post below also saves the other changes pending
  // on it.
  if (!cont->isEditing()) cont->edit();
  cont->fieldByName(QStringLiteral("COSTO_ORARIO")).setAsCurrency(cost);
  cont->post();
}

/*
 * Edits the cosmetic ingredient table in place, over a connection and transaction of the dialog's
 * own. Apri has to run before the dialog is shown, because it creates the connection, both
 * datasets and the grid model that the buttons use. Typing in either search box narrows the
 * ingredient rows through a record filter, and the two boxes exclude each other. Salva only posts
 * the current row into the open transaction; the commit comes in done(), when the dialog closes,
 * and the destructor rolls back whatever is still open. A static initialiser at the end registers
 * the opener by name in the EsteticaDialogs() map.
 */
#include "EsteticaInciDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "modules/ModuleHost.h"

// The last slash of either kind marks where the folder ends, and the colon counts only when there
// is no slash. So "srv:C:\dati\config.gdb" gives "srv:C:\dati\inci.gdb" and "host:FILE.GDB" gives
// "host:inci.gdb". A bare file name leaves pos at -1, so left(0) is empty and the result is just
// "inci.gdb".
QString NomeDatabaseInci(const QString& nomeConfig) {
  int pos = std::max(nomeConfig.lastIndexOf(QLatin1Char('/')), nomeConfig.lastIndexOf(QLatin1Char('\\')));
  if (pos < 0) pos = nomeConfig.lastIndexOf(QLatin1Char(':'));  // "host:FILE.GDB": the host stays
  return nomeConfig.left(pos + 1) + QStringLiteral("inci.gdb");
}

namespace {

// The category column shows the category's description and edits it by choice.
class TCategoriaModel : public ds::DataSetModel {
public:
  TCategoriaModel(ds::DataSet* d, ds::SqlDataSet* categorie, QObject* parent)
      : ds::DataSetModel(d, parent), FCat(categorie) {}
  // Only the display role is translated; other roles still go to the base model, so editing keeps
  // working on the id and not on the description. A null category shows as an empty cell, and so
  // does an id that is not in the category list.
  QVariant data(const QModelIndex& index, int role) const override {
    ds::Field* f = columnField(index.column());
    if (role == Qt::DisplayRole && f && f->fieldName().compare(QLatin1String("ID_CATEGORIA"), Qt::CaseInsensitive) == 0) {
      const QVariant v = dataSet()->valueAt(index.row(), f->index());
      return v.isNull() ? QVariant() : QVariant(Descrizione(v.toInt()));
    }
    return ds::DataSetModel::data(index, role);
  }
  // A new filter changes which rows exist without the view being told row by row, so the whole
  // model is reset and the view drops its old indexes.
  void ricarica() {
    beginResetModel();
    endResetModel();
  }
  // Linear search through the categories. fetchAll comes first because the loop only covers rows
  // already fetched; without it a category further down would show as blank.
  QString Descrizione(int id) const {
    if (!FCat->active()) return {};
    FCat->fetchAll();
    const int fi = FCat->fieldByName(QStringLiteral("ID_CATEGORIA")).index();
    const int fd = FCat->fieldByName(QStringLiteral("DESCRIZIONE")).index();
    for (int i = 0; i < FCat->fetchedCount(); ++i)
      if (FCat->valueAt(i, fi).toInt() == id) return FCat->valueAt(i, fd).toString();
    return {};
  }
  ds::SqlDataSet* FCat;
};

// Combo box editor for the category cell: each entry shows a description and carries the category
// id as its data, so the user picks a text while the dataset receives the id.
class TCategoriaDelegate : public QStyledItemDelegate {
public:
  TCategoriaDelegate(ds::SqlDataSet* categorie, QObject* parent) : QStyledItemDelegate(parent), FCat(categorie) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* c = new QComboBox(parent);
    // The blank entry has no data, so choosing it hands the model an invalid QVariant instead of
    // an id. It also has to stay at position 0, where setEditorData falls back.
    c->addItem(QString());
    FCat->fetchAll();
    const int fi = FCat->fieldByName(QStringLiteral("ID_CATEGORIA")).index();
    const int fd = FCat->fieldByName(QStringLiteral("DESCRIZIONE")).index();
    for (int i = 0; i < FCat->fetchedCount(); ++i) c->addItem(FCat->valueAt(i, fd).toString(), FCat->valueAt(i, fi));
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* c = static_cast<QComboBox*>(editor);
    // The cell's display text is already the description, so it is looked up as text. findText
    // returns -1 when nothing matches, and max turns that into 0, the blank entry.
    c->setCurrentIndex(std::max(0, c->findText(index.data(Qt::DisplayRole).toString())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* c = static_cast<QComboBox*>(editor);
    model->setData(index, c->currentData(), Qt::EditRole);
  }
  ds::SqlDataSet* FCat;
};

}  // namespace

// Builds the widgets only; the dataset pointers stay null until Apri. A search typed before then
// is harmless because Filtra stops when IBInci is null, but the button handlers do not make that
// check.
TEsteticaInciDlg::TEsteticaInciDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EsteticaInciDlg"));
  setWindowTitle(QStringLiteral("Tabella Inci"));
  resize(900, 600);
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  v->addLayout(top);
  top->addWidget(new QLabel(QStringLiteral("Nome Inci"), this));
  EditInci = new QLineEdit(this);
  EditInci->setObjectName(QStringLiteral("EditInci"));
  top->addWidget(EditInci);
  top->addWidget(new QLabel(QStringLiteral("Nome It."), this));
  EditItaliano = new QLineEdit(this);
  EditItaliano->setObjectName(QStringLiteral("EditItaliano"));
  top->addWidget(EditItaliano);
  connect(EditInci, &QLineEdit::textChanged, this, [this](const QString& t) { ui::RunGuarded(windowTitle(), [this, t] { CercaInci(t); }); });
  connect(EditItaliano, &QLineEdit::textChanged, this,
          [this](const QString& t) { ui::RunGuarded(windowTitle(), [this, t] { CercaItaliano(t); }); });
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  v->addWidget(cxGrid1, 1);
  auto* b = new QHBoxLayout;
  v->addLayout(b);
  auto bottone = [this, b](const char* nome, const char* testo) {
    auto* p = new QPushButton(QString::fromUtf8(testo), this);
    p->setObjectName(QString::fromLatin1(nome));
    b->addWidget(p);
    return p;
  };
  BtnNuovo = bottone("BtnNuovo", "Nuovo");
  BtnElimina = bottone("BtnElimina", "Elimina");
  BtnSalva = bottone("BtnSalva", "Salva");
  BtnAnnulla = bottone("BtnAnnulla", "Annulla");
  b->addStretch(1);
  BtnEsci = bottone("BtnEsci", "Esci");
  // Wraps a button's action so that it runs inside ui::RunGuarded under the window title, as the
  // searches do, since dataset calls such as post can throw.
  auto guarded = [this](std::function<void()> fn) { return [this, fn] { ui::RunGuarded(windowTitle(), fn); }; };
  connect(BtnNuovo, &QPushButton::clicked, this, guarded([this] {
            IBInci->append();
            cxGrid1->setFocus();
            // recNo counts from 1 and model rows from 0, so record 1 is row 0; the check skips the
            // selection when there is no current record.
            if (IBInci->recNo() > 0) cxGrid1->setCurrentIndex(cxGrid1DBTableView1->index(IBInci->recNo() - 1, 0));
          }));
  connect(BtnElimina, &QPushButton::clicked, this, guarded([this] {
            if (IBInci->active() && !IBInci->isEmpty()) IBInci->remove();
          }));
  connect(BtnSalva, &QPushButton::clicked, this, guarded([this] {
            if (IBInci->isEditing()) IBInci->post();
          }));
  connect(BtnAnnulla, &QPushButton::clicked, this, guarded([this] {
            if (IBInci->isEditing()) IBInci->cancel();
          }));
  // Accepting leads to done(), as does closing with Esc or the window's close button, so every one
  // of these ways out commits the pending edits.
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
}

// Teardown runs from user to used: the view lets go of the model, the model goes before the
// datasets it reads, and the datasets before the transaction and connection. FTr is declared after
// FDb and so is destroyed first. The model and datasets have no Qt parent, which is why they are
// deleted here; after a failed Apri some are null, and deleting null does nothing.
TEsteticaInciDlg::~TEsteticaInciDlg() {
  // Freed with its connection; what was not committed at close is rolled back.
  cxGrid1->setModel(nullptr);
  delete cxGrid1DBTableView1;
  delete IBInci;
  delete IBCategorie;
  if (FTr && FTr->inTransaction()) {
    try {
      FTr->rollback();
    } catch (const std::exception&) {
    }
  }
}

// Needs ptrConfig set by the caller. Any failure leaves as an exception, and the destructor copes
// with a half-built state.
void TEsteticaInciDlg::Apri() {
  if (!ptrConfig) throw lm::Error(QStringLiteral("Impossibile trovare il database di configurazione."));
  // 1.
  ui::RestoreFormPlacement(this, QStringLiteral("EsteticaInciDlg"));
  // 2.
  FDb = std::make_unique<db::Database>();
  FDb->setDatabaseName(NomeDatabaseInci(ptrConfig->databaseName()));
  FDb->setParams(ptrConfig->params());
  FDb->setLoginPrompt(false);
  FDb->setSqlDialect(1);
  FTr = std::make_unique<db::Transaction>(FDb.get());
  FTr->setDefaultAction(db::TxAction::Rollback);
  FDb->open();
  FTr->start();
  // 3.
  isOperating = false;
  IBCategorie = new ds::SqlDataSet(FDb.get(), FTr.get());
  IBCategorie->setObjectName(QStringLiteral("IBCategorie"));
  IBCategorie->setSelectSQL(QStringLiteral("select * from CATEGORIE order by descrizione"));
  IBInci = new ds::SqlDataSet(FDb.get(), FTr.get());
  IBInci->setObjectName(QStringLiteral("IBInci"));
  IBInci->setSelectSQL(QStringLiteral("select * from INCI order by inci"));
  IBInci->setInsertSQL(QStringLiteral("insert into INCI (ID, INCI, ITALIANO, FUNZIONE, ID_CATEGORIA) values "
                                      "(:ID, :INCI, :ITALIANO, :FUNZIONE, :ID_CATEGORIA)"));
  IBInci->setModifySQL(QStringLiteral("update INCI set INCI = :INCI, ITALIANO = :ITALIANO, FUNZIONE = :FUNZIONE, "
                                      "ID_CATEGORIA = :ID_CATEGORIA where ID = :OLD_ID"));
  IBInci->setDeleteSQL(QStringLiteral("delete from INCI where ID = :OLD_ID"));
  IBInci->setCommitOnPost(false);  // the dialog's transaction commits at close
  // The key is drawn when the row is created, not when it is posted. Generators are not undone by
  // a rollback, so a cancelled new row leaves a gap in the IDs.
  IBInci->onNewRecord = [this](ds::DataSet& d) {
    db::Query q(FDb.get(), FTr.get());
    q.setSQL(QStringLiteral("select gen_id(ID_INCI_GEN, 1) from RDB$DATABASE"));
    d.fieldByName(QStringLiteral("ID")).setAsInteger(q.scalar().toInt());
  };
  // Keeps rows whose chosen column contains the search text anywhere, ignoring case; FColonna 0
  // lets all rows through.
  IBInci->onFilterRecord = [this](ds::DataSet& d) {
    if (FColonna == 0) return true;
    return d.fieldByName(FColonna == 1 ? QStringLiteral("INCI") : QStringLiteral("ITALIANO"))
        .asString()
        .contains(SearchString, Qt::CaseInsensitive);
  };
  IBCategorie->open();
  IBInci->open();
  auto* m = new TCategoriaModel(IBInci, IBCategorie, nullptr);
  cxGrid1DBTableView1 = m;
  m->setColumns({QStringLiteral("INCI"), QStringLiteral("ITALIANO"), QStringLiteral("FUNZIONE"), QStringLiteral("ID_CATEGORIA")});
  m->setColumnLabel(QStringLiteral("INCI"), QStringLiteral("Nome Inci"));
  m->setColumnLabel(QStringLiteral("ITALIANO"), QStringLiteral("Nome IT"));
  m->setColumnLabel(QStringLiteral("FUNZIONE"), QStringLiteral("Funzione"));
  m->setColumnLabel(QStringLiteral("ID_CATEGORIA"), QStringLiteral("Categoria"));
  connect(m, &ds::DataSetModel::errorOccurred, this, [](const QString& t) { ui::error(t); });
  cxGrid1->setModel(m);
  // Column 3 is the position of ID_CATEGORIA in the setColumns list above; reordering that list
  // means changing this number too.
  cxGrid1->setItemDelegateForColumn(3, new TCategoriaDelegate(IBCategorie, cxGrid1));
  cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Moves the dataset to the row selected in the grid, so that Elimina and Salva act on what the
  // user sees selected. The selection model belongs to the model just set, so this connection must
  // follow setModel.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) ui::RunGuarded(windowTitle(), [this, i] { cxGrid1DBTableView1->setCurrentRow(i.row()); });
  });
}

// The search fields are set first because the record filter reads them. A row being edited is
// posted before the filter changes, then the rows are refiltered, the dataset goes to the first
// one and the grid reloads. Empty text means column 0, which switches the filter off.
void TEsteticaInciDlg::Filtra(int colonna, const QString& testo) {
  SearchString = testo;
  FColonna = testo.isEmpty() ? 0 : colonna;
  if (!IBInci || !IBInci->active()) return;
  if (IBInci->isEditing()) IBInci->post();
  IBInci->setFiltered(FColonna != 0);
  IBInci->refilter();
  IBInci->first();
  static_cast<TCategoriaModel*>(cxGrid1DBTableView1)->ricarica();
}

// Clearing the other box fires its textChanged, which would start a second search with empty text;
// isOperating makes that nested call return at once. Emptying this box calls Filtra(1, ""), which
// shows all rows again.
void TEsteticaInciDlg::CercaInci(const QString& testo) {
  if (isOperating) return;
  isOperating = true;
  EditItaliano->clear();  // emptying the other box does not search again
  isOperating = false;
  Filtra(1, testo);
}

void TEsteticaInciDlg::CercaItaliano(const QString& testo) {
  if (isOperating) return;
  isOperating = true;
  EditInci->clear();
  isOperating = false;
  Filtra(2, testo);
}

// Commits whatever the result code, posting a row still in edit first so that it is included. On
// failure it returns without calling QDialog::done, which keeps the dialog open; an Abort does so
// without a message.
void TEsteticaInciDlg::done(int r) {
  if (FTr && FTr->inTransaction()) {
    try {
      if (IBInci && IBInci->isEditing()) IBInci->post();
      FTr->commit();
    } catch (const ds::Abort&) {
      return;
    } catch (const std::exception& e) {
      // The edits stay to be saved; the dialog stays open.
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
  }
  ui::SaveFormPlacement(this, QStringLiteral("EsteticaInciDlg"));
  QDialog::done(r);
}

// Returns false only when the data module is not found. If Apri throws, exec is never reached and
// the local dialog is destroyed on the way out.
bool ApriTabellaInci(TCartelleEstetica& chart) {
  TDMClt* dm = modulehost::FindDataModule(QStringLiteral("DMClt"));
  if (!dm) return false;
  TEsteticaInciDlg dlg(chart.window());
  dlg.ptrConfig = dmshared::ConfigDatabase(*dm);
  dlg.Apri();
  dlg.exec();
  return true;
}

namespace {
// Runs at program start, before any chart exists. ok starts as false, so the entry reports true
// only if ApriTabellaInci ran to its end.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaInciDlg")] = [](TCartelleEstetica& chart) {
    bool ok = false;
    ui::RunGuarded(QStringLiteral("Tabella Inci"), [&chart, &ok] { ok = ApriTabellaInci(chart); });
    return ok;
  };
  return true;
}();
}  // namespace

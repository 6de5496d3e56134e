/*
 * Shows the CONTAB rows with Tipo 11 of the current folder in an editable grid, and below it a sum
 * per operator. exec copies the folder's keys from IBCart into IBContabCosti, opens it and fills
 * the totals; after a post or delete a shared handler commits and calls ApriTotali again. The
 * totals are read in a transaction of their own, so the commit has to come first. New rows and
 * totals take the keys from IBCart at that moment, so the same folder must stay current while the
 * dialog is open.
 */
#include "CostiCartella.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "Prompter.h"
#include "RegPagWidgets.h"
#include "SqlDataSet.h"

using namespace billing;

namespace {

// Also the key under which the destructor saves the window placement and exec restores it.
const QString formName = QStringLiteral("CostiCartellaClinicaDlg");

// The operator column: a list of the operators by SIGLA, showing DESCRIZIONE.
class OperatorDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    if (DMClt)
      FillCombo(box, dmshared::IBDSOperatori(*DMClt), QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), true);
    return box;
  }
  // findData gives -1 for a code that is not in the list; qMax turns that into 0, so the box opens
  // on its first entry.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentIndex(qMax(0, box->findData(index.data(Qt::EditRole).toString().trimmed())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentData().toString());
  }
};

// Returns an empty string when the module, the open dataset, a column or the code is missing, so
// the total still shows its code beside a blank name. The argument must arrive trimmed, since only
// the dataset's side is trimmed here.
QString operatorName(const QString& sigla) {
  ds::DataSet* ops = DMClt ? dmshared::IBDSOperatori(*DMClt) : nullptr;
  if (!ops || !ops->active()) return {};
  const ds::Field* key = ops->findField(QStringLiteral("SIGLA"));
  const ds::Field* name = ops->findField(QStringLiteral("DESCRIZIONE"));
  if (!key || !name) return {};
  // fetchedCount covers just the rows read so far; without this an operator further down would not
  // be found.
  ops->fetchAll();
  for (int i = 0; i < ops->fetchedCount(); ++i)
    if (ops->valueAt(i, key->index()).toString().trimmed() == sigla) return ops->valueAt(i, name->index()).toString().trimmed();
  return {};
}

}  // namespace

TCostiCartellaClinicaDlg::TCostiCartellaClinicaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(formName);
  setWindowTitle(QStringLiteral("Costi sostenuti per il paziente"));
  // Without the data module the dataset gets no database and exec skips opening it. Otherwise it
  // works in the database's default transaction, so a commit here covers whatever else is pending
  // there.
  db::Database* file = DMClt ? dmshared::Money(*DMClt).IBContabPag->database() : nullptr;
  IBContabCosti = new ds::SqlDataSet(file, file ? file->defaultTransaction() : nullptr, this);
  IBContabCosti->setObjectName(QStringLiteral("IBContabCosti"));
  IBContabCosti->setSelectSQL(QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                                             ":NUMERO_CARTELLA and Tipo = 11 order by data"));
  MakeTableWritable(*IBContabCosti, QStringLiteral("CONTAB"));
  IBContabCosti->setCommitOnPost(false);
  // The keys and TIPO 11 repeat the conditions of the select, so the row belongs to the same list
  // and totals once posted. AUTOID is drawn at once, and Firebird generators stand outside
  // transactions, so a cancelled row leaves a gap in the numbers.
  IBContabCosti->onNewRecord = [](ds::DataSet& d) {
    auto set = [&d](const char* c, const QVariant& v) {
      if (ds::Field* f = d.findField(QString::fromLatin1(c))) f->setValue(v);
    };
    auto* s = static_cast<ds::SqlDataSet*>(&d);
    set("AUTOID", db::generatorValue(s->database(), s->transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
    set("CODICE_CLIENTE", dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    set("NUMERO_CARTELLA", dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    set("DATA", QDate::currentDate());
    set("PAGATO", QStringLiteral("0"));
    set("TIPO", 11);
    for (const char* c : {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "CF"})
      set(c, TextOf(dmshared::IBAn(*DMClt), QString::fromLatin1(c)));
    set("TIPOFAT", QStringLiteral("0"));
    set("INSCADENZA", QStringLiteral("0"));
  };
  // commitRetaining makes the change visible to the totals' transaction while keeping this one
  // alive, so the grid's dataset can stay open.
  auto committed = [this](ds::DataSet&) {
    if (IBContabCosti->transaction() && IBContabCosti->transaction()->inTransaction())
      IBContabCosti->transaction()->commitRetaining();
    ApriTotali();
  };
  IBContabCosti->afterPost = committed;
  IBContabCosti->afterDelete = committed;

  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  m_model = new ds::DataSetModel(IBContabCosti, this);
  m_model->setColumns({QStringLiteral("DATA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("DOTTORE"), QStringLiteral("IMPORTO"),
                       QStringLiteral("PAGATO"), QStringLiteral("INSCADENZA")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  m_model->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  m_model->setColumnLabel(QStringLiteral("DOTTORE"), QStringLiteral("Operatore"));
  m_model->setColumnLabel(QStringLiteral("IMPORTO"), QStringLiteral("Importo"));
  m_model->setColumnLabel(QStringLiteral("PAGATO"), QStringLiteral("Pagato"));
  m_model->setColumnLabel(QStringLiteral("INSCADENZA"), QStringLiteral("Compenso Op."));
  cxGrid1DBTableView1->setModel(m_model);
  // Index 2 is DOTTORE in the setColumns list (DATA 0, DESCRIZIONE 1); reordering the columns
  // means changing this number too.
  cxGrid1DBTableView1->setItemDelegateForColumn(2, new OperatorDelegate(cxGrid1DBTableView1));
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  // setModel gives the view a new selection model, so this connection has to come after it. It
  // keeps the dataset on the grid's current row, the one Elimina works on.
  connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { m_model->setCurrentRow(i.row()); });

  cxGridTotOp = new QTableWidget(0, 3, this);
  cxGridTotOp->setObjectName(QStringLiteral("cxGridTotOp"));
  cxGridTotOp->setHorizontalHeaderLabels({QStringLiteral("Sigla"), QStringLiteral("Nome"), QStringLiteral("Importo")});
  cxGridTotOp->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridTotOp->verticalHeader()->hide();

  BtnNuovo = new QPushButton(QStringLiteral("&Nuovo"), this);
  BtnNuovo->setObjectName(QStringLiteral("BtnNuovo"));
  BtnElimina = new QPushButton(QStringLiteral("&Elimina"), this);
  BtnElimina->setObjectName(QStringLiteral("BtnElimina"));
  BtnCompenso = new QPushButton(QStringLiteral("Nuovo Compenso Operatore"), this);
  BtnCompenso->setObjectName(QStringLiteral("BtnCompenso"));
  BtnEsci = new QPushButton(QStringLiteral("&Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnNuovo);
  buttons->addWidget(BtnElimina);
  buttons->addWidget(BtnCompenso);
  buttons->addStretch(1);
  buttons->addWidget(BtnEsci);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxGrid1DBTableView1, 3);
  lay->addWidget(new QLabel(QStringLiteral("Totali per Operatore"), this));
  lay->addWidget(cxGridTotOp, 1);
  lay->addLayout(buttons);

  connect(BtnNuovo, &QPushButton::clicked, this, [this] {
    // An edit in progress goes through PostShown first; when that returns false no new row is
    // started.
    if (!PostShown(*IBContabCosti)) return;
    try {
      IBContabCosti->append();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(BtnElimina, &QPushButton::clicked, this, [this] {
    // An empty set still passes when a first row is being typed: the click cancels that row, the
    // set is empty again and no question is asked.
    if (IBContabCosti->isEmpty() && !IBContabCosti->isEditing()) return;
    try {
      if (IBContabCosti->isEditing()) IBContabCosti->cancel();
      if (!IBContabCosti->isEmpty() && ui::confirm(QStringLiteral("Cancellare il record?"), ui::Button::No)) IBContabCosti->remove();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(BtnCompenso, &QPushButton::clicked, this, [this] {
    if (!PostShown(*IBContabCosti) || !DMClt) return;
    dmshared::Command(*DMClt, QStringLiteral("ActionContabCompensiOp"))->trigger();
  });
  connect(BtnEsci, &QPushButton::clicked, this, [this] {
    // Escape bypasses this check, and the destructor then cancels the row still being edited.
    if (PostShown(*IBContabCosti)) accept();
  });
}

TCostiCartellaClinicaDlg::~TCostiCartellaClinicaDlg() {
  if (IBContabCosti->isEditing()) IBContabCosti->cancel();
  ui::SaveFormPlacement(this, formName);
}

// The table is cleared before the checks, so without a connection it is left empty rather than
// outdated. Costs of 30.00 and 20.00 for operator AB give one line with 50.00, whatever their
// PAGATO; a row with a null dottore fails the comparison and enters no total.
void TCostiCartellaClinicaDlg::ApriTotali() {
  cxGridTotOp->setRowCount(0);
  db::Database* file = IBContabCosti->database();
  if (!file || !file->connected() || !DMClt) return;
  try {
    // A read-only transaction that sees committed rows and does not wait on locks. It is declared
    // before the query that uses it, so it is destroyed after it.
    db::Transaction tr(file);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Commit);
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral("select dottore, sum(importo) as importo from CONTAB\nwhere CODICE_CLIENTE = :CODICE_CLIENTE and "
                            "NUMERO_CARTELLA = :NUMERO_CARTELLA and Tipo = 11 and dottore <> ''\ngroup by dottore"));
    q.bind(QStringLiteral("CODICE_CLIENTE"),
           dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    q.bind(QStringLiteral("NUMERO_CARTELLA"),
           dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    q.execute();
    while (q.next()) {
      const int r = cxGridTotOp->rowCount();
      cxGridTotOp->insertRow(r);
      const QString sigla = q.value(0).asString().trimmed();
      cxGridTotOp->setItem(r, 0, new QTableWidgetItem(sigla));
      cxGridTotOp->setItem(r, 1, new QTableWidgetItem(operatorName(sigla)));
      cxGridTotOp->setItem(r, 2, new QTableWidgetItem(q.value(1).asCurrency().toString(2, true)));
    }
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Without a current folder the window still appears, with the dataset closed and no rows. When
// opening fails the error is shown and Rejected comes back without the window having appeared.
int TCostiCartellaClinicaDlg::exec() {
  if (DMClt && dmshared::IBCart(*DMClt)->active() && !dmshared::IBCart(*DMClt)->isEmpty() &&
      IBContabCosti->database()) {
    IBContabCosti->setParam(QStringLiteral("CODICE_CLIENTE"),
                            dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    IBContabCosti->setParam(QStringLiteral("NUMERO_CARTELLA"),
                            dmshared::IBCart(*DMClt)->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    try {
      IBContabCosti->open();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      return QDialog::Rejected;
    }
    ApriTotali();
  }
  ui::RestoreFormPlacement(this, formName);
  return QDialog::exec();
}

/*
 * Lets the user pick, add, change or delete the stored invoice texts of one kind and hands back
 * the chosen one. The grid shows the dataset through a model, and moving in the grid moves the
 * dataset's record, on which Ok and the delete button act. Changes are committed as soon as they
 * are posted, so Cancel drops only a row still being edited. Callers read Testo after the dialog
 * has been accepted.
 */
#include "AccontoDlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "InvoiceVariants.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TAccontoDlg::TAccontoDlg(db::Database& config, int tipo, const QString& testo, QWidget* parent)
    : QDialog(parent), m_tipo(tipo), m_tr(new db::Transaction(&config)) {
  setObjectName(QStringLiteral("AccontoDlg"));
  setWindowTitle(QStringLiteral("Dati fattura"));
  // The dialog has a transaction of its own: it sees what others have committed, and a lock
  // conflict fails at once instead of freezing the window.
  m_tr->setParams({"read_committed", "rec_version", "nowait"});
  IBQuery = new ds::SqlDataSet(&config, m_tr, this);
  IBQuery->setName(QStringLiteral("IBQuery"));
  IBQuery->setSelectSQL(QStringLiteral("select * from FTACCONTO where tipo = :Tipo"));
  IBQuery->setInsertSQL(QStringLiteral("insert into FTACCONTO (DESCRFTACC, SIGLA, TIPO) values (:DESCRFTACC, :SIGLA, :TIPO)"));
  // OLD_ values are those the row had when read; they find the record, and only the text can be
  // changed.
  IBQuery->setModifySQL(QStringLiteral("update FTACCONTO set DESCRFTACC = :DESCRFTACC where SIGLA = :OLD_SIGLA and TIPO = "
                                       ":OLD_TIPO"));
  IBQuery->setDeleteSQL(QStringLiteral("delete from FTACCONTO where SIGLA = :OLD_SIGLA and TIPO = :OLD_TIPO"));
  IBQuery->setRefreshSQL(QStringLiteral("select * from FTACCONTO where SIGLA = :SIGLA and TIPO = :TIPO"));
  IBQuery->setParam(QStringLiteral("Tipo"), tipo);
  // Retaining keeps the transaction usable after the commit, so the open dataset can go on working
  // with it.
  IBQuery->afterPost = [this](ds::DataSet&) { m_tr->commitRetaining(); };
  IBQuery->afterDelete = [this](ds::DataSet&) { m_tr->commitRetaining(); };
  IBQuery->open();
  // Collects the codes in use before the first new row; they are trimmed so that padding cannot
  // hide a match.
  for (IBQuery->first(); !IBQuery->eof(); IBQuery->next())
    listSigle << IBQuery->fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
  IBQuery->first();
  if (!testo.isEmpty()) IBQuery->locate(QStringLiteral("DESCRFTACC"), testo);

  auto* root = new QVBoxLayout(this);
  LabelTesto = new QLabel(testo, this);
  LabelTesto->setObjectName(QStringLiteral("LabelTesto"));
  LabelTesto->setWordWrap(true);
  root->addWidget(LabelTesto);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  m_model = new ds::DataSetModel(IBQuery, this);
  m_model->setColumns({QStringLiteral("SIGLA"), QStringLiteral("DESCRFTACC")});
  m_model->setColumnLabel(QStringLiteral("SIGLA"), QStringLiteral("SIGLA"));
  m_model->setColumnLabel(QStringLiteral("DESCRFTACC"), QStringLiteral("Scelta testo per fattura"));
  cxGrid1->setModel(m_model);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  // recNo counts from 1, grid rows from 0; the check avoids row -1 when there are no texts.
  if (IBQuery->recNo() > 0) cxGrid1->selectRow(IBQuery->recNo() - 1);
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_model->setCurrentRow(i.row());
  });
  connect(cxGrid1, &QTableView::doubleClicked, this, [this] { Ok(); });
  root->addWidget(cxGrid1, 1);
  ButtonNuovo = new QPushButton(QStringLiteral("Nuovo"), this);
  ButtonNuovo->setObjectName(QStringLiteral("ButtonNuovo"));
  ButtonElimina = new QPushButton(QStringLiteral("Elimina"), this);
  ButtonElimina->setObjectName(QStringLiteral("ButtonElimina"));
  const ui::OkCancelButtons b = ui::MakeOkCancel(this, false);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b, {ButtonNuovo, ButtonElimina}));
  connect(ButtonNuovo, &QPushButton::clicked, this, &TAccontoDlg::Nuovo);
  connect(ButtonElimina, &QPushButton::clicked, this, [this] {
    if (IBQuery->isEmpty() || !ui::confirm(QStringLiteral("Eliminare il testo selezionato?"))) return;
    try {
      IBQuery->remove();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(ButtonOk, &QPushButton::clicked, this, &TAccontoDlg::Ok);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] {
    // Discards a row that was begun but not posted, so nothing of it is stored.
    if (IBQuery->isEditing()) IBQuery->cancel();
    reject();
  });
  resize(520, 320);
}

// The dataset is a child of the dialog and outlives this body, so it is closed before its
// transaction is committed and deleted.
TAccontoDlg::~TAccontoDlg() {
  IBQuery->close();
  if (m_tr->inTransaction()) m_tr->commit();
  delete m_tr;
}

QString TAccontoDlg::Testo() const { return LabelTesto->text(); }

// The code is noted in listSigle at once and not taken out on deletion, so one dialog does not
// hand it out twice.
void TAccontoDlg::Nuovo() {
  if (IBQuery->isEditing()) IBQuery->post();
  const QString sigla = fattura::PrimaSiglaLibera(listSigle);
  listSigle << sigla;
  IBQuery->append();
  IBQuery->fieldByName(QStringLiteral("TIPO")).setAsInteger(m_tipo);
  IBQuery->fieldByName(QStringLiteral("SIGLA")).setAsString(sigla);
  // Column 1 is the text; the cell is opened for typing since the code is already filled in.
  const QModelIndex i = m_model->index(std::max(0, IBQuery->recNo() - 1), 1);
  cxGrid1->setCurrentIndex(i);
  cxGrid1->edit(i);
}

void TAccontoDlg::Ok() {
  try {
    if (IBQuery->isEditing()) IBQuery->post();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    // A text that cannot be stored keeps the dialog open for correction.
    return;
  }
  // With an empty list the caller's own text stays as the result.
  if (!IBQuery->isEmpty()) LabelTesto->setText(IBQuery->fieldByName(QStringLiteral("DESCRFTACC")).asString());
  accept();
}

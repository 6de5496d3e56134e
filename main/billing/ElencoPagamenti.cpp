/*
 * Lets the user pick one payment from a dataset supplied by the caller, under a line that
 * identifies the invoice. The constructor builds the grid over that dataset and highlights the
 * first row. The choice is handed back through the dataset itself: Seleziona moves it to the
 * highlighted row and accepts, so the caller reads the payment from the current record.
 */
#include "ElencoPagamenti.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DialogButtons.h"
#include "RegPagWidgets.h"

using namespace billing;

// The payments are held by reference and shown through the model, so the dataset must outlive the
// dialog. The invoice is read here once, for the label.
TElencoPagamentiDlg::TElencoPagamentiDlg(ds::DataSet* invoice, ds::DataSet& payments, QWidget* parent)
    : QDialog(parent), m_payments(payments) {
  setObjectName(QStringLiteral("ElencoPagamentiDlg"));
  setWindowTitle(QStringLiteral("Selezionare il pagamento di Saldo"));
  const QDate date = DateOfField(invoice, QStringLiteral("DATA"));
  LabelDocumento = new QLabel(date.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("   ") + TextOf(invoice, QStringLiteral("NUMERO")) +
                                  QStringLiteral("   ") + MoneyOf(invoice, QStringLiteral("IMPORTO")).toString(2, true),
                              this);
  LabelDocumento->setObjectName(QStringLiteral("LabelDocumento"));
  m_model = new ds::DataSetModel(&payments, this);
  m_model->setColumns({QStringLiteral("DATA"), QStringLiteral("IMPORTO"), QStringLiteral("NUMERO"), QStringLiteral("CONTO")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  m_model->setColumnLabel(QStringLiteral("IMPORTO"), QStringLiteral("Importo"));
  m_model->setColumnLabel(QStringLiteral("NUMERO"), QStringLiteral("Numero"));
  m_model->setColumnLabel(QStringLiteral("CONTO"), QStringLiteral("Conto"));
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setModel(m_model);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // selectRow also sets the current index, which Seleziona reads. As BtnSeleziona is the default
  // button, Enter takes the first payment straight away.
  if (m_model->rowCount() > 0) cxGrid1DBTableView1->selectRow(0);
  connect(cxGrid1DBTableView1, &QTableView::doubleClicked, this, &TElencoPagamentiDlg::Seleziona);
  BtnSeleziona = new QPushButton(QStringLiteral("Seleziona pagamento"), this);
  BtnSeleziona->setObjectName(QStringLiteral("BtnSeleziona"));
  BtnSeleziona->setDefault(true);
  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Data Numero Importo documento"), this));
  lay->addWidget(LabelDocumento);
  lay->addWidget(new QLabel(QStringLiteral("Elenco pagamenti"), this));
  lay->addWidget(cxGrid1DBTableView1, 1);
  lay->addLayout(ui::OkCancelRow({BtnSeleziona, BtnEsci}));
  connect(BtnSeleziona, &QPushButton::clicked, this, &TElencoPagamentiDlg::Seleziona);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
}

// With no current row, as in an empty list, the dialog stays open and can be left through Esci.
// The dataset is moved before accept, so it already stands on the chosen payment when exec
// returns.
void TElencoPagamentiDlg::Seleziona() {
  const QModelIndex cur = cxGrid1DBTableView1->currentIndex();
  if (!cur.isValid()) return;
  m_model->setCurrentRow(cur.row());
  accept();
}

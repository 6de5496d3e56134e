/*
 * Edits the rows that divide one payment among accounts, working straight on the caller's dataset
 * and not on a copy. The grid shows that dataset through a model that computes a total column and
 * turns a typed VAT code into its rate. Row changes come back as dataset signals, from which the
 * footer sum is recomputed. Inserting and confirming both post the pending row first and stop if
 * that fails, while any other close cancels it. Rows already posted stay in the dataset whichever
 * way the dialog closes.
 */
#include "ContiDetPag.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "PaymentRules.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

namespace {

// The split rows with a drawn "Totale" after the columns of the fields; a VAT code
// typed in "Cod. Iva" brings its rate into IVA.
class SplitModel : public ds::DataSetModel {
public:
  SplitModel(ds::DataSet* d, ds::DataSet* vatRates, QObject* parent) : ds::DataSetModel(d, parent), m_iva(vatRates) {}
  int columnCount(const QModelIndex& parent = {}) const override {
    // The qualified base call gives the number of dataset columns, which is also the index of the
    // drawn one: with the dialog's five columns, "Totale" is column 5. A plain columnCount() in
    // the tests below would already count it.
    return parent.isValid() ? 0 : ds::DataSetModel::columnCount() + 1;
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (index.column() < ds::DataSetModel::columnCount()) return ds::DataSetModel::data(index, role);
    if (role != Qt::DisplayRole) return {};
    ds::DataSet* d = dataSet();
    const ds::Field* p = d->findField(QStringLiteral("PREZZO"));
    const ds::Field* v = d->findField(QStringLiteral("IVA"));
    const Currency prezzo = p ? CurrencyOf(d->valueAt(index.row(), p->index())) : Currency();
    // An empty rate, or text that is not a whole number, counts as 0.
    const int rate = v ? d->valueAt(index.row(), v->index()).toString().trimmed().toInt() : 0;
    return SplitRowTotal(prezzo, rate).toString(2, true);
  }
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    if (o == Qt::Horizontal && section == ds::DataSetModel::columnCount() && role == Qt::DisplayRole)
      return QStringLiteral("Totale");
    return ds::DataSetModel::headerData(section, o, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // No editable flag: there is no field behind this column to store a value in.
    if (index.column() >= ds::DataSetModel::columnCount()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return ds::DataSetModel::flags(index);
  }
  // Takes over only edits of TERAPIA; the rest goes to the base model. Code and rate are written
  // in one edit and posted at once, so a later Cancel of the dialog does not bring the old code
  // back.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
    const ds::Field* f = columnField(index.column());
    if (role != Qt::EditRole || !f || f->fieldName().compare(QStringLiteral("TERAPIA"), Qt::CaseInsensitive) != 0)
      return ds::DataSetModel::setData(index, value, role);
    ds::DataSet* d = dataSet();
    const QString code = value.toString().trimmed();
    QString rate;
    // The rates handed to the constructor come first, then the data module's. With neither, the
    // code is still stored, with an empty rate.
    ds::DataSet* iva = m_iva ? m_iva : DMClt ? dmshared::IBIva(*DMClt) : nullptr;
    if (iva && !code.isEmpty()) {
      if (!iva->active()) iva->open();
      iva->fetchAll();
      const int cS = iva->fieldByName(QStringLiteral("SIGLA")).index(), cV = iva->fieldByName(QStringLiteral("VALORE")).index();
      // Both sides are trimmed, so a typed " A1 " finds a SIGLA of "A1"; case must match. The loop
      // runs to the end, so of two equal codes the later row gives the rate. An empty or unknown
      // code leaves rate empty, which clears the IVA of the previous code.
      for (int i = 0; i < iva->fetchedCount(); ++i)
        if (iva->valueAt(i, cS).toString().trimmed() == code) rate = iva->valueAt(i, cV).toString();
    }
    try {
      // The edit acts on the dataset's current row, so the cursor has to be on the edited grid row
      // first.
      setCurrentRow(index.row());
      if (!d->isEditing()) d->edit();
      d->fieldByName(QStringLiteral("TERAPIA")).setAsString(code);
      d->fieldByName(QStringLiteral("IVA")).setAsString(rate);
      d->post();
    } catch (const std::exception& e) {
      emit errorOccurred(ds::errorText(e));
      return false;
    }
    return true;
  }

private:
  ds::DataSet* m_iva;
};

}  // namespace

// The three datasets are kept as plain pointers and not owned; they must outlive the dialog.
TContiDetPagDlg::TContiDetPagDlg(ds::DataSet* split, ds::DataSet* payment, bool patient, QWidget* parent,
                                 ds::DataSet* vatRates)
    : QDialog(parent), m_split(split), m_payment(payment), m_patient(patient) {
  setObjectName(QStringLiteral("ContiDetPagDlg"));
  setWindowTitle(QStringLiteral("Dettaglio Conto"));
  auto* model = new SplitModel(split, vatRates, this);
  m_model = model;
  const QString account = patient ? QStringLiteral("CONTO") : QStringLiteral("SIGLACONV");
  m_model->setColumns({QStringLiteral("PROGRESSIVO"), QStringLiteral("PREZZO"), account, QStringLiteral("TERAPIA"),
                       QStringLiteral("IVA")});
  m_model->setColumnLabel(QStringLiteral("PREZZO"), QStringLiteral("Imponibile o importo"));
  m_model->setColumnLabel(account, QStringLiteral("Conto"));
  m_model->setColumnLabel(QStringLiteral("TERAPIA"), QStringLiteral("Cod. Iva"));
  m_model->setColumnLabel(QStringLiteral("IVA"), QStringLiteral("ValIva"));
  cxGridDettaglio = new QTableView(this);
  cxGridDettaglio->setObjectName(QStringLiteral("cxGridDettaglio"));
  cxGridDettaglio->setModel(m_model);
  cxGridDettaglio->horizontalHeader()->setStretchLastSection(true);
  LabelSomma = new QLabel(this);
  LabelSomma->setObjectName(QStringLiteral("LabelSomma"));
  BtnInserisci = new QPushButton(QStringLiteral("Inserisci"), this);
  BtnInserisci->setObjectName(QStringLiteral("BtnInserisci"));
  BtnElimina = new QPushButton(QStringLiteral("Elimina"), this);
  BtnElimina->setObjectName(QStringLiteral("BtnElimina"));
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this, false);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnInserisci);
  buttons->addWidget(BtnElimina);
  buttons->addStretch();
  buttons->addWidget(LabelSomma);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxGridDettaglio);
  lay->addLayout(buttons);
  connect(BtnInserisci, &QPushButton::clicked, this, &TContiDetPagDlg::Inserisci);
  connect(BtnElimina, &QPushButton::clicked, this, [this] {
    if (m_split->isEmpty()) return;
    try {
      // A row still being inserted is not stored yet, so it is dropped by cancelling; a stored one
      // is removed.
      if (m_split->state() == ds::State::Insert) m_split->cancel();
      else m_split->remove();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(BtnOk, &QPushButton::clicked, this, &TContiDetPagDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& text) { ui::error(text); });
  // The list's element type is deduced, so it can hold only signals of one signature. Having this
  // as context ends the connections with the dialog, while the dataset lives on.
  for (auto sig : {&ds::DataSet::rowChanged, &ds::DataSet::rowInserted, &ds::DataSet::rowRemoved})
    connect(m_split, sig, this, [this] { UpdateSum(); });
  connect(m_split, &ds::DataSet::dataSetChanged, this, [this] { UpdateSum(); });
  UpdateSum();
}

// Adds up PREZZO alone, without VAT, so the footer can be compared with the payment's amount. A
// closed dataset or a missing field shows zero.
void TContiDetPagDlg::UpdateSum() {
  Currency sum;
  if (m_split->active()) {
    if (const ds::Field* p = m_split->findField(QStringLiteral("PREZZO"))) {
      m_split->fetchAll();
      for (int i = 0; i < m_split->fetchedCount(); ++i) sum += CurrencyOf(m_split->valueAt(i, p->index()));
    }
  }
  LabelSomma->setText(sum.toString(2, true));
}

// Appends a row holding what is left of the payment: with IMPORTO 100 and rows 1 and 2 of 60 and
// 30, the new row is number 3 with 10. It stays pending until the next insert or OK posts it.
void TContiDetPagDlg::Inserisci() {
  // The pending row must be posted before summing, or the remainder would be worked out while that
  // row is still unsettled.
  if (!PostShown(*m_split)) return;
  Currency sum;
  int last = 0;
  bool any = false;
  m_split->fetchAll();
  const ds::Field* p = m_split->findField(QStringLiteral("PREZZO"));
  const ds::Field* n = m_split->findField(QStringLiteral("PROGRESSIVO"));
  for (int i = 0; i < m_split->fetchedCount(); ++i) {
    sum += CurrencyOf(m_split->valueAt(i, p->index()));
    last = m_split->valueAt(i, n->index()).toInt();  // the last row's number
    any = true;
  }
  try {
    m_split->append();
    m_split->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(last + 1);
    m_split->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(MoneyOf(m_payment, QStringLiteral("IMPORTO")) - sum);
    // On the patient side each new row gets the fixed "-1" here, and the account is chosen in the
    // CONTO column. On the supplier side the first row starts from the payment's own account and
    // later ones are left for the user to fill.
    if (m_patient) m_split->fieldByName(QStringLiteral("SIGLACONV")).setAsString(QStringLiteral("-1"));
    else if (!any) m_split->fieldByName(QStringLiteral("SIGLACONV")).setAsString(TextOf(m_payment, QStringLiteral("CONTO")));
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TContiDetPagDlg::Conferma() {
  if (!PostShown(*m_split)) return;
  accept();
}

// Accept, reject, Esc and the window's close button all end here, so this one place covers each
// way out. After OK the row has already been posted by Conferma.
void TContiDetPagDlg::done(int r) {
  if (r != QDialog::Accepted && m_split->isEditing()) m_split->cancel();
  QDialog::done(r);
}

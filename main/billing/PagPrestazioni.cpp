/*
 * Shows the caller's dataset as a tree and lets the user change one field, IDPAG, through a check
 * box. A click reaches PaidTreeModel::setData, which moves the dataset to that row, opens an edit
 * and writes the field. The edit then stays open until Conferma posts it or done() cancels it. The
 * dialog works directly on the caller's dataset, so its current row and edit state are shared with
 * the caller.
 */
#include "PagPrestazioni.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

namespace {

// The chart rows with "Pagata" as a check box on IDPAG, done rows bold on the
// colours of their state.
class PaidTreeModel : public ds::DataSetTreeModel {
public:
  using ds::DataSetTreeModel::DataSetTreeModel;
  int paidColumn = -1;
  QHash<int, QString> labels;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && labels.contains(section)) return labels.value(section);
    return ds::DataSetTreeModel::headerData(section, o, role);
  }
  // Font and colour depend on the row's FATTO, so they apply across its columns; the tick depends
  // on IDPAG alone. Any IDPAG above 0 counts as paid, so a row with 57 shows ticked like one with
  // 1.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    const QString fatto = fieldValue(index, QStringLiteral("FATTO")).toString().trimmed();
    if (role == Qt::FontRole && (fatto == QLatin1String("1") || fatto == QLatin1String("2"))) {
      QFont f;
      f.setBold(true);
      return f;
    }
    if (role == Qt::BackgroundRole) {
      if (fatto == QLatin1String("1")) return QColor(0xC0, 0xDC, 0xC0);  // clMoneyGreen
      if (fatto == QLatin1String("2")) return QColor(0xA6, 0xCA, 0xF0);
    }
    if (index.column() == paidColumn) {
      const bool paid = fieldValue(index, QStringLiteral("IDPAG")).toInt() > 0;
      if (role == Qt::CheckStateRole) return paid ? Qt::Checked : Qt::Unchecked;
      if (role == Qt::DisplayRole) return paid ? QStringLiteral("1") : QStringLiteral("0");
      // Other roles get nothing, so the base model cannot add the raw IDPAG to the check box cell.
      return {};
    }
    return ds::DataSetTreeModel::data(index, role);
  }
  // The tick is the only change the tree accepts; the editable flag is taken off the other
  // columns.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (index.column() == paidColumn) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return ds::DataSetTreeModel::flags(index) & ~Qt::ItemIsEditable;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
    if (index.column() != paidColumn || role != Qt::CheckStateRole) return false;
    ds::DataSet* d = dataSet();
    try {
      // The field is written to the dataset's current row, so the move must come before the edit
      // or another row would change.
      setCurrentIndex(index);
      if (!d->isEditing()) d->edit();
      // Qt::Checked arrives as 2 and is stored as 1; an unticked box stores 0, whatever number
      // IDPAG held.
      d->fieldByName(QStringLiteral("IDPAG")).setAsInteger(value.toInt() == Qt::Checked ? 1 : 0);
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      return false;
    }
    emit dataChanged(index, index);
    return true;
  }
};

}  // namespace

TPagPrestazioniDlg::TPagPrestazioniDlg(ds::DataSet* chartRows, QWidget* parent) : QDialog(parent), m_rows(chartRows) {
  setObjectName(QStringLiteral("PagPrestazioniDlg"));
  setWindowTitle(QStringLiteral("Prestazioni da mettere in pagato"));
  // done() cancels whatever edit is open, so an edit begun before the dialog must be stored first
  // or "Annulla" would drop it.
  PostShown(*m_rows);  // a pending chart edit first
  auto* model = new PaidTreeModel(m_rows, this);
  model->setTreeFields(QStringLiteral("AUTOID"), QStringLiteral("PROGRESSIVO"), QString());
  QStringList columns{QStringLiteral("DENTE"),    QStringLiteral("TERAPIA"),   QStringLiteral("DESCRIZIONE"),
                      QStringLiteral("FATTO"),    QStringLiteral("DATAFATTO"), QStringLiteral("PREZZO"),
                      QStringLiteral("STATO"),    QStringLiteral("CONVENZIONE"), QStringLiteral("DOTTORE"),
                      QStringLiteral("TIPO"),     QStringLiteral("IDPAG")};
  // The price stays hidden from an operator who may not see prices.
  if (DMClt && dmshared::OPAv(*DMClt) && dmshared::RecOpState(*DMClt).State.contains(TOpState::noTerPrez)) columns.removeAll(QStringLiteral("PREZZO"));
  model->setColumns(columns);
  // Looked up after setColumns, because the position depends on the price: IDPAG is column 10 with
  // PREZZO and 9 without.
  model->paidColumn = model->columnOf(QStringLiteral("IDPAG"));
  m_model = model;
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  cxDBTreeList1->setModel(m_model);
  cxDBTreeList1->expandAll();
  const std::pair<const char*, const char*> labels[] = {
      {"DENTE", "Zona"},       {"TERAPIA", "Prestazione"}, {"DESCRIZIONE", "Descrizione"}, {"FATTO", "Fatta"},
      {"DATAFATTO", "Fatta il"}, {"PREZZO", "Prezzo"},     {"STATO", "Escl. da Pr."},     {"CONVENZIONE", "Convenz."},
      {"DOTTORE", "Op."},      {"TIPO", "Tip."},           {"IDPAG", "Pagata"}};
  for (const auto& [field, label] : labels) {
    const int c = m_model->columnOf(QString::fromLatin1(field));
    // The column is negative when PREZZO was taken out; its label is then skipped.
    if (c >= 0) model->labels.insert(c, QString::fromLatin1(label));
  }
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this, false);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxDBTreeList1);
  lay->addLayout(ui::OkCancelRow(ok));
  resize(800, 420);
  connect(BtnOk, &QPushButton::clicked, this, &TPagPrestazioniDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The cast holds because the constructor stores a PaidTreeModel in m_model and nothing else sets
// it.
int TPagPrestazioniDlg::PagataColumn() const { return static_cast<PaidTreeModel*>(m_model)->paidColumn; }

void TPagPrestazioniDlg::Conferma() {
  // A row that cannot be posted keeps the dialog open, so the user can correct it or cancel.
  if (!PostShown(*m_rows)) return;
  accept();
}

// Accept and reject both end here, and so do Escape and the window's close box. Cancelling here
// rather than at the button covers them all. Only the edit still open is undone, not rows already
// posted.
void TPagPrestazioniDlg::done(int r) {
  if (r != QDialog::Accepted && m_rows->isEditing()) m_rows->cancel();
  QDialog::done(r);
}

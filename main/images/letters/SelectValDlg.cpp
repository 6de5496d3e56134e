/*
 * Lets the user pick one row of a dataset in a grid. The choice is not returned as a value: each
 * move in the grid moves the dataset's own cursor, so the cursor stays on the last row visited
 * even after "Annulla", and the caller must check the dialog's result first.
 */
#include "SelectValDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

TSelectValDlg::TSelectValDlg(ds::DataSet* dataSet, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_model(new ds::DataSetModel(dataSet, this)) {
  setObjectName(QStringLiteral("SelectValDlg"));
  setWindowTitle(QStringLiteral("Seleziona"));
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  Grid->setModel(m_model);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->horizontalHeader()->setStretchLastSection(true);
  // The grid's current row is the dataset's current row.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Grid rows count from 0 and record numbers from 1, so row 2 becomes record 3. An
            // invalid index, as after a cleared selection, leaves the cursor where it was.
            if (current.isValid() && m_dataSet->active()) m_dataSet->setRecNo(current.row() + 1);
          });
  connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) accept();
  });
  QDialogButtonBox* buttons = OkCancelButtons(this);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Grid);
  l->addWidget(buttons);
  // Opens on the caller's current record: record 3 selects row 2. A closed dataset, or one without
  // a current record, starts with no row selected here.
  if (m_dataSet->active() && m_dataSet->recNo() > 0) Grid->setCurrentIndex(m_model->index(m_dataSet->recNo() - 1, 0));
  resize(520, 360);
}

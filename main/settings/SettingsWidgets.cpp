#include "SettingsWidgets.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "DataSetModel.h"
#include "Prompter.h"

namespace settingsdlg {

QTableView* MakeGrid(const QString& name, ds::DataSetModel* model, QWidget* parent) {
  auto* v = new QTableView(parent);
  v->setObjectName(name);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->verticalHeader()->hide();
  v->horizontalHeader()->setStretchLastSection(true);
  // Every caption whole: the columns as wide as their header and values, again when the rows change.
  const auto fit = [v] {
    // The last column keeps the rest of the width.
    for (int c = 0; c + 1 < v->model()->columnCount(); ++c) v->resizeColumnToContents(c);
  };
  QObject::connect(model, &QAbstractItemModel::modelReset, v, fit);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, v, fit);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, v, fit);
  fit();
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v, [model](const QModelIndex& i) {
    if (i.isValid() && i.row() != model->currentRow()) model->setCurrentRow(i.row());
  });
  // The row the list stands on is the one shown selected (a row just made with "+" too).
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, v, [v](int row) {
    if (row >= 0 && row < v->model()->rowCount() && v->currentIndex().row() != row) v->selectRow(row);
  });
  return v;
}

QPushButton* MakeButton(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  return b;
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

}  // namespace settingsdlg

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
  const auto fit = [v] { v->resizeColumnsToContents(); };
  QObject::connect(model, &QAbstractItemModel::modelReset, v, fit);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, v, fit);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, v, fit);
  fit();
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v, [model](const QModelIndex& i) {
    if (i.isValid() && i.row() != model->currentRow()) model->setCurrentRow(i.row());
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

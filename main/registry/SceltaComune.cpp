/*
 * Looks up the towns of one postcode and lets the user pick one in a single-column grid. Apri runs
 * the query and selects the first row, clicks move the dataset's current record through FModel,
 * and Comune and Provincia read that record. The choice therefore lives in the dataset's position
 * and not in the dialog's result, and Apri has to run before either getter has something to
 * return.
 */
#include "SceltaComune.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DMShared.h"
#include "SqlDataSet.h"

TsceltaComuneDlg::TsceltaComuneDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scelta Comune"));
  IBComuni = new ds::SqlDataSet(this);
  IBComuni->setName(QStringLiteral("IBComuni"));
  IBComuni->setDatabase(dmshared::ConfigDatabase(*DMClt));
  IBComuni->setSelectSQL(QStringLiteral("select * from comuni where cap = :cap\norder by comune"));
  FModel = new ds::DataSetModel(IBComuni, this);
  FModel->setColumns({QStringLiteral("COMUNE")});
  FModel->setColumnLabel(QStringLiteral("COMUNE"), QStringLiteral("Comune"));
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  Grid->setModel(FModel);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->verticalHeader()->hide();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Grid, 1);
  all->addWidget(ok, 0, Qt::AlignRight);
  resize(360, 320);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { FModel->setCurrentRow(i.row()); });
  // The row is made current before accept, so a caller reading Comune after exec gets the town
  // that was double-clicked.
  connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    FModel->setCurrentRow(i.row());
    accept();
  });
}

void TsceltaComuneDlg::Apri(const QString& cap) {
  // Closing first lets the same dialog serve several postcodes: open then runs the query again
  // with the new cap.
  IBComuni->close();
  IBComuni->setParam(QStringLiteral("cap"), cap);
  IBComuni->open();
  IBComuni->fetchAll();  // a few towns: all listed at once
  if (!IBComuni->isEmpty()) Grid->selectRow(0);
}

QString TsceltaComuneDlg::Comune() const {
  // The active test guards a call made before Apri, the isEmpty test a postcode without towns;
  // both give an empty string.
  return IBComuni->active() && !IBComuni->isEmpty() ? IBComuni->fieldByName(QStringLiteral("COMUNE")).asString()
                                                     : QString();
}

QString TsceltaComuneDlg::Provincia() const {
  return IBComuni->active() && !IBComuni->isEmpty() ? IBComuni->fieldByName(QStringLiteral("PROVINCIA")).asString()
                                                     : QString();
}

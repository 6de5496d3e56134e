/*
 * Gives a search grid its read-only, whole-row behaviour and lets the user switch its columns on
 * and off from a menu. The menu works directly on the header's hidden sections and keeps no state
 * of its own.
 */
#include "SearchGrid.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include "CloudLink.h"

void SetupSearchGrid(QTableView* grid) {
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setSectionsMovable(true);
}

void ShowFieldCustomisation(QTableView* grid, const std::function<void()>& changed) {
  QMenu menu(grid);
  QHeaderView* header = grid->horizontalHeader();
  const QAbstractItemModel* model = grid->model();
  for (int c = 0; c < model->columnCount(); ++c) {
    // Cloud columns get no entry, so they can't be switched here.
    if (IsGridColumnCloud(grid, c)) continue;
    QString caption = model->headerData(c, Qt::Horizontal).toString();
    if (caption.isEmpty()) caption = model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
    // Column index 4 without caption or tooltip appears as "Colonna 5".
    if (caption.isEmpty()) caption = QStringLiteral("Colonna %1").arg(c + 1);
    QAction* a = menu.addAction(caption);
    a->setCheckable(true);
    // Set before the connection below, so filling the menu doesn't run changed.
    a->setChecked(!header->isSectionHidden(c));
    QObject::connect(a, &QAction::toggled, grid, [header, c, changed](bool on) {
      header->setSectionHidden(c, !on);
      if (changed) changed();
    });
  }
  menu.exec(QCursor::pos());
}

/*
 * Builds a menu of checkable column names whose ticks show or hide the sections of a header.
 */
#include "ColumnChooser.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QMenu>

namespace ui {

void FillColumnChooser(QMenu& menu, QHeaderView* header, std::function<void()> changed) {
  const QAbstractItemModel* model = header->model();
  if (!model) return;
  // Goes by logical index, so entries keep the model's order even after columns are moved.
  for (int c = 0; c < header->count(); ++c) {
    QAction* a = menu.addAction(model->headerData(c, header->orientation()).toString());
    a->setCheckable(true);
    // Set before connecting, so filling the menu does not run changed.
    a->setChecked(!header->isSectionHidden(c));
    QObject::connect(a, &QAction::toggled, header, [header, c, changed](bool on) {
      header->setSectionHidden(c, !on);
      if (changed) changed();
    });
  }
}

void ShowColumnChooser(QHeaderView* header, const QPoint& globalPos, QWidget* parent, std::function<void()> changed) {
  QMenu menu(parent);
  menu.setObjectName(QStringLiteral("ColumnChooser"));
  FillColumnChooser(menu, header, std::move(changed));
  menu.exec(globalPos);
}

}  // namespace ui

#pragma once
// "Personalizza campi": a menu with one check per column of a header (its caption),
// ticked while the column shows; a click shows or hides that column. Shared by the
// table grids and the tree lists.
#include <QPoint>
#include <functional>

class QHeaderView;
class QMenu;
class QWidget;

namespace ui {

// Fills menu with the columns of header; changed runs after each show or hide.
void FillColumnChooser(QMenu& menu, QHeaderView* header, std::function<void()> changed = {});
// The chooser at globalPos, modal until it closes.
void ShowColumnChooser(QHeaderView* header, const QPoint& globalPos, QWidget* parent,
                       std::function<void()> changed = {});

}  // namespace ui

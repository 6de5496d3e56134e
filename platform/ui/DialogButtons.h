#pragma once
// The OK and "Annulla" buttons every confirming dialog of the suite carries,
// named BtnOk and BtnCancel so tests and the layout store find them by name.
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ui {

struct OkCancelButtons {
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
};

// Makes the two buttons on parent; OK is the default button unless the dialog
// edits a grid, where Enter belongs to the cell being edited.
OkCancelButtons MakeOkCancel(QWidget* parent, bool okDefault = true);

// The usual foot row: the dialog's own buttons (if any) on the left, room, then
// OK and "Annulla".
QHBoxLayout* OkCancelRow(const OkCancelButtons& buttons, std::initializer_list<QWidget*> leading = {});

}  // namespace ui

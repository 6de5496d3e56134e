#pragma once
// One line a list shows while it has no rows: what to do and where, on a new practice's
// first empty list ("Nessun listino: crearlo in ..."). The text sits in the middle of
// the view's viewport, grey, and goes as soon as the view's model has a row.
#include <QString>

class QAbstractItemView;

namespace ui {

// Sets (or, with an empty text, removes) the view's line for an empty list; the view
// may get its model before or after.
void SetEmptyListText(QAbstractItemView* view, const QString& text);
// The line the view shows now: its text while the model has no rows, else empty.
QString ShownEmptyListText(const QAbstractItemView* view);

}  // namespace ui

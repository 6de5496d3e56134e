#pragma once
// The fields of a record mask ("Registrazioni varie") as a table and its rows in a vertical
// grid: shared by the chart window's record dialog and the chart libraries' record dialogs.
#include <QStringList>

class QDomElement;
namespace ds {
class MemDataSet;
}
namespace ui {
class PropertyGrid;
}

// The fields C0, C1, ... of a mask's labels in a table (text of 50, "Note" a memo)
// and their rows in a vertical grid: "op" (any case) the operators, "note" (any
// case) a memo of three lines, a label with values under lookup a drop-down, else
// text.
void DefinisciCampiMaschera(ds::MemDataSet& table, ui::PropertyGrid& grid, const QDomElement& mask,
                            const QStringList& labels);

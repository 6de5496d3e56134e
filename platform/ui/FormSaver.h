#pragma once
// Per-user window placement and grid layouts, kept in the per-user settings
// store: a window's geometry under "\software\quor software\lumetra\formpos"
// (value = the window's name), a grid's header (column order, widths, hidden
// columns) under "\software\quor software\lumetra\DBView" (value = the layout's
// name, e.g. "SearchAnDlg.cxGrid1DBTableView1").
#include <QString>

class QHeaderView;
class QWidget;

namespace ui {

extern const char* const FormPosKey;  // "\software\quor software\lumetra\formpos"
extern const char* const DBViewKey;   // "\software\quor software\lumetra\DBView"

// Puts the window where it was last closed; nothing when it was never saved.
// key: the settings key the placement lives under (a window that keeps its own).
void RestoreFormPlacement(QWidget* window, const QString& name, const char* key = FormPosKey);
void SaveFormPlacement(const QWidget* window, const QString& name, const char* key = FormPosKey);

// A grid's stored layout; false (nothing changed) when none is stored or it no
// longer fits the grid.
// key: the settings key the layout lives under (a window's own "inspector\..." key
// for its property grid).
bool RestoreGridLayout(QHeaderView* header, const QString& name, const char* key = DBViewKey);
void SaveGridLayout(const QHeaderView* header, const QString& name, const char* key = DBViewKey);
// Removes a stored layout with every sub-key of its name; true when one was there.
bool DeleteGridLayout(const QString& name);

}  // namespace ui

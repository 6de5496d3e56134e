#pragma once
// What the two search windows' grids share: read-only rows selected whole,
// movable columns, and the field customisation (every column shown or hidden).
#include <functional>

class QTableView;

void SetupSearchGrid(QTableView* grid);
// A menu of the grid's columns at the cursor; changed runs after each switch.
void ShowFieldCustomisation(QTableView* grid, const std::function<void()>& changed = {});

#pragma once
// The account summary screens of LMRiep: income (tag 4), operators' balance (7),
// costs incurred (18), customer and supplier list (19), and what they share of the
// period form's configuration data.
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Income.h"

class TDatiGenForm;
namespace ds {
class DataSet;
}
namespace ui {
class TGridView;
}

void RegisterAccountScreens();

// Every row of a configuration dataset of the period form (opened when needed); a
// dataset that cannot be read gives no row.
void EachConfigRow(ds::DataSet* d, const std::function<void(ds::DataSet&)>& fn);
// The whole chart of accounts (the period form's accounts unfiltered).
std::vector<TChartAccount> ReadChartOfAccounts(TDatiGenForm& form);
// A column of the IMP_CONTAB row, trimmed ("" without the row).
QString ImpContValue(TDatiGenForm& form, const char* column);
// Column captions of a grid by field name.
void SetColumnCaptions(ui::TGridView& view, std::initializer_list<std::pair<const char*, QString>> captions);
// The kept-out accounts' grid: sums under Incassi and Pagamenti. The same sums go
// into the group footers once the grid groups rows.
void SetupKeptOutFooters(ui::TGridView& view);

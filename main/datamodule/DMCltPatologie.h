#pragma once
// The data module's pathology object and the reference-table update command.
#include <memory>

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds
namespace chart {
class TPatologie;
}

// The pathology table on its settings row, the price-list names and the memory
// table, with its dialogs reached through the dialog table (DMDialogs.h).
std::shared_ptr<chart::TPatologie> MakePatologie(ds::DataSet* settings, ds::DataSet* priceLists,
                                                 ds::MemDataSet* table);

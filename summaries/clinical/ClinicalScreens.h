#pragma once
// The clinical summary screens of LMRiep: clinical statistics (tag 13) and treatments
// still to invoice at a date (tag 24).
void RegisterClinicalScreens();

#include <functional>
#include <vector>

class QWidget;
class TDatiGenForm;
class TFileReading;
namespace db {
class Database;
}
namespace ds {
class DataSet;
}

// A screen's load of the ticked files under the wait box: "Annulla" stops between rows,
// the files that could not be read are named, a failure outside them is said.
void LoadUnderWaitBox(QWidget* screen, TDatiGenForm& form, TFileReading& reading, ds::DataSet& table,
                      const std::function<void(const std::vector<db::Database*>& files)>& load);

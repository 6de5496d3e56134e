#pragma once
// Free functions of the data module's unit that other subsystems use.
#include <QString>
#include <memory>

#include "PatientRules.h"  // ChartFieldName, IndexOfListValue

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace settings {
class IniFile;
}
namespace ds {
class SqlDataSet;
}

// An ini file beside the running program ("config.ini" ...).
std::unique_ptr<settings::IniFile> OpenProgramIni(const QString& fileName);
// Copies source over destination (replaced when it exists); true on success.
bool CopyFileOver(const QString& source, const QString& destination);
// Closes target when open and gives it the insert, modify and refresh statements of source.
void CopyUpdateSql(ds::SqlDataSet& target, const ds::SqlDataSet& source);

// A new connection of a patient data file (dialect 1, no login prompt) with its
// transaction (read committed, record versions, no wait; default action commit
// retaining), which is the connection's default one. Nothing is connected.
void MakeDataFileConnection(std::unique_ptr<db::Database>& database, std::unique_ptr<db::Transaction>& transaction);

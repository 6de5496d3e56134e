#pragma once
// Preparation of an agenda database for the calendar synchronisation: the log
// table LOG_GOOGLE, one delete trigger per agenda table that records the event id
// of a deleted appointment, and the settings version 110.
#include <QString>

namespace db {
class Database;
}

namespace gcal {

constexpr int kSyncSettingsVersion = 110;

class TTableAgVerify {
public:
  // The settings version of the database (the description of IMPOSTAZIONI); throws
  // lm::Error when it is missing or not a number. Below 110: AggiornaDB.
  static void VerificaVersione(db::Database& database);
  // LOG_GOOGLE, the triggers of the agenda tables without one, version 110. Only
  // "already exists" is tolerated: any other failure throws and the version stays.
  static void AggiornaDB(db::Database& database);
  // The trigger of one table, when the table has no user trigger.
  static void VerificaTrigger(db::Database& database, const QString& table);
  // Creates the trigger of table (an existing one is tolerated).
  static void CreaTrigger(db::Database& database, const QString& table);
  // "DELETELOG" + table, or within 31 characters for long table names.
  static QString TriggerName(const QString& table);
};

}  // namespace gcal

#pragma once
// The two checks of the maintenance program: a patient data file (in-use test,
// marker table, step-by-step upgrade) and the configuration database (marker
// table, upgrade). Both work on one connection, opened per check and closed at
// its end on every path; its login stays as the last check left it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace db {
class Database;
}

namespace fixformato {

// What a check ends with, for the window to show. Failures (connection,
// upgrade, anything else) are exceptions instead.
struct CheckOutcome {
  enum Kind {
    Done,     // "Operazione terminata con successo"
    Refused,  // a refusal before any change (empty name, file in use, wrong file)
    Notice    // the configuration upgrade left the file alone and says why
  };
  Kind kind = Done;
  QString message;
};

class TFileCheck {
public:
  // The connection starts with the administrator login (sysdba), SQL dialect 1.
  TFileCheck();
  ~TFileCheck();
  TFileCheck(const TFileCheck&) = delete;
  TFileCheck& operator=(const TFileCheck&) = delete;

  db::Database& connection() { return *m_db; }

  // The configuration mode of the window: the connection takes the database
  // and the login of config.ini [Database]; the database's name is returned.
  QString UseConfigDatabase();

  // The patient check. chosenStart: the start version of the window's list
  // (0 = none). upgradeStarts is called once, before the first step, with the
  // version the steps start from (the window shows its wait window then).
  CheckOutcome CheckPatientFile(const QString& name, int chosenStart,
                                const std::function<void(int startVersion)>& upgradeStarts = {});

  // The configuration check, with the login of config.ini [Database] and the
  // start version chosen in the window ("100" ... "155", empty = none).
  CheckOutcome CheckConfigFile(const QString& name, const QString& startVersion);

private:
  void Disconnect() noexcept;
  std::unique_ptr<db::Database> m_db;
};

// The selection dialog's rows: the connection string of every active patient
// data file listed in table DB of the configuration database of config.ini.
QStringList ActivePatientFiles();

}  // namespace fixformato

#pragma once
// Renaming an account, cash-desk or department code in every database of the
// practice, all or nothing. The statements of every database run first: the
// configuration database's inside its shared transaction under a savepoint (so
// the settings dialog's other pending edits stay as they are), each other
// database in a transaction of its own. Only when every statement succeeded are
// they committed (the other databases first, the configuration database last);
// on any failure every database is undone and the error names the database.
// A rerun after a failure during the commits completes the databases still on
// the old code: the configuration step then finds the new code alone and
// changes nothing there.
#include <QString>
#include <functional>
#include <vector>

namespace db {
class Database;
class Transaction;
}  // namespace db

enum class TCodeKind {
  Conto,    // CONTI.SIGLA and every column holding an account code
  Cassa,    // CASSA_BANCHE.SIGLA and every column holding a cash-desk code
  Reparto   // CARTELLE.ID_REPARTO of the patient data files
};

// A patient data file of the list: its connection (connected when needed) and
// the name the messages show.
struct TRenameFile {
  db::Database* database = nullptr;
  QString name;
  // Connects the file the way its owner does (check and upgrade); empty: open().
  std::function<void()> connect;
};

struct TCodeRename {
  TCodeKind kind = TCodeKind::Conto;
  QString oldCode, newCode;
  // The configuration database and its shared transaction (not used by Reparto).
  db::Database* config = nullptr;
  db::Transaction* configTr = nullptr;
  std::vector<TRenameFile> files;
  // The accounting archive (IMP_CONTAB.GDB_CONT) as a connection string; empty:
  // none configured, skipped. Reached through SetupDatabaseFromName.
  QString archive;
};

// One statement of a rename: table, column; the rest is bound.
struct TRenameColumn {
  const char* table;
  const char* column;
};
// The columns holding a code of that kind, per database.
const std::vector<TRenameColumn>& RenameConfigColumns(TCodeKind kind);
const std::vector<TRenameColumn>& RenameFileColumns(TCodeKind kind);
const std::vector<TRenameColumn>& RenameArchiveColumns(TCodeKind kind);

// Runs the rename; throws lm::Error with an Italian text when it refuses (empty
// codes, a code in use, a database out of reach) or fails (nothing changed).
void RenameCode(const TCodeRename& r);

// The statement of one column; the department's empty codes mean null or "".
QString RenameStatement(TCodeKind kind, const TRenameColumn& c, const QString& oldCode, const QString& newCode);

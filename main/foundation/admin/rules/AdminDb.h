#pragma once
// Rules of the database file dialogs, without windows: names of new files, the
// name a connection test uses, creation of the image, accounting-archive and
// agenda databases from their scripts, dropping a file, and the worker that
// creates a patient data file while the windows stay alive.
#include <QString>
#include <functional>

#include "ThreadGdb.h"
#include "dbNameUtils.h"

namespace db {
class Database;
class Transaction;
}  // namespace db

// What TCreaDatabaseDlg creates (its `tipo`).
enum TNewDatabaseKind : int {
  ndbPatient = 0,   // patient data file
  ndbImages = 1,    // separate image database of a data file
  ndbContab = 2,    // accounting archive
  ndbAgenda = 3     // appointment book
};

// A file whose name (not its folder) has no "." gets ".fdb".
QString NewDatabaseFileName(const QString& file);
// The script a kind is created from, beside the program; empty for the patient file.
QString NewDatabaseScript(int tipo);

// The connection string of a connection test. With no host the file is reached
// over TCP on this computer's IPv4 address only when config.ini says a local
// server is used ([Database] uselocalhost); otherwise it is the embedded engine's
// file, as the programs will open it.
QString TestDatabaseName(const QString& host, const QString& file, int protocol);

// Creates a database of kind 1 to 3 on the given (disconnected) connection:
// dialect 1 (3 for the agenda), page size 4096, the kind's script, and for the
// agenda its two waiting-list tables and its schema mark. A failing statement
// reaches onStatementError (error text, carriage return, statement) and then the
// caller as the error; a missing script throws before the file is made. The
// connection is closed on the way out.
void CreateAuxDatabase(db::Database& database, db::Transaction& tr, int tipo, const QString& name,
                       const QString& user, const QString& password,
                       const std::function<void(const QString&)>& onStatementError = {});

// Connects to the named file with those login lines and drops it.
void DropDatabaseFile(db::Database& database, const QString& name, const QString& user, const QString& password);

// True when a local database file is held by another attachment (a server or
// another program), so that replacing it would pull it from under its users.
// A file that is not a database, or missing, is not in use.
bool DatabaseFileInUse(const QString& path, const QString& user, const QString& password);

// Creates the patient data file of rec on a worker thread. An existing local file
// is replaced only once the new one is complete: the file is made under a
// temporary name beside it and renamed over the old one at the end, so a failed
// creation leaves the old file as it was. The end handler (OnTerminate) runs on
// the main thread; FExceptionText is empty on success.
class TCreaFileThread : public TExceptThread {
  Q_OBJECT
public:
  // replace: an existing file is replaced as above; otherwise creating over an
  // existing file fails and leaves it alone.
  TCreaFileThread(const TRecDatabase& rec, bool replace) : FRec(rec), FReplace(replace) {}
  // Runs on the caller's thread: the worker's steps with replace set.
  static void CreateReplacing(const TRecDatabase& rec);

protected:
  void Execute() override;

private:
  TRecDatabase FRec;
  bool FReplace;
};

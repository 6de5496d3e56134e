#pragma once
// Internals shared by the Firebird layer's source files. Not for callers.
#include <firebird/Interface.h>

#include <QHash>
#include <QSet>

#include <mutex>

#include "FbDatabase.h"

namespace db::fb {

using namespace Firebird;

IMaster* master();   // sets up the environment on first use
IUtil* util();
IProvider* provider();

// A status vector for one call sequence; check() turns a failure into db::Error.
class Status {
public:
  Status() : m_st(master()->getStatus()) {}
  ~Status() { m_st.dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  CheckStatusWrapper* operator&() { return &m_st; }
  CheckStatusWrapper* get() { return &m_st; }
  bool failed() const { return (m_st.getState() & IStatus::STATE_ERRORS) != 0; }
  void check(const QString& context = {});
  void clear() { m_st.init(); }
  Error error(const QString& context = {}) const;

private:
  mutable CheckStatusWrapper m_st;
};

Error errorFromStatus(IStatus* st, const QString& context = {});

// When s[i] opens a string literal, a quoted identifier or a comment, returns
// the index just past it; otherwise returns i.
int skipNonCode(const QString& s, int i);

// Text from the engine: UTF-8 when valid, otherwise Windows-1252 (old files with charset NONE).
QString decodeText(const char* data, int len, bool octets);
QByteArray encode1252(const QString& s);

}  // namespace db::fb

namespace db {

// Hooks from connections and transactions into queries (FbQuery.cpp).
void queryUnprepare(Query::Impl* q);     // the attachment is about to go
void queryCloseCursor(Query::Impl* q);   // the transaction is about to end
void queryDatabaseGone(Query::Impl* q);
void queryTransactionGone(Query::Impl* q);
unsigned queryStatementType(Query::Impl* q);  // isc_info_sql_stmt_xxx of the prepared statement


struct Database::Impl {
  Database* self = nullptr;
  QString name;
  QStringList params;
  bool loginPrompt = false;
  int dialect = 3;
  Firebird::IAttachment* att = nullptr;
  Transaction* defaultTr = nullptr;
  std::unique_ptr<Transaction> ownTr;  // used when no default transaction is given
  QSet<Transaction::Impl*> transactions;
  QSet<Query::Impl*> queries;
  // When set, every statement this connection prepares goes through it first:
  // lets a test put a statement in front whose calls fail.
  std::function<Firebird::IStatement*(Firebird::IStatement*)> statementFilter;
  // Forced writes asked of the next attachment: -1 none (open() turns them back
  // on for a local file found without them), 0 off, 1 on (ForcedWrites.cpp).
  int forcedWrites = -1;
  // The catalogue statement of tableColumns(), prepared once per connection;
  // the lock keeps two threads asking at once from sharing it.
  std::unique_ptr<Query> columnsQuery;
  std::mutex columnsLock;

  QByteArray buildDpb(bool forCreate) const;
  QString charset() const;
  Firebird::IAttachment* attachment();  // throws when not connected
  void releaseStatements();
  // Attaches with the current DPB; throws db::Error.
  Firebird::IAttachment* attach() const;
  // True when the attachment runs with forced writes.
  bool forcedWritesOn();
};

// The local file a connection string names (an absolute path on this machine
// that exists), or empty for a server's file or an alias.
QString localDatabaseFile(const QString& name);
// Writes what the system holds of the file to the disk (fsync); throws db::Error.
void syncFileToDisk(const QString& path);
// open()'s check of a new attachment (FbForcedWrites.cpp).
void restoreForcedWrites(Database& db);
// loadEmbeddedEngine() with the DPB's configuration text given (tests).
void attachNowhere(const QByteArray& config);

struct Transaction::Impl {
  Transaction* self = nullptr;
  Database* db = nullptr;
  QStringList params;
  TxAction action = TxAction::CommitRetaining;
  Firebird::ITransaction* tr = nullptr;
  QSet<Query::Impl*> openQueries;  // cursors to close when the transaction ends

  Firebird::ITransaction* handle();  // starts when needed
  void closeCursors();
  void end(TxAction how);
  void detachFromDb();
};

}  // namespace db

#pragma once
// The suite's Firebird layer: connections, transactions, statements with :NAME
// parameters, scripts, events, database information and services.
// Stands in for the database components the programs were designed around;
// the names here are our own.
//
// Threading: a Database and everything bound to it belong to one thread at a time.
// A background thread opens its own Database. Event callbacks are delivered on the
// thread that owns the EventListener (the main thread for the main program).

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "Currency.h"
#include "LmError.h"

namespace db {

// A Firebird failure: Firebird's own message, SQLCODE and the first GDS code.
class Error : public lm::Error {
public:
  Error(const QString& message, int sqlcode = 0, int gdscode = 0);
  int sqlcode() const { return m_sqlcode; }
  int gdscode() const { return m_gdscode; }

private:
  int m_sqlcode;
  int m_gdscode;
};

// Points the client library at the suite's own Firebird root folder (embedded
// engine in SuperClassic mode) before its first use. Called by Database itself;
// callable early by programs that want it done at start.
void ensureFirebirdEnvironment();

// Loads the embedded engine (and lets it install what it installs at its first
// use) by asking it for a file that cannot exist. Only the embedded engine is
// asked: the client's fallback of a local file to a server on this computer
// would otherwise connect to it and fail a log-in there at every start (which a
// server answers, after a few, with a delay of seconds).
void loadEmbeddedEngine();

struct DatabaseInfo {
  QString serverVersion;   // e.g. "LI-V3.0.11.33703 Firebird 3.0"
  int odsMajor = 0;
  int odsMinor = 0;
  int pageSize = 0;
  int attachmentCount = 0; // attachments to this database now (all users)
  int sqlDialect = 0;
  bool forcedWrites = false;  // the file's setting (an attachment keeps the one it found)
};

class Transaction;

enum class TxAction { Commit, CommitRetaining, Rollback, RollbackRetaining };

class Database {
public:
  Database();
  ~Database();  // closes, committing the default transaction when active
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Connection string: "host:path", "\\host\path", "host@path" or a bare path
  // (bare path = embedded engine in this process).
  void setDatabaseName(const QString& name);
  QString databaseName() const;

  // Parameter lines: "user_name=", "password=", "sql_role_name=", "lc_ctype=".
  // For createDatabase a single line "USER "x" PASSWORD "y" PAGE_SIZE n" is also understood.
  QStringList& params();
  const QStringList& params() const;
  void setParams(const QStringList& lines);

  void setLoginPrompt(bool on);  // kept for the callers; a prompt is never shown
  bool loginPrompt() const;
  void setSqlDialect(int dialect);  // 1 or 3; default 3
  int sqlDialect() const;

  // Throws db::Error. A local file found without forced writes (an upgrade
  // killed while it ran without them, see ForcedWritesOff) gets them back and is
  // synced to the disk.
  void open();
  void close();         // commits the default transaction when active, then detaches
  bool connected() const;

  void createDatabase();  // creates the file named by databaseName with params and dialect, leaves it open
  void dropDatabase();    // drops the open database

  // The transaction used when a statement is given none.
  Transaction* defaultTransaction() const;
  void setDefaultTransaction(Transaction* tr);

  DatabaseInfo info();
  QStringList tableNames();               // user tables, upper case, trimmed
  // In a short read-only transaction of their own, or in tr when given: on a
  // local file with forced writes every transaction started costs synchronous
  // page writes, so a caller that has one open passes it.
  bool tableExists(const QString& table, Transaction* tr = nullptr);
  bool columnExists(const QString& table, const QString& column, Transaction* tr = nullptr);
  // A table's columns in their order, each with its place in the primary key
  // (0 for the key's first column, -1 outside it); empty for no such table. In
  // tr, or the default transaction. The catalogue statement stays prepared
  // while the connection lasts: programs ask this for many tables in a row.
  struct TableColumn {
    QString name;
    int keyPosition = -1;
  };
  std::vector<TableColumn> tableColumns(const QString& table, Transaction* tr = nullptr);
  QString charsetName() const;             // lc_ctype in use, "UTF8" by default

  // Runs one statement without result in its own short transaction (or the
  // default transaction when given) and commits. Convenience for DDL and fixes.
  void executeImmediate(const QString& sql);

  // A free number for the owner (the data module: 1 = checked in this run).
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }

  struct Impl;
  Impl* impl() const { return d.get(); }

private:
  std::unique_ptr<Impl> d;
  int m_tag = 0;
};

class Transaction {
public:
  explicit Transaction(Database* db = nullptr);
  ~Transaction();  // performs the default action when active
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void setDatabase(Database* db);
  Database* database() const;

  // TPB lines: "read_committed", "rec_version", "nowait", "wait", "concurrency",
  // "consistency", "read", "write", "lock_timeout=N" (with "wait": a conflicting
  // update waits at most N seconds, then fails with a lock conflict).
  // Default: read_committed, rec_version, nowait.
  void setParams(const QStringList& lines);
  QStringList params() const;

  void setDefaultAction(TxAction a);  // what the destructor and close do; default CommitRetaining
  TxAction defaultAction() const;

  void start();
  bool inTransaction() const;
  void commit();
  void commitRetaining();
  void rollback();
  void rollbackRetaining();
  void startIfNeeded() { if (!inTransaction()) start(); }

  // A free number for the owner (the data module: a centralised file's identifier).
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }

  struct Impl;
  Impl* impl() const { return d.get(); }

private:
  std::unique_ptr<Impl> d;
  int m_tag = 0;
};

// SQL type of a column or parameter, as Firebird describes it.
enum class SqlType {
  Null, Text, VarText, Short, Long, Int64, Float, Double, Date, Time, Timestamp,
  BlobText, BlobBinary, Boolean, Other
};

struct ColumnInfo {
  QString name;      // alias, upper case as Firebird gives it
  QString relation;  // table the column comes from, empty for expressions
  QString field;     // column name in that table
  SqlType type = SqlType::Null;
  int scale = 0;     // negative for NUMERIC/DECIMAL stored as integers
  int length = 0;    // bytes for text
  bool nullable = true;
  int charset = 0;   // Firebird character set id for text (0 NONE, 1 OCTETS, 4 UTF8)
};

// One value read from a row. Text in UTF-16; NUMERIC with scale as double and,
// exactly, as Currency; dialect-1 DATE as date and time.
class Value {
public:
  Value() = default;
  explicit Value(const QVariant& v) : m_v(v) {}
  // A scaled NUMERIC/DECIMAL: the double in v, the exact amount in exact.
  Value(const QVariant& v, Currency exact) : m_v(v), m_exact(exact), m_hasExact(true) {}
  bool isNull() const { return m_v.isNull(); }
  QString asString() const;      // "" for NULL; numbers in C locale, dates ISO
  int asInteger() const;         // 0 for NULL
  qint64 asInt64() const;
  double asDouble() const;
  Currency asCurrency() const;
  QDateTime asDateTime() const;
  QDate asDate() const;
  bool asBoolean() const;        // true for non-zero numbers and the texts settings::parseBoolean takes as true
  QByteArray asBytes() const;    // blob contents or UTF-8 text
  const QVariant& variant() const { return m_v; }

private:
  QVariant m_v;
  Currency m_exact;
  bool m_hasExact = false;
};

// One value read straight from a stored row, without a QVariant: the types a
// caller reads most, decoded as decodeCompact(..., exactNumeric = true) would.
struct DirectValue {
  enum Kind : unsigned char {
    Other,    // a type left to decodeCompact (floats, times, timestamps, blobs, OCTETS text...)
    Null,
    Integer,  // SMALLINT, INTEGER, BIGINT without scale: number
    Text,     // CHAR (without padding) and VARCHAR of a character set: text
    Date,     // DATE: number is the Julian day
    Money     // NUMERIC/DECIMAL of scale up to 4: number is Currency::raw()
  };
  Kind kind = Other;
  qint64 number = 0;
  QString text;
};

// A statement with :NAME parameters. Names are found outside string literals,
// quoted identifiers and comments; a name may repeat and binds every place.
class Query {
public:
  explicit Query(Database* db = nullptr, Transaction* tr = nullptr);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void setDatabase(Database* db);
  void setTransaction(Transaction* tr);  // none = the database's default transaction
  Database* database() const;
  Transaction* transaction() const;

  void setSQL(const QString& sql);   // unprepares
  QString sql() const;
  void prepare();                    // explicit prepare; done on demand otherwise
  QStringList paramNames() const;    // distinct, upper case, in first-seen order
  // Off: the text goes to Firebird as it stands (PSQL bodies, whose :x are
  // local variables). On by default; bodies of CREATE PROCEDURE/TRIGGER and
  // EXECUTE BLOCK after its AS are never scanned.
  void setParamCheck(bool on);

  // Binding: QVariant of QString, int, qint64, double, bool, QDate, QTime,
  // QDateTime, QByteArray (binary blob or raw text), Currency, or null QVariant.
  void bind(const QString& name, const QVariant& value);
  void bindNull(const QString& name);
  void clearBindings();

  // Runs the statement. Selects are opened for fetching; other statements run
  // at once. Starts the transaction when it is not active.
  void execute();
  bool next();                       // fetches the next row; false at end
  bool eof() const;
  void close();                      // closes the cursor
  int rowsAffected() const;          // for insert/update/delete

  int columnCount() const;
  const std::vector<ColumnInfo>& columns() const;
  int columnIndex(const QString& name) const;  // -1 when missing
  Value value(int index) const;
  Value value(const QString& name) const;      // throws db::Error when missing
  QVariant variant(int index) const;

  // Raw current row (message buffer) for fast copy by datasets; decode with
  // decodeRaw later, while the transaction is still active for blobs.
  QByteArray rawRow() const;
  QVariant decodeRaw(const QByteArray& row, int index) const;

  // Compact copy of the current row for keeping many rows: text (VARCHAR and
  // CHAR without its padding) takes only its actual bytes, where the message
  // buffer reserves the declared length (4 bytes a character for UTF8).
  // Decode with decodeCompact while this statement stays prepared (and, for
  // blobs, its transaction active). copyCompactRow writes compactRowSize() bytes
  // and returns that size; compactRowMaxSize() bytes of room always suffice, so
  // a caller with that much room needs no compactRowSize() pass first.
  // exactNumeric: NUMERIC/DECIMAL of scale up to 4 come as Currency, not double.
  QByteArray compactRow() const;
  int compactRowSize() const;
  int compactRowMaxSize() const;     // of this statement, any row
  int copyCompactRow(char* dest) const;
  QVariant decodeCompact(const QByteArray& row, int index, bool exactNumeric = false) const;
  QVariant decodeCompact(const char* row, int size, int index, bool exactNumeric = false) const;
  // The commonest values of a compact row without a QVariant in between, for
  // callers that read every fetched row (datasets); as decodeCompact with
  // exactNumeric, DirectValue::Other for the types it leaves to decodeCompact.
  DirectValue readCompact(const char* row, int size, int index) const;

  // Single-value helpers.
  QVariant scalar();                 // execute, first column of first row, close

  struct Impl;
  Impl* impl() const { return d.get(); }

private:
  std::unique_ptr<Impl> d;
};

// Splits script text into statements: ";" terminators (or the one set by
// SET TERM), literals and comments respected.
QStringList splitScript(const QString& text);

// Runs SQL scripts. DDL statements are committed (retaining) as they run so that
// later statements see them. COMMIT, SET TERM, SET SQL DIALECT, SET NAMES and
// SET AUTODDL are handled by the runner itself.
class ScriptRunner {
public:
  ScriptRunner(Database* db, Transaction* tr);
  void setScript(const QString& text);
  void loadFromFile(const QString& path);  // throws db::Error naming the file when it cannot be read
  void clear();
  // Called for a failing statement: return true to go on with the next one.
  // Without a handler the first failure is thrown.
  void setErrorHandler(std::function<bool(const QString& stmt, const Error& e)> h);
  void execute();
  QStringList statements() const;

private:
  Database* m_db;
  Transaction* m_tr;
  QString m_text;
  std::function<bool(const QString&, const Error&)> m_onError;
};

// Generator helpers.
qint64 generatorValue(Database* db, Transaction* tr, const QString& generator, qint64 increment);
void setGenerator(Database* db, Transaction* tr, const QString& generator, qint64 value);

// Database events ("clientclose", "file_changed", patient codes...).
class EventListener : public QObject {
  Q_OBJECT
public:
  explicit EventListener(Database* db, QObject* parent = nullptr);
  ~EventListener() override;
  void registerEvents(const QStringList& names);  // replaces the list, starts listening
  void unregisterEvents();
  QStringList events() const;
  bool registered() const;
signals:
  void eventAlert(const QString& name, int count);  // on the listener's thread

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A canonical, sorted text of the user metadata of an open database: tables and
// views with their columns, keys and checks, indexes, generators, exceptions,
// domains, procedures and triggers (sources with whitespace normalised).
// Independent of creation order and of names the engine makes up, so that two
// databases with the same schema give the same text.
QString metadataDump(Database* db);

// Runs long work that commits very often (a schema upgrade) without forced
// writes on a local file, and puts them back. The constructor commits what is
// pending on the connection and attaches it anew without forced writes (its
// statements are prepared again when next run; event registrations end);
// restore() attaches it anew with them and syncs the file to the disk, so the
// work is durable when it returns; the destructor does the same, for the way
// out of an exception, reporting a failure on stderr. A file on a server, an
// alias, or a user without the right to change them: nothing changes
// (active() false). Should the process die meanwhile, the next open() of the
// file turns them on again.
class ForcedWritesOff {
public:
  explicit ForcedWritesOff(Database& db);
  ~ForcedWritesOff();
  ForcedWritesOff(const ForcedWritesOff&) = delete;
  ForcedWritesOff& operator=(const ForcedWritesOff&) = delete;
  void restore();  // throws db::Error
  bool active() const { return m_active; }

private:
  Database& m_db;
  QString m_file;
  bool m_active = false;
};

// Services: backup and restore through the service manager (embedded or server).
struct ServiceLogin {
  QString host;      // empty = embedded
  QString user = "SYSDBA";
  QString password;
};
void backupDatabase(const ServiceLogin& login, const QString& dbPath, const QString& backupFile,
                    std::function<void(const QString&)> verbose = {});
// pageSize, pageBuffers: 0 keeps the backup's values; useAllSpace fills data pages
// completely (a file that will mostly be read) instead of leaving room for updates.
void restoreDatabase(const ServiceLogin& login, const QString& backupFile, const QString& dbPath,
                     bool replace, int pageSize = 0, std::function<void(const QString&)> verbose = {},
                     int pageBuffers = 0, bool useAllSpace = false);

}  // namespace db

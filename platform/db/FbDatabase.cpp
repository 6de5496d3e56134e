// Connections and transactions over the Firebird OO API.
#include <ibase.h>

#include <optional>

#include <QRegularExpression>
#include <QStringDecoder>

#include "Cp1252.h"
#include "FbInternal.h"

namespace db {

// ---------------------------------------------------------------- basics

Error::Error(const QString& message, int sqlcode, int gdscode)
    : lm::Error(message), m_sqlcode(sqlcode), m_gdscode(gdscode) {}

namespace fb {

// The static is initialised once, even with several threads calling, and the environment is
// prepared before the client library is first asked for its master interface.
IMaster* master() {
  static IMaster* m = [] {
    ensureFirebirdEnvironment();
    return fb_get_master_interface();
  }();
  return m;
}

IUtil* util() { return master()->getUtilInterface(); }

IProvider* provider() {
  static IProvider* p = master()->getDispatcher();
  return p;
}

Error errorFromStatus(IStatus* st, const QString& context) {
  char buf[2048];
  util()->formatStatus(buf, sizeof(buf) - 1, st);
  // One byte was held back from formatStatus, so the text is terminated even when it fills the
  // buffer.
  buf[sizeof(buf) - 1] = 0;
  QString msg = QString::fromUtf8(buf).trimmed();
  const intptr_t* v = st->getErrors();
  int gds = 0;
  // The status vector starts with a tag and its value; only when the tag is isc_arg_gds is the
  // second element an engine error code. Otherwise gds stays 0.
  if (v && v[0] == isc_arg_gds) gds = int(v[1]);
  const int sqlcode = v ? int(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
  if (!context.isEmpty()) msg = context + ": " + msg;
  return Error(msg, sqlcode, gds);
}

Error Status::error(const QString& context) const { return errorFromStatus(&m_st, context); }

void Status::check(const QString& context) {
  if (failed()) {
    // The error is built before clear(), while the status still holds the text and codes. Clearing
    // it then lets the same Status serve another call if the exception is caught.
    Error e = error(context);
    clear();
    throw e;
  }
}

// Old files with charset NONE hold Windows-1252: one table for the whole suite.
QString decodeText(const char* data, int len, bool octets) {
  // Latin-1 maps each byte to the character of the same number, so binary content keeps its byte
  // values in the string.
  if (octets) return QString::fromLatin1(data, len);
  // Plain ASCII, by far the commonest text, needs no decoder.
  unsigned char bits = 0;
  // ORing the bytes together leaves the top bit set if a single one is 0x80 or above, so one
  // comparison after the loop settles it.
  for (int i = 0; i < len; ++i) bits |= static_cast<unsigned char>(data[i]);
  if (bits < 0x80) return QString::fromLatin1(data, len);
  // UTF-8 is tried first because accented Windows-1252 text is rarely valid UTF-8: byte E8
  // followed by a plain letter is an error and takes the fallback, while C3 A8 decodes to one
  // accented letter.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec.decode(QByteArrayView(data, len));
  if (!dec.hasError()) return s;
  return settings::fromWindows1252(QByteArray::fromRawData(data, len));
}

QByteArray encode1252(const QString& s) { return settings::toWindows1252(s); }

}  // namespace fb

using namespace fb;

namespace {

// Splits "key=value" parameter lines; keys compared case-insensitively.
bool splitParam(const QString& line, QString& key, QString& value) {
  // Only the first '=' splits, so a value such as a password may contain others.
  const int eq = line.indexOf('=');
  if (eq < 0) return false;
  key = line.left(eq).trimmed().toLower();
  value = line.mid(eq + 1).trimmed();
  return true;
}

// The CREATE DATABASE style line: USER "x" PASSWORD "y" PAGE_SIZE n [DEFAULT CHARACTER SET cs].
struct CreateLine {
  QString user, password, charset;
  int pageSize = 0;
};

// Returns false when the first word is not one of its keywords, which lets buildDpb try the line
// as key=value. Once the line is recognised, anything incomplete or unknown throws instead.
bool parseCreateLine(const QString& line, CreateLine& out) {
  // Three alternatives: double-quoted text, single-quoted text, or a run without spaces. Inside
  // quotes a doubled quote stands for one, so "a""b" becomes a"b.
  static const QRegularExpression tok(R"re("((?:[^"]|"")*)"|'((?:[^']|'')*)'|(\S+))re");
  QStringList words;
  auto it = tok.globalMatch(line);
  while (it.hasNext()) {
    auto m = it.next();
    // The start position tells which alternative matched even when the quoted text is empty, so
    // PASSWORD "" yields an empty word and not a missing one.
    if (m.capturedStart(1) >= 0) words << m.captured(1).replace("\"\"", "\"");
    else if (m.capturedStart(2) >= 0) words << m.captured(2).replace("''", "'");
    else words << m.captured(3);
  }
  if (words.isEmpty()) return false;
  const QString first = words.first().toUpper();
  if (first != "USER" && first != "PASSWORD" && first != "PAGE_SIZE" && first != "DEFAULT")
    return false;
  for (int i = 0; i < words.size(); ++i) {
    const QString w = words[i].toUpper();
    auto next = [&]() -> QString {
      if (i + 1 >= words.size()) throw Error(QString("Parametro incompleto per la creazione del database: %1").arg(line));
      // Advancing i here consumes the value, so the loop does not see it as a keyword: USER
      // "PASSWORD" sets a user of that name.
      return words[++i];
    };
    if (w == "USER") out.user = next();
    else if (w == "PASSWORD") out.password = next();
    else if (w == "PAGE_SIZE") {
      QString v = next();
      // Both PAGE_SIZE 8192 and PAGE_SIZE = 8192 are accepted. Written without spaces it is a
      // single word, which the first-word test refuses, and splitParam handles it.
      if (v == "=") v = next();
      bool ok = false;
      out.pageSize = v.toInt(&ok);
      if (!ok) throw Error(QString("Dimensione di pagina non valida: %1").arg(v));
    } else if (w == "DEFAULT" && i + 3 < words.size() && words[i + 1].toUpper() == "CHARACTER" &&
               words[i + 2].toUpper() == "SET") {
      // Steps over CHARACTER and SET, so that next() returns the word after them.
      i += 2;
      out.charset = next();
    } else {
      throw Error(QString("Parametro sconosciuto per la creazione del database: %1").arg(words[i]));
    }
  }
  return true;
}

// Owns a parameter block builder and checks the status after each insertion, so a refused item
// throws at once and the destructor still disposes of the builder.
class Xpb {
public:
  Xpb(unsigned kind) : m_b(util()->getXpbBuilder(&m_st, kind, nullptr, 0)) { m_st.check(); }
  ~Xpb() { m_b->dispose(); }
  void tag(unsigned char t) { m_b->insertTag(&m_st, t); m_st.check(); }
  void str(unsigned char t, const QByteArray& v) { m_b->insertString(&m_st, t, v.constData()); m_st.check(); }
  void num(unsigned char t, int v) { m_b->insertInt(&m_st, t, v); m_st.check(); }
  QByteArray buffer() {
    const unsigned len = m_b->getBufferLength(&m_st);
    const unsigned char* p = m_b->getBuffer(&m_st);
    m_st.check();
    // The bytes are copied, because the builder's own buffer goes when the Xpb is destroyed, and
    // callers use the result after that.
    return QByteArray(reinterpret_cast<const char*>(p), int(len));
  }

private:
  // Must stay declared before m_b: members are initialised in this order, and the constructor
  // passes m_st to the call that produces m_b.
  Status m_st;
  IXpbBuilder* m_b;
};

}  // namespace

// ---------------------------------------------------------------- Database

QString Database::Impl::charset() const {
  // The first non-empty lc_ctype line wins. With none the answer is UTF8, which is also what
  // buildDpb sends when there is no such line.
  for (const QString& l : params) {
    QString k, v;
    if (splitParam(l, k, v) && k == "lc_ctype" && !v.isEmpty()) return v.toUpper();
  }
  return "UTF8";
}

// Turns the parameter lines into the engine's connection block. Credentials and page size from
// both line styles gather in create and are written after the loop, so a later line overrides an
// earlier one.
QByteArray Database::Impl::buildDpb(bool forCreate) const {
  Xpb b(IXpbBuilder::DPB);
  bool haveCharset = false;
  CreateLine create;
  for (const QString& raw : params) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    QString k, v;
    // USER_NAME=x also starts with USER, but its first word is the whole text, so parseCreateLine
    // returns false and the line goes on to the key=value branch.
    if (!line.contains('=') || line.startsWith("USER", Qt::CaseInsensitive) ||
        line.startsWith("PAGE_SIZE", Qt::CaseInsensitive)) {
      if (parseCreateLine(line, create)) continue;
    }
    if (!splitParam(line, k, v)) throw Error(QString("Parametro di connessione non valido: %1").arg(line));
    if (k == "user_name" || k == "user") create.user = v;
    else if (k == "password") create.password = v;
    else if (k == "sql_role_name") b.str(isc_dpb_sql_role_name, v.toUtf8());
    else if (k == "lc_ctype") { b.str(isc_dpb_lc_ctype, v.toUtf8()); haveCharset = true; }
    else if (k == "page_size") create.pageSize = v.toInt();
    else throw Error(QString("Parametro di connessione sconosciuto: %1").arg(k));
  }
  if (!create.user.isEmpty()) b.str(isc_dpb_user_name, create.user.toUtf8());
  if (!create.password.isEmpty()) b.str(isc_dpb_password, create.password.toUtf8());
  if (!haveCharset) b.str(isc_dpb_lc_ctype, "UTF8");
  b.num(isc_dpb_sql_dialect, dialect);
  // A negative forcedWrites sends nothing here; open() then calls restoreForcedWrites once
  // attached.
  if (!forCreate && forcedWrites >= 0) b.num(isc_dpb_force_write, forcedWrites);
  if (forCreate) {
    // Page size, database character set and database dialect are sent only on creation, with 8192
    // and UTF8 when the lines give none.
    b.num(isc_dpb_page_size, create.pageSize > 0 ? create.pageSize : 8192);
    b.str(isc_dpb_set_db_charset, create.charset.isEmpty() ? QByteArray("UTF8") : create.charset.toUtf8());
    b.num(isc_dpb_set_db_sql_dialect, dialect);
  }
  return b.buffer();
}

IAttachment* Database::Impl::attachment() {
  if (!att) throw Error(name.isEmpty() ? QString("Database non connesso") : QString("Database non connesso: %1").arg(name));
  return att;
}

void Database::Impl::releaseStatements() {
  // Walks a copy, so the loop stays valid if unprepared queries change the set.
  const auto qs = queries;
  for (Query::Impl* q : qs) queryUnprepare(q);
}

Database::Database() : d(std::make_unique<Impl>()) { d->self = this; }

Database::~Database() {
  // This cached query belongs to the database itself, so it goes first, while everything it refers
  // to still exists.
  d->columnsQuery.reset();
  try {
    close();
  } catch (...) {
  }
  // Transactions and queries owned by callers may outlive the database, so their links to it are
  // cut here. The copy is needed because detachFromDb removes each transaction from the set.
  const auto trs = d->transactions;
  for (Transaction::Impl* t : trs) t->detachFromDb();
  const auto qs = d->queries;
  for (Query::Impl* q : qs) queryDatabaseGone(q);
  // Its database pointer was nulled by detachFromDb above, so its destructor no longer reaches
  // into this object.
  d->ownTr.reset();
}

void Database::setDatabaseName(const QString& name) {
  // Setting the same name again keeps the connection; a different one closes it, which also ends
  // its transactions.
  if (connected() && name != d->name) close();
  d->name = name;
}
QString Database::databaseName() const { return d->name; }
QStringList& Database::params() { return d->params; }
const QStringList& Database::params() const { return d->params; }
void Database::setParams(const QStringList& lines) { d->params = lines; }
void Database::setLoginPrompt(bool on) { d->loginPrompt = on; }
bool Database::loginPrompt() const { return d->loginPrompt; }

void Database::setSqlDialect(int dialect) {
  if (dialect != 1 && dialect != 3) throw Error(QString("Dialetto SQL non valido: %1").arg(dialect));
  d->dialect = dialect;
}
int Database::sqlDialect() const { return d->dialect; }
bool Database::connected() const { return d->att != nullptr; }
QString Database::charsetName() const { return d->charset(); }

// Returns a new attachment without storing it, so the caller must keep or release it. open() puts
// it in att, and when this throws att stays null.
IAttachment* Database::Impl::attach() const {
  const QByteArray dpb = buildDpb(false);
  const QByteArray file = name.toUtf8();
  Status st;
  IAttachment* a = provider()->attachDatabase(&st, file.constData(), unsigned(dpb.size()),
                                              reinterpret_cast<const unsigned char*>(dpb.constData()));
  st.check();
  return a;
}

void Database::open() {
  if (d->att) return;
  if (d->name.trimmed().isEmpty()) throw Error("Nome del database non indicato");
  d->att = d->attach();
  if (d->forcedWrites < 0) restoreForcedWrites(*this);
}

void Database::createDatabase() {
  if (d->att) throw Error("Il database è già connesso");
  if (d->name.trimmed().isEmpty()) throw Error("Nome del database non indicato");
  const QByteArray dpb = d->buildDpb(true);
  const QByteArray name = d->name.toUtf8();
  Status st;
  IAttachment* a = provider()->createDatabase(&st, name.constData(), unsigned(dpb.size()),
                                              reinterpret_cast<const unsigned char*>(dpb.constData()));
  st.check();
  d->att = a;
}

// Ends the transactions, drops the statements, then detaches, in that order because each depends
// on the next. A failure while ending one transaction does not stop the others: the first is kept
// and rethrown once att is null.
void Database::close() {
  if (!d->att) return;
  std::exception_ptr first;
  const auto trs = d->transactions;
  for (Transaction::Impl* t : trs) {
    if (!t->tr) continue;
    try {
      // Connections end: retaining actions become final ones.
      const bool rollback = t->action == TxAction::Rollback || t->action == TxAction::RollbackRetaining;
      t->end(rollback ? TxAction::Rollback : TxAction::Commit);
    } catch (...) {
      if (!first) first = std::current_exception();
      // When end() throws, tr may still be set. The work cannot be committed any more, so it is
      // rolled back before the connection goes.
      t->closeCursors();
      if (t->tr) {
        Status st;
        t->tr->rollback(&st);
        // A successful rollback frees the interface itself; after a failed one the reference is
        // still held and has to be released.
        if (st.failed()) t->tr->release();
        t->tr = nullptr;
      }
    }
  }
  {
    // tableColumns uses this query under the same lock, so it is not destroyed in the middle of a
    // lookup by another thread.
    std::lock_guard<std::mutex> lock(d->columnsLock);
    d->columnsQuery.reset();
  }
  d->releaseStatements();
  Status st;
  d->att->detach(&st);
  // Same rule as for the rollback: detach frees the interface only when it succeeds.
  if (st.failed()) d->att->release();
  d->att = nullptr;
  if (first) std::rethrow_exception(first);
}

// Unlike close(), this stops at the first failure and leaves att set. Open transactions are always
// rolled back, whatever their default action, since their data is about to go.
void Database::dropDatabase() {
  IAttachment* a = d->attachment();
  const auto trs = d->transactions;
  for (Transaction::Impl* t : trs)
    if (t->tr) t->end(TxAction::Rollback);
  d->releaseStatements();
  Status st;
  a->dropDatabase(&st);
  st.check(QString("Eliminazione di %1").arg(d->name));
  // The engine frees the attachment when the drop succeeds, so the pointer is only cleared.
  d->att = nullptr;
}

Transaction* Database::defaultTransaction() const {
  // A transaction set from outside takes precedence. The private one is created on first need and
  // survives being overridden, so setting null goes back to it.
  if (d->defaultTr) return d->defaultTr;
  if (!d->ownTr) d->ownTr = std::make_unique<Transaction>(const_cast<Database*>(this));
  return d->ownTr.get();
}

void Database::setDefaultTransaction(Transaction* tr) {
  d->defaultTr = tr;
  // A transaction already bound to another database is left there.
  if (tr && !tr->database()) tr->setDatabase(this);
}

namespace {

int infoInt(const unsigned char* p, int len) {
  int v = 0;
  // Info values come with the low byte first: 00 20 gives 0x20 << 8 = 8192. Bytes past the fourth
  // are ignored.
  for (int i = 0; i < len && i < 4; ++i) v |= int(p[i]) << (8 * i);
  return v;
}

}  // namespace

DatabaseInfo Database::info() {
  IAttachment* a = d->attachment();
  const unsigned char items[] = {isc_info_firebird_version, isc_info_ods_version,
                                 isc_info_ods_minor_version, isc_info_page_size,
                                 isc_info_db_sql_dialect, isc_info_forced_writes, isc_info_end};
  unsigned char buf[1024];
  Status st;
  a->getInfo(&st, sizeof(items), items, sizeof(buf), buf);
  st.check();
  DatabaseInfo info;
  const unsigned char* p = buf;
  const unsigned char* end = buf + sizeof(buf);
  // The reply is a run of items, each one a code byte, a two-byte length with the low byte first,
  // and that many bytes of value, ended by isc_info_end.
  while (p < end && *p != isc_info_end) {
    const unsigned char item = *p++;
    // A truncated reply, or no room for a length, ends the parsing; fields not reached keep their
    // defaults.
    if (item == isc_info_truncated || p + 2 > end) break;
    const int len = p[0] | (p[1] << 8);
    p += 2;
    switch (item) {
      case isc_info_firebird_version:
        // count, then length-prefixed strings; the first one is the server's
        if (len > 2) info.serverVersion = QString::fromLatin1(reinterpret_cast<const char*>(p + 2), p[1]);
        break;
      case isc_info_ods_version: info.odsMajor = infoInt(p, len); break;
      case isc_info_ods_minor_version: info.odsMinor = infoInt(p, len); break;
      case isc_info_page_size: info.pageSize = infoInt(p, len); break;
      case isc_info_db_sql_dialect: info.sqlDialect = infoInt(p, len); break;
      case isc_info_forced_writes: info.forcedWrites = infoInt(p, len) != 0; break;
      default: break;
    }
    // Applies to unknown items too, so they are skipped by their length.
    p += len;
  }
  Transaction t(this);
  // A separate read-only transaction keeps the count out of the caller's default transaction,
  // which is neither started nor committed here.
  t.setParams({"read_committed", "rec_version", "nowait", "read"});
  Query q(this, &t);
  q.setSQL("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0");
  info.attachmentCount = q.scalar().toInt();
  t.commit();
  return info;
}

QStringList Database::tableNames() {
  Transaction t(this);
  t.setParams({"read_committed", "rec_version", "nowait", "read"});
  Query q(this, &t);
  // Catalogue names are padded with blanks, hence TRIM. A null RDB$VIEW_BLR leaves out the views.
  q.setSQL("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1");
  q.execute();
  QStringList out;
  while (q.next()) out << q.value(0).asString();
  t.commit();
  return out;
}

namespace {
// A catalogue count in the caller's transaction, or in a short read-only one.
bool catalogueHas(Database* db, Transaction* given, const char* sql, const QStringList& values) {
  // Declared before q so that q is destroyed first, also when an exception leaves the function.
  std::optional<Transaction> own;
  if (!given) {
    own.emplace(db);
    own->setParams({"read_committed", "rec_version", "nowait", "read"});
  }
  Transaction* tr = given ? given : &*own;
  // A transaction given by the caller may be started here but is not ended; only the private one
  // is committed below.
  tr->startIfNeeded();
  Query q(db, tr);
  q.setSQL(QString::fromLatin1(sql));
  const char* names[] = {"T", "C"};
  // Values bind by position, the first to :T and the second to :C, so two is the limit.
  // Upper-casing matches names created without quotes; a quoted lower-case name is not found.
  for (int i = 0; i < values.size(); ++i) q.bind(names[i], values[i].trimmed().toUpper());
  const bool found = q.scalar().toInt() > 0;
  q.close();
  if (own) own->commit();
  return found;
}
}  // namespace

bool Database::tableExists(const QString& table, Transaction* tr) {
  return catalogueHas(this, tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T", {table});
}

std::vector<Database::TableColumn> Database::tableColumns(const QString& table, Transaction* tr) {
  // One prepared query is shared by all callers, so the lock is held from binding the table to
  // reading the last row.
  std::lock_guard<std::mutex> lock(d->columnsLock);
  if (!d->columnsQuery) {
    d->columnsQuery = std::make_unique<Query>(this);
    // The left joins keep columns outside the primary key, and tables without one. Their segment
    // position is null and is returned as -1, while a key on (A, B) gives 0 for A and 1 for B.
    d->columnsQuery->setSQL(
        "select trim(RF.RDB$FIELD_NAME), S.RDB$FIELD_POSITION from RDB$RELATION_FIELDS RF "
        "left join RDB$RELATION_CONSTRAINTS C on C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "and C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "left join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME and S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME "
        "where RF.RDB$RELATION_NAME = :T order by RF.RDB$FIELD_POSITION");
  }
  Query& q = *d->columnsQuery;
  q.setTransaction(tr);
  std::vector<TableColumn> out;
  try {
    q.bind("T", table.trimmed().toUpper());
    q.execute();
    while (q.next()) out.push_back({q.value(0).asString(), q.value(1).isNull() ? -1 : q.value(1).asInteger()});
    q.close();
  } catch (...) {
    // The shared query must be closed and unbound on failure too, or the next call would find it
    // tied to this caller's transaction.
    q.close();
    q.setTransaction(nullptr);
    throw;
  }
  // The transaction may end before the next call: the statement keeps none.
  q.setTransaction(nullptr);
  return out;
}

bool Database::columnExists(const QString& table, const QString& column, Transaction* tr) {
  return catalogueHas(this, tr,
                      "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :C",
                      {table, column});
}

void Database::executeImmediate(const QString& sql) {
  IAttachment* a = d->attachment();
  Transaction t(this);
  // If the statement throws, the destructor of t rolls back; only a statement that succeeded
  // reaches the commit.
  t.setDefaultAction(TxAction::Rollback);
  ITransaction* tr = t.impl()->handle();
  const QByteArray text = sql.toUtf8();
  Status st;
  a->execute(&st, tr, unsigned(text.size()), text.constData(), unsigned(d->dialect), nullptr,
             nullptr, nullptr, nullptr);
  st.check();
  t.commit();
}

// ---------------------------------------------------------------- Transaction

ITransaction* Transaction::Impl::handle() {
  // Starts the transaction on first use and returns the same handle until end() clears it, so
  // callers can ask for it before each statement.
  if (tr) return tr;
  if (!db) throw Error("Transazione senza database");
  IAttachment* a = db->impl()->attachment();
  Xpb b(IXpbBuilder::TPB);
  const QStringList lines = params.isEmpty() ? QStringList{"read_committed", "rec_version", "nowait"} : params;
  for (const QString& raw : lines) {
    const QString l = raw.trimmed().toLower();
    if (l.isEmpty()) continue;
    if (l == "read_committed") b.tag(isc_tpb_read_committed);
    else if (l == "rec_version") b.tag(isc_tpb_rec_version);
    else if (l == "no_rec_version") b.tag(isc_tpb_no_rec_version);
    else if (l == "nowait") b.tag(isc_tpb_nowait);
    else if (l == "wait") b.tag(isc_tpb_wait);
    else if (l == "concurrency") b.tag(isc_tpb_concurrency);
    else if (l == "consistency") b.tag(isc_tpb_consistency);
    else if (l == "read") b.tag(isc_tpb_read);
    else if (l == "write") b.tag(isc_tpb_write);
    else if (l.startsWith("lock_timeout=")) {
      // Seconds a conflicting update waits for the holder before it fails.
      bool ok = false;
      // "lock_timeout=" is 13 characters, so "lock_timeout=10" leaves "10". Blanks around the '='
      // do not match the prefix, and the line is refused as unknown.
      const int secs = l.mid(13).toInt(&ok);
      if (!ok || secs < 1 || secs > 32767)
        throw Error(QString("Parametro di transazione non valido: %1").arg(raw));
      b.num(isc_tpb_lock_timeout, secs);
    }
    else throw Error(QString("Parametro di transazione sconosciuto: %1").arg(raw));
  }
  const QByteArray tpb = b.buffer();
  Status st;
  ITransaction* t = a->startTransaction(&st, unsigned(tpb.size()),
                                        reinterpret_cast<const unsigned char*>(tpb.constData()));
  st.check();
  // Stored only after the check, so a failed start leaves the transaction inactive and it can be
  // tried again.
  tr = t;
  return tr;
}

void Transaction::Impl::closeCursors() {
  // Copied because closing a cursor may take the query out of openQueries during the loop.
  const auto qs = openQueries;
  for (Query::Impl* q : qs) queryCloseCursor(q);
  openQueries.clear();
}

// A final commit or rollback closes the cursors first and clears tr only after the check. When the
// engine refuses, tr stays set and the caller still has a transaction to roll back, as close() and
// the destructor do.
void Transaction::Impl::end(TxAction how) {
  if (!tr) return;
  Status st;
  switch (how) {
    case TxAction::Commit:
      closeCursors();
      tr->commit(&st);
      st.check();
      tr = nullptr;
      break;
    case TxAction::Rollback:
      closeCursors();
      tr->rollback(&st);
      st.check();
      tr = nullptr;
      break;
    case TxAction::CommitRetaining:
      // The retaining forms keep the transaction context, so cursors stay open and tr stays valid.
      tr->commitRetaining(&st);
      st.check();
      break;
    case TxAction::RollbackRetaining:
      tr->rollbackRetaining(&st);
      st.check();
      break;
  }
}

void Transaction::Impl::detachFromDb() {
  if (tr) {
    // The attachment is gone; only the interface object is left to free.
    tr->release();
    tr = nullptr;
  }
  openQueries.clear();
  // The database's set must lose this entry before db is nulled, as the set is reached through db.
  if (db) db->impl()->transactions.remove(this);
  db = nullptr;
}

Transaction::Transaction(Database* db) : d(std::make_unique<Impl>()) {
  d->self = this;
  setDatabase(db);
}

Transaction::~Transaction() {
  if (d->tr) {
    try {
      // Retaining actions become final here, since nothing would be left to hold the retained
      // transaction.
      d->end(d->action == TxAction::Rollback || d->action == TxAction::RollbackRetaining
                 ? TxAction::Rollback
                 : TxAction::Commit);
    } catch (...) {
      // A destructor must not throw, so a failed end falls back to a rollback and the error is
      // dropped. Code that needs to know whether its commit worked must call commit() itself.
      Status st;
      d->tr->rollback(&st);
      if (st.failed()) d->tr->release();
      d->tr = nullptr;
    }
  }
  const auto qs = d->openQueries;
  for (Query::Impl* q : qs) queryTransactionGone(q);
  if (d->db) {
    d->db->impl()->transactions.remove(d.get());
    // Otherwise defaultTransaction() would go on returning a pointer to a destroyed object.
    if (d->db->impl()->defaultTr == this) d->db->impl()->defaultTr = nullptr;
  }
}

void Transaction::setDatabase(Database* db) {
  if (db == d->db) return;
  // Active work ends in the old database before the move. If that throws, the transaction stays
  // registered where it was.
  if (d->tr) d->end(d->action == TxAction::Rollback || d->action == TxAction::RollbackRetaining
                        ? TxAction::Rollback
                        : TxAction::Commit);
  if (d->db) d->db->impl()->transactions.remove(d.get());
  d->db = db;
  // Database::close() and the Database destructor find transactions through this set, so db and
  // membership must change together.
  if (db) db->impl()->transactions.insert(d.get());
}

Database* Transaction::database() const { return d->db; }
void Transaction::setParams(const QStringList& lines) { d->params = lines; }
QStringList Transaction::params() const {
  // Repeats the defaults that handle() applies to an empty list; the two must stay the same for
  // this answer to be true.
  return d->params.isEmpty() ? QStringList{"read_committed", "rec_version", "nowait"} : d->params;
}
// Applies when the transaction ends implicitly, through its destructor, setDatabase or
// Database::close(). The explicit calls below ignore it.
void Transaction::setDefaultAction(TxAction a) { d->action = a; }
TxAction Transaction::defaultAction() const { return d->action; }

void Transaction::start() {
  // An explicit start insists on a new transaction, whereas handle() would quietly return the
  // active one.
  if (d->tr) throw Error("Transazione già attiva");
  d->handle();
}

bool Transaction::inTransaction() const { return d->tr != nullptr; }
// With nothing active these four do nothing, so a caller may commit without knowing whether a
// statement ever started the transaction.
void Transaction::commit() { if (d->tr) d->end(TxAction::Commit); }
void Transaction::commitRetaining() { if (d->tr) d->end(TxAction::CommitRetaining); }
void Transaction::rollback() { if (d->tr) d->end(TxAction::Rollback); }
void Transaction::rollbackRetaining() { if (d->tr) d->end(TxAction::RollbackRetaining); }

}  // namespace db

/*
 * Issues document numbers from the counters kept per heading in INTESTAZIONI, shared by several
 * workstations. A TNumberDraw keeps its write transaction open from Draw or Reopen until Commit or
 * Rollback, so the heading's row stays locked and an abandoned draw leaves the counter as it was.
 * Invoice numbers also get a row in NUMERI_IMPEGNATI, which outlasts the commit and marks the
 * number as taken until it is deleted or its connection ends. Writes to the counters go through
 * withRetry, which repeats them on lock conflicts within the caller's waiting time.
 */
#include "InvoiceCounter.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"

namespace {

// Firebird's codes of a row held by another transaction.
constexpr int GdsDeadlock = 335544336;
constexpr int GdsLockConflict = 335544345;
constexpr int GdsUpdateConflict = 335544451;
constexpr int GdsLockTimeout = 335544510;

// Only these codes are worth another attempt; withRetry passes every other database error on at
// once.
bool isConflict(const db::Error& e) {
  const int c = e.gdscode();
  return c == GdsDeadlock || c == GdsLockConflict || c == GdsUpdateConflict || c == GdsLockTimeout;
}

QString busyMessage(const QString& sigla) {
  return QStringLiteral("La numerazione dell'intestazione %1 è occupata da un'altra postazione: riprovare tra poco. "
                        "Il documento non è stato numerato.")
      .arg(sigla);
}

// The reservations of invoice numbers, made on a configuration database the first
// time a program of this release draws on it (older files have none).
const char* const ReservationsTable =
    "CREATE TABLE NUMERI_IMPEGNATI (SIGLA VARCHAR(6) NOT NULL, CONTATORE VARCHAR(12) NOT NULL, "
    "NUMERO INTEGER NOT NULL, ATTACHMENT_ID DOUBLE PRECISION, UTENTE VARCHAR(63), "
    "CONSTRAINT PK_NUMERI_IMPEGNATI PRIMARY KEY (SIGLA, CONTATORE, NUMERO))";

bool reservationsExist(db::Database& d) { return d.tableExists(QStringLiteral("NUMERI_IMPEGNATI")); }

// The table is looked up once per database name in a process. The mutex stays locked during
// creation and waiting, so a second thread can't start creating it too.
void ensureReservations(db::Database& d) {
  static QMutex mutex;
  static QSet<QString> known;
  QMutexLocker lock(&mutex);
  if (known.contains(d.databaseName())) return;
  if (!reservationsExist(d)) {
    try {
      d.executeImmediate(QString::fromLatin1(ReservationsTable));
    } catch (const db::Error&) {
      // Another program making it at the same moment: its table shows once it commits.
      QElapsedTimer t;
      t.start();
      while (!reservationsExist(d)) {
        // Rethrows the error of the CREATE TABLE, so a failure with another cause, such as a
        // missing privilege, surfaces after ten seconds of polling.
        if (t.elapsed() > 10000) throw;
        QThread::msleep(100);
      }
    }
  }
  // Recorded only once the table exists; after a failure the next call tries again.
  known.insert(d.databaseName());
}

// A reservation row R that may be taken: this connection's own, or one whose
// connection has ended. A connection of another user counts as alive unless
// this user sees every connection (SYSDBA, the owner, RDB$ADMIN).
const char* const HolderGone =
    "(R.ATTACHMENT_ID IS NULL OR R.ATTACHMENT_ID = CURRENT_CONNECTION OR "
    "((CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN' OR R.UTENTE = CURRENT_USER OR "
    "EXISTS (SELECT 1 FROM MON$DATABASE WHERE MON$OWNER = CURRENT_USER)) AND "
    "NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = R.ATTACHMENT_ID)))";

// Passes over numbers held by others before a draw gives up.
constexpr int MaxHeldPassed = 1000;

// Deletes only a reservation of the current connection; one that belongs to another stays, and a
// missing one is no error. It runs in the caller's transaction and takes effect with its commit.
void dropReservation(db::Database& d, db::Transaction& tr, const QString& sigla, TCounterKind kind, int num) {
  db::Query q(&d, &tr);
  q.setSQL(QStringLiteral("DELETE FROM NUMERI_IMPEGNATI WHERE SIGLA = :SIGLA AND CONTATORE = :C AND NUMERO = :NUM "
                          "AND ATTACHMENT_ID = CURRENT_CONNECTION"));
  q.bind(QStringLiteral("SIGLA"), sigla);
  q.bind(QStringLiteral("C"), CounterColumn(kind));
  q.bind(QStringLiteral("NUM"), num);
  q.execute();
}

// Thrown inside a draw that gave no number for an existing heading: drawn again.
struct EmptyDraw {};

bool headingExists(db::Database& d, db::Transaction& tr, const QString& sigla) {
  db::Query q(&d, &tr);
  q.setSQL(QStringLiteral("SELECT 1 FROM INTESTAZIONI WHERE SIGLA = :SIGLA"));
  q.bind(QStringLiteral("SIGLA"), sigla);
  q.execute();
  const bool found = q.next();
  q.close();
  return found;
}

// Runs fn in fresh write transactions until it goes through without a conflict
// or the wait is over. fn leaves the transaction open; the caller decides its end.
template <class Fn>
void withRetry(db::Database& d, std::unique_ptr<db::Transaction>& tr, int waitSeconds, const QString& sigla, Fn fn) {
  QElapsedTimer t;
  t.start();
  const qint64 limit = qint64(waitSeconds) * 1000;
  for (int attempt = 0;; ++attempt) {
    // Rounds the remaining time up to whole seconds for lock_timeout: with a limit of 5000 ms and
    // 3500 ms gone, (1500 + 999) / 1000 gives 2. A waitSeconds of 0 gives 0, which qMax raises to
    // 1, so even then the first attempt waits briefly.
    const int left = int((limit - t.elapsed() + 999) / 1000);
    tr = std::make_unique<db::Transaction>(&d);
    tr->setDefaultAction(db::TxAction::Rollback);
    tr->setParams({"read_committed", "rec_version", "write", "wait",
                   QStringLiteral("lock_timeout=%1").arg(qMax(1, left))});
    try {
      tr->start();
      fn(*tr);
      return;
    } catch (const EmptyDraw&) {
      // Rolling back first frees the heading's row for others before the next attempt. This path
      // has no pause; the time limit here and the count of empty draws in Draw bound it.
      if (tr->inTransaction()) tr->rollback();
      tr.reset();
      if (t.elapsed() >= limit) throw lm::Error(busyMessage(sigla));
    } catch (const db::Error& e) {
      if (tr->inTransaction()) tr->rollback();
      tr.reset();
      if (!isConflict(e)) throw;
      if (t.elapsed() >= limit) throw lm::Error(busyMessage(sigla));
      // A holder just committed: a short pause spreads the waiting workstations.
      QThread::usleep(unsigned(200 + (attempt % 8) * 150));
    }
  }
}

}  // namespace

// Every tipo other than 12 and 6 counts as an invoice; Quote has to be chosen by the caller
// directly.
TCounterKind CounterKindForTipo(int tipo) {
  if (tipo == 12) return TCounterKind::Deposit;
  if (tipo == 6) return TCounterKind::ProForma;
  return TCounterKind::Invoice;
}

// The result is put into SQL text as a column name and also stored as CONTATORE in the
// reservations. The block in Draw spells out 'PROGRESSIVO' itself, so that literal must stay equal
// to the Invoice name here.
QString CounterColumn(TCounterKind kind) {
  switch (kind) {
    case TCounterKind::ProForma: return QStringLiteral("PROGRESSIVOV");
    case TCounterKind::Deposit: return QStringLiteral("PROGRESSIVOD");
    case TCounterKind::Quote: return QStringLiteral("PROGRESSIVOP");
    case TCounterKind::Invoice: break;
  }
  return QStringLiteral("PROGRESSIVO");
}

TNumberDraw::TNumberDraw(db::Database& config, int waitSeconds) : m_db(config), m_wait(waitSeconds) {}

// A draw that was not committed is undone here, counter and reservation together. Errors are
// swallowed because an exception leaving a destructor would end the program.
TNumberDraw::~TNumberDraw() {
  try {
    Rollback();
  } catch (...) {
  }
}

// While this is true the heading's row is locked. The lock covers the whole row, so draws of the
// other kinds for the same sigla wait as well.
bool TNumberDraw::Holding() const { return m_tr && m_tr->inTransaction(); }

// Gives up any draw still open, then takes the next number and leaves the transaction open. The
// caller must call Commit to make the number final. An empty result means that INTESTAZIONI has no
// such sigla; an existing heading that yields no number ends in an exception.
std::optional<int> TNumberDraw::Draw(const QString& sigla, TCounterKind kind) {
  Rollback();
  m_sigla = sigla;
  m_kind = kind;
  m_number = 0;
  std::optional<int> drawn;
  int emptyDraws = 0;
  // Done before the draw's transaction starts, because the block below can't be prepared until the
  // table exists.
  if (kind == TCounterKind::Invoice) ensureReservations(m_db);
  withRetry(m_db, m_tr, m_wait, sigla, [&](db::Transaction& tr) {
    // The lambda may run several times; a number from an attempt that was rolled back must not
    // survive into the next.
    drawn.reset();
    db::Query q(&m_db, &tr);
    // Suppose PR_NUM_FAT gives 42, then 43, and another live connection holds 42. The insert is
    // skipped, the takeover update changes no row, PASSATI becomes 1, and 43 is inserted and
    // returned. Had the holder of 42 been gone, the update would have taken over its row, as a
    // second insert would break the primary key.
    if (kind == TCounterKind::Invoice) {
      // PR_NUM_FAT reads the counter before it writes it: two draws reading the
      // same value would issue one number twice. Holding the heading's row first
      // makes its read the last committed value and keeps others out until the end.
      // The number is reserved in the same transaction; one held by another live
      // connection (the counter was set back under it) is passed over.
      // One block: one round trip, and the counter read back inside the draw.
      q.setSQL(QStringLiteral(
                   "EXECUTE BLOCK (S VARCHAR(6) = :SIGLA) RETURNS (NUMERO INTEGER, CONTATORE INTEGER, PASSATI INTEGER) AS "
                   "BEGIN "
                   "PASSATI = 0; "
                   "UPDATE INTESTAZIONI SET PROGRESSIVO = PROGRESSIVO WHERE SIGLA = :S; "
                   "WHILE (PASSATI < %1) DO BEGIN "
                   "NUMERO = NULL; "
                   "EXECUTE PROCEDURE PR_NUM_FAT(:S) RETURNING_VALUES :NUMERO; "
                   "IF (NUMERO IS NULL) THEN LEAVE; "
                   "IF (NOT EXISTS (SELECT 1 FROM NUMERI_IMPEGNATI WHERE SIGLA = :S AND CONTATORE = 'PROGRESSIVO' "
                   "AND NUMERO = :NUMERO)) THEN BEGIN "
                   "INSERT INTO NUMERI_IMPEGNATI (SIGLA, CONTATORE, NUMERO, ATTACHMENT_ID, UTENTE) "
                   "VALUES (:S, 'PROGRESSIVO', :NUMERO, CURRENT_CONNECTION, CURRENT_USER); "
                   "LEAVE; END "
                   "UPDATE NUMERI_IMPEGNATI R SET ATTACHMENT_ID = CURRENT_CONNECTION, UTENTE = CURRENT_USER "
                   "WHERE R.SIGLA = :S AND R.CONTATORE = 'PROGRESSIVO' AND R.NUMERO = :NUMERO AND %2; "
                   "IF (ROW_COUNT > 0) THEN LEAVE; "
                   "PASSATI = PASSATI + 1; "
                   "END "
                   "SELECT PROGRESSIVO FROM INTESTAZIONI WHERE SIGLA = :S INTO :CONTATORE; "
                   "SUSPEND; END")
                   .arg(MaxHeldPassed)
                   .arg(QString::fromLatin1(HolderGone)));
    } else {
      const QString col = CounterColumn(kind);
      // The update locks the row by itself, so no separate locking step is needed. An empty
      // counter gives 1, and 7 gives 8. The column is returned twice to fill both the number and
      // the counter read below.
      q.setSQL(QStringLiteral("UPDATE INTESTAZIONI SET %1 = COALESCE(%1, 0) + 1 WHERE SIGLA = :SIGLA RETURNING %1, %1").arg(col));
    }
    q.bind(QStringLiteral("SIGLA"), sigla);
    q.execute();
    std::optional<int> counter;
    bool allHeld = false;
    // The block returns a row even when it found no number, so the null test is needed besides
    // next().
    if (q.next() && !q.value(0).isNull()) {
      drawn = q.value(0).asInteger();
      counter = q.value(1).asInteger();
      // After the last pass NUMERO still contains a number held by someone else, and only PASSATI
      // tells. The third column exists only for invoices, hence the test of kind first.
      allHeld = kind == TCounterKind::Invoice && q.value(2).asInteger() >= MaxHeldPassed;
    }
    q.close();
    if (allHeld)
      throw lm::Error(QStringLiteral("Errore nella numerazione fatture. Chiudere e riaprire Lumetra e Verificare la numerazione fatture"));
    // The number given must be the one now stored in the heading, or the counter and the issued
    // numbers would drift apart. For the other kinds both values come from the same column.
    if (drawn && counter != drawn)
      throw lm::Error(QStringLiteral("Errore nella numerazione fatture. Chiudere e riaprire Lumetra e Verificare la numerazione fatture"));
    if (!drawn && headingExists(m_db, tr, sigla)) {
      // An existing heading always gives a number: a draw that gave none met the
      // heading's row at a bad moment, and is drawn again as after a conflict.
      ++emptyDraws;
      // The count lives outside the lambda and so spans the attempts: twenty empty draws are
      // repeated, the twenty-first gives up.
      if (emptyDraws > 20) throw lm::Error(busyMessage(sigla));
      throw EmptyDraw();
    }
  });
  if (!drawn) {
    // withRetry left its transaction open; with no number there is nothing to hold.
    Rollback();
    return std::nullopt;
  }
  m_number = *drawn;
  return drawn;
}

// Lowers the counter by one within the open draw, but only while it still equals the held number:
// 43 becomes 42. It leaves m_number and the reservation alone, which TakeBack adjusts itself.
bool TNumberDraw::StepBack() {
  if (!Holding()) return false;
  db::Query q(&m_db, m_tr.get());
  const QString col = CounterColumn(m_kind);
  q.setSQL(QStringLiteral("UPDATE INTESTAZIONI SET %1 = %1 - 1 WHERE SIGLA = :SIGLA AND %1 = :NUM").arg(col));
  q.bind(QStringLiteral("SIGLA"), m_sigla);
  q.bind(QStringLiteral("NUM"), m_number);
  q.execute();
  return q.rowsAffected() > 0;
}

// Takes hold again of a number whose draw has ended, provided the counter still stands at it.
// Neither the counter's value nor a reservation is changed.
bool TNumberDraw::Reopen(const QString& sigla, TCounterKind kind, int number) {
  Rollback();
  if (kind == TCounterKind::Invoice) ensureReservations(m_db);
  int affected = 0;
  withRetry(m_db, m_tr, m_wait, sigla, [&](db::Transaction& tr) {
    db::Query q(&m_db, &tr);
    // Assigning the column to itself changes no value but locks the row, and the condition on :NUM
    // makes test and lock one step.
    q.setSQL(QStringLiteral("UPDATE INTESTAZIONI SET %1 = %1 WHERE SIGLA = :SIGLA AND %1 = :NUM").arg(CounterColumn(kind)));
    q.bind(QStringLiteral("SIGLA"), sigla);
    q.bind(QStringLiteral("NUM"), number);
    q.execute();
    affected = q.rowsAffected();
  });
  // The counter has moved on. The members keep their old values, but without a transaction
  // StepBack and TakeBack refuse to act.
  if (affected == 0) {
    Rollback();
    return false;
  }
  m_sigla = sigla;
  m_kind = kind;
  m_number = number;
  return true;
}

// Exchanges the held number for a lower, unused one. Holding 43 with p = 40, it reserves 40, asks
// stored whether a document already has it, lowers the counter to 42, drops the reservation of 43
// and goes on with 40. On false the draw still holds its former number.
bool TNumberDraw::TakeBack(int p, const std::function<bool(int)>& stored) {
  // Only invoices have reservations, and a p that isn't below the held number is no gap.
  if (!Holding() || m_kind != TCounterKind::Invoice || p >= m_number) return false;
  db::Query q(&m_db, m_tr.get());
  // The claim comes before the question to stored: once p is reserved, no other workstation can
  // take it between the check and its use.
  q.setSQL(QStringLiteral("EXECUTE BLOCK (S VARCHAR(6) = :SIGLA, C VARCHAR(12) = :C, N INTEGER = :NUM) "
                          "RETURNS (PRESO INTEGER) AS BEGIN "
                          "PRESO = 0; "
                          "IF (NOT EXISTS (SELECT 1 FROM NUMERI_IMPEGNATI WHERE SIGLA = :S AND CONTATORE = :C AND NUMERO = :N)) "
                          "THEN BEGIN "
                          "INSERT INTO NUMERI_IMPEGNATI (SIGLA, CONTATORE, NUMERO, ATTACHMENT_ID, UTENTE) "
                          "VALUES (:S, :C, :N, CURRENT_CONNECTION, CURRENT_USER); "
                          "PRESO = 1; END "
                          "ELSE BEGIN "
                          "UPDATE NUMERI_IMPEGNATI R SET ATTACHMENT_ID = CURRENT_CONNECTION, UTENTE = CURRENT_USER "
                          "WHERE R.SIGLA = :S AND R.CONTATORE = :C AND R.NUMERO = :N AND %1; "
                          "IF (ROW_COUNT > 0) THEN PRESO = 1; END "
                          "SUSPEND; END")
               .arg(QString::fromLatin1(HolderGone)));
  q.bind(QStringLiteral("SIGLA"), m_sigla);
  q.bind(QStringLiteral("C"), CounterColumn(m_kind));
  q.bind(QStringLiteral("NUM"), p);
  q.execute();
  const bool claimed = q.next() && q.value(0).asInteger() == 1;
  q.close();
  if (!claimed) return false;  // another workstation is saving an invoice with it
  bool isStored = true;
  try {
    isStored = stored(p);
  } catch (...) {
    // The draw stays open and may yet be committed with its former number; the claim on p would
    // then be committed too.
    dropReservation(m_db, *m_tr, m_sigla, m_kind, p);
    throw;
  }
  // Stored somewhere: its reservation (ours now, or a dead one's) has no use.
  if (isStored || !StepBack()) {
    dropReservation(m_db, *m_tr, m_sigla, m_kind, p);
    return false;
  }
  // Must come before m_number is overwritten, since it names the number being given up.
  dropReservation(m_db, *m_tr, m_sigla, m_kind, m_number);
  m_number = p;
  return true;
}

// Makes the counter and the reservation visible to others and frees the heading's row. If the
// commit throws, m_tr is kept, so the destructor can still roll it back.
void TNumberDraw::Commit() {
  if (Holding()) m_tr->commit();
  m_tr.reset();
}

void TNumberDraw::Rollback() {
  if (Holding()) m_tr->rollback();
  m_tr.reset();
}

// Reads the last committed value without locking, so another workstation may have moved it by the
// time it is used. An empty counter reads as 0, an unknown heading as no value.
std::optional<int> ReadCounter(db::Database& config, const QString& sigla, TCounterKind kind) {
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("SELECT COALESCE(%1, 0) FROM INTESTAZIONI WHERE SIGLA = :SIGLA").arg(CounterColumn(kind)));
  q.bind(QStringLiteral("SIGLA"), sigla);
  q.execute();
  std::optional<int> r;
  if (q.next()) r = q.value(0).asInteger();
  q.close();
  tr.commit();
  return r;
}

namespace {
bool updateCounter(db::Database& config, const QString& sigla, const QString& sql, int num, int waitSeconds,
                   const std::function<void(db::Transaction&)>& also = {}) {
  std::unique_ptr<db::Transaction> tr;
  int affected = 0;
  withRetry(config, tr, waitSeconds, sigla, [&](db::Transaction& t) {
    db::Query q(&config, &t);
    q.setSQL(sql);
    q.bind(QStringLiteral("SIGLA"), sigla);
    q.bind(QStringLiteral("NUM"), num);
    q.execute();
    affected = q.rowsAffected();
    // Runs in the same transaction, even when the update matched no row, so both changes are
    // committed together or not at all.
    if (also) also(t);
  });
  tr->commit();
  return affected > 0;
}
}  // namespace

// Lowers the counter only if num is still the last number issued. With num 43 and the counter at
// 44 the counter stays, the result is false and 43 remains a gap; its reservation is dropped in
// both cases.
bool GiveBackNumber(db::Database& config, const QString& sigla, TCounterKind kind, int num, int waitSeconds) {
  const QString col = CounterColumn(kind);
  std::function<void(db::Transaction&)> drop;
  if (kind == TCounterKind::Invoice) {
    ensureReservations(config);
    // The captured references stay valid because updateCounter calls this before it returns.
    drop = [&](db::Transaction& t) { dropReservation(config, t, sigla, kind, num); };
  }
  return updateCounter(config, sigla,
                       QStringLiteral("UPDATE INTESTAZIONI SET %1 = %1 - 1 WHERE SIGLA = :SIGLA AND %1 = :NUM").arg(col), num,
                       waitSeconds, drop);
}

// Drops the reservation without touching the counter. A failure is only logged: a reservation left
// behind stops counting once this connection has ended.
void ReleaseNumber(db::Database& config, const QString& sigla, TCounterKind kind, int num) {
  if (kind != TCounterKind::Invoice) return;
  try {
    ensureReservations(config);
    db::Transaction tr(&config);
    tr.setParams({"read_committed", "rec_version", "write", "wait", "lock_timeout=5"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
    dropReservation(config, tr, sigla, kind, num);
    tr.commit();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Prenotazione del numero %1 (%2) non tolta: %3").arg(num).arg(sigla, QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

// Tells whether another connection, as far as HolderGone can see, still holds the number. A
// reservation of this connection counts as free.
bool NumberReserved(db::Database& config, const QString& sigla, TCounterKind kind, int num) {
  ensureReservations(config);
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("SELECT COUNT(*) FROM NUMERI_IMPEGNATI R WHERE R.SIGLA = :SIGLA AND R.CONTATORE = :C AND "
                          "R.NUMERO = :NUM AND NOT %1")
               .arg(QString::fromLatin1(HolderGone)));
  q.bind(QStringLiteral("SIGLA"), sigla);
  q.bind(QStringLiteral("C"), CounterColumn(kind));
  q.bind(QStringLiteral("NUM"), num);
  return q.scalar().toInt() > 0;
}

// Sets the counter unconditionally, also to a lower value. Reservations stay, so later invoice
// draws pass over numbers that live connections hold. False means there is no such heading.
bool SetCounter(db::Database& config, const QString& sigla, TCounterKind kind, int num, int waitSeconds) {
  return updateCounter(config, sigla,
                       QStringLiteral("UPDATE INTESTAZIONI SET %1 = :NUM WHERE SIGLA = :SIGLA").arg(CounterColumn(kind)), num,
                       waitSeconds);
}

bool OtherWorkstationsAttached(db::Database& config) {
  // Any other attachment may be a workstation with an unsaved invoice, the
  // program's own other connections included: a gap is then left alone.
  try {
    db::Transaction tr(&config);
    tr.setParams({"concurrency", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Commit);
    db::Query q(&config, &tr);
    // The flag leaves out the attachments of Firebird's own background threads.
    q.setSQL(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "AND MON$SYSTEM_FLAG = 0"));
    const int others = q.scalar().toInt();
    tr.commit();
    return others > 0;
  } catch (...) {
    // If the attachments can't be read, others are assumed to be present, the answer that leaves
    // gaps alone.
    return true;
  }
}

namespace {
// A static inside the function is built on first use, so the hook can be set during static
// initialisation too.
std::function<void(const QString&)>& invoiceSaveHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

// There is one hook for the whole program: a new one replaces the former, and an empty function
// removes it.
void SetInvoiceSaveHook(std::function<void(const QString& moment)> hook) { invoiceSaveHook() = std::move(hook); }

void InvoiceSaveMoment(const QString& moment) {
  if (invoiceSaveHook()) invoiceSaveHook()(moment);
}

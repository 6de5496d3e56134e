#include "InvoiceCounter.h"

#include <QElapsedTimer>
#include <QThread>

#include "FbDatabase.h"
#include "LmError.h"

namespace {

// Firebird's codes of a row held by another transaction.
constexpr int GdsDeadlock = 335544336;
constexpr int GdsLockConflict = 335544345;
constexpr int GdsUpdateConflict = 335544451;
constexpr int GdsLockTimeout = 335544510;

bool isConflict(const db::Error& e) {
  const int c = e.gdscode();
  return c == GdsDeadlock || c == GdsLockConflict || c == GdsUpdateConflict || c == GdsLockTimeout;
}

QString busyMessage(const QString& sigla) {
  return QStringLiteral("La numerazione dell'intestazione %1 è occupata da un'altra postazione: riprovare tra poco. "
                        "Il documento non è stato numerato.")
      .arg(sigla);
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

TCounterKind CounterKindForTipo(int tipo) {
  if (tipo == 12) return TCounterKind::Deposit;
  if (tipo == 6) return TCounterKind::ProForma;
  return TCounterKind::Invoice;
}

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

TNumberDraw::~TNumberDraw() {
  try {
    Rollback();
  } catch (...) {
  }
}

bool TNumberDraw::Holding() const { return m_tr && m_tr->inTransaction(); }

std::optional<int> TNumberDraw::Draw(const QString& sigla, TCounterKind kind) {
  Rollback();
  m_sigla = sigla;
  m_kind = kind;
  m_number = 0;
  std::optional<int> drawn;
  int emptyDraws = 0;
  withRetry(m_db, m_tr, m_wait, sigla, [&](db::Transaction& tr) {
    drawn.reset();
    db::Query q(&m_db, &tr);
    if (kind == TCounterKind::Invoice) {
      // PR_NUM_FAT reads the counter before it writes it: two draws reading the
      // same value would issue one number twice. Holding the heading's row first
      // makes its read the last committed value and keeps others out until the end.
      // One block: one round trip, and the counter read back inside the draw.
      q.setSQL(QStringLiteral(
          "EXECUTE BLOCK (S VARCHAR(6) = :SIGLA) RETURNS (NUMERO INTEGER, CONTATORE INTEGER) AS BEGIN "
          "UPDATE INTESTAZIONI SET PROGRESSIVO = PROGRESSIVO WHERE SIGLA = :S; "
          "EXECUTE PROCEDURE PR_NUM_FAT(:S) RETURNING_VALUES :NUMERO; "
          "SELECT PROGRESSIVO FROM INTESTAZIONI WHERE SIGLA = :S INTO :CONTATORE; "
          "SUSPEND; END"));
    } else {
      const QString col = CounterColumn(kind);
      q.setSQL(QStringLiteral("UPDATE INTESTAZIONI SET %1 = COALESCE(%1, 0) + 1 WHERE SIGLA = :SIGLA RETURNING %1, %1").arg(col));
    }
    q.bind(QStringLiteral("SIGLA"), sigla);
    q.execute();
    std::optional<int> counter;
    if (q.next() && !q.value(0).isNull()) {
      drawn = q.value(0).asInteger();
      counter = q.value(1).asInteger();
    }
    q.close();
    if (drawn && counter != drawn)
      throw lm::Error(QStringLiteral("Errore nella numerazione fatture. Chiudere e riaprire Lumetra e Verificare la numerazione fatture"));
    if (!drawn && headingExists(m_db, tr, sigla)) {
      // An existing heading always gives a number: a draw that gave none met the
      // heading's row at a bad moment, and is drawn again as after a conflict.
      ++emptyDraws;
      if (emptyDraws > 20) throw lm::Error(busyMessage(sigla));
      throw EmptyDraw();
    }
  });
  if (!drawn) {
    Rollback();
    return std::nullopt;
  }
  m_number = *drawn;
  return drawn;
}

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

void TNumberDraw::Commit() {
  if (Holding()) m_tr->commit();
  m_tr.reset();
}

void TNumberDraw::Rollback() {
  if (Holding()) m_tr->rollback();
  m_tr.reset();
}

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
bool updateCounter(db::Database& config, const QString& sigla, const QString& sql, int num, int waitSeconds) {
  std::unique_ptr<db::Transaction> tr;
  int affected = 0;
  withRetry(config, tr, waitSeconds, sigla, [&](db::Transaction& t) {
    db::Query q(&config, &t);
    q.setSQL(sql);
    q.bind(QStringLiteral("SIGLA"), sigla);
    q.bind(QStringLiteral("NUM"), num);
    q.execute();
    affected = q.rowsAffected();
  });
  tr->commit();
  return affected > 0;
}
}  // namespace

bool GiveBackNumber(db::Database& config, const QString& sigla, TCounterKind kind, int num, int waitSeconds) {
  const QString col = CounterColumn(kind);
  return updateCounter(config, sigla,
                       QStringLiteral("UPDATE INTESTAZIONI SET %1 = %1 - 1 WHERE SIGLA = :SIGLA AND %1 = :NUM").arg(col), num,
                       waitSeconds);
}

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
    q.setSQL(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "AND MON$SYSTEM_FLAG = 0"));
    const int others = q.scalar().toInt();
    tr.commit();
    return others > 0;
  } catch (...) {
    return true;
  }
}

namespace {
std::function<void(const QString&)>& invoiceSaveHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

void SetInvoiceSaveHook(std::function<void(const QString& moment)> hook) { invoiceSaveHook() = std::move(hook); }

void InvoiceSaveMoment(const QString& moment) {
  if (invoiceSaveHook()) invoiceSaveHook()(moment);
}

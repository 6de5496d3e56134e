#pragma once
// The running counters of the fiscal headings (INTESTAZIONI of the configuration
// database), shared by every workstation. Each change is one statement in a
// transaction of its own, so two workstations never issue one number twice:
// invoices through the schema's PR_NUM_FAT, pro-formas by one increment,
// give-backs by one conditional statement. A draw waits for another workstation's
// open draw a bounded time, retrying a conflict, then gives up with an error.
//
// Invoice numbers are also reserved (NUMERI_IMPEGNATI, same database): a row per
// number drawn whose invoice is not stored yet, keyed by heading, counter and
// number, naming the connection that holds it. The row is written in the draw's
// transaction and removed once the invoice is committed or abandoned. A missing
// number is taken back only when no live connection holds its row and no stored
// invoice carries it, proved in that order under the counter's lock: an invoice
// is committed before its row goes, so a number whose row is gone is found stored.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace db {
class Database;
class Transaction;
}  // namespace db

// Quote: the quote numbers of the folders (PROGRESSIVOP).
enum class TCounterKind { Invoice, ProForma, Deposit, Quote };

// Counter of a money record's TIPO: 12 deposits, 6 pro-formas, anything else invoices.
TCounterKind CounterKindForTipo(int tipo);
QString CounterColumn(TCounterKind kind);  // PROGRESSIVO, PROGRESSIVOV, PROGRESSIVOD, PROGRESSIVOP

// Seconds a draw waits for other workstations, over all its retries.
constexpr int NumberingWaitSeconds = 10;

// A number drawn from a heading, with the transaction that drew it. While that
// transaction is open the heading's row stays locked, so no other workstation
// draws on it; Commit makes the number final, Rollback (or destruction without
// Commit) gives it back as if never drawn.
class TNumberDraw {
public:
  explicit TNumberDraw(db::Database& config, int waitSeconds = NumberingWaitSeconds);
  ~TNumberDraw();
  TNumberDraw(const TNumberDraw&) = delete;
  TNumberDraw& operator=(const TNumberDraw&) = delete;

  // Draws the next number of that counter; empty when the heading does not
  // exist. Throws lm::Error when the counter stays busy past the wait, db::Error
  // on other database failures (nothing is drawn then).
  std::optional<int> Draw(const QString& sigla, TCounterKind kind);
  // Inside the held draw: the counter goes back by one (the drawn number is
  // replaced by a lower free one). False when the counter no longer holds it.
  bool StepBack();
  // Holds again a number drawn and committed earlier: the heading's row is
  // locked as by a draw. False (nothing held) when the counter moved past it.
  bool Reopen(const QString& sigla, TCounterKind kind, int number);
  // Inside the held invoice draw: takes back the missing number p in place of
  // the drawn one when it is provably free. p is reserved first (refused while
  // another live connection holds it); then stored(p) tells whether an invoice
  // carries it (committed rows, read afresh). Free: the counter steps back by
  // one, the drawn number's reservation goes and Number() becomes p.
  bool TakeBack(int p, const std::function<bool(int)>& stored);
  void Commit();
  void Rollback();
  bool Holding() const;
  int Number() const { return m_number; }
  QString Sigla() const { return m_sigla; }
  TCounterKind Kind() const { return m_kind; }

private:
  db::Database& m_db;
  int m_wait;
  std::unique_ptr<db::Transaction> m_tr;
  QString m_sigla;
  TCounterKind m_kind = TCounterKind::Invoice;
  int m_number = 0;
};

// The counter's value now; empty when the heading does not exist.
std::optional<int> ReadCounter(db::Database& config, const QString& sigla, TCounterKind kind);
// Gives num back only while the counter still holds it (it becomes num - 1),
// and drops this connection's reservation of it either way (a number no invoice
// will carry). True when given back. Waits and retries as a draw does.
bool GiveBackNumber(db::Database& config, const QString& sigla, TCounterKind kind, int num,
                    int waitSeconds = NumberingWaitSeconds);
// Sets the counter to num; false when the heading does not exist.
bool SetCounter(db::Database& config, const QString& sigla, TCounterKind kind, int num,
                int waitSeconds = NumberingWaitSeconds);
// This connection's reservation of an invoice number goes: its invoice is
// committed, or the number was left without one. Failures are swallowed (the row
// then stays until this connection ends, and is taken over after it).
void ReleaseNumber(db::Database& config, const QString& sigla, TCounterKind kind, int num);
// Connections holding a reservation of that number (other than this one and still attached).
bool NumberReserved(db::Database& config, const QString& sigla, TCounterKind kind, int num);
// True when the database has user attachments besides this one, or when that
// cannot be told.
bool OtherWorkstationsAttached(db::Database& config);

// Test hook: called at the moments of saving a new invoice whose number was held
// from its draw ("numero confermato": the counter committed, the invoice row not
// yet; "fattura salvata": both committed). Only tests set it.
void SetInvoiceSaveHook(std::function<void(const QString& moment)> hook);
void InvoiceSaveMoment(const QString& moment);

/*
 * Holds one CONTAB row locked in a private transaction while its invoice is being sent. Reserve
 * opens the transaction, locks the row and compares the stored protocol with the caller's. Only on
 * Reserved does the transaction stay open, and then either Write stores the outcome and commits,
 * or Release rolls back. An open transaction is what Held tests, so it stands for the reservation
 * itself.
 */
#include "TSSendReservation.h"

#include "FbDatabase.h"
#include "FbWriteOnce.h"

namespace sistemats {

TSendReservation::TSendReservation() = default;

TSendReservation::~TSendReservation() {
  try {
    // An exception leaving a destructor would end the program, so a failing rollback is swallowed
    // here.
    Release();
  } catch (...) {
  }
}

bool TSendReservation::Held() const { return m_tr && m_tr->inTransaction(); }

TSendReservation::State TSendReservation::Reserve(db::Database& database, int codiceCliente, int autoid,
                                                  const QString& protocolRead) {
  // An object holds one row at a time; reserving again first gives back the earlier one.
  Release();
  m_db = &database;
  m_cod = codiceCliente;
  m_autoid = autoid;
  m_tr = std::make_unique<db::Transaction>(&database);
  m_tr->setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("write"),
                   QStringLiteral("nowait")});
  m_tr->setDefaultAction(db::TxAction::Rollback);
  m_tr->start();
  try {
    db::Query q(&database, m_tr.get());
    // "with lock" takes the row at fetch time. Combined with "nowait" above, a row held elsewhere
    // raises a conflict at once, which the catch turns into InProgress.
    q.setSQL(QStringLiteral("select TS_PROTINVIO from CONTAB where CODICE_CLIENTE = :COD and AUTOID = :AUTOID with lock"));
    q.bind(QStringLiteral("COD"), codiceCliente);
    q.bind(QStringLiteral("AUTOID"), autoid);
    q.execute();
    if (!q.next()) {
      Release();
      return State::Missing;
    }
    // Kept after Release as well, so the caller can still pass StoredProtocol() to SkipText when
    // the answer is SentElsewhere.
    m_stored = q.value(0).asString().trimmed();
    q.close();
  } catch (const db::Error& e) {
    Release();
    if (db::isRowConflict(e)) return State::InProgress;
    throw;
  }
  if (m_stored != protocolRead.trimmed()) {
    Release();
    return State::SentElsewhere;
  }
  return State::Reserved;
}

void TSendReservation::Write(const QString& sql, const std::function<void(db::Query&)>& bind) {
  // The commit below ends the transaction, so a second Write needs a new Reserve or it throws
  // here.
  if (!Held()) throw db::Error(QStringLiteral("Fattura non riservata per l'invio"));
  try {
    db::Query q(m_db, m_tr.get());
    q.setSQL(sql);
    const QStringList names = q.paramNames();
    // Checked first because a statement need not name both parameters; the caller's bind then
    // supplies the rest.
    if (names.contains(QStringLiteral("COD"))) q.bind(QStringLiteral("COD"), m_cod);
    if (names.contains(QStringLiteral("AUTOID"))) q.bind(QStringLiteral("AUTOID"), m_autoid);
    bind(q);
    q.execute();
    m_tr->commit();
  } catch (...) {
    Release();
    throw;
  }
}

void TSendReservation::Release() {
  if (m_tr && m_tr->inTransaction()) m_tr->rollback();
  m_tr.reset();
}

QString TSendReservation::SkipText(State s, const QString& numero, const QString& stored) {
  switch (s) {
    case State::InProgress:
      return QStringLiteral("Fattura %1 non inviata, è in corso di invio da un'altra postazione").arg(numero);
    case State::SentElsewhere:
      // An empty stored protocol means the value the caller read has since been cleared, so there
      // is no number to quote.
      return stored.isEmpty()
                 ? QStringLiteral("Fattura %1 non inviata, il suo invio è stato modificato da un'altra postazione")
                       .arg(numero)
                 : QStringLiteral("Fattura %1 non inviata, già trasmessa da un'altra postazione (protocollo %2)")
                       .arg(numero, stored);
    case State::Missing:
      return QStringLiteral("Fattura %1 non inviata, non è più presente nel file dati").arg(numero);
    case State::Reserved:
      break;
  }
  return {};
}

}  // namespace sistemats

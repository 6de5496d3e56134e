#pragma once
// One invoice row (CONTAB) held for a health-expense send, so that no invoice is
// transmitted twice however many workstations send (the main program's single
// send, the summaries program's bulk send): the row is locked in a transaction of
// its own (no wait) and its transmission state re-read there; the outcome is
// written back in that transaction. The lock goes with the transaction, so a
// program that dies mid-send gives the row back.
#include <QString>
#include <functional>
#include <memory>

namespace db {
class Database;
class Query;
class Transaction;
}  // namespace db

namespace sistemats {

class TSendReservation {
public:
  enum class State {
    Reserved,       // held by this send
    InProgress,     // another workstation holds the row (its send is under way)
    SentElsewhere,  // its protocol changed since the caller read it
    Missing         // the row is gone
  };

  TSendReservation();
  ~TSendReservation();  // gives the row back when still held (nothing written)
  TSendReservation(const TSendReservation&) = delete;
  TSendReservation& operator=(const TSendReservation&) = delete;

  // Locks the invoice (codice_cliente, autoid) on database and compares its stored
  // TS_PROTINVIO with protocolRead, the one the caller read when it chose to send.
  // Anything but Reserved holds nothing. Throws db::Error on other failures.
  State Reserve(db::Database& database, int codiceCliente, int autoid, const QString& protocolRead);
  bool Held() const;
  QString StoredProtocol() const { return m_stored; }
  // Runs the write-back statement (bound by bind; :COD and :AUTOID are bound here
  // when it names them) in the reservation's transaction and commits: the row is
  // free again. Throws on failure, the row then given back unchanged.
  void Write(const QString& sql, const std::function<void(db::Query&)>& bind);
  // Gives the row back, nothing written.
  void Release();

  // Why a send was skipped for state s (Italian), for document numero.
  static QString SkipText(State s, const QString& numero, const QString& stored);

private:
  std::unique_ptr<db::Transaction> m_tr;
  db::Database* m_db = nullptr;
  int m_cod = 0, m_autoid = 0;
  QString m_stored;
};

}  // namespace sistemats

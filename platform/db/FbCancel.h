#pragma once
// A bound on a statement's time set from outside: the engine is asked to stop
// what a connection runs once it has taken longer than allowed (a lock wait
// included), and the statement fails in its own thread with a db::Error.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FbDatabase.h"

namespace db {

// Asks the engine to stop the statement db runs now, from any thread. False
// when db is not connected or the engine refused.
bool cancelOperation(Database& db);

// Clears a cancellation asked when nothing ran: the engine would otherwise stop the
// connection's next statement with it. For a connection kept for more statements.
void clearCancellation(Database& db);

// While it lives, cancels what db runs once ms milliseconds have passed. Its end
// waits for the watch and clears a cancellation that found nothing running, so
// the connection's next statement runs normally.
class OperationWatch {
public:
  OperationWatch(Database& db, int ms);
  ~OperationWatch();
  OperationWatch(const OperationWatch&) = delete;
  OperationWatch& operator=(const OperationWatch&) = delete;

  bool fired() const;  // the time ran out and the engine was asked to stop

private:
  Database& m_db;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_done = false;
  bool m_fired = false;
  std::thread m_thread;
};

}  // namespace db

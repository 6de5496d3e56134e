/*
 * Asks the engine, through the open attachment, to stop a running statement, and runs a timer
 * thread that does so unless its owner ends first; the destructor wakes and joins that thread,
 * then clears any cancellation it sent.
 */
#include "FbCancel.h"

#include <chrono>

#include <ibase.h>

#include "FbInternal.h"

namespace db {

namespace {

bool signalAttachment(Database& db, int option) {
  Firebird::IAttachment* att = db.impl()->att;
  if (!att) return false;
  fb::Status st;
  att->cancelOperation(st.get(), option);
  return !st.failed();
}

}  // namespace

bool cancelOperation(Database& db) { return signalAttachment(db, fb_cancel_raise); }

void clearCancellation(Database& db) {
  signalAttachment(db, fb_cancel_disable);
  signalAttachment(db, fb_cancel_enable);
}

OperationWatch::OperationWatch(Database& db, int ms) : m_db(db) {
  m_thread = std::thread([this, ms] {
    std::unique_lock<std::mutex> l(m_lock);
    // The predicate is checked before waiting too, so a very early end is not missed.
    if (m_wake.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_done; })) return;
    m_fired = true;
    cancelOperation(m_db);
  });
}

OperationWatch::~OperationWatch() {
  {
    std::lock_guard<std::mutex> l(m_lock);
    m_done = true;
  }
  m_wake.notify_all();
  m_thread.join();
  // Nothing writes m_fired after the join, so no lock is needed.
  if (m_fired) {
    // A cancellation that arrived when the statement had already ended would
    // otherwise stop the connection's next one: disabling clears it.
    clearCancellation(m_db);
  }
}

bool OperationWatch::fired() const {
  std::lock_guard<std::mutex> l(m_lock);
  return m_fired;
}

}  // namespace db

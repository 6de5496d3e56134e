#pragma once
// A test's connection to one database file, opened at its first use and kept for
// the test. Each attachment of the embedded engine loads the metadata, reads the
// pages it needs and allocates its page cache anew, and gives it all back at
// detach: a fixture that reads and writes the file between the steps of a test
// attaches once instead of once a call.
//
// Each call runs in the connection's default transaction, started for it and
// committed when it returns: reads see what the program under test has committed,
// and no transaction stays open between calls. A call that throws rolls back and
// closes the connection (the next call opens it again), as a connection a call
// made and dropped would have left nothing behind.
//
// close() before a step that replaces, moves, backs up or restores the file, or
// that needs it alone (another attachment changes what the program does); the
// destructor closes too.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "FbDatabase.h"

namespace lmtest {

class KeptConnection {
public:
  using Opener = std::function<std::unique_ptr<db::Database>()>;
  explicit KeptConnection(Opener open) : m_open(std::move(open)) {}
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // use(database) in a transaction of its own; answers what use answers.
  template <class F>
  std::invoke_result_t<F, db::Database&> run(F&& use) {
    db::Database& d = database();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F, db::Database&>>) {
        use(d);
        commit(d);
      } else {
        auto result = use(d);
        commit(d);
        return result;
      }
    } catch (...) {
      drop();
      throw;
    }
  }

  // The connection, opened when needed. A transaction a caller starts on it is the
  // caller's to end before the next call.
  db::Database& database() {
    if (!m_db) m_db = m_open();
    return *m_db;
  }
  bool isOpen() const { return m_db != nullptr; }
  void close() { m_db.reset(); }

private:
  static void commit(db::Database& d) {
    db::Transaction* tr = d.defaultTransaction();
    if (tr && tr->inTransaction()) tr->commit();
  }
  void drop() {
    try {
      db::Transaction* tr = m_db->defaultTransaction();
      if (tr && tr->inTransaction()) tr->rollback();
    } catch (...) {
    }
    try {
      m_db->close();
    } catch (...) {
    }
    m_db.reset();
  }

  Opener m_open;
  std::unique_ptr<db::Database> m_db;
};

}  // namespace lmtest

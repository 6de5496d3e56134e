#pragma once
// A data file's connection opened for a short piece of work and given back as it was found.
#include "FbDatabase.h"

namespace registers {

class AttachedFile {
public:
  explicit AttachedFile(db::Database& d) : m_db(d), m_was(d.connected()) {
    if (!m_was) m_db.open();
  }
  ~AttachedFile() {
    if (!m_was && m_db.connected()) try {
        m_db.close();
      } catch (...) {
      }
  }
  AttachedFile(const AttachedFile&) = delete;
  AttachedFile& operator=(const AttachedFile&) = delete;

private:
  db::Database& m_db;
  bool m_was;
};

}  // namespace registers

#pragma once
// Small helpers the chart-row commands share (DMCltTerapie.cpp, DMCltPrestazioni.cpp,
// DMCltChiusura.cpp).
#include <QScopeGuard>

#include "DataSetModel.h"
#include "LogFile.h"
#include "SqlDataSet.h"

namespace clinsteps {

// The end steps of a command run even when it fails; their own failure is logged,
// never allowed to replace the command's error.
template <class F>
auto finally(F f) {
  return qScopeGuard([f] {
    try {
      f();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Prestazioni: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  });
}

// Commits a dataset's work so far, keeping its transaction (and its rows) open.
inline void commitRetaining(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// The rows of one treatment are committed together: while a HeldCommits lives, the
// dataset's posts and its after-post handler leave the commit to commitHeld(), so a
// treatment is stored whole or not at all. The dataset's own setting comes back after.
inline constexpr char kCommitsHeld[] = "lmCommitsHeld";

inline bool commitsHeld(const ds::DataSet& d) { return d.property(kCommitsHeld).toBool(); }

class HeldCommits {
 public:
  explicit HeldCommits(ds::DataSet& d) : m_rows(qobject_cast<ds::SqlDataSet*>(&d)) {
    if (!m_rows || commitsHeld(*m_rows)) {
      m_rows = nullptr;  // not a table's rows, or an outer hold already owns the commit
      return;
    }
    m_commitOnPost = m_rows->commitOnPost();
    m_rows->setCommitOnPost(false);
    m_rows->setProperty(kCommitsHeld, true);
  }
  ~HeldCommits() {
    if (!m_rows) return;
    m_rows->setProperty(kCommitsHeld, QVariant());
    m_rows->setCommitOnPost(m_commitOnPost);
  }
  HeldCommits(const HeldCommits&) = delete;
  HeldCommits& operator=(const HeldCommits&) = delete;
  // Commits what the held posts wrote (the transaction stays open).
  void commitHeld() {
    if (m_rows)
      if (db::Transaction* tr = m_rows->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  }

 private:
  ds::SqlDataSet* m_rows = nullptr;
  bool m_commitOnPost = true;
};

}  // namespace clinsteps

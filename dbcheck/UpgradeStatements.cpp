#include "UpgradeStatements.h"

#include <QRegularExpression>

#include "FbDatabase.h"

namespace dbcheck {

namespace {
UpgradeStatementHook& hook() {
  static UpgradeStatementHook h;
  return h;
}
}  // namespace

bool IsDataChange(const QString& sql) {
  static const QRegularExpression dml(R"(^\s*(update|insert|delete|merge)\b)", QRegularExpression::CaseInsensitiveOption);
  return dml.match(sql).hasMatch();
}

void SetUpgradeStatementHook(UpgradeStatementHook h) { hook() = std::move(h); }

void CallUpgradeStatementHook(const QString& engine, const QString& step, const QString& statement) {
  if (hook()) hook()(engine, step, statement);
}

UpgradeStatementRunner::UpgradeStatementRunner(db::Database& db, db::Transaction& tr, const QString& engine,
                                               FailureSink onFailure)
    : m_db(db), m_tr(tr), m_engine(engine), m_onFailure(std::move(onFailure)) {}

void UpgradeStatementRunner::ran(const QString& statement) const { CallUpgradeStatementHook(m_engine, m_step, statement); }

std::optional<QString> UpgradeStatementRunner::run(const QString& sql, const CommitRule& rule, const Params& params,
                                                   bool quiet) {
  try {
    m_tr.startIfNeeded();
    {
      db::Query q(&m_db, &m_tr);
      q.setParamCheck(!params.empty());
      q.setSQL(sql);
      for (const auto& [name, value] : params) q.bind(name, value);
      q.execute();
      q.close();
    }
    if (rule.commitDataAtOnce || !IsDataChange(sql)) m_tr.commitRetaining();
  } catch (const db::Error& e) {
    if (!quiet) {
      if (rule.rollBackOnFailure) rollBack();
      if (m_onFailure) m_onFailure(sql, e.message());
    }
    ran(sql);
    return e.message();
  }
  ran(sql);
  return std::nullopt;
}

void UpgradeStatementRunner::rollBack() {
  try {
    if (m_tr.inTransaction()) m_tr.rollback();
  } catch (const db::Error&) {
    // The connection is gone; the next statement reports it.
  }
}

}  // namespace dbcheck

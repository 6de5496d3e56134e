/*
 * Keeps the list of central data files in table DBT, with the connection text enciphered on the
 * way in and deciphered on the way out. Each change is committed first and PR_RELOAD runs
 * afterwards in a separate transaction, so whoever reads the table again on the notice finds the
 * new rows. Save also gives new rows their keys and hands them back through the caller's list.
 */
#include "CentralFileStore.h"

#include <optional>

#include "CentralFiles.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"

namespace centralfiles {

namespace {

// One statement in a transaction of its own, committed.
void runAlone(db::Database& config, const QString& sql, std::optional<int> id = std::nullopt) {
  db::Transaction tr(&config);
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(sql);
  if (id) q.bind(QStringLiteral("ID"), *id);
  q.execute();
  tr.commit();
}

void reload(db::Database& config) { runAlone(config, QStringLiteral("execute procedure PR_RELOAD")); }

// Runs in the caller's transaction, so it also sees the rows that Save has inserted but not yet
// committed.
bool exists(db::Database& config, db::Transaction& tr, int id) {
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select 1 from DBT where DB_IDF = :ID"));
  q.bind(QStringLiteral("ID"), id);
  q.execute();
  const bool found = q.next();
  q.close();
  return found;
}

}  // namespace

QString ConnectionText(const QString& host, const QString& file) {
  return host.trimmed().isEmpty() ? file : host.trimmed() + QLatin1Char(':') + file;
}

void SplitConnection(const QString& text, QString& host, QString& file) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // "srv:C:\data\a.fdb" has its first colon at 3 and splits into "srv" and "C:\data\a.fdb".
  // "C:\data\a.fdb" has it at 1 and stays whole, as does a text without a colon (-1).
  if (colon > 1) {  // a colon in second place is a drive letter
    host = text.left(colon);
    file = text.mid(colon + 1);
  } else {
    host.clear();
    file = text;
  }
}

QList<TCentralFileRow> Load(db::Database& config) {
  QList<TCentralFileRow> rows;
  db::Transaction tr(&config);
  tr.start();
  db::Query q(&config, &tr);
  // New keys count down from -1, so descending order lists them with the earliest key first.
  q.setSQL(QStringLiteral("select * from DBT order by DB_IDF desc"));
  q.execute();
  while (q.next()) {
    const QByteArray stored = q.value(QStringLiteral("FILEF")).asBytes();
    QString connection;
    if (stored.isEmpty() || !DecodeCentralFileConnection(stored, connection)) continue;
    TCentralFileRow r;
    SplitConnection(connection.trimmed(), r.host, r.file);
    r.uid = q.value(QStringLiteral("UIDF")).asString().trimmed();
    r.pwd = q.value(QStringLiteral("PWDF")).asString().trimmed();
    r.dbId = q.value(QStringLiteral("DB_IDF")).asInteger();
    rows << r;
  }
  q.close();
  tr.commit();
  return rows;
}

void Remove(db::Database& config, int dbId) {
  runAlone(config, QStringLiteral("delete from DBT where DB_IDF = :ID"), dbId);
  reload(config);
}

void Empty(db::Database& config) {
  runAlone(config, QStringLiteral("delete from DBT"));
  reload(config);
}

void Save(db::Database& config, QList<TCentralFileRow>& rows) {
  if (rows.isEmpty()) return;
  constexpr int attempts = 5;
  for (int attempt = 1;; ++attempt) {
    // Each attempt works on a fresh copy: keys given out in a failed attempt are dropped, and the
    // caller's rows change only after the commit.
    QList<TCentralFileRow> saved = rows;
    db::Transaction tr(&config);
    tr.setParams({"read_committed", "rec_version", "wait", "lock_timeout=10"});
    try {
      tr.start();
      int k = -1;
      for (TCentralFileRow& r : saved) {
        const QByteArray cipher = EncodeCentralFileConnection(ConnectionText(r.host, r.file));
        db::Query q(&config, &tr);
        // A row whose key has meanwhile been deleted from DBT is inserted again under a new key.
        if (r.dbId != NewRowId && exists(config, tr, r.dbId)) {
          q.setSQL(QStringLiteral("update DBT set FILEF = :FILEF, UIDF = :UIDF, PWDF = :PWDF where DB_IDF = :ID"));
        } else {
          while (exists(config, tr, k)) --k;
          // The search goes on from the last key used. With -1 and -3 taken, two new rows get -2
          // and -4.
          r.dbId = k--;
          q.setSQL(QStringLiteral("insert into DBT (DB_IDF, FILEF, UIDF, PWDF) values (:ID, :FILEF, :UIDF, :PWDF)"));
        }
        q.bind(QStringLiteral("ID"), r.dbId);
        q.bind(QStringLiteral("FILEF"), cipher);
        q.bind(QStringLiteral("UIDF"), r.uid);
        q.bind(QStringLiteral("PWDF"), r.pwd);
        q.execute();
      }
      tr.commit();
      rows = saved;
      break;
    } catch (const db::Error& e) {
      if (tr.inTransaction()) tr.rollback();
      // Only a key clash or a row conflict is worth another try, since the next attempt looks for
      // free keys again. The fifth failure, or any other error, goes to the caller.
      if (attempt < attempts && (db::isKeyViolation(e) || db::isRowConflict(e))) continue;
      throw;
    } catch (...) {
      if (tr.inTransaction()) tr.rollback();
      throw;
    }
  }
  reload(config);
}

}  // namespace centralfiles

/*
 * Brings an agenda database up to the settings version the synchronisation needs. The check reads
 * a number from the description of IMPOSTAZIONI and, when it is too low, runs the upgrade: log
 * table first, then the delete triggers, then the new number. The number is written last, so a
 * failure before it leaves the old one and the next check repeats the work. Schema changes are
 * committed one by one in the database's default transaction, which must exist.
 */
#include "GoogleTableVerify.h"

#include <QCryptographicHash>

#include "AgendaConfig.h"
#include "AgendaRules.h"
#include "FbDatabase.h"
#include "LmError.h"

namespace gcal {

namespace {

// Goes by the wording of the error alone, so it depends on the engine reporting in English.
bool alreadyExists(const std::exception& e) {
  const QString t = QString::fromUtf8(e.what());
  return t.contains(QLatin1String("already exists"), Qt::CaseInsensitive) ||
         t.contains(QLatin1String("is already in use"), Qt::CaseInsensitive);
}

db::Transaction& defaultTr(db::Database& d) {
  db::Transaction* tr = d.defaultTransaction();
  if (!tr) throw lm::Error(QStringLiteral("Database agenda senza transazione"));
  tr->startIfNeeded();
  return *tr;
}

void run(db::Database& d, const QString& sql) {
  db::Transaction& tr = defaultTr(d);
  try {
    db::Query q(&d, &tr);
    q.setSQL(sql);
    q.execute();
    // Retaining keeps the transaction open, so the caller's next statement can use it at once.
    tr.commitRetaining();
  } catch (const std::exception& e) {
    // An error of the rollback itself is swallowed, so that the first one is judged and rethrown
    // below.
    try {
      tr.rollbackRetaining();
    } catch (...) {
    }
    if (alreadyExists(e)) return;
    throw;
  }
}

// A user trigger of whatever name or event counts. The table name is put in upper case because the
// engine stores unquoted names that way.
bool hasUserTrigger(db::Database& d, const QString& table) {
  db::Query q(&d, &defaultTr(d));
  q.setSQL(QStringLiteral("SELECT * FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME = :NAME"));
  q.bind(QStringLiteral("NAME"), table.trimmed().toUpper());
  q.execute();
  const bool found = q.next();
  q.close();
  return found;
}

}  // namespace

QString TTableAgVerify::TriggerName(const QString& table) {
  const QString t = table.trimmed().toUpper();
  const QString name = QStringLiteral("DELETELOG") + t;
  if (name.size() <= 31) return name;
  // A name of the engine holds 31 characters: the table's start and a digest of the whole name.
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha1).toHex().left(7)).toUpper();
  // 9 + 14 + 1 + 7 makes 31 characters. Names of up to 22 characters stay whole; a longer one
  // keeps its first 14, and the digest tells apart tables that start alike.
  return QStringLiteral("DELETELOG") + t.left(31 - 9 - 8) + QLatin1Char('_') + digest;
}

void TTableAgVerify::VerificaVersione(db::Database& database) {
  QString text;
  {
    db::Query q(&database, &defaultTr(database));
    q.setSQL(QStringLiteral("select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'IMPOSTAZIONI'"));
    q.execute();
    if (q.next()) text = QString::fromUtf8(q.value(0).asBytes()).trimmed();
    q.close();
  }
  bool ok = false;
  const int version = text.toInt(&ok);
  // Without a row the text stays empty, which is no number either, and is reported as "assente".
  if (!ok)
    throw lm::Error(QStringLiteral("Versione delle impostazioni dell'agenda non leggibile (%1)")
                        .arg(text.isEmpty() ? QStringLiteral("assente") : text));
  if (version < kSyncSettingsVersion) AggiornaDB(database);
}

void TTableAgVerify::AggiornaDB(db::Database& database) {
  if (!database.tableExists(QStringLiteral("LOG_GOOGLE"), &defaultTr(database)))
    run(database, QStringLiteral("CREATE TABLE LOG_GOOGLE (ENTRYID VARCHAR(100) NOT NULL,AGENDA VARCHAR(40),DATA DATE,"
                                 "ORA TIME,STATUS SMALLINT DEFAULT 2,CONSTRAINT LOG_GOOGLE_PK PRIMARY KEY (ENTRYID));"));
  QStringList tables;
  {
    // Called only to start the transaction, since AgendaTables is given just the database.
    defaultTr(database);
    tables = AgendaTables(&database, true);
  }
  for (const QString& t : tables) {
    const QString name = t.trimmed().toUpper();
    if (agenda::AgendaTableIdentifier(name).isEmpty()) continue;  // never put into a statement
    if (!hasUserTrigger(database, name)) CreaTrigger(database, name);
  }
  // Firebird 3 refuses writes to RDB$RELATIONS: the description is set by a comment.
  run(database, QStringLiteral("COMMENT ON TABLE IMPOSTAZIONI IS '%1'").arg(kSyncSettingsVersion));
}

void TTableAgVerify::VerificaTrigger(db::Database& database, const QString& table) {
  if (!hasUserTrigger(database, table)) CreaTrigger(database, table);
}

void TTableAgVerify::CreaTrigger(db::Database& database, const QString& table) {
  const QString id = agenda::AgendaTableIdentifier(table);
  if (id.isEmpty()) throw lm::Error(agenda::BadAgendaTableMessage(table, table));
  const QString name = table.trimmed().toUpper();
  // An appointment without an event id is not logged; a NULL id fails the comparison too.
  // "Matching" overwrites the row of an id already logged, where a plain insert would break the
  // primary key.
  run(database, QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE DELETE POSITION 0 AS begin if (OLD.ENTRYID<>'') "
                               "then update or insert into LOG_GOOGLE (ENTRYID,DATA,ORA,AGENDA ) values (OLD.ENTRYID, "
                               "OLD.DATA, OLD.ORA,'%3') matching (ENTRYID);end")
                    .arg(TriggerName(name), id, name));
}

}  // namespace gcal

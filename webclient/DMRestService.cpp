/*
 * Keeps the database side of one retrieval: new messages go into WEBMSG, appointment answers into
 * the agenda databases, the reference time into WEBACCOUNT. Configuration work shares
 * IBTransaction1, which ConnectConfig starts on demand; AddMsg and SetReferenceTime leave their
 * writes pending there until NotyfyEvent or the destructor commits them. AddApp works apart from
 * it, with one connection and one transaction per agenda database. The flag addedmsg links AddMsg
 * to NotyfyEvent, so messages are added first and PR_WEBMSG runs afterwards.
 */
#include "DMRestService.h"

#include <QFile>
#include <QRegularExpression>
#include <QtDebug>

#include "DMWebClient.h"
#include "Folders.h"
#include "IniFile.h"
#include "RecordStudio.h"
#include "TableName.h"
#include "WebClientModule.h"
#include "WebClientUtils.h"
#include "dbNameUtils.h"

namespace {

bool configIniExists() { return QFile::exists(settings::programFolder() + QStringLiteral("/config.ini")); }

// A key another run stored meanwhile, or a row it holds: the row counts as stored.
bool alreadyStored(const db::Error& e) {
  // The transaction runs with nowait, so meeting another run's uncommitted row raises
  // lock_conflict or deadlock at once; without those two codes such a collision would reach the
  // caller as an error.
  static const int codes[] = {335544665 /* unique_key_violation */, 335544349 /* no_dup */,
                              335544345 /* lock_conflict */, 335544336 /* deadlock */};
  for (int c : codes)
    if (e.gdscode() == c) return true;
  return false;
}

QVariant dateOrNull(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(QMetaType(QMetaType::QDateTime)); }

}  // namespace

TDMRestSvr::TDMRestSvr() : IBTransaction1(&IBDBConfig), IBWEBACCOUNT(&IBDBConfig, &IBTransaction1) {
  IBDBConfig.setDefaultTransaction(&IBTransaction1);
  IBDBConfig.setSqlDialect(1);
  IBDBConfig.setLoginPrompt(false);
  IBTransaction1.setParams({"read_committed", "rec_version", "nowait"});
  IBTransaction1.setDefaultAction(db::TxAction::Rollback);
  IBWEBACCOUNT.setName(QStringLiteral("IBWEBACCOUNT"));
  IBWEBACCOUNT.setSelectSQL(QStringLiteral("select first 1 * from WEBACCOUNT"));
  // 1.
  if (!configIniExists()) return;
  // 2.
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("Database");
  IBDBConfig.setDatabaseName(BuildDatabaseName(ini->ReadString(section, QStringLiteral("host")),
                                               ini->ReadString(section, QStringLiteral("File"), QStringLiteral("CONFIG.GDB")),
                                               0));
  SetDatabaseParams(IBDBConfig, section, false);
  // 3. The library read the account at its load; an account stored since is read here.
  if (RecordStudio().LOGIN_STUDIO.isEmpty()) {
    // verificaconfig closes and reopens the connection and queue of the shared DMWClient module,
    // so the lock keeps other holders of CloudQueueLock out meanwhile.
    std::lock_guard<TCloudQueueLock> lock(CloudQueueLock());
    DMWClient().verificaconfig();
  }
  // 4.
  addedmsg = false;
}

// Commits pending writes, then closes. The configuration database has separate try blocks so its
// closes run even after a failed commit, and each agenda has its own so one failure does not stop
// the rest. An exception leaving a destructor would end the program.
TDMRestSvr::~TDMRestSvr() {
  try {
    if (IBTransaction1.inTransaction()) IBTransaction1.commit();
  } catch (...) {
  }
  try {
    IBWEBACCOUNT.close();
    IBDBConfig.close();
  } catch (...) {
  }
  for (Agenda& a : listDB) {
    try {
      if (a.tr->inTransaction()) a.tr->commit();
      a.db->close();
    } catch (...) {
    }
  }
}

void TDMRestSvr::ConnectConfig() {
  if (!IBDBConfig.connected()) IBDBConfig.open();
  IBTransaction1.startIfNeeded();
}

QDateTime TDMRestSvr::ReferenceTime() {
  ConnectConfig();
  IBWEBACCOUNT.close();
  IBWEBACCOUNT.open();
  QDateTime ref;
  if (!IBWEBACCOUNT.isEmpty() && !IBWEBACCOUNT.fieldByName(QStringLiteral("MSG_LAST_SYNCO")).isNull())
    ref = IBWEBACCOUNT.fieldByName(QStringLiteral("MSG_LAST_SYNCO")).asDateTime();
  IBWEBACCOUNT.close();
  return ref.isValid() ? ref : QDateTime(QDate::currentDate(), QTime(0, 0));
}

void TDMRestSvr::SetReferenceTime(const QDateTime& t0) {
  ConnectConfig();
  db::Query q(&IBDBConfig, &IBTransaction1);
  // With WEBACCOUNT empty the subselect yields null, ID = null matches no row, and the statement
  // ends without an error.
  q.setSQL(QStringLiteral("update WEBACCOUNT set MSG_LAST_SYNCO = :T where ID = (select first 1 ID from WEBACCOUNT)"));
  q.bind(QStringLiteral("T"), t0);
  q.execute();
}

bool TDMRestSvr::AddMsg(const json::Object& item, int tipo) {
  ConnectConfig();
  const json::Object m = item.O(QStringLiteral("Messaggio"));
  const json::Object p = item.O(QStringLiteral("Paziente"));
  const qint64 id = m.I(QStringLiteral("id"));
  {
    db::Query q(&IBDBConfig, &IBTransaction1);
    // The id alone is not the key: the same id may be stored once with tipo 0 and once with tipo
    // 1.
    q.setSQL(QStringLiteral("select count(*) from WEBMSG where ID_WEBMSG = :ID and TIPO = :TIPO"));
    q.bind(QStringLiteral("ID"), id);
    q.bind(QStringLiteral("TIPO"), tipo);
    if (q.scalar().toInt() > 0) return false;  // a known message is never updated
  }
  const QDateTime created = IsoToDateTime(m.S(QStringLiteral("created")));
  const QDateTime modified = IsoToDateTime(m.S(QStringLiteral("modified")));
  const QDateTime zero;
  // DATA takes the later of the two times: created 09:00 and modified 10:30 give 10:30. With only
  // one valid that one is used, and with neither dateOrNull binds NULL.
  const QDateTime data = (created.isValid() ? created : zero) >= (modified.isValid() ? modified : zero) || !modified.isValid()
                             ? created
                             : modified;
  const QString user = p.S(QStringLiteral("username"));
  const QString cognome = p.S(QStringLiteral("cognome"));
  db::Query q(&IBDBConfig, &IBTransaction1);
  q.setSQL(QStringLiteral("insert into WEBMSG (ID_WEBMSG, TIPO, CREATED, MODIFIED, DATA, TESTO, ID_WEB_PAZ, USERNAME, "
                          "PAZIENTE, LETTO) values (:ID, :TIPO, :CREATED, :MODIFIED, :DATA, :TESTO, :ID_WEB_PAZ, "
                          ":USERNAME, :PAZIENTE, :LETTO)"));
  q.bind(QStringLiteral("ID"), id);
  q.bind(QStringLiteral("TIPO"), tipo);
  q.bind(QStringLiteral("CREATED"), dateOrNull(created));
  q.bind(QStringLiteral("MODIFIED"), dateOrNull(modified));
  q.bind(QStringLiteral("DATA"), dateOrNull(data));
  q.bind(QStringLiteral("TESTO"), BrToLines(m.S(QStringLiteral("testo"))));
  q.bind(QStringLiteral("ID_WEB_PAZ"), p.S(QStringLiteral("id_web")));
  q.bind(QStringLiteral("USERNAME"), user);
  q.bind(QStringLiteral("PAZIENTE"), cognome.isEmpty() ? user : p.S(QStringLiteral("nome")) + QLatin1Char(' ') + cognome);
  q.bind(QStringLiteral("LETTO"), m.B(QStringLiteral("letto")) ? 1 : 0);
  try {
    q.execute();
  } catch (const db::Error& e) {
    // The count above cannot see a row another run has not committed yet, so the insert itself can
    // still collide; that ends as false and leaves addedmsg alone.
    if (alreadyStored(e)) return false;
    throw;
  }
  addedmsg = true;
  return true;
}

void TDMRestSvr::OpenAgendaDatabases() {
  if (agendasOpened || !configIniExists()) return;
  // Set before the attempts, so a database that does not open is not tried again by this object.
  agendasOpened = true;
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("Database Ag");
  const QString main = BuildDatabaseName(ini->ReadString(section, QStringLiteral("host")),
                                         ini->ReadString(section, QStringLiteral("File"), QStringLiteral("CONFIG.GDB")), 0);
  QStringList names{main};
  for (const QString& line : RecordStudio().objAg.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
    if (!line.trimmed().isEmpty()) names << line.trimmed();
  for (const QString& name : names) {
    Agenda a{std::make_unique<db::Database>(), nullptr};
    // The transaction keeps the address of the database object; moving the Agenda into listDB
    // moves only the unique_ptrs, so that address stays valid.
    a.tr = std::make_unique<db::Transaction>(a.db.get());
    a.db->setDefaultTransaction(a.tr.get());
    a.db->setSqlDialect(3);
    a.db->setLoginPrompt(false);
    a.tr->setParams({"read_committed", "rec_version", "nowait"});
    a.db->setDatabaseName(name);
    SetDatabaseParams(*a.db, section, false);
    try {
      a.db->open();
      const int dialect = a.db->info().sqlDialect;
      // A dialect 1 file lowers the 3 set above to 1, which AddApp relies on for its quoting; a
      // reported 0 changes nothing.
      if (dialect > 0 && dialect < a.db->sqlDialect()) a.db->setSqlDialect(dialect);
    } catch (const db::Error& e) {
      qWarning().noquote() << "Cloud: agenda non raggiungibile:" << name << e.message();
      continue;
    }
    listDB.push_back(std::move(a));
  }
}

void TDMRestSvr::AddApp(const json::Object& item) {
  OpenAgendaDatabases();
  const QString tabella = item.O(QStringLiteral("Agenda")).S(QStringLiteral("tabella"));
  const json::Object app = item.O(QStringLiteral("Appuntamento"));
  if (tabella.isEmpty()) return;
  // The name goes into the statement: only a plain identifier is taken.
  const QString table = db::CheckedTableName(tabella.toUpper());
  if (table.isEmpty()) {
    qWarning().noquote() << "Cloud: tabella dell'agenda non valida:" << tabella;
    return;
  }
  const QDateTime when = IsoToDateTime(app.S(QStringLiteral("data_notifica")));
  for (Agenda& a : listDB) {
    try {
      a.tr->startIfNeeded();
      if (!a.db->tableExists(table, a.tr.get())) continue;
      // Dialect 3 reads double quotes as an identifier, matched by exact case, hence the
      // upper-cased name; dialect 1 reads them as a string literal, so there the name goes in
      // bare.
      const QString quoted = a.db->sqlDialect() >= 3 ? QLatin1Char('"') + table + QLatin1Char('"') : table;
      db::Query q(a.db.get(), a.tr.get());
      q.setSQL(QStringLiteral("update ") + quoted +
               QStringLiteral(" set or_notifica = :data_notifica,cod_notifica = :stato where id_web = :id_web"));
      q.bind(QStringLiteral("data_notifica"), dateOrNull(when));
      q.bind(QStringLiteral("stato"), app.S(QStringLiteral("stato")));
      q.bind(QStringLiteral("id_web"), app.S(QStringLiteral("id_web")));
      q.execute();
      // Each database commits alone, so a later one that fails does not undo the answers already
      // written.
      a.tr->commitRetaining();
    } catch (const db::Error& e) {
      qWarning().noquote() << "Cloud: risposta all'appuntamento non scritta:" << e.message();
      try {
        a.tr->rollbackRetaining();
      } catch (...) {
      }
    }
  }
}

void TDMRestSvr::NotyfyEvent(bool force) {
  ConnectConfig();
  if (force || addedmsg) {
    db::Query q(&IBDBConfig, &IBTransaction1);
    q.setSQL(QStringLiteral("execute procedure PR_WEBMSG"));
    q.execute();
    // This also commits what AddMsg and SetReferenceTime left in the same transaction. When
    // neither force nor addedmsg is set, those writes stay pending.
    IBTransaction1.commitRetaining();
  }
  // After an exception above this line is not reached: the flag stays set and the next call tries
  // again.
  addedmsg = false;
}

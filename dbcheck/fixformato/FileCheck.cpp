/*
 * Runs the two database checks on the object's single connection and builds the list of active
 * patient files on a separate one. A check closes whatever was open, points the connection at the
 * chosen file, opens it and looks for the marker table before the upgrade code is called. Refusals
 * come back as an outcome before that call, while database failures leave as exceptions. The
 * marker is read in one transaction and the upgrade is handed a newly started one.
 */
#include "FileCheck.h"

#include <QDebug>

#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "PatientUpgrade.h"
#include "dbNameUtils.h"

namespace fixformato {

namespace {

const QString kDone = QStringLiteral("Operazione terminata con successo");

// Closes the connection when the check ends, however it ends; closing commits
// what the upgrade left open.
struct CloseAtEnd {
  std::function<void()> close;
  ~CloseAtEnd() { close(); }
};

}  // namespace

TFileCheck::TFileCheck() : m_db(std::make_unique<db::Database>()) {
  m_db->setLoginPrompt(false);
  m_db->setSqlDialect(1);
  m_db->setParams({QStringLiteral("user_name=sysdba"), QStringLiteral("password=") + QString::fromLatin1(kDefaultDbPassword)});
}

TFileCheck::~TFileCheck() { Disconnect(); }

// Runs from the destructor and from CloseAtEnd, possibly while another exception is unwinding,
// where a second one would end the program. A failed close is therefore logged and not thrown.
void TFileCheck::Disconnect() noexcept {
  try {
    if (m_db->connected()) m_db->close();
  } catch (const std::exception& e) {
    // A connection lost under the check: nothing left to commit or close.
    qWarning().noquote() << QStringLiteral("Chiusura della connessione non riuscita:") << e.what();
  }
}

QString TFileCheck::UseConfigDatabase() {
  SetupConfigDatabase(*m_db);
  return m_db->databaseName();
}

CheckOutcome TFileCheck::CheckPatientFile(const QString& name, int chosenStart,
                                          const std::function<void(int)>& upgradeStarts) {
  if (name.trimmed().isEmpty()) return {CheckOutcome::Refused, QStringLiteral("Scegliere un file pazienti")};
  // connection() hands the connection out, so it may still be open on another database when a
  // check begins.
  Disconnect();
  m_db->setDatabaseName(name);
  // Set before open(), so each later return or throw passes through it; Disconnect() tests
  // connected(), which makes it harmless after a failed open.
  CloseAtEnd closing{[this] { Disconnect(); }};
  m_db->open();

  // This connection is one of the attachments.
  if (m_db->info().attachmentCount > 1)
    return {CheckOutcome::Refused, QStringLiteral("Il file risulta in uso. Chiudere i client e riprovare.")};

  db::Transaction* tr = m_db->defaultTransaction();
  tr->startIfNeeded();
  {
    // The inner block destroys the query before its transaction is committed.
    db::Query q(m_db.get(), tr);
    q.setSQL(QStringLiteral("SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 and "
                            "RDB$RELATION_NAME = 'ANAGRAFICA'"));
    if (q.scalar().toString().trimmed() != QLatin1String("ANAGRAFICA"))
      return {CheckOutcome::Refused, QStringLiteral("il file non è un file pazienti")};
  }
  tr->commit();
  tr->start();

  dbcheck::PatientUpgradeOptions options;
  options.chosenStart = chosenStart;
  bool started = false;
  // Called by the upgrade with a step number; `started` lets only the first call through. A first
  // step of 121 reports start version 120. If the upgrade reports no step, upgradeStarts is not
  // called.
  options.progress = [&](int step) {
    if (started) return;
    started = true;
    if (upgradeStarts) upgradeStarts(step - 1);
  };
  dbcheck::UpgradePatientFile(m_db.get(), tr, options);
  return {CheckOutcome::Done, kDone};
}

CheckOutcome TFileCheck::CheckConfigFile(const QString& name, const QString& startVersion) {
  if (name.trimmed().isEmpty()) return {CheckOutcome::Refused, QStringLiteral("Scegliere il file configurazione")};
  Disconnect();
  SetupConfigDatabase(*m_db);
  // Must follow SetupConfigDatabase, which also sets a database name: its login is kept, its name
  // is replaced by the chosen file.
  m_db->setDatabaseName(name);
  CloseAtEnd closing{[this] { Disconnect(); }};
  // Other programs may use the configuration database meanwhile: no in-use test.
  m_db->open();

  db::Transaction* tr = m_db->defaultTransaction();
  tr->startIfNeeded();
  if (!dbcheck::IsConfigDatabase(*m_db, tr))
    return {CheckOutcome::Refused, QStringLiteral("il file non è un file di configurazione")};
  tr->commit();
  tr->start();

  const dbcheck::ConfigUpgradeResult r = dbcheck::UpgradeConfigDatabase(*m_db, tr, startVersion);
  // A newer file, or a version that is no number, is left alone: say so
  // rather than report a success.
  if (!r.message.isEmpty()) return {CheckOutcome::Notice, r.message};
  return {CheckOutcome::Done, kDone};
}

QStringList ActivePatientFiles() {
  db::Database cfg;
  cfg.setSqlDialect(1);
  SetupConfigDatabase(cfg);
  cfg.open();
  QStringList out;
  {
    // A read-only transaction that does not wait on locks. The block ends it, and the query,
    // before cfg is closed.
    db::Transaction tr(&cfg);
    tr.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                  QStringLiteral("read")});
    db::Query q(&cfg, &tr);
    q.setSQL(QStringLiteral("SELECT  DB.HOST, DB.PROTOCOLLO, DB.FILEDB, DB.FINACTIVE\nFROM  DB where DB.FINACTIVE = 0"));
    q.execute();
    while (q.next())
      out << BuildDatabaseName(q.value(QStringLiteral("HOST")).asString().trimmed(),
                               q.value(QStringLiteral("FILEDB")).asString().trimmed(),
                               q.value(QStringLiteral("PROTOCOLLO")).asInteger());
    q.close();
    tr.commit();
  }
  cfg.close();
  return out;
}

}  // namespace fixformato

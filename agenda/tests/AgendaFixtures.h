#pragma once
// Agenda databases for the tests of the appointment book's data module: the
// database the settings dialog makes (CreateAuxDatabase) with two agenda
// tables, the same brought back to an older schema version, and one at a later
// version; a program folder of the test's own with its config.ini; helpers to
// run SQL on a file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "DM1.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "PatientFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

namespace agtest {

inline QString user() { return dbcheck::fixtureUser(); }
inline QString password() { return dbcheck::fixturePassword(); }

// The build's program folder (the tests' own may be elsewhere meanwhile).
inline QString binFolder() { return QCoreApplication::applicationDirPath(); }

// CreateAuxDatabase reads its script from the program folder.
inline void createAgendaDb(db::Database& d, db::Transaction& tr, const QString& p) {
  const QString was = settings::programFolder();
  settings::setProgramFolder(binFolder());
  try {
    CreateAuxDatabase(d, tr, ndbAgenda, p, user(), password());
  } catch (...) {
    settings::setProgramFolder(was);
    throw;
  }
  settings::setProgramFolder(was);
}

inline QString fingerprint() {
  const QDir bin(binFolder());
  return lmtest::filesFingerprint({bin.filePath("newGdbAgenda.txt"), bin.filePath("liblmadmin.so")});
}

inline std::unique_ptr<db::Database> open(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + user(), "password=" + password()});
  d->setSqlDialect(3);
  d->open();
  return d;
}

// Runs statements one by one, each committed.
inline void exec(const QString& path, const QStringList& statements) {
  auto d = open(path);
  for (const QString& s : statements) {
    db::Transaction tr(d.get());
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL(s);
    q.execute();
    tr.commit();
  }
}

inline QVariant scalar(const QString& path, const QString& sql) {
  auto d = open(path);
  db::Transaction tr(d.get());
  tr.start();
  db::Query q(d.get(), &tr);
  q.setSQL(sql);
  const QVariant v = q.scalar();
  tr.commit();
  return v;
}

inline QString version(const QString& path) {
  return QString::fromUtf8(
             scalar(path, "select rdb$description from rdb$relations where rdb$relation_name = 'IMPOSTAZIONI'")
                 .toByteArray())
      .trimmed();
}

inline QString dump(const QString& path) {
  auto d = open(path);
  return db::metadataDump(d.get());
}

inline QString settingsText(const QStringList& lines) { return lines.join("\r\n") + "\r\n"; }

// A fresh agenda database as the settings dialog makes it, with agendas ROSSI and BIANCHI.
inline QString newAgendaDb() {
  return lmtest::cachedDatabase("agenda-109", fingerprint(), [](const QString& p) {
    db::Database d;
    db::Transaction tr(&d);
    createAgendaDb(d, tr, p);
    exec(p, {agenda::CreateAgendaTableSql("ROSSI"), agenda::CreateAgendaTableSql("BIANCHI")});
  });
}

// The columns the steps up to `version` had added to an agenda table.
inline QString oldAgendaTable(const QString& name, int version) {
  QString sql = "CREATE TABLE " + name +
                " (DATA DATE NOT NULL, ORA TIME NOT NULL, APPUNT VARCHAR(40) NOT NULL, COLORE INTEGER, TEMPO SMALLINT, "
                "NOTE BLOB SUB_TYPE TEXT SEGMENT SIZE 80, BADGE VARCHAR(15), STATO CHAR(1), P SMALLINT";
  if (version >= 101) sql += ", OP CHAR(2)";
  if (version >= 102) sql += ", OR_ARRIVO TIME, OR_SERVITO TIME, BLINK CHAR(1)";
  if (version >= 103) sql += ", LastModificationTime TIMESTAMP, ENTRYID VARCHAR(100)";
  return sql + ", PRIMARY KEY (DATA, ORA))";
}

// The fresh database brought back to the schema of `version` (0: no version
// written yet); 110 is the later version of the calendar connector.
inline QString oldAgendaDb(int version) {
  return lmtest::cachedDatabase(QString("agenda-old-%1").arg(version), fingerprint(), [version](const QString& p) {
    db::Database d;
    db::Transaction tr(&d);
    createAgendaDb(d, tr, p);
    QStringList s;
    if (version == 110) {
      s << agenda::CreateAgendaTableSql("ROSSI") << agenda::CreateAgendaTableSql("BIANCHI")
        << "CREATE TABLE LOG_GOOGLE (ID INTEGER, TESTO VARCHAR(100))" << "COMMENT ON TABLE IMPOSTAZIONI IS '110'";
      exec(p, s);
      return;
    }
    if (version < 108) s << "DROP TABLE GEST_ATTIVITA" << "DROP GENERATOR GEST_ATTIVITA_GEN";
    if (version < 104) s << "DROP TABLE GEST_ATTESA" << "DROP GENERATOR GEST_ATTESA_GEN";
    if (version >= 104 && version < 108) {
      QString t = "CREATE TABLE GEST_ATTESA (ID INTEGER NOT NULL, APPUNT VARCHAR(40) NOT NULL, NOTE VARCHAR(60), "
                  "BADGE VARCHAR(15)";
      if (version >= 105) t += ", DATA TIMESTAMP, PRIORITY SMALLINT default 0";
      if (version >= 106) t += ", COLORE INTEGER";
      s << "DROP TABLE GEST_ATTESA" << t + ", CONSTRAINT GEST_ATTESA_PK PRIMARY KEY (ID))";
    }
    s << oldAgendaTable("ROSSI", version) << oldAgendaTable("BIANCHI", version);
    s << (version == 0 ? QString("COMMENT ON TABLE IMPOSTAZIONI IS NULL")
                       : QString("COMMENT ON TABLE IMPOSTAZIONI IS '%1'").arg(version));
    exec(p, s);
  });
}

// A program folder of the test's own (config.ini, per-user files, registry),
// put back when the test ends.
class ProgramFolder {
public:
  ProgramFolder() : m_bin(settings::programFolder()) {
    settings::setProgramFolder(m_dir.path());
    settings::setUserConfigFolder(m_dir.file("user"));
  }
  ~ProgramFolder() {
    settings::setProgramFolder(m_bin);
    settings::setUserConfigFolder(QString());
  }
  QString path() const { return m_dir.path(); }
  QString file(const QString& n) const { return m_dir.file(n); }
  settings::IniFile config() const { return settings::IniFile(m_dir.file("config.ini")); }
  // [Database Ag] on an agenda database, [Database] on a configuration database (optional).
  void setAgenda(const QString& agendaDb, const QString& configDb = QString()) const {
    auto ini = config();
    ini.WriteString("Database Ag", "File", agendaDb);
    ini.WriteString("Database Ag", "user", user());
    ini.WriteString("Database Ag", "pwd", password());
    ini.WriteString("Database", "File", configDb.isEmpty() ? m_dir.file("nessuno.fdb") : configDb);
    ini.WriteString("Database", "User", user());
    ini.WriteString("Database", "pwd", password());
  }
  QString bin() const { return m_bin; }

private:
  lmtest::TempDir m_dir;
  QString m_bin;
};

// Writes the general settings row of an agenda database (and optional view rows).
inline void writeSettings(const QString& path, const QString& text, const QList<QPair<QString, QString>>& views = {}) {
  auto d = open(path);
  db::Transaction tr(d.get());
  tr.start();
  db::Query del(d.get(), &tr);
  del.setSQL("delete from IMPOSTAZIONI");
  del.execute();
  QList<QPair<QString, QString>> rows{{"Generale", text}};
  rows += views;
  for (const auto& r : rows) {
    db::Query q(d.get(), &tr);
    q.setSQL("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values (:V, :I)");
    q.bind("V", r.first);
    q.bind("I", r.second);
    q.execute();
  }
  tr.commit();
}

// Two agendas of the fresh database, no groups.
inline QString twoAgendas(int interval = 30) {
  return settingsText({"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI", "[Orari]", "Ora Iniziale=09.00",
                       "Ora Finale=12.00", QString("Intervallo=%1").arg(interval), "[Medico]", "AB=Rossi"});
}

// A data module of its own on a fresh agenda database with this settings text;
// with cloud, the practice's cloud link is on and what it is handed is kept.
struct DmBook {
  ProgramFolder folder;
  ui::ScriptedPrompter prompter;
  std::unique_ptr<TDM1> dm;
  QList<TAppCloud> sent;
  QString file;
};
inline std::unique_ptr<DmBook> openDm(const QString& text, bool cloud) {
  auto b = std::make_unique<DmBook>();
  b->file = newAgendaDb();
  writeSettings(b->file, text);
  b->prompter.setAcknowledgeBoxes(true);
  b->dm = std::make_unique<TDM1>();
  TDM1& dm = *b->dm;
  dm.iniF = std::make_unique<settings::IniFile>(b->folder.file("config.ini"));
  dm.SetParamDatabase(0, false, false, b->file, "", user(), password(), "", "");
  dm.isAreaOnLine = dm.strSincroWebApp = cloud;
  dm.cloudHandOver = [p = b.get()](const TAppCloud& a) { p->sent << a; };
  dm.SetImpostazioni(true);
  return b;
}

}  // namespace agtest

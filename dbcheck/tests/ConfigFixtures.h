#pragma once
// Configuration databases for the tests: a new one at the current version and
// old ones made from the oldest form plus the steps up to a version, each built
// once per run; plus a dump of metadata and rows to compare two databases.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStringList>
#include <functional>

#include "ConfigSchema.h"
#include "ConfigUpgrade.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "InciDatabase.h"
#include "KeptConnection.h"

namespace cfgtest {

inline QString scriptsFingerprint() {
  QStringList files;
  const QDir bin(settings::programFolder());
  for (const QString& n : dbcheck::ConfigNewDatabaseScripts() + dbcheck::ConfigOldestDatabaseScripts())
    files << bin.filePath(n);
  // The engine is part of what an old file becomes.
  files << bin.filePath("liblmdbcheck.so");
  return lmtest::filesFingerprint(files);
}

// A new configuration database at the current version.
inline QString newDatabase() {
  return lmtest::cachedDatabase(
      "config-new", scriptsFingerprint(), [](db::Database& db) { dbcheck::BuildConfigSchema(db); }, 1, 4096);
}

// The oldest form brought up to `version` (0: left without version).
inline QString oldDatabase(int version) {
  return lmtest::cachedDatabase(
      QString("config-old-%1").arg(version), scriptsFingerprint(),
      [version](db::Database& db) {
        dbcheck::BuildOldestConfigSchema(db);
        if (version == 0) return;
        dbcheck::ConfigUpgradeOptions o;
        o.targetVersion = version;
        dbcheck::UpgradeConfigDatabase(db, nullptr, QString(), o);
      },
      1, 4096);
}

// The ingredient database the start-up makes beside a local configuration
// database where it is missing (dbcheck::EnsureInciDatabase: a new file and its
// script, about a second of engine work), made once per run by that same call.
inline QString inciDatabase() {
  const QDir bin(settings::programFolder());
  QStringList files;
  for (const QString& n : dbcheck::InciDatabaseScripts()) files << bin.filePath(n);
  files << bin.filePath("liblmdbcheck.so");
  return lmtest::cachedDatabase("inci", lmtest::filesFingerprint(files), [](const QString& path) {
    QTemporaryDir dir(QFileInfo(path).absolutePath() + "/inci-XXXXXX");
    if (!dir.isValid() || !dbcheck::EnsureInciDatabase(dir.filePath("CONFIG.GDB")) ||
        !QFile::rename(dir.filePath("inci.gdb"), path))
      throw db::Error(QString("Database degli ingredienti non preparato: %1").arg(path));
  });
}

// Puts a copy of inciDatabase() beside the configuration database at configPath,
// as a program started there before would have left it: a test whose program
// starts on that folder then spends no second making it. Tests of the making
// itself leave the folder without it.
inline void placeInciBeside(const QString& configPath) {
  const QString inci = QFileInfo(configPath).absoluteDir().filePath("inci.gdb");
  if (QFileInfo::exists(inci)) return;
  if (!QFile::copy(inciDatabase(), inci)) throw db::Error(QString("Impossibile copiare %1").arg(inci));
  QFile::setPermissions(inci, QFile::ReadOwner | QFile::WriteOwner);
}

// The rows of a query, cells joined by '|' ("<null>" for a null).
inline QStringList rowsOf(db::Database& d, db::Transaction& tr, const QString& sql) {
  QStringList out;
  db::Query q(&d, &tr);
  q.setSQL(sql);
  q.execute();
  while (q.next()) {
    QStringList cells;
    for (int i = 0; i < q.columnCount(); ++i) cells << (q.value(i).isNull() ? "<null>" : q.value(i).asString().trimmed());
    out << cells.join('|');
  }
  q.close();
  return out;
}

// An open connection with its own default transaction.
struct Conn {
  db::Database db;
  db::Transaction tr;
  explicit Conn(const QString& path, int dialect = 1) {
    db.setDatabaseName(path);
    db.setSqlDialect(dialect);
    db.setParams({"user_name=SYSDBA", "password=x"});
    db.open();
    tr.setDatabase(&db);
    db.setDefaultTransaction(&tr);
  }
  ~Conn() {
    if (tr.inTransaction()) tr.commit();
    db.close();
  }
  void exec(const QString& sql) {
    db::Query q(&db, &tr);
    q.setSQL(sql);
    q.execute();
    q.close();
    tr.commitRetaining();
  }
  QVariant scalar(const QString& sql) {
    db::Query q(&db, &tr);
    q.setSQL(sql);
    return q.scalar();
  }
  QStringList rows(const QString& sql) { return rowsOf(db, tr, sql); }
  QString version() { return dbcheck::ReadConfigVersion(db, &tr); }
};

// A test's configuration database through one connection kept for the test
// (lmtest::KeptConnection): each call committed on its own, each read in a
// transaction of its own, so it sees what the program committed, as another
// workstation would. Not for tests of the invoice numbering: its gap rule sees
// every other attachment to the database.
class KeptConfig : public lmtest::KeptConnection {
public:
  explicit KeptConfig(std::function<QString()> path)
      : KeptConnection([path] {
          auto d = std::make_unique<db::Database>();
          d->setDatabaseName(path());
          d->setSqlDialect(1);
          d->setParams({"user_name=SYSDBA", "password=x"});
          d->open();
          return d;
        }) {}
  void exec(const QString& sql) {
    run([&](db::Database& d) {
      db::Query q(&d, d.defaultTransaction());
      q.setSQL(sql);
      q.execute();
      q.close();
    });
  }
  QStringList rows(const QString& sql) {
    return run([&](db::Database& d) { return rowsOf(d, *d.defaultTransaction(), sql); });
  }
  QVariant scalar(const QString& sql) {
    return run([&](db::Database& d) {
      db::Query q(&d, d.defaultTransaction());
      q.setSQL(sql);
      return q.scalar();
    });
  }
};

// Metadata that two schemas must share: tables with their columns in order and
// types, keys and indexes, domains, generators, procedures and triggers. Names
// the engine makes up itself (INTEG_n, RDB$n) are left out.
inline QStringList metadataDump(Conn& c) {
  QStringList out;
  out << c.rows(
      "select r.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_LENGTH, "
      "f.RDB$FIELD_SCALE, f.RDB$CHARACTER_LENGTH, coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
      "cast(coalesce(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) as varchar(200)), "
      "case when rf.RDB$FIELD_SOURCE starting 'RDB$' then '' else rf.RDB$FIELD_SOURCE end "
      "from RDB$RELATIONS r join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
      "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where r.RDB$SYSTEM_FLAG = 0 "
      "order by r.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION");
  out << c.rows(
      "select i.RDB$RELATION_NAME, case when i.RDB$INDEX_NAME starting 'RDB$' then rc.RDB$CONSTRAINT_NAME "
      "else i.RDB$INDEX_NAME end, rc.RDB$CONSTRAINT_TYPE, i.RDB$UNIQUE_FLAG, i.RDB$FOREIGN_KEY, s.RDB$FIELD_NAME, "
      "s.RDB$FIELD_POSITION from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
      "left join RDB$RELATION_CONSTRAINTS rc on rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
      "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 2, 7");
  out << c.rows(
      "select RDB$CONSTRAINT_NAME, RDB$UPDATE_RULE, RDB$DELETE_RULE from RDB$REF_CONSTRAINTS order by 1");
  out << c.rows(
      "select RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_LENGTH, cast(RDB$VALIDATION_SOURCE as varchar(200)) "
      "from RDB$FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$FIELD_NAME not starting 'RDB$' order by 1");
  out << c.rows("select RDB$GENERATOR_NAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1");
  out << c.rows(
      "select RDB$PROCEDURE_NAME, cast(RDB$PROCEDURE_SOURCE as varchar(2000)) from RDB$PROCEDURES "
      "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1");
  out << c.rows(
      "select RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, "
      "cast(RDB$TRIGGER_SOURCE as varchar(2000)) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
      "and RDB$TRIGGER_NAME not starting 'CHECK_' order by 1");
  return out;
}

// Every row of every user table, in key order.
inline QStringList dataDump(Conn& c) {
  QStringList out;
  for (const QString& t : c.rows("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 "
                                 "and RDB$VIEW_BLR is null order by 1")) {
    out << "== " + t;
    QStringList rows = c.rows("select * from " + t);
    rows.sort();
    out << rows;
  }
  return out;
}

inline void copyBinFile(const QString& name, const QString& toFolder) {
  QFile::copy(QDir(settings::programFolder()).filePath(name), QDir(toFolder).filePath(name));
}

}  // namespace cfgtest

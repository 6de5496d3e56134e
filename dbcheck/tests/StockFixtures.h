#pragma once
// Stock databases for the tests: the base schema (version 100) and the base
// brought up to each later version, each built once per run.
#include <QDir>
#include <QStringList>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "StockSchema.h"

namespace stocktest {

inline QString scriptsFingerprint() {
  const QDir bin(settings::programFolder());
  QStringList files;
  for (const QString& n : dbcheck::StockNewDatabaseScripts()) files << bin.filePath(n);
  files << bin.filePath("liblmdbcheck.so");
  return lmtest::filesFingerprint(files);
}

// The base schema brought up to `version` (100: as made).
inline QString database(int version = dbcheck::StockCurrentVersion) {
  return lmtest::cachedDatabase(QString("stock-%1").arg(version), scriptsFingerprint(), [version](const QString& path) {
    db::Database db;
    dbcheck::CreateStockDatabaseFile(db, path);
    dbcheck::BuildStockSchema(db);
    if (version > dbcheck::StockBaseVersion) {
      db::Transaction tr(&db);
      const auto r = dbcheck::UpgradeStockDatabase(db, tr, version);
      if (!r.ok()) throw std::runtime_error(r.error.toStdString());
      tr.commit();
    }
    db.close();
  });
}

// An open dialect-3 connection with its own default transaction.
struct Conn {
  db::Database db;
  db::Transaction tr;
  explicit Conn(const QString& path) {
    db.setDatabaseName(path);
    db.setSqlDialect(3);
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
  QStringList rows(const QString& sql) {
    QStringList out;
    db::Query q(&db, &tr);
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
  QString version() { return dbcheck::ReadStockVersion(db, tr); }
};

}  // namespace stocktest

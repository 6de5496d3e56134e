#pragma once
// Stock databases for the tests: the base schema (version 100) and the base
// brought up to each later version, each built once per run.
#include <QDir>
#include <QStringList>

#include "ConfigFixtures.h"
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
struct Conn : cfgtest::Conn {
  explicit Conn(const QString& path) : cfgtest::Conn(path, 3) {}
  QString version() { return dbcheck::ReadStockVersion(db, tr); }
};

}  // namespace stocktest

#pragma once
// A configuration database at the current schema for the operator tests: built once
// from the schema scripts, copied for every test, opened with a transaction.
#include <QDir>
#include <memory>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "TestSupport.h"

namespace optest {

inline QStringList configScripts() {
  // The schema scripts lie beside the program (copied there by the build).
  const QDir dir(settings::programFolder());
  return {dir.filePath("newConfig.txt"), dir.filePath("newConfigCommon.txt"), dir.filePath("newConfigSeed.txt")};
}

// extra runs once on the cached database (rows every test of a file shares); change
// rowsVersion when it changes.
inline QString configDatabase(const QString& key, const QString& rowsVersion,
                              const std::function<void(db::Database&)>& extra = {}) {
  return lmtest::cachedDatabase(
      key, lmtest::filesFingerprint(configScripts()) + "-" + rowsVersion,
      [&](db::Database& d) {
        db::Transaction tr(&d);
        db::ScriptRunner runner(&d, &tr);
        for (const QString& s : configScripts()) {
          runner.loadFromFile(s);
          runner.execute();
          runner.clear();
          if (tr.inTransaction()) tr.commit();
        }
        if (extra) {
          extra(d);
          if (d.defaultTransaction()->inTransaction()) d.defaultTransaction()->commit();
        }
      },
      1, 4096);
}

struct ConfigDb {
  explicit ConfigDb(const QString& path) {
    db.setDatabaseName(path);
    db.open();
    tr = std::make_unique<db::Transaction>(&db);
  }
  ~ConfigDb() {
    if (tr->inTransaction()) tr->commit();
  }
  void exec(const QString& sql, const QVariantMap& binds = {}) {
    db::Query q(&db, tr.get());
    q.setSQL(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    tr->commitRetaining();
  }
  QVariant scalar(const QString& sql, const QVariantMap& binds = {}) {
    db::Query q(&db, tr.get());
    q.setSQL(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bind(it.key(), it.value());
    return q.scalar();
  }
  db::Database db;
  std::unique_ptr<db::Transaction> tr;
};

}  // namespace optest

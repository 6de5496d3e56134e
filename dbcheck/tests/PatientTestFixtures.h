#pragma once
// Patient data files for the tests: a new file at the current version and old
// ones (our base at 100 plus the steps up to a version), each built once per
// test run across the test processes and handed out as fresh copies; plus small
// helpers to open them and run SQL.
#include <QDir>
#include <QFile>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "KeptConnection.h"
#include "KeptFile.h"
#include "PatientFixture.h"
#include "PatientSchema.h"
#include "PatientUpgrade.h"
#include "dbNameUtils.h"

namespace pattest {

inline QString scripts() { return settings::programFolder(); }

// What a fixture file is made of: the script files and the engine (base schema
// at 100 and the steps live in the library).
inline QString fingerprint() {
  const QDir bin(scripts());
  QStringList files;
  for (const QString& n : PatientDatabaseScripts() + QStringList{"AggFile102.txt", "liblmdbcheck.so"})
    files << bin.filePath(n);
  return lmtest::filesFingerprint(files);
}

// A fresh copy of a new file at the current version.
inline QString newFile() {
  return lmtest::cachedDatabase("patient-new", fingerprint(), [](const QString& p) {
    dbcheck::CreatePatientFile(p, dbcheck::fixtureUser(), dbcheck::fixturePassword(), scripts());
  });
}

// A fresh copy of an old file at `version` (100..151).
inline QString fileAt(int version) {
  return lmtest::cachedDatabase(QString("patient-v%1").arg(version), fingerprint(), [version](const QString& p) {
    if (version == 100)
      dbcheck::CreatePatientFileAt100(p, scripts());
    else
      dbcheck::CreatePatientFileAtVersion(p, version, scripts());
  });
}

// Opens a fixture copy as the programs do (dialect 1).
inline std::unique_ptr<db::Database> open(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  d->setSqlDialect(1);
  d->open();
  return d;
}

// Runs a statement in the default transaction (left open) and hands it to `use`.
inline void run(db::Database* d, const QString& sql, const std::function<void(db::Query&)>& use) {
  db::Transaction* tr = d->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(d, tr);
  q.setSQL(sql);
  q.execute();
  use(q);
  q.close();
}

inline void exec(db::Database* d, const QString& sql) {
  run(d, sql, [](db::Query&) {});
}

// Rows of a query, columns joined by '|'.
inline QStringList rows(db::Database* d, const QString& sql) {
  QStringList out;
  run(d, sql, [&](db::Query& q) {
    while (q.next()) {
      QStringList cols;
      for (int i = 0; i < q.columnCount(); ++i) cols << q.value(i).asString().trimmed();
      out << cols.join('|');
    }
  });
  return out;
}

// A test's patient file through one connection kept for the test
// (lmtest::KeptConnection): each statement committed on its own, each read in a
// transaction of its own.
class KeptFile : public lmtest::KeptConnection {
public:
  explicit KeptFile(std::function<QString()> path) : KeptConnection([path] { return open(path()); }) {}
  void exec(const QString& sql) {
    run([&](db::Database& d) { pattest::exec(&d, sql); });
  }
  QStringList rows(const QString& sql) {
    return run([&](db::Database& d) { return pattest::rows(&d, sql); });
  }
};

// Runs a statement and commits it (DDL that later statements use).
inline void execCommitted(db::Database* d, const QString& sql) {
  exec(d, sql);
  d->defaultTransaction()->commitRetaining();
}

// A fresh copy of a new file holding what `statements` write (run in order,
// then committed), with each named generator set to its value.
inline QString newFileWith(const QStringList& statements, const QList<QPair<QString, qint64>>& generators = {}) {
  const QString f = newFile();
  auto d = open(f);
  for (const QString& sql : statements) exec(d.get(), sql);
  for (const auto& [name, value] : generators) db::setGenerator(d.get(), d->defaultTransaction(), name, value);
  d->defaultTransaction()->commit();
  return f;
}

inline QString version(db::Database* d) { return dbcheck::readPatientFileVersion(d, d->defaultTransaction()); }

// Benchmark data files kept between runs: <dir>/file<i>.gdb for i < count, each made
// once from a new patient file by fill(connection, i) (lmtest::keptFile: on a copy
// renamed when complete, one program building while others wait), then all opened.
inline std::vector<std::unique_ptr<db::Database>> cachedFiles(const QString& dir, int count,
                                                              const std::function<void(std::unique_ptr<db::Database>&, int)>& fill) {
  std::vector<std::unique_ptr<db::Database>> files;
  for (int i = 0; i < count; ++i) {
    const QString path = lmtest::keptFile(dir + QStringLiteral("/file%1.gdb").arg(i), [&](const QString& part) {
      if (!QFile::copy(newFile(), part)) throw db::Error("copia del file di prova non riuscita: " + part);
      auto d = open(part);
      {
        // Hundreds of thousands of rows: written without forced writes, synced once at the end.
        db::ForcedWritesOff fast(*d);
        fill(d, i);
        if (d->defaultTransaction()->inTransaction()) d->defaultTransaction()->commit();
        fast.restore();
      }
      d->close();
    });
    files.push_back(open(path));
  }
  return files;
}

// Reads every row of an executed statement, touching each value (the bare work a
// benchmark sets a screen against), and closes it; the count of non-null values.
inline qint64 drain(db::Query& q) {
  qint64 sink = 0;
  while (q.next())
    for (int i = 0; i < q.columnCount(); ++i) sink += q.variant(i).isNull() ? 0 : 1;
  q.close();
  return sink;
}

// The connections of cachedFiles as the loads take them.
inline std::vector<db::Database*> plainFiles(const std::vector<std::unique_ptr<db::Database>>& files) {
  std::vector<db::Database*> f;
  for (const auto& d : files) f.push_back(d.get());
  return f;
}

}  // namespace pattest

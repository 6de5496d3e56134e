#pragma once
// What the programs of this folder share: the benchmark main(), opening a
// fixture file, a file built once per run and copied for each iteration, and
// the raw engine work an upgrade is held against: a backup and a restore of the
// same file through the service manager (what gbak does).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "FbDatabase.h"
#include "KeptFile.h"
#include "PatientFixture.h"

namespace lmbench {

// main() of a benchmark program: the registered benchmarks inside a Qt application.
// Run them interleaved and repeated on a shared machine, e.g.
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
inline int runBenchmarks(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Opens a patient data file made by the fixture code (dialect 1, fixture login).
inline void openPatientFile(db::Database& d, const QString& path) {
  d.setDatabaseName(path);
  d.setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  d.setSqlDialect(1);
  d.open();
}

// A file built by `build` (given the path to create) and handed out as fresh
// copies in `dir`: built once per run, or, with a name, once in the temporary
// folder under that name and kept for the later runs (a name tells the file's
// content apart: its sizes and a version; lmtest::keptFile).
class Template {
public:
  explicit Template(std::function<void(const QString&)> build, QString kept = {})
      : m_build(std::move(build)), m_kept(std::move(kept)) {}
  QString path() {
    if (!m_kept.isEmpty()) return lmtest::keptFile(QDir(QDir::tempPath()).filePath(m_kept), m_build);
    if (!m_dir) {
      m_dir = std::make_unique<QTemporaryDir>();
      m_build(m_dir->filePath("template.fdb"));
    }
    return m_dir->filePath("template.fdb");
  }
  QString copyInto(const QTemporaryDir& dir, const QString& name) {
    const QString to = dir.filePath(name);
    if (!QFile::copy(path(), to)) throw db::Error("copia del file di prova non riuscita: " + to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
  }

private:
  std::function<void(const QString&)> m_build;
  QString m_kept;
  std::unique_ptr<QTemporaryDir> m_dir;
};

// Times a backup of the template and a restore of it into a new file.
inline void backupAndRestore(benchmark::State& state, Template& file) {
  const QString source = file.path();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    state.ResumeTiming();
    const db::ServiceLogin login;  // the embedded service manager
    db::backupDatabase(login, source, dir.filePath("copia.fbk"));
    db::restoreDatabase(login, dir.filePath("copia.fbk"), dir.filePath("ripristino.fdb"), false);
  }
}

}  // namespace lmbench

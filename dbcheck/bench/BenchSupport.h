#pragma once
// What the benchmark programs and the fixture tool of this folder share.
#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include "FbDatabase.h"
#include "PatientFixture.h"

namespace lmbench {

// main() of a benchmark program: the registered benchmarks inside a Qt application.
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

}  // namespace lmbench

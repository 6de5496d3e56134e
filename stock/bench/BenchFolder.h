#pragma once
// The program folder of the stock benchmarks: a new configuration database, a stock
// file at the current version named by config.ini [Database Mag], and fill(conn)
// writing the rows a benchmark needs into the stock file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "FbDatabase.h"

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/StockFixtures.h"
#include "Folders.h"
#include "IniFile.h"
#include "ScriptedPrompter.h"

namespace stockbench {

// The folder a run works in: made anew under /tmp for each run and removed when the
// program ends, since every run writes its files again (two runs side by side, or a
// listing of the benchmarks beside a run, never share the files). One per name: the
// benchmark files of the folder share one program.
inline QString RunFolder(const QString& name) {
  static std::map<QString, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[name];
  if (!dir) dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(name + "-XXXXXX"));
  return dir->path();
}

inline void PrepareFolder(const QString& dir, const std::function<void(stocktest::Conn&)>& fill) {
  QDir().mkpath(dir + "/bin/database");
  settings::setUserConfigFolder(dir + "/home");
  settings::setUserDataFolder(dir + "/data");
  const QString cfg = dir + "/bin/database/CONFIG.GDB";
  QFile::remove(cfg);
  QFile::copy(cfgtest::newDatabase(), cfg);
  QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
  const QString stock = dir + "/bin/database/MAGAZZINO.GDB";
  QFile::remove(stock);
  QFile::copy(stocktest::database(), stock);
  QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
  {
    // Tens of thousands of rows: written without forced writes, synced once at the end.
    stocktest::Conn c(stock);
    db::ForcedWritesOff fast(c.db);
    fill(c);
    if (c.tr.inTransaction()) c.tr.commit();
    fast.restore();
  }
  settings::setProgramFolder(dir + "/bin");
  settings::IniFile ini(dir + "/bin/config.ini");
  ini.WriteString("Database Mag", "File", "MAGAZZINO.GDB");
}

// The benchmark program's main: an offscreen application, the folder prepared, then
// around the runs (may be empty) before and after.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& prepare,
                         const std::function<bool()>& before = {}, const std::function<void()>& after = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  // A plain box (a print template missing from the folder) is acknowledged, never left
  // waiting for a click no one gives; a question still fails loudly.
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  benchmark::Initialize(&argc, argv);
  prepare();
  if (before && !before()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (after) after();
  return 0;
}

}  // namespace stockbench

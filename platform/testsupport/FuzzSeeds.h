#pragma once
// The seed documents of a folder's fuzz targets (fuzz/seeds/<target>/<file>):
// written by the readers' own writers when LM_FUZZ_SEEDS_WRITE is set, and on
// every run read back by the target's reader, so that a short fuzz run starts
// past the format check and documents an earlier version wrote keep reading.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace lmtest {

struct FuzzSeed {
  const char* target;
  const char* file;
  std::function<QByteArray()> write;
  std::function<bool(const QByteArray&)> reads;  // true when the target's reader takes it
};

inline void CheckFuzzSeeds(const QString& folder, const std::vector<FuzzSeed>& seeds) {
  const bool write = qEnvironmentVariableIsSet("LM_FUZZ_SEEDS_WRITE");
  for (const FuzzSeed& s : seeds) {
    const QString dir = folder + QLatin1Char('/') + QLatin1String(s.target);
    const QString path = dir + QLatin1Char('/') + QLatin1String(s.file);
    if (write) {
      QDir().mkpath(dir);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
      f.write(s.write());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_LE(bytes.size(), 4096) << path.toStdString();  // the fuzz run's input limit (scripts/fuzz)
    EXPECT_TRUE(s.reads(bytes)) << path.toStdString();
  }
}

}  // namespace lmtest

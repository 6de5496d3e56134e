// Files kept between benchmark runs: made once, never half made, and made by one
// program while the others wait.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <stdexcept>
#include <thread>

#include "KeptFile.h"
#include "TestFiles.h"
#include "TestSupport.h"

TEST(KeptFile, MadeOnceAndFoundAfterAFailedBuild) {
  lmtest::TempDir dir;
  const QString path = dir.file("sub/data.fdb");
  int builds = 0;
  // A failing build leaves nothing behind and passes its error on.
  EXPECT_THROW(lmtest::keptFile(path,
                                [&](const QString& part) {
                                  ++builds;
                                  lmtest::writeFile(part, "half");
                                  throw std::runtime_error("stopped");
                                }),
               std::runtime_error);
  EXPECT_FALSE(QFile::exists(path));
  // A part left by a builder that died is cleared by the next build.
  lmtest::writeFile(path + ".4242.part", "left over");
  const auto build = [&](const QString& part) {
    ++builds;
    lmtest::writeFile(part, "whole");
  };
  EXPECT_EQ(lmtest::keptFile(path, build), path);
  EXPECT_EQ(lmtest::keptFile(path, build), path);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(lmtest::readFile(path), "whole");
  EXPECT_EQ(QDir(dir.file("sub")).entryList({"*.part"}, QDir::Files), QStringList());
}

TEST(KeptFile, WaitsForTheProgramBuildingAndTakesItsFile) {
  lmtest::TempDir dir;
  const QString path = dir.file("data.fdb");
  QLockFile other(path + ".lock");  // another program building
  ASSERT_TRUE(other.lock());
  std::thread builder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lmtest::writeFile(path, "theirs");
    other.unlock();
  });
  bool built = false;
  EXPECT_EQ(lmtest::keptFile(path, [&](const QString& part) {
              built = true;
              lmtest::writeFile(part, "ours");
            }),
            path);
  builder.join();
  EXPECT_FALSE(built);
  EXPECT_EQ(lmtest::readFile(path), "theirs");
}

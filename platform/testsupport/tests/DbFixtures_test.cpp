// The fixture cache: one fixture for every program folder holding the same
// files, and no fixture removed between its look-up and its copy.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <atomic>
#include <thread>

#include "DbFixtures.h"
#include "TestSupport.h"

namespace {

void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(DbFixtures, FingerprintFollowsNamesAndContentsNotFolders) {
  lmtest::TempDir a, b;
  writeFile(a.file("s1.txt"), "create table T");
  writeFile(a.file("s2.txt"), "");
  const QString base = lmtest::filesFingerprint({a.file("s1.txt"), a.file("s2.txt")});

  struct Case {
    const char* what;
    QByteArray s1;     // content of b's first file
    QString s1Name;    // its name
    bool s2Exists;
    bool same;
  } cases[] = {
      {"same files in another folder", "create table T", "s1.txt", true, true},
      {"changed content", "create table U", "s1.txt", true, false},
      {"renamed file", "create table T", "s9.txt", true, false},
      {"empty file now missing", "create table T", "s1.txt", false, false},
      {"content moved across the name boundary", "create table T", "s1.tx", true, false},
  };
  for (const Case& c : cases) {
    lmtest::TempDir d;
    writeFile(d.file(c.s1Name), c.s1);
    if (c.s2Exists) writeFile(d.file("s2.txt"), "");
    EXPECT_EQ(lmtest::filesFingerprint({d.file(c.s1Name), d.file("s2.txt")}) == base, c.same) << c.what;
  }
}

// Another test program building a newer version of a fixture removes the older
// file; one that has just found the older file must still get its copy.
TEST(DbFixtures, AFixtureBeingCopiedIsNotRemovedByAnotherBuilder) {
  lmtest::TempDir cache;
  qputenv("LM_TEST_CACHE", cache.path().toUtf8());
  const auto builder = [](const QByteArray& content) {
    return std::function<void(const QString&)>([content](const QString& p) { writeFile(p, content); });
  };
  ASSERT_EQ(readFile(lmtest::cachedDatabase("race", "A", builder("A"))), "A");

  QString copyB;
  std::thread other;
  std::atomic<bool> started{false};
  lmtest::setFixtureCopyHook([&](const QString&) {
    if (started.exchange(true)) return;
    // The other builder starts while this copy is about to be made, and is given
    // time to remove the file if nothing holds it back.
    other = std::thread([&] { copyB = lmtest::cachedDatabase("race", "B", builder("B")); });
    QThread::msleep(400);
  });
  QString copyA;
  EXPECT_NO_THROW(copyA = lmtest::cachedDatabase("race", "A", builder("A")));
  lmtest::setFixtureCopyHook({});
  other.join();
  qunsetenv("LM_TEST_CACHE");
  EXPECT_EQ(readFile(copyA), "A");
  EXPECT_EQ(readFile(copyB), "B");
}

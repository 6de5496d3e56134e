#include "DbFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <mutex>
#include <vector>

#include "FbDatabase.h"

namespace lmtest {

namespace {

QString cacheDir() {
  QString base = qEnvironmentVariable("LM_TEST_CACHE");
  if (base.isEmpty()) base = QCoreApplication::applicationDirPath() + "/../lmtest-cache";
  QDir().mkpath(base);
  return QDir(base).absolutePath();
}

// Copies live until the test program ends (every test case runs in a process of its own).
std::mutex g_copiesMutex;
std::vector<std::unique_ptr<QTemporaryDir>>& copies() {
  static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  return dirs;
}

std::function<void(const QString&)>& copyHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

QString cached(const QString& key, const QString& fingerprint,
               const std::function<void(const QString&)>& build) {
  static const QRegularExpression bad("[^A-Za-z0-9_.-]");
  QString safeKey = key;
  safeKey.replace(bad, "_");
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash((key + '\n' + fingerprint).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  QDir dir(cacheDir());
  const QString file = dir.filePath(safeKey + "-" + hash + ".fdb");
  auto tmpDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lmtest-db-XXXXXX");
  const QString copy = tmpDir->filePath(safeKey + ".fdb");
  {
    // The copy is made under the lock too: a test program building another
    // version of this fixture removes the older file, and must not do so
    // between our finding it and our copying it.
    QLockFile lock(dir.filePath(safeKey + ".lock"));
    lock.setStaleLockTime(0);  // a crashed builder's lock is recognised by its pid
    if (!lock.lock()) throw db::Error(QString("Blocco della cache non ottenuto: %1").arg(lock.fileName()));
    if (!QFile::exists(file)) {
      const QString tmp = dir.filePath(safeKey + "-" + QUuid::createUuid().toString(QUuid::Id128) + ".building");
      try {
        build(tmp);
      } catch (...) {
        QFile::remove(tmp);
        throw;
      }
      if (!QFile::exists(tmp)) throw db::Error(QString("Il costruttore non ha creato %1").arg(tmp));
      // Older versions of this fixture are of no further use.
      for (const QString& old : dir.entryList({safeKey + "-*.fdb"}, QDir::Files)) dir.remove(old);
      if (!QFile::rename(tmp, file)) throw db::Error(QString("Impossibile salvare %1 nella cache").arg(file));
    }
    if (copyHook()) copyHook()(file);
    if (!QFile::copy(file, copy)) throw db::Error(QString("Impossibile copiare %1").arg(file));
  }
  QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
  std::lock_guard<std::mutex> guard(g_copiesMutex);
  copies().push_back(std::move(tmpDir));
  return copy;
}

}  // namespace

QString cachedDatabase(const QString& key, const QString& inputsFingerprint,
                       const std::function<void(db::Database&)>& builder, int dialect, int pageSize) {
  return cached(key, inputsFingerprint, [&](const QString& path) {
    db::Database d;
    d.setDatabaseName(path);
    d.setSqlDialect(dialect);
    d.setParams({"user_name=SYSDBA"});
    if (pageSize > 0) d.params() << QString("page_size=%1").arg(pageSize);
    d.createDatabase();
    builder(d);
    d.close();
  });
}

QString cachedDatabase(const QString& key, const QString& inputsFingerprint,
                       const std::function<void(const QString&)>& builder) {
  return cached(key, inputsFingerprint, builder);
}

QString filesFingerprint(const QStringList& paths) {
  // Names and contents, not folders: test programs that each link the same
  // files into a program folder of their own share one fixture.
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const QString& p : paths) {
    const QByteArray name = QFileInfo(p).fileName().toUtf8();
    h.addData(QByteArray::number(name.size()) + ':' + name);
    QFile f(p);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray data = f.readAll();
      h.addData(QByteArray::number(data.size()) + ':');
      h.addData(data);
    } else {
      h.addData("<missing>");
    }
  }
  return QString::fromLatin1(h.result().toHex());
}

void setFixtureCopyHook(std::function<void(const QString& cachedFile)> hook) { copyHook() = std::move(hook); }

QString TestServer::connectionString(const QString& fileName) const {
  return QString("%1/%2:%3").arg(host).arg(port).arg(QDir(dir).filePath(fileName));
}

TestServer testServer() {
  TestServer s;
  s.host = qEnvironmentVariable("LM_TEST_FB_HOST");
  s.port = qEnvironmentVariableIntValue("LM_TEST_FB_PORT");
  if (s.port == 0) s.port = 3050;
  s.password = qEnvironmentVariable("LM_TEST_FB_PASSWORD");
  s.dir = qEnvironmentVariable("LM_TEST_FB_DIR");
  if (s.dir.isEmpty()) s.dir = "/tmp";
  return s;
}

}  // namespace lmtest

#pragma once
// Database fixtures for tests: schemas built once per run and copied per test,
// and the loopback server started by scripts/test.
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Database;
}

namespace lmtest {

// Builds a database once (per key and fingerprint of its inputs) into a cache
// folder of the build tree and returns the path of a fresh copy in a temporary
// folder of its own, removed when the test program ends. Test programs running
// side by side wait for one another through a lock file, held while a fixture is
// built and while it is copied; a changed fingerprint builds anew and removes
// the older file.
//
// This form hands the builder a new, open, empty database (dialect as given,
// UTF8, page size as given or the default) and closes it afterwards.
QString cachedDatabase(const QString& key, const QString& inputsFingerprint,
                       const std::function<void(db::Database&)>& builder, int dialect = 3,
                       int pageSize = 0);
// This form hands the builder the path of the file to create; the builder
// creates it and closes every connection to it.
QString cachedDatabase(const QString& key, const QString& inputsFingerprint,
                       const std::function<void(const QString& path)>& builder);

// A fingerprint of files (for example the scripts a schema is built from): their
// names and contents, not the folders they lie in.
QString filesFingerprint(const QStringList& paths);

// Test of the cache itself: runs right before a cached file is copied, while the
// cache lock is held. Empty to remove.
void setFixtureCopyHook(std::function<void(const QString& cachedFile)> hook);

// The Firebird server on loopback, when scripts/test started one.
struct TestServer {
  QString host;      // "127.0.0.1"
  int port = 3050;
  QString password;  // SYSDBA's
  QString dir;       // a folder the server may create databases in
  bool available() const { return !host.isEmpty(); }
  // "host/port:path" for a file in dir
  QString connectionString(const QString& fileName) const;
};
TestServer testServer();

}  // namespace lmtest

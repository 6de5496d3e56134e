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
// side by side wait for one another through a lock file; a changed fingerprint
// builds anew.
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

// A fingerprint of files (for example the scripts a schema is built from).
QString filesFingerprint(const QStringList& paths);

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

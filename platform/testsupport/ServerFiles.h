#pragma once
// Database files of a test placed on the loopback server.
#include <QDir>
#include <QFile>

#include "DbFixtures.h"

namespace lmtest {

// A copy of a database file in the server's folder under that name, writable by
// the server; its path, empty when it could not be copied.
inline QString copyToServer(const TestServer& s, const QString& source, const QString& fileName) {
  const QString path = QDir(s.dir).filePath(fileName);
  QFile::remove(path);
  if (!QFile::copy(source, path)) return {};
  QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
  return path;
}

}  // namespace lmtest

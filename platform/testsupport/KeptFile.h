#pragma once
// Data files kept between benchmark runs (header only): made once by the first
// run that needs them, found by every later one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>
#include <functional>
#include <stdexcept>

namespace lmtest {

namespace detail {
inline void removeFileOrFolder(const QString& p) {
  if (QFileInfo(p).isDir())
    QDir(p).removeRecursively();
  else
    QFile::remove(p);
}
}  // namespace detail

// The file at `path`, made when missing by build(part): `part` is a name of this
// process beside `path`, renamed to `path` once build returns, so a run stopped
// midway leaves no half-made file. Programs running side by side wait for one
// another on `path`.lock while one of them builds, and the others then find the
// file made; parts left by a builder that died are removed under the lock.
// A build that throws leaves no file and passes its error on. `path` may be a folder
// (build makes the folder `part`).
inline QString keptFile(const QString& path, const std::function<void(const QString& part)>& build) {
  if (QFile::exists(path)) return path;
  const QFileInfo info(path);
  QDir().mkpath(info.absolutePath());
  QLockFile lock(path + ".lock");
  lock.setStaleLockTime(0);  // a dead builder's lock is recognised by its pid
  if (!lock.lock()) throw std::runtime_error(("blocco non ottenuto: " + lock.fileName()).toStdString());
  if (QFile::exists(path)) return path;
  QDir dir = info.absoluteDir();
  for (const QString& old : dir.entryList({info.fileName() + ".*.part", info.fileName() + ".part", info.fileName() + ".tmp"},
                                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    detail::removeFileOrFolder(dir.filePath(old));
  }
  const QString part = QStringLiteral("%1.%2.part").arg(path).arg(QCoreApplication::applicationPid());
  try {
    build(part);
  } catch (...) {
    detail::removeFileOrFolder(part);
    throw;
  }
  if (!QFile::exists(part)) throw std::runtime_error(("file di prova non creato: " + part).toStdString());
  if (!QDir().rename(part, path)) throw std::runtime_error(("file di prova non conservato: " + path).toStdString());
  return path;
}

}  // namespace lmtest

#include "Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QHash>
#include <QLockFile>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

#include <mutex>

#include <unistd.h>

namespace ipc {

namespace {

std::mutex g_mutex;
QString g_folderOverride;
LogSink g_sink;

QString defaultFolder() {
  const QString env = qEnvironmentVariable("LM_IPC_DIR");
  if (!env.isEmpty()) return env;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/lumetra-ipc");
  return QDir::tempPath() + QStringLiteral("/lumetra-ipc-%1").arg(::getuid());
}

// Locks of the session folder: every program of the user takes them.
class SessionLock {
public:
  explicit SessionLock(const QString& name) : m_lock(SessionFolder() + QLatin1Char('/') + name) {
    m_lock.setStaleLockTime(10000);
    m_ok = m_lock.tryLock(5000);
    if (!m_ok) Log(QStringLiteral("IPC: impossibile bloccare %1").arg(name));
  }
  bool ok() const { return m_ok; }

private:
  QLockFile m_lock;
  bool m_ok = false;
};

bool systemClipboard() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return false;
  const QString p = QGuiApplication::platformName();
  return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

}  // namespace

QString SessionFolder() {
  QString folder;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    folder = g_folderOverride.isEmpty() ? defaultFolder() : g_folderOverride;
  }
  QDir d(folder);
  if (!d.exists()) {
    d.mkpath(QStringLiteral("."));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder;
}

void RelocateWindows();  // Window.cpp

void SetSessionFolder(const QString& folder) {
  {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_folderOverride == folder) return;
    g_folderOverride = folder;
  }
  RelocateWindows();
}

namespace {

// The id of key in a table of "ID<tab>KEY" lines, or 0; last: the highest id seen.
UINT findMessage(const QByteArray& table, const QByteArray& key, UINT* last) {
  for (const QByteArray& line : table.split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0) continue;
    bool ok = false;
    const UINT id = line.left(tab).toUInt(&ok, 16);
    if (!ok || id < kFirstRegisteredMessage || id > kLastRegisteredMessage) continue;
    if (line.mid(tab + 1) == key) return id;
    if (last) *last = qMax(*last, id);
  }
  return 0;
}

QByteArray readWhole(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

UINT RegisterWindowMessage(const QString& name) {
  if (name.isEmpty() || name.size() > 255) return 0;
  // Windows compares atom names without case.
  const QByteArray key = QUrl::toPercentEncoding(name.toUpper());
  const QString folder = SessionFolder();

  static std::mutex cacheMutex;
  static QHash<QString, UINT> cache;
  const QString cacheKey = folder + QLatin1Char('\n') + QString::fromLatin1(key);
  {
    std::lock_guard<std::mutex> g(cacheMutex);
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd()) return *it;
  }
  auto remember = [&](UINT id) {
    std::lock_guard<std::mutex> g(cacheMutex);
    cache.insert(cacheKey, id);
    return id;
  };

  const QString path = folder + QStringLiteral("/messages.txt");
  // A name registered before needs no lock: the table only grows, and every
  // writer renames a whole file into place. (The lock costs a synced file of
  // its own; a program registering its fifteen names took fifteen of them.)
  if (const UINT id = findMessage(readWhole(path), key, nullptr)) return remember(id);

  SessionLock lock(QStringLiteral("messages.lock"));
  if (!lock.ok()) return 0;
  QByteArray table = readWhole(path);
  UINT last = kFirstRegisteredMessage - 1;
  if (const UINT id = findMessage(table, key, &last)) return remember(id);
  if (last >= kLastRegisteredMessage) {
    Log(QStringLiteral("IPC: tabella dei messaggi registrati piena, \"%1\" non registrato").arg(name));
    return 0;
  }
  const UINT id = last + 1;
  if (!table.isEmpty() && !table.endsWith('\n')) table.append('\n');
  table.append(QByteArray::number(id, 16).toUpper() + '\t' + key + '\n');
  if (!ReplaceSessionFile(path, table)) {
    Log(QStringLiteral("IPC: impossibile scrivere %1").arg(path));
    return 0;
  }
  return remember(id);
}

void SetClipboardText(const QString& text) {
  if (systemClipboard()) {
    QGuiApplication::clipboard()->setText(text);
    return;
  }
  SessionLock lock(QStringLiteral("clipboard.lock"));
  if (!lock.ok() || !ReplaceSessionFile(SessionFolder() + QStringLiteral("/clipboard.txt"), text.toUtf8()))
    Log(QStringLiteral("IPC: impossibile scrivere gli appunti"));
}

QString ClipboardText() {
  if (systemClipboard()) return QGuiApplication::clipboard()->text();
  // The writer renames a whole file into place, so a read needs no lock.
  QFile f(SessionFolder() + QStringLiteral("/clipboard.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_sink = std::move(sink);
}

void Log(const QString& line) {
  LogSink sink;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    sink = g_sink;
  }
  if (sink)
    sink(line);
  else
    qWarning().noquote() << line;
}

bool ReplaceSessionFile(const QString& path, const QByteArray& bytes) {
  QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
  if (!f.open() || f.write(bytes) != bytes.size() || !f.flush()) return false;
  // rename() replaces the old file in one step; QFile::rename would refuse it.
  if (::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) != 0) return false;
  f.setAutoRemove(false);  // its name is the file's now
  return true;
}

}  // namespace ipc

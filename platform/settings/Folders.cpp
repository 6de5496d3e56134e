/*
 * Works out the program, configuration and data folders. A folder set by the program wins, and an
 * empty one clears that setting; the user folders then look at the environment and last at the
 * platform's standard location. g_lock guards the three settings and is released before a getter
 * goes on, which userDataFolder needs because it calls userConfigFolder, and that locks again.
 */
#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace settings {

namespace {
QMutex g_lock;
QString g_programFolder;
QString g_configFolder;
QString g_dataFolder;

// The size check keeps a lone "/", the root folder, from becoming empty.
QString withoutTrailingSeparator(QString f) {
  while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
    f.chop(1);
  return f;
}
}  // namespace

QString programFolder() {
  {
    QMutexLocker l(&g_lock);
    if (!g_programFolder.isEmpty())
      return g_programFolder;
  }
  // applicationDirPath needs the application object; before it exists, the link to the running
  // executable gives the folder.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void setProgramFolder(const QString& folder) {
  QMutexLocker l(&g_lock);
  g_programFolder = folder.isEmpty() ? QString() : withoutTrailingSeparator(QDir::cleanPath(folder));
}

QString userConfigFolder() {
  {
    QMutexLocker l(&g_lock);
    if (!g_configFolder.isEmpty())
      return g_configFolder;
  }
  const QString env = qEnvironmentVariable("LM_CONFIG_HOME");
  if (!env.isEmpty())
    return withoutTrailingSeparator(QDir::cleanPath(env));
  return withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void setUserConfigFolder(const QString& folder) {
  QMutexLocker l(&g_lock);
  g_configFolder = folder.isEmpty() ? QString() : withoutTrailingSeparator(QDir::cleanPath(folder));
}

QString userDataFolder() {
  {
    QMutexLocker l(&g_lock);
    if (!g_dataFolder.isEmpty())
      return g_dataFolder;
  }
  const QString env = qEnvironmentVariable("LM_DATA_HOME");
  if (!env.isEmpty())
    return withoutTrailingSeparator(QDir::cleanPath(env));
  {
    // Without a data folder of its own, the data follows a redirected configuration folder, so
    // redirecting only that one moves both.
    QMutexLocker l(&g_lock);
    if (!g_configFolder.isEmpty())
      return g_configFolder;
  }
  if (!qEnvironmentVariableIsEmpty("LM_CONFIG_HOME"))
    return userConfigFolder();
  return withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

void setUserDataFolder(const QString& folder) {
  QMutexLocker l(&g_lock);
  g_dataFolder = folder.isEmpty() ? QString() : withoutTrailingSeparator(QDir::cleanPath(folder));
}

QString nativePath(const QString& storedPath) {
  QString p = storedPath;
  p.replace('\\', '/');
  return p;
}

}  // namespace settings

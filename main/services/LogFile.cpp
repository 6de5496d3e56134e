// The program's text logs and the window's drawing helpers.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtDebug>
#include <stdexcept>

#include "Folders.h"
#include "IniFile.h"
#include "LogFile.h"
#include "UserDataFolder.h"

namespace {

QString logFolder() {
  const QString cfg = QDir(settings::programFolder()).filePath(QStringLiteral("config.ini"));
  QString folder;
  if (QFileInfo::exists(cfg)) folder = settings::IniFile(cfg).ReadString(QStringLiteral("Database"), QStringLiteral("pathlog"));
  folder = settings::nativePath(folder.trimmed());
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
  return folder.isEmpty() ? settings::programFolder() : folder;
}

bool appendLine(const QString& path, const QByteArray& line) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const bool ok = f.write(line) == line.size() && f.flush();
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}

// Moves an oversized log aside: into the program's folder, else the per-user
// data folder; the old log is removed only once its copy exists.
void rotate(const QString& path, const QString& name) {
  const QString copyName =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('_') + name + QStringLiteral(".log");
  for (const QString& folder : {settings::programFolder(), GetUserDataFolder()}) {
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(copyName);
    QFile::remove(target);
    if (QFile::copy(path, target)) {
      QFile::remove(path);
      return;
    }
  }
  // No copy could be made: the log keeps growing rather than losing its lines.
}

}  // namespace

void WriteLogFile(const QString& text, const QString& logName) {
  const QString folder = logFolder();
  const QString path = QDir(folder).filePath(logName + QStringLiteral(".log"));
  const QFileInfo fi(path);
  if (fi.exists() && fi.size() > LogRotateSize) rotate(path, logName);
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale it(QLocale::Italian, QLocale::Italy);
  const QString line = QStringLiteral("%1 %2 %3\r\n")
                           .arg(it.toString(now.date(), QLocale::ShortFormat), now.time().toString(QStringLiteral("HH:mm:ss")), text);
  const QByteArray bytes = line.toUtf8();
  if (appendLine(path, bytes)) return;
  // The log folder is not writable: the per-user data folder keeps the line.
  const QString fallback = QDir(GetUserDataFolder()).filePath(logName + QStringLiteral(".log"));
  QDir().mkpath(GetUserDataFolder());
  if (appendLine(fallback, bytes)) return;
  throw std::runtime_error(
      QStringLiteral("Impossibile scrivere il log %1 (%2)").arg(logName, QDir::toNativeSeparators(path)).toStdString());
}

void WriteLogLine(const QString& text, const QString& logName) {
  try {
    WriteLogFile(text, logName);
  } catch (const std::exception& e) {
    qWarning().noquote() << text << "-" << e.what();
  }
}

void WriteNumberingLog(const QString&, const QString&) {}

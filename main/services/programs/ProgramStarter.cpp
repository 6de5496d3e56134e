/*
 * Maps program and library names to files in the program folder, and starts programs or opens
 * addresses through two replaceable function objects. StartProgram resolves the name, calls the
 * starter and logs a failure; StartProgramOrSay adds a message to the user, and WindowOfProgram
 * builds on StartProgram to wait for a window. The two function objects are local statics handed
 * out by reference, so one assigned through ProgramStarter or UrlOpener serves the later calls in
 * the process.
 */
#include "ProgramStarter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "Folders.h"
#include "Ipc.h"
#include "LogFile.h"
#include "Prompter.h"

namespace programs {

QString ProgramPath(const QString& name) {
  // A folder in the name is dropped, so "tools/X.exe" also resolves to "X" in the program folder.
  QString base = QFileInfo(name).fileName();
  if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) base.chop(4);
  return QDir(settings::programFolder()).filePath(base);
}

QString LibraryPath(const QString& name) {
  QString base = QFileInfo(name).fileName();
  if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) base.chop(4);
  return QDir(settings::programFolder()).filePath(QStringLiteral("lib") + base + QStringLiteral(".so"));
}

Starter& ProgramStarter() {
  static Starter starter = [](const QString& path, const QStringList& args, bool) {
    // Windows waited for the new program to be idle; here the callers that need its
    // window look for it themselves (ActionSms).
    if (!QFileInfo(path).isExecutable()) return false;
    // The program's own folder becomes its working directory.
    return QProcess::startDetached(path, args, QFileInfo(path).absolutePath());
  };
  return starter;
}

Opener& UrlOpener() {
  static Opener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

bool StartProgram(const QString& name, const QStringList& args, bool waitIdle) {
  const QString path = ProgramPath(name);
  const bool ok = ProgramStarter()(path, args, waitIdle);
  if (!ok) WriteLogLine(QStringLiteral("Programma non avviato: %1").arg(path), QStringLiteral("messaggi"));
  return ok;
}

bool StartProgramOrSay(const QString& name, const QStringList& args, bool waitIdle) {
  if (StartProgram(name, args, waitIdle)) return true;
  SayProgramNotStarted(name);
  return false;
}

void SayProgramNotStarted(const QString& name) {
  ui::error(QStringLiteral("Impossibile avviare il programma %1").arg(QFileInfo(ProgramPath(name)).fileName()));
}

ipc::HWND WindowOfProgram(const QString& windowClass, const QString& program) {
  ipc::HWND w = ipc::FindWindow(windowClass);
  // A window already there is returned without a start; a failed start returns 0 at once instead
  // of waiting.
  if (w || !StartProgram(program, {}, true)) return w;
  QElapsedTimer t;
  t.start();
  // Pending events are handled between looks so the interface stays alive, which means other
  // handlers can run before this call returns.
  while (!w && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(50);
    w = ipc::FindWindow(windowClass);
  }
  return w;
}

}  // namespace programs

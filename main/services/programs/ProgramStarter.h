#pragma once
// The one way the main program starts the suite's and outside programs and
// opens addresses: files beside the program ("X.exe" is the program "X",
// "X.dll" the library "libX.so"), argument lists, never a shell. The starter is
// replaceable: tests record what would have been started.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "IpcTypes.h"

namespace programs {

// The file of an outside program or library named as the suite names it, beside the program.
QString ProgramPath(const QString& name);
QString LibraryPath(const QString& name);

// How a program is started: detached; waitIdle waits until it has started.
using Starter = std::function<bool(const QString& path, const QStringList& args, bool waitIdle)>;
Starter& ProgramStarter();
// Opens an address or a file with the desktop's program (QDesktopServices); replaceable.
using Opener = std::function<bool(const QUrl& url)>;
Opener& UrlOpener();

// Starts the program named as the suite names it; false when it could not be started.
bool StartProgram(const QString& name, const QStringList& args, bool waitIdle = false);
// As StartProgram, and a program that cannot be started is told to the user
// ("Impossibile avviare il programma X").
bool StartProgramOrSay(const QString& name, const QStringList& args, bool waitIdle = false);
// The user is told that the program could not be started.
void SayProgramNotStarted(const QString& name);

// The window of that class; when there is none the program is started and the
// window looked for again for up to ten seconds. 0 when it never shows.
ipc::HWND WindowOfProgram(const QString& windowClass, const QString& program);

}  // namespace programs

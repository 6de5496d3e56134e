#pragma once
// SIGTERM (a desktop logout, a service manager, kill) and SIGINT (Ctrl+C) close a
// program of the suite the way its "Esci" does. One mechanism for every program.
//
// A signal handler may do next to nothing: it writes the signal's number into a
// pipe, and a socket notifier on the other end calls the program's close on the
// main thread. The embedded database engine puts in handlers of its own for both
// signals the first time it is used (and such a handler shuts the engine down under
// the running program), so a program holds both signals from its first line
// (HoldCloseSignals: every thread made later inherits the hold), loads the engine,
// then calls CloseOnSignals, which installs these handlers and lets the main thread
// take the signals again. A signal sent meanwhile waits and is taken then.
#include <QString>
#include <functional>

class QObject;

namespace ui {

void HoldCloseSignals();
// onSignal runs on the main thread with the signal's number, while owner lives.
// False (with the reason in error) when the pipe cannot be made.
bool CloseOnSignals(QObject* owner, std::function<void(int)> onSignal, QString* error = nullptr);
// Dismisses the dialogs and questions on screen as by their Cancel, so that a close
// is not held by them.
void DismissModalWidgets();

}  // namespace ui

#pragma once
// The one place an error that nobody caught ends up, in every program of the
// suite: the program's application object (ui::Application, whose notify()
// wraps every event and so every slot, timer and queued call) and the entry
// points of the threads hand it here. It is written to the log and shown as an
// Italian message; the program goes on.
#include <QApplication>
#include <exception>
#include <functional>

namespace ui {

// The Italian text shown for an error nobody caught; `where` says what was
// running (may be empty). The error's own message (Firebird's included) follows.
QString UnhandledErrorText(std::exception_ptr e, const QString& where = QString());

// Where the lines go (the program's text log); default qCritical. Any thread.
void SetUnhandledErrorLog(std::function<void(const QString&)> sink);

// Writes the error to that log only: for handlers that show it their own way
// (the database threads' error display). The silent abort is not logged.
void LogUnhandledError(std::exception_ptr e, const QString& where = QString());

// Logs the error at once and shows its text through the prompter on the main
// thread (queued when called from another thread). The silent abort of the
// datasets is neither logged nor shown. Never throws.
void ReportUnhandledError(std::exception_ptr e, const QString& where = QString());

// Runs fn; what it throws goes to ReportUnhandledError. For thread entry points.
inline void RunGuarded(const QString& where, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    ReportUnhandledError(std::current_exception(), where);
  }
}

class Application : public QApplication {
public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui

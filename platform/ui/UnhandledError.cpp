/*
 * Turns an exception_ptr into Italian text, a log line and a message box. ReportUnhandledError
 * does both, logging on the calling thread and showing on the application's thread;
 * Application::notify feeds it whatever escapes an event handler. The log sink is shared by all
 * threads and guarded by g_lock.
 */
#include "UnhandledError.h"

#include <QMutex>
#include <QThread>
#include <QtDebug>

#include "DataSet.h"
#include "LmError.h"
#include "Prompter.h"

namespace ui {

namespace {

QMutex g_lock;
std::function<void(const QString&)> g_log;

QString detailOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const lm::Error& x) {
    return x.message();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("errore sconosciuto");
  }
}

bool isSilent(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const ds::Abort&) {
    return true;
  } catch (...) {
    return false;
  }
}

void log(const QString& line) {
  // The sink is copied and called after the lock is released: QMutex is not recursive, so a sink
  // that logged or replaced itself while it was held would deadlock.
  std::function<void(const QString&)> sink;
  {
    QMutexLocker l(&g_lock);
    sink = g_log;
  }
  try {
    if (sink)
      sink(line);
    else
      qCritical().noquote() << line;
  } catch (...) {
    qCritical().noquote() << line;
  }
}

}  // namespace

QString UnhandledErrorText(std::exception_ptr e, const QString& where) {
  const QString lead = where.isEmpty() ? QStringLiteral("Si è verificato un errore imprevisto")
                                       : QStringLiteral("Si è verificato un errore imprevisto (%1)").arg(where);
  return lead + QStringLiteral(":\n") + detailOf(e) +
         QStringLiteral("\n\nL'operazione non è stata completata; il programma continua.");
}

void SetUnhandledErrorLog(std::function<void(const QString&)> sink) {
  QMutexLocker l(&g_lock);
  g_log = std::move(sink);
}

void LogUnhandledError(std::exception_ptr e, const QString& where) {
  if (!e || isSilent(e)) return;
  log(QStringLiteral("Errore non gestito%1: %2")
          .arg(where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(where), detailOf(e)));
}

void ReportUnhandledError(std::exception_ptr e, const QString& where) {
  if (!e || isSilent(e)) return;
  const QString text = UnhandledErrorText(e, where);
  LogUnhandledError(e, where);
  // The text is captured by copy because a queued call runs after this function has returned. The
  // static flag needs no lock, since the lambda runs only on the application's thread.
  auto show = [text] {
    static bool showing = false;  // an error while the box is up is only logged
    if (showing) return;
    showing = true;
    try {
      // A failure to show the box is swallowed here, so the flag below is still reset and later
      // errors can be shown.
      error(text);
    } catch (...) {
    }
    showing = false;
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Caught at the innermost notify: code that sent the event with sendEvent sees false and
    // carries on.
    ReportUnhandledError(std::current_exception());
    return false;
  }
}

}  // namespace ui

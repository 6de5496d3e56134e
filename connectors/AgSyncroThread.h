#pragma once
// The worker of every synchronisation, calendar creation and calendar removal:
// the dialogs of the calendar library and the tray program start one per action,
// so that they stay responsive. The engine's progress goes to a tray icon's hint
// on the main thread; the end handler runs on the main thread.
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace gcal {
class TSyncGoogle;
}

class TAgSyncroThread : public QThread {
  Q_OBJECT
public:
  // Every starter creates the thread suspended (QThread never starts by itself).
  explicit TAgSyncroThread(bool CreateSuspended = true, QObject* parent = nullptr);
  ~TAgSyncroThread() override;

  std::unique_ptr<gcal::TSyncGoogle> Sync;  // made by Avvia or by the run
  bool OnlyCopy = false;        // push only
  bool OnlyCrea = false;        // create the missing calendars
  bool DeleteAgGoogle = false;  // remove the managed calendars
  QString JSON;                 // {"database": [...]}
  bool fdebug = false;
  QPointer<QSystemTrayIcon> BalloonHint;  // the engine's progress hints; may be none
  bool FreeOnTerminate = false;
  std::function<void()> OnTerminate;      // main thread, after the run

  // Signs in on the caller's thread (the authorisation window may open); the run
  // starts only when that succeeds. False: nothing started, nothing will end.
  bool Avvia();
  // Pairs one agenda with a calendar of the account, on the caller's thread.
  void doAssocia(const QString& AgendaName);
  // Asks the run to stop (the engine ends its current step) and waits for it.
  void TerminaEAttendi();

  // Fits a new engine made on the main thread (default: the sign-in and pairing
  // windows); the tray program's runs sign in without windows.
  static std::function<void(gcal::TSyncGoogle&)> PreparaSync;

protected:
  void run() override;  // Execute

private:
  void hint(const QString& text);
};

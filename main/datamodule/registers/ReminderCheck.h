#pragma once
// The once-per-run reminder check: the timer's tick starts TRicThread on the due list
// (MemTBRicorr), its end shows one notice per due reminder through the program's alert
// manager, and a click on a notice opens the reminder (TMsMsgFrm, filled in by
// main/registers) and switches it off when the user asks.
#include <QObject>
#include <QPointer>
#include <functional>

#include "RicThread.h"

class TDMClt;
namespace ui {
class AlertWindow;
}

namespace registers {

class TRegistersContext;

// The reminder window: title, text, rule; true when the user chose "Disattiva messaggio".
using TReminderWindowFn = std::function<bool(const QString& descrizione, const QString& messaggio, int criterio,
                                             const QString& sottocriterio)>;
TReminderWindowFn& ReminderWindow();

class TReminderCheck : public QObject {
  Q_OBJECT
public:
  // A child of the context's owner.
  explicit TReminderCheck(TRegistersContext& dm);
  // The data module's, made on first use (DMCltRegistersContext.cpp).
  static TReminderCheck& Of(TDMClt& dm);

  // The timer's handler: frees the timer, sets the filter, starts the thread.
  void StartReminderCheck();
  // End handler of the thread (main thread): one notice per due reminder.
  void ReminderThreadTerminate();
  // A click on a reminder's notice; false when the window is not one.
  bool MSNPopUpRicorrURLClick(ui::AlertWindow* popup);

  TRicThread* Thread() const { return m_thread; }

private:
  TRegistersContext& m_dm;
  QPointer<TRicThread> m_thread;
  bool m_started = false;  // one check per run
};

// The timer's interval and whether it exists at all, from the per-user "alert" key:
// 12000 ms, or "timein" seconds (0 gives 500 ms); "avvio" true: no check in this run (-1).
int ReminderTimerInterval();
// Milliseconds a notice stays: the "timeout" seconds; 0 when missing (it stays until closed).
int ReminderDisplayTime();

}  // namespace registers

#pragma once
// The idle timer of the operator log-off: fires once when the user has not
// touched keyboard or mouse for the set time. An application-wide event filter
// marks every input event; a Qt timer looks at the mark when the time is due
// (Check) and fires or waits for the rest, so the timeout is always delivered on
// the main thread and input costs no timer restart.
//
//   auto* t = new TThreadedTimer(owner);
//   t->SetIdleInterval(30 * 60000);
//   t->Tag = 1;
//   t->SetEnabled(true);
//   connect(t, &TThreadedTimer::Timer, ...);   // after 30 minutes without input
//
// Tests give it a clock of their own (SetClock), move that clock and call Check().
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class TThreadedTimer : public QObject {
  Q_OBJECT
public:
  explicit TThreadedTimer(QObject* parent = nullptr);
  ~TThreadedTimer() override;

  // What the owner does when it fires (1 = log the operator off).
  int Tag = 0;

  // Milliseconds without input before Timer is emitted.
  void SetIdleInterval(int ms);
  int IdleInterval() const { return m_interval; }

  // While enabled every input event starts the countdown again.
  void SetEnabled(bool on);
  bool Enabled() const { return m_enabled; }

  // Counts as user activity (input that does not come as a Qt event, such as
  // health-card data): the countdown starts again.
  void Activity();

  // The time in milliseconds, only ever growing; the default is a monotonic clock.
  using Clock = std::function<qint64()>;
  void SetClock(Clock clock);
  // Emits Timer when the idle time has passed, else waits for the rest. The Qt
  // timer calls it when it is due.
  void Check();

signals:
  // Emitted once; the timer stays enabled until its owner disables it.
  void Timer();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  qint64 now() const;
  QTimer m_timer;
  Clock m_clock;
  mutable QElapsedTimer m_wall;
  qint64 m_last = 0;
  int m_interval = 30 * 60000;
  bool m_enabled = false;
  bool m_filtering = false;
};

#pragma once
// The idle timer of the operator log-off: fires once when the user has not
// touched keyboard or mouse for the set time. A Qt timer measures the time and
// an application-wide event filter restarts it on every input event, so the
// timeout is always delivered on the main thread.
//
//   auto* t = new TThreadedTimer(owner);
//   t->SetIdleInterval(30 * 60000);
//   t->Tag = 1;
//   t->SetEnabled(true);
//   connect(t, &TThreadedTimer::Timer, ...);   // after 30 minutes without input
#include <QObject>
#include <QTimer>

class TThreadedTimer : public QObject {
  Q_OBJECT
public:
  explicit TThreadedTimer(QObject* parent = nullptr);
  ~TThreadedTimer() override;

  // What the owner does when it fires (1 = log the operator off).
  int Tag = 0;

  // Milliseconds without input before Timer is emitted.
  void SetIdleInterval(int ms);
  int IdleInterval() const { return m_timer.interval(); }

  // While enabled every input event restarts the countdown.
  void SetEnabled(bool on);
  bool Enabled() const { return m_enabled; }

  // Counts as user activity (input that does not come as a Qt event, such as
  // health-card data): the countdown starts again.
  void Activity();

signals:
  // Emitted once; the timer stays enabled until its owner disables it.
  void Timer();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTimer m_timer;
  bool m_enabled = false;
  bool m_filtering = false;
};

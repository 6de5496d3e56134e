#pragma once
// Waiting for something the event loop brings (header only: programs a test starts,
// such as another workstation, include it without linking the test kit).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace lmtest {

// Processes events until done() holds or ms milliseconds have passed; answers done().
// The wait sleeps until an event comes, a 10 ms tick at the latest (for conditions
// no event announces, such as a worker's flag): a loop of processEvents() with a time
// limit returns at once when nothing is pending and spins, taking a core from the
// threads, processes and engine the test waits for.
inline bool processEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Processes events for ms milliseconds (an animation, a message that must not come).
inline void processEventsFor(int ms) {
  processEventsUntil([] { return false; }, ms);
}

}  // namespace lmtest

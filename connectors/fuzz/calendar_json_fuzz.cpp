// What the calendar service answers (events, the calendar list) is read into
// events and calendars: whatever the JSON holds, reading, the slot count, the
// comparison of two versions and the event's own JSON never crash, and an event
// written to JSON reads back to the same event.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "GoogleEvent.h"
#include "Json.h"

namespace {
// Text that survives UTF-8 (no lone surrogate from a "\\ud800" escape).
bool unicode(const gcal::TEvent& e) {
  for (const QString* t : {&e.id, &e.summary, &e.description, &e.startdateTime, &e.extOp})
    if (QString::fromUtf8(t->toUtf8()) != *t) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "calendar_json_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  const json::Object answer = json::parseObject(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!answer) return 0;

  gcal::TCalendar calendar;
  calendar.FromCalendarEntry(answer);
  const json::Array items = answer.A(QStringLiteral("items"));
  for (int i = 0; items && i < items.size() && i < 64; ++i) {
    gcal::TEvent e;
    e.FromSO(items.objectAt(i));
    calendar.Add(e);
  }
  if (calendar.Count() == 0) {
    gcal::TEvent e;
    e.FromSO(answer);
    calendar.Add(e);
  }
  for (gcal::TEvent& e : calendar.Items) {
    (void)gcal::CalcolaTempo(e.startdateTime, e.enddateTime, 15);
    (void)gcal::IsoToUtc(e.updated);
    (void)gcal::NotesFromGoogle(e.description);
    (void)calendar.TrovadaEntryId(e.id);
    (void)calendar.TrovadaOrario(e.startdateTime);
    (void)e.comparacon(calendar.Items.front());
    (void)e.comparaDateUpdate(calendar.Items.front());
    // Written and read into an empty event: the fields it wrote come back.
    gcal::TEvent back;
    back.FromSO(json::parseObject(e.ToStr()));
    if (unicode(e) && (back.id != e.id || back.summary != e.summary || back.description != e.description ||
                       back.startdateTime != e.startdateTime || back.extOp != e.extOp))
      std::abort();
  }
  return 0;
}

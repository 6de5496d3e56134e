// The calendar fuzz target starts from answers of the form the service gives
// (fuzz/seeds/calendar_json_fuzz/), so that a short run reaches the events: the
// events are TEvent's own JSON (platform/testsupport FuzzSeeds.h).
#include <gtest/gtest.h>

#include "BuildTree.h"
#include "FuzzSeeds.h"

#include "GoogleEvent.h"
#include "Json.h"

namespace {

// Gives lmtest::CheckFuzzSeeds two seeds for one fuzz target, both as a file name, a function that
// builds the bytes and a function that tells whether bytes read back as expected. The first seed
// is built from TEvent::ToStr by way of event() and answer(), and read again with TEvent::FromSO,
// so writer and reader are held to the same field names. The second is a literal calendar entry
// read by TCalendar.
const QString kSeeds = lmtest::builtPath(LM_FUZZ_SEEDS);

gcal::TEvent event(const char* id, const char* start, const char* end) {
  gcal::TEvent e;
  e.kind = "calendar#event";
  e.id = id;
  e.status = "confirmed";
  e.updated = "2026-03-01T09:15:02.123Z";
  e.summary = "ROSSI MARIO";
  e.description = "Igiene\r\nrichiamare";
  e.startdateTime = start;
  e.enddateTime = end;
  e.extOp = "AA";
  e.extRis = "1";
  e.extBadge = "B12";
  e.extCOD_N = "12";
  return e;
}

QByteArray answer(QList<gcal::TEvent> events) {
  json::Array items = json::Array::New();
  for (gcal::TEvent& e : events) items.append(json::parseObject(e.ToStr()));
  json::Object o = json::Object::New();
  o.set("kind", "calendar#events");
  o.set("nextSyncToken", "CPDAlvWDx70CEPDAlvWDx70CGAU=");
  o.set("items", items);
  return json::write(o).toUtf8();
}

}  // namespace

TEST(FuzzSeeds, CalendarAnswersReadIntoEvents) {
  lmtest::CheckFuzzSeeds(
      kSeeds,
      {{"calendar_json_fuzz", "eventi.json",
        [] {
          return answer({event("ev1", "2026-03-02T09:00:00+01:00", "2026-03-02T09:45:00+01:00"),
                         event("ev2", "2026-03-02T10:00:00Z", "2026-03-02T10:30:00Z")});
        },
        [](const QByteArray& b) {
          const json::Array items = json::parseObject(QString::fromUtf8(b)).A("items");
          // The size is checked before objectAt(0), so an answer without its two events counts as
          // a failed read.
          if (!items || items.size() != 2) return false;
          gcal::TEvent e;
          e.FromSO(items.objectAt(0));
          // ev1 lasts 45 minutes, three steps of 15, and CalcolaTempo gives 2: the first step is
          // not counted.
          return e.id == "ev1" && e.data == QDate(2026, 3, 2) && e.extOp == "AA" &&
                 gcal::CalcolaTempo(e.startdateTime, e.enddateTime, 15) == 2;
        }},
       {"calendar_json_fuzz", "calendario.json",
        [] {
          return QByteArray(R"({"kind":"calendar#calendarListEntry","id":"abc@group.calendar","etag":"\"1\"",)"
                            R"("summary":"Rossi","timeZone":"Europe/Rome","colorId":"7","accessRole":"owner"})");
        },
        [](const QByteArray& b) {
          gcal::TCalendar cal;
          cal.FromCalendarEntry(json::parseObject(QString::fromUtf8(b)));
          // The etag in the JSON holds its own quotes ("1" with the marks); FromCalendarEntry is
          // expected to drop them.
          return cal.Fsummary == "Rossi" && cal.Fetag == "1";
        }}});
}

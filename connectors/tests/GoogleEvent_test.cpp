// Events, their JSON form, slot counts, the conflict rule and token validity.
#include <gtest/gtest.h>

#include "GoogleCalendar.h"
#include "GoogleEvent.h"
#include "TestSupport.h"

using namespace gcal;

// An offset changes only what IsoToUtc returns; ParseIsoTime keeps the date and time as written.
// So 23:30 at -05:00 on 5 January stays there in t, while its UTC value is 04:30 on 6 January. A
// text with no zone counts as UTC, and an unreadable or empty one gives null values from both
// functions.
TEST(GoogleEvent, TimeTextsWithOrWithoutFractionZOrOffset) {
  const struct {
    const char* text;
    QDate date;
    QTime time;
    QDateTime utc;
  } cases[] = {
      {"2026-03-05T10:00:07Z", {2026, 3, 5}, {10, 0, 7}, {{2026, 3, 5}, {10, 0, 7}, QTimeZone::utc()}},
      {"2026-03-05T10:00:07.123z", {2026, 3, 5}, {10, 0, 7, 123}, {{2026, 3, 5}, {10, 0, 7, 123}, QTimeZone::utc()}},
      {"2026-07-05T10:30:00+02:00", {2026, 7, 5}, {10, 30}, {{2026, 7, 5}, {8, 30}, QTimeZone::utc()}},
      {"2026-01-05T23:30:00-05:00", {2026, 1, 5}, {23, 30}, {{2026, 1, 6}, {4, 30}, QTimeZone::utc()}},
      {"2026-01-05T09:00:00", {2026, 1, 5}, {9, 0}, {{2026, 1, 5}, {9, 0}, QTimeZone::utc()}},
      {"05/01/2026 09:00", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const TIsoTime t = ParseIsoTime(c.text);
    EXPECT_EQ(t.date, c.date) << c.text;
    EXPECT_EQ(t.time, c.time) << c.text;
    EXPECT_EQ(IsoToUtc(c.text), c.utc) << c.text;
  }
  EXPECT_EQ(DropFraction("2026-03-05T10:00:07.123Z"), "2026-03-05T10:00:07Z");
}

// The result is the number of whole intervals beyond the first: 60 minutes at 30 give 2 - 1 = 1,
// 89 minutes still give 1, and 90 minutes at 15 give 6 - 1 = 5. A missing start or end, or an
// interval of 0, gives 0.
TEST(GoogleEvent, SlotCount) {
  const struct {
    const char *start, *end;
    int interval, tempo;
  } cases[] = {
      {"2026-03-05T09:00:00+01:00", "2026-03-05T09:30:00+01:00", 30, 0},
      {"2026-03-05T09:00:00+01:00", "2026-03-05T10:00:00+01:00", 30, 1},
      {"2026-03-05T09:00:00+01:00", "2026-03-05T10:29:00+01:00", 30, 1},
      {"2026-03-05T09:00:00+01:00", "2026-03-05T10:30:00+01:00", 15, 5},
      {"2026-03-05T08:00:00+00:00", "2026-03-05T10:00:00+01:00", 30, 1},  // offsets applied
      {"2026-03-05T09:00:00+01:00", "", 30, 0},
      {"", "2026-03-05T09:00:00+01:00", 30, 0},
      {"2026-03-05T09:00:00+01:00", "2026-03-05T10:00:00+01:00", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcolaTempo(c.start, c.end, c.interval), c.tempo) << c.start << " " << c.end;
}

TEST(GoogleEvent, JsonBothWaysAndNotes) {
  TEvent e;
  e.id = "ev1";
  e.status = "1";
  e.summary = "Rossi Mario – igiene";
  e.description = "riga 1\r\nriga 2\nriga 3\rfine";
  e.startdateTime = "2026-03-05T08:00:00+00:00";
  e.enddateTime = "2026-03-05T08:30:00+00:00";
  e.extBadge = "B12";
  e.extOp = "AB";
  e.extColor = "255";
  e.extRis = "X";
  // ToStr also changes the event it is called on: the check below finds CRLF, LF and a lone CR in
  // e.description each replaced by a backslash and an n.
  const QString text = e.ToStr();
  EXPECT_EQ(e.description, "riga 1\\nriga 2\\nriga 3\\nfine");
  const json::Object o = json::parseObject(text);
  EXPECT_EQ(o.S("status"), "confirmed");
  EXPECT_EQ(o.O("extendedProperties").O("shared").S("badge"), "B12");
  EXPECT_FALSE(o.O("extendedProperties").O("shared").has("js"));
  EXPECT_FALSE(o.has("creator"));
  TEvent back;
  back.FromSO(o);
  EXPECT_EQ(back.summary, e.summary);
  // The text holds no separate agenda date and time; FromSO derives data and ora from the start's
  // dateTime.
  EXPECT_EQ(back.data, QDate(2026, 3, 5));
  EXPECT_EQ(back.ora, QTime(8, 0));
  EXPECT_EQ(back.extOp, "AB");
  EXPECT_EQ(back.extRis, "X");
  // Whatever kind of line break went in, the agenda gets CRLF back, so a round trip evens out
  // mixed breaks.
  EXPECT_EQ(NotesFromGoogle(back.description), "riga 1\r\nriga 2\r\nriga 3\r\nfine");
  // a deletion carries no status; a start offset is not applied to the agenda's date and time
  TEvent d;
  // The delete triggers write this same status 2 to LOG_GOOGLE.
  d.status = "2";
  d.id = "x";
  EXPECT_FALSE(json::parseObject(d.ToStr()).has("status"));
  TEvent g;
  g.FromSO(json::parseObject(R"({"start":{"dateTime":"2026-07-05T23:30:00+02:00"}})"));
  EXPECT_EQ(g.data, QDate(2026, 7, 5));
  EXPECT_EQ(g.ora, QTime(23, 30));
  TEvent allDay;
  // A start with "date" in place of "dateTime" is what marks an all-day event.
  allDay.FromSO(json::parseObject(R"({"start":{"date":"2026-07-05"}})"));
  EXPECT_TRUE(allDay.allDay);
}

namespace {
// The defaults give two events the same summary and start, so a case differs only in what it
// passes. The cases without a common id rely on that equal start to be paired.
TEvent ev(const QString& id, const QString& updated, const QString& summary = "A",
          const QString& start = "2026-03-05T08:00:00+00:00") {
  TEvent e;
  e.id = id;
  e.updated = updated;
  e.summary = summary;
  e.startdateTime = start;
  return e;
}
}  // namespace

TEST(GoogleEvent, ConflictsBetweenBothSides) {
  const struct {
    const char* what;
    TEvent local, google;
    // -1 means google is later, 1 local is later, 0 the same second once fractions are dropped
    // (07.900 against 07.123). -2 means the two were not ranked: no difference in content, no
    // local time, or ids that do not match.
    int compare;          // local.comparacon(google)
    // Each list starts with one event, and 0 means ControllaDoppioAppuntamenti removed it as the
    // loser. A compare of -2 does not always keep both: events with different ids but the same
    // start are still settled by the later update.
    int localLeft, googleLeft;
  } cases[] = {
      {"google later", ev("a", "2026-03-05T10:00:05.000Z", "L"), ev("a", "2026-03-05T10:00:07.000Z", "G"), -1, 0, 1},
      {"local later", ev("a", "2026-03-05T10:00:09.000Z", "L"), ev("a", "2026-03-05T10:00:07.999Z", "G"), 1, 1, 0},
      {"same second: google wins", ev("a", "2026-03-05T10:00:07.900Z", "L"), ev("a", "2026-03-05T10:00:07.123Z", "G"), 0, 0, 1},
      {"nothing compared differs", ev("a", "2026-03-05T10:00:09.000Z"), ev("a", "2026-03-05T10:00:01.000Z"), -2, 1, 1},
      {"no local time", ev("a", "", "L"), ev("a", "2026-03-05T10:00:01.000Z", "G"), -2, 1, 1},
      {"other ids, same start: the later wins", ev("a", "2026-03-05T10:00:09.000Z", "L"), ev("b", "2026-03-05T10:00:01.000Z", "G"), -2, 1, 0},
      {"no id, same start, local later", ev("", "2026-03-05T10:00:09.000Z", "L"),
       ev("g", "2026-03-05T10:00:01.000Z", "G"), -2, 1, 0},
      {"no id, same start, google later", ev("", "2026-03-05T10:00:01.000Z", "L"),
       ev("g", "2026-03-05T10:00:09.000Z", "G"), -2, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.local.comparacon(c.google), c.compare) << c.what;
    // The check removes events from the lists it is given, so each case needs fresh ones.
    TCalendar local, google;
    local.Add(c.local);
    google.Add(c.google);
    ControllaDoppioAppuntamenti(google, local);
    EXPECT_EQ(local.Count(), c.localLeft) << c.what;
    EXPECT_EQ(google.Count(), c.googleLeft) << c.what;
  }
  // An id is matched whole: "ab" never settles the pair of "abc".
  TCalendar google, local;
  // The starts "x" and "y" differ so that the pair cannot be matched by start, and the summaries
  // differ so that a wrong match by id would remove one of them.
  google.Add(ev("abc", "2026-03-05T10:00:09.000Z", "G", "x"));
  local.Add(ev("ab", "2026-03-05T10:00:01.000Z", "L", "y"));
  ControllaDoppioAppuntamenti(google, local);
  EXPECT_EQ(google.Count(), 1);
  EXPECT_EQ(local.Count(), 1);
  // A pair with nothing to settle does not stop the check of the pairs before it.
  TCalendar g2, l2;
  g2.Add(ev("p", "2026-03-05T10:00:09.000Z", "G"));
  // q has the same summary on both sides, so both copies stay although the local one is later. It
  // is added after p, whose local copy must still be removed.
  g2.Add(ev("q", "2026-03-05T10:00:01.000Z"));
  l2.Add(ev("p", "2026-03-05T10:00:01.000Z", "L"));
  l2.Add(ev("q", "2026-03-05T10:00:09.000Z"));
  ControllaDoppioAppuntamenti(g2, l2);
  // Items[0] is read next, so a wrong count has to end the test here.
  ASSERT_EQ(l2.Count(), 1);
  EXPECT_EQ(l2.Items[0].id, "q");
  EXPECT_EQ(g2.Count(), 2);
}

TEST(GoogleEvent, AccessTokenValidity) {
  const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
  // A token needs at least 200 seconds left: 3600 - 55 * 60 = 300 passes, 3600 - 57 * 60 = 180
  // does not. A request time ahead of now (-5) is accepted, a null one is not.
  const struct {
    int minutesAgo;
    qint64 expires;
    bool valid;
  } cases[] = {{57, 3600, false}, {55, 3600, true}, {0, 200, true}, {0, 199, false}, {-5, 3600, true}};
  for (const auto& c : cases)
    EXPECT_EQ(AccessTokenValid(now.addSecs(-60 * c.minutesAgo), c.expires, now), c.valid) << c.minutesAgo;
  EXPECT_FALSE(AccessTokenValid(QDateTime(), 3600, now));
}

TEST(GoogleEvent, CalendarListCurrentElement) {
  TCalendarList l;
  auto a = std::make_unique<TCalendar>();
  a->Fid = "a@x";
  l.Add(std::move(a));
  auto b = std::make_unique<TCalendar>();
  b->Fid = "b@x";
  // Ownership moves into the list, so the returned pointer is kept to name the calendar
  // afterwards. The calendar added last becomes the current one.
  TCalendar* bp = l.Add(std::move(b));
  EXPECT_EQ(l.FCurCalendar, bp);
  EXPECT_EQ(l.IndexOfId("a@x"), 0);
  // Ids are compared whole, so the beginning of one finds nothing.
  EXPECT_EQ(l.IndexOfId("a"), -1);
  EXPECT_EQ(l.SelezionaCalendario(0)->Fid, "a@x");
  // An index past the end gives null instead of failing.
  EXPECT_EQ(l.SelezionaCalendario(5), nullptr);
}

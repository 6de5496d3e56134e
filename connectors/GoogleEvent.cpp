/*
 * Converts appointments between the calendar service's JSON and an in-memory record, and decides
 * which copy survives when an appointment exists on both sides. JSON comes in through FromSO and
 * goes out through ToStr, while the ISO time helpers give the comparisons a common UTC basis. The
 * two TCalendar lists, one per side, meet in ControllaDoppioAppuntamenti, which pairs events by id
 * or else by start text and may delete one of the pair. The lists change in place, so a position
 * returned by a search holds only until the next Delete.
 */
#include "GoogleEvent.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace gcal {

// Text of another form gives a default record whose valid() is false. The pattern checks digits
// only, so "2024-02-30T10:00:00Z" matches, and it is the invalid QDate that makes valid() false.
// Missing seconds read as 0.
TIsoTime ParseIsoTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(?:([Zz])|([+-])(\d{2}):?(\d{2}))?\s*$)"));
  TIsoTime r;
  const auto m = re.match(text);
  if (!m.hasMatch()) return r;
  const QString frac = m.captured(7);
  // Padding and cutting to three digits turns any fraction into milliseconds: "5" becomes "500",
  // and "1234567" becomes "123".
  const int ms = frac.isEmpty() ? 0 : (frac + QStringLiteral("00")).left(3).toInt();
  r.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  r.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  // "Z" or no suffix leaves the offset at 0. "-05:30" gives (5*60+30)*60 = 19800, then -19800.
  if (!m.captured(9).isEmpty()) {
    r.offsetSeconds = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
    if (m.captured(9) == QLatin1String("-")) r.offsetSeconds = -r.offsetSeconds;
  }
  return r;
}

QDateTime IsoToUtc(const QString& text) {
  const TIsoTime t = ParseIsoTime(text);
  if (!t.valid()) return {};
  // The written time is read as if it were UTC and the offset then taken away: 10:00:00+02:00 less
  // 7200 seconds is 08:00:00 UTC.
  return QDateTime(t.date, t.time, QTimeZone::utc()).addSecs(-t.offsetSeconds);
}

QString UtcText(const QDateTime& utc) {
  return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("+00:00");
}

QString DropFraction(const QString& text) {
  const int dot = text.indexOf(QLatin1Char('.'));
  if (dot < 0) return text;
  // Stops at the first non-digit, so the zone suffix survives: "10:00:07.123+02:00" becomes
  // "10:00:07+02:00".
  int end = dot + 1;
  while (end < text.size() && text[end].isDigit()) ++end;
  return text.left(dot) + text.mid(end);
}

QString NotesToGoogle(const QString& notes) {
  QString s = notes;
  // The CR LF pair must go first; otherwise its two halves would each be replaced and one line
  // break would become two. Converted text holds no CR or LF, so a second pass changes nothing.
  s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  s.replace(QLatin1Char('\r'), QLatin1String("\\n"));
  return s;
}

// Not an exact inverse of NotesToGoogle: a lone LF or CR in the original comes back as CR LF.
QString NotesFromGoogle(const QString& description) {
  QString s = description;
  return s.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
}

int CalcolaTempo(const QString& start, const QString& end, int interval) {
  if (start.isEmpty() || end.isEmpty() || interval <= 0) return 0;
  const QDateTime s = IsoToUtc(start), e = IsoToUtc(end);
  if (!s.isValid() || !e.isValid()) return 0;
  // With 15-minute slots, 10:00 to 11:00 gives 60/15-1 = 3 and 10:00 to 10:20 gives 1-1 = 0. An
  // end before the start goes negative and is returned as 0.
  const int k = int(s.secsTo(e) / 60) / interval - 1;
  return k >= 1 ? k : 0;
}

// ------------------------------------------------------------------ TEvent

namespace {
void take(const json::Object& o, const char* key, QString& field) {
  if (o && o.has(QLatin1String(key))) field = o.S(QLatin1String(key));
}
// Reduces a 64-bit millisecond difference to -1, 0 or 1, so callers returning int cannot lose its
// sign by narrowing.
int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
void put(json::Object& o, const char* key, const QString& v) {
  if (!v.isEmpty()) o.set(QLatin1String(key), v);
}
}  // namespace

// Since absent keys leave their fields alone, a partial object can be laid over an event already
// filled; a null object changes nothing.
void TEvent::FromSO(const json::Object& o) {
  if (!o) return;
  take(o, "id", id);
  take(o, "kind", kind);
  take(o, "etag", etag);
  take(o, "status", status);
  take(o, "htmlLink", htmlLink);
  take(o, "created", created);
  take(o, "iCalUID", iCalUID);
  if (o.has(QStringLiteral("updated"))) {
    updated = o.S(QStringLiteral("updated"));
    LastModification = IsoToUtc(updated);
  }
  take(o, "summary", summary);
  take(o, "description", description);
  const json::Object start = o.O(QStringLiteral("start"));
  // A start with a time wins over a date and clears allDay. A date-only start sets just the flag
  // and leaves startdateTime, data and ora as they were.
  if (start && start.has(QStringLiteral("dateTime"))) {
    startdateTime = start.S(QStringLiteral("dateTime"));
    const TIsoTime t = ParseIsoTime(startdateTime);
    data = t.date;
    ora = t.time;
    allDay = false;
  } else if (start && start.has(QStringLiteral("date"))) {
    allDay = true;
  }
  const json::Object end = o.O(QStringLiteral("end"));
  if (end && end.has(QStringLiteral("dateTime"))) enddateTime = end.S(QStringLiteral("dateTime"));
  const json::Object creator = o.O(QStringLiteral("creator"));
  take(creator, "email", creatoremail);
  take(creator, "displayName", creatordisplayName);
  const json::Object shared = o.O(QStringLiteral("extendedProperties")).O(QStringLiteral("shared"));
  take(shared, "op", extOp);
  take(shared, "ris", extRis);
  take(shared, "color", extColor);
  take(shared, "js", extJS);
  take(shared, "badge", extBadge);
  take(shared, "id_web", extID_WEB);
  take(shared, "cod_n", extCOD_N);
  take(shared, "or_n", extOR_N);
}

QString TEvent::ToStr() {
  description = NotesToGoogle(description);
  json::Object o = json::Object::New();
  put(o, "kind", kind);
  put(o, "etag", etag);
  put(o, "id", id);
  // The stored status text is never sent: a non-empty status other than "2" goes out as
  // "confirmed", and for "2" or an empty one the key is left out.
  if (!status.isEmpty() && status != QLatin1String("2")) o.set(QStringLiteral("status"), QStringLiteral("confirmed"));
  put(o, "htmlLink", htmlLink);
  put(o, "created", created);
  put(o, "updated", updated);
  put(o, "summary", summary);
  put(o, "description", description);
  if (!creatoremail.isEmpty() || !creatordisplayName.isEmpty()) {
    json::Object c = json::Object::New();
    put(c, "email", creatoremail);
    put(c, "displayName", creatordisplayName);
    o.set(QStringLiteral("creator"), c);
  }
  if (!startdateTime.isEmpty()) {
    json::Object s = json::Object::New();
    s.set(QStringLiteral("dateTime"), startdateTime);
    o.set(QStringLiteral("start"), s);
  }
  if (!enddateTime.isEmpty()) {
    json::Object e = json::Object::New();
    e.set(QStringLiteral("dateTime"), enddateTime);
    o.set(QStringLiteral("end"), e);
  }
  put(o, "iCalUID", iCalUID);
  json::Object shared = json::Object::New();
  put(shared, "op", extOp);
  put(shared, "ris", extRis);
  put(shared, "color", extColor);
  put(shared, "js", extJS);
  put(shared, "badge", extBadge);
  put(shared, "id_web", extID_WEB);
  put(shared, "or_n", extOR_N);
  put(shared, "cod_n", extCOD_N);
  // The wrapper objects are added only around at least one property, so an event without any sends
  // no empty extendedProperties.
  if (shared.size() > 0) {
    json::Object ext = json::Object::New();
    ext.set(QStringLiteral("shared"), shared);
    o.set(QStringLiteral("extendedProperties"), ext);
  }
  return json::write(o);
}

int TEvent::comparacon(const TEvent& o) const {
  if (id != o.id) return -2;
  // Texts are compared as stored, so both descriptions must be in the same form: one with CR LF
  // and one with backslash-"n" count as different.
  if (summary == o.summary && description == o.description && startdateTime == o.startdateTime &&
      extBadge == o.extBadge && extOp == o.extOp && extID_WEB == o.extID_WEB && extOR_N == o.extOR_N &&
      extCOD_N == o.extCOD_N && extColor == o.extColor && extJS == o.extJS)
    return -2;
  if (updated.isEmpty()) return -2;
  // Fractions are dropped on both sides, so 10:00:07.900Z against 10:00:07Z is a tie (0).
  const QDateTime a = IsoToUtc(DropFraction(updated)), b = IsoToUtc(DropFraction(o.updated));
  if (!b.isValid()) return 1;  // the other side carries no time: the local change is the later
  if (!a.isValid()) return -1;
  return sign(b.msecsTo(a));
}

int TEvent::comparaDateUpdate(const TEvent& o) const {
  const QDateTime a = IsoToUtc(updated), b = IsoToUtc(o.updated);
  // A readable time beats an unreadable one; with neither readable the result is 0.
  if (!a.isValid() || !b.isValid()) return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
  return sign(b.msecsTo(a));
}

// Only this event's time loses its fraction; d is used as given, so a tie needs a d in whole
// seconds. An unreadable "updated" counts as older (-1).
int TEvent::comparaDateUpdate(const QDateTime& d) {
  updated = DropFraction(updated);
  const QDateTime a = IsoToUtc(updated);
  if (!a.isValid()) return -1;
  return sign(d.msecsTo(a));
}

// --------------------------------------------------------------- TCalendar

int TCalendar::TrovadaEntryId(const QString& entryId) const {
  // Events without an id must not match one another, so an empty id finds nothing.
  if (entryId.isEmpty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (Items[size_t(i)].id == entryId) return i;
  return -1;
}

// Compares text, not instants: "10:00:00Z" and "10:00:00+00:00" do not match although they mean
// the same moment.
int TCalendar::TrovadaOrario(const QString& start) const {
  for (int i = 0; i < Count(); ++i)
    if (Items[size_t(i)].startdateTime == start) return i;
  return -1;
}

void TCalendar::FromCalendarEntry(const json::Object& o) {
  take(o, "id", Fid);
  take(o, "kind", FKind);
  take(o, "etag", Fetag);
  Fetag.remove(QLatin1Char('"'));
  take(o, "summary", Fsummary);
  take(o, "timeZone", FtimeZone);
  take(o, "location", Flocation);
  take(o, "colorId", FcolorId);
  take(o, "backgroundColor", FbackgroundColor);
  take(o, "foregroundColor", FforegroundColor);
  take(o, "accessRole", FaccessRole);
  // Each refill lifts the exclusion, so a caller that wants the calendar left out must set the
  // flag after this call.
  FEscludiFromSync = false;
}

// The list owns the calendar. The returned pointer stays good while the list grows, because the
// vector moves only the owning pointers, and ends with Delete or Clear.
TCalendar* TCalendarList::Add(std::unique_ptr<TCalendar> c) {
  m_items.push_back(std::move(c));
  FCurCalendar = m_items.back().get();
  return FCurCalendar;
}

// The index is not checked and must be in range. The current pointer is dropped whichever calendar
// goes, so select again before using it.
void TCalendarList::Delete(int i) {
  // The removed element was current: nothing is current afterwards.
  m_items.erase(m_items.begin() + i);
  FCurCalendar = nullptr;
}

void TCalendarList::Clear() {
  m_items.clear();
  FCurCalendar = nullptr;
}

int TCalendarList::IndexOfId(const QString& id) const {
  for (int i = 0; i < Count(); ++i)
    if (m_items[size_t(i)]->Fid == id) return i;
  return -1;
}

// An index out of range, such as the -1 of IndexOfId, returns null and leaves the current calendar
// unchanged.
TCalendar* TCalendarList::SelezionaCalendario(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  FCurCalendar = m_items[size_t(index)].get();
  return FCurCalendar;
}

// ------------------------------------------------------------ conflicts

void ControllaDoppioAppuntamenti(TCalendar& google, TCalendar& local) {
  // Runs backwards so that deleting local item i shifts only items already handled. Positions in
  // google are searched afresh for each item, so deletions there do no harm.
  for (int i = local.Count() - 1; i >= 0; --i) {
    TEvent& l = local.Items[size_t(i)];
    int g = l.id.isEmpty() ? -1 : google.TrovadaEntryId(l.id);
    if (g >= 0) {
      const int r = l.comparacon(google.Items[size_t(g)]);
      // -2: nothing to settle for this pair; both go through and the other pairs are still settled.
      if (r == -1 || r == 0)
        local.Delete(i);
      else if (r == 1)
        google.Delete(g);
      continue;
    }
    // Without a partner by id, an event with the same start text is taken to be the same
    // appointment.
    g = google.TrovadaOrario(l.startdateTime);
    if (g < 0) continue;
    const int r = l.comparaDateUpdate(google.Items[size_t(g)]);
    // A tie goes to Google's copy: with equal "updated" times the local one is removed.
    if (r <= 0)
      local.Delete(i);
    else
      google.Delete(g);
  }
}

}  // namespace gcal

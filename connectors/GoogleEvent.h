#pragma once
// Appointments as calendar events: the event record both sides of an agenda are
// read into, its JSON form, the per-agenda containers, the slot count of an
// event and the rule that settles an appointment changed on both sides. No
// database, no network: every function here is pure.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <memory>
#include <vector>

#include "Json.h"

namespace gcal {

// ISO date-time texts as the calendar service writes them: "yyyy-MM-ddTHH:mm:ss",
// an optional fraction, then "Z"/"z", an offset "+hh:mm" or nothing (UTC).
struct TIsoTime {
  QDate date;
  QTime time;           // as written, fraction included
  int offsetSeconds = 0;
  bool valid() const { return date.isValid() && time.isValid(); }
};
TIsoTime ParseIsoTime(const QString& text);
// The instant (offset applied); invalid when the text is not of that form.
QDateTime IsoToUtc(const QString& text);
// "yyyy-MM-ddTHH:mm:ss+00:00" of a UTC instant.
QString UtcText(const QDateTime& utc);
// The text without its fraction of a second ("10:00:07.123Z" -> "10:00:07Z").
QString DropFraction(const QString& text);

// CR LF, lone LF and lone CR become the two characters backslash and "n"; and back
// (every backslash-"n" pair becomes CR LF).
QString NotesToGoogle(const QString& notes);
QString NotesFromGoogle(const QString& description);

// Slots after the first for an event from start to end: (whole minutes) div
// interval - 1, never below 0; 0 when either text is empty or unreadable.
int CalcolaTempo(const QString& start, const QString& end, int interval);

struct TEvent {
  QString kind, etag, id, status, htmlLink, created, updated, summary, description;
  QString creatoremail, creatordisplayName;
  QString startdateTime, enddateTime, iCalUID;
  QString extOp, extRis, extColor, extJS, extBadge, extID_WEB, extOR_N, extCOD_N;
  QDate data;           // the start's date as written (offset not applied)
  QTime ora;            // the start's time of day as written
  int Tempo = 0;
  QDateTime LastModification;  // from "updated"
  bool allDay = false;  // "start" has a date only

  // Fills the fields whose keys are present; others keep their value.
  void FromSO(const json::Object& o);
  // The event as a JSON object (non-empty fields only); the description is put
  // into the calendar's form first, and kept so.
  QString ToStr();
  // Self the local change, other the calendar's version: -2 (different ids, no
  // compared field differs, or no "updated" here), else -1/0/1 comparing the two
  // "updated" times at whole seconds.
  int comparacon(const TEvent& other) const;
  // -1/0/1: this "updated" time against the other's, fractions included.
  int comparaDateUpdate(const TEvent& other) const;
  // -1/0/1: this "updated" time, fraction dropped (kept so), against d.
  int comparaDateUpdate(const QDateTime& d);
};

class TCalendar {
public:
  QString FnextSyncToken, FTabAgenda, FKind, Fetag, Fid, Fsummary, Flocation, FtimeZone, FcolorId,
      FbackgroundColor, FforegroundColor, FaccessRole;
  bool FEscludiFromSync = false;
  std::vector<TEvent> Items;

  QString nextSyncToken() const { return FnextSyncToken; }
  void SetnextSyncToken(const QString& t) { FnextSyncToken = t; }
  QString TabAgenda() const { return FTabAgenda; }
  void SetTabAgenda(const QString& t) { FTabAgenda = t; }
  int Count() const { return int(Items.size()); }
  void Add(TEvent e) { Items.push_back(std::move(e)); }
  void Delete(int i) { Items.erase(Items.begin() + i); }
  void Clear() { Items.clear(); }
  // The event whose id is entryId (the whole id); -1 when none.
  int TrovadaEntryId(const QString& entryId) const;
  // The first event whose start text equals start exactly; -1 when none.
  int TrovadaOrario(const QString& start) const;
  // Fills the calendar's fields from an entry of the account's calendar list.
  void FromCalendarEntry(const json::Object& o);
};

class TCalendarList {
public:
  int Count() const { return int(m_items.size()); }
  TCalendar* At(int i) const { return m_items[size_t(i)].get(); }
  // Additions and removals make the element concerned the current one.
  TCalendar* Add(std::unique_ptr<TCalendar> c);
  void Delete(int i);
  void Clear();
  int IndexOfId(const QString& id) const;
  TCalendar* SelezionaCalendario(int index);
  TCalendar* FCurCalendar = nullptr;

private:
  std::vector<std::unique_ptr<TCalendar>> m_items;
};

// Settles the appointments changed on both sides: google and local are the
// current agenda's two lists; each pair loses one side (see the README).
void ControllaDoppioAppuntamenti(TCalendar& google, TCalendar& local);

}  // namespace gcal

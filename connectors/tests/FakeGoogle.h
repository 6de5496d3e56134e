/*
 * Answers the connectors' HTTP requests from maps in memory. handle() is the entry point: it
 * serves the token exchange first, turns away requests without a known access token, then picks a
 * branch by path and method. Each change to an event takes the next value of one counter, and the
 * event list compares those values with the caller's sync token to return just what is new. Tests
 * change events through helpers that use the same counter, so their edits reach the client like a
 * user's. The mutex covers the helpers and handle(), but not direct access to the public maps.
 */
#pragma once
// The Google service of the connectors' tests, the benchmarks and the walk's fake
// service program (FakeServices.cpp): sign-in tokens, calendar list, calendars,
// events with sync tokens and pages, contacts, groups and user information.
#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <map>

#include "FakeHttpsServer.h"
#include "GoogleEvent.h"
#include "Json.h"

namespace synctest {

// The calendar service: events keep a change number; a sync token names the last
// change read; lists come in pages of pageSize.
class FakeGoogle {
public:
  // seq is the counter value of the latest change. A deleted event stays in the map as
  // "cancelled", so that later lists can report the deletion.
  struct Event {
    json::Object o;
    qint64 seq = 0;
  };
  struct Calendar {
    QString summary, location;
    std::map<QString, Event> events;
  };
  // Not recursive, and held by handle() for the whole request: code called from there must not use
  // the helpers that lock, while rome() and now() take no lock.
  QMutex mutex;
  std::map<QString, Calendar> calendars;
  // Shared by all calendars, so a calendar's own events may have gaps in their numbers; only the
  // order matters.
  qint64 seq = 0;
  // Small on purpose, so that three events already need a second page.
  int pageSize = 2;
  // Any value but 200 makes the renewal of a token fail with that status.
  int refreshStatus = 200;
  // A test that replaces this must give an access token that handle() accepts: AT1, AT2 or one in
  // extraTokens.
  QByteArray tokenAnswer = R"({"access_token":"AT1","refresh_token":"RT1","expires_in":3600,"token_type":"Bearer"})";
  QSet<QString> spentCodes;
  // One counter for events, groups, contacts and calendars; the prefix tells them apart, for
  // example g1 and then c2.
  int nextId = 1;
  bool dropEvents = false;
  // Contacts: groups (id, name), contacts by id, ids whose deletion fails.
  QList<QPair<QString, QString>> groups;
  std::map<QString, json::Object> contacts;
  QSet<QString> failDelete;
  QSet<QByteArray> extraTokens;  // further access tokens accepted

  // Gives times with the offset of Rome, so the client has to convert them: 2026-07-01T06:30:00Z
  // becomes 2026-07-01T08:30:00+02:00, and in January the offset is +01:00. Text that is not a
  // valid time, an empty one included, comes back unchanged.
  static QString rome(const QString& text) {
    const QDateTime u = gcal::IsoToUtc(text);
    if (!u.isValid()) return text;
    const QDateTime r = u.toTimeZone(QTimeZone("Europe/Rome"));
    const int off = r.offsetFromUtc() / 60;
    return r.toString("yyyy-MM-dd'T'HH:mm:ss") + QString::asprintf("+%02d:%02d", off / 60, off % 60);
  }
  QString now() { return QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"); }

  // An event made at the service (as a user of the calendar would).
  QString addEvent(const QString& cal, const QString& summary, const QString& startUtc, const QString& endUtc) {
    QMutexLocker l(&mutex);
    json::Object o = json::Object::New();
    const QString id = QString("ev%1").arg(nextId++);
    o.set("kind", "calendar#event");
    o.set("id", id);
    o.set("status", "confirmed");
    o.set("summary", summary);
    json::Object s = json::Object::New(), e = json::Object::New();
    s.set("dateTime", rome(startUtc));
    e.set("dateTime", rome(endUtc));
    o.set("start", s);
    o.set("end", e);
    o.set("updated", now());
    // An unknown calendar id is created here by the map, with an empty summary.
    calendars[cal].events[id] = {o, ++seq};
    return id;
  }
  // Both the update time and the change number move, so the next list with a sync token includes
  // the event. The calendar and the event should already exist, because the map would otherwise
  // add empty ones.
  void change(const QString& cal, const QString& id, const QString& key, const QString& value) {
    QMutexLocker l(&mutex);
    Event& e = calendars[cal].events[id];
    e.o.set(key, value);
    e.o.set("updated", now());
    e.seq = ++seq;
  }
  json::Object event(const QString& cal, const QString& id) {
    QMutexLocker l(&mutex);
    auto& evs = calendars[cal].events;
    return evs.count(id) ? evs[id].o : json::Object();
  }
  int liveEvents(const QString& cal) {
    QMutexLocker l(&mutex);
    int n = 0;
    // Adds one for each event not cancelled; the deleted ones still in the map do not count.
    for (auto& [id, e] : calendars[cal].events) n += e.o.S("status") != "cancelled";
    return n;
  }

  // The path is decoded before it is split, so an id may contain "@" or "#" but not a slash.
  lmtest::FakeReply handle(const lmtest::FakeRequest& r) {
    QMutexLocker l(&mutex);
    const QString path = QUrl::fromPercentEncoding(r.path.toUtf8());
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    const auto err = [](int status, const char* text) {
      lmtest::FakeReply a = lmtest::FakeReply::json(QByteArray("{\"error\":{\"message\":\"") + text + "\"}}");
      a.status = status;
      return a;
    };
    // Comes before the check of the access token, since a client asking for its first token has
    // none to show.
    if (path == "/o/oauth2/token") {
      const QString body = QString::fromUtf8(r.body);
      QMap<QString, QString> f;
      for (const QString& kv : body.split('&')) f[kv.section('=', 0, 0)] = QUrl::fromPercentEncoding(kv.section('=', 1).toUtf8());
      if (f["grant_type"] == "refresh_token") {
        if (refreshStatus != 200) return err(refreshStatus, "refused");
        // No refresh token in this answer, so the client has to keep the one it already holds.
        return lmtest::FakeReply::json(R"({"access_token":"AT2","expires_in":3600})");
      }
      // A code works once; using it a second time is refused like an invalid one.
      if (spentCodes.contains(f["code"])) return err(400, "invalid_grant");
      spentCodes.insert(f["code"]);
      return lmtest::FakeReply::json(tokenAnswer);
    }
    // mid(7) skips "Bearer " and leaves the bare token to look up.
    if (r.header("authorization") != "Bearer AT1" && r.header("authorization") != "Bearer AT2" &&
        !extraTokens.contains(r.header("authorization").mid(7)))
      return err(401, "unauthorised");
    if (path == "/oauth2/v2/userinfo" && r.method == "GET")
      return lmtest::FakeReply::json(R"({"email":"studio@example.test"})");
    if (path == "/contacts/v1/groups") {
      if (r.method == "POST") {
        const QString id = QString("g%1").arg(nextId++);
        groups.append({id, json::parseObject(QString::fromUtf8(r.body)).S("name")});
        lmtest::FakeReply a = lmtest::FakeReply::json(QString(R"({"id":"%1"})").arg(id).toUtf8());
        a.status = 201;
        return a;
      }
      json::Array a = json::Array::New();
      for (const auto& g : groups) {
        json::Object o = json::Object::New();
        o.set("id", g.first);
        o.set("name", g.second);
        a.append(o);
      }
      json::Object o = json::Object::New();
      o.set("groups", a);
      return lmtest::FakeReply::json(json::write(o).toUtf8());
    }
    if (path == "/contacts/v1/contacts" && r.method == "POST") {
      json::Object o = json::parseObject(QString::fromUtf8(r.body));
      if (o.S("familyName").isEmpty()) return err(400, "no name");
      const QString id = QString("c%1").arg(nextId++);
      o.set("id", id);
      contacts[id] = o;
      lmtest::FakeReply a = lmtest::FakeReply::json(QString(R"({"id":"%1"})").arg(id).toUtf8());
      a.status = 201;
      return a;
    }
    if (parts.size() == 4 && path.startsWith("/contacts/v1/contacts/")) {
      const QString id = parts[3];
      if (!contacts.count(id)) return err(404, "notFound");
      if (r.method == "PUT") {
        // Replaces the whole contact: a field not sent is lost, unlike the PATCH of events, which
        // merges.
        contacts[id] = json::parseObject(QString::fromUtf8(r.body));
        return lmtest::FakeReply::json(r.body);
      }
      if (r.method == "DELETE") {
        // Refused before the erase, so the contact is still there for a later try.
        if (failDelete.contains(id)) return err(500, "backendError");
        contacts.erase(id);
        lmtest::FakeReply a;
        a.status = 204;
        return a;
      }
    }
    if (path == "/calendar/v3/users/me/calendarList" && r.method == "GET") {
      json::Array items = json::Array::New();
      const auto add = [&](const QString& id, const QString& summary, bool primary) {
        json::Object c = json::Object::New();
        c.set("id", id);
        c.set("summary", summary);
        c.set("etag", "\"e1\"");
        if (primary) c.set("primary", true);
        items.append(c);
      };
      // These two are listed but not kept in calendars, so the size of that map counts just the
      // calendars made by a test or the client.
      add("studio@example.test", "Studio", true);
      add("it.italian#holiday@group.v.calendar.example.test", "Festività", false);
      for (auto& [id, c] : calendars) add(id, c.summary, false);
      json::Object o = json::Object::New();
      o.set("items", items);
      return lmtest::FakeReply::json(json::write(o).toUtf8());
    }
    if (parts.size() == 6 && path.startsWith("/calendar/v3/users/me/calendarList/") && r.method == "DELETE") {
      // Erasing an unknown id does nothing, and the answer is 204 all the same.
      calendars.erase(parts[5]);
      lmtest::FakeReply a;
      a.status = 204;
      return a;
    }
    if (path == "/calendar/v3/calendars" && r.method == "POST") {
      const json::Object b = json::parseObject(QString::fromUtf8(r.body));
      if (b.S("summary").isEmpty()) return err(400, "no summary");
      const QString id = QString("cal%1@group.example.test").arg(nextId++);
      calendars[id] = Calendar{b.S("summary"), b.S("location"), {}};
      json::Object o = json::Object::New();
      o.set("kind", "calendar#calendar");
      o.set("id", id);
      o.set("summary", b.S("summary"));
      o.set("timeZone", b.S("timeZone"));
      o.set("location", b.S("location"));
      return lmtest::FakeReply::json(json::write(o).toUtf8());
    }
    if (parts.size() >= 5 && parts[2] == "calendars" && parts[4] == "events") {
      if (!calendars.count(parts[3])) return err(404, "notFound");
      Calendar& cal = calendars[parts[3]];
      if (parts.size() == 5 && r.method == "GET") {
        if (dropEvents) return lmtest::FakeReply::drop();
        json::Object o = json::Object::New();
        json::Array items = json::Array::New();
        // A request with updatedMin gets no events, just a sync token for the present state, from
        // which later changes can be followed.
        if (!r.query.contains("updatedMin")) {
          // The token is "t" and a number: after "t7", events with a change number of 8 or more
          // are returned.
          const qint64 since = r.query.value("syncToken").mid(1).toLongLong();
          std::vector<const Event*> list;
          // With a sync token cancelled events are included, as that is how the client learns of a
          // deletion; a full list leaves them out.
          for (auto& [id, e] : cal.events)
            if (r.query.contains("syncToken") ? e.seq > since : e.o.S("status") != "cancelled") list.push_back(&e);
          // The page token is "p" and the index to start from, and a missing one reads as 0. With
          // three events and pages of two, the first page has events 0 and 1 and "p2", the second
          // has event 2.
          const int from = r.query.value("pageToken").mid(1).toInt();
          for (int i = from; i < int(list.size()) && i < from + pageSize; ++i) items.append(list[size_t(i)]->o);
          if (from + pageSize < int(list.size())) o.set("nextPageToken", QString("p%1").arg(from + pageSize));
        }
        o.set("items", items);
        // Only the last page carries the sync token, so a client has to read all pages before it
        // can store one.
        if (!o.has("nextPageToken")) o.set("nextSyncToken", QString("t%1").arg(seq));
        return lmtest::FakeReply::json(json::write(o).toUtf8());
      }
      if (parts.size() == 5 && r.method == "POST") {
        json::Object o = json::parseObject(QString::fromUtf8(r.body));
        const QString id = QString("ev%1").arg(nextId++);
        o.set("id", id);
        o.set("kind", "calendar#event");
        o.set("status", "confirmed");
        o.set("updated", now());
        // Start and end are rebuilt with the time alone, in the offset of Rome; anything else the
        // client put in them is dropped.
        json::Object s = json::Object::New(), e = json::Object::New();
        s.set("dateTime", rome(o.O("start").S("dateTime")));
        e.set("dateTime", rome(o.O("end").S("dateTime")));
        o.set("start", s);
        o.set("end", e);
        cal.events[id] = {o, ++seq};
        return lmtest::FakeReply::json(json::write(o).toUtf8());
      }
      if (parts.size() == 6) {
        auto it = cal.events.find(parts[5]);
        // A cancelled event counts as missing here, so changing or deleting it again gives 404.
        if (it == cal.events.end() || it->second.o.S("status") == "cancelled") return err(404, "notFound");
        Event& e = it->second;
        if (r.method == "DELETE") {
          // Just the id, the status and the update time remain. The new change number makes the
          // next list with a sync token report the deletion.
          e.o = json::parseObject(QString("{\"id\":\"%1\",\"status\":\"cancelled\"}").arg(parts[5]));
          e.o.set("updated", now());
          e.seq = ++seq;
          lmtest::FakeReply a;
          a.status = 204;
          return a;
        }
        if (r.method == "PATCH") {
          const json::Object b = json::parseObject(QString::fromUtf8(r.body));
          // Only the keys that were sent are overwritten; the rest of the event stays as it was.
          for (const QString& k : b.keys()) e.o.set(k, b.get(k));
          json::Object s = json::Object::New();
          s.set("dateTime", rome(b.O("start").S("dateTime")));
          if (b.has("start")) e.o.set("start", s);
          e.o.set("updated", now());
          e.seq = ++seq;
          return lmtest::FakeReply::json(json::write(e.o).toUtf8());
        }
      }
    }
    // Also reached by a known path with a method that its branch does not serve.
    return err(404, "notFound");
  }
};

}  // namespace synctest

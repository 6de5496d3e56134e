// The agenda calendars at the account: listing, checking before a run, creating,
// removing, pairing by hand.
#include <QUrl>

#include "AgendaConfig.h"
#include "GoogleCalendar.h"
#include "GoogleTableVerify.h"
#include "LmError.h"

namespace gcal {

namespace {
// Two settings sections with different keys: this one maps an agenda name to its calendar id, the
// next maps a calendar id to its sync token. A change of id therefore leaves the old token under
// the old key.
const QString kGoogleid = QStringLiteral("Googleid");
const QString kSyncToken = QStringLiteral("nextSyncToken");
QString errorOf(const std::exception& e) {
  // An lm::Error hands over its own QString; for other exceptions what() is read as UTF-8 bytes.
  if (auto le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}
}  // namespace

// Every appointment of the agenda loses its link: each is sent again as a new event.
void TSyncGoogle::cancellaEntryId(const QString& table, const QString& where) {
  // A table name cannot be bound as a query parameter, so it is joined into the SQL text only in
  // the form AgendaTableIdentifier returns; an empty result ends the call before the database is
  // touched.
  const QString t = agenda::AgendaTableIdentifier(table);
  if (t.isEmpty()) return;
  try {
    IBTransaction.startIfNeeded();
    db::Query q(&DBAgenda, &IBTransaction);
    q.setSQL(QStringLiteral("Update ") + t + QStringLiteral(" set ENTRYID = null"));
    q.execute();
    IBTransaction.commitRetaining();
  } catch (const std::exception& e) {
    // A database failure is logged and not passed on, so callers continue as if the links had been
    // cleared.
    ScriviLog(QStringLiteral("Errore in ") + where + QLatin1Char(' ') + errorOf(e));
  }
}

std::unique_ptr<TCalendarList> TSyncGoogle::ListaAgendeGoogle() {
  // Allocated before the request, so a failure returns an empty list and never null; callers
  // dereference the result without a check.
  auto list = std::make_unique<TCalendarList>();
  const net::HttpReply r = api("GET", QStringLiteral("/calendar/v3/users/me/calendarList"));
  if (!r.ok) {
    ScriviLog(QStringLiteral("errore in ListaAgendeGoogle: ") + r.error);
    return list;
  }
  const json::Object o = json::parseObject(QString::fromUtf8(r.body));
  if (!o || o.has(QStringLiteral("error"))) {
    ScriviLog(QStringLiteral("Errore in lista calendari ") + QString::fromUtf8(r.body));
    return list;
  }
  const json::Array items = o.A(QStringLiteral("items"));
  for (int i = 0; items && i < items.size(); ++i) {
    const json::Object c = items.objectAt(i);
    if (c.B(QStringLiteral("primary"))) continue;
    if (c.S(QStringLiteral("id")).contains(QLatin1String("v.calendar"))) continue;
    // The etag arrives wrapped in quotes, which are stripped before the comparison. A value of 0
    // ends the whole loop, unlike the two tests above, which skip one entry.
    if (c.S(QStringLiteral("etag")).remove(QLatin1Char('"')) == QLatin1String("0")) break;
    auto cal = std::make_unique<TCalendar>();
    cal->FromCalendarEntry(c);
    // The token comes from the settings of the database loaded at the moment, so leggiImpostazioni
    // must have run first.
    cal->SetnextSyncToken(LeggiImpostazione(kSyncToken, cal->Fid));
    list->Add(std::move(cal));
  }
  return list;
}

void TSyncGoogle::controllaAgendeRemote(bool Create) {
  const std::unique_ptr<TCalendarList> remote = ListaAgendeGoogle();
  for (int i = 0; i < FCalendarList.Count(); ++i) {
    TCalendar* cal = FCalendarList.At(i);
    // An agenda excluded beforehand is left wholly alone: no creation and no trigger check.
    if (cal->FEscludiFromSync) continue;
    if (cal->Fid.isEmpty()) {
      if (Create) {
        if (!CreaCalendario(*cal)) {
          ScriviLog(QStringLiteral("Controllo Agende Remote - Errore creazione agenda ") + cal->Fsummary);
          cal->FEscludiFromSync = true;
        }
      } else {
        // With no calendar id and no permission to create one there is nothing to synchronise
        // with, so the agenda sits out.
        cal->FEscludiFromSync = true;
      }
    } else if (remote->IndexOfId(cal->Fid) < 0) {
      // Excluded first and readmitted only once a replacement exists, so a failed creation leaves
      // the agenda out.
      cal->FEscludiFromSync = true;
      ScriviLog(QStringLiteral("Controllo Agende Remote - agenda non trovata su Google: ") + cal->Fsummary +
                QStringLiteral(" id: ") + cal->Fid);
      if (Create) {
        cal->Fid.clear();
        // A sync token belongs to one calendar and means nothing to its replacement. Both resets
        // are in memory: if creation fails, the id stored in the settings stays as it was.
        cal->SetnextSyncToken(QString());
        if (CreaCalendario(*cal))
          cal->FEscludiFromSync = false;
      }
    }
    try {
      if (!agenda::AgendaTableIdentifier(cal->TabAgenda()).isEmpty())
        TTableAgVerify::VerificaTrigger(DBAgenda, cal->TabAgenda());
    } catch (const std::exception& e) {
      ScriviLog(QStringLiteral("Errore trigger di ") + cal->TabAgenda() + QStringLiteral(": ") + errorOf(e));
      cal->FEscludiFromSync = true;  // its deletions would not reach the calendar
    }
  }
}

bool TSyncGoogle::CreaCalendario(TCalendar& cal) {
  if (cal.Fsummary.trimmed().isEmpty()) {
    ScriviLog(QStringLiteral("Errore Crea Calendario - Nome calendario non impostato"));
    return false;
  }
  // Used only as a check that the name gives a usable identifier; the request below carries the
  // name as TabAgenda returns it.
  const QString t = agenda::AgendaTableIdentifier(cal.TabAgenda());
  if (cal.TabAgenda().trimmed().isEmpty() || t.isEmpty()) {
    ScriviLog(QStringLiteral("Errore Crea Calendario - Nome tabella non impostato"));
    return false;
  }
  json::Object body = json::Object::New();
  body.set(QStringLiteral("timeZone"), QStringLiteral("Europe/Rome"));
  // The location field carries the agenda's table name, so the remote calendar shows which table
  // it belongs to.
  body.set(QStringLiteral("location"), cal.TabAgenda());
  body.set(QStringLiteral("summary"), cal.Fsummary);
  const net::HttpReply r = api("POST", QStringLiteral("/calendar/v3/calendars"), json::write(body).toUtf8());
  if (!r.ok) {
    ScriviLog(QStringLiteral("Errore in CreaCalendario: ") + r.error);
    return false;
  }
  const json::Object o = json::parseObject(QString::fromUtf8(r.body));
  if (!o || !o.filled(QStringLiteral("id"))) {
    ScriviLog(QStringLiteral("Errore in CreaCalendario ") + QString::fromUtf8(r.body));
    return false;
  }
  const QString agendaName = cal.Fsummary;
  cal.Fid = o.S(QStringLiteral("id"));
  cal.FKind = o.S(QStringLiteral("kind"));
  cal.Fetag = o.S(QStringLiteral("etag"));
  cal.FtimeZone = o.S(QStringLiteral("timeZone"));
  cal.Flocation = o.S(QStringLiteral("location"));
  // Only recorded in memory; the caller has to run SalvaImpostazioni, or the new calendar's id is
  // lost when the settings are next loaded.
  ScriviImpostazione(kGoogleid, agendaName, cal.Fid);
  // Links left from an earlier calendar would point to events the new, empty one does not hold.
  cancellaEntryId(cal.TabAgenda(), QStringLiteral("CreaCalendario"));
  return true;
}

void TSyncGoogle::cancellaAgendeRemote() {
  const std::unique_ptr<TCalendarList> remote = ListaAgendeGoogle();
  for (int i = 0; i < FCalendarList.Count(); ++i) {
    TCalendar* cal = FCalendarList.At(i);
    // Only ids still listed in the account are sent. The id is percent-encoded because it becomes
    // a path segment: an @ turns into %40. The reply is not examined, so the local clean-up below
    // runs whatever the outcome.
    if (!cal->Fid.isEmpty() && remote->IndexOfId(cal->Fid) >= 0)
      api("DELETE", QStringLiteral("/calendar/v3/users/me/calendarList/") +
                        QString::fromLatin1(QUrl::toPercentEncoding(cal->Fid)));
  }
  for (int i = 0; i < FCalendarList.Count(); ++i) {
    TCalendar* cal = FCalendarList.At(i);
    // The token is filed under the id, so it must be removed before Fid is cleared two lines
    // further down.
    if (!cal->Fid.isEmpty()) CancellaImpostazione(kSyncToken, cal->Fid);
    CancellaImpostazione(kGoogleid, cal->Fsummary);
    cal->Fid.clear();
    cancellaEntryId(cal->TabAgenda(), QStringLiteral("cancellaAgendeRemote"));
  }
  FInitSync = QDateTime();
  SalvaImpostazioni(true, false);
}

void TSyncGoogle::SincronizzaCreaAgende(const QString& json, bool Delete) {
  if (!Login()) return;
  for (const TSyncDatabase& d : ParseDatabaseList(json)) {
    // An entry without a path, or whose settings cannot be read, is skipped and the remaining
    // databases are still handled.
    if (d.path.isEmpty() || !leggiImpostazioni(d.path, d.user, d.password)) continue;
    if (Delete)
      cancellaAgendeRemote();
    else
      controllaAgendeRemote(true);
    // The pending changes belong to the database now loaded, so they are stored before the loop
    // moves to the next one.
    SalvaImpostazioni(false, false);
  }
  closeDatabase();
}

void TSyncGoogle::doAssocia(const QString& json, const QString& AgendaName) {
  if (!Login()) return;
  for (const TSyncDatabase& d : ParseDatabaseList(json)) {
    if (d.path.isEmpty() || !leggiImpostazioni(d.path, d.user, d.password)) continue;
    const std::unique_ptr<TCalendarList> remote = ListaAgendeGoogle();
    QStringList lines;
    for (int i = 0; i < remote->Count(); ++i)
      lines << remote->At(i)->Fsummary + QStringLiteral("    (id: ") + remote->At(i)->Fid + QLatin1Char(')');
    TCalendar* local = nullptr;
    // The first agenda whose name matches, ignoring case, wins; the loop condition stops the
    // search there.
    for (int i = 0; i < FCalendarList.Count() && !local; ++i)
      if (FCalendarList.At(i)->Fsummary.compare(AgendaName, Qt::CaseInsensitive) == 0) local = FCalendarList.At(i);
    int chosen = -1;
    // Without a window installed the answer is 0, which changes nothing.
    const int answer = AssociaWindow ? AssociaWindow(lines, AgendaName, local ? local->Fid : QString(), chosen) : 0;
    if (!local) continue;
    // The lines were built in the order of remote, so chosen indexes both. The range test also
    // rejects the initial -1, left when no line was picked.
    if (answer == 1 && chosen >= 0 && chosen < remote->Count()) {
      // The key is the agenda's own spelling, not AgendaName, which may differ in case.
      ScriviImpostazione(kGoogleid, local->Fsummary, remote->At(chosen)->Fid);
      // Saved before the trigger check, so the pairing stands even if that check throws; the
      // failure is then only logged.
      SalvaImpostazioni(false, false);
      try {
        TTableAgVerify::VerificaTrigger(DBAgenda, local->TabAgenda());
      } catch (const std::exception& e) {
        ScriviLog(QStringLiteral("Errore trigger di ") + local->TabAgenda() + QStringLiteral(": ") + errorOf(e));
      }
    } else if (answer == 2) {
      CancellaImpostazione(kGoogleid, local->Fsummary);
      SalvaImpostazioni(false, false);
      // With the pairing gone, the stored event links are dropped too, so a later pairing does not
      // start from links into the former calendar.
      cancellaEntryId(local->TabAgenda(), QStringLiteral("doAssocia"));
    }
  }
  closeDatabase();
}

}  // namespace gcal

// The run of the synchronisation engine: settings of an agenda database, the two
// sides of each agenda, what is written where, the log.
#include "GoogleCalendar.h"

#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "AgendaConfig.h"
#include "CalendarSync.h"
#include "Folders.h"
#include "GoogleTableVerify.h"
#include "LmError.h"
#include "TimeUtils.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace gcal {

namespace {
const QString kLogin = QStringLiteral("LoginGoogle");
// This section maps an agenda's name to its calendar id; the next one maps that id to the sync
// token of the calendar's last read.
const QString kGoogleid = QStringLiteral("Googleid");
const QString kSyncToken = QStringLiteral("nextSyncToken");
// Carries no offset. Requests convert to UTC first and append ".000z" themselves.
const QString kIsoSecond = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// An lm::Error gives its own message; for other exceptions what() is read as UTF-8.
QString errorOf(const std::exception& e) {
  if (auto le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}

// A UTC instant as the column LASTMODIFICATIONTIME keeps it (wall clock of UTC).
QDateTime utcColumn(const QDateTime& utc) {
  const QDateTime u = utc.toUTC();
  // Keeps the digits of UTC but drops the UTC marking: 10:00 UTC becomes a plain 10:00. Values
  // compared with the column must pass through here, or they would be off by the zone's offset.
  return QDateTime(u.date(), u.time());
}
// Puts the UTC marking back on a column value, so that it can be compared with the times Google
// sends. An empty column gives an invalid time.
QDateTime fromUtcColumn(const QDateTime& v) {
  return v.isValid() ? QDateTime(v.date(), v.time(), QTimeZone::utc()) : QDateTime();
}

QString enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }
}  // namespace

// Size in bytes above which ScriviLog() moves the log to an archive.
qint64 TSyncGoogle::LogLimit = 2048000;

// Turns the JSON list into databases with complete logins. A missing user is looked up in
// "Database Ag", then in "Database", and ends as SYSDBA; a missing password follows the same two
// sections but has no last default.
QList<TSyncDatabase> ParseDatabaseList(const QString& jsonText) {
  QList<TSyncDatabase> out;
  const json::Object o = json::parseObject(jsonText);
  const json::Array a = o.A(QStringLiteral("database"));
  const auto config = OpenConfigIni();
  const auto login = [&](const QString& key) {
    const QString ag = config->ReadString(QStringLiteral("Database Ag"), key);
    return ag.isEmpty() ? config->ReadString(QStringLiteral("Database"), key) : ag;
  };
  for (int i = 0; a && i < a.size(); ++i) {
    const json::Object e = a.objectAt(i);
    const auto unquote = [](QString s) {
      s = s.trimmed();
      // Takes off one surrounding pair of quotes. The length test keeps a single quote character
      // from counting as both the opening and the closing one.
      if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) s = s.mid(1, s.size() - 2);
      return s;
    };
    TSyncDatabase d;
    d.path = unquote(e.S(QStringLiteral("path")));
    d.user = unquote(e.S(QStringLiteral("user")));
    d.password = unquote(e.S(QStringLiteral("password")));
    if (d.user.isEmpty()) d.user = login(QStringLiteral("User"));
    if (d.user.isEmpty()) d.user = QStringLiteral("SYSDBA");
    // The configuration keeps the password sealed, while one given in the list is used as it
    // stands.
    if (d.password.isEmpty()) d.password = secrets::Open(login(QStringLiteral("pwd")));
    out << d;
  }
  return out;
}

TSyncGoogle::TSyncGoogle() : Config(TGoogleConfig::Read()), PCName(SyncTokenSection()) {
  IBTransaction.setDatabase(&DBAgenda);
  // A read sees the last committed version of a row even while another program is changing it.
  // With nowait a lock conflict fails at once instead of holding up the run; SalvaImpostazioni()
  // uses a transaction of its own that waits.
  IBTransaction.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
  DBAgenda.setDefaultTransaction(&IBTransaction);
  DBAgenda.setSqlDialect(3);
  DBAgenda.setLoginPrompt(false);
}

TSyncGoogle::~TSyncGoogle() {
  // An exception leaving a destructor would end the program, so an error while closing is
  // swallowed.
  try {
    closeDatabase();
  } catch (...) {
  }
}

// Also drops the calendars and the setting changes not yet stored, so SalvaImpostazioni() has to
// come first when they matter.
void TSyncGoogle::closeDatabase() {
  if (DBAgenda.connected()) DBAgenda.close();
  FCalendarList.Clear();
  FCalendarLumetra.Clear();
  m_changes.clear();
}

// ------------------------------------------------------------------ log

QString TSyncGoogle::LogFileName() { return QDir(settings::programFolder()).filePath(QStringLiteral("GoggleSync.log")); }

void TSyncGoogle::ScriviLog(const QString& text) {
  const QString name = LogFileName();
  const QFileInfo info(name);
  if (info.exists() && info.size() > LogLimit) {
    // The archive takes the date in a form a file name can hold.
    QString archive = info.dir().filePath(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                          QStringLiteral("_GoggleSync.log"));
    // Looks for a free name: on 9 March 2024 the first archive is "2024-03-09_GoggleSync.log", the
    // second "2024-03-09_1_GoggleSync.log", then "_2_" and so on.
    for (int n = 1; QFile::exists(archive); ++n)
      archive = info.dir().filePath(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                    QStringLiteral("_%1_GoggleSync.log").arg(n));
    // The log is removed only after a successful copy; otherwise it stays and goes on growing, and
    // no line is lost.
    if (QFile::copy(name, archive)) QFile::remove(name);
  }
  QFile f(name);
  // A log that cannot be opened is passed over, so that logging never stops a synchronisation.
  if (!f.open(QIODevice::Append | QIODevice::Text)) return;
  const QDateTime now = QDateTime::currentDateTime();
  f.write(QStringLiteral("%1 %2 %3\n")
              .arg(now.toString(QStringLiteral("dd/MM/yyyy")), now.toString(QStringLiteral("hh:mm:ss")), text)
              .toUtf8());
}

// ------------------------------------------------------------- settings

QString TSyncGoogle::LeggiImpostazione(const QString& section, const QString& key, const QString& def) const {
  // Reads the text in memory, which already includes changes not yet stored.
  return m_ini.ReadString(section, key, def);
}

// The change is made twice: in m_ini, so that the rest of the run sees it, and in m_changes, which
// SalvaImpostazioni() replays on the text then in the database. A value written to m_ini alone
// would not be stored.
void TSyncGoogle::ScriviImpostazione(const QString& section, const QString& key, const QString& value) {
  m_ini.WriteString(section, key, value);
  m_changes.append({section, key, value, false});
}

void TSyncGoogle::CancellaImpostazione(const QString& section, const QString& key) {
  m_ini.DeleteKey(section, key);
  m_changes.append({section, key, QString(), true});
}

// Opens the database and checks its tables with VerificaVersione(). If either step fails the
// connection is closed again, because apriImpostazioni() takes an open connection as a sign that
// this preparation is done.
bool TSyncGoogle::creaDatabase(const QString& path, const QString& user, const QString& pwd) {
  try {
    closeDatabase();
    DBAgenda.setDatabaseName(path);
    DBAgenda.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + pwd});
    DBAgenda.open();
    IBTransaction.startIfNeeded();
    TTableAgVerify::VerificaVersione(DBAgenda);
    return true;
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Errore apertura database agenda ") + path + QStringLiteral(": ") + errorOf(e));
    try {
      if (DBAgenda.connected()) DBAgenda.close();
    } catch (...) {
    }
    return false;
  }
}

// An open connection is used as it is, without comparing its path with the one given. To change
// database, close the old one first, as leggiImpostazioni() does.
bool TSyncGoogle::apriImpostazioni(const QString& path, const QString& user, const QString& pwd) {
  if (!DBAgenda.connected() && !creaDatabase(path, user, pwd)) return false;
  QString text;
  try {
    IBTransaction.startIfNeeded();
    db::Query q(&DBAgenda, &IBTransaction);
    q.setSQL(QStringLiteral("Select * From Impostazioni"));
    q.execute();
    if (q.next()) {
      // Remembers which row was read, so that SalvaImpostazioni() updates that same row.
      m_vista = q.value(QStringLiteral("VISTA")).asString();
      text = QString::fromUtf8(q.value(QStringLiteral("IMPOSTAZIONI")).asBytes());
    }
    q.close();
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Impossibile leggere le impostazioni dell'agenda: ") + errorOf(e));
    return false;
  }
  m_ini.SetText(text);
  // Pending changes belonged to the text just replaced and must not be replayed on this one.
  m_changes.clear();
  // A blank text counts as a failure: going on would run the synchronisation on defaults, without
  // any agenda of this database.
  if (text.trimmed().isEmpty()) {
    ScriviLog(QStringLiteral("Impossibile leggere le impostazioni dell'agenda"));
    return false;
  }
  return true;
}

// LSync marks the end of a completed run and stores its start as LastSync2; Force writes even when
// nothing is pending. When storing fails the changes stay in m_changes, so a later call can try
// them again while the database is still open.
void TSyncGoogle::SalvaImpostazioni(bool LSync, bool Force) {
  // The start of a completed run is always worth storing: without it the next run reads the same changes again.
  if (!Force && !LSync && m_changes.isEmpty()) return;
  if (LSync) {
    if (FInitSync.isValid()) {
      // The start of the run is stored, not its end. In a run from 10:00 to 10:04 an appointment
      // changed at 10:02 may have been read too early; it is later than 10:00, so the next run
      // finds it.
      FLastSync = FInitSync;
      // A scratch file receives the text that WriteLastSync2() produces, so that the value can go
      // through ScriviImpostazione() and be recorded as a change.
      settings::IniFile tmp;
      agenda::WriteLastSync2(tmp, FInitSync);
      ScriviImpostazione(kLogin, QStringLiteral("LastSync2"), tmp.ReadString(kLogin, QStringLiteral("LastSync2")));
    } else {
      CancellaImpostazione(kLogin, QStringLiteral("LastSync2"));
    }
  }
  if (!DBAgenda.connected()) return;
  // The text is read again under a lock and only this engine's keys are replaced:
  // the settings page, the appointment book or another computer may have stored it meanwhile.
  db::Transaction tr(&DBAgenda);
  // Another program may hold the row for a moment, so the lock is waited for, up to 15 seconds.
  tr.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("wait"),
                QStringLiteral("lock_timeout=15")});
  // Leaving without a commit, by an exception for instance, undoes the update and frees the row.
  tr.setDefaultAction(db::TxAction::Rollback);
  try {
    tr.start();
    // In SQL an equals sign never matches NULL, so a row without VISTA needs its own condition.
    // The parameter is then missing from the text, and both queries below skip the bind.
    const QString where = m_vista.isEmpty() ? QStringLiteral("VISTA is null") : QStringLiteral("VISTA = :VISTA");
    db::Query q(&DBAgenda, &tr);
    q.setSQL(QStringLiteral("select IMPOSTAZIONI from IMPOSTAZIONI where ") + where + QStringLiteral(" with lock"));
    if (!m_vista.isEmpty()) q.bind(QStringLiteral("VISTA"), m_vista);
    q.execute();
    if (!q.next()) {
      q.close();
      tr.rollback();
      ScriviLog(QStringLiteral("Impossibile salvare le impostazioni dell'agenda: riga assente"));
      return;
    }
    settings::IniFile current;
    current.SetText(QString::fromUtf8(q.value(0).asBytes()));
    q.close();
    // Replayed in the order they were made, so the last change to a key wins, whether it wrote or
    // erased it.
    for (const Change& c : m_changes) {
      if (c.erase)
        current.DeleteKey(c.section, c.key);
      else
        current.WriteString(c.section, c.key, c.value);
    }
    db::Query u(&DBAgenda, &tr);
    u.setSQL(QStringLiteral("update IMPOSTAZIONI set IMPOSTAZIONI = :IMPOSTAZIONI where ") + where);
    u.bind(QStringLiteral("IMPOSTAZIONI"), current.Text());
    if (!m_vista.isEmpty()) u.bind(QStringLiteral("VISTA"), m_vista);
    u.execute();
    tr.commit();
    // Reached only after the commit: memory takes over the merged text, including what others
    // stored, and the list is emptied. An earlier failure leaves both as they were.
    m_ini.SetText(current.Text());
    m_changes.clear();
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Impossibile salvare le impostazioni dell'agenda: ") + errorOf(e));
  }
}

// Opens one database, fixes the time window of the run and builds the list of calendars. On false
// the caller skips this database.
bool TSyncGoogle::leggiImpostazioni(const QString& path, const QString& user, const QString& pwd) {
  closeDatabase();
  if (!apriImpostazioni(path, user, pwd)) return false;
  // Taken before any appointment is read, so that changes made during the run fall into the next
  // window.
  FInitSync = NowUTC();
  QDateTime last;
  switch (agenda::ReadLastSync2(m_ini, last)) {
    case agenda::LastSyncState::Read:
      FLastSync = last;
      // A last run more than a year back counts as a first one. With a start on 10 May 2024, a
      // last run on 9 May 2023 is replaced by 9 May 2024, while one on 10 May 2023 is still used.
      FFirstSync = last.date() < FInitSync.date().addYears(-1);
      if (FFirstSync) FLastSync = FInitSync.addDays(-1);
      break;
    case agenda::LastSyncState::Absent:
      FLastSync = FInitSync.addDays(-1);
      FFirstSync = true;
      break;
    case agenda::LastSyncState::Unreadable:
      // With a date that cannot be read the window begins at the start of this run, not a day
      // earlier as when there is no date.
      FLastSync = FInitSync;
      FFirstSync = true;
      break;
  }
  // A last run in the future, as after the clock was set back, would hide new changes; the window
  // then begins at the start of this run.
  if (!FLastSync.isValid() || FLastSync > FInitSync) FLastSync = FInitSync;
  FReadSync = (FFirstSync ? QStringLiteral("Prima sincronizzazione: dal ") : QStringLiteral("Prossima sincronizzazione: dal ")) +
              agenda::SyncDateText(UTCToLocal(FLastSync, Zone));
  FDefaulSyncMethod = m_ini.ReadInteger(kLogin, QStringLiteral("DefaulSyncMethod"), 1);
  // One character per agenda, by its position in the list; without the key the default of 56 ones
  // lets the first 56 take part.
  FDefaultCheck = m_ini.ReadString(kLogin, QStringLiteral("defaultCheck"), QString(56, QLatin1Char('1')));
  if (FDefaultCheck.isEmpty()) {
    ScriviLog(QStringLiteral("Impostazioni dell'agenda senza l'elenco delle agende da sincronizzare"));
    return false;
  }
  FForceDate = m_ini.ReadString(kLogin, QStringLiteral("ForceDate")) == QLatin1String("1");
  // Can be true only before 30 March 2015, and then until Sincronizza() has stored "0" under
  // oralegale2015.
  FForceOralegale = QDate::currentDate() < QDate(2015, 3, 30) &&
                    m_ini.ReadString(QStringLiteral("Force"), QStringLiteral("oralegale2015"), QStringLiteral("1")) ==
                        QLatin1String("1");
  Fintervallo = m_ini.ReadInteger(QStringLiteral("Orari"), QStringLiteral("intervallo"), 30);
  // The interval is the slot length in minutes from which appointment ends are computed, so zero
  // or a negative number goes back to 30.
  if (Fintervallo <= 0) Fintervallo = 30;
  FOraIniziale = m_ini.ReadString(QStringLiteral("Orari"), QStringLiteral("Ora Iniziale"), QStringLiteral("9.00.00"));
  FOraFinale = m_ini.ReadString(QStringLiteral("Orari"), QStringLiteral("Ora Finale"), QStringLiteral("20.00.00"));
  FCalendarList.Clear();
  int i = 0;
  for (const agenda::TAgendaRow& r : agenda::ReadAgendaRows(m_ini)) {
    auto c = std::make_unique<TCalendar>();
    c->Fsummary = r.agenda;
    c->SetTabAgenda(r.file);
    c->FtimeZone = QStringLiteral("Europe/Rome");
    // A position beyond the end of the list is excluded too: with "101" the first and third
    // agendas take part, the second and any from the fourth on do not.
    c->FEscludiFromSync = i >= FDefaultCheck.size() || FDefaultCheck[i] != QLatin1Char('1');
    FCalendarList.Add(std::move(c));
    ++i;
  }
  if (!m_ini.ReadSection(kGoogleid).isEmpty()) {
    bool fixed = false;
    for (int k = 0; k < FCalendarList.Count(); ++k) {
      TCalendar* c = FCalendarList.At(k);
      QString id = m_ini.ReadString(kGoogleid, c->Fsummary);
      // Calendar ids are kept unencoded, because enc() encodes them for each request: a stored
      // "%40" would go out as "%2540" and name no calendar. The corrected id is also the key under
      // which the sync token is read below.
      if (id.contains(QLatin1String("%40"))) {
        id.replace(QLatin1String("%40"), QLatin1String("@"));
        ScriviImpostazione(kGoogleid, c->Fsummary, id);
        fixed = true;
      }
      c->Fid = id;
      // The token belongs to the calendar id, so an agenda without an id starts without one.
      c->SetnextSyncToken(id.isEmpty() ? QString() : m_ini.ReadString(kSyncToken, id));
    }
    if (fixed) SalvaImpostazioni(false, false);
  }
  return true;
}

// ------------------------------------------------------------------ run

QString TSyncGoogle::tableId() const {
  return FCalendarList.FCurCalendar ? agenda::AgendaTableIdentifier(FCalendarList.FCurCalendar->TabAgenda()) : QString();
}

net::HttpReply TSyncGoogle::api(const QByteArray& method, const QString& path, const QByteArray& body) {
  // Paths with and without a leading slash lead to the same address.
  const QString p = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
  return net::httpRequest(method, Config.ApiBase() + p,
                          {{"Authorization", "Bearer " + FAccessToken.toUtf8()}, {"Content-Type", "application/json"}},
                          body);
}

// For each agenda both sides are read before either is written: Google's changes, then the local
// ones, then the check for duplicates. Local changes go to Google first and Google's go into the
// table after them. With OnlyCopy nothing is read from Google and the agenda table receives no
// Google events. The result is false only when the login fails; a database that cannot be opened
// is skipped and the others go on.
bool TSyncGoogle::Sincronizza(const QString& json, bool OnlyCopy) {
  if (!Login()) return false;
  for (const TSyncDatabase& d : ParseDatabaseList(json)) {
    // A window closing during a run asks its worker to stop: the current database ends first
    // (its start of the next run is stored only once all its agendas went through).
    if (QThread::currentThread()->isInterruptionRequested()) break;
    if (d.path.isEmpty() || !leggiImpostazioni(d.path, d.user, d.password)) continue;
    controllaAgendeRemote(false);
    for (int i = 0; i < FCalendarList.Count(); ++i) {
      // The methods called below take no calendar: they work on the one selected here, through
      // FCurCalendar.
      TCalendar* cal = FCalendarList.SelezionaCalendario(i);
      if (cal->FEscludiFromSync) continue;
      if (tableId().isEmpty()) {
        ScriviLog(agenda::BadAgendaTableMessage(cal->Fsummary, cal->TabAgenda()));
        continue;
      }
      // Has to precede both reads: it unlinks the local appointments from that date on, and
      // ListaAppuntamentiLumetra() then finds them as new ones to insert again.
      if (FForceOralegale) CancellaAppGoogleDaData(QDate(2015, 3, 29));
      m_readToken = false;
      if (!OnlyCopy) {
        m_readFailed = false;
        ListaAppuntamenti();
        // The token of this read: what changes at Google from now on is read next time. A failed
        // read keeps the old token, so that the same changes are read again.
        if (!m_readToken && !m_readFailed) richiediNuovoSyncToken();
      }
      ListaAppuntamentiLumetra();
      if (!OnlyCopy) ControllaDoppioAppuntamenti();
      const int nLocal = FCalendarLumetra.Count();
      for (int k = 0; k < nLocal; ++k) {
        if (OnProgress)
          OnProgress(QStringLiteral("Sincronia con Google - Attendere...\r\n%1 App %2/%3")
                           .arg(cal->Fsummary)
                           .arg(k + 1)
                           .arg(nLocal));
        TEvent& e = FCalendarLumetra.Items[size_t(k)];
        // The status text is the action: "0" inserts, "1" modifies, and rows from LOG_GOOGLE bring
        // the number stored in their STATUS column.
        AggiornaGoogle(e, e.status.toInt());
      }
      FCalendarLumetra.Clear();
      if (!OnlyCopy) {
        const int nGoogle = cal->Count();
        for (int k = 0; k < nGoogle; ++k) {
          if (OnProgress)
            OnProgress(QStringLiteral("Sincronia con Google - Attendere...\r\nGoogle App %1/%2").arg(k + 1).arg(nGoogle));
          AggiornaLumetra(cal->Items[size_t(k)]);
        }
        cal->Clear();
      }
      // The new sync token reaches the database only here, after the events it covers have been
      // worked through. Stored before that, an interrupted run would leave those changes unread
      // next time.
      SalvaImpostazioni(false, false);
    }
    // The switch is removed once the loop over the agendas is over, so that the date filter holds
    // for all of them.
    if (FForceDate) CancellaImpostazione(kLogin, QStringLiteral("ForceDate"));
    if (ScriviForceOralegale) ScriviImpostazione(QStringLiteral("Force"), QStringLiteral("oralegale2015"), QStringLiteral("0"));
    // Stores the start of this run as LastSync2, the lower limit of the next one.
    SalvaImpostazioni(true, false);
  }
  closeDatabase();
  return true;
}

// Reads the current calendar page by page into its list. There are three kinds of read: from a
// given date, from a recent date on a first or forced run, or by changes since the last sync
// token. On failure it sets m_readFailed; events from earlier pages stay in the list and are still
// processed.
void TSyncGoogle::ListaAppuntamenti(const QString& PageToken, const QDateTime& FromDate) {
  TCalendar* cal = FCalendarList.FCurCalendar;
  if (!cal) return;
  QString page = PageToken;
  bool byToken = false;
  for (;;) {
    QStringList query;
    // The filters below are repeated along with the page token, since the pages of one listing
    // must be asked for with the same parameters.
    if (!page.isEmpty()) query << QStringLiteral("pageToken=") + enc(page);
    if (FromDate.isValid()) {
      query << QStringLiteral("timeMin=") + FromDate.toUTC().toString(kIsoSecond) + QStringLiteral(".000z")
            << QStringLiteral("showDeleted=false");
    } else if (FFirstSync || FForceDate) {
      // Limits a first or forced read to the last seven days. On 20 May with a last run on 1 May
      // the read starts on 13 May at 00:00 UTC; with a last run on 19 May it starts from that
      // moment.
      const QDateTime weekAgo(QDate::currentDate().addDays(-7), QTime(0, 0), QTimeZone::utc());
      query << QStringLiteral("timeMin=") + std::max(FLastSync, weekAgo).toUTC().toString(kIsoSecond) +
                   QStringLiteral(".000z")
            << QStringLiteral("showDeleted=false");
    } else {
      byToken = !cal->nextSyncToken().isEmpty();
      if (byToken) query << QStringLiteral("syncToken=") + enc(cal->nextSyncToken());
      if (!ScriviForceOralegale) query << QStringLiteral("showDeleted=True");
    }
    const net::HttpReply r =
        api("GET", QStringLiteral("calendar/v3/calendars/%1/events?").arg(enc(cal->Fid)) + query.join(QLatin1Char('&')));
    if (!r.ok) {
      ScriviLog(QStringLiteral("Errore in ListaAppuntamenti: ") + r.error);
      // Sincronizza() then asks for no new sync token, which would skip the changes this read
      // missed.
      m_readFailed = true;
      return;
    }
    const json::Object o = json::parseObject(QString::fromUtf8(r.body));
    if (!o || o.has(QStringLiteral("error"))) {
      ScriviLog(QStringLiteral("Errore in ListaAppuntamenti ") + QString::fromUtf8(r.body));
      m_readFailed = true;
      return;
    }
    const json::Array items = o.A(QStringLiteral("items"));
    for (int i = 0; items && i < items.size(); ++i) {
      TEvent e;
      e.FromSO(items.objectAt(i));
      if (e.allDay) {
        // Local rows are found by date and time, and an event for a whole day has no time to stand
        // at.
        ScriviLog(QStringLiteral("Evento di un giorno intero non sincronizzato: ") + e.summary);
        continue;
      }
      // A sync token already gives only what changed since it was taken (possibly before the last run,
      // when that run's read failed): the time filter serves reads without one.
      if (!(FFirstSync || FForceDate || FromDate.isValid() || byToken) && e.comparaDateUpdate(FLastSync) <= 0) continue;
      // The length is kept in slots of Fintervallo minutes, as in the column TEMPO.
      e.Tempo = CalcolaTempo(e.startdateTime, e.enddateTime, Fintervallo);
      cal->Add(std::move(e));
    }
    if (o.has(QStringLiteral("nextSyncToken"))) {
      cal->SetnextSyncToken(o.S(QStringLiteral("nextSyncToken")));
      // Recorded as a pending change, which Sincronizza() stores after the agenda's events are
      // written. The flag below spares the extra request for a token.
      ScriviImpostazione(kSyncToken, cal->Fid, cal->nextSyncToken());
      m_readToken = true;
    }
    // The last page carries no further page token and ends the loop.
    if (!o.filled(QStringLiteral("nextPageToken"))) return;
    page = o.S(QStringLiteral("nextPageToken"));
  }
}

// Collects what has to go to Google from two sources: the rows of LOG_GOOGLE for this agenda, then
// the appointments changed since the last run. A database error is logged, and what was read up to
// then stays in the list.
void TSyncGoogle::ListaAppuntamentiLumetra() {
  FCalendarLumetra.Clear();
  TCalendar* cal = FCalendarList.FCurCalendar;
  const QString t = tableId();
  if (!cal || t.isEmpty()) return;
  try {
    IBTransaction.startIfNeeded();
    {
      db::Query q(&DBAgenda, &IBTransaction);
      q.setSQL(QStringLiteral("select * from LOG_GOOGLE where Upper(Agenda) = :AGENDA"));
      // Both sides are in upper case, so the spelling of the agenda name in the log does not
      // matter.
      q.bind(QStringLiteral("AGENDA"), cal->TabAgenda().trimmed().toUpper());
      q.execute();
      while (q.next()) {
        TEvent e;
        e.status = q.value(QStringLiteral("STATUS")).asString();
        e.id = q.value(QStringLiteral("ENTRYID")).asString();
        e.data = q.value(QStringLiteral("DATA")).asDate();
        e.ora = q.variant(q.columnIndex(QStringLiteral("ORA"))).toTime();
        if (e.data.isValid()) e.startdateTime = UtcText(LocalToUTC(QDateTime(e.data, e.ora), Zone));
        FCalendarLumetra.Add(std::move(e));
      }
      q.close();
    }
    db::Query q(&DBAgenda, &IBTransaction);
    // A first or forced run chooses by the date of the appointment, other runs by the time of the
    // last change. The bound value follows the choice: a local calendar day for Data, the digits
    // of UTC for LASTMODIFICATIONTIME. At 22:30 UTC on 9 May, with a zone two hours ahead, the
    // local day is already 10 May.
    q.setSQL(QStringLiteral("select * from ") + t +
             ((FFirstSync || FForceDate) ? QStringLiteral(" where Data > :LastSync")
                                         : QStringLiteral(" where LASTMODIFICATIONTIME > :LastSync")));
    if (FFirstSync || FForceDate)
      q.bind(QStringLiteral("LastSync"), UTCToLocal(FLastSync, Zone).date());
    else
      q.bind(QStringLiteral("LastSync"), utcColumn(FLastSync));
    q.execute();
    while (q.next()) {
      TEvent e;
      e.id = q.value(QStringLiteral("ENTRYID")).asString().trimmed();
      // A row without ENTRYID is not linked to an event and will be inserted; one with an ENTRYID
      // modifies its event.
      e.status = e.id.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
      e.data = q.value(QStringLiteral("DATA")).asDate();
      e.ora = q.variant(q.columnIndex(QStringLiteral("ORA"))).toTime();
      const QDateTime local(e.data, e.ora);
      e.startdateTime = UtcText(LocalToUTC(local, Zone));
      e.Tempo = q.value(QStringLiteral("TEMPO")).asInteger();
      // TEMPO counts the slots after the first. With an interval of 30 and TEMPO 1 the length is 2
      // * 30 * 60 = 3600 seconds, so an appointment at 9:00 ends at 10:00.
      e.enddateTime = UtcText(LocalToUTC(local.addSecs(qint64(e.Tempo + 1) * Fintervallo * 60), Zone));
      e.summary = q.value(QStringLiteral("APPUNT")).asString();
      e.description = NotesToGoogle(QString::fromUtf8(q.value(QStringLiteral("NOTE")).asBytes()));
      e.extBadge = q.value(QStringLiteral("BADGE")).asString().trimmed();
      e.extRis = q.value(QStringLiteral("STATO")).asString().trimmed();
      e.extOp = q.value(QStringLiteral("OP")).asString().trimmed();
      e.extColor = q.value(QStringLiteral("COLORE")).asString();
      e.extID_WEB = q.value(QStringLiteral("ID_WEB")).asString();
      e.extCOD_N = q.value(QStringLiteral("COD_NOTIFICA")).asString();
      const QDateTime orn = q.value(QStringLiteral("OR_NOTIFICA")).asDateTime();
      // Travels with the event as text without an offset; AggiornaLumetra() parses it back into
      // the column.
      if (orn.isValid()) e.extOR_N = orn.toString(kIsoSecond);
      const QDateTime lm = fromUtcColumn(q.value(QStringLiteral("LASTMODIFICATIONTIME")).asDateTime());
      if (lm.isValid()) {
        e.updated = lm.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
        e.LastModification = lm;
      }
      FCalendarLumetra.Add(std::move(e));
    }
    q.close();
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Errore lettura appuntamenti di ") + cal->Fsummary + QStringLiteral(": ") + errorOf(e));
  }
}

void TSyncGoogle::ControllaDoppioAppuntamenti() {
  // The prefix picks the free function of the same name; without it the call would look for this
  // method again.
  if (FCalendarList.FCurCalendar) gcal::ControllaDoppioAppuntamenti(*FCalendarList.FCurCalendar, FCalendarLumetra);
}

// Carries one local change to Google: Tipo 0 inserts, 1 modifies, 2 deletes, and other values do
// nothing and return false. The access token is checked at each call, because a long run can
// outlast it.
bool TSyncGoogle::AggiornaGoogle(TEvent& event, int Tipo) {
  TCalendar* cal = FCalendarList.FCurCalendar;
  if (!cal || !ControlloValiditaAccesstoken()) return false;
  const QString calPath = QStringLiteral("calendar/v3/calendars/%1/events").arg(enc(cal->Fid));
  switch (Tipo) {
    case 0: {
      // Kept aside because FromSO() below overwrites the event with Google's answer, while the row
      // is still to be found by these values.
      const QDate data = event.data;
      const QTime ora = event.ora;
      const QByteArray body = event.ToStr().toUtf8();
      const net::HttpReply r = api("POST", calPath, body);
      if (!r.ok) {
        ScriviLog(QStringLiteral("Err Ins in Google: ") + r.error + QStringLiteral(" Evento: ") + QString::fromUtf8(body));
        return false;
      }
      const json::Object o = json::parseObject(QString::fromUtf8(r.body));
      // An accepted insert comes back as an event with its "kind"; an answer without it is logged
      // as an error and the row stays unlinked.
      if (o && o.has(QStringLiteral("kind"))) {
        event.FromSO(o);
        try {
          // The row is found by its own date and time: the answer's start is in the calendar's time zone.
          IBTransaction.startIfNeeded();
          db::Query q(&DBAgenda, &IBTransaction);
          q.setSQL(QStringLiteral("update ") + tableId() +
                   QStringLiteral(" set ENTRYID = :ENTRYID, LASTMODIFICATIONTIME=:LASTMODIFICATIONTIME where DATA = :DATA "
                                  "and ORA = :ORA "));
          q.bind(QStringLiteral("ENTRYID"), event.id);
          // Keeps the row out of the next run. If this run started at 10:00 the row gets 10:00,
          // the next run looks for times later than 10:00, and this write is not taken for a
          // change by the user.
          q.bind(QStringLiteral("LASTMODIFICATIONTIME"), utcColumn(FInitSync));
          q.bind(QStringLiteral("DATA"), data);
          q.bind(QStringLiteral("ORA"), ora);
          q.execute();
          // Commits this appointment by itself and keeps the transaction usable, so a later
          // failure does not undo the new link.
          IBTransaction.commitRetaining();
        } catch (const std::exception& e) {
          ScriviLog(QStringLiteral("Errore aggiornamento ") + event.summary + QStringLiteral(" ") + errorOf(e));
          return false;
        }
        return true;
      }
      ScriviLog(QStringLiteral("Errore nell'inserimento dell' appuntamento con id ") + event.id + QStringLiteral(", ") +
                QString::fromUtf8(r.body));
      return false;
    }
    case 1: {
      event.creatordisplayName = QStringLiteral("Lumetra Zirc");
      event.kind = QStringLiteral("calendar#event");
      const QByteArray body = event.ToStr().toUtf8();
      // PATCH changes the fields that are sent and leaves the others of the event as they are.
      const net::HttpReply r = api("PATCH", calPath + QLatin1Char('/') + enc(event.id), body);
      if (!r.ok) {
        ScriviLog(QStringLiteral("Err Mod in Google: ") + r.error + QStringLiteral(" Evento: ") + QString::fromUtf8(body));
        return false;
      }
      if (r.status >= 300)
        ScriviLog(QStringLiteral("Errore nella modifica dell' appuntamento con id ") + event.id + QStringLiteral(", ") +
                  QString::fromUtf8(r.body));
      return true;
    }
    case 2: {
      api("DELETE", calPath + QLatin1Char('/') + enc(event.id));
      try {
        IBTransaction.startIfNeeded();
        db::Query q(&DBAgenda, &IBTransaction);
        // Once the row is gone, the next run no longer lists this deletion. For events deleted by
        // CancellaAppGoogleDaData() there may be no such row, and the statement then removes
        // nothing.
        q.setSQL(QStringLiteral("delete from LOG_GOOGLE where ENTRYID = :ENTRYID"));
        q.bind(QStringLiteral("ENTRYID"), event.id);
        q.execute();
        IBTransaction.commitRetaining();
      } catch (const std::exception& e) {
        ScriviLog(QStringLiteral("Errore cancellazione log ") + event.id + QStringLiteral(" ") + errorOf(e));
        return false;
      }
      return true;
    }
  }
  return false;
}

// Writes one Google event into the agenda table. An active event is looked for by its id, then by
// its date and time, and is inserted when neither finds a row. The id comes first because an event
// moved at Google keeps it: its row is moved along instead of a second one appearing. A cancelled
// event removes the rows linked to it.
bool TSyncGoogle::AggiornaLumetra(const TEvent& event) {
  const QString t = tableId();
  if (t.isEmpty()) return true;
  const auto bindText = [](db::Query& q, const char* name, const QString& v, bool emptyAsNull) {
    if (v.isEmpty() && emptyAsNull)
      q.bindNull(QLatin1String(name));
    else
      q.bind(QLatin1String(name), v);
  };
  // The values of the appointment; an empty text is NULL, except OP in the updates.
  const auto bindValues = [&](db::Query& q, bool insert) {
    // Cut to 40 characters here and in keepStored(), so that a longer title does not look changed
    // at each run.
    q.bind(QStringLiteral("APPUNT"), event.summary.left(40));  // the column takes no NULL
    bool numeric = false;
    // A colour that is not a number, the empty text included, is stored as NULL.
    const int colour = event.extColor.toInt(&numeric);
    if (numeric)
      q.bind(QStringLiteral("COLORE"), colour);
    else
      q.bindNull(QStringLiteral("COLORE"));
    q.bind(QStringLiteral("TEMPO"), event.Tempo);
    bindText(q, "NOTE", NotesFromGoogle(event.description), true);
    bindText(q, "BADGE", event.extBadge, true);
    bindText(q, "OP", event.extOp.left(2), insert);
    // The event's own time of change is stored when it has one. An event changed at 9:50 and read
    // by a run started at 10:00 gets 9:50, which the next run, looking for times after 10:00, does
    // not send back.
    q.bind(QStringLiteral("LASTMODIFICATIONTIME"), utcColumn(event.LastModification.isValid() ? event.LastModification
                                                                                               : FInitSync));
    bindText(q, "ENTRYID", event.id, true);
    bindText(q, "ID_WEB", event.extID_WEB, true);
    // Text that is not an ISO date gives an invalid time and becomes NULL.
    const QDateTime orn = QDateTime::fromString(event.extOR_N, Qt::ISODate);
    if (orn.isValid())
      q.bind(QStringLiteral("OR_NOTIFICA"), orn);
    else
      q.bindNull(QStringLiteral("OR_NOTIFICA"));
    bindText(q, "COD_NOTIFICA", event.extCOD_N, true);
  };
  try {
    IBTransaction.startIfNeeded();
    if (!event.status.contains(QLatin1String("cancelled"))) {
      // The stored version is kept when it is the later one, and nothing is written
      // when the calendar gives back what is stored (this engine's own writes).
      const auto keepStored = [&](db::Query& q) {
        const QDateTime stored = fromUtcColumn(q.value(QStringLiteral("LASTMODIFICATIONTIME")).asDateTime());
        // Only a strictly older event loses: stored 10:05 against 10:00 from Google keeps the row.
        // With equal times, or when one is missing, the contents decide.
        if (stored.isValid() && event.LastModification.isValid() && event.LastModification < stored) return true;
        // The comparison applies the same cuts and conversions as bindValues(). If one side
        // changed alone, unchanged events would be written again at each run.
        return q.value(QStringLiteral("ENTRYID")).asString().trimmed() == event.id &&
               q.value(QStringLiteral("APPUNT")).asString() == event.summary.left(40) &&
               QString::fromUtf8(q.value(QStringLiteral("NOTE")).asBytes()) == NotesFromGoogle(event.description) &&
               q.value(QStringLiteral("DATA")).asDate() == event.data &&
               q.variant(q.columnIndex(QStringLiteral("ORA"))).toTime() == event.ora &&
               q.value(QStringLiteral("TEMPO")).asInteger() == event.Tempo &&
               q.value(QStringLiteral("BADGE")).asString().trimmed() == event.extBadge &&
               q.value(QStringLiteral("OP")).asString().trimmed() == event.extOp.left(2) &&
               q.value(QStringLiteral("COLORE")).asString() == event.extColor;
      };
      db::Query find(&DBAgenda, &IBTransaction);
      find.setSQL(QStringLiteral("Select * from ") + t + QStringLiteral(" where ENTRYID = :ENTRYID"));
      find.bind(QStringLiteral("ENTRYID"), event.id);
      find.execute();
      // An event without an id must not match a row through an empty link; it goes on to the
      // search by date and time.
      if (!event.id.isEmpty() && find.next()) {
        const bool keep = keepStored(find);
        find.close();
        if (keep) return true;
        db::Query u(&DBAgenda, &IBTransaction);
        u.setSQL(QStringLiteral("update ") + t +
                 QStringLiteral(" set DATA = :DATA, ORA = :ORA, APPUNT = :APPUNT, COLORE = :COLORE, TEMPO = :TEMPO, "
                                "NOTE = :NOTE, BADGE = :BADGE, OP = :OP, LASTMODIFICATIONTIME = :LASTMODIFICATIONTIME, "
                                "ID_WEB = :ID_WEB, OR_NOTIFICA = :OR_NOTIFICA, COD_NOTIFICA = :COD_NOTIFICA, ENTRYID = "
                                ":ENTRYID where ENTRYID = :OLDENTRYID"));
        u.bind(QStringLiteral("DATA"), event.data);
        u.bind(QStringLiteral("ORA"), event.ora);
        bindValues(u, false);
        // The id occurs twice in the statement, as new value and as condition, so the condition
        // has a parameter name of its own.
        u.bind(QStringLiteral("OLDENTRYID"), event.id);
        u.execute();
        IBTransaction.commitRetaining();
        return true;
      }
      find.close();
      // A slot holds one appointment. A row already standing at this date and time, for example
      // one whose link was cleared, takes over the event and its id instead of getting a
      // neighbour.
      db::Query slot(&DBAgenda, &IBTransaction);
      slot.setSQL(QStringLiteral("Select * from ") + t + QStringLiteral(" where Data=:DATA and ORA=:ORA"));
      slot.bind(QStringLiteral("DATA"), event.data);
      slot.bind(QStringLiteral("ORA"), event.ora);
      slot.execute();
      if (slot.next()) {
        const bool keep = keepStored(slot);
        slot.close();
        if (keep) return true;
        db::Query u(&DBAgenda, &IBTransaction);
        u.setSQL(QStringLiteral("update ") + t +
                 QStringLiteral(" set APPUNT = :APPUNT, COLORE = :COLORE, TEMPO = :TEMPO, NOTE = :NOTE, BADGE = :BADGE, "
                                "OP = :OP, LASTMODIFICATIONTIME = :LASTMODIFICATIONTIME, ID_WEB = :ID_WEB, OR_NOTIFICA "
                                "= :OR_NOTIFICA, COD_NOTIFICA = :COD_NOTIFICA, ENTRYID = :ENTRYID where DATA = :DATA "
                                "and ORA = :ORA "));
        // Date and time are the condition of this update and so are not among the values it sets.
        bindValues(u, false);
        u.bind(QStringLiteral("DATA"), event.data);
        u.bind(QStringLiteral("ORA"), event.ora);
        u.execute();
        IBTransaction.commitRetaining();
        return true;
      }
      slot.close();
      db::Query ins(&DBAgenda, &IBTransaction);
      ins.setSQL(QStringLiteral("insert into ") + t +
                 QStringLiteral(" ( DATA, ORA, APPUNT, COLORE, TEMPO, NOTE, BADGE, OP, LASTMODIFICATIONTIME, ENTRYID,"
                                "ID_WEB,OR_NOTIFICA,COD_NOTIFICA) values (:DATA, :ORA, :APPUNT, :COLORE, :TEMPO, :NOTE, "
                                ":BADGE, :OP, :LASTMODIFICATIONTIME, :ENTRYID, :ID_WEB, :OR_NOTIFICA, :COD_NOTIFICA)"));
      ins.bind(QStringLiteral("DATA"), event.data);
      ins.bind(QStringLiteral("ORA"), event.ora);
      // Passing true stores an empty OP as NULL, which the updates do not do.
      bindValues(ins, true);
      ins.execute();
      IBTransaction.commitRetaining();
      return true;
    }
    // Without an id there is no link to follow, and nothing is deleted.
    if (event.id.isEmpty()) return true;
    // The appointment linked to the cancelled event, whatever slot it stands in now;
    // its link is cleared first so that the delete trigger does not log it for the calendar.
    db::Query find(&DBAgenda, &IBTransaction);
    find.setSQL(QStringLiteral("select DATA, ORA from ") + t + QStringLiteral(" where ENTRYID = :ENTRYID"));
    find.bind(QStringLiteral("ENTRYID"), event.id);
    find.execute();
    // The rows are collected first, so that the query is closed before the same table is changed.
    QList<QPair<QDate, QTime>> rows;
    while (find.next()) rows << qMakePair(find.value(0).asDate(), find.variant(1).toTime());
    find.close();
    for (const auto& r : rows) {
      db::Query u(&DBAgenda, &IBTransaction);
      u.setSQL(QStringLiteral("Update ") + t + QStringLiteral(" set ENTRYID = NULL where DATA = :DATA and ORA = :ORA"));
      u.bind(QStringLiteral("DATA"), r.first);
      u.bind(QStringLiteral("ORA"), r.second);
      u.execute();
      db::Query del(&DBAgenda, &IBTransaction);
      del.setSQL(QStringLiteral("Delete from ") + t + QStringLiteral(" where DATA = :DATA and ORA = :ORA"));
      del.bind(QStringLiteral("DATA"), r.first);
      del.bind(QStringLiteral("ORA"), r.second);
      del.execute();
    }
    // One commit covers the unlinking and the deletion of all rows found; an error in between
    // undoes them together.
    IBTransaction.commitRetaining();
  } catch (const std::exception& e) {
    try {
      // Drops the half-done work of this event and keeps the transaction usable for the next one.
      // A failure of the rollback itself is swallowed, so that the original error is still logged.
      IBTransaction.rollbackRetaining();
    } catch (...) {
    }
    ScriviLog(QStringLiteral("Errore aggiornamento ") + event.summary + QStringLiteral(" ") + event.startdateTime +
              QStringLiteral(" (") + errorOf(e) + QLatin1Char(')'));
  }
  return true;
}

// Asks for what changed since this moment, merely to obtain a sync token; the events in the answer
// are not read. If no token comes back, the calendar keeps the one it had.
void TSyncGoogle::richiediNuovoSyncToken() {
  TCalendar* cal = FCalendarList.FCurCalendar;
  if (!cal) return;
  const net::HttpReply r = api("GET", QStringLiteral("calendar/v3/calendars/%1/events?updatedMin=").arg(enc(cal->Fid)) +
                                          NowUTC().toString(kIsoSecond) + QStringLiteral(".000z"));
  if (!r.ok) {
    ScriviLog(QStringLiteral("Errore in richiediNuovoSyncToken: ") + r.error);
    return;
  }
  const json::Object o = json::parseObject(QString::fromUtf8(r.body));
  if (!o || o.has(QStringLiteral("error"))) {
    ScriviLog(QStringLiteral("Errore in richiediNuovoSyncToken ") + QString::fromUtf8(r.body));
    return;
  }
  if (o.filled(QStringLiteral("nextSyncToken"))) {
    cal->SetnextSyncToken(o.S(QStringLiteral("nextSyncToken")));
    ScriviImpostazione(kSyncToken, cal->Fid, cal->nextSyncToken());
  }
}

// Empties the calendar from the given date on and prepares the local appointments to be sent
// again. Google's events are read and deleted one by one, then the local rows lose their link, and
// last a new sync token is taken.
void TSyncGoogle::CancellaAppGoogleDaData(const QDate& date) {
  TCalendar* cal = FCalendarList.FCurCalendar;
  if (!cal) return;
  // Tells Sincronizza() to store at the end that this forced step has been done.
  ScriviForceOralegale = true;
  ListaAppuntamenti(QString(), QDateTime(date, QTime(0, 0), QTimeZone::utc()));
  for (TEvent& e : cal->Items) AggiornaGoogle(e, 2);
  // The deleted events must leave the list, or the later steps of the run would take them as read
  // from Google.
  cal->Clear();
  try {
    IBTransaction.startIfNeeded();
    db::Query q(&DBAgenda, &IBTransaction);
    q.setSQL(QStringLiteral("update ") + tableId() +
             QStringLiteral(" set LASTMODIFICATIONTIME=:LastSync,entryid=null where DATA >= :DA and "
                            "LASTMODIFICATIONTIME is not null"));
    // One minute after the last run makes the rows count as changed: with a last run at 10:00 they
    // get 10:01 and pass the "later than 10:00" filter. As their ENTRYID is now NULL they go out
    // as inserts.
    q.bind(QStringLiteral("LastSync"), utcColumn(FLastSync.addSecs(60)));
    q.bind(QStringLiteral("DA"), date);
    q.execute();
    IBTransaction.commitRetaining();
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Errore aggiornamento ") + cal->Fsummary + QStringLiteral(" ") + errorOf(e));
  }
  // Taken after the deletions, so that the next read by token starts behind them and does not
  // bring them back as changes.
  richiediNuovoSyncToken();
}

}  // namespace gcal

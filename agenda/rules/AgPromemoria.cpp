/*
 * Turns appointments into the exact texts that other programs and phones read. The small
 * formatters are independent of each other, while the calendar event is built on two of them:
 * local times are first converted to UTC, then written in the calendar form. Alarms are appended
 * by two helpers, one writing a single block and the other deciding how many forms are needed.
 * Nothing is kept between calls; the calendar grows in the caller's list, one line per entry.
 */
#include "AgPromemoria.h"

#include <QCryptographicHash>

#include "AgendaConfig.h"
#include "LmError.h"

namespace agenda {

QString TestoSmsAppuntamento(const QString& data, const QString& ora) {
  // "9.30", "9:30" and "9:30:00" are all accepted. A text that fits none of them becomes midnight,
  // so the message is still written.
  QTime t = QTime::fromString(ora.trimmed(), QStringLiteral("h.mm"));
  if (!t.isValid()) t = QTime::fromString(ora.trimmed(), QStringLiteral("h:mm"));
  if (!t.isValid()) t = QTime::fromString(ora.trimmed(), QStringLiteral("h:mm:ss"));
  if (!t.isValid()) t = QTime(0, 0);
  return QStringLiteral("Appuntamento del ") + data + QStringLiteral(" alle ") + AgendaTimeText(t);
}

QString TestoAuguriDefault() { return QStringLiteral("Ciao <nome>. Auguri di buon compleanno dal nostro studio."); }

QString TestoAuguri(const QString& modello, const QString& nome, const QString& cognome) {
  QString t = modello.isEmpty() ? TestoAuguriDefault() : modello;
  t.replace(QStringLiteral("<nome>"), nome, Qt::CaseSensitive);
  t.replace(QStringLiteral("<cognome>"), cognome, Qt::CaseSensitive);
  return t;
}

QString RigaPromemoria(const QString& appunt, const QString& badge, const QDate& data, const QTime& ora) {
  QString app = appunt;
  // Each comma becomes one blank, so "Rossi, Anna" keeps two blanks. Only this field is cleaned;
  // the code is written as it comes.
  app.replace(QLatin1Char(','), QLatin1Char(' '));
  const QString b = badge.isEmpty() ? QStringLiteral(" ") : badge;
  return app + QLatin1Char(',') + b + QLatin1Char(',') + data.toString(QStringLiteral("dd/MM/yyyy")) +
         QLatin1Char(',') + AgendaTimeText(ora) + QLatin1Char('\n');
}

// 1 January 1900 gives 2, and earlier days than the base give negative numbers.
qint64 NumeroGiorno(const QDate& d) { return QDate(1899, 12, 30).daysTo(d); }

// Noon gives 0.5 and 18:00 gives 0.75. An invalid time gives 0, the same as midnight.
double FrazioneGiorno(const QTime& t) { return t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0; }

QString TestoDataOraCloud(const QDateTime& dt) {
  if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
  return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString TestoUtcICal(const QDateTime& utc) {
  // The "Z" is added without any conversion, so the caller must pass a time already in UTC.
  return utc.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T') + utc.toString(QStringLiteral("HHmmss")) +
         QLatin1Char('Z');
}

QDateTime UtcDiOraLocale(const QDate& d, const QTime& t, const QTimeZone& zone) {
  if (!zone.isValid())
    throw lm::Error(QStringLiteral("Error converting to UTC Time. Time zone could not be determined."));
  // The offset depends on the date: in the zone of Rome, 10:00 becomes 09:00 in January but 08:00
  // in July.
  return QDateTime(d, t, zone).toUTC();
}

namespace {

void allarme(QStringList& l, const QString& action, const QString& descr, const QString& n, int unita,
             bool lunga, const QString& attendee) {
  l << QStringLiteral("BEGIN:VALARM") << QStringLiteral("ACTION:") + action << QStringLiteral("DESCRIPTION:") + descr;
  if (!lunga) {
    // With n "15" the short form is "-PT15M" and the long one below "-P0DT0H15M0S"; both mean 15
    // minutes before the start.
    if (unita == 0) l << QStringLiteral("TRIGGER:-PT") + n + QLatin1Char('M');
    if (unita == 1) l << QStringLiteral("TRIGGER:-PT") + n + QLatin1Char('H');
    if (unita == 2) l << QStringLiteral("TRIGGER:-P") + n + QLatin1Char('D');
  } else {
    if (unita == 0) l << QStringLiteral("TRIGGER:-P0DT0H") + n + QStringLiteral("M0S");
    if (unita == 1) l << QStringLiteral("TRIGGER:-P0DT") + n + QStringLiteral("H0M0S");
  }
  if (!attendee.isEmpty()) l << QStringLiteral("ATTENDEE:mailto:") + attendee;
  l << QStringLiteral("END:VALARM");
}

// Days have one trigger form; minutes, hours and none get the long form too for
// calendars that read only that one.
void allarmi(QStringList& l, const QString& action, const QString& descr, const QString& n, int unita,
             const QString& attendee) {
  allarme(l, action, descr, n, unita, false, attendee);
  if (unita != 2) allarme(l, action, descr, n, unita, true, attendee);
}

}  // namespace

void GeneraEvento(QStringList& list, const TEventoICal& e, const QDate& d, const QTime& t2, const QTime& t3,
                  const QDateTime& nowUtc, const QTimeZone& zone, const QString& uidSeed) {
  // Every conversion first: an undeterminable zone adds nothing.
  const QDateTime start = UtcDiOraLocale(d, t2, zone);
  const QDateTime end = UtcDiOraLocale(d, t3, zone);
  // Only the first event opens the calendar. END:VCALENDAR is not added here, so the caller closes
  // the list after the last event.
  if (list.isEmpty())
    list << QStringLiteral("BEGIN:VCALENDAR") << QStringLiteral("VERSION:2.0")
         << QStringLiteral("PRODID:-//Lumetra Zirc//Agenda//IT");
  // Two events with the same start and stamp get the same UID unless uidSeed differs.
  const QByteArray seed = (TestoUtcICal(start) + TestoUtcICal(nowUtc) + uidSeed).toUtf8();
  const QString uid = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(24)) +
                      QStringLiteral("@lumetrazirc");
  list << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + uid
       << QStringLiteral("DTSTAMP:") + TestoUtcICal(nowUtc.toUTC()) << QStringLiteral("DTSTART:") + TestoUtcICal(start)
       << QStringLiteral("DTEND:") + TestoUtcICal(end) << QStringLiteral("SUMMARY:") + e.descr;
  if (!e.nota.isEmpty()) list << QStringLiteral("DESCRIPTION:") + e.nota;
  if (e.popup) allarmi(list, QStringLiteral("DISPLAY"), e.descr, e.popupN, e.popupUnita, {});
  // Without an address the e-mail alarm is left out, even when it is switched on.
  if (e.email && !e.indirizzo.isEmpty())
    allarmi(list, QStringLiteral("EMAIL"), e.descr, e.emailN, e.emailUnita, e.indirizzo);
  list << QStringLiteral("END:VEVENT");
}

}  // namespace agenda

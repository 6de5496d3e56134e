#pragma once
// Texts the appointment book hands outside the practice: the SMS reminder and
// birthday greeting, the day's reminder list for the main program, the cloud's
// date-time texts and the iCalendar event of an appointment. Pure functions.
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

namespace agenda {

// "Appuntamento del <data> alle hh.mm" (the date as the view wrote it).
QString TestoSmsAppuntamento(const QString& data, const QString& ora);

// The stored greeting or the default one, "<nome>" and "<cognome>" replaced (case kept).
QString TestoAuguriDefault();
QString TestoAuguri(const QString& modello, const QString& nome, const QString& cognome);

// One line of the day's reminder list: "APPUNT,BADGE,DATA,hh:nn" and a line feed.
// The main program splits the line at its commas, so a comma of the text becomes a
// blank; an empty code is written as one blank.
QString RigaPromemoria(const QString& appunt, const QString& badge, const QDate& data, const QTime& ora);

// Whole days since 30 December 1899, and a time as a fraction of a day.
qint64 NumeroGiorno(const QDate& d);
double FrazioneGiorno(const QTime& t);
// "yyyy-MM-dd hh:mm:ss", or the date alone at midnight.
QString TestoDataOraCloud(const QDateTime& dt);

// The reminders of an iCalendar event. Unit: -1 none, 0 minutes, 1 hours, 2 days.
struct TEventoICal {
  QString descr = QStringLiteral("Appuntamento Dentista");  // SUMMARY
  QString nota;                                             // DESCRIPTION
  bool popup = true;
  QString popupN = QStringLiteral("1");
  int popupUnita = 1;
  bool email = true;
  QString emailN = QStringLiteral("1");
  int emailUnita = 2;
  QString indirizzo;
};

// "yyyyMMddTHHmmssZ" of a UTC time.
QString TestoUtcICal(const QDateTime& utc);
// A local time of the zone in UTC, with the offset in force at that time; an
// invalid zone raises "Error converting to UTC Time. Time zone could not be determined."
QDateTime UtcDiOraLocale(const QDate& d, const QTime& t, const QTimeZone& zone);

// Appends one VEVENT (and BEGIN:VCALENDAR with VERSION and PRODID when the list is
// empty) for the day d from t2 to t3 local time. The UID is made from the start,
// the stamp and uidSeed so that two events of one file differ.
void GeneraEvento(QStringList& list, const TEventoICal& e, const QDate& d, const QTime& t2, const QTime& t3,
                  const QDateTime& nowUtc, const QTimeZone& zone, const QString& uidSeed = {});

}  // namespace agenda

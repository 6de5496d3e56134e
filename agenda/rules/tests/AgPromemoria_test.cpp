// The texts handed outside the practice: SMS and greeting texts, the day list's
// lines, the cloud's date-times and the iCalendar event in both seasons.
#include <gtest/gtest.h>

#include "AgPromemoria.h"
#include "LmError.h"

using namespace agenda;

TEST(AgPromemoria, SmsGreetingAndDayListTexts) {
  EXPECT_EQ(TestoSmsAppuntamento("14/12/2026", "9:05"), "Appuntamento del 14/12/2026 alle 09.05");
  EXPECT_EQ(TestoSmsAppuntamento("14/12/2026", "15.30"), "Appuntamento del 14/12/2026 alle 15.30");

  struct Case {
    QString model, expected;
  } cases[] = {
      {"", "Ciao Anna. Auguri di buon compleanno dal nostro studio."},
      {"Auguri <nome> <cognome>, <nome>!", "Auguri Anna Verdi, Anna!"},
      {"Cara <Nome> <COGNOME>", "Cara <Nome> <COGNOME>"},  // placeholders keep their case
  };
  for (const Case& c : cases) EXPECT_EQ(TestoAuguri(c.model, "Anna", "Verdi"), c.expected) << c.model.toStdString();

  // A comma of the text would shift the code the main program reads: it becomes a blank.
  EXPECT_EQ(RigaPromemoria("Verdi, Anna", "B7", QDate(2026, 12, 14), QTime(9, 30)),
            "Verdi  Anna,B7,14/12/2026,09.30\n");
  EXPECT_EQ(RigaPromemoria("Verdi", "", QDate(2026, 12, 14), QTime(9, 30)), "Verdi, ,14/12/2026,09.30\n");
}

TEST(AgPromemoria, CloudDateTimes) {
  EXPECT_EQ(NumeroGiorno(QDate(1899, 12, 31)), 1);
  EXPECT_EQ(NumeroGiorno(QDate(2024, 3, 15)), 45366);
  EXPECT_DOUBLE_EQ(FrazioneGiorno(QTime(18, 0)), 0.75);
  EXPECT_EQ(TestoDataOraCloud(QDateTime(QDate(2026, 12, 4), QTime(0, 0))), "2026-12-04");
  EXPECT_EQ(TestoDataOraCloud(QDateTime(QDate(2026, 12, 4), QTime(9, 15))), "2026-12-04 09:15:00");
}

namespace {

QStringList evento(const TEventoICal& e, const QDate& d = QDate(2024, 3, 15), const QTime& t2 = QTime(9, 30),
                   const QTime& t3 = QTime(10, 0)) {
  QStringList l;
  GeneraEvento(l, e, d, t2, t3, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC),
               QTimeZone(QByteArray("Europe/Rome")));
  return l;
}

QStringList righeCon(const QStringList& l, const QString& prefix) {
  QStringList out;
  for (const QString& s : l)
    if (s.startsWith(prefix)) out << s;
  return out;
}

}  // namespace

TEST(AgPromemoria, EventLinesAndAlarms) {
  TEventoICal none;
  none.popup = none.email = false;
  const QStringList l = evento(none);
  ASSERT_EQ(l.size(), 10);
  EXPECT_EQ(l.mid(0, 4), QStringList({"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Lumetra Zirc//Agenda//IT",
                                      "BEGIN:VEVENT"}));
  EXPECT_TRUE(l[4].startsWith("UID:"));
  EXPECT_EQ(l.mid(5), QStringList({"DTSTAMP:20240301T120000Z", "DTSTART:20240315T083000Z", "DTEND:20240315T090000Z",
                                   "SUMMARY:Appuntamento Dentista", "END:VEVENT"}));

  struct Case {
    int unit;
    QString n;
    QStringList triggers;
  } cases[] = {
      {0, "15", {"TRIGGER:-PT15M", "TRIGGER:-P0DT0H15M0S"}},
      {1, "2", {"TRIGGER:-PT2H", "TRIGGER:-P0DT2H0M0S"}},
      {2, "3", {"TRIGGER:-P3D"}},
      {-1, "1", {}},  // no unit: the two alarms without a trigger
      {1, "", {"TRIGGER:-PTH", "TRIGGER:-P0DTH0M0S"}},
  };
  for (const Case& c : cases) {
    TEventoICal e;
    e.email = false;
    e.popupUnita = c.unit;
    e.popupN = c.n;
    const QStringList p = evento(e);
    EXPECT_EQ(righeCon(p, "TRIGGER:"), c.triggers) << c.unit;
    EXPECT_EQ(righeCon(p, "BEGIN:VALARM").size(), c.unit == 2 ? 1 : 2) << c.unit;
    EXPECT_EQ(righeCon(p, "ACTION:DISPLAY").size(), c.unit == 2 ? 1 : 2);
  }

  TEventoICal mail;
  mail.popup = false;
  mail.nota = "Portare le lastre";
  EXPECT_TRUE(righeCon(evento(mail), "ACTION:EMAIL").isEmpty());  // no address, no e-mail alarm
  mail.indirizzo = "anna@example.it";
  mail.emailUnita = 0;
  mail.emailN = "30";
  const QStringList m = evento(mail);
  EXPECT_EQ(righeCon(m, "ATTENDEE:"), QStringList({"ATTENDEE:mailto:anna@example.it", "ATTENDEE:mailto:anna@example.it"}));
  EXPECT_EQ(righeCon(m, "TRIGGER:"), QStringList({"TRIGGER:-PT30M", "TRIGGER:-P0DT0H30M0S"}));
  EXPECT_EQ(righeCon(m, "DESCRIPTION:").first(), "DESCRIPTION:Portare le lastre");

  // A second event in the same list: one calendar header, two different UIDs.
  QStringList two = evento(none);
  GeneraEvento(two, none, QDate(2024, 3, 16), QTime(9, 0), QTime(9, 30), QDateTime::currentDateTimeUtc(),
               QTimeZone(QByteArray("Europe/Rome")), "1");
  EXPECT_EQ(righeCon(two, "BEGIN:VCALENDAR").size(), 1);
  const QStringList uids = righeCon(two, "UID:");
  ASSERT_EQ(uids.size(), 2);
  EXPECT_NE(uids[0], uids[1]);
}

TEST(AgPromemoria, UtcWithEachTimesOwnOffset) {
  const QTimeZone rome(QByteArray("Europe/Rome"));
  const QTimeZone tokyo(QByteArray("Asia/Tokyo"));  // no daylight saving
  struct Case {
    QTimeZone zone;
    QDate day;
    QString start;
  } cases[] = {
      {rome, QDate(2024, 1, 15), "DTSTART:20240115T083000Z"},   // winter: +1
      {rome, QDate(2024, 7, 15), "DTSTART:20240715T073000Z"},   // summer: +2
      {rome, QDate(2024, 10, 28), "DTSTART:20241028T083000Z"},  // the day after the change
      {tokyo, QDate(2024, 7, 15), "DTSTART:20240715T003000Z"},
  };
  for (const Case& c : cases) {
    QStringList l;
    TEventoICal e;
    // Made in summer for a winter appointment and the other way round: each time its own offset.
    GeneraEvento(l, e, c.day, QTime(9, 30), QTime(10, 0), QDateTime(QDate(2024, 8, 1), QTime(8, 0), Qt::UTC), c.zone);
    EXPECT_EQ(righeCon(l, "DTSTART:").value(0), c.start) << c.day.toString(Qt::ISODate).toStdString();
  }
  QStringList l;
  try {
    GeneraEvento(l, TEventoICal(), QDate(2024, 1, 15), QTime(9, 30), QTime(10, 0), QDateTime::currentDateTimeUtc(),
                 QTimeZone());
    FAIL() << "an undeterminable zone must raise";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Error converting to UTC Time. Time zone could not be determined.");
  }
  EXPECT_TRUE(l.isEmpty());
}

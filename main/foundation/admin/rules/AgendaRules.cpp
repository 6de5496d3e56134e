/*
 * Turns agenda hours into slot times, converts the stored string of 1s and 0s to one flag per slot
 * and back, and lists tables from the Firebird system tables.
 */
#include "AgendaRules.h"

#include "FbDatabase.h"

QList<QTime> AgendaSlots(const QTime& start, const QTime& end, int intervalMinutes) {
  QList<QTime> out;
  if (intervalMinutes <= 0 || !start.isValid() || !end.isValid()) return out;
  const int s = start.msecsSinceStartOfDay() / 60000, e = end.msecsSinceStartOfDay() / 60000;
  // An end between two steps is still covered: 08:00 to 09:10 every 30 minutes gives 08:00, 08:30,
  // 09:00 and 09:30. The second test stops before midnight, as QTime has no 24:00.
  for (int m = s; m < e + intervalMinutes && m < 24 * 60; m += intervalMinutes) out << QTime(m / 60, m % 60);
  return out;
}

QList<bool> ActiveSlots(const QString& stored, bool exists, int count) {
  const QString v = exists ? stored : QString(65, '1');
  QList<bool> out;
  // Stored "101" with count 5 gives on, off, on, on, on.
  for (int i = 0; i < count; ++i) out << (i >= v.size() || v.at(i) == '1');
  return out;
}

QString ActiveSlotsValue(const QList<bool>& flags) {
  QString out;
  for (bool b : flags) out += b ? '1' : '0';
  return out;
}

QString AgendaDayName(int day) {
  static const char* names[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};
  return day >= 0 && day < 7 ? QString::fromLatin1(names[day]) : QString();
}

QStringList AgendaTables(db::Database* agenda, bool forSelection) {
  QStringList out;
  db::Query q(agenda, nullptr);
  q.setSQL(QStringLiteral("select rdb$relation_name\nfrom rdb$relations\nwhere rdb$system_flag = 0\n"
                          "and rdb$view_source is null"));
  q.execute();
  while (q.next()) {
    // System table names come padded with blanks, which would defeat the exact comparisons below.
    const QString t = q.value(0).asString().trimmed();
    if (t == QLatin1String("NOTE") || t == QLatin1String("IMPOSTAZIONI")) continue;
    if (forSelection && (t.startsWith(QLatin1String("GEST_")) || t.startsWith(QLatin1String("LOG")))) continue;
    out << t;
  }
  q.close();
  return out;
}

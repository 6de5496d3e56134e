/*
 * Pure date and text rules with no state of their own: the recall list calls RichiamoDovuto, which
 * relies on MeseNelCiclo, for the rows it reads, and the birthday list calls NelPeriodo and
 * EtaInAnni.
 */
#include "PatientListRules.h"

#include <QStringList>
#include <cstdlib>

bool MeseNelCiclo(int M, int m, int f) { return M == m || (f > 0 && std::abs(M - m) % f == 0); }

TRecallDue RichiamoDovuto(const TRecallDates& r, int M, int Y, const QDate& today) {
  TRecallDue out;
  if (M == 12) {
    out.due = true;
    return out;
  }
  // A recall entered in the very month looked at is not yet due in it; QDate months start at 1 and
  // M at 0.
  if (r.data.isValid() && r.data.month() - 1 == M && r.data.year() == Y) return out;
  const int m = r.mese, a = r.anno, f = r.frequenza;
  if (f == 0) {
    out.due = m == M && a == Y;
  } else if (f == 1) {
    out.due = a == Y ? m <= M : a < Y;
  } else if (a == Y) {
    out.due = m <= M && MeseNelCiclo(M, m, f);
  } else {
    out.due = MeseNelCiclo(M, m, f) && a < Y;
    if (out.due) {
      const QDate next = r.dataVenuto.isValid() ? r.dataVenuto.addMonths(f)
                                                : QDate(today.year(), today.month(), 1).addMonths(-f);
      const QDate limit(Y, M + 1, 28);
      // A visit on 10 March 2025 with frequency 6 makes the next one 10 September; for January
      // 2026 the limit is 28 January, 140 days later, which gives 4 whole months.
      if (next < limit) out.mesiRitardo = int(double(next.daysTo(limit)) / 30.4375);
    }
  }
  return out;
}

bool NelPeriodo(const QDate& birth, const QDate& from, const QDate& to) {
  if (!birth.isValid() || !from.isValid() || !to.isValid() || from > to) return false;
  // The span may cross a new year: from 28 December to 3 January, a birthday on 1 January is found
  // through the second year.
  for (int y = from.year(); y <= to.year(); ++y) {
    int day = birth.day();
    if (birth.month() == 2 && day == 29 && !QDate::isLeapYear(y)) day = 28;
    const QDate moved(y, birth.month(), day);
    if (moved >= from && moved <= to) return true;
  }
  return false;
}

int EtaInAnni(const QDate& birth, const QDate& day) {
  if (!birth.isValid() || !day.isValid() || day < birth) return 0;
  int years = day.year() - birth.year();
  if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day())) --years;
  return years;
}

QString FormatPercentS(QString text, const QStringList& values) {
  int from = 0;
  for (const QString& v : values) {
    const int at = text.indexOf(QLatin1String("%s"), from);
    if (at < 0) break;
    text.replace(at, 2, v);
    // The search goes on after the inserted value, so a %s inside it is not filled.
    from = at + v.size();
  }
  return text;
}

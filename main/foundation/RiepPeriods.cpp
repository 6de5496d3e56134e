/*
 * Turns a list index or a stored choice, together with a given day, into a period whose two ends
 * both belong to it. The names and the switch of PredefinedPeriod share one numbering, so they
 * must change together.
 */
#include "RiepPeriods.h"

QStringList PredefinedPeriodNames() {
  return {QStringLiteral("Gennaio"),          QStringLiteral("Febbraio"),
          QStringLiteral("Marzo"),            QStringLiteral("Aprile"),
          QStringLiteral("Maggio"),           QStringLiteral("Giugno"),
          QStringLiteral("Luglio"),           QStringLiteral("Agosto"),
          QStringLiteral("Settembre"),        QStringLiteral("Ottobre"),
          QStringLiteral("Novembre"),         QStringLiteral("Dicembre"),
          QStringLiteral("Giorno Corrente"),  QStringLiteral("Settimana Corrente"),
          QStringLiteral("Mese Corrente"),    QStringLiteral("Anno Corrente"),
          QStringLiteral("I Semestre"),       QStringLiteral("II Semestre"),
          QStringLiteral("Giorno Precedente"), QStringLiteral("Settimana Precedente"),
          QStringLiteral("Mese Precedente"),  QStringLiteral("Anno Precedente")};
}

// Qt counts Monday as 1 and Sunday as 7, so a Sunday moves back six days and a Monday stays.
QDate MondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

namespace {
TRiepPeriod wholeMonth(int year, int month) {
  const QDate first(year, month, 1);
  // The day before the next month's first, which settles month lengths and leap years: February
  // 2024 ends on the 29th.
  return {first, first.addMonths(1).addDays(-1)};
}
}  // namespace

TRiepPeriod PredefinedPeriod(int index, const QDate& today) {
  const int y = today.year();
  if (index >= 0 && index <= 11) return wholeMonth(y, index + 1);
  switch (index) {
    case 12: return {today, today};
    case 13: return {MondayOf(today), today};
    case 14: return {QDate(y, today.month(), 1), today};
    // Runs to 31 December, unlike the current year of DefaultPeriod, which stops at today.
    case 15: return {QDate(y, 1, 1), QDate(y, 12, 31)};
    case 16: return {QDate(y, 1, 1), QDate(y, 6, 30)};
    case 17: return {QDate(y, 7, 1), QDate(y, 12, 31)};
    case 18: return {today.addDays(-1), today.addDays(-1)};
    case 19: {
      // From Wednesday 15 May 2024 this goes to 8 May and then to Monday 6 May, so the period ends
      // on Sunday 12 May.
      const QDate monday = MondayOf(today.addDays(-7));
      return {monday, monday.addDays(6)};
    }
    case 20: {
      // In January this lands in December of the year before, so the year is taken from prev and
      // not from y.
      const QDate prev = QDate(y, today.month(), 1).addMonths(-1);
      return wholeMonth(prev.year(), prev.month());
    }
    case 21: return {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31)};
    default: return {};
  }
}

TRiepPeriod DefaultPeriod(int choice, const QDate& today, const QDate& d1, const QDate& d2) {
  switch (choice) {
    case kPeriodoGiorno: return {today, today};
    case kPeriodoSettimana: return {MondayOf(today), today};
    case kPeriodoMese: return {QDate(today.year(), today.month(), 1), today};
    case kPeriodoUltimo:
      // Each end falls back to today on its own, so one valid stored date is still used.
      return {d1.isValid() ? d1 : today, d2.isValid() ? d2 : today};
    default: return {QDate(today.year(), 1, 1), today};
  }
}

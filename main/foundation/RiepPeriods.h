#pragma once
// The periods of the "Periodo e file" form, computed from the program's start day
// (a program left running past midnight keeps computing from that day).
#include <QDate>
#include <QStringList>

struct TRiepPeriod {
  QDate from;
  QDate to;
  bool operator==(const TRiepPeriod&) const = default;
};

// "Gennaio" ... "Dicembre", "Giorno Corrente" ... "Anno Precedente" (22 entries).
QStringList PredefinedPeriodNames();
// Entry index of PredefinedPeriodNames; an index out of range gives an invalid period.
TRiepPeriod PredefinedPeriod(int index, const QDate& today);

// The default period at start ("IPeriodo"): 0 today, 1 this week's Monday to today,
// 2 the first of the month to today, 3 the first of January to today ("Anno
// corrente", also for any value out of range), 4 the stored last period (d1, d2;
// today when they are not valid dates).
enum { kPeriodoGiorno = 0, kPeriodoSettimana = 1, kPeriodoMese = 2, kPeriodoAnno = 3, kPeriodoUltimo = 4 };
TRiepPeriod DefaultPeriod(int choice, const QDate& today, const QDate& d1 = {}, const QDate& d2 = {});

// Monday of the week that holds day (a Sunday belongs to the week that began six days before).
QDate MondayOf(const QDate& day);

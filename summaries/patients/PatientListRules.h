#pragma once
// The rules of the patient lists without windows or databases: when a recall falls
// due in a month and by how many months it is late, whether a birthday falls in a
// span of days, and a patient's age.
#include <QDate>
#include <QString>

// Whether month M (0..11) comes round in a recall's cycle that starts in month m
// with frequency f (months).
bool MeseNelCiclo(int M, int m, int f);

struct TRecallDates {
  int mese = 0;      // start month, 0 January
  int anno = 0;      // start year
  int frequenza = 0;  // months between recalls (0: one recall)
  QDate data;        // the day the recall was entered
  QDate dataVenuto;  // the patient's last visit for it
};
struct TRecallDue {
  bool due = false;
  int mesiRitardo = 0;
};
// Month M (0..11, 12: every recall) of year Y; today gives the current month of the
// delay of a recall without visit.
TRecallDue RichiamoDovuto(const TRecallDates& r, int M, int Y, const QDate& today);

// Whether the birthday falls between from and to (both included), in any year the
// span touches; a 29 February birthday counts on 28 February in common years.
bool NelPeriodo(const QDate& birth, const QDate& from, const QDate& to);
// Whole calendar years from birth to day (the birthday itself counts).
int EtaInAnni(const QDate& birth, const QDate& day);

// "%s" placeholders of a numbered text filled in order (a text with fewer keeps
// the values out).
QString FormatPercentS(QString text, const QStringList& values);

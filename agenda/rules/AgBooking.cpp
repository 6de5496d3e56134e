/*
 * Works out from values alone how a new appointment starts and how much room it has; nothing is
 * stored between calls.
 */
#include "AgBooking.h"

namespace agenda {

TBookingDefaults NewBookingDefaults(const TBookingContext& c) {
  TBookingDefaults d;
  if (c.operatorFromLogin && !c.loggedOperator.isEmpty())
    d.op = c.loggedOperator;
  else if (c.showOperators && c.currentOperator > 0 && c.currentOperator - 1 < c.operators.size())
    d.op = c.operators[c.currentOperator - 1].section(QLatin1Char('='), 0, 0);
  d.colour = c.colourFromActivity ? c.cellColour.toInt() : 0;
  // Comes after the login and list choices because it overrides both.
  if (!c.cellColour.isNull() && !c.activityOperator.isEmpty()) d.op = c.activityOperator;
  d.op = d.op.left(2);
  return d;
}

QString ActivityOperator(int number, const QStringList& activityOperators) {
  if (number == 0) return QString();
  // The first matching line wins.
  for (const QString& l : activityOperators)
    if (l.section(QLatin1Char('='), 0, 0).toInt() == number) return l.section(QLatin1Char('='), 1);
  return QString();
}

int FreeRowsAfter(int row, int rows, const std::function<bool(int)>& empty) {
  int free = 0;
  // Stops at the first taken row: from row 3, with row 6 taken, the answer is 2.
  for (int r = row + 1; r < rows && empty(r); ++r) ++free;
  return free;
}

}  // namespace agenda

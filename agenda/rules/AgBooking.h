#pragma once
// What a new appointment booked on an empty cell of the book starts with: its operator
// and colour, how many rows after the cell are free for it, and the operator an
// activity of the agenda's timetable assigns. Pure rules: the book gathers the
// settings and the cells, the editor and the paste take the answers.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace agenda {

struct TBookingContext {
  bool operatorFromLogin = false;   // the agenda books under the logged-in operator (AgOpLoggato)
  QString loggedOperator;           // his code; empty when nobody is logged in
  bool showOperators = false;       // the book shows the operators' list (MostraOp)
  int currentOperator = 0;          // 1-based in operators; 0 when none is chosen
  QStringList operators;            // "code=name", in the list's order
  bool colourFromActivity = false;  // the activity's colour goes to the appointment (AttAssColore)
  QVariant cellColour;              // the activity colour of the cell; null when it has none
  QString activityOperator;         // the operator the cell's activity assigns; empty when none
};

struct TBookingDefaults {
  QString op;      // at most two letters; empty leaves OP unset
  int colour = 0;  // COLORE
};

// The logged-in operator when the agenda books under him, else the operator chosen in the
// list; a cell with an activity colour gives its activity's operator instead, when the
// activity has one. The colour is the cell's when activities colour appointments, else 0.
TBookingDefaults NewBookingDefaults(const TBookingContext& c);

// The operator of activity number (lines "number=operator" of the activities'
// operators); empty for number 0 or an activity without one.
QString ActivityOperator(int number, const QStringList& activityOperators);

// How many rows after row, up to rows, are free one after the other (empty(r) tells).
int FreeRowsAfter(int row, int rows, const std::function<bool(int)>& empty);

}  // namespace agenda

// The defaults of a new appointment: operator, colour, free rows, an activity's operator.
#include <gtest/gtest.h>

#include "AgBooking.h"

using namespace agenda;

TEST(AgBooking, OperatorAndColourOfANewAppointment) {
  // An operator is the code before "=", and the current choice counts from 1 with 0 for none: 2
  // picks BB, while 3 is past the end and gives no operator.
  const QStringList ops{"AA=Dott. Alfa", "BB=Dott. Beta"};
  struct Case {
    const char* name;
    bool fromLogin;
    QString logged;
    bool show;
    int current;
    bool colourFromActivity;
    QVariant cell;
    QString activityOp;
    QString op;
    int colour;
  } cases[] = {
      {"nothing chosen", false, "", false, 0, false, QVariant(), "", "", 0},
      {"the logged-in operator", true, "CCX", true, 2, false, QVariant(), "", "CC", 0},
      {"logged-in booking but nobody logged: the list's", true, "", true, 2, false, QVariant(), "", "BB", 0},
      {"the list's operator", false, "CC", true, 1, false, QVariant(), "", "AA", 0},
      {"the list hidden", false, "", false, 1, false, QVariant(), "", "", 0},
      {"a choice past the list's end", false, "", true, 3, false, QVariant(), "", "", 0},
      {"the activity's operator over the login's", true, "CC", true, 1, true, QVariant(255), "DD", "DD", 255},
      {"an activity without operator keeps the list's", false, "", true, 2, true, QVariant(255), "", "BB", 255},
      {"the activity's colour not given to appointments", false, "", true, 1, false, QVariant(255), "DD", "DD", 0},
      {"no activity colour: its operator is not asked", false, "", true, 1, true, QVariant(), "DD", "AA", 0},
  };
  for (const Case& c : cases) {
    TBookingContext ctx;
    ctx.operatorFromLogin = c.fromLogin;
    ctx.loggedOperator = c.logged;
    ctx.showOperators = c.show;
    ctx.currentOperator = c.current;
    ctx.operators = ops;
    ctx.colourFromActivity = c.colourFromActivity;
    ctx.cellColour = c.cell;
    ctx.activityOperator = c.activityOp;
    const TBookingDefaults d = NewBookingDefaults(ctx);
    EXPECT_EQ(d.op, c.op) << c.name;
    EXPECT_EQ(d.colour, c.colour) << c.name;
  }
}

TEST(AgBooking, ActivityOperatorsAndFreeRows) {
  const QStringList acts{"1=AA", "12=BB", "3="};
  EXPECT_EQ(ActivityOperator(1, acts), "AA");
  EXPECT_EQ(ActivityOperator(12, acts), "BB");
  EXPECT_EQ(ActivityOperator(3, acts), "");
  EXPECT_EQ(ActivityOperator(2, acts), "");
  EXPECT_EQ(ActivityOperator(0, {"0=ZZ"}), "");

  // rows 0..7; rows 3 and 6 taken
  const auto empty = [](int r) { return r != 3 && r != 6; };
  struct Case {
    int row, rows, free;
  } cases[] = {{0, 8, 2}, {3, 8, 2}, {6, 8, 1}, {7, 8, 0}, {-1, 8, 3}, {4, 6, 1}};
  for (const Case& c : cases) EXPECT_EQ(FreeRowsAfter(c.row, c.rows, empty), c.free) << c.row << "/" << c.rows;
}

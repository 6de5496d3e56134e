// What the main program hands to the appointment book: the logged operator's
// right that forbids agenda changes, his administrator right, his initials and
// the one agenda he may see.
#include "DMClt.h"
#include "OperatorFixture.h"

namespace {

class AgendaGateway : public optest::OperatorFixture {};

TEST_F(AgendaGateway, TheLoggedOperatorsValues) {
  addOperator("SE", "SEGRETERIA", {"OP_NO_MODAGENDA"});
  exec("update OPERATORI set SHOW_AGENDA = 'Rossi' where SIGLA = 'SE'");
  addOperator("AD", "AMMINISTRATORE", {"OP_ADMIN"});
  start("SEGRETERIA");
  auto v = dm->Agenda().OperatorValues();
  EXPECT_TRUE(v.readOnly);
  EXPECT_FALSE(v.isAdmin);
  EXPECT_EQ(v.initials, "SE");
  EXPECT_EQ(v.agenda, "Rossi");
  start("AMMINISTRATORE");
  v = dm->Agenda().OperatorValues();
  EXPECT_FALSE(v.readOnly);
  EXPECT_TRUE(v.isAdmin);
  EXPECT_EQ(v.initials, "AD");
  EXPECT_EQ(v.agenda, "");
  EXPECT_FALSE(dm->Agenda().Loaded());
}

}  // namespace

// The logged operator's rights as the data module reads them at log-in, on a real
// configuration database whose rows the test writes itself: a profile's rights in
// force, departments and their price lists, a missing rights row refused, and the
// module toolbar shown again after the log-in.
#include "DMClt.h"
#include "OperatorFixture.h"
#include "RecOp.h"

namespace {

class Rights : public optest::OperatorFixture {
protected:
  // A profile: its OPERATORI row (OP_NO_CLINICO -1) and its rights row.
  void addProfile(const QString& code, const QStringList& rights, const QString& clinBlocca = QString()) {
    exec(QStringLiteral("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('%1', 'Profilo %1', -1)")
             .arg(code));
    QString cols = "SIGLA, OP_CLIN_BLOCCA", vals = "'" + code + "', " + (clinBlocca.isEmpty() ? "NULL" : "'" + clinBlocca + "'");
    for (const QString& r : rights) {
      cols += ", " + r;
      vals += ", 1";
    }
    exec("insert into OP_VAR (" + cols + ") values (" + vals + ")");
  }
};

TEST_F(Rights, ProfileRightsAreInForceAfterLogIn) {
  addProfile("-S", {"OP_NO_CLIN", "OP_NO_IMG", "OP_NO_RIEP"}, "1000000000001");
  addOperator("SE", "SEGRETERIA", {"OP_NO_AG"});  // his own rows yield to the profile
  exec("update OP_VAR set OP_PROFILO = '-S' where SIGLA = 'SE'");
  exec("update OPERATORI set OP_NO_CLINICO = 1 where SIGLA = 'SE'");
  start("SEGRETERIA");
  const TRecOp& rec = dm->RecOpState();
  ASSERT_EQ(rec.Sigla, "SE");
  EXPECT_EQ(rec.State, (TOpStateSet{TOpState::noClin, TOpState::noImg, TOpState::noRiep, TOpState::opClinBlocca,
                                    TOpState::noClinico}));
  EXPECT_EQ(rec.clinCampi, "1000000000001");
  for (const char* a : {"ActionCartellaClinica", "ActionImmagine", "ActionRiepCont"}) EXPECT_FALSE(visible(a)) << a;
  EXPECT_TRUE(visible("ActionAgenda"));
  EXPECT_FALSE(dm->Action("ActionSceltaCartella")->isEnabled());
}

TEST_F(Rights, DepartmentsAndTheirPriceLists) {
  addOperator("MR", "MARIO");
  addOperator("AD", "ADMIN", {"OP_ADMIN"});
  // A department's price lists come in their order of preference, whatever the order they were added in.
  for (const char* row : {"('3', 'MR', 'OP', 0)", "('7', 'MR', 'OP', 0)", "('3', 'L1', 'LIS', 1)", "('7', 'L3', 'LIS', 3)",
                          "('7', 'L1', 'LIS', 1)", "('7', 'L2', 'LIS', 2)", "('9', 'AD', 'OP', 0)"})
    exec(QString("insert into REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) values %1").arg(row));
  exec("update IMP_CLINICA set MOD_REPARTO = '1'");
  start("MARIO");
  EXPECT_EQ(dm->RecOpState().reparto, ";3;7;");
  EXPECT_EQ(dm->RecOpState().listini, ";L1;L1;L2;L3;");  // a list of two departments is listed twice
  EXPECT_EQ(dm->RecOpState().repdef, "3");
  login("ADMIN");  // an administrator has no department limits
  EXPECT_EQ(dm->RecOpState().reparto, "");
  EXPECT_EQ(dm->RecOpState().repdef, "");
}

TEST_F(Rights, OperatorWithoutRightsRowCannotLogIn) {
  addOperator("MR", "MARIO", {"OP_NO_CLIN"});
  start("MARIO");
  exec("insert into OPERATORI (SIGLA, DESCRIZIONE, LOGIN, OP_NO_CLINICO, DISATTIVO) values ('NR', 'Nuovo', 'NUOVO', 0, '0')");
  login("NUOVO");
  EXPECT_TRUE(shown("Impossibile leggere i diritti dell'operatore NR")) << promptTexts();
  EXPECT_EQ(dm->RecOpState().Sigla, "MR");  // the previous operator and his rights stay
  EXPECT_TRUE(dm->RecOpState().State.contains(TOpState::noClin));
}

TEST_F(Rights, ModulesToolbarComesBackWithTheLogIn) {
  addOperator("MR", "MARIO");
  addOperator("NM", "NOMODULI", {"OP_NO_CLIN", "OP_NO_CONT", "OP_NO_IMG", "OP_NO_AG"});
  start("MARIO");
  EXPECT_TRUE(frame->modules->isVisibleTo(frame));
  dm->Action("ActionLogoffOp")->trigger();
  prompter.answerText("MARIO");
  ASSERT_TRUE(dm->IsOpLoggedIn());
  EXPECT_TRUE(frame->modules->isVisibleTo(frame));
  // Every module of the bar forbidden: nothing to show.
  login("NOMODULI");
  ASSERT_EQ(dm->RecOpState().Sigla, "NM");
  EXPECT_FALSE(frame->modules->isVisibleTo(frame));
  login("MARIO");
  EXPECT_TRUE(frame->modules->isVisibleTo(frame));
}

}  // namespace

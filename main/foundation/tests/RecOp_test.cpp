#include "RecOp.h"

#include <gtest/gtest.h>

#include "LoginOpFixture.h"
#include "SqlDataSet.h"

namespace {

// Operators: "MR" (own rights), "PF" (profile -1 named), "XX" (unknown profile),
// "AD" (admin with every other right and a profile); profile "-1".
QString rightsDatabase() {
  return optest::configDatabase("recop-config", "1", [](db::Database& d) {
    d.executeImmediate("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) VALUES ('MR', 'Mario', 0)");
    d.executeImmediate("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) VALUES ('PF', 'Paola', 1)");
    d.executeImmediate("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) VALUES ('XX', 'Ugo', 0)");
    d.executeImmediate("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) VALUES ('AD', 'Anna', 1)");
    d.executeImmediate("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) VALUES ('-1', 'Segreteria', -1)");
    d.executeImmediate("INSERT INTO OP_VAR (SIGLA) VALUES ('MR')");
    // Own rights that the profile must hide; the profile's admin must not count.
    d.executeImmediate("INSERT INTO OP_VAR (SIGLA, OP_PROFILO, OP_NO_AN, OP_NO_SMS) VALUES ('PF', '-1', 1, 1)");
    d.executeImmediate("INSERT INTO OP_VAR (SIGLA, OP_PROFILO, OP_NO_CONT) VALUES ('XX', '-9', 1)");
    d.executeImmediate(
        "INSERT INTO OP_VAR (SIGLA, OP_ADMIN, OP_PROFILO, OP_CLIN_BLOCCA, OP_NO_AN, OP_NO_CONT, CART_READONLY) "
        "VALUES ('AD', 1, '-1', 'DENTE', 1, 1, 1)");
    d.executeImmediate(
        "INSERT INTO OP_VAR (SIGLA, OP_ADMIN, OP_NO_PREV, OP_NO_IMG, OP_CLIN_BLOCCA, NO_CARTCHIUSE) "
        "VALUES ('-1', 1, 1, 1, 'DENTE;NOTE', 1)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('3', 'MR', 'OP', 0)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('7', 'MR', 'OP', 0)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('3', 'L1', 'LIS', 1)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('3', 'L2', 'LIS', 2)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('7', 'L2', 'LIS', 1)");
    d.executeImmediate("INSERT INTO REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) VALUES ('7', 'MR', 'LIS', 2)");
  });
}

// The datasets the data module reads the rights through.
class lmfoundation_RecOp : public ::testing::Test {
protected:
  lmfoundation_RecOp()
      : c(rightsDatabase()),
        var(&c.db, c.tr.get()),
        op(&c.db, c.tr.get()),
        profili(&c.db, c.tr.get()),
        rep(&c.db, c.tr.get()),
        lis(&c.db, c.tr.get()) {
    var.setSelectSQL("select * from OP_VAR where SIGLA = :SIGLA");
    op.setSelectSQL("select * from OPERATORI where SIGLA = :SIGLA");
    profili.setSelectSQL(
        "select  OPERATORI.Sigla, OPERATORI.Descrizione, OPERATORI.OP_NO_CLINICO,OP_VAR.* from OPERATORI,OP_VAR "
        "where  OPERATORI.OP_NO_CLINICO = -1 and OPERATORI.SIGLA=OP_VAR.SIGLA");
    rep.setSelectSQL("select * from REPARTO_ASSOC where TIPO = :TIPO and SIGLA_ELEMENTO = :SIGLA order by ID_REPARTO");
    lis.setSelectSQL("select * from REPARTO_ASSOC where TIPO = 'LIS' and ID_REPARTO = :ID_REPARTO order by PREF");
  }

  void read(const QString& name) {
    for (ds::SqlDataSet* d : {&var, &op}) {
      d->close();
      d->paramByName("SIGLA").setAsString(name.left(2));
      d->open();
    }
    profili.close();
    rec.ReadState(var, op, profili, name);
  }

  optest::ConfigDb c;
  ds::SqlDataSet var, op, profili, rep, lis;
  TRecOp rec;
};

}  // namespace

// Each right alone, from its own column of the real schema: a swapped or misspelt
// column shows up as the wrong member or none.
TEST_F(lmfoundation_RecOp, EachRightComesFromItsColumn) {
  for (int i = 1; i < TOpStateCount; ++i) {
    const auto s = TOpState(i);
    const QString col = OpStateColumn(s);
    const QString table = s == TOpState::noClinico ? "OPERATORI" : "OP_VAR";
    const QString one = s == TOpState::opClinBlocca ? "'DENTE'" : "1";
    const QString zero = s == TOpState::opClinBlocca || s == TOpState::noClinico ? "NULL" : "0";
    c.exec(QString("update %1 set %2 = %3 where SIGLA = 'MR'").arg(table, col, one));
    read("MR");
    EXPECT_EQ(rec.State, TOpStateSet{s}) << col.toStdString();
    EXPECT_EQ(rec.clinCampi, s == TOpState::opClinBlocca ? "DENTE" : "") << col.toStdString();
    c.exec(QString("update %1 set %2 = %3 where SIGLA = 'MR'").arg(table, col, zero));
  }
  read("MR");
  EXPECT_TRUE(rec.State.isEmpty());
  EXPECT_TRUE(rec.FOPAv);
}

TEST_F(lmfoundation_RecOp, OnlyTheValueOneGrantsARestriction) {
  c.exec("update OP_VAR set OP_NO_AN = 2, OP_NO_PREV = -1, OP_NO_CONT = NULL, OP_NO_AG = 0, OP_NO_SMS = 1 "
         "where SIGLA = 'MR'");
  c.exec("update OPERATORI set OP_NO_CLINICO = 2 where SIGLA = 'MR'");
  read("MR");
  EXPECT_EQ(rec.State, TOpStateSet{TOpState::noSms});
}

TEST_F(lmfoundation_RecOp, AdministratorGetsOnlyAdmin) {
  read("AD");
  EXPECT_EQ(rec.State, TOpStateSet{TOpState::admin});
  EXPECT_EQ(rec.clinCampi, "");
  EXPECT_EQ(rec.Sigla, "AD");
  EXPECT_TRUE(rec.FOPAv);
}

TEST_F(lmfoundation_RecOp, ProfileGivesItsRightsButNoClinicoAndAdminComeFromTheOperator) {
  read("PF");
  // Profile -1: noPrev, noImg, OP_CLIN_BLOCCA, NO_CARTCHIUSE; its OP_ADMIN does not
  // count, the operator's own OP_NO_CLINICO 1 does.
  EXPECT_EQ(rec.State, (TOpStateSet{TOpState::noPrev, TOpState::noImg, TOpState::opClinBlocca,
                                    TOpState::no_cartchiuse, TOpState::noClinico}));
  EXPECT_EQ(rec.clinCampi, "DENTE;NOTE");

  read("XX");  // "-9" names no profile: his own row stays the source
  EXPECT_EQ(rec.State, TOpStateSet{TOpState::noCont});
  EXPECT_EQ(rec.clinCampi, "");
}

TEST_F(lmfoundation_RecOp, CodeIsCutToTwoCharactersAndClearKeepsFOPAv) {
  rec.reparto = ";1;";
  read("MRX");
  EXPECT_EQ(rec.Sigla, "MR");
  EXPECT_EQ(rec.reparto, ";1;");  // not touched by ReadState
  rec.ClearState();
  EXPECT_EQ(rec.Sigla, "");
  EXPECT_EQ(rec.reparto, "");
  EXPECT_FALSE(rec.Logged());
  EXPECT_TRUE(rec.FOPAv);
  EXPECT_EQ(TOpStateSet({TOpState::noAn, TOpState::cart_readonly}).bits(), (quint64(1) << 1) | (quint64(1) << 48));
}

TEST_F(lmfoundation_RecOp, DepartmentsAndTheirPriceLists) {
  read("MR");
  rec.ReadReparto(rep, lis);
  EXPECT_EQ(rec.reparto, ";3;7;");
  EXPECT_EQ(rec.listini, ";L1;L2;L2;MR;");  // a list of two departments is listed twice
  EXPECT_EQ(rec.repdef, "3");

  read("XX");  // no department
  rec.ReadReparto(rep, lis);
  EXPECT_EQ(rec.reparto, ";");
  EXPECT_EQ(rec.listini, ";");
  EXPECT_EQ(rec.repdef, "");

  read("AD");
  rec.ReadReparto(rep, lis);
  EXPECT_EQ(rec.reparto, "");
  EXPECT_EQ(rec.listini, "");
  EXPECT_EQ(rec.repdef, "");
}

TEST_F(lmfoundation_RecOp, FailedReadOrAbandonedLogInKeepsThePreviousRights) {
  read("XX");
  const TRecOp before = rec;
  {
    TRecOpKeeper keep(rec);
    rec.ClearState();
    // A profiles dataset that cannot open: the read fails part-way.
    var.close();
    var.paramByName("SIGLA").setAsString("PF");
    var.open();
    profili.close();
    profili.setSelectSQL("select * from NO_SUCH_TABLE");
    EXPECT_ANY_THROW(rec.ReadState(var, op, profili, "PF"));
    EXPECT_TRUE(rec.State.isEmpty());  // still cleared, as the caller left it
  }
  EXPECT_EQ(rec, before);

  {
    TRecOpKeeper keep(rec);
    rec.ClearState();
    read("MR");
    keep.Release();
  }
  EXPECT_EQ(rec.Sigla, "MR");
}

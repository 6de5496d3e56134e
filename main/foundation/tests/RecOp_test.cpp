// The rights record read from rows built here in memory, with the columns of the
// rights table written out below (not taken from the code): each right from its
// own column, only the value 1 restricting, the administrator, profiles, and a
// missing column or row refused. Reading through the data module's real datasets
// on a configuration database is tested in main/datamodule (Rights_test).
#include "RecOp.h"

#include <gtest/gtest.h>

#include "FoundationError.h"
#include "MemDataSet.h"

namespace {

// The rights table: column and the right it sets (OP_NO_CLINICO is OPERATORI's).
const std::pair<const char*, TOpState> kRights[] = {
    {"OP_NO_AN", TOpState::noAn},           {"OP_NO_PREV", TOpState::noPrev},
    {"OP_NO_CONT", TOpState::noCont},       {"OP_NO_CLIN", TOpState::noClin},
    {"OP_NO_AG", TOpState::noAg},           {"OP_NO_MODPRES", TOpState::noModPrest},
    {"OP_NO_CANC", TOpState::noCanc},       {"OP_NO_CODICI", TOpState::noCod},
    {"OP_NO_PREZZI", TOpState::noTerPrez},  {"OP_NO_CARTELLE", TOpState::noCartelle},
    {"NO_NEWPAZ", TOpState::noNewPaz},      {"NO_APRIFILE", TOpState::noApriFile},
    {"OP_GDB", TOpState::file_pers},        {"NO_COPIASPOSTA", TOpState::noCopiaSposta},
    {"NO_NUOVOFILE", TOpState::noNuovoFile}, {"OP_NO_SMS", TOpState::noSms},
    {"OP_NO_RIEP", TOpState::noRiep},       {"OP_NO_RIEPAN", TOpState::noRiepAn},
    {"OP_NO_ORTO", TOpState::noOrto},       {"OP_NO_PERIO", TOpState::noPerio},
    {"OP_NO_IMG", TOpState::noImg},         {"OP_NO_MAG", TOpState::noMag},
    {"OP_NO_STAMP", TOpState::noStamp},     {"OP_NO_SEARCH", TOpState::noSearch},
    {"OP_NO_DATA", TOpState::noData},       {"OP_NO_LIM_NOTE", TOpState::noLimitNote},
    {"OP_NO_FATTO", TOpState::NoTogliFatto}, {"OP_NO_MOD_CONT", TOpState::noModCont},
    {"OP_NO_AN_EXTEND", TOpState::noAnExtend}, {"OP_NO_RUBRICA", TOpState::noRubrica},
    {"OP_NO_PREVMOD", TOpState::noscontoprev}, {"OP_NO_MODLETTER", TOpState::momodificalettere},
    {"OP_NO_FIRMADIG", TOpState::nofirmadig}, {"OP_NO_MODAGENDA", TOpState::nomodagenda},
    {"OP_CLIN_NODATE", TOpState::opClinNoDate}, {"OP_NO_CONFIG", TOpState::noConfig},
    {"OP_NO_STERILIZ", TOpState::noSteriliz}, {"OP_NO_GRUPPIFAM", TOpState::noGruppoFamAz},
    {"OP_NO_NUMFTMOD", TOpState::noNumFtMod}, {"OP_NOCONTOLD", TOpState::noContOld},
    {"OP_NOPAGSCAD", TOpState::noPagScad},  {"OP_ANAM_MSG", TOpState::noAnamMsg},
    {"OP_CLOUD_MSG", TOpState::noCloudMsg}, {"OP_PNLCLOUD", TOpState::noCloudPnl},
    {"NO_CARTCHIUSE", TOpState::no_cartchiuse}, {"CART_READONLY", TOpState::cart_readonly},
};

// One OP_VAR-shaped row (every right column, OP_ADMIN, OP_PROFILO, OP_CLIN_BLOCCA).
class RightsRow : public ds::MemDataSet {
public:
  explicit RightsRow(const char* name, const char* without = nullptr) {
    setName(name);
    auto add = [&](const char* c, ds::FieldType t, int size = 0) {
      if (!without || qstrcmp(c, without) != 0) addField(c, t, size);
    };
    add("SIGLA", ds::FieldType::String, 6);
    add("OP_ADMIN", ds::FieldType::SmallInt);
    for (const auto& r : kRights) add(r.first, ds::FieldType::SmallInt);
    add("OP_CLIN_BLOCCA", ds::FieldType::String, 30);
    add("OP_PROFILO", ds::FieldType::String, 6);
    open();
  }
  RightsRow& row(const QString& sigla, std::initializer_list<std::pair<const char*, QVariant>> values) {
    append();
    fieldByName("SIGLA").setAsString(sigla);
    for (const auto& [c, v] : values)
      if (findField(c)) fieldByName(c).setValue(v);
    post();
    return *this;
  }
};

class Operators : public ds::MemDataSet {
public:
  explicit Operators(bool withClinico = true) {
    setName("IBDSOperatori");
    addField("SIGLA", ds::FieldType::String, 6);
    if (withClinico) addField("OP_NO_CLINICO", ds::FieldType::SmallInt);
    open();
  }
  Operators& row(const QString& sigla, const QVariant& clinico) {
    append();
    fieldByName("SIGLA").setAsString(sigla);
    if (findField("OP_NO_CLINICO")) fieldByName("OP_NO_CLINICO").setValue(clinico);
    post();
    return *this;
  }
};

TEST(RecOp, EachRightComesFromItsColumnAndOnlyOneRestricts) {
  for (const auto& [column, right] : kRights) {
    RightsRow var("IBOP_VAR"), profiles("IBOPProfili");
    var.row("MR", {{column, 1}});
    Operators op;
    op.row("MR", 0);
    TRecOp rec;
    rec.ReadState(var, op, profiles, "MR");
    EXPECT_EQ(rec.State, TOpStateSet{right}) << column;
  }
  // 2, -1, 0 and NULL allow; OP_NO_CLINICO from the operator's own row, by the same rule.
  const std::pair<QVariant, bool> values[] = {{1, true}, {2, false}, {-1, false}, {0, false}, {QVariant(), false}};
  for (const auto& [v, restricted] : values) {
    RightsRow var("IBOP_VAR"), profiles("IBOPProfili");
    var.row("MR", {{"OP_NO_SMS", v}});
    Operators op;
    op.row("MR", v);
    TRecOp rec;
    rec.ReadState(var, op, profiles, "MR");
    EXPECT_EQ(rec.State.contains(TOpState::noSms), restricted) << v.toString().toStdString();
    EXPECT_EQ(rec.State.contains(TOpState::noClinico), restricted) << v.toString().toStdString();
  }
}

TEST(RecOp, AdministratorProfilesAndLockedFields) {
  RightsRow var("IBOP_VAR"), profiles("IBOPProfili");
  var.row("AD", {{"OP_ADMIN", 1}, {"OP_PROFILO", "-1"}, {"OP_CLIN_BLOCCA", "1001"}, {"OP_NO_AN", 1}})
      .row("PF", {{"OP_PROFILO", "-1"}, {"OP_NO_AN", 1}, {"OP_NO_SMS", 1}})
      .row("XX", {{"OP_PROFILO", "-9"}, {"OP_NO_CONT", 1}});
  // The profile's own OP_ADMIN never counts for the operator who names it.
  profiles.row("-1", {{"OP_ADMIN", 1}, {"OP_NO_PREV", 1}, {"OP_NO_IMG", 1}, {"OP_CLIN_BLOCCA", "1000000000001"}});
  Operators op;
  op.row("AD", 1).row("PF", 1).row("XX", 0);
  struct Case {
    const char* sigla;
    TOpStateSet state;
    const char* clinCampi;
  } cases[] = {
      {"AD", {TOpState::admin}, ""},
      {"PF", {TOpState::noPrev, TOpState::noImg, TOpState::opClinBlocca, TOpState::noClinico}, "1000000000001"},
      {"XX", {TOpState::noCont}, ""},  // a profile nobody has: his own row
  };
  for (const Case& c : cases) {
    var.locate("SIGLA", c.sigla);
    op.locate("SIGLA", c.sigla);
    TRecOp rec;
    rec.ReadState(var, op, profiles, QString(c.sigla) + "Z");
    EXPECT_EQ(rec.State, c.state) << c.sigla;
    EXPECT_EQ(rec.clinCampi, c.clinCampi) << c.sigla;
    EXPECT_EQ(rec.Sigla, c.sigla);  // the code given is cut to two characters
    EXPECT_TRUE(rec.FOPAv);
  }
}

// A right that cannot be read is never granted: a missing column, in the
// operator's row, the profile's row or OPERATORI, or a missing row, is an error
// and the record keeps the rights it had.
TEST(RecOp, MissingRightsColumnOrRowIsAnError) {
  TRecOp before;
  before.FOPAv = true;
  before.Sigla = "LU";
  before.State = {TOpState::noClin, TOpState::noCont};
  struct Case {
    const char* name;
    const char* varWithout;
    const char* profileWithout;
    const char* profile;  // the profile the operator names
    bool operatorsWithClinico;
    bool varRow;
  } cases[] = {
      {"OP_NO_CLIN missing from OP_VAR", "OP_NO_CLIN", nullptr, "", true, true},
      {"OP_PROFILO missing from OP_VAR", "OP_PROFILO", nullptr, "", true, true},
      {"CART_READONLY missing from the profile", nullptr, "CART_READONLY", "-1", true, true},
      {"OP_NO_CLINICO missing from OPERATORI", nullptr, nullptr, "", false, true},
      {"no OP_VAR row", nullptr, nullptr, "", true, false},
  };
  for (const Case& c : cases) {
    RightsRow var("IBOP_VAR", c.varWithout), profiles("IBOPProfili", c.profileWithout);
    if (c.varRow) var.row("MR", {{"OP_PROFILO", c.profile}});
    profiles.row("-1", {{"OP_NO_AN", 1}});
    Operators op(c.operatorsWithClinico);
    op.row("MR", 0);
    TRecOp rec = before;
    EXPECT_THROW(rec.ReadState(var, op, profiles, "MR"), EFoundationError) << c.name;
    EXPECT_EQ(rec, before) << c.name;
  }
}

TEST(RecOp, ClearKeepsWhetherLogInIsInForce) {
  TRecOp rec;
  rec.FOPAv = true;
  rec.Sigla = "MR";
  rec.State = {TOpState::noAn};
  rec.reparto = ";1;";
  rec.ClearState();
  EXPECT_FALSE(rec.Logged());
  EXPECT_TRUE(rec.State.isEmpty());
  EXPECT_EQ(rec.reparto, "");
  EXPECT_TRUE(rec.FOPAv);
  // The stored set: bit n is the right of ordinal n.
  EXPECT_EQ(TOpStateSet({TOpState::noAn, TOpState::cart_readonly}).bits(), (quint64(1) << 1) | (quint64(1) << 48));
}

}  // namespace

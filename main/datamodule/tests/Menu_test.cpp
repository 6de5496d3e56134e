// Menus and command states following the operator's rights, the clinical list's
// editing rules, the start window by code and the one-statement helpers.
#include "DMClt.h"
#include "OperatorFixture.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "Commands.h"
#include "DMCltMenu.h"
#include "LmError.h"
#include "FbDatabase.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

using optest::OperatorFixture;

// The clinical list of the chart window: the mask columns, the price and a
// calculated column (Tag 1).
void fillChartList(TClinList& l) {
  // Indexes 2 to 14 give thirteen columns, and character i of a rights mask, counted from 1, rules
  // column i. The mask's first character therefore has no column in this list.
  for (int i = 2; i <= 14; ++i) l.Columns.push_back({ClinMaskFieldName(i), 0, false, true});
  l.Columns.push_back({"Prezzo", 0, false, true});
  l.Columns.push_back({"Totale", 1, false, true});
}

// The defaults give an operator with log-in in force and an empty mask. With loginInForce false,
// FOPAv is false and the states and mask passed here are expected to have no effect.
TRecOp rights(std::initializer_list<TOpState> s, const QString& mask = QString(), bool loginInForce = true) {
  TRecOp r;
  r.FOPAv = loginInForce;
  r.Sigla = "MR";
  r.State = TOpStateSet(s);
  r.clinCampi = mask;
  return r;
}

// Each case starts from a newly filled list, so no rights carry over. A mask is read by position:
// in "11100000000011" characters 2, 3, 13 and 14 open Data, Dente, DataFatto and Diagnosi.
// opClinNoDate then takes away the two dates, which leaves Dente and Diagnosi. The price is
// outside the mask and is ruled by noTerPrez; Totale is not editable in any case.
TEST(ClinListRights, EditableColumnsFollowTheRights) {
  const QString onlyDiagnosis = "1" + QString(12, '0') + "1";
  struct Case {
    const char* name;
    bool readOnly;
    TRecOp rec;
    QStringList editable;
  } cases[] = {
      {"mask 1 + twelve 0 + 1 at 14", false, rights({TOpState::opClinBlocca, TOpState::noTerPrez}, onlyDiagnosis),
       {"Diagnosi"}},
      {"same mask, price allowed", false, rights({TOpState::opClinBlocca}, onlyDiagnosis), {"Diagnosi", "Prezzo"}},
      {"mask opening dates, dates forbidden", false,
       rights({TOpState::opClinBlocca, TOpState::opClinNoDate, TOpState::noTerPrez}, "11100000000011"),
       {"Dente", "Diagnosi"}},
      {"no lock", false, rights({}),
       {"Data", "Dente", "Descrizione", "Note", "Dottore", "Tipo", "Colore", "Fatto", "Stato", "Viewid", "Inserita_da",
        "DataFatto", "Diagnosi", "Prezzo"}},
      {"rights ignored without log-in in force", false,
       rights({TOpState::opClinBlocca, TOpState::noTerPrez, TOpState::opClinNoDate}, onlyDiagnosis, false),
       {"Data", "Dente", "Descrizione", "Note", "Dottore", "Tipo", "Colore", "Fatto", "Stato", "Viewid", "Inserita_da",
        "DataFatto", "Diagnosi", "Prezzo"}},
      {"read-only folder changes no column", true, rights({}), {}},
  };
  for (const Case& c : cases) {
    TClinList l;
    fillChartList(l);
    ApplyClinListRights(l, c.readOnly, c.rec);
    EXPECT_EQ(l.EditableFields(), c.editable) << c.name;
    EXPECT_EQ(l.AllowEdit, !c.readOnly) << c.name;
    EXPECT_EQ(l.AllowDelete, !c.readOnly) << c.name;
    // On a list that can be edited, the price is hidden whenever it is not editable, so noTerPrez
    // hides it as well as locking it. On a read-only list it stays visible although nothing can be
    // edited.
    EXPECT_EQ(l.Column("Prezzo")->Visible, c.readOnly || l.Column("Prezzo")->Editable) << c.name;
  }
}

TEST(StartCodes, DepartmentModules) {
  EXPECT_EQ(StartCodeForDepartmentModule(2), 6);
  EXPECT_EQ(StartCodeForDepartmentModule(4), 8);
  EXPECT_EQ(StartCodeForDepartmentModule(7), 9);
  // A module without a start window of its own, such as 1 or 5, falls back to code 1. A null or
  // empty value gives 0 instead, so callers can tell "no module" from "ordinary module".
  EXPECT_EQ(StartCodeForDepartmentModule(1), 1);
  EXPECT_EQ(StartCodeForDepartmentModule(5), 1);
  EXPECT_EQ(StartCodeForDepartmentModule(QVariant()), 0);
  EXPECT_EQ(StartCodeForDepartmentModule(QString()), 0);
}

class Menu : public OperatorFixture {};

TEST_F(Menu, NoClinHidesTheChartCommandsAndTheNextOperatorGetsThemBack) {
  addOperator("MR", "MARIO", {"OP_NO_CLIN", "OP_NO_IMG", "OP_NO_RUBRICA", "OP_NO_AG"});
  addOperator("AD", "ADMIN", {"OP_ADMIN"});
  start("MARIO");
  for (const char* a : {"ActionCartellaClinica", "ActionCartellaEstetica", "ActionMedEstetica", "ActionImmagine",
                        "ActionRubrica", "ActionAgenda", "ActionAgendaApp", "ActionImpostazioni"})
    EXPECT_FALSE(visible(a)) << a;
  // This command is disabled, not hidden, so its enabled state is what has to be checked.
  EXPECT_FALSE(dm->Action("ActionSceltaCartella")->isEnabled());
  EXPECT_TRUE(visible("ActionCartellaContabile"));
  EXPECT_EQ(frame->operatorPanel, "MR");

  // the chart cannot be reached through "Clinica" either
  dm->UpdateActionStates();
  // Checked again after the states are refreshed, because a refresh that ignored the operator's
  // rights would enable the command again.
  EXPECT_FALSE(dm->Action("ActionSceltaCartella")->isEnabled());

  // The second log-in uses the same data module, so whatever the first operator's rights hid has
  // to be shown again explicitly.
  login("ADMIN");
  for (const char* a : {"ActionCartellaClinica", "ActionImmagine", "ActionRubrica", "ActionAgenda",
                        "ActionAgendaApp", "ActionImpostazioni"})
    EXPECT_TRUE(visible(a)) << a;
  // Hidden for the administrator too, so its absence does not come from MARIO's rights.
  EXPECT_FALSE(visible("ActionCartellaEstetica"));
  EXPECT_EQ(frame->operatorPanel, "AD");
}

TEST_F(Menu, CommandsAreAskedByTheirListedNames) {
  addOperator("AD", "ADMIN", {"OP_ADMIN"});
  start("ADMIN");
  // Every listed name gives its command, one per name whatever the letter case.
  for (const char* name : cmd::kAll) {
    QAction* a = dm->Action(name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->objectName().toUpper(), QString(name).toUpper());
  }
  EXPECT_EQ(dm->Action(cmd::ActionSearchAn), dm->Action("actionsearchan"));
  // A name that is no command fails, and makes nothing: asked again, it fails again.
  const qsizetype commands = dm->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size();
  // Only the letter case is forgiven: a trailing space, an empty name or a missing "Action" prefix
  // is an error.
  for (const char* wrong : {"ActionSerchAn", "ActionSearchAn ", "", "Search"}) {
    EXPECT_THROW(dm->Action(wrong), lm::Error) << wrong;
    EXPECT_THROW(dm->Action(wrong), lm::Error) << wrong;
  }
  // The exceptions alone would not show that a failed lookup left a stray command behind; the
  // unchanged count of direct children does.
  EXPECT_EQ(dm->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size(), commands);
}

TEST_F(Menu, ClosedSettingsMenuStaysClosedForAdministrators) {
  addOperator("AD", "ADMIN", {"OP_ADMIN"});
  // This setting outranks OP_ADMIN, which otherwise makes the command visible. It is written
  // before start() so that it is in the database when the operator logs in.
  exec("update IMP_CLINICA set MO_MENU_CONFIG = 1");
  start("ADMIN");
  EXPECT_FALSE(visible("ActionImpostazioni"));
}

TEST_F(Menu, ChartWindowStatesFollowTheRights) {
  addOperator("MR", "MARIO", {"OP_NO_CARTELLE", "OP_NO_CANC", "OP_NO_SMS"});
  start("MARIO");
  dm->StatoActionListClinica();
  for (const char* a : {"ActionModCartelle", "ActionDelCartella", "ActionClinCancParz", "ActionDelAn", "ActionDelTer",
                        "ActionSms"})
    EXPECT_FALSE(visible(a)) << a;
  for (const char* a : {"ActionAnagr", "ActionPreventivo", "ActionCopiaSposta"}) EXPECT_TRUE(visible(a)) << a;

  // Both calls set the same commands, so the later one decides: ActionPreventivo, visible a moment
  // ago, is now hidden, while the missing delete right still hides ActionDelAn.
  dm->StatoActionListContabForn();
  EXPECT_FALSE(visible("ActionPreventivo"));
  EXPECT_FALSE(visible("ActionDelAn"));
  EXPECT_TRUE(visible("ActionCopiaSposta"));
}

TEST_F(Menu, DepartmentRedirectsTheStartWindowButNotTheAgenda) {
  addOperator("MR", "MARIO");
  addOperator("AD", "ADMIN", {"OP_ADMIN"});
  {
    cfgtest::Conn c(configPath());
    // Adding a column that exists would be an error in Firebird, hence the check. The enclosing
    // block closes this connection before the insert that names the column.
    if (!c.db.columnExists("REPARTO", "MODULO")) c.exec("alter table REPARTO add MODULO smallint");
  }
  exec("insert into REPARTO (ID_REPARTO, DESCRIZIONE, MODULO) values ('GEN', 'Generale', 4)");
  exec("insert into REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO) values ('GEN', 'MR', 'OP')");
  exec("update IMP_CLINICA set MOD_REPARTO = '1'");
  start("MARIO");
  // The redirection below depends on this department, so there is no point in going on without it.
  ASSERT_EQ(dm->RecOpState().repdef, "GEN");
  int general = 0, agenda = 0;
  QObject::connect(dm->Action("ActionCartellaGen"), &QAction::triggered, [&] { ++general; });
  QObject::connect(dm->Action("ActionAgenda"), &QAction::triggered, [&] { ++agenda; });

  // Code 1 is redirected through the department: GEN has module 4, whose start code is 8, so
  // ActionCartellaGen is triggered and 8 is remembered.
  dm->OpenModuleByCode(1);
  EXPECT_EQ(dm->LastModuleCode, 8);
  EXPECT_EQ(general, 1);
  // This 4 is a window code, the agenda's, and not the department's module 4; it is opened as
  // asked.
  dm->OpenModuleByCode(4);
  EXPECT_EQ(dm->LastModuleCode, 4);
  EXPECT_EQ(agenda, 1);

  login("ADMIN");  // administrators are never redirected
  dm->OpenModuleByCode(1);
  EXPECT_EQ(dm->LastModuleCode, 1);
  // Cleared first, so that the 0 found afterwards shows that an unknown code leaves the value
  // alone.
  dm->LastModuleCode = 0;
  dm->OpenModuleByCode(12);  // no such window
  EXPECT_EQ(dm->LastModuleCode, 0);
}

TEST_F(Menu, ExecCommandCommitsAndReportsErrors) {
  addOperator("MR", "MARIO");
  start("MARIO");
  dm->execcommandconfig("update OPERATORI set DESCRIZIONE = 'Cambiato' where SIGLA = 'MR'");
  {
    // A separate connection with its own transaction sees the new description only if the helper
    // has committed it.
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("select DESCRIZIONE from OPERATORI where SIGLA = 'MR'");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).asString(), "Cambiato");
  }
  dm->execcommand(QString(), dm->IBDatabaseConfig);  // nothing to run
  // Both helpers let the database error reach the caller, who has to handle it.
  EXPECT_THROW(dm->execcommand("update NON_ESISTE set X = 1", dm->IBDatabaseConfig), db::Error);
  EXPECT_THROW(dm->execcommandconfig("update NON_ESISTE set X = 1"), db::Error);
}

}  // namespace

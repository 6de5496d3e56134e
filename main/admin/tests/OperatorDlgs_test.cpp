// The operator windows on a started data module: the operator's OK rules and
// password expiry, the rights grid for an administrator, a profile and
// neither, the last administrator (untick, disable, OK), profiles and the
// clinical-field switches.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "DMClt.h"
#include "OperatorFixture.h"
#include "OperatorDlgs.h"
#include "PasswordHash.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// Starts each test with two known operators, AA as administrator and BB with a single right, and
// logs in as the first. The windows work on the data module's shared datasets, so the current row
// of those datasets decides whom a window edits.
class OperatorDlgs : public optest::OperatorFixture {
protected:
  TOperatorData data() {
    return OperatorDataOf(*dm);
  }
  void SetUp() override {
    OperatorFixture::SetUp();
    // Clears the rights and operators already present, because the tests rely on AA being row 0,
    // BB being row 1 and on there being exactly two operators.
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    addOperator("AA", "anna", {"OP_ADMIN"});
    addOperator("BB", "bruno", {"OP_NO_AN"});
    start("anna");
    dm->IBDSOperatori->close();
    dm->IBDSOperatori->open();
  }
  // Reads over a separate connection, so a value found here has been committed by the window and
  // is not merely sitting in its dataset.
  QString cfgValue(const QString& sql) { return cfgtest::Conn(configPath()).scalar(sql).toString().trimmed(); }
  QStringList visibleRights(TGestAvOpDlg& d) {
    QStringList out;
    for (int i = 0; i < d.cxDBVerticalGrid1->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = d.cxDBVerticalGrid1->topLevelItem(i);
      // Group headings carry no field name and are left out, but their children are still visited.
      // isHidden reports a row's own flag only, so a right under a hidden heading counts unless it
      // is hidden itself.
      if (!top->data(0, Qt::UserRole).toString().isEmpty() && !top->isHidden()) out << top->data(0, Qt::UserRole).toString();
      for (int j = 0; j < d.cxDBVerticalGrid1->topLevelItem(i)->childCount(); ++j) {
        QTreeWidgetItem* r = d.cxDBVerticalGrid1->topLevelItem(i)->child(j);
        if (!r->isHidden()) out << r->data(0, Qt::UserRole).toString();
      }
    }
    return out;
  }
};

TEST_F(OperatorDlgs, OperatorCodeRulesAndPasswordExpiry) {
  // The window edits the current row of the dataset, so BB has to be located before it opens.
  ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "BB"));
  dm->IBDSOperatori->edit();
  // A date is stored first, so that the null found after choosing index 1 proves that the choice
  // cleared it.
  dm->IBDSOperatori->fieldByName("DATASCADPASS").setAsDate(QDate(2030, 1, 1));
  dm->IBDSOperatori->post();
  TOperatoriDlg d(data());
  d.FormShow();
  EXPECT_TRUE(d.EditShowAgenda->isHidden());  // no operator log-in flag given
  d.ComboNoScadPass->setCurrentIndex(1);
  EXPECT_FALSE(d.EditDataScadPass->isEnabled());
  EXPECT_TRUE(dm->IBDSOperatori->fieldByName("DATASCADPASS").isNull());
  d.EditSigla->setText("B");
  dm->IBDSOperatori->fieldByName("SIGLA").setAsString("B");
  EXPECT_FALSE(d.FormCloseQuery(QDialog::Accepted));
  EXPECT_TRUE(shown(LoadLocalizedString(45056)));
  d.EditSigla->setText("");
  EXPECT_FALSE(d.FormCloseQuery(QDialog::Accepted));
  dm->IBDSOperatori->fieldByName("SIGLA").setAsString("BB");
  d.EditSigla->setText("BB");
  d.EditPwd->setText("Segreta1");
  // setText does not emit textEdited, which Qt reserves for typing, so the signal is sent by hand
  // for the window to notice a new password.
  emit d.EditPwd->textEdited("Segreta1");
  EXPECT_TRUE(d.FormCloseQuery(QDialog::Accepted));
  // The accepted close query does more than validate: by the time it returns, the hashed password
  // can already be read from the database.
  const QString stored = cfgValue("select PWD from OPERATORI where SIGLA = 'BB'");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(PasswordMatches("segreta1", stored));  // log-in passwords ignore case
  EXPECT_EQ(cfgValue("select coalesce(DATASCADPASS, 'none') || NOSCADPASS from OPERATORI where SIGLA = 'BB'"), "none1");
}

TEST_F(OperatorDlgs, RightsGridForAdministratorProfileAndNeither) {
  // A profile is stored like an operator, with a negative code and its own OP_VAR row; an operator
  // refers to it through OP_PROFILO.
  exec("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('-1', 'Segreteria', -1)");
  exec("insert into OP_VAR (SIGLA, OP_NO_AN) values ('-1', 1)");
  exec("update OP_VAR set OP_PROFILO = '-1' where SIGLA = 'BB'");
  TGestAvOpDlg d(data());
  EXPECT_EQ(visibleRights(d), QStringList({"OP_ADMIN"}));  // AA, the first operator
  d.SelectOperator(1);
  // With a profile assigned, the individual rights are hidden and only the administrator and
  // profile rows stay. Removing the profile brings the other rows back.
  EXPECT_EQ(visibleRights(d), QStringList({"OP_ADMIN", "OP_PROFILO"}));
  EXPECT_EQ(d.RightRow("OP_PROFILO")->text(0), "Assegnato Profilo Segreteria");
  EXPECT_FALSE(d.ButtonProfiloAdd->isVisibleTo(&d));
  d.ButtonProfiloDelClick();
  EXPECT_GT(visibleRights(d).size(), 10);
  EXPECT_EQ(d.RightRow("OP_NO_AN")->checkState(0), Qt::Checked);
  EXPECT_EQ(d.RightRow("OP_PROFILO")->text(0), "Assegna Profilo");
  // Replaces the choice of a profile with a fixed answer, so no selection window has to be
  // operated.
  d.PickProfile = [] { return QString("-1"); };
  d.ButtonProfiloAddClick();
  EXPECT_EQ(visibleRights(d), QStringList({"OP_ADMIN", "OP_PROFILO"}));
}

TEST_F(OperatorDlgs, LastAdministratorIsRefusedAtOnce) {
  TGestAvOpDlg d(data());
  QTreeWidgetItem* admin = d.RightRow("OP_ADMIN");
  ASSERT_TRUE(admin);
  // Changing the check state runs the window's handler at once. It refuses, sets the tick again
  // and leaves the dataset field at 1, as the next checks show.
  admin->setCheckState(0, Qt::Unchecked);  // AA, the only administrator
  EXPECT_TRUE(shown("Almeno un operatore deve essere Admin"));
  EXPECT_EQ(admin->checkState(0), Qt::Checked);
  EXPECT_EQ(dm->IBOP_VAR->fieldByName("OP_ADMIN").asInteger(), 1);

  // Disabling the only administrator's account is refused as well.
  prompter.clear();
  ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "AA"));
  {
    TOperatoriDlg o(data());
    o.CheckDisattivo->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly.
    o.DisattivoClick();
    EXPECT_TRUE(shown("Almeno un operatore deve essere Admin"));
    EXPECT_FALSE(o.CheckDisattivo->isChecked());
    o.reject();
  }
  // With a second active administrator the first may go; a disabled one does not count.
  exec("update OP_VAR set OP_ADMIN = 1 where SIGLA = 'BB'");
  // BB is now an administrator but disabled, so AA still counts as the last one and the untick is
  // refused again.
  exec("update OPERATORI set DISATTIVO = '1' where SIGLA = 'BB'");
  prompter.clear();
  d.SelectOperator(0);
  d.RightRow("OP_ADMIN")->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(shown("Almeno un operatore deve essere Admin"));
  exec("update OPERATORI set DISATTIVO = '0' where SIGLA = 'BB'");
  prompter.clear();
  d.SelectOperator(0);
  d.RightRow("OP_ADMIN")->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(shown("Almeno"));
  EXPECT_TRUE(d.FormCloseQuery(QDialog::Accepted));
  // Disables BB after AA's untick was already accepted. No active administrator is left, so OK has
  // to repeat the check against the database and not rely on the earlier answer.
  exec("update OPERATORI set DISATTIVO = '1' where SIGLA = 'BB'");
  EXPECT_FALSE(d.FormCloseQuery(QDialog::Accepted));
}

TEST_F(OperatorDlgs, ProfilesAndClinicalFields) {
  TOperatorData od = data();
  {
    TGestAvOpDlg d(od);
    d.ButtonProfiloAddClick();
    EXPECT_TRUE(shown("Profili non creati"));
  }
  {
    TImpProfiliDlg p(od, false);
    EXPECT_EQ(p.ListProfili->item(0)->text(), "<Profili non impostati>");
    prompter.answerText("Segreteria");
    p.ButtonAddClick();
    // The placeholder line disappears with the first real profile, so the count is one and not
    // two.
    ASSERT_EQ(p.ListProfili->count(), 1);
    EXPECT_EQ(p.ChosenCode(), "-3");  // two operators: n starts at 3
    EXPECT_EQ(cfgValue("select OP_NO_AN from OP_VAR where SIGLA = '-3'"), "0");
    // The profile's rights, edited in the list; the rights row goes back to the operator.
    ASSERT_TRUE(p.cxDBVerticalGrid1);
    EXPECT_TRUE(FindRightRow(p.cxDBVerticalGrid1, "OP_ADMIN")->isHidden());
    FindRightRow(p.cxDBVerticalGrid1, "OP_NO_AN")->setCheckState(0, Qt::Checked);
    // The tick is saved as soon as it is made; no OK is needed, and the reject that follows does
    // not take it back.
    EXPECT_EQ(cfgValue("select OP_NO_AN from OP_VAR where SIGLA = '-3'"), "1");
    p.reject();
    // The rights dataset is shared between the windows. If it stayed on -3, the next right changed
    // for an operator would land in the profile.
    EXPECT_EQ(dm->IBOP_VAR->paramByName("SIGLA").value().toString(), "AA");
  }
  TGestAvOpDlg d(od);
  // The clinical-field window receives only the dataset, so the operator has to be selected before
  // it opens.
  d.SelectOperator(1);
  TImpCampiClinDlg c(dm->IBOP_VAR);
  c.cxCheckListBox1->item(1)->setCheckState(Qt::Checked);   // "Data"
  c.cxCheckListBox1->item(0)->setCheckState(Qt::Unchecked);  // stays on
  EXPECT_EQ(c.cxCheckListBox1->item(0)->checkState(), Qt::Checked);
  c.Accept();
  // The last digit is OP_ADMIN, still 0. The fourteen before it are the field switches in list
  // order: item 0, which cannot be turned off, and item 1, just ticked, give the leading 11.
  EXPECT_EQ(cfgValue("select OP_CLIN_BLOCCA || OP_ADMIN from OP_VAR where SIGLA = 'BB'"), "110000000000000");
}

}  // namespace

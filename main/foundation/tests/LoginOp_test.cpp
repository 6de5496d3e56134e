/*
 * Drives TLoginOpDlg against a configuration database and checks the answer, the operator row left
 * current, the stored password and the rows written to LOG. The fixture opens the database, builds
 * the operator and settings datasets on the same transaction and lends them to each dialog.
 * attempt() fills the fields and calls FormCloseQuery directly, while tests that use Execute()
 * feed typed answers through the ScriptedPrompter, which also records what was shown.
 */
#include "LoginOp.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "LoginOpFixture.h"
#include "PasswordHash.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"

namespace {

QString loginDatabase() {
  // These rows become part of a cached database, so a change to them needs a new version text in
  // place of "1"; otherwise a copy with the old rows can be used.
  return optest::configDatabase("loginop-config", "1", [](db::Database& d) {
    db::Query q(&d);
    q.setSQL("INSERT INTO OPERATORI (SIGLA, LOGIN, PWD, CODICE_AUT, DISATTIVO, NOSCADPASS, DATASCADPASS, "
             "OP_NO_CLINICO) VALUES (:S, :L, :P, :C, :D, :N, :E, :K)");
    // A null pointer becomes SQL NULL, which differs from "0" in noscad. The hash flag says
    // whether pwd is stored hashed or in clear, and kind goes to OP_NO_CLINICO, where -1 marks a
    // profile.
    struct Row {
      const char *sigla, *login, *pwd;
      bool hash;
      const char *code, *disabled, *noscad, *expiry;
      int kind;
    } rows[] = {
        {"MR", "MARIO", "Segreta1", true, "RSSMRA80A01H501U", "0", "1", nullptr, 0},
        {"LU", "luca", "luca", false, nullptr, "0", nullptr, nullptr, 0},  // login typed in lower case
        {"CL", "CLEAR", "Chiaro  ", false, nullptr, "0", "1", nullptr, 0},
        {"DS", "DISABLED", "pw", false, "DSB", "1", "1", nullptr, 0},
        {"EX", "SCADUTO", "Vecchia1", true, "EXP", "0", "0", nullptr, 0},
        {"FU", "FUTURO", "futuro", false, nullptr, "0", "0", "2999-01-01", 0},
        {"-1", "-1", nullptr, false, nullptr, "0", "1", nullptr, -1},  // a profile
    };
    for (const Row& r : rows) {
      // One query serves all the rows, so every parameter is bound each time, NULL included, and
      // no value of the previous row can remain.
      q.bind("S", r.sigla);
      q.bind("L", r.login);
      q.bind("P", r.pwd ? QVariant(r.hash ? PasswordHash(r.pwd) : QString(r.pwd)) : QVariant());
      q.bind("C", r.code ? QVariant(r.code) : QVariant());
      q.bind("D", r.disabled);
      q.bind("N", r.noscad ? QVariant(r.noscad) : QVariant());
      q.bind("E", r.expiry ? QVariant(QDate::fromString(r.expiry, Qt::ISODate)) : QVariant());
      q.bind("K", r.kind);
      q.execute();
    }
  });
}

class lmfoundation_LoginOp : public ::testing::Test {
protected:
  lmfoundation_LoginOp() : c(loginDatabase()), operatori(&c.db, c.tr.get()), clinica(&c.db, c.tr.get()) {
    LoadLanguageDll("LM");
    // Leaves the profile row out, so "-1" cannot be found as an operator. SQL would also drop a
    // row with NULL here, which is why the operators are given 0.
    operatori.setSelectSQL("select * from OPERATORI where OP_NO_CLINICO > -1 order by SIGLA");
    clinica.setSelectSQL("select * from IMP_CLINICA");
    // Only the operators are opened. The settings dataset stays closed, so a test can still change
    // its SQL before the dialog uses it.
    operatori.open();
    p.setAcknowledgeBoxes(true);
  }

  std::unique_ptr<TLoginOpDlg> dialog(bool useCode = false) {
    auto d = std::make_unique<TLoginOpDlg>(&c.db, c.tr.get(), &operatori, &clinica);
    d->UseCode = useCode;
    d->PassWordVisible(true);
    return d;
  }
  // Each call uses a new dialog, so LoggedSigla starts empty, and the check inside ties the two
  // results together: it is filled exactly when the log-in is accepted.
  bool attempt(const QString& name, const QString& pwd, bool useCode = false) {
    auto d = dialog(useCode);
    d->EditLogin->setText(name);
    d->EditPassword->setText(pwd);
    const bool ok = d->FormCloseQuery();
    EXPECT_EQ(ok, !d->LoggedSigla.isEmpty());
    return ok;
  }
  // One "DESCR|ESITO" text for each row in the order of ID, with 1 for an accepted log-in and 0
  // for a refused one. The query runs in the dialog's own transaction, so it also sees rows not
  // yet committed.
  QStringList log() {
    QStringList out;
    db::Query q(&c.db, c.tr.get());
    q.setSQL("select DESCR, ESITO from LOG order by ID");
    q.execute();
    while (q.next()) out << q.value(0).asString() + "|" + q.value(1).asString();
    return out;
  }
  QString storedPwd(const QString& sigla) {
    return c.scalar("select PWD from OPERATORI where SIGLA = :S", {{"S", sigla}}).toString();
  }

  // Must stay declared before the datasets, which use its connection and transaction: members are
  // built in this order and destroyed in reverse.
  optest::ConfigDb c;
  ds::SqlDataSet operatori, clinica;
  ui::ScriptedPrompter p;
};

}  // namespace

TEST_F(lmfoundation_LoginOp, AcceptedOperatorIsLoggedAndPositioned) {
  struct Case {
    const char *name, *pwd, *sigla;
  } cases[] = {
      {"MARIO", "segreta1", "MR"},  // hashed password typed in another case
      {"mario", "SEGRETA1", "MR"},
      {"LUCA", "LUCA", "LU"},       // stored login in lower case
      {"FUTURO", "Futuro", "FU"},   // expiry still ahead: nothing asked
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(attempt(k.name, k.pwd)) << k.name;
    EXPECT_EQ(operatori.fieldByName("SIGLA").asString(), k.sigla);
  }
  // LU has NULL in NOSCADPASS and no date, FU has "0" and a date far ahead, and neither is asked
  // for a change. EX, with "0" and no date, counts as expired.
  EXPECT_TRUE(p.asked().isEmpty());
  // The name is logged in upper case, so "mario" also gives "In - MARIO|1".
  EXPECT_EQ(log(), QStringList({"In - MARIO|1", "In - MARIO|1", "In - LUCA|1", "In - FUTURO|1"}));
}

TEST_F(lmfoundation_LoginOp, ClearPasswordIsHashedOnTheFirstLogIn) {
  // The row holds "Chiaro" in clear with two trailing blanks; neither the blanks nor the letter
  // case stop the match.
  ASSERT_TRUE(attempt("CLEAR", "chiaro"));
  const QString stored = storedPwd("CL");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(PasswordMatches("CHIARO", stored));
  EXPECT_EQ(operatori.fieldByName("PWD").asString(), stored);  // the caller's dataset re-read
  // A second hash of the same password would differ by its salt, so an unchanged text after this
  // log-in shows that nothing was rewritten.
  ASSERT_TRUE(attempt("CLEAR", "Chiaro"));
  EXPECT_EQ(storedPwd("CL"), stored);  // hashed once
  EXPECT_FALSE(attempt("CLEAR", "altro"));
}

TEST_F(lmfoundation_LoginOp, RefusalsSayWhyAndLogWithoutTheTypedPassword) {
  // An empty line means that no LOG row is expected, as when no name is typed. DISABLED is tried
  // with its right password, so only the state of the account can refuse it.
  struct Case {
    const char *name, *pwd;
    QString message, line;
  } cases[] = {
      {"", "x", LoadLocalizedString(45118), ""},
      {"NESSUNO", "x", "Login errato", "In - NESSUNO non trovato|0"},
      {"MARIO", "Sbagliata99", LoadLocalizedString(45119), "In - MARIO pwd errata|0"},
      {"DISABLED", "pw", "Account disabilitato", "In - DISABLED account disabilitato|0"},
      {"-1", "", "Login errato", "In - -1 non trovato|0"},  // profiles are not operators
  };
  // If the language texts were not loaded, the first case would compare one empty text with
  // another and prove nothing.
  ASSERT_FALSE(LoadLocalizedString(45118).isEmpty());
  for (const auto& k : cases) {
    // The log grows through the loop, so each case looks only at the rows added after this count.
    const int before = log().size();
    p.clear();
    EXPECT_FALSE(attempt(k.name, k.pwd)) << k.name;
    EXPECT_EQ(p.texts(), QStringList{k.message}) << k.name;
    EXPECT_EQ(log().mid(before), k.line.isEmpty() ? QStringList() : QStringList{k.line}) << k.name;
  }
  EXPECT_FALSE(log().join(' ').contains("Sbagliata99", Qt::CaseInsensitive));
}

TEST_F(lmfoundation_LoginOp, PersonalCodeLogsInWithoutPassword) {
  auto d = dialog(true);
  // Hidden although dialog() called PassWordVisible(true): the personal code mode prevails.
  EXPECT_TRUE(d->EditPassword->isHidden());
  EXPECT_EQ(d->LabelLogin->text(), "Code N.");
  // A copy of each operator's code and stored password, taken to show later that logging in by
  // code rewrites none of them.
  const QStringList rowsBefore = [&] {
    QStringList r;
    for (operatori.first(); !operatori.eof(); operatori.next())
      r << operatori.fieldByName("SIGLA").asString() + operatori.fieldByName("PWD").asString();
    return r;
  }();

  EXPECT_FALSE(attempt("ZZZ", "", true));
  EXPECT_EQ(p.texts(), QStringList{LoadLocalizedString(45055)});
  // The code is stored in upper case and matches when typed in lower case.
  EXPECT_TRUE(attempt("rssmra80a01h501u", "", true));
  EXPECT_EQ(operatori.fieldByName("SIGLA").asString(), "MR");
  EXPECT_TRUE(attempt("EXP", "", true));  // expired, but no password to change
  EXPECT_EQ(log(), QStringList({"In - ZZZ non trovato|0", "In - RSSMRA80A01H501U|1", "In - EXP|1"}));

  // Reads the rows from the database again, so the comparison does not rest on values the dataset
  // already held.
  operatori.refresh();
  QStringList rowsAfter;
  for (operatori.first(); !operatori.eof(); operatori.next())
    rowsAfter << operatori.fieldByName("SIGLA").asString() + operatori.fieldByName("PWD").asString();
  EXPECT_EQ(rowsAfter, rowsBefore);
}

TEST_F(lmfoundation_LoginOp, ExpiredPasswordMustBeChanged) {
  // Cancelled change: refused, nothing written.
  const QString old = storedPwd("EX");
  // Answers the first question of the password change, which the expired account brings up once
  // the typed password has matched.
  p.cancel();
  EXPECT_FALSE(attempt("SCADUTO", "vecchia1"));
  EXPECT_EQ(storedPwd("EX"), old);
  EXPECT_TRUE(p.texts().contains("Account scaduto"));

  p.clear();
  // The answers follow the order of the questions: old password, new one, confirmation. Old and
  // confirmation are in another case on purpose.
  p.answerText("VECCHIA1").answerText("Nuova2024").answerText("nuova2024");
  auto d = dialog();
  d->EditLogin->setText("SCADUTO");
  d->EditPassword->setText("vecchia1");
  ASSERT_TRUE(d->FormCloseQuery());
  // The field takes over the new password, so a caller reading it after the log-in does not get
  // the expired one.
  EXPECT_EQ(d->EditPassword->text(), "Nuova2024");
  EXPECT_TRUE(p.texts().contains("La password è stata rinnovata"));
  EXPECT_TRUE(PasswordMatches("NUOVA2024", storedPwd("EX")));
  EXPECT_EQ(c.scalar("select DATASCADPASS from OPERATORI where SIGLA = 'EX'").toDate(),
            QDate::currentDate().addMonths(3));
  // The renewal row stands in place of the usual "In - SCADUTO|1", so one accepted log-in still
  // gives one row.
  EXPECT_EQ(log(), QStringList({"In - SCADUTO account scaduto|0", "In - SCADUTO rinnovo password|1"}));

  p.clear();
  EXPECT_TRUE(attempt("SCADUTO", "nuova2024"));  // good for three months: nothing asked
  EXPECT_TRUE(p.asked().isEmpty());
}

TEST_F(lmfoundation_LoginOp, NoLogRowsWhenTheLogIsSwitchedOff) {
  // The value '1' switches the log off, the reverse of what the column name suggests.
  c.exec("update IMP_CLINICA set ABILITA_LOG = '1'");
  EXPECT_TRUE(attempt("MARIO", "Segreta1"));
  EXPECT_FALSE(attempt("MARIO", "no"));
  // Without the caller's settings dataset the switch is read from the table.
  TLoginOpDlg d(&c.db, c.tr.get(), nullptr, nullptr);
  d.EditLogin->setText("NESSUNO");
  EXPECT_FALSE(d.FormCloseQuery());
  EXPECT_TRUE(log().isEmpty());
}

TEST_F(lmfoundation_LoginOp, CancelledLogInKeepsThePreviousRights) {
  TRecOp rec;
  rec.FOPAv = true;
  rec.Sigla = "LU";
  rec.State = {TOpState::noCont, TOpState::noConfig};
  const TRecOp before = rec;
  {
    // Keeps a copy of the rights and puts it back at the end of the block unless Release() was
    // called, so the record can be cleared before the outcome is known.
    TRecOpKeeper keep(rec);
    rec.ClearState();
    auto d = dialog();
    p.answerText("mario").answerText("sbagliata").cancel();  // refused, then cancelled
    EXPECT_EQ(d->Execute(), QDialog::Rejected);
  }
  EXPECT_EQ(rec, before);

  {
    TRecOpKeeper keep(rec);
    rec.ClearState();
    auto d = dialog();
    d->SetIdleMinutes(100000);  // refused by the spinner
    EXPECT_EQ(d->SpinMinuti->value(), 30);
    p.answerText("mario").answerText("segreta1");
    ASSERT_EQ(d->Execute(), QDialog::Accepted);
    EXPECT_EQ(d->LoggedSigla, "MR");
    rec.Sigla = d->LoggedSigla;
    // Without this the end of the block would bring back "LU" and its two restrictions over the
    // new log-in.
    keep.Release();
  }
  EXPECT_EQ(rec.Sigla, "MR");
  EXPECT_TRUE(rec.State.isEmpty());
}

TEST_F(lmfoundation_LoginOp, DatabaseErrorIsShownAndTheDialogStaysOpen) {
  // Name and password are right below, so the failing settings query is the only thing that can
  // stop the log-in.
  clinica.setSelectSQL("select * from NO_SUCH_TABLE");
  auto d = dialog();
  d->EditLogin->setText("MARIO");
  d->EditPassword->setText("segreta1");
  // Goes through accept() and not FormCloseQuery, to show that the database error ends as a
  // message inside the dialog and does not reach the caller.
  d->accept();
  EXPECT_NE(d->result(), QDialog::Accepted);
  ASSERT_EQ(p.asked().size(), 1);
  EXPECT_EQ(p.asked()[0].kind, ui::Kind::Error);
}

#pragma once
// The operator log-in dialog: login name and password, or the personal code alone;
// checks the operator's row (disabled account, password expiry with forced change),
// writes each attempt into table LOG unless the clinic settings switch the log off,
// and on success leaves the caller's operators dataset on the operator who logged in.
//
//   TLoginOpDlg dlg(&configDb, nullptr, IBDSOperatori, IBImpClinica);
//   dlg.UseCode = opAutCode == 1;
//   dlg.PassWordVisible(pwdOp != 0);
//   dlg.SetIdleMinutes(logoutInterval);
//   if (dlg.Execute() == QDialog::Accepted) ... IBDSOperatori is on dlg.LoggedSigla
//
// Passwords are checked against their Argon2id hash (PasswordHash.h); a password still
// stored in clear is replaced by its hash on the first log-in that matches it.
#include <QDate>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace db {
class Database;
class Transaction;
}
namespace ds {
class DataSet;
class SqlDataSet;
}

// The expiry a changed password gets from the operator's NOSCADPASS: "0" three months,
// "2" one day, any other value one month from today; empty or "1" (never expires): none.
QDate NextPasswordExpiry(const QString& noscadpass, const QDate& today);

class TLoginOpDlg : public QDialog {
  Q_OBJECT
public:
  // database, transaction (nullptr: the database's default one): the configuration
  // database. operatori: the data module's operators dataset, positioned on success
  // (may be null). clinica: the clinic settings (IMP_CLINICA), opened when closed, for
  // ABILITA_LOG (may be null: read from the table).
  TLoginOpDlg(db::Database* database, db::Transaction* transaction, ds::DataSet* operatori,
              ds::DataSet* clinica, QWidget* parent = nullptr);
  ~TLoginOpDlg() override;

  bool UseCode = false;  // log-in by personal code (CODICE_AUT)
  ds::SqlDataSet* ds;    // "select * from OPERATORI", the dialog's own

  QLabel* LabelLogin;
  QLineEdit* EditLogin;     // upper case
  QLabel* LabelPassword;
  QLineEdit* EditPassword;  // masked
  QLabel* LabelMinuti;
  QSpinBox* SpinMinuti;     // idle log-off minutes, 0 = never
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // The code (SIGLA) of the operator who logged in; empty until then.
  QString LoggedSigla;

  // With UseCode the password is always hidden and the name label reads "Code N.".
  void PassWordVisible(bool visible);
  bool PasswordShown() const { return m_passwordShown; }
  // Minutes the spinner refuses become 30.
  void SetIdleMinutes(int minutes);

  // The checks made when the dialog closes with OK: true when the operator may enter
  // (the operators dataset is then on him). A refusal says why and stays open.
  bool FormCloseQuery();
  // The account checks on the current row of ds: disabled, expired password (forced
  // change). Writes the refusal's log line; the accepted line is written once the
  // password has been checked too.
  bool CheckAccount();
  // Appends a LOG row (now, text, "1"/"0") and commits retaining, unless the clinic
  // settings' ABILITA_LOG is "1".
  void WriteLoginLog(const QString& text, bool outcome);

  // Modal with the programs' prompter; with another prompter (tests, scripts) the name
  // and the password are asked through it until accepted or cancelled.
  int Execute();

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void openOperators();
  bool findOperator(const char* column, const QString& value);
  bool changeExpiredPassword();
  void rehashIfNeeded(const QString& typed);
  void writePassword(const QString& password, const QDate& expiry, bool setExpiry);
  void refuse(const QString& text);
  QString logCode() const;

  db::Database* m_db;
  db::Transaction* m_tr;
  ds::DataSet* m_operatori;
  ds::DataSet* m_clinica;
  bool m_passwordShown = true;
  bool m_renewed = false;  // the expired password was changed in this attempt
  bool m_wrote = false;    // OPERATORI was written: the caller's dataset is stale
};

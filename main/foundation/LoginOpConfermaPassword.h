#pragma once
// The change of an expired operator password ("Gestione password").
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TOpConfermaPasswordDlg : public QDialog {
  Q_OBJECT
public:
  // Shortest new password accepted, as the dialog announces.
  static constexpr int MinLength = 8;

  explicit TOpConfermaPasswordDlg(QWidget* parent = nullptr);

  // The stored password (a hash, or clear text in an older database), set by the caller.
  QString oldpassword;

  QLineEdit* EditOld;
  QLineEdit* EditNew;
  QLineEdit* EditConfirm;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // Enables OK only when the old password matches oldpassword, the new one is at least
  // MinLength characters, equals the confirmation and differs from the old one (letter
  // case and surrounding blanks never count). Runs on every change of the three edits.
  void PasswordChange();

  // Shows the dialog modally with the programs' prompter; with another prompter (tests,
  // scripts) asks the three passwords through it until they are acceptable or cancelled.
  int Execute();

  QString NewPassword() const;

private:
  bool oldMatches();
  QString m_checkedOld;   // the old-password text last verified, and the outcome:
  bool m_oldOk = false;   // a hash check costs tens of milliseconds, so once per text
  bool m_checked = false;
};

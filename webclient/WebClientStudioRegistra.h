#pragma once
// TStudioRegistraDlg "Registrazione su Area Cloud": opens a new practice
// account on the cloud.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The cloud service's public web site (the sign-up page lies under it).
extern const char* const kCuranimbusSite;

class TStudioRegistraDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStudioRegistraDlg(QWidget* parent = nullptr);

  QLineEdit* LabeledEdit1;  // "Username"
  QLineEdit* LabeledEdit2;  // "Password (Min 8 Car.)"
  QLineEdit* LabeledEdit3;  // "Email"
  QLineEdit* LabeledEdit4;  // "Partita Iva o CF"
  QLineEdit* LabeledEdit6;  // "Nome Referente"
  QLineEdit* LabeledEdit7;  // "Cognome Referente"
  QLineEdit* LabeledEdit5;  // "Conferma Password"
  QLabel* LabelError;
  QTimer* TimerError;
  QPushButton* Label1;      // the web sign-up link
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  // 0: from the management window (the account is stored); 1: for the
  // settings page, which takes the typed values itself.
  int Tag = 0;

  void OKBtnClick();
  void Label1Click();

private:
  void showError(const QString& text);
};

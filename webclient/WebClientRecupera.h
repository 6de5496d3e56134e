#pragma once
// TWebClientRecuperaDlg "Recupera dati": the data a practice received when its
// account was opened, and the request to have them sent again by e-mail.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TWebClientRecuperaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TWebClientRecuperaDlg(QWidget* parent = nullptr);

  QLabel* Label4;
  QLineEdit* Edit1;  // "Username"
  QLineEdit* Edit2;  // "Password"
  QLineEdit* Edit3;  // "Codice di attivazione"
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* Edit4;  // "Partita Iva"
  QPushButton* Button1;  // "Reinvia Email"
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The e-mail part hidden (the account-closing form).
  void HideEmailRequest();
  void Button1Click();
  // OK closes only with the three fields filled; any other close is allowed.
  bool FormCloseQuery(int result) const;
  void done(int r) override;
};

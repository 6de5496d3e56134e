#pragma once
// "Registrazione Utente": the practice's sign-up on the health-expense relay portal,
// optionally with its national credentials. The cloud library has a window of the
// same class name for the cloud account: this one lives in namespace sistemats.
#include <QDialog>

#include "Json.h"
#include "SistemaTSRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace sistemats {

// A line of the two tax-card dialogs: upper case as typed, or masked (a secret).
QLineEdit* MakeTSEdit(const char* name, QWidget* parent, bool upper = false, bool secret = false);

class TStudioRegistraDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStudioRegistraDlg(QWidget* parent = nullptr);  // FormCreate

  QLineEdit *LabeledEdit2, *LabeledEdit5, *LabeledEdit3, *LabeledEdit4, *LabeledEdit6, *LabeledEdit7, *LabeledEdit8;
  QComboBox* ComboBox1;
  QLineEdit *UserTS, *PwdTS, *PincodeTS, *CFTS, *codiceregioneTS, *codiceaslTS, *codicessaTS;
  QLabel *LabelCFTS, *LabelRegione, *LabelAsl, *LabelSsa;
  QLabel* LabelError;
  QTimer* TimerError;
  QPushButton *OKBtn, *CancelBtn;

  json::Object strObj;  // the account built on success; empty otherwise

  void ComboBox1CloseUp();
  void OKBtnClick();
  void TimerErrorTimer();
  bool SendRegistration();
  TSignUp Typed() const;

private:
  void showError(const QString& text);
};

}  // namespace sistemats

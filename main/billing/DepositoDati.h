#pragma once
// TDepositoDatiDlg "Deposito": one deposit row (CONTAB of kind 12) edited in place on
// the current row of the deposit dataset: date, amount, stamp duty, description, desk,
// operator, receipt number (drawn by "..." or at "Ok"), fiscal heading and payment
// form; the folder's deposit total and, when the deposit is used for a payment, what
// is still to pay with the choice of separate payments. The numbering and its checks
// are the money gateway's (TMoney::NuovoNumeroDeposito).
#include <QDialog>
#include <optional>

#include "Currency.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

// The stamp duty of a deposit of that amount: BOLLO when IMPMINBOLLO is below the
// amount, none (cleared) otherwise.
std::optional<Currency> DepositStamp(Currency amount, Currency minimum, Currency bollo);

class TDepositoDatiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TDepositoDatiDlg(ds::DataSet* deposits, QWidget* parent = nullptr);
  Currency impPag;              // the payment the deposit is used for; 0 for a plain deposit
  bool stampadeposito = false;  // "Stampa" was used
  bool toNumber = false;        // the receipt number is taken at "Ok"
  int newnum = -1;              // the counter value drawn by this dialog
  bool isloading = true;

  QDateEdit* cxDBDateEditData;
  QLineEdit* cxDBCurrencyEditImporto;
  QLineEdit* cxDBCurrencyEditBollo;
  QLineEdit* DBEditDescrizione;
  QComboBox* DBLookupComboBoxCassa;
  QComboBox* DBLookupComboBoxOp;
  QLineEdit* DBEdit3;
  QLabel* LabelNumero;
  QLineEdit* DBEditNumero;
  QPushButton* BtnNumDep;
  QComboBox* DBLookupComboBoxInt;
  QLineEdit* DBEditInt;
  QComboBox* DBLookupComboBoxTipoPag;
  QLineEdit* DBEditDescrPag;
  QLabel* LabelImporto;
  QLabel* LabelTotDep;
  QLabel* LabelTotDepVal;
  QLabel* LabelTotVers;
  QLabel* LabelTotVersVal;
  QCheckBox* CBTotVers;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QPushButton* BtnStampa;
  QPushButton* BtnAnagrafica;

  void SetReadOnly(bool readOnly);
  void SetDateEnabled(bool enabled);
  void SetNumDepEnabled(bool enabled);
  void SetOperatorLocked(bool locked);
  int exec() override;

  void RichiestaProgressivo();  // "...": a receipt number now
  void Conferma();              // "Ok"
  void Stampa();                // "Stampa": as "Ok", with the receipt asked
  void Annulla();               // "Annulla"

private:
  void CalcolaTotali();
  void ImportoCambiato();
  bool PrendiNumero();  // false when no number could be taken (told)
  ds::DataSet* m_deposits;
  Currency m_lastAmount;
  bool m_inserting = false, m_busy = false;
};

// Registers the billing windows the data module opens (deposit dialog).
void RegisterDepositDialogs();

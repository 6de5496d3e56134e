#pragma once
// TDepositoDatiDlg "Deposito": the date, amount and description of one deposit
// row (CONTAB of kind 12), edited in place on the current row of the deposit
// dataset. OK writes the editors into the row and posts it; a value that is not
// an amount, or a post that fails, is told and the dialog stays open with the
// row as typed. Receipt numbers, stamp duty and printing come with the invoices.
#include <QDialog>

#include "Currency.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TDepositoDatiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TDepositoDatiDlg(ds::DataSet* deposits, QWidget* parent = nullptr);
  Currency impPag;  // the amount the caller started from
  QDateEdit* cxDBDateEditData;
  QLineEdit* cxDBCurrencyEditImporto;
  QLineEdit* DBEditDescrizione;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void SetReadOnly(bool readOnly);
  void SetDateEnabled(bool enabled);
  int exec() override;  // loads the row into the editors first

private:
  void Conferma();
  ds::DataSet* m_deposits;
};

// Registers the billing windows the data module opens (deposit dialog).
void RegisterDepositDialogs();

#pragma once
// TCompensoOpDlg "Compenso Operatore su pagamento paziente": the fee of a clinical
// operator on a patient payment. Choosing an operator proposes PERCENTUALE of the
// paid amount (all of it without a percentage); the fee may be overwritten.
#include <QDialog>

#include "Currency.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The proposed fee: percent of paid (exact, then to cents), or all of it
// without a percentage.
Currency CompensoProposto(Currency paid, Currency percent);

class TCompensoOpDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCompensoOpDlg(QWidget* parent = nullptr);
  Currency pagpaz;
  QComboBox* cxLookupComboBoxOp;       // "Operatore"
  QLineEdit* cxCurrencyEditImporto;    // "Importo"
  QLabel* LabelPerc;
  QDateEdit* cxDateEditData;           // "Data"
  QLineEdit* EditDescrizione;          // "Descrizione"
  QLabel* LabelPagPaz;                 // "Pagato dal paziente  " + amount
  QCheckBox* CheckBoxPagato;           // "Pagato ad Operatore"
  QPushButton *BtnOk, *BtnCancel;
  void SetPagPaz(Currency paid);
  void SetOperatore(const QString& sigla);
  void OperatoreScelto();
  void Conferma();
  Currency Importo() const { return m_fee; }
  QString Operatore() const;

private:
  Currency m_fee;
};

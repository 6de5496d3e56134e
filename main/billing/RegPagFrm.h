#pragma once
// TRegPagFrm: the fields of one payment (the current row of the payments dataset),
// its split over accounts and the stamp-duty row. Hosted by the payment dialog.
#include <QWidget>

#include "Currency.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class QDialog;
namespace ds {
class DataSet;
}

class TRegPagFrm : public QWidget {
  Q_OBJECT
public:
  explicit TRegPagFrm(ds::DataSet* payments, QWidget* parent = nullptr);

  bool isCliente = false;    // patient side
  QDialog* pform = nullptr;  // the hosting dialog

  QLabel* LabelData;
  QDateEdit* cxDBDateEditData;
  QLineEdit* cxDBCurrencyEditImporto;
  QLineEdit* cxDBCurrencyEditIva;
  QLineEdit* cxDBCurrencyEditBollo;
  QLineEdit* cxDBCurrencyEditRA;
  QLabel* LabelArrot;
  QLineEdit* cxDBCurrencyEditArrot;
  QLabel* LabelTotale;
  QComboBox* cxDBImageComboBoxConIva;      // CONIVA
  QComboBox* cxDBImageComboBoxDiff;        // SALDATA_STESSO_ANNO
  QLineEdit* DBEditDescrizione;
  QComboBox* DBLookupComboBoxCassa;
  QLabel* LabelConto;
  QComboBox* DBLookupComboBoxConto;
  QToolButton* ButtonConti;                // "..." / "D": the split
  QComboBox* DBLookupComboBoxOp;
  QLineEdit* DBEdit3;                      // operator code
  QComboBox* DBLookupComboBoxTipoPag;
  QLineEdit* DBEditDescrPag;
  QLineEdit* DBEditNumero;
  QLineEdit* DBEditApice;
  QDateEdit* cxDBDateEditDataPartita;
  QCheckBox* DBCheckBoxGC;                 // FLAG1 "G/C"
  QLabel* LabelInt;
  QComboBox* DBLookupComboBoxInt;
  QLineEdit* DBEditInt;
  QLabel* LabelDeposito;

  void SetIsCliente(bool patient);  // VAT regime, rounding and deferred invoicing shown
  void SetHeadingsVisible(bool visible);
  void SetOperatorLocked(bool locked);
  void SetDateEnabled(bool enabled);
  void RefreshLists();      // the lists again from the data module's datasets
  void CalcTotale();
  // Whether the payment is split, how the split button reads, the account box.
  void VerificaConti();
  bool IsSplit() const { return m_split; }
  // The split of the payment from invoice lines (CONTO, PREZZO).
  void SuddividiConti(ds::DataSet& lines);
  void ApriDettaglioConti();  // the split button
  void HeadingChanged();
  void PaymentTypeChanged();
  void UpdateTipo();          // "Update Tipo = 1"

private:
  ds::DataSet* m_payments;
  bool m_split = false;
};

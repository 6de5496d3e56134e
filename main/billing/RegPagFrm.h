#pragma once
// TRegPagFrm: the fields of one payment (the current row of the payments dataset),
// its split over accounts and the stamp-duty row. Hosted by the payment dialog.
#include <QWidget>
#include <functional>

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

// What the frame reads from its host: the lists of its lookup boxes, the split rows
// of the payment and the making of an account it needs. The main program gives the
// data module's datasets (MainRegPagLookups), the summaries program those of its
// period form. A missing list leaves its box empty.
struct TRegPagLookups {
  ds::DataSet* DSCasse = nullptr;    // CASSA_BANCHE
  ds::DataSet* DSConti = nullptr;    // CONTI
  ds::DataSet* DSTipoPag = nullptr;  // TIPOPAG
  ds::DataSet* DSOp = nullptr;       // OPERATORI
  ds::DataSet* DSIntest = nullptr;   // INTESTAZIONI
  ds::DataSet* DSIva = nullptr;      // IVA (the split's VAT codes)
  ds::DataSet* DsDetPag = nullptr;   // DETTAGLIOFAT rows of the payment (its split)
  // An account the split needs ("RBolli"): sigla, tipo, descrizione, escluso; made
  // on first use. None: the split goes on without it.
  std::function<void(const QString&, const QString&, const QString&, const QString&)> EnsureAccount;

  // Opens the lists that are closed and reads them whole (a failing one stays closed).
  void Prepare() const;
  // The heading choice is shown only when the practice has two fiscal headings or more.
  bool ShowHeadingsWhenMany() const;
};
// The data module's lists (none without a data module).
TRegPagLookups MainRegPagLookups();

class TRegPagFrm : public QWidget {
  Q_OBJECT
public:
  explicit TRegPagFrm(ds::DataSet* payments, QWidget* parent = nullptr);  // MainRegPagLookups()
  TRegPagFrm(ds::DataSet* payments, TRegPagLookups lookups, QWidget* parent = nullptr);
  const TRegPagLookups& Lookups() const { return m_lookups; }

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
  void RefreshLists();      // the lists again from the host's datasets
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
  TRegPagLookups m_lookups;
  bool m_split = false;
};

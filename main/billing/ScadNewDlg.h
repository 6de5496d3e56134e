#pragma once
// TScadNewDlg "Scadenza di pagamento": one due date (the current row of the due-dates
// dataset) edited in place. "&Salva e Continua" stores it and proposes the next due
// date of the same document for what is left of the document's total, closing as
// soon as the due dates entered cover it.
#include <QDialog>

#include "Currency.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace ds {
class DataSet;
}

class TScadNewDlg : public QDialog {
  Q_OBJECT
public:
  // dueDates: the row to edit is current (appended for a new one); accounts: the
  // accounts of the side, or none (the account row is hidden); headings: the
  // practice's headings of the opener (the summaries program), none for the main
  // data module's.
  TScadNewDlg(ds::DataSet* dueDates, ds::DataSet* accounts, QWidget* parent = nullptr,
              ds::DataSet* headings = nullptr);

  Currency TotImporto;  // the total of the document to be covered
  Currency NewImporto;  // the total already given to due dates of this series
  int cont = 1;         // the number of the due date being entered
  bool isloading = true;

  QDateEdit* cxDBDateEditData;
  QLineEdit* cxDBCurrencyEditImporto;
  QLineEdit* cxDBCurrencyEditBollo;
  QLineEdit* cxDBCurrencyEditRA;
  QLineEdit* cxDBCurrencyEditIva;
  QLabel* LabelTotale;
  QLineEdit* DBEditDescrizione;
  QLineEdit* DBEditNumero;
  QCheckBox* DBCheckBoxPagato;      // "Scadenza Pagata"
  QComboBox* DBLookupComboBoxInt;   // "Intest. fiscale"
  QLabel* LabelConv;
  QComboBox* cxDBComboBoxConv;      // "Convenzione"
  QCheckBox* DBCheckBoxSollecito;   // "Inviato sollecito"
  QLabel* LabelDataSoll;
  QDateEdit* cxDBDateEditDataSoll;  // "Data Sollecito"
  QLabel* LabelConto;
  QComboBox* DBLookupComboBoxConto;
  QToolButton* ButtonPulisciConto;  // "..."
  QPushButton* ButtonAnagrafica;    // "Anagrafica"
  QPushButton* ButtonNuova;         // "&Salva e Continua"
  QLabel* Label2;                   // the counter line
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void SetConvenzioniVisible(bool visible);
  void HideReminder();  // supplier side
  void SalvaEContinua();
  void Conferma();
  int exec() override;
  void done(int r) override;

private:
  bool Checked();  // the checks of "OK"; a failure is told and focused
  void CalcTotale();
  ds::DataSet* m_rows;
  ds::DataSet* m_accounts;
  bool m_reminderHidden = false;
};

void RegisterDueDateDialogs();

#pragma once
// TContiDetPagDlg "Dettaglio Conto": the split of one payment over accounts (its
// DETTAGLIOFAT rows), edited in a grid. A new row takes the part of the payment not
// yet split; OK posts a pending row, any other close cancels it.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
}

class TContiDetPagDlg : public QDialog {
  Q_OBJECT
public:
  // split: the payment's split rows (open); payment: its row; patient: the account
  // column is CONTO (patient side) or SIGLACONV (supplier side); vatRates: the IVA
  // rows a typed VAT code is looked up in (none: the data module's).
  TContiDetPagDlg(ds::DataSet* split, ds::DataSet* payment, bool patient, QWidget* parent = nullptr,
                  ds::DataSet* vatRates = nullptr);

  QTableView* cxGridDettaglio;
  QLabel* LabelSomma;       // footer: the sum of PREZZO
  QPushButton* BtnInserisci;  // the navigator's insert
  QPushButton* BtnElimina;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  ds::DataSetModel* Model() const { return m_model; }

  void Inserisci();
  void Conferma();
  void done(int r) override;

private:
  void UpdateSum();
  ds::DataSet* m_split;
  ds::DataSet* m_payment;
  bool m_patient;
  ds::DataSetModel* m_model;
};

#pragma once
// TElencoPagamentiDlg "Selezionare il pagamento di Saldo": the current invoice's date,
// number and amount over the patient's payments of every folder; "Seleziona
// pagamento" (or a double-click on a row) closes as OK with that payment current.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
}  // namespace ds

class TElencoPagamentiDlg : public QDialog {
  Q_OBJECT
public:
  TElencoPagamentiDlg(ds::DataSet* invoice, ds::DataSet& payments, QWidget* parent = nullptr);
  QLabel* LabelDocumento;
  QTableView* cxGrid1DBTableView1;  // "Elenco pagamenti"
  QPushButton *BtnSeleziona, *BtnEsci;
  void Seleziona();

private:
  ds::DataSet& m_payments;
  ds::DataSetModel* m_model;
};

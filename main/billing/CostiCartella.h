#pragma once
// TCostiCartellaClinicaDlg "Costi sostenuti per il paziente": the folder's costs and
// operator fees (CONTAB of kind 11) in a grid of its own dataset IBContabCosti, with the
// totals per operator; "Nuovo Compenso Operatore" runs the data module's fee command,
// which appends to this dialog's rows while it is open.
#include <QDialog>
#include <memory>

class QPushButton;
class QTableView;
class QTableWidget;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TCostiCartellaClinicaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCostiCartellaClinicaDlg(QWidget* parent = nullptr);
  ~TCostiCartellaClinicaDlg() override;
  ds::SqlDataSet* IBContabCosti;
  QTableView* cxGrid1DBTableView1;
  QTableWidget* cxGridTotOp;  // "Totali per Operatore"
  QPushButton *BtnNuovo, *BtnElimina, *BtnCompenso, *BtnEsci;
  void ApriTotali();  // the per-operator totals read again
  int exec() override;

private:
  ds::DataSetModel* m_model;
};

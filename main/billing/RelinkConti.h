#pragma once
// TRelinkContiDlg "Riassocia conto ai pagamenti": every payment the payments dataset
// shows (compensation records included, their split rows not) moves to the chosen
// account, as one unit (money::RiassociaConto); then the dataset is reopened and
// message 45147 shown. OK without an account changes nothing.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

class TRelinkContiDlg : public QDialog {
  Q_OBJECT
public:
  TRelinkContiDlg(ds::DataSet* accounts, QWidget* parent = nullptr);
  ds::MemDataSet* Sigla;             // the one-row choice
  QComboBox* cxDBLookupComboBox1;    // the account list
  QLabel *Label1, *Label2;
  QPushButton *BtnOk, *BtnCancel;
  QString Conto() const;
};

// The data module's command: the dialog, then the reassignment of the payments dataset.
void RiassociaContoPagamenti(QWidget* parent = nullptr);

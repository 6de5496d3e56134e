#pragma once
// TOrtoTemptTxDlg "Tempi Trattamento": the start, the planned months and the
// name of the folder's treatment-time row (SCLINICA, ID -2). "Ok" accepts, "-"
// ends with 3 (the row is deleted by the caller).
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace ds {
class DataSet;
}

class TOrtoTemptTxDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int ResultDelete = 3;
  TOrtoTemptTxDlg(ds::DataSet* row, QWidget* parent = nullptr);
  QDateEdit* DBDateEdit1;  // "Data Inizio"
  QSpinBox* DBSpinEdit1;   // "Durata in mesi"
  QLineEdit* DBEdit1;      // "Nome (opzionale)"
  QPushButton *BtnOk, *BtnAnnulla, *BtnElimina;
};

#pragma once
// TRegFatDataSaldoDlg "Data Saldo": the settlement date (DATASCAD) of the current
// invoice; "Data Fattura" takes the invoice's own date and closes as OK. With OK the
// invoice is posted when in edit state; a failing post is told and the dialog stays.
#include <QDialog>

class QDateEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TRegFatDataSaldoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegFatDataSaldoDlg(ds::DataSet* invoice, QWidget* parent = nullptr);
  bool postOnOk = true;  // the invoice editor posts its row itself
  QDateEdit* cxDBDateEdit1;
  QPushButton *BtnDataFattura, *BtnOk, *BtnCancel;
  void DataFattura();
  void Conferma();

private:
  ds::DataSet* m_invoice;
};

// Opens the dialog on the invoice; true when it was confirmed.
bool ApriDataSaldo(ds::DataSet* invoice, QWidget* parent, bool post = true);

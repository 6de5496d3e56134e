#pragma once
// TRegPagCompensazioneDlg "Compensazione cartella contabile": date, amount and
// description of a compensation record (kind 101 or 102) on the row it is opened on
// (the payments or the compensation-details dataset). "OK" posts, "Annulla" cancels.
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TRegPagCompensazioneDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegPagCompensazioneDlg(ds::DataSet* record, QWidget* parent = nullptr);
  QDateEdit* cxDBDateEditData;
  QLineEdit* cxDBCurrencyEditImporto;
  QLineEdit* DBEditDescrizione;
  QPushButton *BtnOk, *BtnCancel;
  void Conferma();
  void Annulla();

private:
  ds::DataSet* m_record;
};

// Fills the data module's entries of the compensation, fee, cost, operator-change,
// relinking and small accounting dialogs.
void RegisterCostDialogs();

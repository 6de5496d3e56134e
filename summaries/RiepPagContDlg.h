#pragma once
// TRiepPagContDlg "Pagamento": a payment opened from a summary row. Page "Generale"
// holds the payment frame over the period form's lists; page "Intestazione fiscale"
// the payer's fiscal details of the same row. OK posts the row (a refused post keeps
// the dialog open), "Annulla" drops what was typed.
#include <QDialog>

#include "RegPagFrm.h"

class QPushButton;
class QTabWidget;
class TDatiGenForm;
namespace ds {
class DataSet;
}

// The frame's lists taken from the period form: its cash desks, accounts, payment
// types, operators, fiscal headings, VAT codes and payment lines (IBDetPag); the
// accounts the split needs are made in its configuration database.
TRegPagLookups RiepRegPagLookups(TDatiGenForm& form);

class TRiepPagContDlg : public QDialog {
  Q_OBJECT
public:
  TRiepPagContDlg(ds::DataSet* payments, TRegPagLookups lookups, QWidget* parent = nullptr);

  QTabWidget* PageControl1;
  TRegPagFrm* FrameRegPag;
  QWidget* TabIntestazione;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void Conferma();  // OK
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSet* m_payments;
};

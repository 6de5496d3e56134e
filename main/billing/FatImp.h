#pragma once
// TFatImpDlg "Impostazioni di fatturazione": the invoicing settings frame on the data
// module's IMP_CONTAB row and the price-list defaults (LISTINODEF). OK posts both
// (IMP_CONTAB committed, retaining); text mode "Raggruppa per prestazione" never
// keeps zero-price treatments. Cancel drops the edits.
#include <QDialog>

class QPushButton;
class TFrameImpFattFr;
namespace ds {
class DataSet;
}

class TFatImpDlg : public QDialog {
  Q_OBJECT
public:
  TFatImpDlg(ds::DataSet* impContab, ds::DataSet* listinoDef, ds::DataSet* headings, QWidget* parent = nullptr);

  TFrameImpFattFr* Frame;
  QPushButton *ButtonOk, *ButtonCancel;

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSet *m_contab, *m_listino;
};

#pragma once
// TPrevImpDlg "Impostazione preventivi": the quote print settings of IMP_CONTAB
// (and IMP_CLINICA's STAMPREV2DOC) on the settings frame TFrameImpPrevFrm. OK
// posts both rows and commits IMP_CONTAB's transaction (retaining); closing
// otherwise cancels what is pending.
#include <QDialog>

class QPushButton;
class TFrameImpPrevFrm;
namespace ds {
class DataSet;
}

class TPrevImpDlg : public QDialog {
  Q_OBJECT
public:
  TPrevImpDlg(ds::DataSet* impContab, ds::DataSet* impClinica, QWidget* parent = nullptr);

  TFrameImpPrevFrm* Frame;
  QPushButton *ButtonOk, *ButtonCancel;

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSet *m_contab, *m_clinica;
};

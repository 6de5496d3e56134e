#pragma once
// "Login operatore" of the stock program: the operator's code and, when the
// stock settings ask for it, his password, checked against the operators of
// the configuration database. Nothing is written.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace ds {
class DataSet;
}

namespace stock {

class TLoginOpDlg : public QDialog {
  Q_OBJECT
public:
  // ds: the operators (SIGLA, PWD); left on the found row after OK.
  TLoginOpDlg(ds::DataSet& ds, QWidget* parent = nullptr);

  QLabel* LabelSigla;
  QLineEdit* EditSigla;   // upper case
  QLabel* LabelPwd;
  QLineEdit* EditPwd;     // masked
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QTimer* FadeTimer;      // opacity 150/255 up to 255, 1 a step every 50 ms

  void PasswordVisible(bool on);
  // Whether OK may close the dialog; a refusal beeps and says why.
  bool CanAccept();
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSet& m_ds;
  bool m_passwordVisible = false;
};

}  // namespace stock

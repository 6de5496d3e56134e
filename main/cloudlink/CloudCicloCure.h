#pragma once
// TCloudCicloCureDlg ("Cartella su Cloud"): what the patient reads on the cloud about
// the current folder: a short description and the notes, beside the folder's opening
// date, estimate, balance and payments on account. Results: OK send, 5 ("Elimina dal
// Cloud") remove, Cancel nothing.
#include <QDialog>

class TDMClt;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TCloudCicloCureDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int mrIgnore = 5;
  explicit TCloudCicloCureDlg(TDMClt& dm, QWidget* parent = nullptr);

  QLineEdit* EditDescr;
  QPlainTextEdit* Memo1;
  QLabel *DBText1, *DBText2, *DBText3, *DBText4;
  QPushButton *Button2, *OKBtn, *CancelBtn, *Button1;

  // ">>": each distinct treatment description of the folder's chart once, in chart order.
  void Button2Click();

private:
  TDMClt& DM;
};

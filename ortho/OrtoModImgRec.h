#pragma once
// TOrtoModImgRecDlg "Modifica": the caption ("Commento", NOME through the bound
// field) and the display position ("Prima" ... "Sesta") of an image record. The
// caller positions the dataset, applies the position and posts after OK.
#include <QDialog>

class QComboBox;
class QLineEdit;
namespace ds {
class DataSet;
}

class TOrtoModImgRecDlg : public QDialog {
  Q_OBJECT
public:
  TOrtoModImgRecDlg(ds::DataSet* DSImg, QWidget* parent = nullptr);
  void SetPosition(int x);
  int Position() const;
  QLineEdit* EditCommento;
  QComboBox* ComboOrdine;
};

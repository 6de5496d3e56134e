#pragma once
// "Firma Digitale Immagini": the signing operation to apply to a stored picture
// (0 none, 1 sign, 2 sign and archive, 3 digest only).
#include <QDialog>

class QComboBox;
class QLabel;

class TImgFirmaDlg : public QDialog {
  Q_OBJECT
public:
  // initial: the practice's usual choice (IMP_CLINICA.SIGNED_IMG), 0 when unset
  // or out of the list.
  explicit TImgFirmaDlg(int initial = 0, QWidget* parent = nullptr);
  QLabel *Label1 = nullptr, *Label2 = nullptr;  // Label2: the picture carries a signature already
  QComboBox* ComboBoxSigned = nullptr;
  int Choice() const;
};

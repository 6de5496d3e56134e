#pragma once
// TRegFafChangeNumDlg "Cambia Numero di Fattura": the number and suffix of an
// invoice typed by hand, or "Nuovo Numero" (shown while the invoice has none) drawn
// from its heading. A number already used by another invoice of the heading, year
// and suffix is warned of ("Attenzione! La fattura numero ... è già esistente"); the
// save refuses it later all the same.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class TDMClt;
namespace ds {
class SqlDataSet;
}

class TRegFafChangeNumDlg : public QDialog {
  Q_OBJECT
public:
  TRegFafChangeNumDlg(TDMClt& dm, ds::SqlDataSet& invoice, QWidget* parent = nullptr);

  QSpinBox* EditNumero;      // 0: none
  QLineEdit* EditApice;      // "Apice"
  QPushButton *ButtonNuovoNumero, *ButtonOk, *ButtonCancel;

  bool Drawn = false;        // "Nuovo Numero" drew the number
  int Numero() const;
  QString Apice() const;
  void NuovoNumero();
  void Ok();

private:
  TDMClt& m_dm;
  ds::SqlDataSet& m_fat;
};

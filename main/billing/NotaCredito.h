#pragma once
// TnotacreditoDlg "Nota di credito": the refunded invoice's number, date and
// amount of a credit note typed freely. Each may stay empty.
#include <QDate>
#include <QDialog>

#include "Currency.h"

class QDateEdit;
class QLineEdit;
class QPushButton;

class TnotacreditoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TnotacreditoDlg(QWidget* parent = nullptr);

  QLineEdit* Edit1;         // number
  QDateEdit* cxDateEdit1;   // date (the lowest date reads as none)
  QLineEdit* cxCalcEdit1;   // amount
  QPushButton *ButtonOk, *ButtonCancel;

  QString Numero() const;
  QDate Data() const;       // invalid when none
  Currency Importo() const; // 0 when empty or not an amount
};

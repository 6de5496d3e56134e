#pragma once
// TprevimportofinaleDlg "Importo preventivo": the desired final amount of a quote,
// the discount method, "forfettario" or "percentuale", and the start date of the
// treatments to quote ("Calcola" asks the editor to rebuild its list from it).
#include <QDate>
#include <QDialog>
#include <functional>

#include "Currency.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TprevimportofinaleDlg : public QDialog {
  Q_OBJECT
public:
  explicit TprevimportofinaleDlg(QWidget* parent = nullptr);

  bool saldo = false;  // the folder has a partial balance or accrued treatments
  std::function<void()> onCalcola;  // the editor's RicalcolaDaData

  QLineEdit* EditImporto;      // "Importo desiderato"
  QLabel* LabelListino;        // "Importo di listino"
  QComboBox* ComboMetodo;      // "Metodo di applicazione dello sconto"
  QRadioButton* RBForfettario;
  QRadioButton* RBPercentuale;
  QLineEdit* EditData;         // "Data di inizio delle cure da preventivare", dd/MM/yyyy or empty
  QPushButton *ButtonReset, *ButtonCalcola, *ButtonOk, *ButtonCancel;

  void SetListino(Currency c);
  void SetImporto(Currency c);
  Currency Importo() const;
  void SetMetodo(int index);   // without the method rules
  int Metodo() const;
  void SetData(const QDate& d);
  QDate Data() const;          // invalid when empty or unreadable
  void LockAmount();           // an operator who may not discount

protected:
  void done(int r) override;   // refused while method 0 or 1 has no radio chosen

private:
  bool m_setting = false;
  void metodoChanged(int index);
  void setRadios(bool enabled, bool percentuale);
};

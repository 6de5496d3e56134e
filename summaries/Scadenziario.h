#pragma once
// TScadenziarioForm "Scadenziario": the period's due dates over the ticked data files,
// customers and suppliers, their totals and chart; paying customer due dates
// (TScadClieDlg, several at once or one in part), paying a supplier due date,
// reminders, editing a due date, the withholding due dates of the month, the patient
// in the main program, e-mail and SMS lists.
#include <QDialog>
#include <QStringList>

#include "DueDates.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;

// "Paga Scadenze": date, item date, cash desk, payment type, operator, deletion, partial amount.
class TScadClieDlg : public QDialog {
  Q_OBJECT
public:
  TScadClieDlg(int selected, TDatiGenForm* form, const QString& operatorCode, QWidget* parent = nullptr);
  QLabel* LabelCount;
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QComboBox *DBLookupComboBoxCassa1, *DBLookupComboBoxTipo, *DBLookupComboBoxOP;
  QCheckBox* CBDelScad;
  QLabel* LabelParziale;
  QLineEdit* cxCurrencyPag;
  TDueDatePayment Payment() const;
};

class TScadenziarioForm : public TRiepForm {
  Q_OBJECT
public:
  explicit TScadenziarioForm(QWidget* parent = nullptr);
  ~TScadenziarioForm() override;
  void Avvia() override;

  void ActionPagaPazExecute();
  bool ActionSollecitaUpdate() const;
  void ActionSollecitaExecute(bool metti);
  void ActionPagaExecute();  // supplier
  void EditDueDate(bool supplier);
  void SpeedButton3Click();  // "RA Del Mese"
  void SpeedButton1Click();  // "Apri Paziente"
  void SpeedButtonSmsClick();
  void SpeedButton4Click();  // "Invia email"
  // The rows the customer grid shows, copied (the SMS list of a filtered grid).
  void CopyVisibleRows(ds::MemDataSet& into);
  // Runs the payment dialog (exec by default; tests set its controls and accept).
  std::function<int(TScadClieDlg&)> RunPayDialog;

  TDueDateList list;
  QStringList listIntest;
  QComboBox *ComboBoxPag, *ComboIntest;
  QCheckBox *CBGroupAn, *CheckBox1;
  QLabel *LbIntest, *LabelTotali;
  QToolButton *SpeedButton1, *BtnPagaPaz, *BtnSollecita, *BtnTogliSollecito, *BtnPagaForn, *SpeedButton3, *SpeedButtonSms,
      *SpeedButton4;
  ui::TGridView *cxGrid1ScadClie, *cxGrid2ScadForn, *cxGrid3Totali;
  QChartView* DBChart1;
  rpt::Report frxReport1;
  ds::MemDataSet KbmMemtbl1;

private:
  void UpdateActions();
};

void RegisterScheduleScreen();  // tag 8

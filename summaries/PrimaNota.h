#pragma once
// TFormPrimaNota "Prima Nota": the period's receipts and payments over the ticked
// data files, the sums per cash desk and payment type, the opening balances, the
// movement or payment behind a row, the patient of a row and giro generation.
#include <QStringList>

#include "CashBook.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QChartView;

class TFormPrimaNota : public TRiepForm {
  Q_OBJECT
public:
  explicit TFormPrimaNota(QWidget* parent = nullptr);
  ~TFormPrimaNota() override;

  void Avvia() override;
  void PrepareReport() override;
  cash::TMovementFilter BuildFilterFromControls() const;

  // Double click on the current book row.
  void cxGrid1DBPNotaCellDblClick();
  void EditGeneralMovement();
  void EditPayment();
  void SpeedButton1Click();   // "Apri Paziente"
  void DatiPaziente1Click();  // "Dati Paziente"
  void GeneraGiroconto1Click();
  void PopupMenuFattPopup();

  TCashBook book;
  QStringList listIntest;  // code=description
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CBDepositi, *CheckBox4, *CBSaldi, *CheckBox5;
  QComboBox *ComboBoxConti, *ComboBoxOp, *ComboIntest;
  QLabel *LbIntest, *LabelSaldi;
  QToolButton* SpeedButton1;
  ui::TGridView *cxGrid1DBPNota, *cxGrid1CompensiTot, *cxGrid1CompensiDet;
  QMenu* PopupMenuFatt;
  QAction *DatiPaziente1, *GeneraGiroconto1, *Personalizzacampi1;
  QChartView* DBChart2;
  rpt::Report frxReport1;

private:
  void FillLookups();
  void RefreshChart();
  int CurrentFile() const;  // 0-based
};

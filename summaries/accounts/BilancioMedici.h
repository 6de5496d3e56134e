#pragma once
// TBilancioMediciFrm "Bilancio Operatori" (tag 7): receipts and payments of the period
// per operator, with the totals chart.
#include "OperatorBalance.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class TRiepBarChart;

class TBilancioMediciFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TBilancioMediciFrm(QWidget* parent = nullptr);
  ~TBilancioMediciFrm() override;
  void Avvia() override;
  void Localize() {}

  TOperatorBalance balance;
  QComboBox* ComboBoxOp;
  QCheckBox *CheckBoxR, *CheckBoxP;
  ui::TGridView *cxGridBilancioOp, *cxGridTotali;
  TRiepBarChart* DBChart1;
  rpt::Report frxReport1;
};

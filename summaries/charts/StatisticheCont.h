#pragma once
// TStatisticheContFrm "Statistiche Mensili" (tag 10 "Grafici economici contabili", group
// "Grafici_Economici"): a year's customer and supplier invoices, or receipts and payments,
// month by month, with their balance, in a table and a bar chart.
#include "EconomicCharts.h"
#include "Report.h"
#include "RiepForm.h"

class QComboBox;
class QLabel;
class TRiepBarChart;

class TStatisticheContFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TStatisticheContFrm(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
  ~TStatisticheContFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  void CalcolaMesi();
  QString PeriodoText() const;
  void DrawChart();

  TEconomicCharts charts;
  QStringList listIntest;
  QComboBox *ComboBox1, *ComboBoxAnno, *ComboIntest;
  QLabel* LabelIntest;
  TRiepBarChart* DBChart1;
  ui::TGridView* cxGrid1ViewGraf_Econ;
  QString ChartTitle;
  rpt::Report frxReport1;
};

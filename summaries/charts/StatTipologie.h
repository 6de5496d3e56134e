#pragma once
// TStatTipologieFrm "Grafici economici sulle statistiche cliniche" (tag 12, group
// "Grafici_Clinici"): the done treatments' prices summed by type, code or operator, their
// shares and a bar chart; TCambiaTipolgiaDlg "Sostituzione tipologia" rewrites the type of
// a code's rows done in a period.
#include <QDialog>

#include "Report.h"
#include "RiepForm.h"
#include "TypeStatistics.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TDatiGenForm;
class TRiepBarChart;

class TStatTipologieFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TStatTipologieFrm(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
  ~TStatTipologieFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  // The report's "Periodo".
  QString PeriodoText() const;
  void DrawChart();
  void SpeedButton2Click();

  TTypeStatistics stats;
  QComboBox *ComboBoxAnno, *ComboBoxTipo;
  QGroupBox *RGPrezzi, *RGFatt;
  QButtonGroup *RGPrezziButtons, *RGFattButtons;
  QToolButton* SpeedButton2;
  QLabel* LabelTot;
  ui::TGridView* cxGrid1ViewGraf_Clin;
  TRiepBarChart* DBChart1;
  QString ChartTitle[2];
  rpt::Report frxReport1;
  // Runs the type-change dialog; exec by default (tests set its controls and accept).
  std::function<int(class TCambiaTipolgiaDlg&)> RunCambiaTipologia;
};

class TCambiaTipolgiaDlg : public QDialog {
  Q_OBJECT
public:
  TCambiaTipolgiaDlg(TDatiGenForm* form, QWidget* parent = nullptr);
  void Localize();
  // Confirmation, then the type rewritten in each ticked file; the dialog stays open.
  void OKBtnClick();

  QListWidget* RxCheckListBox1;
  QComboBox* ComboBoxTipo;
  QLineEdit* EditSigla;
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QPushButton *OKBtn, *CancelBtn;
  QLabel *LabelInfo, *LabelTipo, *LabelSigla, *LabelDal, *LabelAl;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDatiGenForm* m_form;
};

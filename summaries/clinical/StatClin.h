#pragma once
// TStatClinFrm "Statistiche cliniche" (tag 13): the chart rows of the ticked files
// through the clinical filters, with prices, shares and totals; the listed patients
// reached by SMS or e-mail, one opened in the main program; the stock unloaded for the
// listed treatments.
#include <QStringList>

#include "ClinicalStatistics.h"
#include "FatForn.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
namespace ds {
class SqlDataSet;
}

class TStatClinFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TStatClinFrm(QWidget* parent = nullptr);
  ~TStatClinFrm() override;
  void Avvia() override;
  void PrepareReport() override;

  // The filter controls as values (what Avvia runs with).
  clinical::TClinicalFilter Filter() const;
  // The report variable "Condizioni".
  QString Condizioni() const;

  void CBFatteClick();
  void CBInsertPeriodoClick();
  void CBPrezziClick();
  void ComboBoxOpChange();
  void ComboBoxConvChange();
  void CheckBox1Click();
  void SpeedButton1Click();                      // "Apri Paziente"
  void SpeedButtonSmsClick(QToolButton* sender);  // "Invia Sms", "Invia email"
  void ButtonMagClick();                         // "Magazzino"
  void ShowSummary();

  TClinicalStatistics stats;
  QStringList listSQL;  // the four base lines of Query1
  double& percOp = stats.percOp;
  int& ContRec = stats.ContRec;
  TMagazzinoCalls magazzino;  // the stock library (the loader's)

  QComboBox *ComboBoxTempo, *ComboBoxDate, *ComboBoxOp, *ComboBoxTipo, *ComboBoxConv, *ComboBoxConv1, *ComboBoxCartella;
  QCheckBox *CBInsertPeriodo, *CBFatte, *CBDaFare, *CBInCorso, *CBPagate, *CBDaPag, *CBPerc, *CBSigla, *CBAllegati,
      *CBStato, *CBNoPrezzi, *CBPrezzi, *CheckBox1;
  QLineEdit *EditPrest, *EditDiagnosi;
  QRadioButton *RadioButton1, *RadioButton2;
  QToolButton *SpeedButton1, *SpeedButtonSms, *SpeedButton4, *ButtonMag;
  ui::TGridView* cxGrid1StatClin;
  QLabel *LbTotali, *LbConPrezzi, *LbFatte, *LbDaFare, *LbTempoTotale, *LbTempoMedio, *LbPrezzoTotale, *LbPrezzoMedio;
  ds::SqlDataSet* IBConv;
  ds::SqlDataSet* IBCat;
  rpt::Report frxReport1;
};

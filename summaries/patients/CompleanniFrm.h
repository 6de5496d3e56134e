#pragma once
// TCompleanniFrm "Compleanni" (tag 16, group "Compleanni"): the patients whose
// birthday falls in the screen's own span (kept per user as "Data1C" and "Data2C"),
// with their age; SMS, e-mail, the patient in the main program, and greeting letters:
// the chosen letter's text printed in the template's "Rich2" for each row.
#include "PatientLists.h"
#include "Report.h"
#include "RiepForm.h"

class QDateEdit;
class QToolButton;
namespace ds {
class SqlDataSet;
}

class TCompleanniFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TCompleanniFrm(QWidget* parent = nullptr);
  ~TCompleanniFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  void SpeedButton2Click();  // "Scelta lettera"
  void SpeedButton5Click();  // "Apri Anagrafica"

  TBirthdayList birthdays;
  ds::SqlDataSet* MemLetterERicette = nullptr;  // the screen's own letters
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QToolButton *SpeedButtonSms, *SpeedButton2, *SpeedButton4, *SpeedButton5;
  ui::TGridView* cxGrid1Compleanni;
  rpt::Report frxReport1;
};

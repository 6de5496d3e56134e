#pragma once
// TRichiamiFrm "Richiami" (tag 15): the recalls due in a month and year over the
// ticked files, with their delays and, on request, late rows coloured; a double
// click edits the recall in the patient's recall dialog (TRichiamiDlg) and commits
// only on OK; appointments, SMS, e-mail, letter and rows removed from the list.
#include "PatientLists.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

class TRichiamiFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TRichiamiFrm(QWidget* parent = nullptr);
  ~TRichiamiFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  // The private message of the double click: the recall edited once the click is over.
  static constexpr unsigned MsgApriRichiamo = 1176;
  void ReceiveMessage(unsigned msg) override;
  void ApriRichiamo();
  void CBRitardiClick();
  void SpeedButton1Click();  // "Verifica appuntamenti"
  void SpeedButton3Click();  // "Elimina record"
  void SpeedButton5Click();  // "Apri Paziente"
  // "Condizioni" of the report: the month and year chosen and the reason.
  QString Condizioni() const;

  TRecallList recalls;
  QString lsql;
  int& curMese = recalls.curMese;
  int& curAnno = recalls.curAnno;
  QComboBox *ComboBoxTempo, *ComboBoxAnno, *ComboBoxStato, *CBVenuti;
  QLineEdit* Edit1;
  QCheckBox *CheckBox1, *CheckBox2, *CBRitardi;
  QToolButton *SpeedButton1, *SpeedButtonSms, *SpeedButton4, *SpeedButton2, *SpeedButton3, *SpeedButton5;
  ui::TGridView* cxGrid1Richiami;
  rpt::Report frxReport1;

private:
  void showPreview(const QString& column);
  QString m_preview = QStringLiteral("TotIndirizzo");
};

#pragma once
// TFolderScreen: what the three folder screens share: the filter edits, the patient
// commands ("Appuntamenti", "Invia Sms", "Invia email", "Scelta lettera", "Apri
// Paziente"), "Indirizzo" (the address line) and "Filtra" (the grid's filter row), the
// load under the wait box, and the report with its "Condizione".
#include <QString>
#include <functional>

#include "FolderRules.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class TFolderReading;
class TProvaAppDlg;

// The captions the three lists share ("File", "Inviato da", "Conv.", "Dep. Data", ...).
void SetFolderCaptions(ui::TGridView& view);

class TFolderScreen : public TRiepForm {
  Q_OBJECT
public:
  TFolderScreen(TFolderReading& list, QWidget* parent);

  // "Apri Paziente": the current row's patient in the main program.
  void BtnOpenPazClick();
  // "Appuntamenti": the address line back, then the appointment filter over the list.
  void SpeedButton1Click();
  void SpeedButtonSmsClick();  // "Invia Sms"
  void SpeedButton4Click();    // "Invia email"
  void SpeedButton2Click();    // "Scelta lettera"
  void CheckBox1Click();       // "Indirizzo"
  void CheckBox2Click();       // "Filtra"
  // The column under the rows: TotIndirizzo, or App after the appointment filter.
  QString PreviewField() const { return m_preview; }
  // The report variable "Condizione".
  virtual QString Condizione() const = 0;
  void PrepareReport() override;

  // Runs the appointment filter dialog; exec by default (tests set its controls).
  std::function<void(TProvaAppDlg&)> RunAppDialog;

  QComboBox* ComboBoxTempo = nullptr;
  QLineEdit *EditInv = nullptr, *EditConv = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
  QToolButton *SpeedButton1 = nullptr, *SpeedButtonSms = nullptr, *SpeedButton4 = nullptr, *SpeedButton2 = nullptr,
              *BtnOpenPaz = nullptr;
  ui::TGridView* grid = nullptr;
  rpt::Report frxReport1;

protected:
  // Builds the filter row's shared controls into row (after the screen's own choices).
  void AddTimeChoice(QHBoxLayout* row);
  void AddTextFilters(QHBoxLayout* row);
  // The command buttons; appointments and letter only where the screen has them.
  void AddButtons(QHBoxLayout* row, bool appointments, bool letter, bool filtra);
  // The grid over the list, its report and templates (after the columns are set).
  void BindGrid(const QString& exportName, const QString& group, bool withTotals);
  // Step one of every run: the address line back in place.
  void RestorePreview();
  // The period, the checked files, the load under the wait box.
  void RunLoad();
  QString TempoText() const;
  // The choices every list shares: time, period, patient state (when the screen has
  // one), "Inviato da", "Conv.".
  void ReadCommonFilter(folders::TFolderFilter& f, QComboBox* stato) const;
  TFolderReading& m_list;

private:
  QString m_preview = QStringLiteral("TotIndirizzo");
};

#pragma once
// TNuovoReportDlg "Nuovo report": the name of a new template and the template whose
// design it starts from; the main program also offers a file to start from ("Crea
// da file"), a row the programs without it hide (ShowFileRow(false)).
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TNuovoReportDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNuovoReportDlg(QWidget* parent = nullptr);
  QLineEdit* Edit1;             // "Nome da dare al report", at most 21 characters, required
  QComboBox* ComboBoxReport;    // "Copia impostazioni iniziali dal report"
  QLineEdit* Edit2;             // "Crea da file"
  QToolButton* BtnApriFile;     // "Apri file report"
  QPushButton *OKBtn, *CancelBtn;
  // The file dialog of "Apri file report"; tests replace it (empty: cancelled).
  std::function<QString()> ChooseFile;

  void ShowFileRow(bool on);
  void done(int r) override;  // OK is refused while the name is empty

private:
  QLabel* m_fileLabel;
};

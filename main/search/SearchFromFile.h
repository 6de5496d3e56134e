#pragma once
// TSearchFromFileDlg "Cerca tra i file aperti": the other listed data files that hold
// a patient with the current patient's personal code; OK gives the chosen file and
// that patient's code in it.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TDMClt;

class TSearchFromFileDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSearchFromFileDlg(TDMClt& dm, QWidget* parent = nullptr);

  int ID = -1;      // the patient's code in the chosen file, -1 when none
  int IDFile = -1;  // the chosen file's index in listDB, -1 when none

  QLabel* LabelPaz = nullptr;
  QListWidget* LBFile = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

  void accept() override;

private:
  TDMClt& FDm;
  QString FBadge;
};

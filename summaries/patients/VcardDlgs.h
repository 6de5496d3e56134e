#pragma once
// TVcardExportDlg "Esportazione Contatti" (every row the grid shows, or the selected
// ones) and TVcardimportDlg "Importazione Contatti" (a vCard file read into a list,
// written into the chosen data file on "OK" after the question).
#include <QDialog>
#include <vector>

#include "MemDataSet.h"
#include "VCard.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class QTimer;
class TDatiGenForm;
namespace ui {
class TGridView;
}

class TVcardExportDlg : public QDialog {
  Q_OBJECT
public:
  explicit TVcardExportDlg(QWidget* parent = nullptr);
  QRadioButton *RadioButton1, *RadioButton2;  // "Tutti i Contatti", "Ccontatti Selezionati"
  QPushButton *OKBtn, *CancelBtn;
};

class TVcardimportDlg : public QDialog {
  Q_OBJECT
public:
  TVcardimportDlg(TDatiGenForm& form, const QString& file, QWidget* parent = nullptr);
  void LeggiFile();
  // On "OK": false keeps the dialog open (question answered No, or the write failed).
  bool FormCloseQuery();
  void done(int r) override;

  QString fileName;
  QComboBox* CBFile;  // the ticked data files (data: position in the period form)
  QTimer* Timer1;
  ds::MemDataSet dxMemData1;
  ui::TGridView* cxGrid1;
  QPushButton *OKBtn, *CancelBtn;
  std::vector<TVCardPatient> cards;  // as read, before the list's widths

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDatiGenForm& m_form;
};

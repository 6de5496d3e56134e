#pragma once
// TRegMovimentiFrm "Registrazione movimenti": the practice's general movements of the
// period over the ticked files; new, change, delete, delete the period, copy or move
// them to another file (TCopiaSpostaMovDlg).
#include <QDialog>
#include <QStringList>

#include "MemDataSet.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class TCopiaSpostaMovDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCopiaSpostaMovDlg(QWidget* parent = nullptr);
  QComboBox *ComboBox2, *ComboBox1;  // source, destination
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QRadioButton *RadioCopia, *RadioSposta;  // RadioGroup1 items 0 and 1
};

class TRegMovimentiFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TRegMovimentiFrm(QWidget* parent = nullptr);
  ~TRegMovimentiFrm() override;

  void Avvia() override;
  void ReceiveMessage(unsigned msg) override;  // 1025: edits the current row
  bool CloseQuery() override;
  void EditMovement(bool isNew);
  void SpeedButton2Click();  // "&Elimina"
  void DeletePeriod();       // "Elimina il &Periodo"
  void CopiaSposta();        // "Copia/Sposta"
  // Runs the copy dialog; exec by default (tests set its controls and accept).
  std::function<int(TCopiaSpostaMovDlg&)> RunCopyDialog;
  void CopyMovements(int source, int destination, const QDate& d1, const QDate& d2, bool move);

  ds::MemDataSet dxMemData1;
  ui::TGridView* cxGridRegMov;
  QStringList listIntest;
  QComboBox* ComboIntest;
  QLabel* LbIntest;
  QCheckBox* CheckBox1;  // "Filtra"
  QPushButton *BtnNuovo, *BtnModifica, *SpeedButton2, *BtnEliminaPeriodo, *BtnCopiaSposta;
  rpt::Report frxReport1;
  int ContRec = 0;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void SetLookups();
  bool m_shown = false;
};

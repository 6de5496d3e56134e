#pragma once
// TCostiSostenutiFrm "Costi sostenuti" (tag 18): the folders' costs of the period, with
// the paid mark and the patient opened in the main program.
#include "CostsIncurred.h"
#include "Report.h"
#include "RiepForm.h"

class QAction;
class QComboBox;
class QLabel;
class QToolButton;

class TCostiSostenutiFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TCostiSostenutiFrm(QWidget* parent = nullptr);
  ~TCostiSostenutiFrm() override;
  void Avvia() override;
  void ActionPagaExecute();  // "Pagato"
  void SpeedButton1Click();  // "Apri Paziente"
  void UpdateActions();

  TCostsIncurred costs;
  QComboBox *ComboBoxOp, *CBPag;
  QAction* ActionPaga;
  QToolButton *BtnPaga, *SpeedButton1;
  QLabel* LbTotale;
  ui::TGridView* cxGrid1DBTableView1;
  rpt::Report frxReport1;
};

#pragma once
// TCompensiMediciFrm "Compensi per operatore" (tag 14): what each operator is owed for
// the period, the totals per operator with their chart, the paid marks of treatments
// and extra compensations, and the consolidation date. TselectdatapagatoDlg is its date
// dialog.
#include <QDialog>
#include <functional>
#include <memory>

#include "Compensation.h"
#include "Report.h"
#include "RiepForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolButton;
class TRiepBarChart;
namespace compens {
class TVariableCosts;
}

class TselectdatapagatoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TselectdatapagatoDlg(QWidget* parent = nullptr);
  QLabel *Label1, *Label2;
  QDateEdit* DateEdit1;
};

class TCompensiMediciFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TCompensiMediciFrm(QWidget* parent = nullptr);
  ~TCompensiMediciFrm() override;
  void Avvia() override;
  void PrepareReport() override;

  void ComboBoxOpCloseUp();
  void CBPercVarClick();
  void CBCostiClick();
  void PopupMenuOpPopup();
  void Mettipagato1Click(bool metti);  // "Metti pagato" (true) and "Togli Pagato"
  void Datadiconsolidamento1Click();
  // Column visibility by the per-type box and "Compensi extra".
  void UpdateColumns();
  // The text of "Condizioni" (52103 with the period).
  QString Condizioni() const;

  // Runs the date dialog; exec by default (tests set its date and accept it).
  std::function<int(TselectdatapagatoDlg&)> RunDateDialog;

  TCompensation comp;
  double& percOp;
  double percOpVar = 0;
  double impFissoOp = -1;
  QString siglaTipoCur, lastTerapiaOp;
  QStringList& listPercOp;
  QStringList& listImpFissi;

  QComboBox *ComboBoxOp, *ComboBoxPrest, *ComboBoxPrezzi, *ComboBoxStato, *ComboBoxAEM, *ComboBoxDate, *CBPagaOp;
  QCheckBox *CBChiuse, *CBPercVar, *CBCosti, *CBPrest, *CBConv;
  QToolButton* BtnPagamenti;  // ">"
  QMenu* PopupMenuOp;
  QAction *Mettipagato1, *Toglipagato1, *Datadiconsolidamento1;
  ui::TGridView *cxGrid1DBTableView1, *cxGrid2DBTableView1;
  TRiepBarChart* DBChart1;
  rpt::Report frxReport1;

private:
  void restoreOptions();
  void saveOptions();
  QString m_defaultTable;
  QStringList m_tables;
  std::unique_ptr<compens::TVariableCosts> m_costs;
};

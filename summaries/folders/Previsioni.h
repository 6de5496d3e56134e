#pragma once
// TPrevisioniFrm "Previsione entrate" (tag 6, group "Previsioni"): the open folders whose
// quote is not yet covered by deposits, the expected revenue of each, and the four totals
// as a grid and a bar chart. Nothing is written.
#include "FolderLists.h"
#include "FolderScreen.h"

class QComboBox;
class TRiepBarChart;

class TPrevisioniFrm : public TFolderScreen {
  Q_OBJECT
public:
  explicit TPrevisioniFrm(QWidget* parent = nullptr);
  ~TPrevisioniFrm() override;
  void Avvia() override;
  QString Condizione() const override;
  // Texts, the totals table named by its texts with its grid columns and chart, the
  // list's column filter on. Runs once, as the screen is made.
  void FormShow();
  // The chart of the totals row.
  void ShowChart();

  TExpectedRevenue list;
  QComboBox *ComboBoxSaldo, *ComboBoxStato;
  ui::TGridView* cxGridTotali;
  TRiepBarChart* DBChart1;
};

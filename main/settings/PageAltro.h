#pragma once
// The page "...Altro" of the settings dialog: departments (sub-page "Reparti")
// with the operators and price lists of each, and how diagnoses show on the chart
// (sub-page "Patologie"). The department switch means something only under
// operator log-in, so without it the switch is locked and "Cambia Reparto" hidden.
#include <QWidget>
#include <functional>

#include "FontText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TDMClt;
namespace ds {
class DataSet;
class DataSetModel;
}
namespace settingsdlg {
class TPickListModel;
}

class TPageAltro : public QWidget {
  Q_OBJECT
public:
  TPageAltro(TDMClt& dm, QWidget* parent = nullptr);
  ~TPageAltro() override;

  QTabWidget* PageControl2;  // "Reparti", "Patologie"
  // "Reparti"
  QCheckBox* CheckModReparto;  // IMP_CLINICA.MOD_REPARTO
  QLabel* LabelModReparto;
  QPushButton* BtnChangeRep;   // "Cambia Reparto"
  QTableView *cxGrid17, *cxGrid18, *cxGridRepLis;
  settingsdlg::TPickListModel *ModelRep, *ModelRepOp, *ModelRepLis;
  QLabel* LabelRepAssoc;       // "Operatori e listini associati al reparto di:" + name
  QPushButton *BtnRepAdd, *BtnRepDel, *BtnRepOpAdd, *BtnRepOpDel, *BtnRepLisAdd, *BtnRepLisDel, *BtnRepLisRefresh;
  // "Patologie"
  QComboBox* ComboDiagnosiShow;  // IMP_CLINICA.DIAGNOSI_SHOW
  QPushButton* Panel8;           // "Font Diagnosi"
  TColor Panel8Color = clRed;
  QTableView* cxGridDBPatologie;
  QPushButton* SPPatologie;      // "Imposta"

  void BtnChangeRepClick();
  // Navigators: 0 departments, 1 department operators, 2 department price lists.
  void AppendRow(int grid);
  void DeleteRow(int grid);
  void RefreshPriceLists();  // posts a pending row and reopens the list
  void Panel8Click();
  void Load();  // after the page's datasets opened

private:
  TDMClt& m_dm;
  ds::DataSet* gridSet(int grid) const;
  QString currentDepartment() const;
  void departmentMoved();
  std::function<void(ds::DataSet&)> m_newRecord[2];  // the data module's, put back at the end
};

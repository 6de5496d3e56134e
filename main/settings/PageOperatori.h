#pragma once
// The page "Operatori e tipologie" of the settings dialog: the operators and
// treatment types grids, their add/modify/delete (tag 0 operator, 1 type, 3
// fiscal heading), the advanced operator window, the economic settings and the
// practice-wide choices of how treatments take colour and font.
#include <QWidget>
#include <functional>

#include "OperatorDlgs.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTableView;
class TDMClt;
namespace ds {
class DataSetModel;
class SqlDataSet;
}

class TPageOperatori : public QWidget {
  Q_OBJECT
public:
  TPageOperatori(TDMClt& dm, QWidget* parent = nullptr);

  QTableView* cxGridOp;   // operators
  QTableView* cxGridTip;  // treatment types
  ds::DataSetModel *ModelOp, *ModelTip;
  QPushButton *SpeedButton4, *SpeedButtonOpMod, *SpeedButton2;           // operators: add, modify, delete
  QPushButton *SpeedButtonTipAdd, *SpeedButtonTipMod, *SpeedButtonTipDel;  // types, same handlers with tag 1
  QPushButton *BtAvanzOp, *SpeedButton9, *Button3;
  QComboBox *ComboColoreTer, *ComboFontTer, *ComboOpPrinc, *ComboOrdinaOp;
  QCheckBox *CheckNoStudiSett, *CheckSuddConti;
  QDoubleSpinBox *EditPercInps, *EditPercRa;

  // Dispatched on tag: 0 operator, 1 treatment type, 3 fiscal heading.
  void SpeedButton4Click(int tag);
  void SpeedButtonOpModClick(int tag);
  void SpeedButton2Click(int tag);
  void BtAvanzOpClick();
  void SpeedButton9Click();
  void Button3Click();
  // Refreshes the bound controls and the main-operator list after the page's datasets opened.
  void Load();

  TOperatorData Data() const;
  // The report names of group "Fatturazione" for the fiscal-heading window.
  std::function<QStringList()> InvoiceReports;

private:
  TDMClt& m_dm;
  ds::SqlDataSet* Target(int tag) const;  // the dataset of a tag
  void OpenRowDialog(int tag);            // the row's dialog on the target's current row
};

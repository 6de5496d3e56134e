#pragma once
// TShowAnagrafDlg "Omonimi": the patients of every open data file with the record's
// surname (and name, when given); "Seleziona" opens the chosen one.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class MemDataSet;
class DataSetModel;
}  // namespace ds

class TShowAnagrafDlg : public QDialog {
  Q_OBJECT
public:
  explicit TShowAnagrafDlg(QWidget* parent = nullptr);
  // The record whose namesakes are sought (DSAn); the data module's IBAn by default.
  void SetRecord(ds::DataSet* record) { DSAn = record; }
  bool Chosen() const { return FChosen; }  // "Seleziona" opened another patient

  ds::DataSet* DSAn = nullptr;
  ds::MemDataSet* kbmMemTable1 = nullptr;
  QLabel* LabelHeader = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QPushButton *BtnEsci = nullptr, *BtnSeleziona = nullptr;

protected:
  void showEvent(QShowEvent* e) override;  // the search runs once, when shown

private:
  void Search();
  void Seleziona();
  ds::DataSetModel* FModel = nullptr;
  bool FSearched = false, FChosen = false;
};

#pragma once
// TEsteticaTagSearchDlg "Ricerche per TAG": the folders whose tag contains a text in
// the data files ticked; OK gives the chosen row's patient and file.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class TDMClt;
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds

class TEsteticaTagSearchDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaTagSearchDlg(TDMClt& dm, QWidget* parent = nullptr);

  int ID = -1;      // patient code, -1 when none
  int IDFile = -1;  // index in listDB, -1 when none
  int cid = 0;      // running number of the result rows

  QListWidget* CheckListBox1 = nullptr;  // one checkable entry per listed file
  QLineEdit* Edit1 = nullptr;            // "Tag  "
  ds::MemDataSet* kbmMemTable1 = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QLabel* LabelFooter = nullptr;         // the row count
  QPushButton *BtnRicerca = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;

  void Search();  // "Avvia &Ricerca"
  void done(int r) override;

private:
  void TakeCurrent();
  TDMClt& FDm;
  ds::DataSetModel* FModel = nullptr;
};

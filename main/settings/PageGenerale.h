#pragma once
// The page "Generale" of the settings dialog: the patient data files every
// workstation opens (rows of DB with view "0"), the practice's workstations,
// the short commands for opening files and the cephalometric-support switch.
// The update switch, the configuration database's edit and the "Tracelon"
// button are made by the frame and placed here.
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTableView;
class TDMClt;
namespace ds {
class DataSetModel;
}

class TPageGenerale : public QWidget {
  Q_OBJECT
public:
  TPageGenerale(TDMClt& dm, bool& reOpendataset, bool& reOpenconfig, QWidget* parent = nullptr);

  QTableView* cxGrid1;     // data files: "Host", "File", "Inattivo", "Ordine"
  QTableView* cxGridPost;  // "Postazioni"
  ds::DataSetModel *ModelDb, *ModelPost;
  QPushButton *SpeedButtonAdd, *SpeedButtonNew, *SpeedButtonMod, *SpeedButtonDel, *SpeedButton15, *SpeedButtonDbConf;
  QLineEdit* EditDbConfig = nullptr;  // the frame's edit of the configuration database

  void SpeedButtonAddClick();
  void SpeedButtonNewClick();
  void SpeedButtonModClick();
  void SpeedButtonDelClick();
  void SpeedButton15Click();
  // Another configuration database for this run, or for good when confirmed.
  void SpeedButtonDbConfClick();
  // The row of the data-file list through the database dialog; checks the file first.
  void EditDataFileRow(bool isNew);
  // A data-file row put in edit or insert by any means marks the list as changed.
  void DSDbStateChange();

private:
  TDMClt& m_dm;
  bool& m_reOpendataset;
  bool& m_reOpenconfig;
};

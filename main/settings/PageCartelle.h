#pragma once
// The page "Cartelle cliniche" of the settings dialog: the chart-diary, lock and
// stock options of the folders, the folder defaults per module (price list and
// chart backgrounds) and, in one grid switched by two captions, the folder kinds
// of the focused module or the management-control descriptions.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class TDMClt;
namespace ds {
class DataSet;
}
namespace settingsdlg {
class TPickListModel;
}

class TPageCartelle : public QWidget {
  Q_OBJECT
public:
  TPageCartelle(TDMClt& dm, QWidget* parent = nullptr);
  QComboBox *ComboRipFatte, *ComboStatoCartella, *ComboModSconto, *ComboPrestAgenda;
  QCheckBox *CheckRipOp, *CheckLockFull, *CheckMagazAuto, *CheckStatoAuto;
  QSpinBox* EditTimerNote;
  QTableView* cxGrid7;           // LISTINODEF
  settingsdlg::TPickListModel* ModelDef;
  QPushButton *BtnGrafico, *BtnGrafico1;  // the "..." of GRAFICO and GRAFICO1
  QPushButton *BtnDefAdd, *BtnDefDel;     // a folder default row appended at the end, deleted
  QLabel *Label15, *Label16;     // "Descrizioni tipo ..." / "Descrizioni per controllo gestione"
  QTableView* cxGridTipiClin;
  settingsdlg::TPickListModel *ModelTipi, *ModelGest;
  QPushButton *BtnTipiAdd, *BtnTipiDel, *BtnTipiGrafico;
  bool ShowingGestione = false;

  // The background chooser of the chart; true with the chosen name on OK.
  bool ChooseChartBackground(QString& name, int module);
  // 0 GRAFICO, 1 GRAFICO1 of the focused folder default; 2 GRAFICO of the focused folder kind.
  void BackgroundButtonClick(int which);
  void Label15Click(bool gestione);  // switches the second grid
  void DefAppend();
  void TipiAppend();
  void Load();  // after the page's datasets opened

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TDMClt& m_dm;
  void moduleMoved();
  ds::DataSet* secondSet() const;
};

#pragma once
// The page "Elenco Prestazioni" of the settings dialog: the practice's price lists
// (each a table of the configuration database whose name starts with "COD"),
// their rows as a tree, new, duplicate and drop of a list, and the treatment
// settings of the page. Creating, copying and dropping a table commit at once.
// A name reaches a statement only as a checked plain table name.
#include <QWidget>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeView;
class TDMClt;
namespace ds {
class DataSetModel;
class DataSetTreeModel;
}

class TPagePrestazioni : public QWidget {
  Q_OBJECT
public:
  TPagePrestazioni(TDMClt& dm, QWidget* parent = nullptr);

  QTableView* cxGrid2;          // the price lists (MemDBCod)
  QTreeView* cxDBTreeList1;     // the rows of the selected list
  ds::DataSetModel* ModelCod;
  ds::DataSetTreeModel* ModelRows;
  QPushButton *SpeedButtonCodNewFile, *SpeedButton6, *SpeedButtonCodDelFile, *SpeedButtonApriCod, *SpeedButton8,
      *Button6;
  QDoubleSpinBox* EditCostoOrario;                      // IMP_CONTAB.COSTO_ORARIO
  QCheckBox *CheckPrestDoc, *CheckPrestDocF, *CheckUseGdbExt;
  QLineEdit* EditGdbExt;                                // IMP_CLINICA.GDB_COD_EXTERNAL

  // The dialog's active page: the selected list becomes the data module's price
  // list only while a page other than "Generale" is active.
  std::function<int()> CurrentPage;

  // The typed name made a table name (given back in name; empty when refused) and
  // the table created by the data module; the list is reread and positioned on it.
  bool CreatePriceListTable(QString& name);
  void SpeedButtonCodNewFileClick();  // new list
  void SpeedButton6Click();           // duplicate the selected list
  void IconeClick();                  // "Personalizza icone": the treatment icons
  void CostoOrarioClick();            // "Calcola Costo Orario"
  void SpeedButtonCodDelFileClick();  // drop the selected list
  void SpeedButtonApriCodClick();     // the price-list editor
  void DSAllCodDataChange();
  void Load();  // after the page's datasets opened

private:
  TDMClt& m_dm;
  QString selected() const;  // the selected list's name, as listed
  int listCount() const;
  void reopenRows();
};

#pragma once
// TOpenDatabaseDlg1 "Importazione prestazioni": the database dialog with a
// connection of its own to another configuration database, its price lists
// ("COD" relations) and a read-only preview tree of the one chosen. The price-list
// window reads IBDataSet1 after OK.
#include <memory>

#include "DatabaseDlg.h"

class QTreeView;
namespace ds {
class DataSetModel;
class DataSetTreeModel;
class SqlDataSet;
}  // namespace ds

class TOpenDatabaseDlg1 : public TOpenDatabaseDlg {
  Q_OBJECT
public:
  explicit TOpenDatabaseDlg1(QWidget* parent = nullptr);
  ~TOpenDatabaseDlg1() override;

  QPushButton* BtnApri;  // "Apri database"
  QTableView* cxGridListini;
  QTreeView* cxDBTreeList1;  // "Sigla", "Descrizione", "Prezzo"
  std::unique_ptr<db::Database> IBDatabase1;
  std::unique_ptr<db::Transaction> IBTransaction1;
  ds::SqlDataSet* IBListini;   // the other database's price lists
  ds::SqlDataSet* IBDataSet1;  // the chosen list, "order by Terapia,Progressivo,Id_cod"

  // User "SYSDBA" and the administrator password of the connection settings.
  void PresetLogin();
  // "Apri database": false (with the database's message shown) when the connection fails.
  bool ApriDatabase();
  void ListinoScelto();  // the preview of the list chosen

private:
  ds::DataSetModel* m_listModel;
  ds::DataSetTreeModel* m_treeModel;
};

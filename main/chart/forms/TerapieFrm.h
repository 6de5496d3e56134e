#pragma once
// TTerapieFrm "Nuova prestazione": the user picks a code of the folder's price list
// (the data module's IBDSCodici, shown as a tree of main codes and their linked
// codes), edits the new chart row (IBClin in insert) in a property grid, chooses
// one or more zones and adds one row per zone ("Cumula") or one row for the whole
// zone list. The rows themselves are born in the data module
// (TDMClt::AggiungiPrestazione); the dialog decides zones, the copy of the edited
// row onto further zones, and the questions around them.
#include <QDialog>
#include <QPointer>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class QSortFilterProxyModel;
class TFrameZone_panel;
namespace ds {
class DataSet;
class DataSetTreeModel;
class MemDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}

class TTerapieFrm : public QDialog {
  Q_OBJECT
public:
  explicit TTerapieFrm(QWidget* parent = nullptr);
  ~TTerapieFrm() override;

  // The zone into "&Zona", its places checked on the picker, the focus to "&Trova".
  void SetZona(const QString& zone);
  void HidePriceRow();  // cxDBVerticalGrid1PREZZO1
  // "&Aggiungi": adds the picked code on the zones; false when nothing ran (a refusal,
  // a zone list too long, an error) and the dialog must stay open.
  bool Aggiungi();
  void done(int r) override;  // OK adds first and closes only when the adding ran

  // Makes the code row with that ID_COD current in the list, as a click does.
  bool SelectCode(int idCod);
  ds::DataSetTreeModel* CodeTree() const { return m_tree; }

  QTreeView* cxDBTreeList1;              // the code list
  ui::PropertyGrid* cxDBVerticalGrid1;   // the new row
  QLineEdit* DBEditTerapia;              // "&Prest." (TERAPIA of the new row)
  QLineEdit* DBEditDiagnosi;             // "Diagn." (DIAGNOSI)
  QPushButton* BtnDiagnosi;              // "Diagnosi": a pathology as the diagnosis (TPatologie.Seleziona)
  QLineEdit* EditPrezzoTot;              // "Prezzo totale" of the code
  QLabel* LabelPrezzoTot;
  QLabel* LabelZona;
  QLineEdit* EditZona;                   // "&Zona"
  TFrameZone_panel* FrameZone_panel1;    // with "Cumula"
  QLabel* LabelTrova;
  QLineEdit* EditTrova;                  // "&Trova"
  QComboBox* CBRicerca;                  // "S" code, "D" description
  QComboBox* CBTipo;                     // type filter: empty, then each type
  QToolButton* BtnFiltri;
  QAction* ActionFiltroTipo;             // "Disabilita fitro tipologia"
  QAction* ActionFiltroPrest;            // "Disabilita fitro prestazioni" (the pathology's codes)
  QComboBox* CBListino;                  // "&Listino"
  QCheckBox* CheckOp;                    // "Controlla Op."
  QPushButton* BtnAggiungi;              // "&Aggiungi"
  QPushButton* BtnOk;                    // "&Ok"
  QPushButton* BtnEsci;                  // "&Esci"

protected:
  void showEvent(QShowEvent* e) override;

private:
  void pick();                  // the code list moved
  void checkLastOperator();     // "Controlla Op."
  void search(const QString& text);
  void setSearchKind(int index);
  void applyTypeFilter();
  void setTypeFilterOn(bool on);
  // The one code filter: the pathology's codes when its filter is active and
  // on, else the chosen type.
  void applyCodeFilter();
  void scegliDiagnosi();        // "Diagnosi"
  void bindZonePicker();
  bool zoneLess() const;
  void cleanUp();               // on closing: layout stored, filter removed
  // The row of the code list as a new-row snapshot of IBClin's current row.
  std::unique_ptr<ds::MemDataSet> snapshot() const;
  void restoreSnapshot(const ds::MemDataSet& snap);
  int mainCodeId();             // ID_COD of the main code of the current code row; 0 none

  ds::DataSetTreeModel* m_tree = nullptr;
  QSortFilterProxyModel* m_sorted = nullptr;
  QString m_type;               // the type the codes are filtered by
  bool m_typeOn = false;        // "Disabilita fitro tipologia" not ticked off
  bool m_pathologyOn = false;   // "Disabilita fitro prestazioni" not ticked off
  int m_copiedMain = 0;         // ID_COD of the main code last copied into the new row
  bool m_working = false, m_loading = true;
  QByteArray m_layout;          // the code list's layout as restored
};

#pragma once
// TOrtoTerapieDlg "Trattamento": the price list in use (the data module's
// IBDSCodici) as a tree, filtered by price and typology, fills the chart row being
// added to the plan (tag 0, rows in the quote) or to the diary (tag 1) from the
// code under the cursor. "&Aggiungi" keeps the row and starts another; "&Ok"
// posts the pending row; "&Esci" cancels only the pending one. The filter lives on
// the shared price-list dataset only while the dialog exists.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;
class TDMClt;
namespace ds {
class DataSet;
class DataSetTreeModel;
}  // namespace ds
namespace ui {
class PropertyGrid;
}

class TOrtoTerapieDlg : public QDialog {
  Q_OBJECT
public:
  // rows: the chart-row dataset of the list served (DataSource1); tag 0 plan, 1 diary.
  TOrtoTerapieDlg(TDMClt& dm, ds::DataSet* rows, int tag, QWidget* parent = nullptr);
  ~TOrtoTerapieDlg() override;

  QLineEdit* EditTrova;
  QTreeView* cxDBTreeList1;
  QComboBox *CBListino, *CBPrezzo, *CBTipo;
  ui::PropertyGrid* cxDBVerticalGrid1;
  QPushButton *BtnAggiungi, *BtnOk, *BtnEsci;
  QCheckBox* CBFatto;  // "Metti in fatto"
  bool IsOperating = false;
  ds::DataSetTreeModel* CodeTree() const { return m_tree; }

  // Makes the code with that ID_COD the one under the cursor (as a click does).
  bool SelectCode(int idCod);
  void Aggiungi();
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void CursorMoved();
  void AppendRow();
  void CopyCode();
  void ApplyFilter();
  void Search(const QString& text);
  bool Accept(ds::DataSet& code) const;

  TDMClt& m_dm;
  ds::DataSet* m_rows;
  int m_tag;
  ds::DataSetTreeModel* m_tree = nullptr;
  QString m_tipo;     // the typology chosen ("" none)
  bool m_withPrice = true;
  bool m_filterOn = false;  // the codes carry this dialog's filter
};

#pragma once
// TPagPrestazioniDlg "Prestazioni da mettere in pagato": the folder's chart rows as
// a tree (attached rows under their main row) whose "Pagata" box marks a row paid
// by hand (IDPAG 1) or not (0), for practices that do not link payments to
// treatments. OK posts the current row, "Annulla" cancels it.
#include <QDialog>

class QPushButton;
class QTreeView;
namespace ds {
class DataSet;
class DataSetTreeModel;
}

class TPagPrestazioniDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPagPrestazioniDlg(ds::DataSet* chartRows, QWidget* parent = nullptr);

  QTreeView* cxDBTreeList1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  ds::DataSetTreeModel* Model() const { return m_model; }
  int PagataColumn() const;

  void Conferma();
  void done(int r) override;

private:
  ds::DataSet* m_rows;
  ds::DataSetTreeModel* m_model;
};

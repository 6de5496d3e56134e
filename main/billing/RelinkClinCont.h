#pragma once
// TRelinkClinContFrm "Associazione Clinica/Contabilità": the folder's payments and
// invoices with the chart rows linked to each, beside the rows linked to none; links
// are moved by drag and drop in memory and written at "Ok" as one unit
// (money::ScriviRelink). "Dissasocia Tutto" clears every link of the folder.
#include <QDialog>
#include <QList>

class QPushButton;
class QTabWidget;
class QTableView;
class QSortFilterProxyModel;
namespace db {
class Database;
}
namespace ds {
class DataSetModel;
class MemDataSet;
}  // namespace ds

class TRelinkClinContFrm : public QDialog {
  Q_OBJECT
public:
  explicit TRelinkClinContFrm(QWidget* parent = nullptr);
  ~TRelinkClinContFrm() override;
  int CodClie = 1;
  int NCart = 1;
  bool isDirty = false;
  ds::MemDataSet *MemPag, *MemFatt, *kbmClinPag, *kbmClinNoPag, *kbmClinFatt, *kbmClinNoFatt;
  QTabWidget* PageControl1;
  // Page 0 "Pagamenti", page 1 "Fatture": master, detail and unlinked grids.
  QTableView *cxGridPag, *cxGridPagDet, *cxGridNoPag, *cxGridFatt, *cxGridFattDet, *cxGridNoFatt;
  QPushButton *BtnOk, *BtnAnnulla, *BtnDisassocia;

  void CreaDataset(db::Database& database);
  // The drops: the unlinked rows (view rows of the unlinked grid) onto the master
  // row; the detail row of that chart row back to the unlinked list; every row of a
  // master row back to the unlinked list.
  void Collega(int page, int masterRow, const QList<int>& unlinkedRows);
  void ScollegaPrestazione(int page, int autoid);
  void ScollegaDocumento(int page, int masterRow);
  void Conferma();         // "Ok"
  void DisassociaTutto();  // "Dissasocia Tutto"
  void SetReadOnly(bool readOnly);

protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  struct Page {
    ds::MemDataSet *master, *linked, *unlinked;
    QTableView *gridMaster, *gridDet, *gridNo;
    ds::DataSetModel *modelMaster, *modelDet, *modelNo;
    QSortFilterProxyModel* detail;
    QString dateField;
  };
  Page m_pages[2];
  db::Database* m_db = nullptr;
  bool m_shown = false;  // a window never shown keeps the stored placement
  QPoint m_pressAt;
  QTableView* m_pressOn = nullptr;
  void Sposta(ds::MemDataSet& from, ds::MemDataSet& to, int id, const QVariant& date, const QString& dateField);
  void FiltraDettaglio(int page);
  int PageOf(const QTableView* grid) const;
  void Drop(QTableView* source, QTableView* target, const QPoint& at);
};

// The data module's entry: the window for that folder; true when it returned OK.
bool ApriRelinkClinCont(int codClie, int nCart, bool readOnly);

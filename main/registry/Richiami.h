#pragma once
// TRichiamiDlg "Richiami": a patient's periodic recalls on a dataset the caller gives
// (the data module's, or the summaries program's), without the data module; TNoteDlg
// "Note": the patient's entry messages on the data module's IBNote.
#include <QDialog>

class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
}  // namespace ds
namespace ui {
class PropertyGrid;
}

class TRichiamiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRichiamiDlg(QWidget* parent = nullptr);
  // The recalls ("select * from RICHIAMI where codice_cliente = :codice_cliente order by data").
  void SetDataSet(ds::DataSet* recalls);
  ds::DataSet* DataSource2() const { return FRecalls; }
  // The next recall after a visit on "in Data"; returns what is stored in DATA_VENUTO.
  QVariant VisitRule(const QVariant& visit);

  int curIdPaz = 0;
  int id_richiamo = 0;  // recall to stand on first; 0: the first active one
  bool CloudColumn = false;
  bool CanDelete = true;
  QTableView* cxGrid1DBTableView1 = nullptr;
  ui::PropertyGrid* cxDBVerticalGrid1 = nullptr;
  QPushButton *OKBtn = nullptr, *BtnCancel = nullptr, *BtnAggiungi = nullptr;

  void done(int r) override;  // OK posts a pending edit, anything else cancels it; the list closes

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;  // Delete in the list

private:
  ds::DataSet* FRecalls = nullptr;
  ds::DataSetModel* FModel = nullptr;
  bool FOpened = false;
};

class TNoteDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNoteDlg(ds::DataSet* notes, QWidget* parent = nullptr);
  void Aggiungi();
  void done(int r) override;  // Cancel drops a pending edit, anything else posts it

  QTableView* cxGrid1DBTableView1 = nullptr;
  ui::PropertyGrid* cxDBVerticalGrid1 = nullptr;
  QPushButton *OKBtn = nullptr, *BtnCancel = nullptr, *BtnAggiungi = nullptr;

private:
  ds::DataSet* FNotes;
};

// The data module's entries Richiami and Note.
void RegisterRecallDialogs();

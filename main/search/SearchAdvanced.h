#pragma once
// TSearchAdvancedDlg "Sfoglia": every row of one data file in a grid whose
// columns the user arranges; a double click answers with the row under it,
// "Esporta" writes the grid to a spreadsheet.
#include <QDialog>

class QComboBox;
class QPushButton;
class QTableView;
class QTimer;
namespace ds {
class SqlDataSet;
class DataSetModel;
}  // namespace ds

class TSearchAdvancedDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSearchAdvancedDlg(QWidget* parent = nullptr);
  ~TSearchAdvancedDlg() override;

  // The data-file list of the search dialog ("n - name") and the file chosen.
  void SetFiles(const QStringList& captions, int chosen);
  int FileIndex() const;  // index in the data module's listDB

  QComboBox* ComboFile;     // data file
  QComboBox* ComboStato;    // "Tutti", "In cura", "Non in cura", "Non paziente"
  QPushButton *BtnEsporta, *BtnCampi, *BtnOk, *BtnCancel;
  QTableView* DBGrid1;      // "cxGrid1DBTableView1"
  ds::SqlDataSet* Query;    // the rows of the chosen file
  ds::DataSetModel* Model;
  QTimer* Timer1;           // the first load, 200 ms after the dialog is made

  // The statement for the file and care state chosen (the operator's own
  // patients only, with the right noSearch).
  QString Statement() const;
  // Closes the query, binds it to the chosen file and opens it again.
  void Reload();
  // Writes every row of the grid, columns as shown, to an .xlsx file; false on failure.
  bool Esporta(const QString& fileName);

  static const char* const BaseStatement;
  static const char* const LayoutName;  // "SearchAdvancedDlg.cxGrid1DBTableView1"

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void esportaClick();
  void campiClick();
};

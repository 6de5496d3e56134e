#pragma once
#include <functional>
#include <memory>
// TSearchAnDlg "Ricerca anagrafica": patients (or suppliers, while the supplier
// folder is open) by surname, name, fiscal code, personal code, category and
// care state over the checked data files of the data module's list; the chosen
// row's code and file are the answer. The search of one file is
// SearchPatientFile (PatientSearch.h); this window binds it to its controls.
#include <QDialog>
#include <QHash>
#include <QPair>

#include "PatientSearch.h"
#include "patient/HealthCardWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds
class TRecOp;

class TSearchAnDlg : public QDialog, public IHealthCardWindow {
  Q_OBJECT
public:
  explicit TSearchAnDlg(QWidget* parent = nullptr);  // FormCreate
  ~TSearchAnDlg() override;

  // A health card read in front: its fiscal code in "Cod. &Fisc.", searched; one row
  // found is chosen (OK). The rows found.
  Kind CardKind() const override { return Kind::PatientSearch; }
  int SearchFiscalCode(const QString& code) override;

  // --- fields
  int Tipo = 0;            // 0 patients, 1 suppliers
  int cid = 0;             // running row number
  TRecOp* FRecOp;          // the data module's record, not owned
  int ID = -1;             // code of the chosen row
  int IDFile = -1;         // its data file (index in the data module's listDB)
  QString CurNom;          // surname + " " + name of the chosen row
  bool visual = true;      // the dialog may load the patient and close the files it read

  // --- controls (objectName = the component's name)
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;  // "&Cognome", "&Nome", "Cod. &Fisc.", "Cod. &Personale"
  QComboBox* ComboBoxCat;                    // "Categoria": "", then "SIGLA=DESCRIZIONE"
  QLabel* LabelStato;
  QComboBox* ComboBoxStato;                  // "Rapporto"
  QListWidget* CheckListBoxFile;             // one checked line per data file
  QPushButton *Button1, *BtnOk, *BtnCancel, *BtnSearch, *Applica, *BtnTutti, *BtnOp;
  QCheckBox* CheckBoxFoto;                   // "Mo&stra Foto"
  QTableView* DBGrid1;                       // the grid "cxGrid1DBTableView1"
  QLabel* LabelCount;                        // rows found, under "Cognome"
  QMenu* PopupMenu1;                         // "Personalizza Campi", "Ripristina default"
  ds::MemDataSet* Results;
  ds::DataSetModel* Model;

  // The filter the controls describe (for the file search).
  TPatientSearchFilter Filter() const;

  // --- handlers
  void SearchClick();          // "Avvia &Ricerca"
  void SelectCurrent();        // takes the current row
  void DBGrid1DblClick();
  void ApplicaClick();
  void CheckBoxFotoClick();
  void ComboBoxCatChange();
  bool BtnOpClick();           // "Op": true when another operator logged in
  void Button1Click();         // "&Estesa >>"
  void PersonalizzaCampi1Click();
  void Ripristinadefault1Click();

  // Searches done and rows found, for tests and the status line.
  int RowCount() const;
  bool Searching() const { return m_searching; }
  // Asked between rows of a running search, before the dialog handles what the user
  // did meanwhile (tests: type on at that point).
  std::function<void()> OnSearchProgress;
  // The first page of the running search (each file's first rows, read beside the
  // whole search): null when none runs. Tests wait on its ready().
  const TSearchFirstPage* FirstPage() const { return m_page.get(); }
  // Rows the grid shows without scrolling (at least SearchPageRows).
  int PageRows() const;

signals:
  // The running search's first rows are in the grid before the whole result (only
  // when they are sure to be the result's first rows); the whole result replaces them.
  void firstPageShown(int rows);

public:

  // The grid's layout name in the per-user store.
  static const char* const LayoutName;  // "SearchAnDlg.cxGrid1DBTableView1"

  void done(int r) override;  // FormCloseQuery: on OK the current row is taken

protected:
  void showEvent(QShowEvent* e) override;

private:
  void fillCategories();
  void storeLayout();
  QPixmap photo(int file, int code);
  QHash<QPair<int, int>, QPixmap> m_photos;
  bool m_restoring = false;
  // A search running lets the user type on; typing, another search or closing stops it.
  bool m_searching = false, m_stop = false, m_again = false;
  void stopFirstPage();
  bool showFirstPage(const std::vector<TSearchRow>& firstFile, size_t firstFileRows);
  // The first pages' attachments, by file index, kept while the dialog is open.
  std::vector<std::unique_ptr<db::Database>> m_pageConnections;
  std::unique_ptr<TSearchFirstPage> m_page;
  // Pages stopped, whose workers are ending: waited for before the next search starts
  // its own and when the dialog goes.
  std::vector<std::unique_ptr<TSearchFirstPage>> m_stoppedPages;
};

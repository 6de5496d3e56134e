#pragma once
// "Database operatore" (the operator's own list of patient data files, rows
// of table DB with VISTA = his code) and "Log" (the log-in log).
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TOpenDatabaseDlg;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class SqlDataSet;
class DataSetModel;
}  // namespace ds

// The template a new data file is copied from: "empty" beside the program,
// made as a patient data file at the current version when missing.
QString EmptyDataFileTemplate();

class TOpdatabaseDlg : public QDialog {
  Q_OBJECT
public:
  // IBSQLDB: the data module's "select * from DB where vista = :vista"; switched
  // to the operator's view for the dialog's lifetime and back to "0" after.
  TOpdatabaseDlg(db::Database* config, db::Transaction* tr, ds::SqlDataSet* IBSQLDB, const QString& sigla,
                 const QString& descrizione, QWidget* parent = nullptr);
  ~TOpdatabaseDlg() override;

  QLabel* Label1;          // "Database assegnato all'operatore" + his name
  QTableView* cxGrid1;
  QPushButton* ButtonAdd;  // "Aggiungi un database esistente"
  QPushButton* ButtonDel;  // "Elimina il database dall'apertura automatica"
  QPushButton* ButtonMod;  // "Modifica dati database"
  QPushButton* ButtonNew;  // "Crea un nuovo database"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // Hooks the caller (or a test) sets: the connection dialog's run (exec by
  // default), the save dialog (a path, empty when cancelled), whether a file
  // is open or attached, and the data-file password setting.
  std::function<bool(TOpenDatabaseDlg&)> RunConnectionDlg;
  std::function<QString()> ChooseNewFile;
  std::function<bool(const QString& path)> FileBusy;
  std::function<void(const QString& path)> ImpostaPwd;

  void Localize();
  void ButtonAddClick();
  void ButtonModClick();
  void ButtonNewClick();
  void ButtonDelClick();

private:
  db::Database* m_config;
  db::Transaction* m_tr;
  ds::SqlDataSet* m_db;
  QString m_sigla;
  ds::DataSetModel* m_model;
  void editRow(bool append, const TOpenDatabaseDlg& d);
  void reopen(const QString& vista);
};

class TLogDlg : public QDialog {
  Q_OBJECT
public:
  TLogDlg(db::Database* config, db::Transaction* tr, QWidget* parent = nullptr);
  ~TLogDlg() override;
  QTableView* cxGrid1;         // Data, Descrizione, " " (KO/OK)
  QComboBox* ComboPeriodo;     // "Più vecchi di 12 mesi" (default), "Più vecchi di 6 mesi"
  QPushButton* ButtonCancella;  // "Cancella Log"
  QPushButton* BtnOk;
  ds::SqlDataSet* IBLog;
  void ButtonCancellaClick();
};

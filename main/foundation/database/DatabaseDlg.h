#pragma once
// The database file dialogs every administration screen uses:
//   TOpenDatabaseDlg   "Database": connection data of one file, with a connection test
//   TCreaDatabaseDlg   "Crea Database": the same, creating or dropping a file
//   TChiudiDatabaseDlg "Selezionare il file": one of the open patient data files
// They own no stored data: the caller fills the edits, shows the dialog and reads
// the edits back on OK. The open files are handed in as connection strings, so
// the dialogs need nothing of the data module.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TGdbThread;
class TWaitAnimateDlg;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds

class TChiudiDatabaseDlg : public QDialog {
  Q_OBJECT
public:
  // files: the connection strings of the open data files, in list order.
  explicit TChiudiDatabaseDlg(const QStringList& files, QWidget* parent = nullptr);
  ~TChiudiDatabaseDlg() override;

  ds::MemDataSet* kbmMemTable1;   // FILEDB, one row per open file
  QTableView* cxGrid1DBTableView1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  // The chosen row's index in the list handed in; -1 when there is none.
  int ChosenIndex() const;
  void Localize();

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSetModel* m_model;
};

class TOpenDatabaseDlg : public QDialog {
  Q_OBJECT
public:
  explicit TOpenDatabaseDlg(QWidget* parent = nullptr);
  ~TOpenDatabaseDlg() override;

  QGroupBox* RadioGroup1;          // "Remoto" (0), "Locale" (1)
  QButtonGroup* RadioGroupButtons;
  QLabel* LabelHost;
  QLineEdit* EditHost;
  QLabel* LabelFile;
  QLineEdit* EditFile;
  QToolButton* SpeedButton1;
  QComboBox* ComboBoxProt;         // "TCP/IP", "NetBeuie", "IPX/SPX"; -1 none
  QGroupBox* GroupBox1;            // "Accesso al server database"
  QCheckBox* CheckBoxLogin;
  QLabel* LabelRole;
  QLineEdit* EditRole;
  QLabel* LabelUt;
  QLineEdit* EditUt;
  QLabel* LabelPwd;
  QLineEdit* EditPwd;
  QGroupBox* GroupBox2;            // "Impostazioni del singolo file "
  QLabel* LabelPwdFile;
  QLineEdit* EditPwdFile;
  QCheckBox* CheckBoxFileLogin;
  QPushButton* ButtonTest;
  QPushButton* ButtonIp;
  QPushButton* Button1;            // "N"
  QPushButton* Button2;            // "C"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QFileDialog* OpenDialog1;
  std::unique_ptr<db::Database> IBDatabaseTest;
  std::unique_ptr<db::Transaction> IBTransactionTest;
  bool threadRunning = false;

  // The open data files "C" offers (connection strings, in list order).
  QStringList OpenFiles;
  // Runs a file chooser; the chosen path, empty when cancelled. Exec by default.
  std::function<QString(QFileDialog&)> RunFileDialog;

  int RadioIndex() const;
  void SetRadioIndex(int index);
  int ProtocolIndex() const;

  virtual void FormShow();
  void RadioGroup1Click();
  virtual void SpeedButton1Click();
  void ShowChosenPath(const QString& path);
  void ButtonIpClick();
  void Button1Click();
  void Button2Click();
  void ButtonTestClick();
  void ThreadDone();
  void StopTest();
  // Whether the dialog may close with that result; a refusal says why.
  bool FormCloseQuery(int result);

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;
  QString programIniFolder() const;

private:
  QPointer<TGdbThread> m_thread;
  bool m_shown = false;
};

class TCreaDatabaseDlg : public TOpenDatabaseDlg {
  Q_OBJECT
public:
  explicit TCreaDatabaseDlg(QWidget* parent = nullptr);
  ~TCreaDatabaseDlg() override;

  QPushButton* ButtonCrea;   // "Crea il file database"
  QPushButton* ButtonDel;    // "Cancella file database"
  QFileDialog* SaveDialog1;
  qint16 tipo = 0;           // TNewDatabaseKind
  // Set while a patient data file is being made on the worker.
  bool Creating() const { return !m_worker.isNull(); }

  void FormShow() override;
  void Localize();
  void SpeedButton1Click() override;
  void ButtonCreaClick();
  void ButtonDelClick();
  // Stays open while a patient data file is being made.
  void done(int r) override;

private:
  QPointer<QThread> m_worker;
  QPointer<TWaitAnimateDlg> m_wait;
};

// Language texts of the captions set by TCreaDatabaseDlg.Localize, in its order.
QList<int> CreaDatabaseCaptionTexts();

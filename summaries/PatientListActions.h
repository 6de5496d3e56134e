#pragma once
// What the summary screens that list patients offer on their memory table: open a
// patient in the main program, e-mail or SMS the listed patients, choose the letter
// the list prints, keep the patients with (or without) appointments in a period.
// Fields looked up by name: "Badge", "Cognome", "Nome", "TelCell", "Sms", "email", "App".
#include <QDialog>
#include <QDateTime>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTextEdit;
class QToolButton;
class TDatiGenForm;
namespace db {
class Database;
}
namespace ds {
class DataSet;
class SqlDataSet;
}
namespace ui {
class TGridView;
}

// WM_COPYDATA 500 to "TLumetraeWnd"; "Lumetra non è avviato" when it is not running.
void OpenPatientInMainProgram(const QString& badge);
// The SMS lines to "TAgSmsForm" (code 0), the program LMSms started when needed;
// false (and said) when no SMS program is there.
bool SendSmsToList(ds::DataSet* table, unsigned long long fromWindow = 0);
// "Dati Paziente": the patient's names and, when set, the invoice holder's, read from the
// row's data file; disconnect: the file is closed afterwards.
void ShowPatientBillingNames(TDatiGenForm& form, int file, int codice, bool disconnect);
// The e-mail dialog over the table.
void ShowSceltaInvio(ds::DataSet* table, QWidget* parent);

// "Scelta Invio": the addresses of the listed patients, sent through the e-mail sender.
class TSceltaInvioDlg : public QDialog {
  Q_OBJECT
public:
  TSceltaInvioDlg(ds::DataSet* table, QWidget* parent = nullptr);
  void BuildList();
  void RemoveSelected();  // "-"
  void Invia();           // "Scegli Messaggio"
  QButtonGroup* RadioGroup1;  // 0 every address, 1 only e-mail contact mode
  QCheckBox* CheckBoxVariabili;
  QListWidget* ListBox1;
  QLabel *Label1, *Label2;

private:
  ds::DataSet* m_table;
};

// "Scelta lettera da stampare": the letters of the configuration database.
class TLetteraScegliDlg : public QDialog {
  Q_OBJECT
public:
  TLetteraScegliDlg(TDatiGenForm& form, QWidget* parent = nullptr);
  void Conferma();
  QListWidget* ListTitoli;
  QTextEdit* Testo;

private:
  TDatiGenForm& m_form;
};
// The period form's letter becomes the one chosen; remembered per report group.
void SceltaLettera(TDatiGenForm& form, QWidget* parent);

// "File agenda e periodo di ricerca": keeps the patients with, or without, appointments.
class TProvaAppDlg : public QDialog {
  Q_OBJECT
public:
  TProvaAppDlg(TDatiGenForm& form, QWidget* parent = nullptr);
  ~TProvaAppDlg() override;
  void LoadAgendas();
  void Esegui();          // "Ese&gui"
  void ApriFileBreve();   // "B"
  ds::DataSet* dxMemData1 = nullptr;
  ui::TGridView* cxDBGrid = nullptr;
  QString previewCol = QStringLiteral("App");
  QDateTimeEdit *From, *To;
  QListWidget* ListAgende;  // "name=table" entries, ticked
  QButtonGroup* RadioGroup1;  // 0 only with appointments, 1 only without (default)
  QLabel *LabelDal, *LabelAl;
  QToolButton* SpeedButtonB;
  QPushButton *BtnEsegui, *BtnEsci;
  QString agendaDatabaseName;  // set by "B"; empty: config.ini [Database Ag]
  // The captions from the texts 50394-50401 (done each time the dialog shows).
  void Localize();

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDatiGenForm& m_form;
  std::unique_ptr<db::Database> m_db;
};

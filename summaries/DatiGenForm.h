#pragma once
// TDatiGenForm "Periodo e file": the summaries program's one period-and-files form,
// made right after the main window and kept for the whole run. It holds the period
// (two dates, predefined periods, the default period at start), the practice's data
// files (each with its own connection, connected when a screen first queries it,
// after its file password), the configuration database with the datasets the screens
// share, and the accounting archive database.
#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Ftp.h"
#include "RiepArgs.h"
#include "dbNameUtils.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QToolButton;
class TOpenDatabaseDlg;
class TRiepForm;
namespace reports {
class TReportStore;
}
namespace rpt {
class Report;
}
namespace richtext {
class THeadingBrowser;
}
class TQuorEmail;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TDatiGenForm : public QWidget {
  Q_OBJECT
public:
  // today: the program's start day, from which the predefined periods are computed.
  TDatiGenForm(const TRiepArgs& args, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
  ~TDatiGenForm() override;

  // Creation steps: default period, configuration data, section passwords, data
  // files. False (why filled) when the program must end.
  bool FormCreate(QString* why = nullptr);

  // --- period
  QDate Today() const { return m_today; }
  quint16 Year, Month, Day;
  QDate From() const;
  QDate To() const;
  void SetPeriod(const QDate& from, const QDate& to);
  // Text 52100 with the two dates; shown in the main window's status bar.
  QString PeriodText() const;
  void RxCheckListBox1ClickCheck();
  // A predefined period (index of PredefinedPeriodNames): dates, status bar, the screen runs.
  void ListBox1Click(int index);
  // The default period at start, stored as "IPeriodo".
  void RadioGroup1Click(int index);
  int DefaultPeriodChoice() const;

  // --- configuration and sections
  bool OpenConfigurationData();
  void LoadAccounts();
  bool CanOpenSection(int section);
  // Configures db from the record (nothing is opened); false for an inactive record or any failure.
  bool ConnectDataFile(db::Database& database, const TRecDatabase& rec);
  // Copies the image store's FTP settings into the client.
  void ImpostaServerFtp(net::FtpClient& client);
  // The short-command list named by IMP_CLINICA.ALIASP; false when it could not be read.
  bool ApriFileBreve(QStringList& list);

  // --- data files (the entries of RxCheckListBox1)
  int FileCount() const;
  QString FileCaption(int i) const;
  bool FileTicked(int i) const;
  void SetFileTicked(int i, bool on);
  db::Database* FileDatabase(int i) const;
  // The connection of a ticked file for a screen's query. Before its first query the
  // file's password is checked with the listed one as known; a refusal unticks the
  // file and gives nullptr, as does an unticked or unreachable file.
  db::Database* OpenDataFile(int i);
  // Adds a file: configured, then its password checked with typed; false (nothing
  // added) when either fails.
  bool AddDataFile(const TRecDatabase& rec, const QString& typedPassword, bool commitRetaining);
  void ApriFileAvanzatoClick();  // "A"
  void ApriFileBreveClick();     // "B"
  void ApriFileClick();          // "Apri File"
  void RimuoviFileClick();       // "Rimuovi File all'elenco"

  // --- report templates (IBStampe, filtered on the current screen's group)
  reports::TReportStore& Stampe();
  // A template file into the current IBStampe row, loaded into the screen's report
  // (".fr3" ours, ".frf" the older engine's, converted; anything else refused).
  void ImportaFrf(TRiepForm* screen, const QString& file);
  // The designer's save: plain into the row named as the report, or under a new name
  // (asked; refused when empty or taken). True when stored.
  bool frxDesigner1SaveReport(TRiepForm* screen, rpt::Report& report, bool saveAs);

  // The accounting archive, connected on first use with its schema patch.
  db::Database& ArchiveDatabase();
  void IBDatabaseArchAfterConnect();

  // Runs the database dialog of "A"; exec by default (tests set its controls and accept).
  std::function<int(TOpenDatabaseDlg&)> RunDatabaseDialog;

  QTabWidget* PageControl1;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QListWidget* RxCheckListBox1;
  QListWidget* ListBox1;
  QButtonGroup* RadioGroup1;
  QComboBox* ComboBoxFile;
  QToolButton* SpeedButtonA;
  QToolButton* SpeedButtonB;
  QToolButton* SpeedButtonApri;
  QToolButton* SpeedButtonRimuovi;
  richtext::THeadingBrowser* TabIntestazioni;  // "Intestazioni" on IBIntestazioni

  std::unique_ptr<db::Database> IBDatabaseConfig;
  std::unique_ptr<db::Transaction> IBTransactionConfig;
  ds::SqlDataSet* IBDSOperatori;
  ds::SqlDataSet* IBDSTipologie;
  ds::SqlDataSet* IBCassaBanche;
  ds::SqlDataSet* IBSaldi;
  ds::SqlDataSet* IBConti;
  ds::SqlDataSet* IBTipoPag;
  ds::SqlDataSet* IBIntestazioni;  // its current row is the heading the reports print
  ds::SqlDataSet* IBSQLDB;
  ds::SqlDataSet* IBImpCont;
  ds::SqlDataSet* IBPwd;
  ds::SqlDataSet* IBImpClin;
  ds::SqlDataSet* IBStampe;
  ds::SqlDataSet* IB_IMPIMG;
  ds::SqlDataSet* IBEmailImp;
  ds::SqlDataSet* IBIva;
  ds::SqlDataSet* IBControlloGestione;  // the management-control codes
  ds::SqlDataSet* IBStudiSettore;       // STUDISETT (sector studies), opened by its first user
  // A payment opened from a summary row, in the data file a screen assigns
  // (SetPaymentDatabase): one CONTAB row by AUTOID and CODICE_CLIENTE, the CONTAB rows
  // of one folder, and the DETTAGLIOFAT lines of IBContabPag's current row. Every
  // post is committed at once.
  ds::SqlDataSet* IBContabMov;
  ds::SqlDataSet* IBContabPag;
  ds::SqlDataSet* IBDetPag;
  void SetPaymentDatabase(db::Database* file);
  ds::SqlDataSet* MemLetterERicette;  // DOCUMENTI: the letter the patient lists print
  ds::MemDataSet* kbmEmailMsg;
  TQuorEmail* QuorEmail = nullptr;
  std::unique_ptr<db::Database> IBDatabaseArch;
  std::unique_ptr<db::Transaction> IBTransactionArch;
  net::FtpClient IdFTP1;

  static const char* const RegistryKey;  // "Software\Quor Software\Lumetra"

signals:
  void StatusText(const QString& text);
  void PeriodChosen();
  void VisibilityChanged(bool shown);

protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  struct TDataFile {
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Transaction> transaction;
    TRecDatabase rec;
    QString knownPassword;  // the listed one, or the one typed when added
    bool passwordChecked = false;
  };
  void buildPages();
  void buildDatasets();
  void buildPaymentDatasets();
  void readDefaultPeriod();
  void listDataFiles();
  void addEntry(std::unique_ptr<TDataFile> file);
  TRecDatabase recordFromConfig(const QString& host, int protocol, const QString& file) const;

  TRiepArgs m_args;
  QDate m_today;
  std::vector<std::unique_ptr<TDataFile>> m_files;  // parallel to RxCheckListBox1
  bool m_archivePatched = false;
  std::unique_ptr<reports::TReportStore> m_stampe;
};

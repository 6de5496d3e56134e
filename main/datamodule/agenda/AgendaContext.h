#pragma once
// TAgendaContext: what the appointment book's side of the main program reads and asks of
// the data module it sits under. The data module implements it (DMCltAgendaContext.cpp),
// so this folder never includes the facade's headers. The commands are named as the data
// module names them ("ActionAgenda" ...); an unknown name throws there.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class TPatientSession;
class TRecOp;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
}  // namespace ds

class TAgendaContext {
public:
  virtual ~TAgendaContext() = default;

  // --- the loaded patient, his folder and chart rows
  virtual int CurId() const = 0;                // the loaded patient, 0 when none
  virtual int CurIdFile() const = 0;            // the current data file's index
  virtual ds::DataSet* PatientRow() = 0;        // IBAn
  virtual ds::DataSet* Folder() = 0;            // IBCart: the current folder row
  virtual ds::DataSet* ChartRows() = 0;         // IBClin: the folder's chart rows
  // The AUTOIDs of the rows selected in the open chart list when more than one; empty otherwise.
  virtual QList<int> SelectedChartRows() = 0;
  virtual TPatientSession& Patient() = 0;      // the patient session (its data files)
  virtual int PatientFileCount() const = 0;     // the data files
  virtual db::Database* PatientFile(int index) = 0;
  virtual db::Transaction* PatientFileTransaction(int index) = 0;

  // --- the configuration database and its settings rows
  virtual db::Database* ConfigurationDatabase() = 0;
  virtual db::Transaction* ConfigurationTransaction() = 0;
  virtual ds::DataSet* ChartSettings() = 0;     // IBIMP_CLIN
  virtual ds::DataSet* Agreements() = 0;        // IBConv
  virtual ds::DataSet* Operators() = 0;         // IBDSOperatori

  // --- the operator and the practice
  virtual const TRecOp& RecOpState() = 0;       // the logged operator's rights
  virtual bool CanOpenSection(int section) = 0;  // asks the section's password when it has one
  virtual bool SupplierSide() const = 0;        // the supplier folder is the current one
  virtual bool WebArea() const = 0;             // the practice's web area is on

  // --- commands and the main window's messages
  virtual QAction* Action(const char* name) = 0;
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  virtual quint64 MainWindowHandle() const = 0;       // the answers' sender
  virtual quint16 CercaAppuntPazienteMessage() const = 0;  // to the book: the patient's appointments
  virtual quint16 SelectAgendaMessage() const = 0;        // to the book: an operator's agenda
  virtual quint16 EmailDaAgendaMessage() const = 0;       // the book's e-mail requests and their answers

  // --- what the book's requests ask of the data module
  // The patient of that badge loaded (load) or only looked for; false when nobody has it.
  virtual bool CaricaPazientePerCodice(const QString& code, bool load) = 0;
  virtual QString CercaPazienteTelefoni(const QString& badge, int kind) = 0;
  virtual QString CercaPazienteCompleanni() = 0;
  virtual void SyncAnamnesisTable() = 0;
  // "Nuovo paziente": true when a patient was stored (and is now loaded).
  virtual bool NuovaAnagrafica() = 0;
  // The patient search over every data file; false when cancelled.
  virtual bool ChoosePatient(int& fileIndex, int& patientCode) = 0;
  // The price list assigned and a treatment of it chosen ("Prestazioni"): its code
  // (TERAPIA) and minutes (TEMPO); false when cancelled.
  virtual bool ChooseTreatment(QString& treatment, QString& minutes) = 0;
  // One e-mail through the data module's mailer (its window), else its single send.
  virtual void SendMail(const QString& recipient, const QString& subject, const QStringList& attachments) = 0;
  // The temporary files sent, deleted when the program ends (listOpenJpeg, listOpenDoc).
  virtual std::unique_ptr<QStringList>& SentImages() = 0;
  virtual std::unique_ptr<QStringList>& SentDocuments() = 0;
  virtual void UpdateCloudApp(const QString& text) = 0;  // the cloud link's AggiornaApp
};

#pragma once
// TTabletContext: what the local server's side and the tablet offers read and ask of the
// data module. The data module implements it (DMCltTabletContext.cpp) and hands it where
// they are called (TabletContextOf(dm), DMCltTabletContext.h), so this folder never
// includes the facade's headers.
#include <QString>
#include <functional>

class IRegFatDialog;
class QAction;
class QObject;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds
namespace json {
class Object;
}
namespace rpt {
class Report;
}
namespace ui {
class AlertWindowManager;
}

namespace tablet {

class TTabletContext {
public:
  virtual ~TTabletContext() = default;
  // The object the gateway and the local server library are children of (freed with it).
  virtual QObject& Owner() = 0;

  // --- commands
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;

  // --- the databases
  virtual int DataFileCount() = 0;  // the open data files (listDB)
  // A listed data file and its transaction by index (nullptr out of range).
  virtual db::Database* DataFile(int index) = 0;
  virtual db::Transaction* DataFileTransaction(int index) = 0;
  // The data files of view "0" opened, the first made current (when none is open yet).
  virtual void OpenDefaultDataFiles() = 0;
  virtual db::Database* ConfigurationDatabase() = 0;

  // --- a patient registered from the tablet
  // The registry's handlers of a new row and of its post (IBAN's), on another row.
  virtual void PatientNewRecord(ds::DataSet& row) = 0;
  virtual void PatientBeforePost(ds::DataSet& row) = 0;
  virtual void UpdateAge(ds::DataSet& row) = 0;  // the row's age from its birth date
  // The patient registered on the cloud as from the digital forms (throws its errors).
  virtual void RegisterOnCloud(int code, ds::DataSet& row) = 0;
  virtual ui::AlertWindowManager* Alerts() = 0;  // the program's alert manager
  // The message id the local server's window answers on (MsgHttpLocaleServizi).
  virtual quint16 LocalServerMessage() = 0;

  // --- the documents offered
  virtual IRegFatDialog* OpenInvoiceDialog() = 0;  // the invoice editor while open, nullptr when none
  virtual bool CanSavePdf() = 0;  // documents may be stored as PDF (the documents' settings)
  // The current document rendered as the tablet's JSON list of pictures; false on failure.
  virtual bool CurrentDocumentJpg(QString& text) = 0;
  virtual rpt::Report* CurrentReport() = 0;  // the report loaded now (frxReport), nullptr when none
  virtual ds::SqlDataSet* PatientRow() = 0;  // the loaded patient's registry row (IBAn)
  // A document rendered as pictures for the tablet (doEsportajpg): a stored file (export)
  // or a report over a patient's row and a document row.
  virtual json::Object ExportJpg(const QString& docName, bool fileExport, bool sign, const QString& title,
                                 rpt::Report* report, ds::DataSet* patient, ds::DataSet* document) = 0;
  // A report of the practice loaded by group and name.
  virtual void LoadReport(rpt::Report* report, const QString& group, const QString& name) = 0;
  virtual ds::SqlDataSet* DigitalFormsSettings() = 0;  // the digital forms' settings row (IBModulDig)
  // The documents to issue of the loaded patient (IBDocTemp): rows of other files post as they do.
  virtual ds::SqlDataSet* DocumentsToIssue() = 0;
  // A template added among a patient's documents to issue (into target), without an alert.
  virtual void AddDocumentToIssue(int templateId, int patientCode, ds::DataSet* target) = 0;
};

}  // namespace tablet

#pragma once
// TPatientContext: what the patient session and the patient commands read and ask of the
// data module (its patient and settings datasets, state flags, rights, commands, data
// files and the steps of other concerns a patient load runs). The data module implements
// it (DMCltPatientContext.cpp); PatientContextOf(dm) hands it over, so this folder never
// includes the facade's headers.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "IpcTypes.h"

class IDentalChart;
class QAction;
class QByteArray;
class QRecursiveMutex;
class QTimer;
class TDMClt;
class TPatientSession;
class TPrezziStruct;
class TRecOp;
struct Pazdata;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace ui {
class AlertWindowManager;
}

class TPatientContext {
public:
  virtual ~TPatientContext() = default;
  // The data module itself, handed on untouched to the entries of other concerns that take it.
  virtual TDMClt& DataModule() = 0;
  virtual TPatientSession& Patient() = 0;  // the data module's patient session

  // --- commands and rights
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  virtual void UpdateActionStates() = 0;    // the commands' update handlers, now
  virtual void ScheduleActionStates() = 0;  // the same, once the current event is handled
  virtual bool IsOpLoggedIn() = 0;          // asks for a login when nobody is logged; false when nobody logs in
  virtual bool OPAv() = 0;                  // operators are in use (their rights apply)
  virtual TRecOp& RecOpState() = 0;         // the logged operator's rights (shared: a log-in refills it)

  // --- state flags of the data module
  virtual bool Operating() = 0;               // the data module itself fills or moves datasets
  virtual void SetOperating(bool value) = 0;
  virtual bool ReadOnly() = 0;                // the current folder may not be changed
  virtual void SetReadOnly(bool value) = 0;
  virtual bool& IsLoadingData() = 0;          // a patient is being loaded
  virtual bool& IsContabForn() = 0;           // the supplier accounting is open instead of the patients
  virtual bool& IsImmagini() = 0;             // the images' section is open
  virtual bool& IsUnione() = 0;               // the folders of both modules are shown as one
  virtual bool& IsFullLock() = 0;             // a patient held elsewhere opens read only (LOCK_FULL)
  virtual bool& IsMenuVeloce() = 0;           // the quick menu of the last patients is shown
  virtual bool& IsAreaWeb() = 0;              // the practice's cloud area is in use
  virtual bool& AlwaysDBClosed() = 0;         // data files are closed between patients
  virtual bool& isChangeFromContab() = 0;     // a reload runs with the accounting window in front
  virtual bool& medicinagenerale() = 0;       // the general-medicine edition
  virtual int& FCurModulo() = 0;              // the module of the current folder, -1 none
  // What the loaded patient has (the windows' buttons show it).
  virtual bool& pazHasImg() = 0;
  virtual bool& pazHasPerio() = 0;
  virtual bool& pazHasPresc() = 0;
  virtual bool& pazHasImplant() = 0;
  virtual bool& pazHasCeph() = 0;
  virtual int& pazHasDocEv() = 0;             // documents to issue
  virtual const QString& strSincroWeb() = 0;  // the cloud synchronisation's switches (WEB_SINCRONIZZA)
  virtual QString& defSfondo() = 0;           // the default chart background of the module
  virtual QString& cursfondo() = 0;           // the chart background shown
  virtual QStringList& listLastPaz() = 0;     // the recent patients ("file|code|name")
  virtual int& IndexLastPazSelected() = 0;    // their entry shown, -1 none
  virtual std::unique_ptr<QStringList>& listOpenDoc() = 0;  // temporary files deleted when the patient closes
  virtual QTimer& Timer1() = 0;               // the deferred folder reload
  virtual QRecursiveMutex* HomonymSearchLock() = 0;  // held while namesakes are searched in other files
  virtual bool& PatientHeldElsewhere() = 0;   // another workstation holds the patient being loaded
  virtual Pazdata& LastCardData() = 0;        // the health card read last (empty fiscal code: none)

  // --- data files and the configuration database
  virtual int DataFileCount() = 0;                // the listed patient data files
  virtual db::Database* DataFile(int index) = 0;  // nullptr out of range
  virtual void SetCurIdFile(int index) = 0;       // makes a listed data file current
  virtual db::Database& ConfigDatabase() = 0;     // the practice's configuration database
  virtual db::Transaction* ConfigTransaction() = 0;  // its transaction of the settings datasets

  // --- the patient's datasets on the current data file
  virtual ds::SqlDataSet& IBAn() = 0;             // the patient's registry row
  virtual ds::SqlDataSet& IBCart() = 0;           // the patient's folders, the current one
  virtual ds::SqlDataSet& IBCartNote() = 0;       // the folder's clinical notes
  virtual ds::SqlDataSet& IBCartNoteCont() = 0;   // the folder's accounting notes
  virtual ds::SqlDataSet& IBClin() = 0;           // the folder's chart rows
  virtual ds::SqlDataSet& IBSClin() = 0;          // the chart rows' summary
  virtual ds::SqlDataSet& IBAnmnesi() = 0;        // the medical-history rows
  virtual ds::SqlDataSet& IBImmagini() = 0;       // the patient's images
  virtual ds::SqlDataSet& IBImmaginiDet() = 0;    // the radiograph series rows
  virtual ds::SqlDataSet& IBDoc() = 0;            // the patient's documents
  virtual ds::SqlDataSet& IBDocAudio() = 0;       // the patient's voice notes
  virtual ds::SqlDataSet& IBNote() = 0;           // the patient's notes
  virtual ds::SqlDataSet& IBNoteClinGen() = 0;    // the general clinical notes
  virtual ds::SqlDataSet& IBContabPrev() = 0;     // the folder's quotes
  virtual ds::SqlDataSet& IBContabPag() = 0;      // the patient's payments
  virtual ds::SqlDataSet& IBContabDep() = 0;      // the patient's deposits
  virtual ds::SqlDataSet& IBContabFat() = 0;      // the patient's invoices
  virtual ds::SqlDataSet& IBDetFat() = 0;         // the invoices' rows
  virtual ds::SqlDataSet& IBContabScad() = 0;     // the patient's due dates
  virtual std::array<ds::DataSet*, 32>& PatientFileDatasets() = 0;  // every dataset of the data file
  // The datasets a patient load opens, by the section open.
  virtual std::vector<ds::DataSet*>& LoadDatasetsDefault() = 0;
  virtual std::vector<ds::DataSet*>& LoadDatasetsImages() = 0;
  virtual std::vector<ds::DataSet*>& LoadDatasetsSupplier() = 0;

  // --- settings datasets of the configuration database
  virtual ds::SqlDataSet& IBIMP_CLIN() = 0;        // the chart's settings
  virtual ds::SqlDataSet& IB_IMPIMG() = 0;         // the images' settings
  virtual ds::SqlDataSet& IBImpCont() = 0;         // the accounting's settings
  virtual ds::SqlDataSet& IBImpAnamnesiAll() = 0;  // the questionnaire's structure rows
  virtual ds::SqlDataSet& IBIntestazioni() = 0;    // the practice's headings
  virtual ds::SqlDataSet& IBModuliDef() = 0;       // the modules' defaults
  virtual ds::SqlDataSet& IBTIPI_CART() = 0;       // the folder types
  virtual ds::SqlDataSet& IBReparti() = 0;         // the departments
  virtual ds::SqlDataSet& IBConv() = 0;            // the conventions
  virtual ds::SqlDataSet& IBDSOperatori() = 0;     // the operators
  virtual ds::SqlDataSet& IBDSOperatoriClin() = 0;  // the clinical operators
  virtual ds::SqlDataSet& IBOpLogged() = 0;        // the logged operator's row
  virtual ds::SqlDataSet* IBDataSetComuni() = 0;   // the municipalities; nullptr until made
  virtual ds::MemDataSet& MemDBCod() = 0;          // the price lists ("COD" relations)
  virtual TPrezziStruct& Prices() = 0;             // the price list's rows of the folder

  // --- the data module's steps
  virtual IDentalChart* DentalChart() = 0;  // the registered chart control, nullptr when none
  virtual void SetCurrentPatient(int id) = 0;  // the patient current for the data module's other concerns
  // Loads the patient of a personal code from the listed files (load) or gives his contact text.
  virtual bool CaricaPazientePerCodice(const QString& badge, bool load, QString* contacts) = 0;
  virtual void CaricaTotaliCartella() = 0;  // the folder's totals
  virtual void MostraNote() = 0;            // the patient's notes shown
  virtual void ScegliSfondo() = 0;          // the folder's chart background, else its module's default
  virtual void LoadFolderBackground() = 0;  // the chart background stored with the folder
  // A document template to issue for the current patient, its alert shown when asked.
  virtual void AggiungiDocEmettere(int templateId, bool showAlert) = 0;
  // The images of a patient (and folder, 0 all) removed with their files.
  virtual void EliminaImmagini(int code, db::Database* database, db::Transaction* tr, int folder, bool confirm) = 0;
  virtual QString NomeAutoSalvataggio(bool ftp) = 0;  // a new automatic name of a stored file of the patient
  virtual void SalvaUltimoReport(bool memPos) = 0;    // the report last shown, kept for the next one
  virtual void AvviaAgenda(int mode) = 0;             // the appointment book started
  // Asks the appointment book's window for a day's patients (tag 0, 1, 2) or its agendas (10).
  virtual void PostAgendaListRequest(ipc::HWND agenda, int tag) = 0;
  virtual void terminateApplication() = 0;            // the program ends (after a fatal load error)
  virtual ui::AlertWindowManager& Alerts() = 0;       // the data module's alert windows
};

// The data module's context (made on first use, freed with it).
TPatientContext& PatientContextOf(TDMClt& dm);

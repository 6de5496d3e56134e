#pragma once
// TPatientSession: the patient session of the data module. Which listed data file
// is current, which patient and folder are loaded, a data file's first use, this
// workstation's lock on the loaded patient and the event through which the other
// workstations' locks are heard; and, made on the data module's context
// (TPatientContext), the steps on the current patient: search, load and folder
// choice, save, close and reload.
// The data module holds one, binds its signals to the alert windows and forwards the
// old names (CurId(), CaricaPaziente, Salva, AcquireLock ...) to it. The lock and
// file part has no window and can be used on its own.
#include <QPointer>
#include <QDateTime>
#include <QList>

#include "PatientRules.h"
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Database;
class Transaction;
class EventListener;
}  // namespace db
namespace ds {
class DataSet;
}

class TPatientContext;

class TPatientSession : public QObject {
  Q_OBJECT
public:
  explicit TPatientSession(QObject* parent = nullptr);  // the lock and the current file alone
  explicit TPatientSession(TPatientContext& context);  // also the patient steps, on the data module's datasets
  ~TPatientSession() override;

  // --- the patient record's rules (PatientRecordRules.cpp), on IBAn or on a form's own record
  // The field-change rules on a patient record; withMoney adds those that reach other rows
  // (cash desk, account, convention, chart graphic): IBAn's, not a new patient's form record.
  void BindRecordRules(ds::DataSet& record, bool withMoney);
  void BindFolderRules();  // IBCart's closing date and department filter, the new history row
  void ComputeCodiceFiscalePaz(ds::DataSet* record = nullptr);
  void ComputeCodiceFiscaleIntest(ds::DataSet* record = nullptr);
  void AggiornaEta(ds::DataSet* record = nullptr);
  void IBANDATA_DI_NASCITAChange(ds::DataSet& record);
  void IBAnNOMEChange(ds::DataSet& record);
  void IBAnCITTAChange(ds::DataSet& record);
  void IBAnCAPChange(ds::DataSet& record);
  void IBAnCASSAChange(ds::DataSet& record);
  void IBAnCONTOChange(ds::DataSet& record);
  void IBAnCONVENZIONATOChange(ds::DataSet& record);
  void IBAnGRAFICOChange(ds::DataSet& record);
  void IBAnBeforeEdit();
  void IBAnAfterPost(ds::DataSet& record);
  void ActionAnReloadExecute();
  bool MemDBCodFilterRecord(ds::DataSet& lists) const;
  // The patients of every listed data file with that surname (a LIKE pattern as typed, case
  // ignored) and, when given, that name; the record's own code is left out; the loaded
  // patient of the current file is marked. A file that cannot be read ends with its error.
  QList<TNamesake> SearchNamesakes(const QString& cognome, const QString& nome, int ownCode);
  // Makes the namesake's file current and loads him; nothing for an empty choice or the
  // patient already loaded.
  void OpenNamesake(int file, int code);
  // The namesake search in the other data files is running (HomonymSearchLock held).
  bool HomonymSearchRunning() const { return FHomonymLocks > 0; }

  // --- family and company groups (PatientGroups.cpp), on the current patient's data file
  struct TGroupMember {
    QString badge, cognome, nome, capofamiglia;
  };
  // Badge, names and head flag of a patient; "Errore nella query, operazione non effettuata."
  // when the row cannot be read.
  TGroupMember ReadGroupMember(int code);
  void SetFamilyKey(int code, const QString& key);  // GRUPP_FAM, committed at once
  void SetHeadOfFamily(int code);                   // CAPOFAMIGLIA = '1', committed at once
  // A field of the patient row (GRUPP_FAM, CAPOFAMIGLIA): only set while the row is being
  // edited (the edit stays pending); otherwise edited, set, posted and committed. A refused
  // post cancels the edit and clears Operating again before the error goes on.
  void WriteOwnGroupField(const QString& field, const QVariant& value);
  // "Famiglia/Gruppo", "Gruppo Aziendale", "Omonimi", "Chiama contatto Skype".
  void BindGroupCommands();
  void ActionAnGruppoExecute();
  void ActionAnAziendaExecute();
  void ActionOmonimiExecute();
  void GroupCommandsUpdate();  // visible exactly without noGruppoFamAz, enabled with a patient
  // The record of the open registry form (nullptr when it closes): "Chiama contatto Skype"
  // calls its SKYPE, else the loaded patient's.
  void SetRegistryRecord(ds::DataSet* record);
  void ActionSkypeExecute();

  // --- what is current
  int CurIdFile() const { return FCurIDFile; }      // index of the listed files, -1 none
  int CurId() const { return FCurId; }              // patient code, 0 none
  int CurOpenCart() const { return FCurOpenCart; }  // folder number, -1 / 0 none
  void SetCurIdFileIndex(int index) { FCurIDFile = index; }
  void SetCurId(int id) { FCurId = id; }
  void SetCurOpenCart(int folder) { FCurOpenCart = folder; }
  // A listed file goes: the current index follows the list (none when it was this one).
  void FileRemoved(int index);

  // --- a data file's first use
  // The checks of a file's first use in this run: the version check and conversion,
  // what an older file lacks, this program's own locks left by a killed run. False
  // when the file may not be used (the reason was shown or logged). The checks share
  // one attachment; a file not connected before is disconnected after, unless it
  // passed and keepConnected (the caller uses it next: no second attachment).
  static bool CheckDataFile(db::Database& database, ds::DataSet& clinic, ds::DataSet& headings, bool& converted,
                            bool keepConnected = false);
  // Makes files[index] current; a file not used yet in this run is checked first
  // (its tag set once passed; keepConnected as for CheckDataFile). The first file
  // converted while none was current has the other listed files checked too. False:
  // the file may not be used, the current file stays.
  bool MakeFileCurrent(const std::vector<std::unique_ptr<db::Database>>& files, int index, ds::DataSet& clinic,
                       ds::DataSet& headings, bool keepConnected = false);

  // --- this workstation and its lock on the patient
  // The identity written in the lock table (LockIdentifier unless set).
  QString Identity() const;
  void SetIdentity(const QString& identity) { FIdentity = identity; }
  QString PostazioneSigla;  // SIGLA of this workstation's row (empty: none)
  // This workstation's code for the lock table: its POSTAZIONI row, else the computer's name.
  QString WorkstationCode() const;
  // Takes this workstation's lock on patientCode in database (0: the row without a
  // patient). Stale holders are freed first (StaleLockFreed for each), live ones
  // reported (HeldElsewhere), then the patient's event is listened to (LockEvent).
  void AcquireLock(db::Database* database, int patientCode);
  // The workstation codes of the other holders of the patient's lock.
  QStringList LockHolders(db::Database* database, db::Transaction* tr, int patientCode) const;
  void DropLockListener();  // the current patient's event listener goes
  // The file leaves the list: its listener goes with it.
  void ForgetFile(db::Database* database);
  db::Database* LockDatabase() const { return FLockDatabase; }  // the file of the last AcquireLock
  db::EventListener*& LockListener() { return FLockListener; }

  // --- "clientclose": the one countdown window of a forced close (Tclient_closeFrm),
  // asked here or by another workstation; null once it closed
  QObject* ClientCloseWindow() const { return FClientCloseWindow.data(); }
  void SetClientCloseWindow(QObject* window) { FClientCloseWindow = window; }

  // --- search and load (PatientLoad.cpp); each throws without the data module
  void ActionSearchAnExecute();
  int SearchPatient(bool forDelete);  // the code chosen, 0 when none
  // Loads patient id of the current file on the folder the windows and the folders choose.
  void CaricaPaziente(int id);
  int PosizionaCartella(int id);  // 0, 1 or 2
  void LoadFolder();
  void PositionFolder();
  void OpenFolderDetails();
  void CloseFolderDetails();
  void ApplyReadOnlyState();
  void CheckMedicalHistory();
  void SyncAnamnesisTable();
  void ShowPatientStatusText();
  bool ControllaModulo();
  void Timer1Timer();  // the deferred folder reload
  void MostraWidegt();
  void UpdateQuickList();
  static const char* ModuleAction(int module);  // the command that opens a module's window
  int FrontChartWindowTag() const;              // -1 without a chart window
  int DepartmentModule(const QString& department);
  void SetPatientControlsEnabled(bool enabled);

  // --- save, close and reload (PatientSave.cpp)
  void Salva(bool destroying);  // every pending edit of the patient posted, then committed
  void SaveFolderWidgets();
  void ActionChiudiAnExecute();
  void ClosePatientData(bool destroying);
  void ReloadPaziente();
  void ResetDocumentsHint();
  void RestoreFolderStatements();
  void ActionSearchAnUpdate();
  void ActionChiudiAnUpdate();

  // --- the folder rows and the folder commands (PatientFolders.cpp)
  void WireFolders();  // the handlers of IBCart and its notes, set once by the data module
  void IBCartNewRecord(ds::DataSet& d);  // a new folder's number and defaults
  void IBCartBeforePost(ds::DataSet& d);  // a number taken meanwhile is refused
  void IBCartAfterPost(ds::DataSet& d);
  void IBCartBeforeDelete(ds::DataSet& d);  // refused for fiscal records
  // The folder's money records that keep it from being deleted (all but due
  // dates), named for the refusal; empty when none.
  QString FolderFiscalRecords(int code, int folder);
  void IBCartAfterDelete(ds::DataSet& d);  // a patient always keeps one folder
  void IBCartBeforeScroll(ds::DataSet& d);
  void IBCartAfterScroll(ds::DataSet& d);  // the folder's details, background and totals
  void IBCartAfterOpen(ds::DataSet& d);
  void IBCartBeforeClose(ds::DataSet& d);
  void IBCartCalcFields(ds::DataSet& d);
  void IBCartNoteBeforeClose(ds::DataSet& d);
  void IBCartNoteAfterPost(ds::DataSet& d);  // common commit of notes, documents and images
  void ActionModCartelleExecute();
  void ActionNewCartellaExecute();
  void ActionDelCartellaExecute();

  // --- patients across the listed data files (PatientFind.cpp)
  // visit runs on each listed file from index 0 (skip excepted), each on a read
  // transaction of its own; a file found closed is closed again unless visit sets
  // keepOpen. The scan stops at the first visit that answers true: its index, -1
  // when none. An error puts the file back as it was and goes on to the caller.
  using FileVisit = std::function<bool(int index, db::Database& file, db::Transaction& tr, bool& keepOpen)>;
  int ScanDataFiles(const FileVisit& visit, int skip = -1);
  // The operator holds all four chart rights: no search for him.
  bool SearchRefused() const;
  bool CaricaPazientePerCodice(const QString& badge, bool load, QString* aldati);
  bool CercaPazientePerCodiceFiscale(const QString& cf, bool load, QString* aldati);
  QString CercaPazienteTelefoni(const QString& badge, int t);
  QString CercaPazienteCompleanni(const QDate& today = QDate::currentDate());
  void ActionSearchBadgeExecute();  // "Ricerca per codice"
  // The other listed files holding the badge are named in a box (TRicercaBadgeThread).
  void StartBadgeSearch(const QString& badge);
  // The listed files, the current one skipped, with a patient of that badge (the
  // text as given: an empty one matches empty badges, never null ones).
  QList<int> FilesHoldingBadge(const QString& badge);
  int PatientCodeByBadge(int file, const QString& badge);  // the first one; -1 when none
  struct TFolderTagRow {
    int code = 0, file = 0;  // file counted from 1
    QString tag, eta, sesso, cf, paziente, tipo;
    QDate apertura;
  };
  // The folders whose tag contains text (case ignored) in the files given (indexes).
  QList<TFolderTagRow> SearchFolderTags(const QList<int>& files, const QString& text);
  void ActionCercaFraFileExecute();  // "Cerca il paziente su altri file"
  void ActionTagSearchExecute();     // "Ricerca per Tag"
  void ActionAnLastPazExecute(int tag);  // 0 "Riapri da pazienti recenti", 1 "Impostazioni"
  void MenuVeloceStep(int tag);          // Next (0) and Prior (1)
  void MenuVeloceRequest(int tag);       // 0, 1, 2 the day's lists, 10 the agendas
  void ExportToCephalometryProgram();
  void BindFindCommands();
  void FindCommandsUpdate();

signals:
  // A holder whose program is gone was freed from the patient's lock.
  void StaleLockFreed(const QString& workstationCode, int patientCode);
  // Other workstations hold the patient being locked.
  void HeldElsewhere(int patientCode);
  // The event of the locked patient fired (another workstation took or left it).
  void LockEvent(const QString& eventName);

private:
  TPatientContext* FContext = nullptr;
  TPatientContext& Context() const;  // throws without the data module
  int FCurId = 0;
  int FCurIDFile = -1;
  int FCurOpenCart = 0;
  QString FIdentity;
  db::Database* FLockDatabase = nullptr;
  db::EventListener* FLockListener = nullptr;
  QPointer<QObject> FClientCloseWindow;
  int FHomonymLocks = 0;
  bool FCancellingEdit = false;
  void HomonymSearchTerminate();
  // Writes of payment rows of the patient (cash desk or account) after a confirmation.
  void SetPaymentColumn(const char* column, const QString& value);
  bool FOperatingBeforeFolderPost = false;  // IsOperating as a folder post found it
  bool FPatientControlsDisabled = false;    // SetPatientControlsEnabled(false) holds
  QPointer<QObject> FRegistryRecord;        // a ds::DataSet
};

#pragma once
// TDMClt: the main program's central data module. One instance, DMClt, created
// before any window and living for the whole run. It owns the configuration
// database and the patient data file connections, the shared datasets, the
// in-memory tables, the command set and the run-time state every window reads.
//
// The state lives here; the methods are spread over files by concern:
//   DMCltCreate.cpp     components, creation, destruction, read-only switch
//   DMCltStartup.cpp    configuration database, start-up continuation, settings,
//                       section passwords, the cloud promotion window
//   DMCltArchive.cpp    data files of the operator's view, operator at start-up
//   DMCltOperator.cpp   operator log-in and log-off, idle log-off, operators' rights rows
//                       (DMCltOperator.h: the idle timer TThreadedTimer)
//   DMCltMenu.cpp       menus and command states after the rights, the clinical
//                       list's rules, the start window, one-statement helpers
//                       (DMCltMenu.h: TClinList and the pure menu rules)
//   DMCltMessages.cpp   what the main window's messages ask of the data module
//   DMCltScadenze.cpp   due-date count and the alert windows
//   DMCltXml.cpp        XML export and import of a table
//   DMCltFiles.cpp      the current data file of the view, image database, file password
//   DMCltAnagrafica.cpp the patient row: defaults, personal code, checks, calculated
//                       fields, the new-patient and record commands
//   DMCltPatientData.cpp statements and handlers of the patient datasets, entry notes,
//                       the patient commands
//   patient/            the patient session (TPatientSession): current data file,
//                       patient and folder, the patient lock and its event; search,
//                       load, read-only rule, status line, quick list (PatientLoad.cpp);
//                       save, close and reload, their update handlers (PatientSave.cpp)
//   DMCltLock.cpp       the lock's alerts, database events, centralised data files
//   Commands.h          the command names (cmd::ActionSearchAn ...)
//   DMCltUnit.h/.cpp    free functions of the unit (OpenProgramIni, CopyFileOver ...)
//   DMDialogs.h/.cpp    the dialogs the data module opens, without their headers
//   DocumentWindows.h/.cpp the document windows' Tag and messages
//   PatientRules.h/.cpp pure rules of the current patient (codes, fields, choices)
//   DMTableSql.cpp      write statements of settings datasets from the table's keys
//   DMCltReport.cpp     report templates (STAMPE), the print target, template lists
//   DMCltStampa.cpp     print commands, preview, the record a print leaves
//   DMCltPdf.cpp        PDF and pictures of reports, stored document files, automatic names
//   DMCltReportDesign.cpp template design and maintenance commands
//   DMCltPassword.cpp   section passwords, document permissions, data-file passwords
//   DMCltReport.h/DMCltReportRules.cpp the report commands' messages and pure rules
//   DMCltTerList.h/.cpp the therapy list: order commands, row height, typical notes, drawing
//   DMCltNote.h/.cpp    recalls, notes, the icon lists and their combos
//   DMCltSimboli.h/.cpp symbol and background pictures, the folder background choice
// and beside it, used by the data module and the windows alike:
//   DMMain.h/.cpp       unit start-up values (registered messages, locks, per-user folder)
//   MainFrame.h/.cpp    IMainFrame: what the data module asks of the main window
//   MainMessages.h      the main window's message numbers, WM_COPYDATA codes, TMessage
//   LogFile.h/.cpp      the text logs
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QPoint>
#include <QVariant>

// The header names its types without their headers where it can (RecOp.h,
// PrezziStruct.h, FiscalCode.h, ThreadGdb.h): a file that uses them includes them.
#include "ConfigDataModule.h"
#include "Currency.h"
#include "agenda/AgendaGateway.h"
#include "money/Money.h"
#include "money/MoneyContext.h"
#include "patient/PatientContext.h"
#include "patient/PatientSession.h"

class TRecOp;
enum class TOpState : quint8;
class TPrezziStruct;
class TExceptThread;
class TConfigGdbThread;
struct TGdbConnection;

class QAction;
struct TRecDatabase;
class QLibrary;
class QTimer;
class TAlias;
struct TStoreImageRequest;
class TQuorDevice;
class TSignature;
class QImage;
struct Pazdata;
struct TMessage;
class TClinList;
class TNumberDraw;
class TThreadedTimer;
class IRegPrevDialog;
class QColor;
class QTextEdit;
class QDate;
class QPainter;
class QRect;
namespace ui {
class AlertWindow;
class AlertWindowManager;
}  // namespace ui
namespace db {
class Database;
class Transaction;
class EventListener;
class Query;
}  // namespace db
// Report layer and template lists (DMCltReport*.cpp).
class QComboBox;
class QMenu;
namespace rpt {
class Report;
}
namespace json {
class Object;
}
namespace chart {
class TPatologie;
}
namespace ds {
class DataSet;
class SqlDataSet;
class MemDataSet;
class DataSetTreeModel;
}  // namespace ds
// Folders and image store (DMCltCartelle.cpp, DMCltElimina.cpp).
namespace net {
class FtpClient;
}
class IDentalChart;
struct TThumbStripCommand;
class IThumbStrip;
#include "documents/FtpStore.h"
// Therapy list, notes and icons (DMCltTerList.cpp, DMCltNote.cpp).
#include <QImage>
#include "ImageComboItem.h"

class TDMClt : public QObject, public IConfigDataModule, public TMoneyContext {
  Q_OBJECT
public:
  explicit TDMClt(QObject* parent = nullptr);  // DataModuleCreate
  ~TDMClt() override;                          // DataModuleDestroy

  // --- databases and transactions
  db::Database* IBDatabaseConfig;
  db::Transaction* IBTransactionConfig;
  db::Database* IBDatabasePaz;
  db::Transaction* IBTransactionPaz;
  db::Database* IBDatabaseExtCod;
  db::Transaction* IBTransactionExtCod;

  // --- settings datasets of the configuration database
  ds::SqlDataSet *IBPwd, *IBDSAllSfondi, *IBDSElencoCod, *IBDSElencoCodExt, *IBPost, *IBDSTipologie, *IBSQLDB,
      *IBIMP_CLIN, *IB_IMPIMG, *IBModuliDef, *IBOP_VAR, *IBCassaBanche, *IBSaldi, *IBImpCont, *IBTipoPag,
      *IBIntestazioni, *IBConv, *IBCat, *IBDSOperatori, *IBTIPI_CART, *IBSuff_an, *IBIcone, *IBIva,
      *IBDSOperatoriClin, *IBStudiSettore, *IBStudiSettQuery, *IBImpAnamnesiAll, *IBIcone_AN, *IBConvAnEnte, *IBAspetto,
      *IBReparti, *IBRepOp, *IBRepLis, *IBControlloGestione, *IBModulDig, *IBStampe, *IBOpLogged, *IBOPProfili,
      *IBConti, *IBDocServer, *IBFarmPref, *IBEmailImp, *IBRepFound, *IBLisFound;
  // --- datasets of the current patient data file (their statements come with
  //     the patient, folder and money rules)
  ds::SqlDataSet *IBAn, *IBCart, *IBSClin, *IBClin, *IBClinAll, *IBImmagini, *IBDoc, *IBAnmnesi, *IBFile,
      *IBContabPrev, *IBDetPrev, *IBQueryNewCodAn, *IBNote, *IBImmaginiDet, *IBRichiami, *IBCartNoteCont, *IBCartNote,
      *IBRichiamiAttivi, *IBNoteClinGen, *IBDocTemp, *IBDocAudio;
  // --- in-memory tables
  ds::MemDataSet *MemDBCod, *MemCurPrezz, *kbmMemStCart, *kbmMemTipoSconto, *kbmPatologie, *kbmEmailMsg,
      *kbmMemTablePrintClin, *kbmQuadroPaz, *MemTBRicorr;
  // --- database events of the configuration database; made when first registered
  db::EventListener* IBEventsReload = nullptr;
  // --- timers
  QTimer *Timer1, *TimerUsb, *IdFtpTimerNoop;

  // --- the five dataset groups (places not filled stay empty)
  std::array<ds::DataSet*, 32> ConfigDatasets{};
  std::array<ds::DataSet*, 32> PatientFileDatasets{};
  std::vector<ds::DataSet*> LoadDatasetsImages, LoadDatasetsDefault, LoadDatasetsSupplier;

  // A component by name (datasets, databases' listeners, timers), as module
  // libraries find them; nullptr when none.
  QObject* FindComponent(const QString& name) const;
  // The command of that name (a constant of Commands.h); made (visible, enabled) on
  // first use. A name that is no command throws lm::Error.
  QAction* Action(const QString& name) override;

  // --- pathologies and the reference-table update (DMCltPatologie.cpp)
  ds::SqlDataSet* IBPatologieImp = nullptr;       // "select * from IMP_MODULE where ID=21"
  std::shared_ptr<chart::TPatologie> Patologie;   // made at creation, lives for the run
  // mode 1: shows the pathology of the current chart row's DIAGNOSI.
  void InfoDiagnosi(int mode, const QVariant& value = QVariant());
  // "Importa Configurazione da Web o da File": TXmlDaUrlDlg on the configuration database.
  void ActionAggiornaDaWebExecute();

  // --- properties
  int CurId() const override { return FPatient->CurId(); }
  int CurIdFile() const override { return FPatient->CurIdFile(); }
  int CurOpenCart() const { return FPatient->CurOpenCart(); }
  bool ReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool value);
  QString Prezzario() const { return FPrezzario; }
  // The logged operator's rights. The record itself is shared: the patient
  // search's operator button clears it and fills it for another operator.
  const TRecOp& RecOpState() const { return FRecOp; }
  TRecOp& RecOpState() override { return FRecOp; }
  bool OPAv() const override;  // GetOPAv
  // Set while the data module itself fills or moves datasets.
  bool Operating() const override { return IsOperating; }
  void SetOperating(bool value) override { IsOperating = value; }
  // Ends the program (a forced close, a log-in refused at start).
  void terminateApplication();
  bool LMIsAgendaSql() const { return IsAgendaSql; }

  // --- run-time fields
  int FCurModulo = -1;
  std::unique_ptr<TAlias> Alias;
  // One database and one transaction per patient data file of the view, same index.
  std::vector<std::unique_ptr<db::Database>> listDB;
  std::vector<std::unique_ptr<db::Transaction>> listTR;
  std::vector<std::unique_ptr<db::Database>> listDBIMG;
  std::vector<std::unique_ptr<db::Transaction>> listTRIMG;
  QStringList listSigle;
  QStringList listColoriOp, listColoriTip;  // "SIGLA=colour"
  QStringList listLastPaz;
  int IndexLastPazSelected = -1;
  std::unique_ptr<QStringList> listOpenDoc, listOpenJpeg;  // temporary files, deleted at the end
  int locale = 0;
  QTimer* FTimerRic = nullptr;
  int FIdStudioAreaWeb = -1;
  QString defSfondo = QStringLiteral("Sc1");
  int heightcxClin = 19;
  int AlertDisplayTime = 7000;  // ms an alert window stays up
  QString fileCacheFtp;
  int pazHasDocEv = 0;
  QString WindowsUser;

  bool IsFullLock = false, isDesignReport = true, InDesignReport = false,
       isChangeFromContab = false, pazHasImg = false, pazHasPerio = false, pazHasPresc = false,
       pazHasImplant = false, pazHasCeph = false, IsUnione = false, IsClinica = false, IsContab = false,
       IsContabForn = false, IsImmagini = false, AlwaysDBClosed = false, IsModPagdaFattura = false,
       IsMenuVeloce = true, IsLoadingData = false, nodontoiatria = false, medicinagenerale = false,
       printDocBozza = false, printTablet = false, IsLaboratorio = false, isFotoPaz = false, isFotoImg = false,
       isFotoOrto = false, isHideCBAvvisi = false, IsAreaWeb = false, IsPazAreaWeb = false, IsWebEnabled = false,
       IsFirmaModuli = false;

  // FTP image store settings copied from IMP_IMMAGINI (the client comes with the image store).
  struct FtpSettings {
    QString host, user, password;
    int port = 21;
    bool passive = true;
    int Tag = 0;  // reset when the current data file changes
  } IdFTP1;

  // --- start-up (DMCltStartup.cpp)
  void ApriDatabaseConfig(bool NotOpenDataset, bool onlyStartThread);
  void ContinueStartup(TExceptThread* sender);
  void LoadGeneralSettings();
  void SetAdminActionsVisible();
  bool CanOpenSection(int section) override;
  void ShowCloudAdvert();
  // Runs the message loop while the cloud promotion window is open.
  void WaitForCloudAdvert();
  void RestartLocalHttpServer();
  void ImpostaServerFtp();
  void CaricaIcone();
  void CaricaIconeAn();
  // The start window (the window's own rules come with the menu configuration).
  void OpenStartModule(int code);
  void ConfigureMenus(bool refresh);
  // --- operator and data files (DMCltArchive.cpp)
  bool LoginOperator();
  void OpenArchiveList(const QString& vista);
  void AddCentralArchives();
  void SelezionaConti(int tipo) override;
  // IBConti limited to one kind of account: "R" revenues, "C" costs (reopened only
  // when the kind changes). The payment and due-date dialogs each set their own.
  void ContiDelTipo(const QString& type) override;

  // --- the current data file of the view (DMCltFiles.cpp)
  // Makes a listed file current and points the patient datasets at it; the first
  // use in a run checks (and converts) the file: a failure throws the text 45075
  // and keeps the current file.
  void SetCurIdFile(int index) override;
  void AssegnaDatasetImmagini(ds::SqlDataSet* settingsRow, ds::SqlDataSet* images);
  void ConnectImageDatabase(const QString& name, ds::SqlDataSet* images);
  bool OpenDataFileWithPassword(db::Database& database, const TRecDatabase& rec);

  // --- the current patient: search, load, save, close and reload. The patient session
  //     (patient/PatientLoad.cpp, patient/PatientSave.cpp) does them; the names below
  //     forward to it for the callers that use them. New code takes Patient().
  void ActionSearchAnExecute() { FPatient->ActionSearchAnExecute(); }
  int SearchPatient(bool forDelete) { return FPatient->SearchPatient(forDelete); }  // the code chosen, 0 when none
  void CaricaPaziente(int id) { FPatient->CaricaPaziente(id); }
  int PosizionaCartella(int id) { return FPatient->PosizionaCartella(id); }  // 0, 1 or 2
  void LoadFolder() { FPatient->LoadFolder(); }
  void PositionFolder() { FPatient->PositionFolder(); }
  void OpenFolderDetails() { FPatient->OpenFolderDetails(); }
  void CloseFolderDetails() { FPatient->CloseFolderDetails(); }
  void ApplyReadOnlyState() { FPatient->ApplyReadOnlyState(); }
  void CheckMedicalHistory() { FPatient->CheckMedicalHistory(); }
  void SyncAnamnesisTable() { FPatient->SyncAnamnesisTable(); }
  void ShowPatientStatusText() { FPatient->ShowPatientStatusText(); }
  bool ControllaModulo() { return FPatient->ControllaModulo(); }
  void Timer1Timer() { FPatient->Timer1Timer(); }  // the deferred folder reload
  void MostraWidegt() { FPatient->MostraWidegt(); }
  void MostraNote();
  void UpdateQuickList() { FPatient->UpdateQuickList(); }
  // the command that opens a module's window
  static const char* ModuleAction(int module) { return TPatientSession::ModuleAction(module); }
  int FrontChartWindowTag() const { return FPatient->FrontChartWindowTag(); }  // -1 without a chart window
  int DepartmentModule(const QString& department) { return FPatient->DepartmentModule(department); }
  void Salva(bool destroying) override { FPatient->Salva(destroying); }
  void SaveFolderWidgets() { FPatient->SaveFolderWidgets(); }
  void ActionChiudiAnExecute() override { FPatient->ActionChiudiAnExecute(); }
  void ClosePatientData(bool destroying) { FPatient->ClosePatientData(destroying); }
  void ReloadPaziente() override { FPatient->ReloadPaziente(); }
  void ResetDocumentsHint() { FPatient->ResetDocumentsHint(); }
  void RestoreFolderStatements() { FPatient->RestoreFolderStatements(); }
  void ActionSearchAnUpdate() { FPatient->ActionSearchAnUpdate(); }
  void ActionChiudiAnUpdate() { FPatient->ActionChiudiAnUpdate(); }

  // --- the patient row (DMCltAnagrafica.cpp, DMCltPatientData.cpp)
  void SetupPatientDatasets();
  void BindPatientCommands();  // safe to call more than once
  void IBAnAfterOpen(ds::DataSet& d);
  void IBANNewRecord(ds::DataSet& d);
  void IBANBeforePost(ds::DataSet& d);
  void IBANCalcFields(ds::DataSet& d);
  void IBCartNewRecord(ds::DataSet& d) { FPatient->IBCartNewRecord(d); }
  QString MakePersonalCode();
  int NextProgressiveCode();                     // taken atomically in the configuration database
  bool PersonalCodeInUse(const QString& code);   // in any listed data file
  void SetCurrentPatient(int id);
  void LoadCategoryIcons();
  bool EditPatientRecord(bool isNew, int fileIndex);
  void ActionNuovaAnExecute();
  void ActionAnagrExecute();
  void AggiornaEta(ds::DataSet* d = nullptr);  // the patient session's rule
  ds::SqlDataSet* IBDataSetComuni = nullptr;  // "select * from comuni order by comune"
  QString lastCitta, lastCap, lastProv;       // residence of the patient opened last
  int newCod = -1;                            // code of the patient stored by the last new-patient command
  QString strCuranimbs;                       // cloud-registration JSON of the registry dialog

  // --- the patient session (patient/PatientSession.h): current data file, patient and
  //     folder, the patient lock and its event; the old names forward to it
  TPatientSession& Patient() { return *FPatient; }
  void AcquireLock(db::Database* database, int patientCode) { FPatient->AcquireLock(database, patientCode); }
  void DropLockListener() { FPatient->DropLockListener(); }  // the current patient's event listener goes
  QStringList LockHolders(db::Database* database, db::Transaction* tr, int patientCode) {
    return FPatient->LockHolders(database, tr, patientCode);
  }
  bool ClientCloseCounting() const { return FPatient->ClientCloseWindow() != nullptr; }
  // This workstation's code for the lock table: its POSTAZIONI row, else the computer's name.
  QString WorkstationCode() const { return FPatient->WorkstationCode(); }
private:
  // The session reads the data module through its context (DMCltPatientContext.cpp).
  std::unique_ptr<TPatientSession> FPatient = std::make_unique<TPatientSession>(PatientContextOf(*this));
  void WirePatientSession();  // the session's signals to the alerts, set once by the constructor
public:
  QString& PostazioneSigla = FPatient->PostazioneSigla;              // SIGLA of this workstation's row (empty: none)
  db::EventListener*& IBEventsLock = FPatient->LockListener();      // the current patient's event
  // --- patient lock, database events, centralised files (DMCltLock.cpp)
  void ShowLockHolders(int patientCode);
  void IBEventsLock1EventAlert(const QString& eventName);
  void IBEventsReloadEventAlert(const QString& eventName);
  void CentralFilesChanged();
  void ReleaseFileDatasets(db::Database* database);
  void ShowNewCloudMessage();
  void ActionDelLockExecute();
  void ActionClientCloseExecute();
  void ActionFileCentralizzatiExecute(int tag);
  QString WorkstationName(const QString& code);  // POSTAZIONI.DESCRIZIONE, else the code

  // --- operator log-in and log-off, idle log-off (DMCltOperator.cpp)
  bool IsOpLoggedIn() override;
  void CloseAllChildren(bool clearRights) override;
  void ActionLoginOpExecute();
  void ActionLogoffOpExecute();
  void IBDSOperatoriAfterPost(ds::DataSet& dataSet);
  // Arms (minutes > 0) or disarms the idle log-off; the main window's
  // AbilitaLogoutOp comes here. ThreadedTimer1 is made on first use.
  void AbilitaLogoutOp(int minutes);
  void ThreadedTimer1Timer();
  TThreadedTimer* IdleTimer();
  // Connects the log-in, log-off and menu commands and the operators' after-post
  // handlers to the data module; safe to call more than once.
  void BindOperatorCommands();
  // The main window's module toolbar after a log-in: shown unless the edition has
  // none or the rights hid every command on it.
  void ShowModulesToolbar();
  int MaxIdleMinutes = 0;
  // --- menus, command states, module windows (DMCltMenu.cpp)
  void StatoActionListClinica();
  void StatoActionListContab();
  void StatoActionListContabForn();
  void RegisterClinicalList(TClinList* list);  // MsgImpostaControlliClinica 1004
  void ApplyChartGridRights();
  void OpenModuleByCode(int code);
  void execcommand(const QString& sql, db::Database* database);
  void execcommandconfig(const QString& sql);
  void UpdateActionStates() override;  // the update handlers of the commands, run when a state changes
  // UpdateActionStates once the event loop is idle again; every change of the
  // patient's rows, folders and money records asks for it (WireActionStates).
  void ScheduleActionStates();
  void WireActionStates();
  QPointer<TClinList> cxDBTreeListClin;
  bool FActionStatesPending = false;
  int LastModuleCode = 0;  // the start-window code OpenModuleByCode opened last (0 = none)
  // --- what the main window's messages ask of the data module (DMCltMessages.cpp);
  //     each does the least its service asks until its own rules land
  void HttpLocaleServizi(TMessage& m);
  void RicercaPerAgenda(TMessage& m);
  void RicercaInfoPerAgenda(TMessage& m);
  void NuovaPazDaAgenda(TMessage& m);
  void NuovaPrestDaAgenda(TMessage& m);
  void EmailDaAgenda(TMessage& m);
  void MostraDataConsegnaLab(TMessage& m);
  void MsgElencoPrescr(TMessage& m, bool currentPatient);
  void ActivateReport(const QString& group, qintptr combo, QObject* report, QObject* submenu, QObject* older);
  void CaricaReportFromMemo(QObject* submenu, qintptr combo);
  void AggiornaNoteClinicheOrtod(TMessage& m);
  void AggiornaClinica();  // reopen IBClin, recompute the folder totals
  void AssegnaPrezziario();
  void CambiaModulo(int folder, int module);
  void CambiaPtInsPrest(int w, int lo, int hi);
  void ImpostaControlliClinica(TMessage& m);
  void ImpostaCaricaImmagine(TMessage& m);
  void AvviaAgenda(int mode);  // the appointment book: forwards to its gateway (Agenda())
  TAgendaGateway& Agenda() { return *FAgenda; }
  void ProntuarioLiberaRisorse();
  void RecuperaFromCard(const Pazdata& data);
  void ActionCloudConfiguraExecute();
  void RicercaScadenze(bool force) override;
  void CaricaSensori();
  void ConfermaPrivacy();
  // Patient by personal code (BADGE) over the listed data files, first match wins.
  bool CaricaPazientePerCodice(const QString& code, bool load, QString* contacts);
  void StartBadgeSearch(const QString& code);
  bool CercaPazientePerCodiceFiscale(const QString& cf, bool load, QString* aldati) {
    return FPatient->CercaPazientePerCodiceFiscale(cf, load, aldati);
  }
  QString CercaPazienteTelefoni(const QString& badge, int t) { return FPatient->CercaPazienteTelefoni(badge, t); }
  QString CercaPazienteCompleanni() { return FPatient->CercaPazienteCompleanni(); }
  void ExportToCephalometryProgram() { FPatient->ExportToCephalometryProgram(); }
  void MakeFirstFileCurrent();
  bool ApriFilePdf(const QString& link, bool open, QString& path);
  bool DeleteFilePdf(const QString& file, bool flag);
  // The image store (images/ImageStoreLink.h, registered by main/images): whether
  // one is registered; without it the requests are refused, never accepted and lost.
  // The requests store into IBImmagini of the open patient; a failure is shown.
  bool ImageStoreAvailable() const;
  bool InsertImgFromStream(const QByteArray& jpeg, const QString& file, bool csubito, bool origPath);
  bool StoreImageInArchive(const QString& file, bool noFront);
  bool StoreJpegInArchive(const QByteArray& jpeg, bool noFront);
  bool StoreImageRequest(const TStoreImageRequest& request);
  // The acquired picture as the patient's photo, or as a picture of the orthodontic
  // chart; false when it was not stored (no patient row, no chart open).
  bool StorePatientPhoto(const QByteArray& jpeg);
  bool StoreOrthoPicture(const QByteArray& jpeg);
  void ChiudiConnessioniDB();
  void ApriConnessioniDB();  // throws when the reopening fails
  struct TPrintTarget {
    QString group;
    qintptr combo = 0;
    QPointer<QObject> report, submenu, older;
  } PrintTarget;
  QStringList listSensori;
  int Sensore1 = 0, Sensore2 = 0;
  // --- due-date count and alert windows (DMCltScadenze.cpp); RicercaScadenze(force) starts the count
  // The count over the data files (any thread): the due-date lines, empty when none.
  // A file that cannot be opened or read is left out; stop() ends the count early.
  static QString doRicercaScadenze(const std::vector<TGdbConnection>& files, const QDate& today,
                                   const std::function<bool()>& stop = {});
  void RicercaScadenzeTerminate();
  bool RicercaScadenzeRunning() const { return !FScadenzeThread.isNull(); }
  QString strScadenze;
  // Every notice of the program, and the cloud messages.
  ui::AlertWindowManager* dxAlertWindowManager1 = CreateAlertManager("dxAlertWindowManager1");
  ui::AlertWindowManager* dxAlertWindowManagerMsg = CreateAlertManager("dxAlertWindowManagerMsg");
  void dxAlertWindowManager1BeforeShow(ui::AlertWindow* window);
  void dxAlertWindowManager1ButtonClick(ui::AlertWindow* window, int button);
  void dxAlertWindowManager1Click(ui::AlertWindow* window);
  bool dxAlertWindowManager1CustomDrawBackground(ui::AlertWindow* window, QPainter& canvas, const QRect& rect);
  void dxAlertWindowManagerMsgBeforeShow(ui::AlertWindow* window);
  void dxAlertWindowManagerMsgClick(ui::AlertWindow* window);
  // Background colour of an alert by the picture index of its first message.
  static QColor AlertColor(int imageIndex);
  ui::AlertWindowManager* CreateAlertManager(const char* name);
  QPointer<TExceptThread> FScadenzeThread;
  // --- XML tables (DMCltXml.cpp)
  bool ExportDataSetXml(ds::DataSet& dataSet, const QString& file, bool single);
  bool ImportDataSetXml(ds::DataSet& dataSet, const QString& path, bool single, bool clear) override;
  int ConfigSchemaVersion() const override;

  // --- IConfigDataModule
  db::Database& ConfigDatabase() override { return *IBDatabaseConfig; }
  db::Database& ExtCodDatabase() override { return *IBDatabaseExtCod; }
  ds::DataSet* ConfigDataSet(const QString& name) override;

  // --- start-up state, read by the main window and by tests
  bool ConfigThreadRunning() const { return !FConfigThread.isNull(); }
  bool StartupCompleted() const { return FStartupCompleted; }
  int StartModule() const { return FStartModule; }
  bool TerminateRequested() const { return FTerminateRequested; }
  // Ends the program (the message loop stops). Tests replace it.
  static std::function<void()> ApplicationTerminate;
  // The main window, when it exists (handle of its ipc window, 0 when none).
  static quint64 MainWindowHandle;

 private:

 public:

  // --- report templates, print target, printing, PDF and pictures, template design,
  //     section and file passwords (DMCltReport.cpp, DMCltStampa.cpp, DMCltPdf.cpp,
  //     DMCltReportDesign.cpp, DMCltPassword.cpp; rules in DMCltReport.h)
  // The print target: the active window's group, report and template list.
  QString tipoStampe;
  QPointer<rpt::Report> frxReport;
  QPointer<QComboBox> CBReport;
  QPointer<QMenu> TBXComboReport;
  // Flags of the chosen template (CanReadImpoStampePdf): -1 impossible here, 0 no, 1 yes.
  int savePdfReport = 0, no_tracedoc = 0, GeneraClientFirma = 0;
  void CaricaReportFromTable(const QString& tipo, QComboBox* comboReport, QObject* Report, QObject* BXcomboReport,
                             rpt::Report* Report4);
  void CaricaReportFromMemo(QMenu* submenu);
  void CaricaReportFromMemo(QComboBox* combo);
  void CaricaReportSingle(rpt::Report* report);
  void ListaReportFromTable(const QString& tipo, QStringList& list);
  bool ImportReportFile(const QString& file, const QString& reportName, bool savePdf, bool addToDiario);
  void SalvaUltimoReport(bool memPos) override;
  // Throws lm::Error "Impossibile impostazioni..." for an empty name; a missing row leaves the report.
  void CaricaTipoReport(rpt::Report* report, const QString& tipo, const QString& nome);
  void ConvertOldReport();  // the older-format row current in IBStampe
  void CanReadImpoStampePdf();
  bool CanMeSavePdf();
  bool CanMeFirm();
  void OpenStampe();  // IBStampe open and filtered on tipoStampe
  void LoadChosenTemplate();                // the current IBStampe row into frxReport
  void SubmenuReportChosen(QAction* item);  // click handler of the sub-menu's items
  // Printing (DMCltStampa.cpp): the commands and their update handlers.
  void BindReportCommands();  // safe to call more than once
  void ReportActionsUpdate();
  bool ActionStampaExecute(int mode);  // 0 printer, 1 stored PDF, 2 PDF without printing
  void ActionPreviewExecute();
  void RegistraDocumentoStampato();
  void NotaDiarioStampa(bool emesso);
  void ActionStampeImpMemPdfExecute();
  qint64 SendReportOwner(unsigned msg, quint64 wParam, qint64 lParam);
  void PostFolderQuietly();
  // The data sets every template reads, by their user names ("DMClt.IBAn" ...).
  void PublishReportDataSets(rpt::Report& report);
  // PDF, pictures and stored files (DMCltPdf.cpp).
  QString ReportToPdf(bool savetodoc);  // the local PDF path when stored
  bool ReportToJpg(QString& text);
  json::Object doEsportajpg(const QString& strdocName, bool dofileexport, bool dofirma, const QString& titolo,
                            rpt::Report* frxRep, ds::DataSet* dsAn, ds::DataSet* dsDoc);
  void ImpostaVariabiliPaziente(rpt::Report& report, ds::DataSet* dsAn, const QString& opCode);
  QString DocumentsFolder() override;  // config.ini [Documenti] Path, else the program folder + "Documenti"
  // Automatic names of stored files of the current patient.
  QString NomeAutoSalvataggio(ds::DataSet* settingsRow, const QString& cognome, const QString& nome,
                              const QString& badge, bool ftp);
  QString NomeAutoSalvataggio(bool ftp);
  QString PercorsoAutosalvataggio();
  bool FtpStoreMode();  // SAVETO "3" of the data file, else of the image settings
  // Template design (DMCltReportDesign.cpp).
  bool frxDesigner1SaveReport(rpt::Report& report, bool saveAs);
  void ActionDesignExecute();
  void ActionStampeNuovoReportExecute();
  void ActionStampeDelReportExecute();
  void ActionStampaRenReportExecute();
  void ActionStampaImportExecute();
  void ActionStampaEsportaExecute();
  void ActionStampaReportReimportExecute();
  void CaricaFileReport(const QString& file);
  // The file dialogs of the template commands; tests replace them (empty: cancelled).
  std::function<QString(const QString& folder)> OpenDialogReport;
  std::function<QString(const QString& folder, const QString& name)> SaveDialogReport;
  // Passwords (DMCltPassword.cpp).
  void ImpostaPwdDatabase(int index, const QString& fileDB, bool confirm, ds::DataSet* datasetDB);
  void ActionFilePasswordExecute();

  // --- the price summary of the current folder (the money gateway keeps its totals; made
  //     out of line: the header needs no PrezziStruct.h)
  std::unique_ptr<TPrezziStruct> FPrezziStore;  // made by the constructor
  TPrezziStruct& ps = *FPrezziStore;
  // --- e-mail to the patient (DMCltEmail.cpp)
  // The patient e-mail, with (ActionEmailDoc) or without the selected document.
  void ActionEmailExecute(bool withPdf);
  // The mail sender of the e-mail commands: (recipient line, name, attachments) ->
  // the subject sent, empty when nothing was sent. Unset until the mailer exists.
  std::function<QString(const QString&, const QString&, const QStringList&)> InviaEmailSingola;
  bool isNotificaDiario = false;  // the mailer notes sent mails in the diary
  void NotaDiarioEmail(const QString& line);  // the sent mail's line in the clinical diary
  void BindEmailCommands();


  // --- chart rows and therapies (DMCltClin.cpp, DMCltTerapie.cpp)
  void WireClin();  // dataset handlers of this concern, set once by the constructor
  // Events of the chart rows (IBClin; new record, after post and after delete also IBClinAll).
  void IBClinNewRecord(ds::DataSet& row);
  void IBClinBeforeEdit(ds::DataSet& row);
  void IBClinAfterEdit(ds::DataSet& row);
  void IBClinBeforePost(ds::DataSet& row);
  void IBClinAfterPost(ds::DataSet& row);
  void IBClinAfterDelete(ds::DataSet& row);
  // Refuses (ds::Abort after a message) a deletion the operator may not make, or of a
  // consolidated chart row by a non-administrator; also IBSClin's and IBAn's.
  void IBClinBeforeDelete(ds::DataSet& row);
  // The operator in force may not delete (noCanc) or change (noModPrest): said, true.
  bool DeletionRefused();
  // The right to change the current chart row; a refusal is shown before it answers false.
  bool CanModPrestazione();  // the current row of IBClin
  bool CanModPrestazione(ds::DataSet& row);  // that row (the one being posted)
  void AssegnaOpNewTer(ds::DataSet& row);
  void AssegnaOpATerAll(const QString& op, const QString& previousOp, int rowId);
  // The clinical-diary line of the current row of rows when it became done.
  void AggiornaNoteCliniche(ds::DataSet& rows, int fatto);
  // Treatment commands; a sender's Tag is passed as tag.
  void ActionNewTerExecute(const QString& zone = QString());
  void ActionModTerapieExecute();
  void ActionDelTerExecute();
  void ActionEscludiExecute(int tag);
  // tag 2: "In Lavorazione"; all: "Metti tutto in fatto".
  void ActionFattoTerExecute(int tag, bool all = false);
  void ActionAddAllegatoExecute();
  void ActionElencoAllegatiExecute();
  void Terapie(const QString& zone);
  void ModificaTerapia(bool attached);
  bool RefreshAllegati();
  void ToggleDoneRow(bool inProgress);
  void SetRowDoneState(const QString& filter, bool inProgress);
  void ToggleExcludedState(int tag);
  // Chart rows from the price list (DMCltPrestazioni.cpp). AggiungiPrestazione adds the
  // code DSDCod stands on (moved back to its main code) as one main row per zone code
  // of zona (blank-separated; empty: "GL") with the code's linked codes as attached
  // rows, into DataSource1 (nullptr: IBClin; a row the caller holds in insert is the
  // first main row). Returns the notice the caller shows, empty when none. A "No" to
  // the duplicate question adds nothing on that zone. With listaUnica the whole zone list
  // is the zone of one main row.
  QString AggiungiPrestazione(const QString& zona, ds::DataSet& DSDCod, ds::DataSet* DataSource1 = nullptr,
                              bool msg = true, const QString& defOp = QString(), bool Esclusa = false,
                              const QString& inserita = QString(), bool listaUnica = false);
  void CopiaRecord(ds::DataSet& DSDCod, ds::DataSet& DataSource1);  // failures leave the fields copied so far
  void AggiungiSimbolo(ds::DataSet& DSDCod, ds::DataSet& DataSource1);
  // Where the next row's symbol goes on the chart drawing (x 0: none); set by the chart
  // window (CambiaPtInsPrest), moved 100 to the right by each row placed.
  QPoint PtInsPrest;
  QString FormWidgetOwner;
  QString pdfDocName;  // the name a stored PDF of the running command takes ("Fattura" in the invoice editor)
  void ActionClinPrezzoExecute(int tag);  // 0 "Cambia Prezzo", 1 "Prezzi Convenzione"
  void ActionPrezziAzzeraExecute();
  void ActionPreventivoExecute();
  void ActionClinAnalisiPrevExecute();
  // "Num." of the quote-number editor: a new quote number of the folder's heading.
  void cxEditRepository1NUMERO_PREVPropertiesButtonClick();
  // An informative note of the practice's documents among the patient's documents.
  void AggiungiRisEsterna(int IDDOC);
  bool LettereOpen = false;  // the letters dialog is up (it shows the note itself)
  void BindTherapyCommands();  // safe to call more than once
  QString EditingTer_IsFatto, EditingTer_Op;
  int EditingTer_Id = 0;  // AUTOID of the row whose edit set EditingTer_Op
  QPointer<QTextEdit> EditorClin;  // the chart window's diary editor, registered by it
  bool NoteChangeToClinicalNotes = false;  // the chart's "ActionNoteChange" is checked
  bool IsFattoToggling = false;            // the done command is running
  // Stock unloading of a done treatment and the document a code links: services of
  // later subsystems, logged as not available yet.
  void ScaricaMagazzino(const QString& therapy, const QString& op, int phase);
  // Folder-level commands (DMCltChiusura.cpp): the end-of-cycle offer after a payment
  // or compensation, the folder list, missing teeth, the registry menus, SCLINICA rows.
  void ProponiChiusuraCartella() override;
  void ActionCartelleElencoExecute();
  void ActionZoneMancantiExecute();
  void ActionAttivaAnExecute();
  void ActionAttivaAnUpdate();
  void ActionImmagineUpdate();
  void IBSClinNewRecord(ds::DataSet& d);
  void IBSClinAfterPost(ds::DataSet& d);
  void IBSClinAfterDelete(ds::DataSet& d);
  void BindChartRowCommands();  // the commands above and of the price list; safe to call more than once

private:
  void DeleteAttachedRows(int mainId);  // rows whose PROGRESSIVO is mainId, from IBClin
  void MarkMainRowInProgress();         // the current main row to "2" without propagation
  bool HasAttachedRows(int mainId);     // IBClin holds rows attached to that main row
  void PostFolderEdits();               // pending edits of the folder row and its notes
  bool FTherapyCommandsBound = false;
  bool FFolderPostDeferred = false;     // "Metti tutto in fatto" posts the folder once
  bool FChartRowCommandsBound = false;
  // The identity of a new chart row of IBClin, prepared once while IBClin is open.
  std::unique_ptr<db::Query> FClinIdQuery;
  int NextClinId(ds::SqlDataSet& rows);
  IRegPrevDialog* FRegPrevOpen = nullptr;  // the quote dialog while it is open
  // A row of rows already holds code on zone (a zone of its zone list).
  static bool ChartHoldsCode(ds::DataSet& rows, const QString& zone, const QString& code);

public:

  // (end of chart rows and therapies)

  // --- the chart window: opening, its registered controls (DMCltClinica.cpp)
  void WireClinica();  // the module commands, set once by the constructor
  // Opens (or brings forward) the chart window of a module kind: 1 dental, 4 general
  // clinic, 6 aesthetic chart; the window itself comes from DMDialogs().MainClinica.
  void ActionCartellaClinicaExecute(int kind);
  void ActionSceltaCartellaExecute();
  // The registered dental chart takes the styles, label modes and diagnosis font of IMP_CLINICA.
  void ApplyChartDisplaySettings();
  void CaricaSfondi();  // opens the chart symbols
  // MsgImpostaControlliClinica sub-codes 0 (forget), 1003, 1004, 1005.
  void ImpostaControlliClinicaChart(TMessage& m);
  // (end of the chart window)


  // --- folders, chart background, image store, patient deletion (DMCltCartelle.cpp,
  //     DMCltElimina.cpp)
  void WireCartelle();  // dataset handlers of this concern, set once by the constructor
  // Folder rows and folder commands: the patient session's (patient/PatientFolders.cpp);
  // the old names forward to it. The new-record rule is IBCartNewRecord above.
  void IBCartBeforePost(ds::DataSet& d) { FPatient->IBCartBeforePost(d); }
  void IBCartAfterPost(ds::DataSet& d) { FPatient->IBCartAfterPost(d); }
  void IBCartBeforeDelete(ds::DataSet& d) { FPatient->IBCartBeforeDelete(d); }
  QString FolderFiscalRecords(int code, int folder) { return FPatient->FolderFiscalRecords(code, folder); }
  void IBCartAfterDelete(ds::DataSet& d) { FPatient->IBCartAfterDelete(d); }
  void IBCartBeforeScroll(ds::DataSet& d) { FPatient->IBCartBeforeScroll(d); }
  void IBCartAfterScroll(ds::DataSet& d) { FPatient->IBCartAfterScroll(d); }
  void IBCartAfterOpen(ds::DataSet& d) { FPatient->IBCartAfterOpen(d); }
  void IBCartBeforeClose(ds::DataSet& d) { FPatient->IBCartBeforeClose(d); }
  void IBCartCalcFields(ds::DataSet& d) { FPatient->IBCartCalcFields(d); }
  void IBCartNoteBeforeClose(ds::DataSet& d) { FPatient->IBCartNoteBeforeClose(d); }
  void IBCartNoteAfterPost(ds::DataSet& d) { FPatient->IBCartNoteAfterPost(d); }
  // Chooses and opens the chart background: no name and module 0 = the folder's own choice.
  void ScegliSfondo(const QString& name = QString(), int modulo = 0);
  void LoadFolderBackground();
  void ActionModCartelleExecute() { FPatient->ActionModCartelleExecute(); }
  void ActionNewCartellaExecute() { FPatient->ActionNewCartellaExecute(); }
  void ActionDelCartellaExecute() { FPatient->ActionDelCartellaExecute(); }
  // The price list in use; a name that is no valid table name never reaches the SQL.
  void SetPrezzario(const QString& name);
  // Chart display switches and the chart commands' update handlers.
  void ActionClinVisTerExecute();
  void ActionClinVisImgExecute();
  void ActionClinVisPannRegExecute();
  void ActionInCorsoTerUpdate();
  void ActionModTerapieUpdate();
  void ActionNewTerUpdate();
  void ActionAddAllegatoUpdate();
  void ActionClinVisTerUpdate();
  void ActionClinVisImgUpdate();
  void UpdateChartCommands();  // every handler above
  void ThumbStripCommand(TThumbStripCommand& cmd);
  void RegisterDentalChart(IDentalChart* chart);  // nullptr when the chart window goes
  IDentalChart* DentalChart() const { return FDentalChart; }
  ds::SqlDataSet* IBDSCodici = nullptr;      // codes of the price list in use
  ds::SqlDataSet* IBLocalSfondi1 = nullptr;  // the chart background in use
  QString cursfondo;
  // Patient deletion, images and documents of a patient, the image store (DMCltElimina.cpp).
  void ActionDelAnExecute();
  void EliminaImmagini(int cod, db::Database* ibd, db::Transaction* ibt, int codCart, bool confimDelete);
  void EliminaDocumenti(int cod, db::Database* database, db::Transaction* tr);
  // Connects the image store's client when images are kept on FTP (the data
  // file's own server first, else the practice's); false when they are not (nothing
  // done) — a store that cannot be reached throws.
  bool ConnettiServerFtp();
  void DisconnettiServerFtp();  // also stops the keep-alive and clears IdFTP1.Tag
  // Removes a stored file of the FTP store ("-folder\\name"), with its thumbnail and
  // the folder's Thumbs.db for an image, its ".p7s" for a document; throws on failure.
  void DeleteStoreFile(const QString& stored, bool image);
  std::shared_ptr<net::FtpClient> FtpStore() const { return FFtpStore; }

  // --- stored files: the FTP image store, the patient's documents, thumbnails
  //     (documents/: FtpStore.cpp, Documents.cpp, Thumbnails.cpp; pure rules in
  //     documents/StoredNames.h; the transfer thread in documents/FtpStore.h)
  void WireStoredFiles();  // dataset events and the keep-alive, bound once by the constructor
  // Prepares the cache folder; with a client, points it at the settings row's own
  // server (none: the current data file's IMPOSTAZIONI row), else at the practice's,
  // and connects it when it is not. A failure to connect throws.
  void ConnettiServerFtp(net::FtpClient* client, ds::DataSet* settings);
  QString FtpCacheFolder();  // with a trailing "/"; made on first use
  // The store's client connected on the data file's settings; throws "Impossibile
  // connettere il server ftp" (with the reason) when it cannot be.
  net::FtpClient& ConnectedFtpStore();
  void IdFtpTimerNoopTimer();
  // Downloads a stored file ("-\..." or a remote path) into local. Without onDone
  // at once (resuming a partial file; nothing when the server has no such file),
  // with it in a transfer thread that stops a running one first. The server down:
  // "Impossibile connettere il server ftp" shown, onDone run with no sender.
  void FtpScaricaFile(const QString& remote, const QString& local, const TFtpDisplay& display = {},
                      TFtpDone onDone = {});
  // Stops the tracked transfer thread: its end event dropped, waited for, whatever
  // it left unfinished deleted, freed. StopThumbLoading is the thumbnails' name.
  void StopFtpThumbLoading();
  void StopThumbLoading() { StopFtpThumbLoading(); }
  TFtpThread* RunningFtpThread() const { return FFtpThread; }
  // Uploads local to the stored path's remote path, making its folders; with
  // makeThumb also its "_thb.jpg" of 80 pixels, with a signature file that too,
  // with deleteLocal the local files go once the upload is confirmed. The client
  // is connected when needed and disconnected at the end. In the background the
  // folders are made now and a TFtpPutThread sends the file (its failure is
  // reported on the main thread; the cache copy is then kept).
  void PutFileOnFtpStore(const QString& stored, const QString& local, net::FtpClient* client, bool makeThumb = false,
                         bool inBackground = false, bool deleteLocal = false, const QString& signatureFile = QString());

  // Documents (Documents.cpp). Stores a copy of path among the current patient's
  // documents (his folder's "doc", or the FTP store). With save a DOCUMENTI row is
  // appended and its IDDOC returned; without, path becomes the stored path and the
  // result is 1. A sender gets WM_COPYDATA 804 with the result. A missing file
  // throws "File errato: "; nothing is left stored when the row cannot be posted.
  int salvadocumento(QString& path, bool save, quint64 sender);
  QString RecuperaNomeFile(int autoid);  // real path of IMMAGINI.AUTOID's file, empty when none
  // A local path of a stored file: the real path of an alias form, the cache copy of
  // an FTP file (fetched now, or in the background with onDone); empty when the
  // server has no such file.
  QString RecuperaFileImgDoc(const QString& stored, ds::DataSet* settings, const TFtpDisplay& display = {},
                             TFtpDone onDone = {});
  QString RecuperaFileImgDoc(int autoid, ds::DataSet* settings, const TFtpDisplay& display = {}, TFtpDone onDone = {});
  // A document template to issue for the patient (the current one for -1), with
  // the letters it links; target none: IBDocTemp; text replaces a letter's RTF.
  void AggiungiDocEmettere(int templateId, bool showAlert, int patientCode = -1, ds::DataSet* target = nullptr,
                           const QByteArray* text = nullptr);
  // The patient documents window (letters/DocumentsWindow.cpp): on its issued or to-issue
  // page, with a typology list (consents of a quote's treatments), or from the command
  // (its "Tag" 1: template management, the patient closed first).
  Q_INVOKABLE void ApriGestioneDocumenti(bool showSituazione, bool showInEmissione);
  void StampaConsensi(const QStringList& typologies);
  void ActionAnLetteraExecute(int tag);
  // The template id in that column of the current price list's row of the code;
  // -1 when none. Any column but ID_DOC2 adds the template to issue.
  int TrovaDocumento(const QString& therapy, const QString& field);
  void IBDocNewRecord(ds::DataSet& d);
  void IBDocBeforeDelete(ds::DataSet& d);  // noCanc: silent abort; the row's file is noted
  void IBDocAfterDelete(ds::DataSet& d);   // commit, then the noted file goes
  ds::SqlDataSet *&DSDoc = IBDoc, *&DSDocAudio = IBDocAudio;

  // Thumbnails (Thumbnails.cpp; TAddListInfo and IThumbStrip in DMCltCartelle.h).
  void AggiungiThumb2(IThumbStrip& view, ds::DataSet& images);
  void AggiungiThumb2i(IThumbStrip& view, ds::DataSet& images, const QString& extra);
  int FillThumbView2(IThumbStrip& view, ds::DataSet& images, int limitCode, const QStringList* zones = nullptr);
  void LoadThumbnail(int index, IThumbStrip& view, bool details);
  void VerificaImpronta(int index, IThumbStrip& view);
  void ImageEnMViewImageDraw2(IThumbStrip& view, int index, int left, int top, QPainter& canvas);
  // The state icons (cloud, measures, fingerprint, annotations) at the indexes of TAddListInfo.
  std::vector<QImage> ImageListImmagini;
  // SHA-256 of a file as the signature library computes it; empty while that
  // library is not loaded (no fingerprint check then).
  std::function<QString(const QString& file)> GetHashFileSHA256;
  // Runs fn when the command is triggered; a failure is told to the user, a
  // silent refusal (ds::Abort) is not. For the commands of any concern.
  void BindCommand(const char* name, std::function<void()> fn) override;

  // (end of folders)


  // --- chart core: calculated fields and print table of the chart rows, the zone codes
  //     offered, price lists, agreements (DMCltChartCore.cpp, DMCltListini.cpp,
  //     DMCltConvenzioni.cpp; the rules are main/chart's, library lmchart)
  void WireChartCore();  // dataset handlers and commands of this concern, set once by the constructor
  // PAG (IDPAG > 0), FAT (IDFATT > 0), PREZZO_PAZ (PREZZOSC - PREZZO_CONV) of IBClin and IBClinAll.
  void IBClinCalcFields(ds::DataSet& row);
  // Fills the chart print table kbmMemTablePrintClin (same fields as the chart rows),
  // read by the chart report: every row of the folder, sorted on sortField ("VIEWID"
  // when empty or unknown), without the rows of STATO 4. IBClin keeps its current row.
  void RiempiStampaClinica(const QString& sortField = QString());
  // The zone codes offered: the registered chart control's zone names, else the 55 fixed codes.
  QStringList ZoneCodes() const;
  // Price lists (DMCltListini.cpp). A new list from the name typed in the settings
  // dialog: the name checked (refused with a message, nothing created), one CREATE
  // TABLE through execcommandconfig, MemDBCod refilled and positioned on it. A
  // refusal of the database (a list of that name exists) is shown; false then.
  bool CreaListino(const QString& typed);
  // MemDBCod again from the configuration database's "COD" relations (the external
  // lists kept after them), positioned on positionOn when given.
  void RiempiMemDBCod(const QString& positionOn = QString());
  // Agreements (DMCltConvenzioni.cpp). "Convenzione": an agreement for the current patient.
  void ActionAnConvExecute();
  // The agreements dialog for editing (settings dialog): page 0 the bodies, 1 the agreements.
  bool ConvenzioniAN(int page);
  // The price-list editor on a list (empty: the current folder's, assigned first);
  // the open patient is closed first. Modal.
  void ModificaListino(const QString& NomeListino);
  void IBConvAnEnteBeforePost(ds::DataSet& d);  // CODICE_ENTE from CODICE_ENTE_GEN
private:
  bool FChartCoreBound = false;
public:

  // (end of chart core)


  // --- archive database files by hand: create, open, close, short commands, partial
  //     deletion, the general settings command (DMCltArchivi.cpp)
  void WireArchivi();  // the commands of this concern, bound once by the constructor
  // TCreaDatabaseDlg for a new database of that kind; true on OK with file the new
  // file's connection string (unchanged on cancel).
  bool CreaNuovoFile(int tipo, QString& file);
  // Opens a patient data file, adds it to listDB/listTR and makes it current.
  bool AddArchiveConnection(const QString& name);
  void ActionFileNuovoExecute();
  void ActionFileBreveExecute();
  void ActionFileApriExecute();
  void ActionFileApriSempliceExecute(bool nuovo);
  void NewFileCreated(TExceptThread* thread);
  void ActionFileChiudiExecute();
  void ActionImpostazioniExecute(bool cloudPage);
  void ActionImpDevWirelessExecute();
  void ActionImpListinoPrefedefinitoExecute();
  void ActionClinCancParzExecute();
  void IBConfiDBAfterPost(ds::DataSet& dataSet);
  // Connects a file opened by hand (file check and password) and keeps it in the
  // lists and in ArecOpen; the objects are freed when it fails.
  bool ConnectFileByHand(const TRecDatabase& rec);
  // A file that must not be replaced: listed here, or attached elsewhere.
  bool DataFileBusy(const QString& path);
  // Frees every data-file and image-database connection (listDB, listTR,
  // listDBIMG, listTRIMG); the datasets on them go back to the data module's own
  // connection first, so none outlives its file. No file is current afterwards.
  void FreeDataFileLists();
  // Frees one data file of listDB/listTR; the current file keeps its place (none
  // is current when it was this one).
  void RemoveDataFile(int index);
  // The image store's FTP client (FtpStore()), set up from IdFTP1 and not
  // connected by this call; the short-command file and ConnettiServerFtp use it.
  net::FtpClient& FtpStoreClient();
  std::shared_ptr<TRecDatabase> ArecOpen;  // the file opened or created by hand last
  // The file choosers of "Apri" and "Nuovo" (the start folder in, the path out,
  // empty when cancelled); tests replace them.
  std::function<QString(const QString& folder)> OpenDialogFile, SaveDialogFile;
  bool ImpostazioniOpen = false;          // the settings dialog is up
  QPointer<TExceptThread> FNewFileThread;  // "Nuovo" creating its file
  QPointer<QObject> FNewFileWait;          // its wait window

  // (end of archive database files)

  // --- cloud link (main/cloudlink). The program registers the factory at start; the first
  //     LoadGeneralSettings with the configuration database open makes the module (it
  //     registers itself as CloudLink()), later ones have it read its settings again. It
  //     goes first when the data module is destroyed: its datasets use our connections.
  using TCloudLinkFactory = std::function<std::unique_ptr<QObject>(TDMClt&)>;
  static inline TCloudLinkFactory CloudLinkFactory;
  std::unique_ptr<QObject> DMCltWeb;
  void CreateCloudLink();  // DMCltStartup.cpp
  // The six cloud switches of WEB_SINCRONIZZA, set by the cloud link (with IsAreaWeb, IsWebEnabled).
  QString strSincroWeb;


  // --- therapy list, notes, recalls, icons, symbol pictures (DMCltTerList.cpp, DMCltNote.cpp,
  //     DMCltSimboli.cpp; rules in DMCltTerList.h, DMCltNote.h)
  void WireNote();  // dataset handlers and commands of this concern, set once by the constructor
  // The chart rows as a tree: main therapies on top, their linked rows (PROGRESSIVO =
  // the main row's AUTOID) below, in VIEWID order. The chart window shows it.
  ds::DataSetTreeModel* TreeTerapie = nullptr;
  void ActionTerRinumeraExecute();
  void ActionTerGiuExecute(int tag);  // 0 "Giu", 1 "Su"
  void ActionTerGiuUpdate();
  void ActionTerSaveExecute();
  void ActionTerSaveUpdate();
  void ActionClinAltezzaCelleExecute();
  void AltezzaCelleCambiata(int height);  // applied to the tree list at once
  int AltezzaRigaTerapie() const { return heightcxClin; }
  // The typical-notes button of the note editor on that field of a dataset.
  void cxEditRepository1NoteClinicaPropertiesButtonClick(ds::DataSet* d, const QString& field);
  // Recalls and notes (DMCltNote.cpp).
  void ActionRichiamoExecute();
  void IBRichiamiNewRecord(ds::DataSet& d);
  void IBRichiamiBeforeDelete(ds::DataSet& d);
  void IBPazCommit(ds::DataSet& d);
  void ActionNoteAnExecute();
  void ActionNoteExecute();
  void ActionClinNoteGenExecute();
  void IBNoteNewRecord(ds::DataSet& d);
  // Icons: the chart's (ICONE) and the patient categories' (ICONE_AN), by position;
  // a picture that cannot be read stays as an empty image at its place.
  std::vector<QImage> ImageListIcoClin, ImageListAg;
  TImageComboItems cxEditRepositoryImpCategorieAn, cxEditRepository1CatAnagrafica, cxEditRepository1ImageDocIcona;
  void FillIconComboItems(ds::DataSet* icons, TImageComboItems& items);
  void RiempiComboCategorie();
  void RiempiComboImmagini(const std::vector<QImage>& list, TImageComboItems& items, int from);
  // The filter of the operator grids: active operators only (DISATTIVO not "1").
  bool OperatorFilterOn = false;
  // Symbol pictures and chart backgrounds (DMCltSimboli.cpp).
  ds::SqlDataSet* IBSimboliServer = nullptr;
  void IBSimboliServerAfterOpen(ds::DataSet& d);
  bool ConvertiGraficoIE(ds::DataSet& d);  // false when the row could not be converted
  bool IBSimboliServerFilterRecord(ds::DataSet& d);
  void ActionSelGrafExecute();
  void ActionSfondiGraficiImpExecute();

private:
  bool FNoteCommandsBound = false;
  void BindNoteCommands();
public:
  // (end of therapy list, notes, recalls, icons, symbol pictures)

  // --- settings rows (DMCltImpostazioniRighe.cpp)
  void WireImpostazioniRighe() override;
  void IBCassaBancheBeforePost(ds::DataSet& d);  // codes of the settings rows before post
  void IBCassaBancheNewRecord(ds::DataSet& d);
  void IBContiNewRecord(ds::DataSet& d);
  void IBModulDigAfterOpen(ds::DataSet& d);
  void IBSIGLA_BeforeInsert(ds::DataSet& d);  // listSigle := the codes of the table
  void IBRepartiBeforeInsert(ds::DataSet& d);
  void IBPostNewRecord(ds::DataSet& d);
  void IBRepartiNewRecord(ds::DataSet& d);
  void IBRepOpNewRecord(ds::DataSet& d);
  void IBDSOperatoriNewRecord(ds::DataSet& d);
  void IBTIPI_CARTNewRecord(ds::DataSet& d);
  bool IBStudiSettoreFilterRecord(ds::DataSet& d);
  // The next free two-character code after the last of listSigle; empty (told)
  // when none is left up to "ZZ".
  QString NuovaSigla(const QString& firstLetter);
  static QString NuovaSiglaDa(const QStringList& used, const QString& firstLetter);


  // --- money: payments, invoices and their numbering, due dates, deposits, operator fees,
  //     folder totals. The gateway TMoney (money/Money.h) owns them; the names below
  //     forward to it for the callers that use them. New code takes Money().
  TMoney& Money() { return *FMoney; }
private:
  std::unique_ptr<TAgendaGateway> FAgenda = std::make_unique<TAgendaGateway>(*this);
  // --- TMoneyContext: the money gateway's view of the data module (DMCltMoneyContext.cpp)
  int PatientFileCount() const override;
  db::Database* PatientFile(int index) override;
  db::Database* PatientDatabase() override { return IBDatabasePaz; }
  std::array<ds::DataSet*, 32>& PatientFileSets() override { return PatientFileDatasets; }
  ds::SqlDataSet* PatientRow() override { return IBAn; }
  ds::SqlDataSet* Folder() override { return IBCart; }
  ds::SqlDataSet* ChartRows() override { return IBClin; }
  ds::SqlDataSet* ChartSummary() override { return IBSClin; }
  ds::SqlDataSet* Quotes() override { return IBContabPrev; }
  ds::SqlDataSet* QuoteLines() override { return IBDetPrev; }
  ds::SqlDataSet* StoredDocuments() override { return IBDoc; }
  TPrezziStruct& Prices() override { return ps; }
  const Currency& QuoteTotal() const override { return curPrev; }
  bool LoadingData() const override { return IsLoadingData; }
  bool MergedFolders() const override { return IsUnione; }
  void RebuildChartList() override;
  db::Database* ConfigurationDatabase() override { return IBDatabaseConfig; }
  db::Transaction* ConfigurationTransaction() override { return IBTransactionConfig; }
  db::Database* PriceListDatabase() override { return IBDatabaseExtCod; }
  db::Transaction* PriceListTransaction() override { return IBTransactionExtCod; }
  ds::SqlDataSet* Headings() override { return IBIntestazioni; }
  ds::SqlDataSet* AccountSettings() override { return IBImpCont; }
  ds::SqlDataSet* ChartSettings() override { return IBIMP_CLIN; }
  ds::SqlDataSet* VatRates() override { return IBIva; }
  ds::SqlDataSet* PaymentKinds() override { return IBTipoPag; }
  ds::SqlDataSet* Agreements() override { return IBConv; }
  ds::SqlDataSet* SectorStudies() override { return IBStudiSettore; }
  ds::SqlDataSet* Accounts() override { return IBConti; }
  ds::SqlDataSet* MakeDataSet(const char* name, const QString& select, db::Database* database) override {
    return makeSql(name, select, database);
  }
  void SetReadOnlyFlag(bool on) override { FReadOnly = on; }
  bool SupplierSide() const override { return IsContabForn; }
  bool AccountsSection() const override { return IsContab; }
  bool WebArea() const override { return IsAreaWeb; }
  bool& PaymentFromInvoice() override { return IsModPagdaFattura; }
  ui::AlertWindowManager* DueDateAlerts() override { return dxAlertWindowManager1; }
  QString& PdfDocName() override { return pdfDocName; }
  std::unique_ptr<TMoney> FMoney = std::make_unique<TMoney>(*this);
public:
  ds::SqlDataSet*& IBContabPag = FMoney->IBContabPag;
  ds::SqlDataSet*& IBContabDep = FMoney->IBContabDep;
  ds::SqlDataSet*& IBContabFat = FMoney->IBContabFat;
  ds::SqlDataSet*& IBDetFat = FMoney->IBDetFat;
  ds::SqlDataSet*& IBContabScad = FMoney->IBContabScad;
  ds::SqlDataSet*& IBDetPag = FMoney->IBDetPag;
  ds::SqlDataSet*& IBDetPagCompensati = FMoney->IBDetPagCompensati;
  Currency curPrev;  // the quote total the quote editor computed last
  void WireTotali() { FMoney->WireTotali(); }
  void WireNumerazione() { FMoney->WireNumerazione(); }
  void RicalcoloTotali(bool chart = true, bool account = true) { FMoney->RicalcoloTotali(chart, account); }
  void RecalcChartTotals() { FMoney->RecalcChartTotals(); }
  void RecalcAccountTotals() { FMoney->RecalcAccountTotals(); }
  void RecalcDepositTotals() { FMoney->RecalcDepositTotals(); }
  void CaricaTotaliCartella() { FMoney->CaricaTotaliCartella(); }
  void UpdatePriceBar() { FMoney->UpdatePriceBar(); }
  void UpdateMoneyCommands() { FMoney->UpdateMoneyCommands(); }
  void NuovoNumeroFatt(const QString& siglaIntest, ds::DataSet* Dataset) { FMoney->NuovoNumeroFatt(siglaIntest, Dataset); }
  void AnnullaNuovoNumeroFatt(ds::DataSet* Dataset, const QString& siglaIntest, bool showmsg, int num,
                              const QString& curIntestDescr = QString()) {
    FMoney->AnnullaNuovoNumeroFatt(Dataset, siglaIntest, showmsg, num, curIntestDescr);
  }
  void ResetNumeroFatt(const QString& siglaIntest, int num) { FMoney->ResetNumeroFatt(siglaIntest, num); }
  QString NumeroFattMancante(const QString& sigla) { return FMoney->NumeroFattMancante(sigla); }
  bool IntestazioneEsiste(const QString& sigla) { return FMoney->IntestazioneEsiste(sigla); }
  void ActionPagNewExecute(int tag = 0) { FMoney->ActionPagNewExecute(tag); }
  void ActionPagModExecute(int tag = 0) { FMoney->ActionPagModExecute(tag); }
  void ActionPagDelExecute(int tag = 0) { FMoney->ActionPagDelExecute(tag); }
  void ActionFatNewExecute(int kind = 0) { FMoney->ActionFatNewExecute(kind); }
  void ActionFatturaPagamentoExecute() { FMoney->ActionFatturaPagamentoExecute(); }
  bool EditInvoice(int copyfromid) { return FMoney->EditInvoice(copyfromid); }
  void ActionPagaFatturaImmediataExecute() { FMoney->ActionPagaFatturaImmediataExecute(); }
  void ActionPagaFatturaParziale(Currency amount) { FMoney->ActionPagaFatturaParziale(amount); }
  QList<int> RowsOfInvoice(ds::SqlDataSet* rows, ds::DataSet& invoice) { return FMoney->RowsOfInvoice(rows, invoice); }
  bool EditDueDate(bool withNewButton) { return FMoney->EditDueDate(withNewButton); }
  void ActionScadNewExecute() { FMoney->ActionScadNewExecute(); }
  void ActionScadFatExecute() { FMoney->ActionScadFatExecute(); }
  void ActionScadenzaParziale(bool isEnte, Currency amount) { FMoney->ActionScadenzaParziale(isEnte, amount); }
  bool MemorizzaScadenze(ds::DataSet& Dataset, bool cli_scad) { return FMoney->MemorizzaScadenze(Dataset, cli_scad); }
  void ActionDepositoDaNotaCredito(Currency amount) { FMoney->ActionDepositoDaNotaCredito(amount); }
  bool EditDeposit(Currency amount) { return FMoney->EditDepositRow(amount); }
  static QDate ScadenzaRA(const QDate& paymentDate) { return TMoney::ScadenzaRA(paymentDate); }
  void RegistraScadenzaRA() { FMoney->RegistraScadenzaRA(); }
  void ActionStornoOpExecute() { FMoney->ActionStornoOpExecute(); }
  // An account the payment split needs ("RBolli"), made on first use.
  void EnsureAccount(const QString& sigla, const QString& tipo, const QString& descrizione, const QString& escluso) {
    FMoney->EnsureConto(sigla, tipo, descrizione, escluso);
  }
  // The logged operator may not touch movements dated before today.
  bool NoContOld() { return FMoney->NoContOld(); }
  // (end of money)

  // --- accounting folder window (DMCltContab.cpp)
  void WireContab();                       // binds ActionCartellaContabile
  void ActionCartellaContabileExecute();   // opens or brings forward TMainContabFrm
  // Runs an invokable method of the open accounting window (CalcolaSaldoTot,
  // SetReadOnly); nothing while none is open.
  void ContabWindowCall(const char* method) override;

  // (end of accounting folder window)
  // --- new-treatment dialog (DMCltNuovaTerapia.cpp; the dialog is main/chart/forms/TherapyForms.*)
  // The operator of the patient's most recently done row of that code (DATAFATTO last
  // first); empty when none or when no patient is loaded.
  QString UltimoOperatorePrestazione(const QString& code);
  // (end of the new-treatment dialog)

signals:
  // The start-up continuation has run to its end (or stopped early: completed false).
  void StartupFinished(bool completed);

private:
  bool FReadOnly = true;
  QString FPrezzario;
  std::unique_ptr<TRecOp> FRecOpStore;  // made by the constructor: the header needs no RecOp.h
  TRecOp& FRecOp = *FRecOpStore;
  bool IsOperating = false, IsAgendaSql = false;
  TThreadedTimer* ThreadedTimer1 = nullptr;

  ds::SqlDataSet* makeSql(const char* name, const QString& select, db::Database* database);
  ds::MemDataSet* makeMem(const char* name);
  void fillGroups();
  QHash<QString, QObject*> m_components;
  QHash<QString, QAction*> m_actions;
  void WireCommands();  // the concerns' commands, the information window, the closing and layout commands
  QPointer<TConfigGdbThread> FConfigThread;
  bool FStartupCompleted = false;
  int FStartModule = -1;
  bool FTerminateRequested = false;
  bool FDestroying = false;
  bool FFirstStartAllowed = false;
  bool FOperatorCommandsBound = false;
  bool FReportCommandsBound = false, FStampeReady = false;  // report commands bound, IBStampe set up
  bool FPatientCommandsBound = false;
  void SetPatientControlsEnabled(bool enabled) { FPatient->SetPatientControlsEnabled(enabled); }
  QHash<QString, QVariant> FCategoryIcons;  // CATEGORY_AN: SIGLA -> ICONA
  // folders: the registered dental-chart control and the image store's client
  IDentalChart* FDentalChart = nullptr;
  std::shared_ptr<net::FtpClient> FFtpStore;
  TFtpThread* FFtpThread = nullptr;  // the tracked transfer thread
  QList<QPair<QString, bool>> FDocFilesToRemove;  // noted by IBDocBeforeDelete: stored path, signed
  bool FStoredFilesBound = false;
  bool FFolderCommandsBound = false;
  void BindFolderCommands();
  // (end of folders' private state)

public:
  // --- digital signatures and the signature device (signature/: the gateway TSignature)
  TSignature& Firma() { return *FFirma; }
  TQuorDevice& QuorDevice() { return *FQuorDevice; }  // the program's one device object
  // libQSFirmaDigitale.so, opened once on first use: 1, or -1 when it cannot be (told once).
  int LoadSignatureLibrary();
  // Signs and archives a stored file (alias and FTP forms); tipo: the document kind.
  bool dofirmafile(const QString& ffile, const QString& tipo, QObject* Label1 = nullptr);
  bool dofirmafileSolo(const QString& ffile);  // signs without archiving
  // The SHA-256 digest of a stored file as text; null when there is none.
  void FileHashSha256(const QString& path, QVariant& value);
  bool dofirmafiledaIdDoc(int iddoc, int idxdb, int Codice_Cliente, int idtipo, ds::SqlDataSet* ds,
                          ds::SqlDataSet* dsdocupdate);
  // The signature picture of an operator (empty: the logged one); false when none.
  bool CaricaFirmaMedico(QImage& image, const QString& strop);
  void ActionFirmaIBDocExecute();

private:
  std::unique_ptr<TQuorDevice> FQuorDevice;
  std::unique_ptr<TSignature> FFirma;

public:
};

// Another workstation holds the patient being loaded (also called
// PatientInUseElsewhere: one flag). Cleared by the search and by closing.
extern bool PatientHeldElsewhere;
// The health card read last (empty fiscal code: none since the last registry dialog).
extern Pazdata LastCardData;

// The one data module of the program.
extern TDMClt* DMClt;

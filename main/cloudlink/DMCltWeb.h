#pragma once
// TDMCltWeb: the main program's link to the practice's cloud service and to the
// health-expense relay. One instance (DMCltWeb), made by the main data module at its
// first settings load and registered as CloudLink() while it lives.
//
// State lives here; methods are spread by concern:
//   DMCltWebModule.cpp   library binding, InviaLog, IdWebFromBadge, settings, wrappers
//   DMCltWebHandover.cpp the hand-overs to the cloud queue and their end handlers
//   DMCltWebTS.cpp       the single health-expense send and its wrappers
//   DMCltWebActions.cpp  the cloud actions, the counter, the messages window, the bars
//   CloudLinkUtils.cpp   text utilities (RandomDigitsAndLetters, CurrencyToDotText ...)
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "CloudLink.h"
#include "Json.h"
#include "RecordStudio.h"

class TDMClt;
class TNotificheLMDlg;
class QAction;
class QAbstractItemDelegate;
class QColor;
class QVariant;
class QThread;
class IWebClientCreaLog;
class ISistemaTS;
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

// One open patient data file as a thread reaches it: on a connection of its own.
struct TCloudFile {
  QString name;
  QStringList params;
  int dialect = 1;
};

class TDMCltWeb : public QObject, public ICloudLink {
  Q_OBJECT
public:
  explicit TDMCltWeb(TDMClt& dm, QObject* parent = nullptr);  // DataModuleCreate
  ~TDMCltWeb() override;                                      // DataModuleDestroy

  TDMClt& DM;

  // --- datasets (patient-file ones follow the current patient file)
  ds::SqlDataSet *PAZWEBACCOUNT, *CARTWEBACCOUNT, *IBWEBACCOUNT, *IBRegModDig, *IBSQLMsgCount, *IBSQLNomeLasMsg;
  // --- actions: ActionList1 (16-pixel images), ActionList2 (32-pixel images); DMCltWebActions.cpp
  QAction *ActionPazAbilitato, *ActionAnDel, *ActionCart, *ActionCartNote, *ActionCartDel, *ActionDoc, *ActionDocDel,
      *ActionDocBut, *ActionPag, *ActionPagDel, *ActionImg, *ActionImgDel, *ActionMess, *ActionMessNew, *ActionConfig,
      *ActionMostraCuranimbus, *ActionPnl1, *ActionPnl2, *ActionStPers;
  QAction *ActionPazAbilitato32, *ActionMess32, *ActionMessNew32, *ActionMostraCuranimbus32;
  std::vector<QAction*> ActionList1, ActionList2;
  QAction* CloudAction(const QString& name) const override;
  QAbstractItemDelegate* CloudCellDelegate(QObject* parent) const override;
  // The update handlers of every action, run after the rows they follow changed.
  void UpdateActions();
  void ScheduleUpdateActions(bool rereadAccounts = false);
  void ActionPazAbilitatoExecute();
  void ActionAnDelExecute();
  void ActionCartExecute();
  void ActionCartDelExecute();
  void ActionDocExecute();
  void ActionDocDelExecute();
  void ActionImgExecute();
  void ActionImgDelExecute();
  void ActionPagExecute();
  void ActionPagDelExecute();
  void ActionMessExecute();
  void ActionMessNewExecute();
  void ActionConfigExecute();
  void ActionMostraCuranimbusExecute();
  void ActionPnlExecute();
  void ActionStPersExecute();
  void PatientRegistrationDone();
  // Server check; with rowCheck, also the row's: a row on the cloud needs a pinged host
  // with send type 0. False (the user told) when the action must stop.
  bool ServerCheck(bool rowCheck, bool rowOnCloud, bool documents);
  void VerificaNotifiche() override;
  void OnNotify(QObject* sender);
  void ChiudiConversazione() override;
  static void PAZWEBACCOUNTBeforeClose();
  void SyncImageViews();
  // The messages window while it is shown ("Nuovi messaggi").
  TNotificheLMDlg* NotificheWindow() const;
  // Puts the 32-pixel actions on the main window's two cloud bars (once each).
  void FillCloudBars();

  // --- fields
  bool serverPinged = false;
  bool Fconversation = false;
  int web_tipoinvio = 0;
  bool inviapag = false;
  json::Object strSped;
  int id_compilazione = 0;
  bool isscrivilogcartella() const { return Fisscrivilogcartella; }
  bool Felaboralog = false;

  // --- the cloud library (module-wide: 0 not tried, -1 failed for the run, 1 bound)
  static int LoadWebClientLibrary();
  static IWebClientCreaLog* WebClient();  // a fresh operations object; nullptr without library
  // Every queued change reaches the library here, under CloudCallLock. `files`: the open
  // patient files as the caller saw them (a thread never touches the data module's
  // connections); none given: those of the data module (main thread only).
  virtual void InviaLog(int op, json::Object str, const std::vector<TCloudFile>* files = nullptr);
  // Cloud id of the patient with that badge, searched over the open patient files in
  // order, each on a connection of the caller's own; empty when none has it.
  static QString IdWebFromBadge(const QString& badge, const std::vector<TCloudFile>& files);
  QString IdWebFromBadge(const QString& badge);
  std::vector<TCloudFile> OpenFiles() const;
  void ElaboraLogCartella();
  bool VerificaServer(bool libraryOnly);
  json::Object GetDatiStudio(json::Object str);
  json::Object SalvaOpzioni(json::Object obj);
  // The library shows its own windows for these three (virtual: tests answer them).
  virtual json::Object RecuperaLogin();
  virtual json::Object CancellaLogin();
  virtual json::Object DialogoRegistraStudio();
  json::Object CambiaUrl();

  // --- settings
  void LeggiimpostazioniCloud() override;

  // --- hand-overs (ICloudLink)
  void AggiornaAn(int deleted) override;
  void DeleteAn(const QString& idWebPaz) override;
  void AggiornaApp(const QString& strapp) override;
  void AggiornaCartella(bool deleted, const QString& descrizioneDett, const QString& descrizione,
                        bool controllaIdWeb, bool force) override;
  void AggiornaDoc(ds::DataSet& dsDoc, int deleted, const QString& pathDoc, bool forceAgg) override;
  void AggiornaPag(ds::DataSet& dsPag, int deleted, bool forceAgg) override;
  void AggiornaRich(ds::DataSet& dsRich, int deleted, bool forceAgg) override;
  QJsonObject RegistraDaModDig(int codCliente, ds::DataSet& anagrafica, const QString& user,
                               const QString& password) override;
  json::Object RegistraDaModDigJson(int codCliente, ds::DataSet& dban, const QString& usr, const QString& pwd);
  bool MostraRecuperoNotifiche() const override;
  void Setisscrivilogcartella(bool value) override;
  void SpedisciCartellaLog() override;
  // End handlers (main thread).
  void FolderUploadTerminate();
  void RefreshFolderAfterUpload();
  void DocumentUploadTerminate();
  void PaymentUploadTerminate();
  void RecallUploadTerminate();
  void NotifyAgendaRefresh();
  // Runs the message loop until every hand-over thread has ended and its end handler run.
  void WaitForHandovers();
  int RunningHandovers() const { return int(FThreads.size()); }

  // --- health-expense relay
  static int LoadSistemaTSLibrary();
  static ISistemaTS* SistemaTS();  // nullptr without library
  json::Object InserisciSpesaSincrono(ds::DataSet& dataset, QString operazione);
  bool EsitoInvio(const QString& protocollo, const QString& intestazione, QString& result) override;
  QString DescrizioneServizioTS() override;
  bool InserisciSpesaSincrono(ds::DataSet& invoice, const QString& tipo, QString& result) override;
  void EsitoInvio(const QString& prot, const QString& intest);
  bool VerificaCredenzialiTS(const json::Object& strAccount);
  json::Object GetDatiTS(const json::Object& str);
  json::Object SalvaDatiTS(const json::Object& str);
  json::Object RecuperaLoginTS();
  json::Object CancellaLoginTS(const json::Object& obj);
  // The practice's sign-up on the relay portal ("Registrazione Utente", modal): the
  // account object on OK, else empty.
  json::Object DialogoRegistraStudioTS();

  // --- the practice's cloud account as the settings dialog's cloud page reads and
  //     writes it (main/settings/PageCloud.cpp); kept for the whole run
  TRecordStudio RecStudio;

private:
  void MakeCloudActions();
  QPointer<TNotificheLMDlg> FNotificheLMDlg;
  bool FUpdatePending = false;
  bool FRereadAccounts = false;
  bool Fisscrivilogcartella = false;
  QSet<QThread*> FThreads;
  int FDocumentsPending = 0;  // document hand-overs holding DocumentUploadLock
  // The patient-file datasets bound to the current patient file and reread.
  void RefreshPazWebAccount();
  void RefreshCartWebAccount();
  QString PazIdWeb() const;   // PAZWEBACCOUNT.ID_WEB, empty when closed or none
  bool PazNotOnCloud() const;  // PAZWEBACCOUNT open and no ID_WEB
  QString DbPath() const;
  QChar Switch(int position) const;  // of strSincroWeb; past the end: '1'
  // Starts the thread that hands `str` to InviaLog(op); `onEnd` runs on the main thread
  // afterwards unless the module is gone.
  void Handover(int op, json::Object str, void (TDMCltWeb::*onEnd)(), std::vector<TCloudFile> files = {});
  void ReopenKeeping(ds::SqlDataSet* d);
  json::Object AccountOf(const QString& sigla, json::Object* sistemats);
};

// The fill of a grid's cloud-state cell: invalid (default drawing) for null, red for
// "1", the cloud's blue for a cloud id.
QColor CloudCellColour(const QVariant& value);

// The address of the cloud's test practice, printed on the sample registration report.
inline constexpr const char* kCloudTestPracticeAddress = "https://test.curanimbus.it/studio_test";

// Registers the factory through which the data module makes DMCltWeb.
void RegisterCloudLink();

// Opening the configuration database and the start-up continuation that runs
// on the main thread once the configuration thread has ended.
#include "DMCltEmail.h"
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QJsonObject>
#include <QLibrary>
#include <QTimer>
#include <QWidget>

#include "Commands.h"
#include "Alias.h"
#include "AlertWindow.h"
#include "Splash.h"
#include "SplashHttp.h"
#include "ConfigFirstStart.h"
#include "ConfigUpgrade.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "programs/RestServerLibrary.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "DMMain.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "Ipc.h"
#include "MemDataSet.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

// Opens the configuration database on a thread and carries start-up through to the first window.
// ApriDatabaseConfig reads the ini file, readies the connection and starts the thread; when that
// ends, ContinueStartup loads settings, finds the workstation, settles who works, opens the
// patient archives and reports through StartupFinished. The order matters, since later steps read
// datasets and flags that earlier ones set. The sequence can run again when the configuration is
// reopened, so objects such as the event listener and the cloud link are reused.
std::function<void()> TDMClt::ApplicationTerminate;
// Zero means there is no window to tell; step 18 of ContinueStartup then sends nothing.
quint64 TDMClt::MainWindowHandle = 0;

namespace {


// A null pointer, a closed dataset and a missing column all give an empty string, so callers can
// read optional settings without testing first.
QString text(ds::DataSet* d, const char* column) {
  if (!d || !d->active()) return {};
  ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}

// Text that is empty or not a whole number gives 0, so a missing setting and a stored 0 look alike
// to the callers.
int integer(ds::DataSet* d, const char* column) { return text(d, column).toInt(); }

void startupLog(const QString& line) { qInfo().noquote() << "Avvio:" << line; }

}  // namespace

void TDMClt::terminateApplication() {
  // Set before the quit is asked for. The request may return at once, and the fallback is queued
  // to the event loop, so a caller that must stop has to return by itself.
  FTerminateRequested = true;
  if (ApplicationTerminate)
    ApplicationTerminate();
  else if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

int TDMClt::ConfigSchemaVersion() const { return dbcheck::ConfigCurrentVersion; }

// With onlyStartThread the ini file is not read and the connection is not reset: the thread starts
// with what the last full call left, FFirstStartAllowed included. NotOpenDataset skips
// SetupConfigDatabase. The call returns while the thread is still working, so what depends on the
// open database belongs in ContinueStartup.
void TDMClt::ApriDatabaseConfig(bool NotOpenDataset, bool onlyStartThread) {
  if (!onlyStartThread) {
    const auto ini = OpenConfigIni();
    // Stored inverted: a missing or true value in the ini file gives false here.
    AlwaysDBClosed = !ini->ReadBool("CloseDatabase", "Always", true);
    // This exit comes before the thread is made, so ContinueStartup does not follow and
    // StartupFinished is not emitted for this call.
    if (ini->ReadInteger("NotOpen", "Config", 0) == 1) {
      CloseSplashWindow();
      ui::showMessage(LoadLocalizedString(45070));
      startupLog("database di configurazione non aperto ([NotOpen] Config=1)");
      return;
    }
    IBDSOperatoriClin->close();
    const QString first =
        "select * from OPERATORI where (OP_NO_CLINICO = 0 or OP_NO_CLINICO is null)  and disattivo<>'1'";
    // Values 1, 2 and 3 add a sort to the common select; 0, the default, and other values leave
    // the rows unsorted.
    switch (ini->ReadInteger("ordine operatori", "ordine", 0)) {
      case 1: IBDSOperatoriClin->setSelectSQL(first + "\norder by sigla"); break;
      case 2: IBDSOperatoriClin->setSelectSQL(first + "\norder by descrizione"); break;
      case 3: IBDSOperatoriClin->setSelectSQL(first + "\norder by index_vis"); break;
      default: IBDSOperatoriClin->setSelectSQL(first); break;
    }
    // When the configuration is reopened, the order is datasets, transaction, connection: the
    // datasets on this database are closed first, open work is committed, and then the attachment
    // is dropped.
    if (IBDatabaseConfig->connected()) {
      // The statements of the datasets go with the attachment.
      for (QObject* c : m_components)
        if (auto* d = qobject_cast<ds::SqlDataSet*>(c); d && d->database() == IBDatabaseConfig) d->close();
      if (IBTransactionConfig->inTransaction()) IBTransactionConfig->commit();
      IBDatabaseConfig->close();
    }
    IsAgendaSql = false;
    if (!NotOpenDataset) SetupConfigDatabase(*IBDatabaseConfig);
    // True when the ini file names no host, does not ask for localhost, and has File missing or
    // equal to CONFIG.GDB in whatever case. With File=config.gdb and no host it is true; with
    // another file name it is false.
    FFirstStartAllowed = ini->ReadString("Database", "host").trimmed().isEmpty() &&
                         !ini->ReadBool("Database", "uselocalhost", false) &&
                         ini->ReadString("Database", "File", "CONFIG.GDB").trimmed().compare(
                             QLatin1String("CONFIG.GDB"), Qt::CaseInsensitive) == 0;
  }
  FStartupCompleted = false;
  auto* thread = new TConfigGdbThread(*this);
  // First start: only the embedded default is made when missing; a missing file
  // named elsewhere is an error to report, never replaced by an empty database.
  if (FFirstStartAllowed) thread->Prepare = [] { dbcheck::EnsureConfigDatabase(); };
  // The handler and FConfigThread are both set before Start, so a thread that ends quickly still
  // finds its continuation in place.
  thread->OnTerminate = [this](TExceptThread* t) { ContinueStartup(t); };
  FConfigThread = thread;
  thread->Start();
}

void TDMClt::ContinueStartup(TExceptThread* /*sender*/) {
  FConfigThread = nullptr;
  // During destruction nothing more is touched, and StartupFinished is not emitted either.
  if (FDestroying) return;
  // 1. the thread has told why when the database is not open
  if (!IBDatabaseConfig->connected()) {
    startupLog("database di configurazione non disponibile");
    emit StartupFinished(false);
    return;
  }
  // 2.
  const auto ini = OpenConfigIni();
  FatturazioneNoAnno = ini->ReadBool("Fatturazione", "NoAnno", false);
  IsLaboratorio = false;
  const bool notOpenGdb = ini->ReadInteger("NotOpen", "Gdb", 0) == 1;
  nodontoiatria = ini->ReadBool("moduli", "nodontoiatria", false);
  medicinagenerale = ini->ReadBool("moduli", "medicinagenerale", false);
  IdFTP1.passive = ini->ReadBool("Ftp", "Passive", true);
  // A failure here is logged and start-up goes on: the cache folder is not a condition for
  // working.
  try {
    ConnettiServerFtp(nullptr, nullptr);  // the cache folder of the image store
  } catch (const std::exception& e) {
    startupLog(QStringLiteral("cartella cache ftp: %1").arg(QString::fromUtf8(e.what())));
  }
  // 3.
  if (notOpenGdb) {
    // The configuration database stays open at this exit, but the pass ends as not completed and
    // no patient archive is opened by it.
    CloseSplashWindow();
    ui::showMessage(LoadLocalizedString(45071));
    startupLog("archivi pazienti non aperti ([NotOpen] Gdb=1)");
    emit StartupFinished(false);
    return;
  }
  // 4.
  IBStampe->open();
  LoadGeneralSettings();
  try {
    // Created and connected once; a later pass keeps the same listener, so one event does not
    // reach the handler twice.
    if (!IBEventsReload) {
      IBEventsReload = new db::EventListener(IBDatabaseConfig, this);
      IBEventsReload->setObjectName(QStringLiteral("IBEventsReload"));
      connect(IBEventsReload, &db::EventListener::eventAlert, this, [this](const QString& name, int) {
        // Errors are shown here because an exception must not leave a slot called from Qt's event
        // loop.
        try {
          IBEventsReloadEventAlert(name);
        } catch (const std::exception& e) {
          ui::error(ds::errorText(e));
        }
      });
    }
    if (!IBEventsReload->registered())
      IBEventsReload->registerEvents({QStringLiteral("clientclose"), QStringLiteral("file_changed"),
                                      QStringLiteral("newmsg")});
  } catch (const db::Error& e) {
    // Without the events the program works; other workstations just cannot reach it.
    startupLog("eventi del database non registrati: " + e.message());
  }
  CaricaIconeAn();
  CaricaIcone();
  // 5.
  RestartLocalHttpServer();
  // 6. this workstation
  IBPost->open();
  // The computer name is matched without regard to case. When it is unknown, PostazioneSigla stays
  // empty but the cursor goes to the first workstation, whose SIGLA then goes into LockIdentifier
  // below.
  const bool postazione = IBPost->locate("NETBIOSNAME", GetComputerNameText(), ds::LocateCaseInsensitive);
  PostazioneSigla = postazione ? text(IBPost, "SIGLA") : QString();
  if (!postazione) IBPost->first();
  // 7.
  if (medicinagenerale) {
    Action(cmd::ActionContCostiClinica)->setVisible(false);
    IBModuliDef->onFilterRecord = [](ds::DataSet& d) { return d.fieldByName("MODULO").asInteger() == 4; };
    IBModuliDef->setFiltered(true);
    IBTIPI_CART->onFilterRecord = [](ds::DataSet& d) { return d.fieldByName("MODULO").asInteger() == 4; };
    IBTIPI_CART->setFiltered(true);
  }
  // 8. built from its parts at every pass, so it stays the same through the run
  LockIdentifier = MakeLockIdentifier(IBPost->isEmpty() ? QString() : text(IBPost, "SIGLA"));
  // 9. a promotion window still open from an earlier pass (the configuration
  // reopened by the settings or a resume) is closed before anybody logs in
  WaitForCloudAdvert();
  // The wait above runs a local event loop, in which the destruction of the data module may have
  // begun.
  if (FDestroying) return;
  // 10.
  FRecOp.FOPAv = integer(IBIMP_CLIN, "POST_OP_FISSO") == 1;
  Action(cmd::ActionLoginOp)->setVisible(OPAv());
  Action(cmd::ActionLogoffOp)->setVisible(OPAv());
  // 11. program password
  if (!CanOpenSection(0)) {
    for (QObject* c : m_components)
      if (auto* d = qobject_cast<ds::SqlDataSet*>(c); d && d->database() == IBDatabaseConfig) d->close();
    IBDatabaseConfig->close();
    startupLog("password del programma rifiutata");
    terminateApplication();
    emit StartupFinished(false);
    return;
  }
  // 12. who works
  if (OPAv()) {
    if (!LoginOperator()) terminateApplication();  // the steps below still run
  } else {
    IBOpLogged->close();
    // Without operator login the main operator from the settings is used, or else the operator on
    // the current row. IBOpLogged is closed first so that it opens again with the new parameter.
    QString sigla = text(IBIMP_CLIN, "OP_PRINC");
    if (sigla.isEmpty() && IBDSOperatori->active() && !IBDSOperatori->isEmpty()) sigla = text(IBDSOperatori, "SIGLA");
    IBOpLogged->setParam("Sigla", sigla);
    IBOpLogged->open();
  }
  // 13. data files of the view
  OpenArchiveList(FRecOp.State.contains(TOpState::file_pers) ? FRecOp.Sigla : QStringLiteral("0"));
  // 14.
  Alias->SetAlias();
  ConfigureMenus(true);
  Action(cmd::ActionVaiA)->setEnabled(true);
  // 15. start window
  {
    // The first match wins: general medicine opens 8, nodontoiatria opens 9, then comes the user's
    // GoTo value, and last the ini file's open, which is 1 when absent.
    settings::UserRegistry r;
    if (medicinagenerale)
      OpenStartModule(8);
    else if (nodontoiatria)
      OpenStartModule(9);
    else if (r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon"), false) &&
             r.ValueExists(QStringLiteral("GoTo")))
      OpenStartModule(r.ReadInteger(QStringLiteral("GoTo")));
    else
      OpenStartModule(ini->ReadInteger("moduli", "open", 1));
  }
  // 16.
  if (FTimerRic) FTimerRic->start();
  // 17.
  CloseSplashWindow();
  // 18.
  if (MainWindowHandle) ipc::SendMessage(MainWindowHandle, MsgAvvioCompletato);
  // 19.
  if ((OPAv() && FRecOp.State.contains(TOpState::admin)) || !OPAv()) ShowCloudAdvert();
  // 20.
  IsFirmaModuli = true;
  // IsFirmaModuli stays true when there is no row, when STRUCT_1 is blank or when reading throws.
  // Text that is present decides by itself: {"FirmaDoc":true} gives true, while {} or text that is
  // not valid JSON gives false, since the missing keys read as false.
  try {
    IBModulDig->close();
    IBModulDig->open();
    const QByteArray json = IBModulDig->isEmpty() ? QByteArray() : IBModulDig->fieldByName("STRUCT_1").asBytes();
    if (!json.trimmed().isEmpty()) {
      const QJsonObject o = QJsonDocument::fromJson(json).object();
      IsFirmaModuli = o.value("FirmaDoc").toBool() || o.value("FirmaAnmnesi").toBool();
    }
  } catch (const std::exception& e) {
    startupLog(QStringLiteral("impostazioni di firma non lette: ") + QString::fromUtf8(e.what()));
  }
  // Raised before the signal, so whoever handles StartupFinished already sees the flag set.
  FStartupCompleted = true;
  startupLog(QStringLiteral("completato: %1 archivi pazienti, postazione \"%2\"")
                 .arg(listDB.size())
                 .arg(text(IBPost, "SIGLA")));
  emit StartupFinished(true);
}

void TDMClt::LoadGeneralSettings() {
  IsAreaWeb = false;
  IsWebEnabled = false;
  // The two web flags above are reset even when there is no connection; the remaining settings
  // need the database.
  if (!IBDatabaseConfig->connected()) return;
  // 2.
  CreateCloudLink();
  // CreateCloudLink has to come first, because this call already goes through the link.
  CloudLink().VerificaNotifiche();
  CreateEmail(*this);
  // 3. colours of operators and treatment types
  listColoriOp.clear();
  listColoriTip.clear();
  auto colours = [](ds::DataSet* d, QStringList& out) {
    if (!d->active()) return;
    // Each row becomes a name=value line: SIGLA AB with COLORE 255 gives AB=255, and an empty
    // colour gives AB=0. The cursor ends on the first row.
    for (d->first(); !d->eof(); d->next()) out << text(d, "SIGLA") + '=' + QString::number(integer(d, "COLORE"));
    d->first();
  };
  colours(IBDSOperatori, listColoriOp);
  colours(IBDSTipologie, listColoriTip);
  // 4.
  heightcxClin = ReadSetupInt(QStringLiteral("Setup"), QStringLiteral("heightcxClin"), 19);
  // 5.
  Action(cmd::ActionImpostazioni)->setVisible(integer(IBIMP_CLIN, "MO_MENU_CONFIG") == 0);
  // Called after the visibility of ActionImpostazioni is set, because without operator login that
  // is the value it copies.
  SetAdminActionsVisible();
  // 6.
  const bool hideFile = integer(IBIMP_CLIN, "NO_MENUAPRI") != 0;
  for (const char* a : {"ActionFileApri", "ActionFileApriSemplice", "ActionFileBreve", "ActionFileNuovo",
                        "ActionFileCentralizzati", "ActionFilePassword"})
    Action(QString::fromLatin1(a))->setVisible(!hideFile);
  // 7.
  FRecOp.FOPAv = integer(IBIMP_CLIN, "POST_OP_FISSO") == 1;
  IsFullLock = integer(IBIMP_CLIN, "LOCK_FULL") == 1;
  // 8.
  IBImmagini->close();
  // A value of "0" limits the pictures to the current folder, so the query then needs
  // Numero_Cartella as well; other values, an empty one included, list the whole patient. The
  // dataset is closed before its statement changes.
  if (text(IB_IMPIMG, "SEPARATE_IMAGE") == QLatin1String("0"))
    IBImmagini->setSelectSQL("select * from IMMAGINI where (Codice_Cliente = :Codice_Cliente) and (Numero_Cartella = "
                             ":Numero_Cartella) order by data desc,autoid");
  else
    IBImmagini->setSelectSQL("select * from IMMAGINI where Codice_Cliente = :Codice_Cliente order by data desc,autoid");
  // 9.
  ImpostaServerFtp();
  Action(cmd::ActionTracelon)->setVisible(false);
  // 10.
  const int note = integer(IBIMP_CLIN, "TIMER_NOTE") * 1000;
  // TIMER_NOTE is multiplied by 1000 with a floor of 7000: 12 gives 12000, while 5 or a missing
  // value gives 7000.
  AlertDisplayTime = note > 7000 ? note : 7000;
  dxAlertWindowManager1->SetDisplayTime(AlertDisplayTime);
}

void TDMClt::CreateCloudLink() {
  // An existing link reads its settings again instead of being replaced. On the first call the
  // factory makes it, and with no factory set DMCltWeb stays null.
  if (DMCltWeb) {
    CloudLink().LeggiimpostazioniCloud();
    return;
  }
  if (CloudLinkFactory) DMCltWeb = CloudLinkFactory(*this);
}

void TDMClt::SetAdminActionsVisible() {
  // With operators the noConfig state decides; without them these commands follow the settings
  // command.
  const bool value =
      OPAv() ? !FRecOp.State.contains(TOpState::noConfig) : Action(cmd::ActionImpostazioni)->isVisible();
  for (const char* a :
       {"ActionUtilUnisciFile", "ActionIntest", "ActionSfondiGraficiImp", "ActionUtilFormatoFile",
        "ActionStampeImpMemPdf", "ActionAnLettereImp", "ActionManut", "ActionFilePassword", "ActionClinImpPannReg",
        "ActionImpListinoPrefedefinito", "ActionCloudConfigura", "ActionDesign", "ActionStampeNuovoReport",
        "ActionStampaEsporta", "ActionStampaImport", "ActionStampaRenReport", "ActionStampeDelReport",
        "ActionImpDevWireless", "ActionLiveUpdate"})
    Action(QString::fromLatin1(a))->setVisible(value);
  Action(cmd::ActionAggiornaDaWeb)->setVisible(false);
}

void TDMClt::ShowCloudAdvert() {
  // None when the per-user value says so; never waits.
  ShowCloudAdvertWindow();
}

void TDMClt::WaitForCloudAdvert() {
  // The window is looked up afresh at each test, since it may be gone between two ticks; a null
  // pointer counts as closed.
  auto open = [] { return SplashHttpFrm() && SplashHttpFrm()->isVisible(); };
  if (!open()) return;
  // A local loop ends with the window, and also when the program quits meanwhile.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(50);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!open()) loop.quit();
  });
  poll.start();
  // Events go on being handled while this blocks, so members may have changed by the time it
  // returns.
  loop.exec();
}

void TDMClt::RestartLocalHttpServer() {
  try {
    settings::UserRegistry r;
    if (!r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\http"), false) ||
        !r.ReadBool(QStringLiteral("runlocalhttp"), false))
      return;
    TRestServerLibrary& server = TRestServerLibrary::Of(*this);
    // A result of zero or less ends the attempt, and StartServer is called below only when the
    // library gives a non-null entry.
    if (server.LoadRestServerLibrary() <= 0) return;
    if (auto start = reinterpret_cast<void (*)()>(server.Entry("StartServer"))) start();
  } catch (...) {
    // the tablets' server is optional
  }
}

void TDMClt::ImpostaServerFtp() {
  if (!IB_IMPIMG->active() && IBDatabaseConfig->connected()) IB_IMPIMG->open();
  // With no settings row, IdFTP1 keeps the values it had.
  if (!IB_IMPIMG->active() || IB_IMPIMG->isEmpty()) return;
  const QString host = text(IB_IMPIMG, "HOSTFTP");
  if (!host.isEmpty()) {
    IdFTP1.host = host;
    IdFTP1.user = text(IB_IMPIMG, "USERFTP");
    IdFTP1.password = secrets::Open(text(IB_IMPIMG, "PWDFTP"));
    const int port = integer(IB_IMPIMG, "PORTFTP");
    // An empty, zero or non-numeric port becomes 21, the standard FTP port.
    IdFTP1.port = port != 0 ? port : 21;
    return;
  }
  // Clears a host left by an earlier pass, so a removed setting does not stay in use. With no
  // host, a SAVETO of 3 is also rewritten to 1 in the database.
  IdFTP1.host.clear();
  if (text(IB_IMPIMG, "SAVETO") == QLatin1String("3")) {
    try {
      IB_IMPIMG->edit();
      IB_IMPIMG->fieldByName("SAVETO").setAsString(QStringLiteral("1"));
      IB_IMPIMG->post();
    } catch (...) {
      // The row leaves edit state before the error goes on to the caller.
      if (IB_IMPIMG->isEditing()) IB_IMPIMG->cancel();
      throw;
    }
  }
}

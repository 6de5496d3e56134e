// TDMCltWeb: creation and destruction, the cloud library's binding, the one
// dispatcher into its queue, the badge search, the settings and the account wrappers.
#include <QAction>
#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWidget>

#include "DMClt.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "DMCltFields.h"
#include "DMCltWeb.h"
#include "DMMain.h"
#include "LmError.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IWebClientCreaLog.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// Joins the patient record to its cloud account through CODICE_CLIENTE. A patient without a
// WEBACCOUNT row yields no row, so IdWebFromBadge treats an unknown badge and an unregistered
// patient alike.
const char* const kPazBadge2IdWeb =
    "SELECT  WEBACCOUNT.ID_WEB FROM  ANAGRAFICA, WEBACCOUNT\n"
    "WHERE  ANAGRAFICA.CODICE_CLIENTE=WEBACCOUNT.CODICE_CLIENTE\n"
    "and BADGE = :badge";

// The library's binding, module-wide: 0 not tried, -1 failed (final for the run), 1 bound.
QMutex g_libMutex;
// Read and written only under g_libMutex. The pointer below is set before the state becomes 1, so
// a caller that got 1 from LoadWebClientLibrary can use the pointer without the lock.
int g_libState = 0;
TGetWebClientCreaLog g_getWebClient = nullptr;

// False also when no application object exists. ShowOnMainThread then shows nothing, because it
// has no thread to hand the message to.
bool onMainThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

// Works without a main frame and with either bar missing, so the settings can be read before the
// window is built.
void hideCloudBars() {
  if (IMainFrame* f = MainFrame())
    for (QWidget* w : {f->CloudToolbar(), f->CloudPanel()})
      if (w) w->setVisible(false);
}

}  // namespace

// A message box shown on the main thread, whichever thread found the failure.
void ShowOnMainThread(const QString& text, const QString& caption) {
  if (onMainThread()) {
    ui::information(text, caption);
    return;
  }
  // The queued call returns at once and the box appears when the main event loop gets to it. The
  // lambda holds its own copies of both texts, since the caller's strings may be gone by then.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [text, caption] { ui::information(text, caption); }, Qt::QueuedConnection);
}

TDMCltWeb::TDMCltWeb(TDMClt& dm, QObject* parent) : QObject(parent), DM(dm) {
  setObjectName(QStringLiteral("DMCltWeb"));
  auto make = [this](const char* name, db::Database* d, db::Transaction* t, const QString& sql) {
    auto* s = new ds::SqlDataSet(d, t, this);
    s->setObjectName(QString::fromLatin1(name));
    s->setSelectSQL(sql);
    return s;
  };
  // Shared by PAZWEBACCOUNT and IBRegModDig. These sets and CARTWEBACCOUNT start with a null
  // database and transaction, unlike the settings sets below, which are bound to the configuration
  // connection from the start.
  const QString paz = QStringLiteral("select * from WEBACCOUNT where codice_cliente = :codice_cliente");
  PAZWEBACCOUNT = make("PAZWEBACCOUNT", nullptr, nullptr, paz);
  for (ds::SqlDataSet* s : {PAZWEBACCOUNT}) {
    s->setInsertSQL(QStringLiteral("insert into WEBACCOUNT (ID_WEB, CODICE_CLIENTE, STATO, USERNAME) values "
                                   "(:ID_WEB, :CODICE_CLIENTE, :STATO, :USERNAME)"));
    // CODICE_CLIENTE is the search key and is not among the columns written, so an edit cannot
    // move an account to another patient.
    s->setModifySQL(QStringLiteral("update WEBACCOUNT set ID_WEB = :ID_WEB, STATO = :STATO, USERNAME = :USERNAME "
                                   "where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
    s->setDeleteSQL(QStringLiteral("delete from WEBACCOUNT where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
  }
  CARTWEBACCOUNT = make("CARTWEBACCOUNT", nullptr, nullptr,
                        QStringLiteral("select ID_WEB from cartelle\nwhere codice_cliente = :codice_cliente\n"
                                       "and numero_cartella = :numero_cartella"));
  IBRegModDig = make("IBRegModDig", nullptr, nullptr, paz);
  db::Database* cfg = DM.IBDatabaseConfig;
  db::Transaction* cfgTr = DM.IBTransactionConfig;
  // This WEBACCOUNT is the table of the configuration database, with the practice's cloud
  // settings. It shares its name but not its columns with the patients' WEBACCOUNT used above, so
  // the statements of the two cannot be exchanged.
  IBWEBACCOUNT = make("IBWEBACCOUNT", cfg, cfgTr, QStringLiteral("select first 1 * from WEBACCOUNT"));
  IBWEBACCOUNT->setInsertSQL(QStringLiteral(
      "insert into WEBACCOUNT (ID, MSG_LAST_SYNCO, WEB_AG, WEB_SINCRONIZZA, WEB_TIME_SYNC, WEB_TIPOINVIO, "
      "WEBDATI_STUDIO) values (:ID, :MSG_LAST_SYNCO, :WEB_AG, :WEB_SINCRONIZZA, :WEB_TIME_SYNC, :WEB_TIPOINVIO, "
      ":WEBDATI_STUDIO)"));
  // The row is found by OLD_ID and not by ID because the statement can change ID itself.
  IBWEBACCOUNT->setModifySQL(QStringLiteral(
      "update WEBACCOUNT set ID = :ID, MSG_LAST_SYNCO = :MSG_LAST_SYNCO, WEB_AG = :WEB_AG, WEB_SINCRONIZZA = "
      ":WEB_SINCRONIZZA, WEB_TIME_SYNC = :WEB_TIME_SYNC, WEB_TIPOINVIO = :WEB_TIPOINVIO, WEBDATI_STUDIO = "
      ":WEBDATI_STUDIO where ID = :OLD_ID"));
  IBWEBACCOUNT->setDeleteSQL(QStringLiteral("delete from WEBACCOUNT where ID = :OLD_ID"));
  IBSQLMsgCount = make("IBSQLMsgCount", cfg, cfgTr, QStringLiteral("select count(*)  from WEBMSG"));
  // Descending DATA with "first 1" gives the most recent message only.
  IBSQLNomeLasMsg = make("IBSQLNomeLasMsg", cfg, cfgTr, QStringLiteral("select first 1 *  from WEBMSG order by DATA desc"));

  // Has to come before LeggiimpostazioniCloud, which uses ActionMess, ActionPnl1, ActionPnl2 and
  // both action lists without testing them.
  MakeCloudActions();

  // Published before the settings are read: a settings error must not leave the data
  // module talking to the stand-in.
  SetCloudLink(this);
  LeggiimpostazioniCloud();
}

// The order matters: worker threads finish first, the upload lock is released next, and only then
// may the last send run, as it needs CloudCallLock. The object stays published as the cloud link
// until all of that is done.
TDMCltWeb::~TDMCltWeb() {
  // Threads still handing over end first (their end handlers are not called any more).
  for (QThread* t : FThreads) {
    // There is no time limit, so closing takes as long as the slowest thread. Deleting a QThread
    // that is still running would bring the program down.
    t->wait();
    delete t;
  }
  FThreads.clear();
  // End handlers that will not run any more leave the lock they would have left.
  for (; FDocumentsPending > 0; --FDocumentsPending) DocumentUploadLock->unlock();
  if (web_tipoinvio == 0 && Felaboralog) {
    // An exception that left a destructor would end the program, so a failed last send is only
    // logged.
    try {
      ElaboraLogCartella();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Cloud: invio alla chiusura non riuscito: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  }
  // Withdraws the link only if it still points here. If another object has been published
  // meanwhile, that one stays.
  if (&CloudLink() == this) SetCloudLink(nullptr);
}

// --- the library

int TDMCltWeb::LoadWebClientLibrary() {
  {
    QMutexLocker lock(&g_libMutex);
    // One attempt is made per run. After a failure later callers get -1 at once, with no new log
    // line and no second message box.
    if (g_libState != 0) return g_libState;
    auto* lib = new QLibrary(settings::programFolder() + QStringLiteral("/lib") +
                             QString::fromLatin1(kWebClientLibrary) + QStringLiteral(".so"));
    if (lib->load())
      g_getWebClient = reinterpret_cast<TGetWebClientCreaLog>(lib->resolve(kWebClientExport));
    if (g_getWebClient) {
      g_libState = 1;  // stays loaded for the run
      return 1;
    }
    // The error text belongs to the library object, so it is logged before the delete.
    WriteLogLine(QStringLiteral("Cloud: %1").arg(lib->errorString()), QStringLiteral("messaggi"));
    delete lib;
    g_libState = -1;
  }
  // Shown after the block has released g_libMutex. A box opened on the main thread can process
  // events, and a call from there back into this method would wait for ever on a mutex its own
  // thread holds.
  ShowOnMainThread(QStringLiteral("Impossibile caricare la dll QSWebClient.dll"), QStringLiteral("Errore"));
  return -1;
}

// Null has two causes: the library could not be bound, or its factory returned nothing. Callers
// therefore test the pointer even after a successful load.
IWebClientCreaLog* TDMCltWeb::WebClient() {
  if (LoadWebClientLibrary() <= 0) return nullptr;
  return g_getWebClient();
}

// Sends one record to the library, with op choosing the entry point from -1 to 5; other values do
// nothing. CloudCallLock is held through the badge search and the call, so sends from several
// threads go one at a time. The library's answer is dropped, and so is a record whose patient
// cannot be identified.
void TDMCltWeb::InviaLog(int op, json::Object str, const std::vector<TCloudFile>* files) {
  // Tested before the lock is taken, so that without the library a caller does not queue behind a
  // running call.
  if (LoadWebClientLibrary() <= 0) return;
  QMutexLocker lock(CloudCallLock);
  IWebClientCreaLog* c = WebClient();
  if (!c) return;
  json::Object result;
  switch (op) {
    case -1: c->CreaLogPaziente(str, result); break;
    case 0: c->CreaLogCartella(str, result); break;
    case 1: {
      // An appointment needs a patient's web id unless it already carries one or deletes a whole
      // period. Otherwise the id is looked up from the badge.
      if (!str.filled(QStringLiteral("id_web")) && !str.B(QStringLiteral("deleteperiodo"))) {
        const QString badge = str.S(QStringLiteral("badge"));
        if (badge.isEmpty()) return;
        // A worker thread must bring its own list of files, because building one reads DM.listDB,
        // which belongs to the main thread. A worker without a list gets an empty id and the
        // record is not sent.
        const QString id = files ? IdWebFromBadge(badge, *files)
                                 : (onMainThread() ? IdWebFromBadge(badge) : QString());
        if (id.isEmpty()) return;
        str.set(QStringLiteral("id_web_paz"), id);
      }
      c->CreaLogApp(str, result);
      break;
    }
    case 2: c->CreaLogDocumento(str, result); break;
    case 3: c->RegistraPaziente(str, result); break;
    case 4: c->CreaLogPag(str, result); break;
    case 5: c->CreaLogRichiami(str, result); break;
    default: break;
  }
}

// Takes only what is needed to open further connections, not the connections themselves. The order
// of DM.listDB is kept and becomes the search order of IdWebFromBadge; null entries are skipped.
std::vector<TCloudFile> TDMCltWeb::OpenFiles() const {
  std::vector<TCloudFile> out;
  for (const auto& d : DM.listDB)
    if (d) out.push_back({d->databaseName(), d->params(), d->sqlDialect()});
  return out;
}

// Reads the data module's list, so it is for the main thread; other threads use the overload that
// takes the files.
QString TDMCltWeb::IdWebFromBadge(const QString& badge) { return IdWebFromBadge(badge, OpenFiles()); }

// Searches the files in order and stops at the first that gives an id, so a badge present in two
// files resolves to the earlier one. Empty means that no file had it.
QString TDMCltWeb::IdWebFromBadge(const QString& badge, const std::vector<TCloudFile>& files) {
  // Each file on a connection of this call's own: the data module's connections belong
  // to the main thread, which may be using them meanwhile. An error ends the search;
  // the connection it made goes with it.
  for (const TCloudFile& f : files) {
    db::Database d;
    d.setDatabaseName(f.name);
    d.setParams(f.params);
    d.setSqlDialect(f.dialect);
    // The search may run on a worker thread, where no login dialog can be shown.
    d.setLoginPrompt(false);
    db::Transaction tr(&d);
    // Read-only, seeing committed data and not waiting on locks, so the search neither holds up
    // nor is held up by people working in the same file.
    tr.setParams({QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                  QStringLiteral("nowait")});
    tr.setDefaultAction(db::TxAction::Rollback);
    d.setDefaultTransaction(&tr);
    d.open();
    tr.start();
    // Rows with a blank ID_WEB are passed over: values "", "  " and "A7" give "A7". The inner
    // block ends the query before its transaction is committed and the connection closed.
    QString id;
    {
      db::Query q(&d, &tr);
      q.setSQL(QString::fromLatin1(kPazBadge2IdWeb));
      q.bind(QStringLiteral("badge"), badge);
      q.execute();
      while (id.isEmpty() && q.next()) id = q.value(0).asString().trimmed();
      q.close();
    }
    tr.commit();
    d.close();
    if (!id.isEmpty()) return id;
  }
  return {};
}

// Asks the library to process its log, under the same lock as InviaLog so that the two never
// overlap. The destructor uses it for the last send.
void TDMCltWeb::ElaboraLogCartella() {
  if (LoadWebClientLibrary() <= 0) return;
  QMutexLocker lock(CloudCallLock);
  if (IWebClientCreaLog* c = WebClient()) {
    json::Object result;
    c->ElaboraLog(json::Object(), result);
  }
}

// With libraryOnly it checks just that a client object can be had. Otherwise it also pings the
// server, but only for send type 0. False means the check could not be made or does not apply; a
// missing client or a silent server is reported by an exception.
bool TDMCltWeb::VerificaServer(bool libraryOnly) {
  if (LoadWebClientLibrary() <= 0) return false;
  IWebClientCreaLog* c = WebClient();
  if (libraryOnly) {
    if (!c) throw lm::Error(QStringLiteral("Errore nel caricamento della dell QsWebClient.dll. Curanimbu non disponibile"));
    return true;
  }
  if (web_tipoinvio != 0) return false;
  // The outcome is kept in serverPinged before the exception is thrown, so the flag is also up to
  // date after a failure.
  serverPinged = c && c->isHostPing();
  if (!serverPinged) throw lm::Error(QStringLiteral("Server non raggiungibile"));
  return true;
}

// --- account wrappers of the settings dialog: results passed through

json::Object TDMCltWeb::GetDatiStudio(json::Object str) {
  // Stays null when the library is unavailable. The wrappers below work the same way, so their
  // callers must expect a null object.
  json::Object r;
  if (IWebClientCreaLog* c = WebClient()) c->GetDatiStudio(str, r);
  return r;
}

json::Object TDMCltWeb::SalvaOpzioni(json::Object obj) {
  json::Object r;
  if (IWebClientCreaLog* c = WebClient()) c->SalvaOpzioni(obj, r);
  return r;
}

json::Object TDMCltWeb::RecuperaLogin() {
  json::Object r;
  if (IWebClientCreaLog* c = WebClient()) c->RecuperaLogin(r);
  return r;
}

json::Object TDMCltWeb::CancellaLogin() {
  json::Object r;
  if (IWebClientCreaLog* c = WebClient()) c->CancellaLogin(r);
  return r;
}

json::Object TDMCltWeb::DialogoRegistraStudio() {
  json::Object r;
  if (IWebClientCreaLog* c = WebClient()) c->DialogoRegistraStudio(r);
  return r;
}

json::Object TDMCltWeb::CambiaUrl() {
  json::Object r;
  // Checked before the question, so the user is not asked for an address that could not be passed
  // on.
  if (LoadWebClientLibrary() <= 0) return r;
  QString url;
  if (!ui::inputQuery(QStringLiteral("Scelta URL"),
                      QStringLiteral("Scegliere un indirizzo in minuscolo senza spazi, punti, accenti..."), url) ||
      url.isEmpty())
    return r;
  if (IWebClientCreaLog* c = WebClient()) c->CambiaUrl(url, r);
  return r;
}

// --- settings

void TDMCltWeb::LeggiimpostazioniCloud() {
  // 1.
  if (DM.IBDatabaseConfig->connected()) {
    // Closed and tied to the configuration connection again before opening, so that each call
    // reads the row afresh.
    IBWEBACCOUNT->close();
    IBWEBACCOUNT->setDatabase(DM.IBDatabaseConfig);
    IBWEBACCOUNT->setTransaction(DM.IBTransactionConfig);
    IBWEBACCOUNT->open();
    const bool row = !IBWEBACCOUNT->isEmpty();
    // The cloud area counts as active only with a settings row whose ID is 1 and whose
    // WEBDATI_STUDIO is filled. Everything visible further down depends on this flag.
    DM.IsAreaWeb = row && !FieldText(IBWEBACCOUNT, "WEBDATI_STUDIO").isEmpty() && FieldInt(IBWEBACCOUNT, "ID") == 1;
    DM.IsWebEnabled = DM.IsAreaWeb;
    DM.strSincroWeb = FieldText(IBWEBACCOUNT, "WEB_SINCRONIZZA");
    web_tipoinvio = FieldInt(IBWEBACCOUNT, "WEB_TIPOINVIO");
    // A practice without a settings row has no send type: the library waits for its first use.
    if (row && web_tipoinvio == 0) {
      try {
        // Only the library is checked here; pinging the server would make start-up wait on the
        // network.
        VerificaServer(true);
      } catch (const lm::Error& e) {
        ui::error(e.message(), QStringLiteral("Errore"));
      }
    }
    ActionMess->setVisible(DM.IsAreaWeb);
    IBWEBACCOUNT->close();
    // A text under five characters is replaced as a whole: "1100" becomes "110000", while "11000"
    // is kept.
    if (DM.IsAreaWeb && DM.strSincroWeb.size() < 5) DM.strSincroWeb = QStringLiteral("110000");
  } else {
    DM.IsAreaWeb = false;
    DM.IsWebEnabled = false;
    hideCloudBars();
  }
  // 2.
  for (const auto* list : {&ActionList1, &ActionList2})
    for (QAction* a : *list) a->setVisible(DM.IsAreaWeb);
  // 3.
  if (!DM.IsAreaWeb) {
    // Without the cloud area the bars stay empty and hidden, and the steps below, which fill and
    // place them, are skipped.
    hideCloudBars();
    return;
  }
  // 4.
  FillCloudBars();
  IMainFrame* frame = MainFrame();
  QWidget* toolbar = frame ? frame->CloudToolbar() : nullptr;
  QWidget* panel = frame ? frame->CloudPanel() : nullptr;
  if (DM.RecOpState().State.contains(TOpState::noCloudPnl)) {
    hideCloudBars();
  } else {
    settings::UserRegistry r;
    // Only the existence of the value counts, not its content. If it exists the toolbar is shown,
    // otherwise the panel, also when the key cannot be opened; the two are never shown together.
    const bool onMenu = r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\MenuVeloce"), false) &&
                        r.ValueExists(QStringLiteral("ToolbarCloud"));
    if (toolbar) toolbar->setVisible(onMenu);
    if (panel) panel->setVisible(!onMenu);
  }
  // 5.
  ActionPnl1->setChecked(panel && !panel->isHidden());
  // isHidden tells whether the widget itself was hidden. isVisible would be false for both bars
  // while the main window is not yet on screen, and the check marks would come out wrong at
  // start-up.
  ActionPnl2->setChecked(toolbar && !toolbar->isHidden());
  ScheduleUpdateActions(true);
}

// --- registration of the factory

void RegisterCloudLink() {
  // The data module creates the link through this hook and needs no knowledge of the class. No
  // parent is passed, so the returned pointer is the sole owner. It has to be registered before
  // the hook is used.
  TDMClt::CloudLinkFactory = [](TDMClt& dm) -> std::unique_ptr<QObject> { return std::make_unique<TDMCltWeb>(dm); };
}

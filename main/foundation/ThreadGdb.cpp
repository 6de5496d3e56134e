/*
 * Runs database work on threads that pass their status, messages and errors to the main thread.
 * TExceptThread::run catches whatever escapes Execute, logs it and shows it, and the object is
 * released on the main thread once the thread has finished. The configuration thread opens its
 * database, rebuilds it if the character set is at fault, brings the schema to the program's
 * version, imports XML tables and then opens the settings datasets one after another. The search
 * threads go through a list of databases: two show a message about what they found, while
 * TRicercaCF only collects indexes.
 */
#include "ThreadGdb.h"
#include "Splash.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QWidget>

#include "DataSet.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "Folders.h"
#include "FoundationError.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "WriteConflict.h"
#include "dbNameUtils.h"

namespace {

// Guards g_statusSink, which can be replaced on one thread while the main thread is about to call
// it.
QMutex g_sinkLock;
ThreadStatusSink g_statusSink;

// Runs fn on the main thread; from the main thread itself, at once.
void onMainThread(const std::function<void()>& fn, bool wait) {
  // Without an application object there is no event loop to post to, so fn runs on the calling
  // thread. On the main thread a blocking call to itself would deadlock, hence the direct call
  // there.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  // With wait the worker sleeps until fn has returned, so fn may use the worker's own data, but
  // the main thread must keep processing events meanwhile. Without wait fn runs later and must own
  // copies of all it uses.
  QMetaObject::invokeMethod(app, fn, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

bool messageHas(const QString& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
  return false;
}

QString paramValue(const QStringList& params, const QString& key) {
  for (const QString& line : params) {
    // Only the first '=' splits the line, so a value may contain others: "Key = a=b" gives "a=b"
    // for "key". Lines without a name before the sign are skipped, the first match wins, and a key
    // that is not found gives an empty string.
    const int eq = line.indexOf('=');
    if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return {};
}

QString joinName(const QString& server, const QString& path) {
  // Server "srv" and path "/d/x.fdb" give "srv:/d/x.fdb"; an empty server leaves the plain local
  // path.
  return server.isEmpty() ? path : server + ':' + path;
}

// Opens a private attachment for a search; the caller closes it.
void openPrivate(db::Database& d, const TGdbConnection& c) {
  d.setDatabaseName(c.name);
  d.setParams(c.params);
  d.setSqlDialect(1);
  d.open();
}

}  // namespace

QString ThreadErrorText(std::exception_ptr e) {
  // Rethrowing is the way to get the type back from an exception_ptr, which must not be null.
  // Handlers are tried in order, so the program's own types, which carry a QString message, stand
  // before std::exception.
  try {
    std::rethrow_exception(e);
  } catch (const db::Error& x) {
    return x.message();
  } catch (const ds::Error& x) {
    return x.message();
  } catch (const EFoundationError& x) {
    return x.message();
  } catch (const settings::IniError& x) {
    return x.message();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("Errore sconosciuto");
  }
}

void SetThreadStatusSink(ThreadStatusSink sink) {
  QMutexLocker l(&g_sinkLock);
  g_statusSink = std::move(sink);
}

// ---------------------------------------------------------------- TExceptThread

TExceptThread::TExceptThread() {
  // The end handler and the release run on the main thread, after run() returned.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(this, &QThread::finished, app, [this] {
      // The application is the context object, so this runs on its thread. The handler comes
      // before deleteLater() and still receives a live thread object. Since the object frees
      // itself, it must be created with new.
      if (OnTerminate) OnTerminate(this);
      deleteLater();
    }, Qt::QueuedConnection);
}

TExceptThread::~TExceptThread() {
  if (isRunning()) {
    requestInterruption();
    wait();
  }
}

void TExceptThread::run() {
  try {
    // An exception that left run() would terminate the whole program, so it stops here.
    Execute();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TExceptThread::HandleException(std::exception_ptr e) {
  try {
    // The rethrow only sorts the silent abort from the rest; the empty handler lets all other
    // exceptions go on to be logged and shown.
    std::rethrow_exception(e);
  } catch (const ds::Abort&) {
    return;  // the silent abort is never shown
  } catch (...) {
  }
  // Set before anything is shown, so the text is also there for OnTerminate. After a silent abort
  // it is not touched.
  FExceptionText = ThreadErrorText(e);
  // Logged before the message, so the record does not depend on the user answering it.
  ui::LogUnhandledError(e, QString::fromLatin1(metaObject()->className()));
  const QString text = FExceptionText;
  onMainThread([text] { ShowThreadException(text); }, true);
}

void TExceptThread::ShowThreadException(const QString& text) {
  // The splash window goes first so that it does not stay in front of the message.
  CloseSplashWindow();
  ui::error(text);
}

void ShowThreadStatus(int line, const QString& text) {
  onMainThread([line, text] {
    // The lock is held during the call, so once SetThreadStatusSink has returned the previous sink
    // is no longer running. For the same reason a sink must not call SetThreadStatusSink: this
    // mutex is not recursive.
    QMutexLocker l(&g_sinkLock);
    if (g_statusSink) g_statusSink(line, text);
  }, false);
}

void TExceptThread::SetStatusText(const QString& text) { ShowThreadStatus(0, text); }

void TExceptThread::SetStepText(const QString& text) { ShowThreadStatus(1, text); }

void TExceptThread::ShowOnMainThread(const QString& text, const QString& caption, int kind) {
  // The worker resumes only after the message function has returned. A kind of 1 gives a warning,
  // any other number plain information.
  onMainThread([=] {
    if (kind == 1)
      ui::warning(text, caption);
    else
      ui::information(text, caption);
  }, true);
}

// ---------------------------------------------------------------- TGdbThread

void TGdbThread::Execute() {
  if (Terminated()) return;
  try {
    SetStatusText("Open " + ibdb->databaseName());
    try {
      ibdb->open();
    } catch (const db::Error& e) {
      // Only an error that names this character set leads to a rebuild. Any other is thrown on to
      // the outer handler, which adds the database name to the text.
      if (!e.message().contains(QLatin1String("CHARACTER SET UTF8"), Qt::CaseInsensitive)) throw;
      RepairCharset(*ibdb);
    }
    SetStatusText(QString());
  } catch (const db::Error& e) {
    // The error is shown here and not thrown on, so Execute returns normally even when the open
    // failed. Code that runs after it must test connected().
    HandleException(std::make_exception_ptr(
        EFoundationError(QStringLiteral("Impossibile aprire il database %1:\n%2").arg(ibdb->databaseName(), e.message()))));
  } catch (...) {
    HandleException(std::current_exception());
  }
}

// Backs the database up, restores it into a second file, and lets that take the original's place
// only after it has been opened once. On return the database is open; every failure leaves by an
// exception, so the result is true whenever there is one.
bool TGdbThread::RepairCharset(db::Database& database) {
  if (database.connected()) database.close();
  QString server, protocol, path;
  DecomposeDatabaseName(database.databaseName(), server, protocol, path);
  db::ServiceLogin login;
  login.host = server;  // empty: the embedded service manager
  const QString user = paramValue(database.params(), "user_name");
  // With no user_name among the parameters the login keeps the default user of ServiceLogin.
  if (!user.isEmpty()) login.user = user;
  login.password = paramValue(database.params(), "password");

  const QFileInfo fi(path);
  // The last suffix and its dot are replaced: "/d/studio.fdb" gives "/d/studio.gbk". A name
  // without a suffix just gets ".gbk" added, which is why the dot is then not subtracted.
  const QString backup = path.left(path.size() - fi.suffix().size() - (fi.suffix().isEmpty() ? 0 : 1)) + ".gbk";
  const QString rebuilt = path + ".rebuild";
  const bool local = server.isEmpty();
  auto dropRebuilt = [&] {
    // On a server the path belongs to another machine, so a file of that name here must not be
    // touched.
    if (local) QFile::remove(rebuilt);
  };

  try {
    db::backupDatabase(login, path, backup);
    QThread::msleep(200);
    // A copy left behind by an interrupted run has the same name and must be gone before the
    // restore.
    if (local) QFile::remove(rebuilt);
    db::restoreDatabase(login, backup, rebuilt, false, 4096, {}, 3000, true);
    {
      // The rebuilt file must open before it may take the original's place.
      db::Database check;
      check.setDatabaseName(joinName(server, rebuilt));
      check.setParams(database.params());
      check.open();
      check.close();
    }
  } catch (...) {
    // Up to this point the original has only been read, so dropping the copy is all the cleaning
    // needed.
    dropRebuilt();
    throw;
  }

  if (local) {
    const QString old = path + ".orig";
    // QFile::rename does not overwrite an existing file, so an older ".orig" must be removed
    // first. The original is moved aside for the same reason, before the rebuilt file can take its
    // name.
    QFile::remove(old);
    if (!QFile::rename(path, old)) {
      dropRebuilt();
      throw EFoundationError(QStringLiteral("Impossibile sostituire il database %1 con la copia ricostruita").arg(path));
    }
    if (!QFile::rename(rebuilt, path)) {
      // The original goes back to its own name, so a failed swap leaves the database where it was.
      QFile::rename(old, path);
      dropRebuilt();
      throw EFoundationError(QStringLiteral("Impossibile sostituire il database %1 con la copia ricostruita").arg(path));
    }
    // The original is deleted only now that the rebuilt file bears its name; the ".gbk" backup
    // stays on disk.
    QFile::remove(old);
  } else {
    // A server's files cannot be renamed from here: the backup, now known to
    // restore into a database that opens, replaces the original.
    db::restoreDatabase(login, backup, path, true, 4096, {}, 3000, true);
  }
  QThread::msleep(200);
  database.open();
  return true;
}

// Ends either with the database open, when it is current, newer or converted, or with it closed
// and an exception thrown. FStartVersion keeps the version found before any conversion, which
// later decides what is imported.
void TGdbThread::UpgradeConfigSchema(int currentVersion) {
  db::Transaction* tr = ibdb->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(ibdb, tr);
  // The version is stored as text in the description of the table DB, in the system tables.
  q.setSQL("select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'DB'");
  const QString text = q.scalar().toString().trimmed();
  if (text == QString::number(currentVersion)) {
    FStartVersion = currentVersion;
    CompleteConfigRows();
    return;
  }
  bool numeric = true;
  // The oldest files carry no version at all: they are converted like any older one.
  const int version = text.isEmpty() ? 0 : text.toInt(&numeric);
  if (!numeric) {
    ibdb->close();
    throw EFoundationError(
        QStringLiteral("La versione del database di configurazione (\"%1\") non è un numero: il database non viene usato.")
            .arg(text));
  }
  FStartVersion = version;
  if (version > currentVersion) {
    // A newer database is only warned about: it stays open, nothing is converted, and the thread
    // goes on once the message is closed.
    ShowOnMainThread(QStringLiteral("Il database di configurazione è alla versione %1, più recente di quella di questo "
                                    "programma (%2). Si può continuare a lavorare, ma è consigliabile aggiornare "
                                    "Lumetra su questa postazione.")
                         .arg(version)
                         .arg(currentVersion),
                     QStringLiteral("Attenzione"), 1);
    return;
  }

  const QString modulePath = settings::programFolder() + "/libLMFileConvert.so";
  QLibrary lib(modulePath);
  if (!lib.load()) {
    ibdb->close();
    throw EFoundationError(QStringLiteral("Impossibile caricare il modulo di conversione %1. Il "
                                          "database di configurazione (versione %2) non viene usato.")
                               .arg(QDir::toNativeSeparators(modulePath))
                               .arg(version));
  }
  using Entry = void (*)(db::Query*);
  // The entry is looked up by its plain exported name, and the cast is not checked by anyone: the
  // module must export exactly this signature and be built against the same db::Query.
  auto entry = reinterpret_cast<Entry>(lib.resolve("ModificaVersioneConfig"));
  if (!entry) {
    // An older database that cannot be converted is never taken as current.
    lib.unload();
    ibdb->close();
    throw EFoundationError(QStringLiteral("Il database di configurazione è alla versione %1 e il modulo di conversione non "
                                          "può aggiornarlo alla versione %2: il database non viene usato.")
                               .arg(version)
                               .arg(currentVersion));
  }
  try {
    // The query lives in this inner block so that it is destroyed before the module is unloaded.
    db::Query stmt(ibdb, tr);
    entry(&stmt);
  } catch (...) {
    lib.unload();
    if (ibdb->connected()) ibdb->close();
    throw;
  }
  lib.unload();
  // The module may have ended the transaction, so it is started again if need be before the
  // version is read back.
  tr->startIfNeeded();
  // Success is judged by the version now stored, not by the entry having returned: a conversion
  // that stopped halfway is refused below.
  const QString after = q.scalar().toString().trimmed();
  if (after != QString::number(currentVersion)) {
    ibdb->close();
    throw EFoundationError(QStringLiteral("Il database di configurazione non è stato aggiornato alla versione %1 (versione "
                                          "raggiunta: %2): il database non viene usato.")
                               .arg(currentVersion)
                               .arg(after.isEmpty() ? QStringLiteral("nessuna") : after));
  }
}

void TGdbThread::CompleteConfigRows() {
  // A database at the current version may lack seed rows an upgrade of an
  // older release left out when it was stopped; the conversion module adds
  // them. Without the module (or its entry) the database is used as it is.
  const QString modulePath = settings::programFolder() + "/libLMFileConvert.so";
  QLibrary lib(modulePath);
  if (!lib.load()) return;
  using Entry = void (*)(db::Query*);
  auto entry = reinterpret_cast<Entry>(lib.resolve("CompletaRigheConfig"));
  if (!entry) {
    lib.unload();
    return;
  }
  try {
    db::Query stmt(ibdb, ibdb->defaultTransaction());
    entry(&stmt);
  } catch (...) {
    // Unlike a failed upgrade, this only warns: the schema is already the right one, so the
    // database stays open and the start goes on.
    ShowOnMainThread(QStringLiteral("Controllo delle righe del database di configurazione non riuscito: %1")
                         .arg(ThreadErrorText(std::current_exception())),
                     QStringLiteral("Attenzione"), 1);
  }
  lib.unload();
}

// ---------------------------------------------------------------- TConfigGdbThread

TConfigGdbThread::TConfigGdbThread(IConfigDataModule& dm) : TGdbThread(&dm.ConfigDatabase()), FDm(dm) {}

ds::DataSet& TConfigGdbThread::need(const char* name) {
  // A name the data module does not know becomes an exception here, so callers can use the
  // reference without testing it. The dataset remains the module's.
  ds::DataSet* d = FDm.ConfigDataSet(QString::fromLatin1(name));
  if (!d) throw EFoundationError(QStringLiteral("Dataset %1 mancante").arg(QLatin1String(name)));
  return *d;
}

void TConfigGdbThread::ExecConfigSql(const QString& sql) {
  try {
    // Each statement is committed by itself, so a new column is in place before a following UPDATE
    // fills it. Commit retaining keeps the transaction going for the datasets that use it. A
    // failed statement, such as adding a column that exists, is passed over and the next one still
    // runs.
    db::Transaction* tr = ibdb->defaultTransaction();
    db::Query q(ibdb, tr);
    QString stmt = sql.trimmed();
    while (stmt.endsWith(';')) stmt.chop(1);  // a terminator is script syntax, not SQL
    q.setSQL(stmt);
    q.execute();
    q.close();
    tr->commitRetaining();
  } catch (...) {
    // on-the-fly patches never report
  }
}

void TConfigGdbThread::Execute() {
  if (Prepare && !Terminated()) {
    SetStatusText(QStringLiteral("Preparazione del database di configurazione"));
    // This runs on the worker thread, before the database is opened. If it throws, the opening is
    // skipped and run() reports the error.
    Prepare();
  }
  TGdbThread::Execute();
  // TGdbThread::Execute reports its own failures without throwing, so a closed database is the
  // sign to stop here.
  if (Terminated() || !ibdb->connected()) return;
  UpgradeConfigSchema(FDm.ConfigSchemaVersion());
  if (!ibdb->connected()) return;
  try {
    // Every start: the stock questionnaire reaches a practice that has none (a new
    // configuration too); the other tables only when coming from before 120.
    ImportConfigXmlTables(FStartVersion < 120);
  } catch (...) {
    // the single imports report their own failures
  }
  // The settings come last, on tables that have already been converted and filled.
  OpenSettings();
}

namespace {

// Opens a dataset; an error whose text names one of the columns runs the
// patches and opens again. Other errors go to the caller.
// A dataset over "select *" opens without complaint on a table that lacks a
// column its readers expect: a missing expected column counts as that failure.
void openPatched(ds::DataSet& d, std::initializer_list<const char*> columns, const std::function<void()>& patch) {
  bool missing = false;
  try {
    d.open();
    for (const char* c : columns)
      if (!d.findField(QLatin1String(c))) missing = true;
  } catch (const std::exception&) {
    // Only an error that mentions one of the columns is taken as a table of an older layout. A
    // broken connection, for instance, goes to the caller without patches being run.
    if (!messageHas(ThreadErrorText(std::current_exception()), columns)) throw;
    missing = true;
  }
  if (!missing) return;
  // The dataset is closed before the patch so that it does not hold the table while the columns
  // are added.
  d.close();
  patch();
  // The statement prepared before the patch still describes the old table.
  if (auto* sql = dynamic_cast<ds::SqlDataSet*>(&d)) sql->setSelectSQL(sql->selectSQL());
  // The patch does not report failures, so a table that still cannot be read shows up here, as an
  // exception for the caller.
  d.open();
}

// For settings the start can do without: the error is dropped without a message.
void swallow(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

void TConfigGdbThread::OpenSettings() {
  // A plain open like this one lets its error leave the method, which ends the opening of all that
  // follows. The parts the start can do without are wrapped in their own handlers.
  need("IBPwd").open();

  SetStepText(QStringLiteral("Elenco sfondi grafici"));
  ds::DataSet& sfondi = need("IBDSAllSfondi");
  sfondi.open();
  sfondi.fetchAll();

  SetStepText(QStringLiteral("Elenco codici"));
  auto* mem = dynamic_cast<ds::MemDataSet*>(&need("MemDBCod"));
  if (!mem) throw EFoundationError(QStringLiteral("MemDBCod non è una tabella in memoria"));
  if (!mem->active()) mem->open();
  // Emptied first, so that filling the list again does not double its entries.
  mem->emptyTable();
  auto appendCodes = [mem](ds::DataSet& list, bool external) {
    for (list.first(); !list.eof(); list.next()) {
      mem->append();
      // The name is taken from the first column, whatever it is called. A list "BASE" from the
      // external database is stored as "*BASE" with GDB_EXT true, which keeps it apart from a
      // local one of the same name.
      const QString n = list.field(0).asString().trimmed();
      mem->fieldByName("NOME").setAsString(external ? "*" + n : n);
      mem->fieldByName("GDB_EXT").setAsBoolean(external);
      mem->post();
    }
  };
  ds::DataSet& elenco = need("IBDSElencoCod");
  elenco.open();
  appendCodes(elenco, false);
  elenco.close();

  ds::DataSet& imp = need("IBIMP_CLIN");
  imp.open();
  QString extName;
  try {
    ds::Field* use = imp.findField("USE_GDB_COD_EXTERNAL");
    ds::Field* ext = imp.findField("GDB_COD_EXTERNAL");
    // findField gives null for a column that an older table lacks, so such a table simply counts
    // as having no external database. The flag must be exactly "1" and the name must not be blank.
    if (use && ext && use->asString() == QLatin1String("1") && !ext->asString().trimmed().isEmpty()) {
      extName = ext->asString().trimmed();
      db::Database& extDb = FDm.ExtCodDatabase();
      if (extDb.connected()) extDb.close();
      extDb.setDatabaseName(extName);
      // The external database is opened with the same parameters as the configuration one, so both
      // must accept the same login.
      extDb.setParams(ibdb->params());
      try {
        extDb.open();
        ds::DataSet& extList = need("IBDSElencoCodExt");
        extList.open();
        appendCodes(extList, true);
        extList.close();
      } catch (...) {
        // Closed before the error goes on to the outer handler, which only tells the user.
        if (extDb.connected()) extDb.close();
        throw;
      }
      extDb.close();
    }
  } catch (...) {
    // The start goes on with the local price lists; the user learns why the others are missing.
    ShowOnMainThread(QStringLiteral("Listini del database esterno %1 non disponibili: %2\nSono elencati solo i "
                                    "listini del database di configurazione.")
                         .arg(extName, ThreadErrorText(std::current_exception())),
                     QStringLiteral("Attenzione"), 1);
  }
  // Closed because the same dataset is opened again further down, where its newer columns are
  // checked and added.
  imp.close();

  SetStepText(QStringLiteral("Elenco Operatori"));
  ds::DataSet& op = need("IBDSOperatori");
  try {
    openPatched(op, {"SHOW_AGENDA"}, [&] { ExecConfigSql("ALTER TABLE OPERATORI add SHOW_AGENDA varchar(20);"); });
  } catch (...) {
    // The start goes on without the operators list; the user learns why it is empty.
    ShowOnMainThread(QStringLiteral("Elenco degli operatori non disponibile: %1")
                         .arg(ThreadErrorText(std::current_exception())),
                     QStringLiteral("Attenzione"), 1);
  }
  // After a failed opening the dataset may be closed, and fetching from it would throw outside the
  // handler above.
  if (op.active()) op.fetchAll();

  SetStepText(QStringLiteral("Elenco Tipologie"));
  ds::DataSet& tip = need("IBDSTipologie");
  tip.open();
  tip.fetchAll();
  ds::DataSet& moduli = need("IBModuliDef");
  moduli.open();
  moduli.fetchAll();

  SetStepText(QStringLiteral("Elenco file"));
  need("IBSQLDB").open();

  SetStepText(QStringLiteral("Impostazioni"));
  swallow([&] {
    openPatched(imp, {"ID_PRIVACY", "STATO_CARTELLA"}, [&] {
      // Two separate statements, so a table that already has one of the columns still gets the
      // other.
      ExecConfigSql("ALTER TABLE IMP_CLINICA add ID_PRIVACY Integer");
      ExecConfigSql("ALTER TABLE IMP_CLINICA add STATO_CARTELLA Integer");
      // Existing rows have null in a newly added column; this gives them a starting value and
      // leaves filled ones alone.
      ExecConfigSql("UPDATE IMP_CLINICA set STATO_CARTELLA = 0 where STATO_CARTELLA is null");
    });
  });

  ds::DataSet& docs = need("IBDocServer");
  swallow([&] {
    openPatched(docs, {"GUID"}, [&] {
      ExecConfigSql("ALTER TABLE DOCUMENTI add GUID Integer");
      // Old rows take their own ID as GUID. Rows that already have a value are not touched, so
      // running it again changes nothing.
      ExecConfigSql("UPDATE DOCUMENTI SET GUID = ID  where GUID is Null");
    });
  });
  // Opened only to check and patch the table, not to keep its rows at hand.
  docs.close();

  ds::DataSet& farm = need("IBFarmPref");
  swallow([&] {
    openPatched(farm, {"GUID"}, [&] {
      ExecConfigSql("ALTER TABLE FARM_PREF add GUID Integer");
      ExecConfigSql("UPDATE FARM_PREF SET GUID = ID_FARM_PREF where GUID is Null");
      // RICETTA_PREF is patched on the same sign, a GUID missing from FARM_PREF.
      ExecConfigSql("ALTER TABLE RICETTA_PREF add GUID Integer");
      ExecConfigSql("UPDATE RICETTA_PREF SET GUID = ID_RICETTA_PREF where GUID is Null");
    });
  });
  farm.close();

  SetStepText(QStringLiteral("Tipi di cartelle"));
  swallow([&] {
    openPatched(need("IB_IMPIMG"), {"MAXSIZEW", "MAXSIZEH"},
                [&] { ExecConfigSql("ALTER TABLE IMP_IMMAGINI add MAXSIZEW Integer,add MAXSIZEH Integer"); });
  });
  need("IBTIPI_CART").open();

  SetStepText(QStringLiteral("operatori"));
  need("IBOP_VAR").open();

  SetStepText(QStringLiteral("Casse banche"));
  ds::DataSet& casse = need("IBCassaBanche");
  casse.open();
  casse.fetchAll();
  SetStepText(QStringLiteral("Saldi"));
  need("IBSaldi").open();
  SetStepText(QStringLiteral("Impostazioni contabili"));
  need("IBImpCont").open();
  SetStepText(QStringLiteral("Impostazioni conti"));
  FDm.SelezionaConti(0);
  SetStepText(QStringLiteral("Impostazioni pagamenti"));
  ds::DataSet& pag = need("IBTipoPag");
  pag.open();
  pag.fetchAll();
  SetStepText(QStringLiteral("Impostazioni Intestazioni"));
  ds::DataSet& intest = need("IBIntestazioni");
  intest.open();
  intest.fetchAll();
  // The order is that of the list, and the first one that is missing or fails to open stops the
  // rest.
  for (const char* n : {"IBCat", "IBConv", "IBReparti", "IBRepOp", "IBRepLis", "IBModulDig"}) need(n).open();
  SetStepText(QString());
}

// Several workstations starting together on a new practice all find the table
// empty: the first one's rows stand, the others (their insert meets a row not yet
// committed or just committed) wait for it and leave the table as it is. The
// import is one transaction, so a failed one leaves no row behind.
void TConfigGdbThread::ImportStockQuestionnaire(ds::DataSet& d, const QString& path) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (d.active()) d.close();
    // Opened again at every attempt, so rows committed by another workstation since the last one
    // are seen and end the loop.
    d.open();  // read committed: what another program committed is seen
    if (!d.isEmpty()) return;
    try {
      FDm.ImportDataSetXml(d, path, false, false);
      return;
    } catch (const db::Error& e) {
      // Only a clash with another program's rows is worth another attempt. After 60 seconds, or
      // when the thread is asked to end, the clash itself is thrown to the caller, which shows it.
      if (!(db::isKeyViolation(e) || db::isRowConflict(e)) || waited.elapsed() > 60000 || Terminated()) throw;
    } catch (const ds::WriteConflict&) {
      // The dataset's post reports the same clash in its own words: another program's row.
      if (waited.elapsed() > 60000 || Terminated()) throw;
    }
    // The pause gives the other workstation time to commit. If it rolls back instead, the next
    // attempt finds the table still empty and imports the rows itself.
    QThread::msleep(200);
  }
}

void TConfigGdbThread::ImportConfigXmlTables(bool oldConfiguration) {
  const QDir bin(settings::programFolder());
  struct Import {
    const char* file;
    const char* dataset;
    bool clear;
  };
  const Import imports[] = {{"StudiSettore.xml", "IBStudiSettore", true},
                            {"StudiSettore_Query.xml", "IBStudiSettQuery", true},
                            {"ImpAnamnesi.xml", "IBImpAnamnesiAll", false}};
  for (const Import& im : imports) {
    const bool stockQuestionnaire = QLatin1String(im.dataset) == QLatin1String("IBImpAnamnesiAll");
    // For a configuration from version 120 on only the questionnaire passes; for an older one all
    // three files are tried.
    if (!oldConfiguration && !stockQuestionnaire) continue;
    const QString path = bin.filePath(QLatin1String(im.file));
    // A missing file is skipped without a message.
    if (!QFileInfo::exists(path)) continue;
    try {
      ds::DataSet& d = need(im.dataset);
      // The filter is taken off so that the clearing import works on the whole table and not just
      // on the rows the filter lets through.
      if (QLatin1String(im.dataset) == QLatin1String("IBStudiSettore")) d.setFiltered(false);
      // The stock questionnaire (also what "Esporta su file" leaves beside the program)
      // only starts a practice that has none: added again it would clash with its row.
      if (stockQuestionnaire) {
        ImportStockQuestionnaire(d, path);
        continue;
      }
      FDm.ImportDataSetXml(d, path, false, im.clear);
    } catch (...) {
      // A damaged file must not stop the start: the table keeps its rows and the user is told.
      ShowOnMainThread(QStringLiteral("Importazione del file %1 non riuscita: %2\nLa tabella resta invariata.")
                           .arg(QDir::toNativeSeparators(path), ThreadErrorText(std::current_exception())),
                       QStringLiteral("Attenzione"), 1);
    }
  }

  // From here on every row of IBDSTipologie gets a sector code worked out from its description,
  // replacing the one it had. This is done only for older configurations.
  if (!oldConfiguration) return;
  ds::DataSet& tip = need("IBDSTipologie");
  // The dataset is left open or closed as it was found.
  const bool wasActive = tip.active();
  if (!wasActive) tip.open();
  for (tip.first(); !tip.eof(); tip.next()) {
    const QString d = tip.fieldByName("DESCRIZIONE").asString().toUpper();
    // The code for a description that matches none of the words below.
    QString code = QStringLiteral("D15");
    struct Rule {
      const char* word;
      const char* code;
    };
    static const Rule rules[] = {{"CONSERVATIVA", "D08"}, {"ENDODON", "D08"}, {"ORTODONZIA", "D06"},
                                 {"PARODONTO", "D09"},    {"CHIRURGIA", "D10"}, {"MAXILLO", "D11"},
                                 {"IMPLANTO", "D12"},     {"IGIENE", "D13"}};
    // The first matching word wins, so the order of the table matters: "Chirurgia
    // maxillo-facciale" contains both CHIRURGIA and MAXILLO and gets D10, not D11. The words are
    // in capitals because the description was turned to capitals above.
    for (const Rule& r : rules)
      if (d.contains(QLatin1String(r.word))) {
        code = QLatin1String(r.code);
        break;
      }
    tip.edit();
    tip.fieldByName("STUDIOSETTORE").setAsString(code);
    tip.post();
  }
  if (!wasActive) tip.close();
}

// ---------------------------------------------------------------- searches

TGdbConnection ConnectionOf(const db::Database& database) {
  // The name and parameters are enough for a search thread to open an attachment of its own,
  // without using the caller's database object on another thread.
  return {database.databaseName(), database.params()};
}

void TFileSearchThread::ShowMsg() { ui::information(msg, QStringLiteral("Attenzione")); }

void TFileSearchThread::ShowMsgOnMainThread() {
  // Capturing this is possible because the call waits: the thread object cannot finish before the
  // message has been shown.
  onMainThread([this] { ShowMsg(); }, true);
}

bool TFileSearchThread::WithFile(int i, const std::function<void(db::Database&)>& fn) {
  try {
    // Each file gets an attachment that lives only for this call, and on an exception it goes away
    // with the block. False covers a failed opening as well as an error inside fn, with no
    // difference between them. The index must lie within listdatabase.
    db::Database d;
    openPrivate(d, listdatabase[size_t(i)]);
    fn(d);
    d.defaultTransaction()->commit();
    d.close();
    return true;
  } catch (...) {
    return false;
  }
}

void TOmonimiThread::Execute() {
  for (int i = 0; i < int(listdatabase.size()) && !Terminated(); ++i) {
    if (i == excludefile) continue;
    // Set to zero for each file, so a count from the previous one cannot carry over.
    int npaz = 0;
    const bool ok = WithFile(i, [&](db::Database& d) {
      db::Query q(&d);
      q.setSQL("select NPAZ from PAZ_EXISTS(:COG, :NOM)");
      q.bind("COG", cognome);
      q.bind("NOM", nome);
      npaz = q.scalar().toInt();
    });
    if (!ok) return;  // a failing file ends the search without a message
    if (npaz > 0) {
      msg = QStringLiteral("Un paziente omonimo è presente sul file ") + listdatabase[size_t(i)].name;
      ShowMsgOnMainThread();
      // The first file with a match ends the search; the badge search below goes through all files
      // and lists every match.
      return;
    }
  }
}

void TRicercaBadgeThread::Execute() {
  QStringList lines;
  for (int i = 0; i < int(listdatabase.size()) && !Terminated(); ++i) {
    if (i == excludefile) continue;
    int n = 0;
    const bool ok = WithFile(i, [&](db::Database& d) {
      db::Query q(&d);
      q.setSQL("select count(codice_cliente) from anagrafica where badge = :BADGE");
      q.bind("BADGE", badge);
      n = q.scalar().toInt();
    });
    // An error ends this search too, and the matches found so far are not shown.
    if (!ok) return;
    // Files are numbered from 1 for the user: index 2 gives "3", a tab and the database name.
    if (n > 0) lines << QString::number(i + 1) + '\t' + listdatabase[size_t(i)].name;
  }
  msg = lines.join(QStringLiteral("\r\n"));
  // An empty list means no match, and then no message appears.
  if (!msg.isEmpty()) {
    msg = QStringLiteral("N.B. Il paziente è presente anche sui file \r\n") + msg;
    ShowMsgOnMainThread();
  }
}

void TRicercaCF::Execute() {
  for (int i = 0; i < int(listdatabase.size()); ++i) {
    // These are the caller's own database objects, not private attachments, so each one must be
    // left as it was found: connected or closed, with or without a transaction.
    db::Database* d = listdatabase[size_t(i)];
    const bool wasConnected = d->connected();
    bool started = false;
    try {
      if (!wasConnected) d->open();
      db::Transaction* tr = d->defaultTransaction();
      // Noted before startIfNeeded, so that only a transaction begun here is committed; one that
      // was already running is left to its owner.
      started = !tr->inTransaction();
      tr->startIfNeeded();
      db::Query q(d, tr);
      q.setSQL("select count(codice_cliente) from anagrafica where CF = :CF");
      q.bind("CF", CF);
      // idf receives zero-based positions in listdatabase, in ascending order.
      if (q.scalar().toInt() > 0) idf << i;
      q.close();
      if (started) tr->commit();
      if (!wasConnected) d->close();
    } catch (...) {
      // the file is put back as it was and the search ends
      try {
        // Each condition is tested again because the failure may have come at any step: before the
        // connection, before the transaction or after the commit. Positions already in idf stay
        // there.
        if (started && d->connected() && d->defaultTransaction()->inTransaction()) d->defaultTransaction()->commit();
        if (!wasConnected && d->connected()) d->close();
      } catch (...) {
      }
      return;
    }
  }
}

// Patient data files by hand: create, open (short dialog, connection dialog,
// short command) and close; the general settings command around the settings
// dialog; the partial deletion of a patient's chart data.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QScopeGuard>
#include <QTimer>

#include "Commands.h"
#include "AdminDb.h"
#include "Alias.h"
#include "DMClt.h"
#include "programs/RestServerLibrary.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "DMCltFields.h"
#include "DMCltUnit.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "IniFile.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "ShortCommands.h"
#include "SmallDialogs.h"
#include "WaitAnimateDlg.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "NewDataFile.h"
#include "SecretStore.h"

namespace {

// Opens, creates and closes patient data files on the user's command, and runs the settings dialog
// and the partial deletion around them. WireArchivi ties the commands to their handlers. The
// handlers that open an existing file fill a TRecDatabase and end in ConnectFileByHand, which adds
// the pair to listDB and listTR; the simple creation first has a worker thread build the file, and
// NewFileCreated connects it afterwards. The two lists share their indexes with the current file
// kept by FPatient, so entries are added and removed together. ImpostazioniOpen suspends the
// commits of the settings datasets while the dialog is up.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString iniDatabase(const char* key, const QString& def) {
  return OpenConfigIni()->ReadString(QStringLiteral("Database"), QString::fromLatin1(key), def);
}

// The login of config.ini [Database] every file opened by hand uses.
void fillLogin(TRecDatabase& rec) {
  rec.user = iniDatabase("User", QStringLiteral("SYSDBA"));
  rec.pwd = secrets::Open(iniDatabase("pwd", QString::fromLatin1(kDefaultDbPassword)));
}

// Where the file choosers start: the configuration database's folder; a bare
// name lies in "database" beside the program.
QString configFolder() {
  // A bare CONFIG.GDB has no separator and gives the database folder, while D:/dati/CONFIG.GDB
  // gives D:/dati.
  const QString file = iniDatabase("File", QStringLiteral("CONFIG.GDB")).trimmed();
  if (!file.contains('/') && !file.contains('\\')) return settings::programFolder() + QStringLiteral("/database");
  return QFileInfo(settings::nativePath(file)).absolutePath();
}

}  // namespace

void TDMClt::WireArchivi() {
  // The record must outlive the call that fills it: NewFileCreated reads it when the worker has
  // ended.
  ArecOpen = std::make_shared<TRecDatabase>();
  OpenDialogFile = [](const QString& folder) {
    return ui::openFileName(folder, QStringLiteral("Tutti i file (*.fdb *.gdb);;File Firebird (*.fdb)"));
  };
  SaveDialogFile = [](const QString& folder) {
    return ui::saveFileName(folder, QStringLiteral("Tutti i file (*.fdb *.gdb);;File Firebird (*.fdb)"));
  };
  auto bind = [this](const char* name, const char* caption, std::function<void()> fn) {
    QAction* a = Action(QString::fromLatin1(name));
    // A caption is set only where the action has no text or still shows its own name, so a text
    // given elsewhere stays. A null caption changes nothing.
    if (caption && (a->text().isEmpty() || a->text() == QString::fromLatin1(name))) a->setText(QString::fromUtf8(caption));
    BindCommand(name, std::move(fn));
  };
  bind("ActionFileNuovo", "Nuovo Avanzato", [this] { ActionFileNuovoExecute(); });
  bind("ActionFileBreve", "Apri Breve", [this] { ActionFileBreveExecute(); });
  bind("ActionFileApri", "Apri Avanzato", [this] { ActionFileApriExecute(); });
  bind("ActionFileApriSemplice", "Apri", [this] { ActionFileApriSempliceExecute(false); });
  bind("ActionFileNuovoSemplice", "Nuovo", [this] { ActionFileApriSempliceExecute(true); });
  bind("ActionFileChiudi", "Chiudi", [this] { ActionFileChiudiExecute(); });
  bind("ActionImpostazioni", "Configurazione generale", [this] { ActionImpostazioniExecute(false); });
  bind("ActionCloudConfigura", nullptr, [this] { ActionImpostazioniExecute(true); });
  bind("ActionImpDevWireless", "Configura Device Acquisizione Firma", [this] { ActionImpDevWirelessExecute(); });
  bind("ActionImpListinoPrefedefinito", "Elenco Prestazioni", [this] { ActionImpListinoPrefedefinitoExecute(); });
  Action(cmd::ActionImpListinoPrefedefinito)->setToolTip(QStringLiteral("Configura Elenco Prestazioni Predefinito"));
  bind("ActionClinCancParz", "Cancellazione parziale", [this] { ActionClinCancParzExecute(); });

  // The settings datasets commit each change at once.
  for (const char* name :
       {"IBSQLDB", "IBCassaBanche", "IBTipoPag", "IBImpCont", "IBIMP_CLIN", "IB_IMPIMG", "IBStampe", "IBCat",
        "IBIcone", "IBConv", "IBAspetto", "IBLog", "IBSQLDBCentr", "IBPatologieImp", "IBEmailImp", "IBConvAnEnte",
        "IBNoteTipiche", "IBImpFunction", "IBReparti", "IBControlloGestione", "IBWebLog", "IBWebLogCount"}) {
    auto* d = qobject_cast<ds::DataSet*>(FindComponent(QString::fromLatin1(name)));
    if (!d) continue;
    auto chain = [this](ds::DataSet::Event& slot) {
      ds::DataSet::Event previous = slot;
      // The handler found in the slot is copied and called first, so wiring the commit does not
      // displace work already attached to the event.
      slot = [this, previous](ds::DataSet& x) {
        if (previous) previous(x);
        IBConfiDBAfterPost(x);
      };
    };
    chain(d->afterPost);
    chain(d->afterDelete);
    if (qstrcmp(name, "IBControlloGestione") == 0) chain(d->afterInsert);
  }
}

void TDMClt::IBConfiDBAfterPost(ds::DataSet& dataSet) {
  // While the settings dialog is up its OK or "Annulla" decides what is kept.
  if (ImpostazioniOpen) return;
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&dataSet)) {
    db::Transaction* tr = s->transaction();
    // A dataset without a transaction of its own works in the default one of its database. The
    // retaining commit saves the change but keeps the transaction context, so open rows need not
    // be read again.
    if (!tr && s->database()) tr = s->database()->defaultTransaction();
    if (tr && tr->inTransaction()) tr->commitRetaining();
  }
}

// ------------------------------------------------------------------ creating and opening

bool TDMClt::CreaNuovoFile(int tipo, QString& file) {
  // file is both proposal and result. It is split into host, protocol and path to fill the dialog
  // and put together again only when the dialog is accepted, so the caller's text is unchanged
  // after a cancel.
  TDatabaseDlgData data;
  data.tipo = tipo;
  QString host, protocol, path;
  DecomposeDatabaseName(file, host, protocol, path);
  data.user = iniDatabase("User", QStringLiteral("SYSDBA"));
  data.pwd = secrets::Open(iniDatabase("pwd", QString::fromLatin1(kDefaultDbPassword)));
  data.file = path;
  data.host = host;
  data.remote = !host.isEmpty();
  data.protocol = ProtocolIndex(protocol);
  if (!DMDialogs().CreaDatabase(data)) return false;
  file = BuildDatabaseName(data.host, data.file, data.protocol);
  return true;
}

// Lists the new pair first and selects it second, because SetCurIdFile takes an index into the
// lists. Once moved, both objects belong to the lists and the local pointers are empty, so the
// catch block has to work through the lists.
bool TDMClt::AddArchiveConnection(const QString& name) {
  WaitCursor cursor;
  std::unique_ptr<db::Database> database;
  std::unique_ptr<db::Transaction> tr;
  MakeDataFileConnection(database, tr);
  database->setDatabaseName(name);
  bool added = false;
  try {
    SetDatabaseParams(*database);
    database->setLoginPrompt(false);
    listDB.push_back(std::move(database));
    listTR.push_back(std::move(tr));
    added = true;
    SetCurIdFile(int(listDB.size()) - 1);
    SyncAnamnesisTable();
    return true;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    // added tells two failures apart. If setting the parameters fails, the local pointers still
    // own the pair and destroy it. Later failures take the last entry out again, with its datasets
    // released first so that none is left pointing at a destroyed database.
    if (added) {
      const int last = int(listDB.size()) - 1;
      ReleaseFileDatasets(listDB.back().get());
      listDB.pop_back();
      listTR.pop_back();
      if (CurIdFile() == last) FPatient->SetCurIdFileIndex(-1);
    }
    return false;
  }
}

// Connects first and lists afterwards, so a file that cannot be opened is not added to listDB. A
// false answer from OpenDataFileWithPassword passes without a message here, while an exception
// shows its text. On success the record is kept in ArecOpen.
bool TDMClt::ConnectFileByHand(const TRecDatabase& rec) {
  std::unique_ptr<db::Database> database;
  std::unique_ptr<db::Transaction> tr;
  MakeDataFileConnection(database, tr);
  bool ok = false;
  try {
    ok = OpenDataFileWithPassword(*database, rec);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    ok = false;
  }
  if (!ok) return false;  // both objects go here
  listDB.push_back(std::move(database));
  listTR.push_back(std::move(tr));
  *ArecOpen = rec;
  return true;
}

namespace {
// Answers true when the command must stop. Without a logged-in operator it is refused; with one,
// it is refused only if OPAv() holds and the operator's State contains the value passed, so the
// values name prohibitions and not permissions.
bool refusedFileRight(TDMClt& dm, TOpState right) {
  if (!dm.IsOpLoggedIn()) return true;
  return dm.OPAv() && dm.RecOpState().State.contains(right);
}
}  // namespace

void TDMClt::ActionFileNuovoExecute() {
  if (refusedFileRight(*this, TOpState::noNuovoFile)) return;
  QString file;
  if (!CreaNuovoFile(ndbPatient, file)) return;
  // Closing waits until the dialog has been accepted, so a cancel leaves the patient on screen.
  ActionChiudiAnExecute();
  AddArchiveConnection(file);
}

void TDMClt::ActionFileBreveExecute() {
  if (refusedFileRight(*this, TOpState::noApriFile)) return;
  const QString aliasp = IBIMP_CLIN->active() ? FieldText(IBIMP_CLIN, "ALIASP") : QString();
  if (aliasp.isEmpty()) {
    ui::showMessage(QStringLiteral("Comandi brevi non impostati"));
    return;
  }
  net::FtpClient* ftp = nullptr;
  // The commands come from an FTP store or from a local file, depending on the form of the name.
  // For a local file ftp stays null and is passed on as such to LoadShortCommands.
  // ImpostaServerFtp runs first because the client is set up from IdFTP1.
  if (IsFtpShortCommandName(aliasp)) {
    ImpostaServerFtp();
    ftp = &FtpStoreClient();
    QString remote, mismatch;
    if (!ShortCommandRemotePath(aliasp, IdFTP1.host, remote, mismatch)) {
      ui::showMessage(mismatch);
      return;
    }
  } else if (!QFileInfo(aliasp).isFile()) {
    return;
  }
  QString command;
  bool closeAuto = false, closeOthers = false;
  if (!DMDialogs().AskShortCommand(command, closeAuto, closeOthers)) return;

  if (closeAuto || closeOthers) ActionChiudiAnExecute();
  // With both boxes ticked, closing everything wins and the search by name is not run.
  if (closeOthers) {
    FreeDataFileLists();
  } else if (closeAuto) {
    IBSQLDB->close();
    IBSQLDB->setParam(QStringLiteral("vista"), QStringLiteral("0"));
    IBSQLDB->open();
    for (IBSQLDB->first(); !IBSQLDB->eof(); IBSQLDB->next()) {
      const QString filedb = FieldText(IBSQLDB, "FILEDB");
      if (filedb.isEmpty()) continue;
      // FILEDB is looked for inside the connection name, which can carry a host in front:
      // dati/a.fdb matches srv:dati/a.fdb. RemoveDataFile shifts the later entries, and the break
      // ends the scan after one removal per row.
      for (int i = int(listDB.size()) - 1; i >= 0; --i) {
        if (!listDB[size_t(i)]->databaseName().contains(filedb)) continue;
        RemoveDataFile(i);
        break;
      }
    }
    IBSQLDB->close();
  }

  QStringList lines;
  if (LoadShortCommands(aliasp, ftp, lines) != TShortCommandLoad::Loaded) return;
  const QString name = ShortCommandValue(lines, command);
  if (name.isEmpty()) return;  // an unknown command does nothing
  ActionChiudiAnExecute();
  QCoreApplication::processEvents();
  TRecDatabase rec;
  QString protocol;
  DecomposeDatabaseName(name, rec.host, protocol, rec.fgdb);
  rec.protoc = qint16(std::max(0, ProtocolIndex(protocol)));
  fillLogin(rec);
  rec.login = false;
  rec.local = rec.host.isEmpty();
  rec.loginfile = true;
  rec.inactive = false;
  ConnectFileByHand(rec);
}

void TDMClt::ActionFileApriExecute() {
  if (refusedFileRight(*this, TOpState::noApriFile)) return;
  if (!ImpostazioniOpen) ActionChiudiAnExecute();
  TDatabaseDlgData data;
  data.hideLoginBoxes = true;
  data.user = iniDatabase("User", QStringLiteral("SYSDBA"));
  data.pwd = secrets::Open(iniDatabase("pwd", QString::fromLatin1(kDefaultDbPassword)));
  if (!DMDialogs().OpenDatabase(data)) return;
  TRecDatabase rec;
  rec.host = data.host.trimmed();
  rec.protoc = qint16(std::max(0, data.protocol));
  rec.fgdb = data.file;
  rec.user = data.user;
  rec.pwd = data.pwd;
  rec.login = data.login;
  rec.role = data.role;
  rec.pwdfile = data.pwdfile;
  rec.local = rec.host.isEmpty();
  rec.loginfile = true;
  rec.inactive = false;
  ConnectFileByHand(rec);
}

void TDMClt::FreeDataFileLists() {
  for (auto* list : {&listDB, &listDBIMG})
    for (auto& d : *list) ReleaseFileDatasets(d.get());
  // a database ends its transactions when it goes; the transactions follow
  listDB.clear();
  listTR.clear();
  listDBIMG.clear();
  listTRIMG.clear();
  // Indexes into the old list are void now, so no file is current until one is chosen.
  FPatient->SetCurIdFileIndex(-1);
}

// Hands out one shared client, made on first use. It keeps its connection while the settings in
// IdFTP1 match those it was given. A difference in any of them ends the session before the new
// values are set, because the open connection belongs to the old server or login.
net::FtpClient& TDMClt::FtpStoreClient() {
  if (!FFtpStore) FFtpStore = std::make_shared<net::FtpClient>();
  net::FtpClient& ftp = *FFtpStore;
  // A port of 0 or less is compared as 21, the standard FTP port, so a client reporting 21 matches
  // an unset port.
  const bool same = ftp.host() == IdFTP1.host && ftp.username() == IdFTP1.user && ftp.password() == IdFTP1.password &&
                    ftp.port() == (IdFTP1.port > 0 ? IdFTP1.port : 21) && ftp.passive() == IdFTP1.passive;
  if (same) return ftp;
  if (ftp.connected()) DisconnettiServerFtp();
  ftp.setHost(IdFTP1.host);
  ftp.setPort(IdFTP1.port);
  ftp.setUsername(IdFTP1.user);
  ftp.setPassword(IdFTP1.password);
  ftp.setPassive(IdFTP1.passive);
  return ftp;
}

// An index outside the list is ignored. Both lists lose the same position and later entries move
// down: after removing 1, the former 2 is the new 1. FPatient is told the index because the
// current file it keeps is a position too.
void TDMClt::RemoveDataFile(int index) {
  if (index < 0 || index >= int(listDB.size())) return;
  ReleaseFileDatasets(listDB[size_t(index)].get());
  listDB.erase(listDB.begin() + index);
  listTR.erase(listTR.begin() + index);
  FPatient->FileRemoved(index);
}

// Looks first at the connections of this program, then asks DatabaseFileInUse, which is given the
// login of the configuration. Both paths are made absolute before comparing, so a relative and a
// full path to the same file agree.
bool TDMClt::DataFileBusy(const QString& path) {
  const QString target = QFileInfo(path).absoluteFilePath();
  for (auto* list : {&listDB, &listDBIMG})
    for (auto& d : *list) {
      QString host, protocol, file;
      DecomposeDatabaseName(d->databaseName(), host, protocol, file);
      // An entry with a host names a path on that server, so it is not compared with a local one.
      if (host.isEmpty() && QFileInfo(settings::nativePath(file)).absoluteFilePath() == target) return true;
    }
  TRecDatabase login;
  fillLogin(login);
  return DatabaseFileInUse(target, login.user, login.pwd);
}

void TDMClt::ActionFileApriSempliceExecute(bool nuovo) {
  if (refusedFileRight(*this, TOpState::noApriFile)) return;
  if (!ImpostazioniOpen) ActionChiudiAnExecute();
  const QString path = nuovo ? DataFileNameWithSuffix(SaveDialogFile(configFolder())) : OpenDialogFile(configFolder());
  if (path.isEmpty()) return;
  TRecDatabase rec;
  SplitUncPath(path, rec.fgdb, rec.host);
  rec.protoc = 0;
  fillLogin(rec);
  rec.login = false;
  rec.loginfile = true;
  rec.inactive = false;
  rec.pwdfile.clear();
  rec.local = rec.host.isEmpty();
  if (!nuovo) {
    ConnectFileByHand(rec);
    return;
  }
  // The old file is replaced only once the new one is complete (TCreaFileThread);
  // one in use here or elsewhere is never pulled from under its users.
  if (QFileInfo::exists(path) && (DataFileBusy(path) || !QFileInfo(QFileInfo(path).absolutePath()).isWritable())) {
    ui::showMessage(QStringLiteral("Impossibile sovrascrivere il file"));
    return;
  }
  if (FNewFileThread) return;  // one creation at a time
  *ArecOpen = rec;
  // Set by hand rather than through WaitCursor, because it has to last beyond this call;
  // NewFileCreated takes it off.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto* wait = new TWaitAnimateDlg;
  wait->setWindowTitle(QStringLiteral("Nuovo File"));
  if (auto* text = wait->findChild<QLabel*>()) text->setText(QString::fromUtf8(kNewDataFileWaitText));
  wait->show();
  FNewFileWait = wait;
  auto* thread = new TCreaFileThread(rec, true);
  // The callback and FNewFileThread are in place before Start, so a quick end finds both, and the
  // check above holds off a second creation meanwhile.
  thread->OnTerminate = [this](TExceptThread* t) { NewFileCreated(t); };
  FNewFileThread = thread;
  thread->Start();
}

// Runs when the worker ends, whether it failed or not. The thread pointer, the wait window and the
// cursor are cleared before the error is looked at; otherwise a failed creation would leave the
// cursor on and block the next attempt.
void TDMClt::NewFileCreated(TExceptThread* thread) {
  FNewFileThread = nullptr;
  delete FNewFileWait.data();
  QApplication::restoreOverrideCursor();
  if (!thread->FExceptionText.isEmpty()) return;  // the worker showed its error
  ConnectFileByHand(*ArecOpen);
  ui::showMessage(QStringLiteral("Database Creato con Successo!"));
}

void TDMClt::ActionFileChiudiExecute() {
  ActionChiudiAnExecute();
  for (auto* list : {&listDB, &listDBIMG})
    for (auto& d : *list) {
      try {
        if (d->connected()) d->close();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Chiusura del file %1 non riuscita: %2").arg(d->databaseName(), ds::errorText(e)),
                     QStringLiteral("messaggi"));
      }
    }
  QCoreApplication::processEvents();
  const int index = DMDialogs().ChiudiDatabase();
  if (index < 0 || index >= int(listDB.size())) return;
  WaitCursor cursor;
  db::Transaction* tr = listTR[size_t(index)].get();
  if (tr->inTransaction()) tr->commit();
  if (listDB[size_t(index)]->connected()) listDB[size_t(index)]->close();
  RemoveDataFile(index);
}

// ------------------------------------------------------------------ general settings

void TDMClt::ActionImpostazioniExecute(bool cloudPage) {
  AvviaAgenda(3);
  TRestServerLibrary::Of(*this).Unload();
  // The checks need the configuration database. Without it they are skipped and the dialog still
  // opens.
  if (IBDatabaseConfig->connected()) {
    if (!IsOpLoggedIn()) return;
    if (OPAv() && !FRecOp.State.contains(TOpState::admin)) {
      ui::showMessage(LoadLocalizedString(45041));
      return;
    }
    if (!CanOpenSection(3)) return;
    // The settings release every data file: the patient on screen is closed, said first.
    if (CurId() > 0 &&
        !ui::confirm(QStringLiteral("La configurazione chiude il paziente corrente. Continuare?")))
      return;
    try {
      IBSQLDB->close();
      IBSQLDB->setParam(QStringLiteral("vista"), QStringLiteral("0"));
      IBSQLDB->open();
    } catch (...) {
    }
    ActionChiudiAnExecute();
  }
  if (FTimerRic) {
    delete FTimerRic;
    FTimerRic = nullptr;
  }
  IBStudiSettore->setFiltered(false);
  FPatient->SetCurId(-1);
  std::vector<ds::DataSet*> reopen;
  for (ds::DataSet* d : ConfigDatasets)
    if (d && d->active()) {
      reopen.push_back(d);
      d->close();
    }
  // A dataset left open on a file that closes keeps rows whose statement went with
  // the connection: every read of it would fail ("Colonna 0 inesistente") until a
  // restart. Those datasets close with their file and open again after the dialog.
  std::vector<ds::SqlDataSet*> reopenOnFiles;
  for (auto* list : {&listDB, &listDBIMG})
    for (auto& d : *list) {
      if (!d->connected()) continue;
      for (ds::SqlDataSet* s : findChildren<ds::SqlDataSet*>())
        if (s->database() == d.get() && s->active()) {
          reopenOnFiles.push_back(s);
          s->close();
        }
      try {
        d->close();
      } catch (...) {
      }
    }
  // Runs on every later way out, including the early return and the rethrow below, by which time
  // the lists may have been rebuilt. Errors are caught inside because the guard's function must
  // not throw.
  const auto reopenFiles = qScopeGuard([this, &reopenOnFiles] {
    for (ds::SqlDataSet* s : reopenOnFiles) {
      // Only on a file still listed: a list read again holds other connections.
      bool listed = false;
      // The database pointer is only compared here, not followed, because its object may have been
      // destroyed with the old list.
      for (auto* list : {&listDB, &listDBIMG})
        for (auto& d : *list) listed = listed || d.get() == s->database();
      if (!listed) continue;
      try {
        if (!s->database()->connected()) s->database()->open();
        if (!s->active()) s->open();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Riapertura di %1 non riuscita: %2").arg(s->name(), ds::errorText(e)),
                     QStringLiteral("messaggi"));
      }
    }
  });
  if (listSensori.isEmpty()) CaricaSensori();

  std::unique_ptr<IImpostazioniDialog> dlg = DMDialogs().Impostazioni();
  if (medicinagenerale) dlg->SetGeneralMedicine();
  // "Curanimbus" opens on the cloud page; a command that needs another page names it
  // in the command's "Pagina" (read once).
  QAction* command = Action(cmd::ActionImpostazioni);
  const QVariant page = command->property("Pagina");
  command->setProperty("Pagina", QVariant());
  if (cloudPage) dlg->OpenOnPage(12);
  else if (page.isValid()) dlg->OpenOnPage(page.toInt());
  // The flag must fall again on both ways out of Execute. Left up, IBConfiDBAfterPost would go on
  // returning early and the settings datasets would stop committing their changes.
  ImpostazioniOpen = true;
  bool ok = false;
  try {
    ok = dlg->Execute();
  } catch (...) {
    ImpostazioniOpen = false;
    FPatient->SetCurId(0);
    throw;
  }
  ImpostazioniOpen = false;
  FPatient->SetCurId(0);
  if (IBDatabaseConfig->connected())
    for (ds::DataSet* d : reopen) {
      try {
        d->open();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Riapertura di %1 non riuscita: %2").arg(d->name(), ds::errorText(e)),
                     QStringLiteral("messaggi"));
      }
    }
  // Both answers are read before dlg.reset() destroys the dialog, which is gone by the time the
  // databases are opened again.
  const bool reOpenconfig = dlg->reOpenconfig();
  const bool reOpendataset = dlg->reOpendataset();
  dlg.reset();

  if (ok) {
    if (!IBDatabaseConfig->connected()) return;
    CaricaSensori();
    if (Alias) Alias->SetAlias();
    // Opening the configuration again goes before the smaller steps: with both flags set,
    // LoadGeneralSettings and OpenArchiveList are not called here. After a cancel the flags still
    // count, and without them neither the configuration nor the list is loaded again.
    if (reOpenconfig) {
      ApriDatabaseConfig(false, false);
    } else {
      LoadGeneralSettings();
      if (reOpendataset) OpenArchiveList(QStringLiteral("0"));
    }
  } else if (reOpenconfig) {
    ApriDatabaseConfig(false, false);
  } else if (reOpendataset) {
    OpenArchiveList(QStringLiteral("0"));
  }
  // OpenArchiveList turns this command off, so it is turned on again here.
  Action(cmd::ActionVaiA)->setEnabled(true);
  try {
    if (!IBStampe->active() && IBDatabaseConfig->connected()) IBStampe->open();
  } catch (...) {
  }
  RestartLocalHttpServer();
}

void TDMClt::ActionImpListinoPrefedefinitoExecute() { ModificaListino(QString()); }

// ------------------------------------------------------------------ partial deletion

void TDMClt::ActionClinCancParzExecute() {
  if (OPAv() && (FRecOp.State.contains(TOpState::noCanc) || FRecOp.State.contains(TOpState::noCartelle)))
    throw lm::Error(QStringLiteral("Operazione non consentita"));
  if (CurId() <= 0 || !IBCart->active() || IBCart->isEmpty()) return;
  QSet<int> boxes;
  if (!DMDialogs().ClinCancParz(boxes)) return;
  const int patient = FieldInt(IBCart, "CODICE_CLIENTE");
  const int folder = FieldInt(IBCart, "NUMERO_CARTELLA");
  db::Database* database = IBCart->database();
  db::Transaction* tr = database->defaultTransaction();
  // Each statement is committed as it runs: a failure keeps what went before.
  auto run = [&](const QString& table, bool inFolder) {
    tr->startIfNeeded();
    db::Query q(database, tr);
    // A table name cannot be a bound parameter, so it is put into the text; the calls below pass
    // fixed names. Without inFolder the patient's rows go in all folders.
    q.setSQL(QStringLiteral("delete from %1 where codice_cliente = :PAZ").arg(table) +
             (inFolder ? QStringLiteral(" and Numero_Cartella = :CART") : QString()));
    q.bind(QStringLiteral("PAZ"), patient);
    if (inFolder) q.bind(QStringLiteral("CART"), folder);
    q.execute();
    tr->commit();
  };
  auto refresh = [](ds::DataSet* d) {
    if (d->active()) {
      d->close();
      d->open();
    }
  };
  if (boxes.contains(1)) {
    run(QStringLiteral("clinica"), true);
    refresh(IBClin);
  }
  if (boxes.contains(2)) {
    run(QStringLiteral("orto_tracc"), true);
    run(QStringLiteral("sclinica"), true);
    refresh(IBSClin);
  }
  if (boxes.contains(3)) {
    // These rows go one at a time through the datasets, so their delete events take part, unlike
    // in run. The loop ends when the dataset is empty, and a dataset that is closed is passed over
    // with its rows kept.
    for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBContabPag), static_cast<ds::DataSet*>(IBContabFat),
                           static_cast<ds::DataSet*>(IBContabScad)}) {
      if (!d->active()) continue;
      while (!d->isEmpty()) {
        d->first();
        d->remove();
      }
    }
  }
  if (boxes.contains(5)) EliminaDocumenti(patient, database, tr);
  if (boxes.contains(6)) run(QStringLiteral("note"), false);
  if (boxes.contains(7)) run(QStringLiteral("prescrizioni"), false);
  if (boxes.contains(8)) run(QStringLiteral("implant"), false);
  if (boxes.contains(4)) EliminaImmagini(patient, database, tr, folder, false);
  if (boxes.contains(9)) run(QStringLiteral("PRESCRIZIONE"), false);
  // The reload comes first so that the totals start from the rows that are left.
  ReloadPaziente();
  RicalcoloTotali(true, true);
}

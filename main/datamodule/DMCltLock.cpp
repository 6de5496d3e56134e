// What the data module does around the patient session's lock (patient/PatientSession.cpp):
// the alerts of the lock, the configuration database's events,
// the centralised data files and the commands that clear locks and close the
// other workstations.
#include "CloudLink.h"
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QWidget>

#include "Commands.h"
#include "AlertWindow.h"
#include "CentralFiles.h"
#include "patient/CentralFileStore.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMCltUnit.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "PatientFileUse.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

// Raised by ShowLockHolders when the patient session reports that another workstation holds the
// patient.
bool PatientHeldElsewhere = false;

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

}  // namespace

// Falls back to the code itself when the configuration database is not connected, the row is
// missing, the description is blank or the read fails, so the alerts still have something to name.
QString TDMClt::WorkstationName(const QString& code) {
  if (IBDatabaseConfig->connected()) {
    try {
      db::Query q(IBDatabaseConfig, IBTransactionConfig);
      IBTransactionConfig->startIfNeeded();
      q.setSQL(QStringLiteral("select DESCRIZIONE from POSTAZIONI where SIGLA = :SIGLA"));
      q.bind(QStringLiteral("SIGLA"), code);
      q.execute();
      const QString name = q.next() ? q.value(0).asString().trimmed() : QString();
      q.close();
      if (!name.isEmpty()) return name;
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Postazione %1 non letta: %2").arg(code, QString::fromUtf8(e.what())));
    }
  }
  return code;
}

// Connects the session's three signals to their alerts. The session only reports; the wording, the
// log and the windows are handled on this side.
void TDMClt::WirePatientSession() {
  connect(FPatient.get(), &TPatientSession::StaleLockFreed, this, [this](const QString& pc, int) {
    const QString text = QStringLiteral("Il paziente era rimasto aperto sulla postazione %1, che non è più collegata: "
                                        "il blocco è stato rilasciato.")
                             .arg(WorkstationName(pc));
    logLine(text);
    dxAlertWindowManager1->Show(QStringLiteral("Lock"), text, 2)->RemoveButtons();
  });
  connect(FPatient.get(), &TPatientSession::HeldElsewhere, this, &TDMClt::ShowLockHolders);
  connect(FPatient.get(), &TPatientSession::LockEvent, this, &TDMClt::IBEventsLock1EventAlert);
}

void TDMClt::ShowLockHolders(int patientCode) {
  PatientHeldElsewhere = true;
  // The session's lock database comes first; IBAn's is used when it has none.
  db::Database* database = FPatient->LockDatabase() ? FPatient->LockDatabase() : IBAn->database();
  for (const QString& pc : LockHolders(database, database->defaultTransaction(), patientCode))
    dxAlertWindowManager1->Show(QStringLiteral("Lock"), LoadLocalizedString(45066).arg(WorkstationName(pc)), 2)
        ->RemoveButtons();
}

// The event's name is not used: it only says that locks changed, so the holders of the current
// patient are read again, and with no patient loaded there is nothing to do.
void TDMClt::IBEventsLock1EventAlert(const QString& /*eventName*/) {
  db::Database* database = IBAn->database();
  if (CurId() <= 0 || !database || !database->connected()) return;
  // A transaction of its own: the patient's transaction is never disturbed.
  db::Transaction tr(database);
  // read_committed shows locks other workstations have just committed; rec_version with nowait
  // reads the last committed version instead of waiting on a row someone is changing.
  tr.setParams({"read_committed", "rec_version", "nowait"});
  try {
    tr.start();
    for (const QString& pc : LockHolders(database, &tr, CurId()))
      dxAlertWindowManager1->Show(QStringLiteral("Lock"), LoadLocalizedString(45067).arg(WorkstationName(pc)), 2)
          ->RemoveButtons();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Lettura dei lock non riuscita: %1").arg(QString::fromUtf8(e.what())));
  }
  // Ends the transaction also after a failed read. It only read, so an error here loses nothing
  // and is dropped.
  try {
    if (tr.inTransaction()) tr.commit();
  } catch (...) {
  }
}

// Handles three event names of the configuration database and ignores others.
void TDMClt::IBEventsReloadEventAlert(const QString& eventName) {
  if (eventName == QLatin1String("clientclose")) {
    // One countdown at a time: the workstation that asked hears its own event,
    // and a second request meanwhile changes nothing.
    if (ClientCloseCounting()) return;
    QWidget* w = DMDialogs().ClientClose(0);
    FPatient->SetClientCloseWindow(w);
    w->show();
    return;
  }
  if (eventName == QLatin1String("file_changed")) {
    CentralFilesChanged();
    return;
  }
  if (eventName == QLatin1String("newmsg")) {
    // An operator whose state contains noCloudMsg gets no alert.
    if (OPAv() && FRecOp.State.contains(TOpState::noCloudMsg)) return;
    ShowNewCloudMessage();
  }
}

// Makes the new-message action visible and shows the latest row of WEBMSG. Only that one is shown,
// even if several arrived together.
void TDMClt::ShowNewCloudMessage() {
  // An open messages window shows the new rows itself (or the event was its own post).
  if (CloudLink().MostraRecuperoNotifiche()) return;
  if (QAction* a = CloudLink().CloudAction(QStringLiteral("ActionMessNew"))) a->setVisible(true);
  else Action(cmd::ActionMessNew)->setVisible(true);
  db::Query q(IBDatabaseConfig, IBTransactionConfig);
  IBTransactionConfig->startIfNeeded();
  q.setSQL(QStringLiteral("select first 1 *  from WEBMSG order by DATA desc"));
  q.execute();
  if (!q.next()) {
    q.close();
    return;
  }
  const QString paziente = q.value(QStringLiteral("PAZIENTE")).asString().trimmed();
  QString caption = q.value(QStringLiteral("TIPO")).asInteger() != 0 ? QStringLiteral("Notifica") : QStringLiteral("Messaggio");
  // The patient's name is preferred, the user name stands in when it is blank: TIPO 0 with no
  // patient gives "Messaggio di" and the user name.
  caption += QStringLiteral(" di ") + (paziente.isEmpty() ? q.value(QStringLiteral("USERNAME")).asString().trimmed() : paziente);
  QString text = q.value(QStringLiteral("TESTO")).asString();
  text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
  q.close();
  // A message window that is already open takes the new text, so alerts do not pile up.
  const QList<ui::AlertWindow*> open = dxAlertWindowManagerMsg->Windows();
  if (!open.isEmpty())
    open.first()->AddMessage({caption, text, 7});
  else
    dxAlertWindowManagerMsg->Show(caption, text, 7);
}

// Brings the open data files in line with table DBT: files no longer listed are dropped, and if
// none was, AddCentralArchives looks for new or changed ones.
void TDMClt::CentralFilesChanged() {
  QList<int> listed;
  {
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("select DB_IDF from DBT"));
    q.execute();
    while (q.next()) listed << q.value(0).asInteger();
    q.close();
  }
  bool removed = false;
  // Runs backwards so that removing an entry does not shift those still to be visited.
  for (int i = int(listTR.size()) - 1; i >= 0; --i) {
    const int tag = listTR[size_t(i)]->tag();
    // Centralised files carry their DB_IDF as a negative tag; entries from 0 up are other files
    // and stay. With tags 0, -3 and -5 and only -3 in DBT, just -5 is removed.
    if (tag >= 0 || listed.contains(tag)) continue;
    // The patient is closed while its file is still there.
    if (i == CurIdFile()) ActionChiudiAnExecute();
    RemoveDataFile(i);
    removed = true;
  }
  if (!removed) AddCentralArchives();
}

// Must run while the connection still exists, before its entry in listDB is replaced or erased.
void TDMClt::ReleaseFileDatasets(db::Database* database) {
  // Datasets still bound to a file that leaves the list go back to the data
  // module's own connection, so none is left on a freed one.
  for (ds::DataSet* d : PatientFileDatasets)
    if (auto* s = qobject_cast<ds::SqlDataSet*>(d); s && s->database() == database) {
      // Closed first, since the dataset is about to change both connection and transaction.
      if (s->active()) s->close();
      s->setDatabase(IBDatabasePaz);
      s->setTransaction(nullptr);
    }
  FPatient->ForgetFile(database);
}


// Matches each row of DBT with the open files by tag: an unchanged one is kept, a changed one
// replaced, a new one appended. A row that cannot be decoded or connected is skipped and the rest
// go on.
void TDMClt::AddCentralArchives() {
  // Pending events run before the connection is checked and the lists are read, so whatever they
  // change is already in place.
  QCoreApplication::processEvents();
  if (!IBDatabaseConfig->connected()) return;
  try {
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("select * from DBT"));
    q.execute();
    while (q.next()) {
      const int idf = q.value(QStringLiteral("DB_IDF")).asInteger();
      int found = -1;
      for (int i = int(listTR.size()) - 1; i >= 0 && found < 0; --i)
        if (listTR[size_t(i)]->tag() == idf) found = i;
      TRecDatabase rec;
      rec.protoc = 0;
      rec.user = q.value(QStringLiteral("UIDF")).asString().trimmed();
      rec.pwd = q.value(QStringLiteral("PWDF")).asString().trimmed();
      rec.local = true;
      QString connection;
      // Only the file's number is logged, not what the field held.
      if (!DecodeCentralFileConnection(q.value(QStringLiteral("FILEF")).asBytes(), connection)) {
        logLine(QStringLiteral("File centralizzato %1: collegamento non decifrabile, saltato").arg(idf));
        continue;
      }
      centralfiles::SplitConnection(connection.trimmed(), rec.host, rec.fgdb);
      // A connection string without a host means a file on this machine.
      rec.local = rec.host.isEmpty();
      if (rec.fgdb.isEmpty()) continue;
      std::unique_ptr<db::Database> database;
      std::unique_ptr<db::Transaction> tr;
      MakeDataFileConnection(database, tr);
      // The tag is what later calls recognise the file by; without it the next run would add the
      // same file again.
      tr->setTag(idf);
      if (!ConnectFromRecDatabase(*database, rec, false)) continue;
      // Compared before open(), so an unchanged file does not cost a second connection.
      if (found >= 0 && listDB[size_t(found)]->databaseName() == database->databaseName() &&
          listDB[size_t(found)]->params() == database->params())
        continue;  // unchanged: the connection in use stays
      // The new connection is opened before the old one is touched; if that fails, the entry in
      // use stays as it was.
      try {
        database->open();
      } catch (const std::exception& e) {
        logLine(QStringLiteral("File centralizzato %1 non collegato: %2").arg(database->databaseName(), QString::fromUtf8(e.what())));
        continue;
      }
      if (found >= 0) {
        // Replaced in place: indexes, and the current file with them, stay where they are.
        if (found == CurIdFile() && CurId() > 0) ActionChiudiAnExecute();
        // The assignment below destroys the old connection, so its datasets have to be moved off
        // it first.
        ReleaseFileDatasets(listDB[size_t(found)].get());
        if (found == CurIdFile()) {
          // The new connection is checked at its first use like any other file.
          listDB[size_t(found)] = std::move(database);
          listTR[size_t(found)] = std::move(tr);
          SetCurIdFile(found);
        } else {
          listDB[size_t(found)] = std::move(database);
          listTR[size_t(found)] = std::move(tr);
        }
      } else {
        // listDB and listTR are parallel: one index names a file in both, so they must grow
        // together.
        listDB.push_back(std::move(database));
        listTR.push_back(std::move(tr));
      }
    }
    q.close();
  } catch (const std::exception& e) {
    // Files taken in before the error remain in the lists.
    logLine(QStringLiteral("Elenco dei file centralizzati interrotto: %1").arg(QString::fromUtf8(e.what())));
  }
}

// Empties the lock table of every data file. The patient is closed first, because his lock would
// be deleted with the others. Each file commits on its own, so an error in one is shown and the
// next is still tried.
void TDMClt::ActionDelLockExecute() {
  ActionChiudiAnExecute();
  for (auto& database : listDB) {
    try {
      if (!database->connected()) database->open();
      db::Transaction* tr = database->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(database.get(), tr);
      q.setSQL(QStringLiteral("delete from lockrec"));
      q.execute();
      tr->commit();
      // With AlwaysDBClosed set, connections are not left open between uses.
      if (AlwaysDBClosed) database->close();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  }
  ui::showMessage(LoadLocalizedString(45008));
}

// Asks the other workstations to close and starts the countdown here as well. The window is
// registered with the session before the procedure runs, but shown only after the commit has
// succeeded.
void TDMClt::ActionClientCloseExecute() {
  if (ClientCloseCounting()) return;
  if (!ui::confirm(QStringLiteral("Forzare la chiusura in 30 sec dei client Lumetra in rete?"), ui::Button::No))
    return;
  QWidget* w = DMDialogs().ClientClose(1);
  FPatient->SetClientCloseWindow(w);
  try {
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("execute procedure PR_CLIENTCLOSE"));
    q.execute();
    q.close();
    // Firebird delivers events posted in a transaction only at commit, so nothing reaches the
    // other workstations before this.
    IBTransactionConfig->commitRetaining();
  } catch (...) {
    delete w;  // nobody was told: no countdown either
    throw;
  }
  w->show();
}

// Tag 0 opens the dialog; another tag empties the table after a confirmation.
void TDMClt::ActionFileCentralizzatiExecute(int tag) {
  if (tag == 0) {
    // An operator whose state contains noApriFile is turned away without a message.
    if (OPAv() && FRecOp.State.contains(TOpState::noApriFile)) return;
  } else if (!ui::confirm(QStringLiteral("Svuotare la tabella dei file centralizzati?"), ui::Button::No)) {
    return;
  }
  std::unique_ptr<ICentralFilesDialog> dlg = DMDialogs().ImpFileCentralizzati();
  if (tag == 0) {
    dlg->Execute();
    return;
  }
  // The dialog is never executed on this path; its button handler is called directly to do the
  // emptying.
  dlg->Button1Click();
  ui::showMessage(QStringLiteral("Operazione effettuata con successo"));
}

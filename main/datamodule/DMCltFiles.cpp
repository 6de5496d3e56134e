// The current data file of the view: making one current, the image database
// beside it, and a file protected by an access password.
#include <QApplication>
#include <QCursor>

#include "Alias.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltUnit.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "PasswordHash.h"
#include "PatientFileUse.h"
#include "DataSetModel.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace {

void attach(ds::SqlDataSet* d, db::Database* database) {
  if (d->database() == database && d->transaction() == database->defaultTransaction()) return;
  if (d->active()) d->close();
  d->setDatabase(database);
  d->setTransaction(nullptr);  // the file's default transaction
}

}  // namespace

void TDMClt::SetCurIdFile(int index) {
  if (listDB.empty() || index < 0 || index >= int(listDB.size())) return;
  // 2. a loaded patient is saved and closed first
  if (IBAn->active()) {
    Salva(false);
    ClosePatientData(false);
  }
  db::Database* database = listDB[size_t(index)].get();
  // Past step 6 the settings row opens the file: the first use's checks leave it
  // connected for it (one attachment for the checks and the file's use).
  const bool usedNext = IBAn->database() != database;
  if (!FPatient->MakeFileCurrent(listDB, index, *IBIMP_CLIN, *IBIntestazioni, usedNext))
    throw lm::Error(LoadLocalizedString(45075));
  // 5. the file's settings row
  if (IBFile->database() != database) attach(IBFile, database);
  // 6.
  if (IBAn->database() == database) return;
  // 7. every patient dataset, from the last place to the first
  QList<db::Database*> left;
  for (auto it = PatientFileDatasets.rbegin(); it != PatientFileDatasets.rend(); ++it) {
    auto* d = qobject_cast<ds::SqlDataSet*>(*it);
    if (!d || d->database() == database) continue;
    if (d->database() && !left.contains(d->database())) left << d->database();
    attach(d, database);
  }
  // The files left behind are disconnected once no dataset is on them.
  for (db::Database* old : left) {
    try {
      if (old != database && old->connected() && old != IBDatabaseConfig) old->close();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del file %1 non riuscita: %2")
                       .arg(old->databaseName(), QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  }
  // 8 - 10.
  AssegnaDatasetImmagini(IBFile, IBImmagini);
  IdFTP1.Tag = 0;
  if (IBDatabasePaz->databaseName() != database->databaseName()) {
    if (IBDatabasePaz->connected()) IBDatabasePaz->close();
    IBDatabasePaz->setDatabaseName(database->databaseName());
    IBDatabasePaz->setParams(database->params());
  }
}

void TDMClt::AssegnaDatasetImmagini(ds::SqlDataSet* settingsRow, ds::SqlDataSet* images) {
  if (!settingsRow->active()) {
    if (settingsRow->database() && !settingsRow->database()->connected()) settingsRow->database()->open();
    settingsRow->open();
  }
  const QString external = FieldText(settingsRow, "EXTERNAL_GDB");
  if (FieldText(settingsRow, "SAVETO") == QLatin1String("2") && !external.isEmpty())
    ConnectImageDatabase(external, images);
  if (Alias) {
    Alias->RelativePath.clear();
    Alias->ExtractRelativePath(images);
  }
}

void TDMClt::ConnectImageDatabase(const QString& name, ds::SqlDataSet* images) {
  for (auto& d : listDBIMG)
    if (d->databaseName() == name) {
      attach(images, d.get());
      return;
    }
  std::unique_ptr<db::Database> database;
  std::unique_ptr<db::Transaction> tr;
  MakeDataFileConnection(database, tr);
  SetupDatabaseFromName(*database, name);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    database->open();
    attach(images, database.get());
    listDBIMG.push_back(std::move(database));
    listTRIMG.push_back(std::move(tr));
  } catch (const std::exception& e) {
    // The images stay on the data file's own tables.
    WriteLogLine(QStringLiteral("Archivio immagini %1 non raggiungibile: %2").arg(name, QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  QApplication::restoreOverrideCursor();
}

bool TDMClt::OpenDataFileWithPassword(db::Database& database, const TRecDatabase& rec) {
  if (!ConnectFromRecDatabase(database, rec, false)) return false;
  bool result = true;
  // The settings row reads this file for the check and goes back where it was:
  // the caller's connection may be freed after the call.
  db::Database* previous = IBFile->database();
  const bool wasOpen = IBFile->active();
  if (rec.loginfile) {
    result = false;
    if (IBFile->active()) IBFile->close();
    if (IBFile->database() != &database) {
      // The settings row of another file may go; the current patient's file stays connected.
      if (previous && previous->connected() && CurId() <= 0 && previous != IBDatabaseConfig) previous->close();
      attach(IBFile, &database);
    }
    bool converted = false;
    // Left connected when it passes: the password is read next.
    if (!TPatientSession::CheckDataFile(database, *IBIMP_CLIN, *IBIntestazioni, converted, true)) {
      try {
        database.close();
      } catch (...) {
      }
      if (previous) attach(IBFile, previous);
      ui::showMessage(LoadLocalizedString(45075));
      return false;
    }
    try {
      database.open();
      database.defaultTransaction()->startIfNeeded();
      IBFile->open();
      const QString stored = FieldText(IBFile, "PASSWD");
      // The view's row may carry the file's password: then the file opens without asking.
      const bool known = FilePasswordKnown(rec.pwdfile, stored);
      if (known) {
        result = true;
      } else {
        QString typed;
        if (ui::passwordQuery(QStringLiteral("Introdurre la password"),
                              QStringLiteral("Password accesso al file \n") + database.databaseName(), typed)) {
          bool rehash = false;
          if (DataFilePasswordMatches(typed, stored, &rehash)) {
            result = true;
            if (rehash) {
              // A clear or case-keeping password of an older file is replaced by today's hash once it matched.
              db::Query q(&database, database.defaultTransaction());
              q.setSQL(QStringLiteral("update IMPOSTAZIONI set PASSWD = :P where PASSWD = :OLD"));
              q.bind(QStringLiteral("P"), DataFilePasswordHash(typed));
              q.bind(QStringLiteral("OLD"), IBFile->fieldByName(QStringLiteral("PASSWD")).asString());
              q.execute();
            }
          } else {
            ui::showMessage(LoadLocalizedString(45034));
          }
        }
      }
      IBFile->close();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
      result = false;
      try {
        IBFile->close();
      } catch (...) {
      }
    }
  }
  if (IBFile->database() != previous && previous) {
    attach(IBFile, previous);
    try {
      if (wasOpen && previous->connected()) IBFile->open();
    } catch (...) {
    }
  }
  try {
    if (database.connected()) {
      if (database.defaultTransaction() && database.defaultTransaction()->inTransaction())
        database.defaultTransaction()->commit();
      database.close();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Chiusura del file %1 non riuscita: %2")
                     .arg(database.databaseName(), QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  return result;
}

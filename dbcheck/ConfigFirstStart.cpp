#include "ConfigFirstStart.h"
#include "InciDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include "ConfigSchema.h"
#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "PatientUpgrade.h"
#include "StockSchema.h"
#include "ThreadGdb.h"
#include "dbNameUtils.h"

namespace dbcheck {

namespace {

const char* const PatientFileName = "pazienti.gdb";
const char* const StockFileName = "MAGAZZINO.GDB";

// A creation takes seconds; a lock older than this on another computer (where
// the owner's process cannot be looked up) is taken over.
constexpr int StaleLockMs = 10 * 60 * 1000;

std::function<void(const QString&)>& firstStartHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void reached(const QString& moment) {
  if (firstStartHook()) firstStartHook()(moment);
}

void requireFiles(const QStringList& names) {
  const QDir bin(settings::programFolder());
  for (const QString& n : names)
    if (!QFileInfo(bin.filePath(n)).isFile())
      throw ConfigUpgradeError(QString("File mancante per la creazione del database di configurazione: %1")
                                   .arg(QDir::toNativeSeparators(bin.filePath(n))));
}

void registerThisComputer(db::Database& db) {
  db::Transaction tr(&db);
  db::Query q(&db, &tr);
  q.setSQL("INSERT INTO POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME, ALERT) VALUES ('01', :NOME, :NOME, '1')");
  q.bind("NOME", ComputerName().left(60));
  q.execute();
  q.setSQL("INSERT INTO DB (HOST, PROTOCOLLO, FILEDB, UID, LOGINPROMPT, VISTA, DB_ID, LOGINFILEPROMPT, FINACTIVE, "
           "IDORDER) VALUES ('', 0, :FILEDB, 'SYSDBA', '0', '0', 1, '0', '0', 0)");
  q.bind("FILEDB", QString::fromLatin1(PatientFileName));
  q.execute();
  q.close();
  tr.commit();
}

// The name under which this process builds a file, unique among processes:
// "<final name>.new-<process>-<random>".
QString buildingName(const QString& finalPath) {
  return QString("%1.new-%2-%3")
      .arg(finalPath)
      .arg(QCoreApplication::applicationPid())
      .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

// Files a creator that died left behind. Called only while holding the lock,
// so no living creator is building any of them.
void removeLeftovers(const QString& folder, const QString& finalName) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files))
    if (name.startsWith(finalName + ".new", Qt::CaseInsensitive)) QFile::remove(dir.filePath(name));
}

// Opens a file just built on an attachment of its own and hands back what
// `read` finds; the attachment is closed on every way out.
QString readBack(const QString& path, const std::function<QString(db::Database&)>& read) {
  db::Database db;
  db.setDatabaseName(path);
  db.setSqlDialect(1);
  db.setParams({"user_name=SYSDBA"});
  db.open();
  QString found;
  try {
    found = read(db);
  } catch (...) {
    db.close();
    throw;
  }
  db.close();
  return found;
}

void checkConfigFile(const QString& path) {
  const QString version =
      readBack(path, [](db::Database& db) { return IsConfigDatabase(db) ? ReadConfigVersion(db) : QString(); });
  if (version != QString::number(ConfigCurrentVersion))
    throw ConfigUpgradeError(QString("Il database di configurazione appena creato (%1) non è alla versione %2")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(ConfigCurrentVersion));
}

void checkPatientFile(const QString& path) {
  const QString version = readBack(path, [](db::Database& db) {
    const QString v = readPatientFileVersion(&db, nullptr);
    db.defaultTransaction()->commit();
    return v;
  });
  if (version != QString::number(CurrentPatientFileVersion))
    throw ConfigUpgradeError(QString("Il file pazienti appena creato (%1) non è alla versione %2")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(CurrentPatientFileVersion));
}

void checkStockFile(const QString& path) {
  const QString version = readBack(path, [](db::Database& db) {
    db::Transaction tr(&db);
    const QString v = ReadStockVersion(db, tr);
    tr.commit();
    return v;
  });
  if (version != QString::number(StockBaseVersion))
    throw ConfigUpgradeError(QString("Il database del magazzino appena creato (%1) non è alla versione %2")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(StockBaseVersion));
}

// Takes the lock; another program holds it while it makes the databases.
void takeLock(QLockFile& lock, const QString& configPath, const ConfigFirstStartOptions& options) {
  lock.setStaleLockTime(StaleLockMs);
  auto refused = [&] {
    return ConfigUpgradeError(QString("Impossibile creare il file di blocco %1 per la preparazione del database di "
                                      "configurazione: controllare i permessi della cartella del programma")
                                  .arg(QDir::toNativeSeparators(lock.fileName())));
  };
  if (lock.tryLock(0)) return;
  if (lock.error() != QLockFile::LockFailedError) throw refused();
  const std::function<void(const QString&)> status =
      options.status ? options.status : [](const QString& t) { ShowThreadStatus(0, t); };
  status("Un altro programma di Lumetra sta preparando il database di configurazione: attendere...");
  const QDeadlineTimer deadline(qint64(options.waitSeconds) * 1000);
  while (!lock.tryLock(200)) {
    if (lock.error() != QLockFile::LockFailedError) throw refused();
    if (deadline.hasExpired())
      throw ConfigUpgradeError(
          QString("Il database di configurazione %1 è in preparazione da parte di un altro programma da più di %2 "
                  "secondi. Attendere che l'altro programma abbia terminato l'avvio, poi avviare di nuovo Lumetra; se "
                  "nessun altro programma è aperto, eliminare il file %3.")
              .arg(QDir::toNativeSeparators(configPath))
              .arg(options.waitSeconds)
              .arg(QDir::toNativeSeparators(lock.fileName())));
  }
  status(QString());
}

}  // namespace

void SetFirstStartHook(std::function<void(const QString& moment)> hook) { firstStartHook() = std::move(hook); }

QString FirstStartLockPath(const QString& databaseFolder) { return QDir::cleanPath(databaseFolder) + ".lock"; }

namespace {
// The ingredient table's database beside a local configuration database; a
// failure does not stop the start (the ingredient table then says why).
void InciBeside(const QString& configPath) {
  try {
    EnsureInciDatabase(configPath);
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
}
}  // namespace

ConfigFirstStartResult EnsureConfigDatabase(const ConfigFirstStartOptions& options) {
  ConfigFirstStartResult r;
  const auto ini = OpenConfigIni();
  if (!ini->ReadString("Database", "host").trimmed().isEmpty() || ini->ReadBool("Database", "uselocalhost", false))
    return r;
  const QString file = ini->ReadString("Database", "File", "CONFIG.GDB");
  r.configPath = BuildDatabaseName(QString(), file, 0);
  r.patientPath = BuildDatabaseName(QString(), PatientFileName, 0);
  r.stockPath = BuildDatabaseName(QString(), StockFileName, 0);
  if (QFileInfo::exists(r.configPath)) {
    InciBeside(r.configPath);
    return r;
  }

  // Every file needed must be there before anything is made.
  requireFiles(ConfigNewDatabaseScripts() + PatientDatabaseScripts() + StockNewDatabaseScripts());
  const QString folder = QFileInfo(r.configPath).absolutePath();
  QDir().mkpath(folder);
  QLockFile lock(FirstStartLockPath(folder));
  takeLock(lock, r.configPath, options);
  reached("locked");
  // Another program made it while this one waited: it is used as it is.
  if (QFileInfo::exists(r.configPath)) return r;
  removeLeftovers(folder, QFileInfo(r.configPath).fileName());
  removeLeftovers(QFileInfo(r.patientPath).absolutePath(), QFileInfo(r.patientPath).fileName());
  removeLeftovers(QFileInfo(r.stockPath).absolutePath(), QFileInfo(r.stockPath).fileName());

  const QString building = buildingName(r.configPath);
  const bool patientExisted = QFileInfo::exists(r.patientPath);
  const QString patientBuilding = buildingName(r.patientPath);
  bool patientPlaced = false;
  const bool stockExisted = QFileInfo::exists(r.stockPath);
  const QString stockBuilding = buildingName(r.stockPath);
  bool stockPlaced = false;
  try {
    {
      db::Database db;
      CreateConfigDatabaseFile(db, building);
      reached("config created");
      BuildConfigSchema(db);
      registerThisComputer(db);
      db.close();
    }
    checkConfigFile(building);
    reached("config built");
    if (!patientExisted) {
      TRecDatabase rec;
      rec.fgdb = QFileInfo(patientBuilding).fileName();
      rec.user = "SYSDBA";
      rec.pwd = QString::fromLatin1(kDefaultDbPassword);
      rec.local = true;
      rec.vista = "0";
      CreatePatientDatabase(rec);
      checkPatientFile(patientBuilding);
      reached("patient built");
      // The patient file goes first: a program that finds the configuration
      // database in place finds the file it names.
      if (!QFile::rename(patientBuilding, r.patientPath))
        throw ConfigUpgradeError(
            QString("Impossibile creare il file pazienti %1").arg(QDir::toNativeSeparators(r.patientPath)));
      patientPlaced = true;
      reached("patient in place");
    }
    if (!stockExisted) {
      {
        db::Database db;
        CreateStockDatabaseFile(db, stockBuilding);
        BuildStockSchema(db);
        db.close();
      }
      checkStockFile(stockBuilding);
      if (!QFile::rename(stockBuilding, r.stockPath))
        throw ConfigUpgradeError(
            QString("Impossibile creare il database del magazzino %1").arg(QDir::toNativeSeparators(r.stockPath)));
      stockPlaced = true;
      reached("stock in place");
    }
    if (!QFile::rename(building, r.configPath)) {
      if (!QFileInfo::exists(r.configPath))
        throw ConfigUpgradeError(QString("Impossibile creare il database di configurazione %1")
                                     .arg(QDir::toNativeSeparators(r.configPath)));
      // Made meanwhile by a program that took over a lock it thought stale:
      // theirs stays, and so does the patient file it may already name.
      QFile::remove(building);
      return r;
    }
  } catch (...) {
    // Only what this process made goes.
    QFile::remove(building);
    if (!patientExisted) QFile::remove(patientBuilding);
    if (patientPlaced) QFile::remove(r.patientPath);
    if (!stockExisted) QFile::remove(stockBuilding);
    if (stockPlaced) QFile::remove(r.stockPath);
    throw;
  }
  r.created = true;
  InciBeside(r.configPath);
  return r;
}

}  // namespace dbcheck

#include "ConfigFirstStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ConfigSchema.h"
#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "dbNameUtils.h"

namespace dbcheck {

namespace {

const char* const PatientFileName = "pazienti.gdb";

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

}  // namespace

ConfigFirstStartResult EnsureConfigDatabase() {
  ConfigFirstStartResult r;
  const auto ini = OpenConfigIni();
  if (!ini->ReadString("Database", "host").trimmed().isEmpty() || ini->ReadBool("Database", "uselocalhost", false))
    return r;
  const QString file = ini->ReadString("Database", "File", "CONFIG.GDB");
  r.configPath = BuildDatabaseName(QString(), file, 0);
  r.patientPath = BuildDatabaseName(QString(), PatientFileName, 0);
  if (QFileInfo::exists(r.configPath)) return r;

  // Every file needed must be there before anything is made.
  requireFiles(ConfigNewDatabaseScripts() + PatientDatabaseScripts());
  QDir().mkpath(QFileInfo(r.configPath).absolutePath());
  const QString building = r.configPath + ".new";
  QFile::remove(building);
  const bool patientExisted = QFileInfo::exists(r.patientPath);
  try {
    {
      db::Database db;
      CreateConfigDatabaseFile(db, building);
      BuildConfigSchema(db);
      registerThisComputer(db);
      db.close();
    }
    if (!patientExisted) {
      TRecDatabase rec;
      rec.fgdb = QString::fromLatin1(PatientFileName);
      rec.user = "SYSDBA";
      rec.pwd = QString::fromLatin1(kDefaultDbPassword);
      rec.local = true;
      rec.vista = "0";
      CreatePatientDatabase(rec);
    }
  } catch (...) {
    QFile::remove(building);
    if (!patientExisted) QFile::remove(r.patientPath);
    throw;
  }
  if (!QFile::rename(building, r.configPath)) {
    QFile::remove(building);
    throw ConfigUpgradeError(QString("Impossibile creare il database di configurazione %1")
                                 .arg(QDir::toNativeSeparators(r.configPath)));
  }
  r.created = true;
  return r;
}

}  // namespace dbcheck

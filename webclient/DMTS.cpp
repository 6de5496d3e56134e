/*
 * Prepares a configuration database connection and a dataset that reads and updates
 * ACCOUNT_SISTEMATS for one SIGLA; neither is opened here, and :SIGLA must be set before the
 * dataset is opened.
 */
#include "DMTS.h"

#include <QFile>

#include "Folders.h"
#include "IniFile.h"
#include "dbNameUtils.h"

TDMTS::TDMTS() : IBTransaction1(&IBDatabase1), IBAccountTS(&IBDatabase1, &IBTransaction1) {
  IBDatabase1.setDefaultTransaction(&IBTransaction1);
  IBTransaction1.setParams({"read_committed", "rec_version", "nowait"});
  IBAccountTS.setName(QStringLiteral("IBAccountTS"));
  IBAccountTS.setSelectSQL(QStringLiteral("select SIGLA, ACCOUNT_SISTEMATS from intestazioni where SIGLA = :SIGLA"));
  // SIGLA is only the key here, matched by the value the row was read with.
  IBAccountTS.setModifySQL(QStringLiteral("update intestazioni set ACCOUNT_SISTEMATS = :ACCOUNT_SISTEMATS where SIGLA = :OLD_SIGLA"));
  // Without config.ini the database name stays unset.
  if (!QFile::exists(settings::programFolder() + QStringLiteral("/config.ini"))) return;
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("Database");
  IBDatabase1.setDatabaseName(BuildDatabaseName(ini->ReadString(section, QStringLiteral("host")),
                                                ini->ReadString(section, QStringLiteral("File"), QStringLiteral("CONFIG.GDB")), 0));
  SetDatabaseParams(IBDatabase1, section, false);
}

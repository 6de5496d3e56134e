/*
 * Helpers for the program's ini files, file replacement, dataset statements and data file
 * connections. They keep no state between calls, and the objects they create belong to the caller.
 * CopyFileOver reports failure by its result.
 */
#include "DMCltUnit.h"

#include <QDir>
#include <QFile>

#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "SqlDataSet.h"

std::unique_ptr<settings::IniFile> OpenProgramIni(const QString& fileName) {
  return std::make_unique<settings::IniFile>(QDir(settings::programFolder()).filePath(fileName));
}

bool CopyFileOver(const QString& source, const QString& destination) {
  if (!QFile::exists(source)) return false;
  // Written beside the destination and renamed over it: a failed copy keeps the old file.
  const QString part = destination + QStringLiteral(".part");
  // A leftover from an interrupted copy has to go first, because QFile::copy refuses to overwrite
  // an existing file.
  QFile::remove(part);
  if (!QFile::copy(source, part)) return false;
  if (QFile::exists(destination) && !QFile::remove(destination)) {
    QFile::remove(part);
    return false;
  }
  return QFile::rename(part, destination);
}

void CopyUpdateSql(ds::SqlDataSet& target, const ds::SqlDataSet& source) {
  if (target.active()) target.close();
  target.setInsertSQL(source.insertSQL());
  target.setModifySQL(source.modifySQL());
  target.setRefreshSQL(source.refreshSQL());
}

void MakeDataFileConnection(std::unique_ptr<db::Database>& database, std::unique_ptr<db::Transaction>& transaction) {
  database = std::make_unique<db::Database>();
  database->setSqlDialect(1);
  database->setLoginPrompt(false);
  // The transaction is built on a raw pointer to the database, so the database must outlive its
  // use.
  transaction = std::make_unique<db::Transaction>(database.get());
  transaction->setParams({"read_committed", "rec_version", "nowait"});
  transaction->setDefaultAction(db::TxAction::CommitRetaining);
  database->setDefaultTransaction(transaction.get());
}

#pragma once
// The year-end closing of the stock: the open stock file archived (backup and
// restore through the database server's services, or the embedded service
// manager for a file without host) into a new file named after the year, then
// the open file starts the new year with every product's stock on hand as its
// initial quantity and no loads, unloads, losses or loaded orders.
//
// The closing is all-or-nothing on the open file: carry-forward, deletions and
// the numbering restart run in one transaction, which also keeps other
// workstations from writing movements from before the backup until the commit.
// It is refused while other workstations are attached, when the archive exists,
// or when the archive would be the open file itself. The data module's own
// transaction is ended first (its lists closed and opened again afterwards): the
// table locks of what it wrote would refuse the closing's. An archive left by a
// closing that stopped before its clearing (the open file still carries that
// closing's mark, its comment) is dropped and made again.
#include <QDate>
#include <QString>
#include <functional>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace stock {

class TDMMag;

// The archive's file: the stock file's extension replaced by "_" + year + ".gdb";
// the year before in January.
QString ArchiveFileName(const QString& stockFile, const QDate& today);
// The backup file of an archive: its extension replaced by ".gbk".
QString BackupFileName(const QString& archiveFile);

// Progress lines of the services (the engine's own texts).
using ClosingProgress = std::function<void(const QString&)>;

// Backup of databaseFile into backupFile on server (empty: the embedded service
// manager on this machine). Throws db::Error with the server's message.
void BackupStockDatabase(const QString& server, const QString& databaseFile, const QString& user,
                         const QString& backupFile, const QString& password, const ClosingProgress& progress = {});
// Restore of backupFile into targetFile on server, as a new file only: an
// existing file is never replaced (the server refuses it).
void RestoreStockDatabase(const QString& server, const QString& backupFile, const QString& user,
                          const QString& targetFile, const QString& password, const ClosingProgress& progress = {});
// Every product's QCARICO_INIZ := QGIACENZA, in tr (one statement).
void CarryStockForward(db::Database& db, db::Transaction& tr);

// The new year on an open stock file, in tr (not committed): the carry-forward,
// then no loads, unloads, losses or loaded orders, movement quantities 0 and the
// numbering of the movements from 1.
void AzzeraAnno(db::Database& db, db::Transaction& tr);

// The whole closing on dm's open stock file into the archive named by
// archiveConnection (only its file part is used: the archive is made on the
// server of the open file). user/password: [Database Mag] User and pwd.
// Throws lm::Error (Italian) on a refusal or failure; the open file is then as
// it was and an archive made by this call is removed again.
void ChiudiAnnoMagazzino(TDMMag& dm, const QString& archiveConnection, const QString& user, const QString& password,
                         const ClosingProgress& progress = {});

}  // namespace stock

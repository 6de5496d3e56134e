#pragma once
// The practice's general movements (CODICE_CLIENTE 0) of a data file without windows:
// the register's rows, one movement's deletion with its scanned document, the
// period's deletion, and copying or moving a period's movements to another file.
#include <QDate>
#include <QString>
#include <functional>

#include "Currency.h"

namespace db {
class Database;
}
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace genmov {

// The register's rows (dxMemData1) of the file's general movements of the period,
// heading (already a code) bound when given. Throws on a database failure (rolled back).
void LoadFileMovements(ds::MemDataSet& rows, int file, db::Database& database, const QDate& d1, const QDate& d2,
                       const QString& heading, int& contRec);
// The columns of a register row from a movement record (query or dataset).
void FillRowFromDataSet(ds::DataSet& row, int file, ds::DataSet& mov);
// The fields of the register's table.
void DefineRegisterFields(ds::MemDataSet& rows);

// Deletes the movement and, when it has a scan, the document row; the link of the
// document is handed to notify (the main program deletes the file). Rolled back and
// rethrown on failure.
void DeleteMovement(db::Database& database, int id, const QString& scanDoc,
                    const std::function<void(const QString& link)>& notify);
// Every general movement dated in the period; its own transaction, committed.
void DeletePeriodInFile(db::Database& database, const QDate& d1, const QDate& d2);
// Copies the period's general movements of source into destination in one transaction
// of the destination; with move the source's are deleted after that commit only.
// Returns the number copied. A failure leaves the destination as it was and the
// source untouched, and is rethrown.
int CopyMovements(db::Database& source, db::Database& destination, const QDate& d1, const QDate& d2, bool move);

}  // namespace genmov

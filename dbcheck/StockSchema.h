#pragma once
// The stock database: its schema at version 100 (script "newMagazzino.txt"
// beside the program) and the upgrade that brings a file to 107, run by the
// stock program on every connection.

#include <QString>
#include <QStringList>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace dbcheck {

constexpr int StockBaseVersion = 100;
constexpr int StockCurrentVersion = 107;

// The scripts a new stock database is made from, in order.
QStringList StockNewDatabaseScripts();
// Creates the file (dialect 3, UTF8) and leaves the connection open.
void CreateStockDatabaseFile(db::Database& db, const QString& path);
// Runs the scripts (from folder, else the program's folder) on an empty, open
// database: the schema at version 100. Throws ConfigUpgradeError naming the
// script on a failure.
void BuildStockSchema(db::Database& db, const QString& folder = QString());

struct StockUpgradeResult {
  QString from;        // IMP.VERSIONE as found; empty when IMP has no row
  QString reached;     // the version written last (from when nothing ran)
  QStringList steps;   // the steps that ran, "101" .. "107"
  QString error;       // why the pass stopped; empty when it did not
  bool ok() const { return error.isEmpty(); }
};

// The pass of one connection: from "100" .. "104" the steps 101 .. 105, then
// 106 and 107; from "105" and "106" the steps after them; "107" runs no step;
// anything else (no row, an unknown text) runs nothing. Each step writes its
// version once its statements went through. A change already in the database
// counts as done; any other failure is rolled back and ends the pass at the
// version reached, with Firebird's message in `error`. targetVersion stops
// earlier (test fixtures of older versions). Last, at any of these versions,
// the index of the loads by product (CARICO_ID_PROD) is made when the file has
// none: it came with the base schema later, so the stored version stays.
StockUpgradeResult UpgradeStockDatabase(db::Database& db, db::Transaction& tr,
                                        int targetVersion = StockCurrentVersion);

// IMP.VERSIONE of the settings row; empty when there is none.
QString ReadStockVersion(db::Database& db, db::Transaction& tr);

}  // namespace dbcheck

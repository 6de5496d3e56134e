#pragma once
// The section passwords of table PWD, one rule for every program of the suite: a
// section without a row opens only when the caller says so; ATTIVA "0" opens
// without a question; otherwise the password dialog asks for "Password " + the
// section's DESCRIZIONE and compares case-keeping (FilePasswordMatches). A clear
// value of an older database is replaced by its hash once typed right.
#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
}

// pwd: the open-able dataset over "select * from PWD" (opened when closed, left open).
// wrongText: shown when the typed password is wrong.
bool CheckSectionPassword(ds::DataSet& pwd, db::Database* database, db::Transaction* transaction, int section,
                          bool openWithoutRow, const QString& wrongText);

#pragma once
// Accounts (CONTI of the configuration database) that the money rules make on first
// use ("_RA_", "REnte", "RBolli"). Apart from TMoney so that a program without the
// main data module (the summaries program) makes them the same way.
#include <QString>

namespace db {
class Database;
}

namespace money {

// Inserts the account unless one with that SIGLA exists; escluso empty leaves
// ESCLUSO_RED unset. True when a row was added. Nothing on a closed connection.
bool EnsureContoIn(db::Database& config, const QString& sigla, const QString& tipo, const QString& descrizione,
                   const QString& escluso);

}  // namespace money

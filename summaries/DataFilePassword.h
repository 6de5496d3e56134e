#pragma once
// The access password of a patient data file (IMPOSTAZIONI.PASSWD), as the
// summaries program checks it: the rule of the main program (letter case never
// counts; the stored value is a hash, an older clear or case-keeping value is
// replaced by today's hash once typed right).
#include <QString>

namespace db {
class Database;
}

// Connects, reads the file's password, commits and disconnects. True when the
// file has none, when known (the listed or typed password) opens it, or when the
// password asked for ("Introdurre la password") matches; a wrong one shows
// "Password errata". Database errors reach the caller.
bool CheckDataFilePassword(db::Database& database, const QString& known);

#pragma once
// What the program brings a patient data file to the first time it uses the
// file in a run, beyond its version: files made by older programs carry a lock
// procedure PR_LOCKREC that does not tell the other holders when a patient is
// released, and an access-password column too short for a password hash.
#include <QString>
#include <QStringList>

namespace db {
class Database;
}

namespace dbcheck {

// The new-file script's procedure `name` as a CREATE OR ALTER statement; empty
// when the script cannot be read or holds no such procedure. scriptFolder
// empty = the program's folder.
QString ProcedureStatement(const QString& name, const QString& scriptFolder = QString());
// The script's PR_LOCKREC.
QString LockProcedureStatement(const QString& scriptFolder = QString());

// Frees the locks of LOCKREC whose holder's connection has ended (procedure
// PR_LOCKREC_STALE, in a transaction of its own): those of patient
// `patientCode` (0: none) and the one of `identifier` (a restarted program's
// own row). Returns the workstation codes of the freed holders of the patient
// other than `identifier`. A closed database is opened for it and closed again.
// Database errors reach the caller, and so does a check stopped after
// kStaleLockCheckMs (a program on the file that does not answer the engine).
constexpr int kStaleLockCheckMs = 15000;
QStringList FreeStaleLocks(db::Database& database, const QString& identifier, int patientCode);

// Replaces the file's PR_LOCKREC when its body differs from the script's
// (blanks and line ends aside). True when it was replaced. Database errors reach
// the caller; a missing script changes nothing.
bool EnsureLockProcedure(db::Database& database, const QString& scriptFolder = QString());

// Widens IMPOSTAZIONI.PASSWD to hold a password hash (128 characters) and
// PWDFTP to hold a sealed password (kSealedPasswordLength, UpgradeStatements.h) where they are
// shorter. True when one was widened.
bool EnsureFilePasswordColumn(db::Database& database);

// Turns ORTO_TRACC's value columns (TIPOMISURA, VAL_NORM, DEVPOS, DEVNEG,
// VALORE) into text columns when a file made by an older script keeps them as
// numbers: the tracing values hold a one-character kind code and typed texts.
// Returns the columns changed.
QStringList EnsureTracingTextColumns(db::Database& database);

// Turns PRESCRIZIONI.DESCRIZIONE and DIAGNOSI into text blobs when a file made by an
// older script keeps them as VARCHAR(60): diets keep their document and notes there
// and the print log its rich text. Values are copied; the columns keep their place.
// Returns the columns changed.
QStringList EnsurePrescriptionTextColumns(db::Database& database);

// The medical-history table's base columns that came after the creation script
// and the version-110 step (EVIDENZIA, CURA_IGIENE, ANTICOAGULANTI, SMALLINT),
// added at the table's end when missing, so every data file has the 45 base
// columns the questionnaire counts before its own. Returns the columns added.
QStringList AnamnesisBaseColumnsToAdd(db::Database& database);
QStringList EnsureAnamnesisBaseColumns(db::Database& database);

// The unique key of invoice numbers: no two invoices (TIPO 1), and no two
// pro-formas (TIPO 6), of one heading, year of DATA, suffix (none and empty are
// one) and NUMERO. Index InvoiceNumberKey, made when missing unless the file
// already holds such twins; those are then returned, one line each (heading,
// year, kind, number, how many), and the key is made at a later use once they
// are resolved. Empty when the key is there.
inline constexpr const char* InvoiceNumberKey = "UX_CONTAB_NUMERO_FATTURA";
QStringList InvoiceNumberTwins(db::Database& database);
QStringList EnsureInvoiceNumberKey(db::Database& database);

// What the program brings a file to at its first use in a run (the six above),
// one program at a time: programs meeting a file they have not used yet (a new
// file, a new release) take turns on the file's settings row (IMPOSTAZIONI, ID
// 0, held by a transaction of its own, so a program that dies gives its turn
// up), and each checks again once its turn has come: what the first one did,
// the others find done. After `waitSeconds` without a turn: an lm::Error in
// Italian naming the file. Database errors reach the caller. Returns the invoice
// numbers the file holds twice (EnsureInvoiceNumberKey).
QStringList EnsureFileForUse(db::Database& database, const QString& scriptFolder = QString(), int waitSeconds = 300);

}  // namespace dbcheck

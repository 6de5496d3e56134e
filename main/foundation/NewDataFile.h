#pragma once
// Naming and waiting for a new patient data file ("Nuovo" of the File menu and
// the database dialog's "Crea il file database").
#include <QString>

// The name of a new data file as the file choosers list data files: ".gdb"
// added when the name ends in neither ".gdb" nor ".fdb" (any case).
QString DataFileNameWithSuffix(const QString& path);
// What the wait window says while a new patient data file is made.
extern const char* const kNewDataFileWaitText;

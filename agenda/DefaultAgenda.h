#pragma once
// The appointment book of a new practice on the embedded default: an agenda
// database made beside the others so that the book opens at the first click.
#include <QString>

#include "IniFile.h"

namespace agenda {

// The file name given to the agenda database made for a new practice.
extern const char* const kDefaultAgendaFile;

// When config.ini names no agenda database ([Database Ag] File empty) and the
// practice runs on the embedded default ([Database] without host or local
// server, on the default configuration file), makes "agenda.gdb" in the
// database folder with the agenda "Agenda 1" (table AGENDA_1) and writes its
// name into [Database Ag] File. A file already there (another program of the
// suite made it) is used as it is. Nothing happens on a server installation,
// where the practice chooses its agenda database in the settings.
// Returns an empty text when config.ini names an agenda database afterwards (or
// the practice is not on the embedded default); otherwise why it could not be
// made (nothing is left behind).
QString EnsureDefaultAgendaDatabase(settings::IniFile& ini);

}  // namespace agenda

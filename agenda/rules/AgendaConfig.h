#pragma once
// The practice's agenda configuration without windows: the agenda database the
// settings dialog connects to ([Database Ag] of config.ini), the configuration
// document kept in its table IMPOSTAZIONI (one INI text, read by the appointment
// book too), and the rules of its sections: agenda list, colour squares and
// their meanings, times, groups, the migration of old group-only documents, the
// names of new agenda tables and which tables may be dropped.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include "FbDatabase.h"
#include "FontText.h"
#include "IniFile.h"

namespace agenda {

// --- the agenda database and its document

class TAgendaDatabase {
public:
  TAgendaDatabase();
  ~TAgendaDatabase();

  db::Database IBDatabaseAg;       // dialect 3
  db::Transaction IBTransactionAg;
  settings::IniFile iniLocal;      // the document, in memory while the dialog lives
  QString DatabaseName;            // what "Database dei file delle agende" shows

  // Connects from config.ini [Database Ag] and reads the document from the first
  // row of IMPOSTAZIONI (empty when there is none). False, with the connection
  // closed and the document empty, when the database cannot be reached or is a
  // patient data file.
  bool OpenAgendaDatabase();
  // Writes the whole document into the first row of IMPOSTAZIONI (a row "Generale"
  // when the table is empty) and commits. Nothing happens when not connected.
  void StoreAgendaSettings();
  bool Connected() const { return IBDatabaseAg.connected(); }
  void Close();  // commits an open transaction
};

// Writes the settings text into the first row of IMPOSTAZIONI (a row "Generale"
// when the table is empty) and commits; rolled back on failure.
void StoreAgendaDocument(db::Database& database, db::Transaction& tr, const QString& text);

// The agenda database's connection string from config.ini [Database Ag].
QString AgendaDatabaseName();

// --- names of agenda tables

// The table of a new agenda: the typed name with every blank as "_", upper case
// (as the engine keeps an unquoted name), at most 31 characters of [A-Z0-9_]; the
// names the agenda list hides (IMPOSTAZIONI, NOTE, GEST_..., LOG...) are refused
// too. Empty when refused.
QString NewAgendaTableName(const QString& typed);
extern const char* const kBadAgendaName;  // the message for a refused name
// The identifier of an agenda table in a statement: the stored name upper-cased
// (as the engine keeps an unquoted name), checked ([A-Z0-9_], 31 characters) and
// quoted. Empty when refused: such a table is never put into a statement.
QString AgendaTableIdentifier(const QString& file);
// The message for an agenda whose table name is refused.
QString BadAgendaTableMessage(const QString& agenda, const QString& file);
// CREATE TABLE of an agenda (the name as NewAgendaTableName gives it), quoted.
QString CreateAgendaTableSql(const QString& table);
// The table an agenda row names, when the agenda database holds it among the
// tables "Aggiungi" offers; empty otherwise (nothing may be dropped then).
QString DroppableAgendaTable(db::Database* agenda, const QString& file);

// --- sections of the document

struct TAgendaRow {
  QString agenda;  // display name (key of [Agenda])
  QString file;    // table name
  TColor colore = 0;
  QString op;      // operator code, from [Medico]
};
QList<TAgendaRow> ReadAgendaRows(const settings::IniFile& ini);
// Rewrites [Agenda], [Barra Agende Agenda] and [Medico] from the rows.
void WriteAgendaRows(settings::IniFile& ini, const QList<TAgendaRow>& rows);

constexpr int kColourSquares = 16;
// The 16 appointment colours by their keys "0".."15" (0: unset) and their
// meanings by "1".."16", so that an unset square keeps the others in place.
QList<TColor> ReadColourSquares(const settings::IniFile& ini);
QStringList ReadColourHints(const settings::IniFile& ini);
// Only colours greater than 0 and non-empty meanings are written.
void WriteColourSquares(settings::IniFile& ini, const QList<TColor>& colours, const QStringList& hints);

// A stored time ("09.00", "9:30", "14.00.00"), def when malformed.
QTime ReadAgendaTime(const QString& text, const QTime& def);
// How the appointment book writes a time of day wherever it shows or hands one out
// ("10.00": texts, answers to the main program, reminders, prints).
QString AgendaTimeFormat();                 // "hh.mm", a Qt pattern
QString AgendaTimeText(const QTime& time);  // "hh.mm"

// The national holidays of Italy, on which a practice is closed whatever its working
// days: 1 and 6 January, Easter Monday, 25 April, 1 May, 2 June, 15 August,
// 1 November, 8, 25 and 26 December.
bool FestivitaNazionale(const QDate& day);

// A document with agendas only in its groups ([Agenda] empty, two or more keys
// in [Gruppi]) gets every group's agendas and colours copied into [Agenda] and
// [Barra Agende Agenda]. True when the document changed (the caller stores it).
bool MigrateAgendaGroups(settings::IniFile& ini);

// --- groups

// The message that refuses a group name, empty when the name may be used: "Agenda"
// in any case and the names of the document's own sections ("Nome non consentito"),
// fewer than 3 characters, characters a section name cannot hold.
QString GroupNameRefusal(const QString& name);
// The sections of group name ("Giorni"/"Orari" for the group called "Agenda"), as the
// practice settings page keeps them.
QString GroupDaysSection(const QString& group);
QString GroupHoursSection(const QString& group);
// The appointment book's section of a group's working days: "Giorni " + group, also
// "Giorni Agenda" for the group called "Agenda".
QString GroupWorkdaysSection(const QString& group);
// Whether group works on weekday (0 Monday .. 6 Sunday); a missing day works, but for
// the group "Agenda" a missing Sunday does not. The group "Agenda" without a "Giorni
// Agenda" section reads the older "Giorni".
bool ReadGroupWorkday(const settings::IniFile& ini, const QString& group, int weekday);

}  // namespace agenda

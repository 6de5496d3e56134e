/*
 * Connects to the agenda database named in config.ini, loads its settings document into memory and
 * reads that document's sections as agendas, colours, groups and working days. OpenAgendaDatabase
 * fills iniLocal; the section functions then work on an IniFile alone, so what they change stays
 * in memory until StoreAgendaSettings writes the whole text back in one transaction. The name
 * functions check a table name before it becomes part of an SQL text, because an identifier cannot
 * be bound as a parameter.
 */
#include "AgendaConfig.h"

#include "AgendaRules.h"
#include "TableName.h"
#include "TypedText.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace agenda {

namespace {
const QString kAg = QStringLiteral("Database Ag");
const QString kSecAgenda = QStringLiteral("Agenda");
const QString kSecBarraAgenda = QStringLiteral("Barra Agende Agenda");
const QString kSecMedico = QStringLiteral("Medico");
const QString kSecGruppi = QStringLiteral("Gruppi");
const QString kSecColori = QStringLiteral("Barra Colori");
const QString kSecHint = QStringLiteral("Hint Colori");

// Names are compared without regard to case, so "AGENDA" and "Agenda" mean the same agenda or
// group.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

// ---------------------------------------------------------------- database

QString AgendaDatabaseName() {
  // Without a File entry the name falls back to "agenda.gdb", and without protocollo to 0.
  const auto ini = OpenConfigIni();
  return BuildDatabaseName(ini->ReadString(kAg, QStringLiteral("host")),
                           ini->ReadString(kAg, QStringLiteral("File"), QStringLiteral("agenda.gdb")),
                           ini->ReadInteger(kAg, QStringLiteral("protocollo"), 0));
}

TAgendaDatabase::TAgendaDatabase() {
  // Dialect 3 gives double quotes their meaning as identifier delimiters and keeps DATE and TIME
  // as separate types; CreateAgendaTableSql depends on both.
  IBDatabaseAg.setSqlDialect(3);
  IBDatabaseAg.setLoginPrompt(false);
  // Database and transaction are linked in both directions once here, so opening and closing never
  // have to repeat it.
  IBTransactionAg.setDatabase(&IBDatabaseAg);
  IBDatabaseAg.setDefaultTransaction(&IBTransactionAg);
}

TAgendaDatabase::~TAgendaDatabase() {
  // Close can throw from the commit. An exception leaving a destructor would end the program, so
  // it is swallowed here.
  try {
    Close();
  } catch (...) {
  }
}

void TAgendaDatabase::Close() {
  // The commit comes before the disconnect, while the transaction still has a connection. Both
  // steps test the state first, so calling Close twice does no harm.
  if (IBTransactionAg.inTransaction()) IBTransactionAg.commit();
  if (IBDatabaseAg.connected()) IBDatabaseAg.close();
}

bool TAgendaDatabase::OpenAgendaDatabase() {
  // A previous connection is committed and closed first, so the function can be called again after
  // config.ini has changed.
  Close();
  const auto ini = OpenConfigIni();
  DatabaseName = AgendaDatabaseName();
  QStringList params{QStringLiteral("user_name=") + ini->ReadString(kAg, QStringLiteral("User"), QStringLiteral("SYSDBA")),
                     QStringLiteral("password=") +
                         secrets::ReadIni(*ini, kAg, QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword))};
  if (!ini->ReadString(QStringLiteral("Database"), QStringLiteral("ruolo")).isEmpty())
    params << QStringLiteral("sql_role_name=") + ini->ReadString(kAg, QStringLiteral("ruolo"));
  IBDatabaseAg.setDatabaseName(DatabaseName);
  IBDatabaseAg.setParams(params);
  // Cleared before connecting, so a database without a settings row does not keep the document of
  // the one opened earlier.
  iniLocal.SetText(QString());
  try {
    IBDatabaseAg.open();
    // On success this transaction stays open after the read; Close or the next store commits it.
    IBTransactionAg.startIfNeeded();
    // A patient data file has a table IMPOSTAZIONI of its own: never read or write it as the agenda's.
    if (IBDatabaseAg.tableExists(QStringLiteral("ANAGRAFICA"), &IBTransactionAg)) {
      Close();
      return false;
    }
    db::Query q(&IBDatabaseAg, &IBTransactionAg);
    q.setSQL(QStringLiteral("Select * from impostazioni"));
    q.execute();
    // Only the first row counts. With no row the document stays empty and the function still
    // returns true, since the connection itself is usable.
    if (q.next()) iniLocal.SetText(QString::fromUtf8(q.value(QStringLiteral("IMPOSTAZIONI")).asBytes()));
    q.close();
    return true;
  } catch (const std::exception&) {
    // Out of reach, or not an agenda database: the page stays empty.
    try {
      // A second failure while closing must not hide the false result, hence the inner try.
      Close();
    } catch (...) {
    }
    iniLocal.SetText(QString());
    return false;
  }
}

void TAgendaDatabase::StoreAgendaSettings() {
  if (!Connected()) return;
  StoreAgendaDocument(IBDatabaseAg, IBTransactionAg, iniLocal.Text());
}

void StoreAgendaDocument(db::Database& database, db::Transaction& tr, const QString& text) {
  // Joins a transaction that is already running, so the commit or rollback below also decides the
  // fate of earlier work in it.
  tr.startIfNeeded();
  try {
    db::Query sel(&database, &tr);
    sel.setSQL(QStringLiteral("Select * from impostazioni"));
    sel.execute();
    const bool found = sel.next();
    // The key of the existing row is kept; "Generale" is used only for the row inserted into an
    // empty table.
    const QString vista = found ? sel.value(QStringLiteral("VISTA")).asString() : QStringLiteral("Generale");
    sel.close();
    db::Query w(&database, &tr);
    w.setSQL(found ? QStringLiteral("update IMPOSTAZIONI set IMPOSTAZIONI = :IMPOSTAZIONI, VISTA = :VISTA where VISTA = "
                                    ":OLD_VISTA")
                   : QStringLiteral("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values (:VISTA, :IMPOSTAZIONI)"));
    w.bind(QStringLiteral("IMPOSTAZIONI"), text);
    w.bind(QStringLiteral("VISTA"), vista);
    // Bound for the update alone, because the insert statement has no such parameter.
    if (found) w.bind(QStringLiteral("OLD_VISTA"), vista);
    w.execute();
    tr.commit();
  } catch (...) {
    // The failure may have come after the transaction ended, so its state is checked before
    // rolling back. The exception goes on to the caller, who learns that nothing was stored.
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}

// ---------------------------------------------------------------- table names

const char* const kBadAgendaName =
    "Nome di agenda non valido: usare solo lettere senza accenti, cifre, spazi o _ (al massimo 31 caratteri); "
    "non sono ammessi i nomi IMPOSTAZIONI, NOTE e quelli che iniziano con GEST_ o LOG.";

QString NewAgendaTableName(const QString& typed) {
  // Trimming comes before the blanks are replaced, so outer blanks do not turn into underscores: "
  // studio due " gives STUDIO_DUE.
  QString name = typed.trimmed().toUpper();
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  // The length is measured after upper-casing, which can lengthen a text ("ß" becomes "SS").
  if (name.size() > 31) return QString();
  name = db::CheckedTableName(name);
  // The prefixes match more than exact names: LOGOPEDIA is refused because it starts with LOG. An
  // empty result of the check above matches none of these and is returned as the refusal.
  if (name == QLatin1String("IMPOSTAZIONI") || name == QLatin1String("NOTE") || name.startsWith(QLatin1String("GEST_")) ||
      name.startsWith(QLatin1String("LOG")))
    return QString();
  return name;
}

QString AgendaTableIdentifier(const QString& file) {
  // Upper case matters because a quoted identifier is matched letter by letter: an agenda stored
  // as "rossi" must become "ROSSI" in quotes to find the table ROSSI.
  const QString name = db::CheckedTableName(file.toUpper());
  return name.isEmpty() ? QString() : '"' + name + '"';
}

QString BadAgendaTableMessage(const QString& agenda, const QString& file) {
  return QStringLiteral("Agenda %1: nome di tabella non valido (%2). Sono ammessi lettere senza accenti, cifre e _ "
                        "(al massimo 31 caratteri).")
      .arg(agenda, file);
}

QString CreateAgendaTableSql(const QString& table) {
  // The name is put between the quotes as it stands, so it must have been checked beforehand. The
  // primary key allows one appointment per date and time in a table.
  return QStringLiteral(
             "CREATE TABLE \"%1\" (DATA DATE NOT NULL, ORA TIME NOT NULL, APPUNT VARCHAR(40) NOT NULL, COLORE INTEGER, "
             "TEMPO SMALLINT, NOTE BLOB SUB_TYPE TEXT SEGMENT SIZE 80, BADGE VARCHAR(15), STATO CHAR(1), P SMALLINT, "
             "OP CHAR(2), OR_ARRIVO TIME, OR_SERVITO TIME, BLINK CHAR(1), LastModificationTime TIMESTAMP, "
             "ENTRYID VARCHAR(100), ID_WEB varchar(30), OR_NOTIFICA TIMESTAMP, COD_NOTIFICA varchar(3), "
             "PRIMARY KEY (DATA, ORA))")
      .arg(table);
}

QString DroppableAgendaTable(db::Database* agenda, const QString& file) {
  const QString table = file.trimmed().toUpper();
  if (!agenda || !agenda->connected() || table.isEmpty()) return QString();
  // The name is looked up in the database's own list, not merely checked for its form, so a
  // mistyped or hidden table gives an empty result.
  return AgendaTables(agenda, true).contains(table) ? table : QString();
}

// ---------------------------------------------------------------- sections

QList<TAgendaRow> ReadAgendaRows(const settings::IniFile& ini) {
  QList<TAgendaRow> rows;
  const QStringList medico = ini.ReadSection(kSecMedico);
  for (const QString& name : ini.ReadSection(kSecAgenda)) {
    TAgendaRow r;
    r.agenda = name;
    r.file = ini.ReadString(kSecAgenda, name);
    r.colore = ini.ReadInteger(kSecBarraAgenda, name, 0);
    // [Medico] maps operator code to agenda name, so the operator is found by searching the
    // values. The first matching code wins; without a match op stays empty.
    for (const QString& code : medico)
      if (same(ini.ReadString(kSecMedico, code), name)) {
        r.op = code;
        break;
      }
    rows << r;
  }
  return rows;
}

void WriteAgendaRows(settings::IniFile& ini, const QList<TAgendaRow>& rows) {
  // The sections are erased first, otherwise a deleted or renamed agenda would leave its old keys
  // behind.
  for (const QString& s : {kSecAgenda, kSecBarraAgenda, kSecMedico}) ini.EraseSection(s);
  for (const TAgendaRow& r : rows) {
    ini.WriteString(kSecAgenda, r.agenda, r.file);
    ini.WriteInteger(kSecBarraAgenda, r.agenda, r.colore);
    // Here the operator is the key and the agenda the value, the reverse of the two lines above. A
    // blank operator would make a blank key, so it is left out.
    if (!r.op.trimmed().isEmpty()) ini.WriteString(kSecMedico, r.op, r.agenda);
  }
}

QList<TColor> ReadColourSquares(const settings::IniFile& ini) {
  QList<TColor> out;
  for (int i = 0; i < kColourSquares; ++i) out << ini.ReadInteger(kSecColori, QString::number(i), 0);
  return out;
}

QStringList ReadColourHints(const settings::IniFile& ini) {
  QStringList out;
  // Meanings are numbered from 1 while colours start at 0: the square with colour key "3" has its
  // meaning under "4".
  for (int i = 1; i <= kColourSquares; ++i) out << ini.ReadString(kSecHint, QString::number(i));
  return out;
}

void WriteColourSquares(settings::IniFile& ini, const QList<TColor>& colours, const QStringList& hints) {
  // Unset entries are not written below, so erasing first is what removes a colour or meaning the
  // user has cleared.
  ini.EraseSection(kSecColori);
  ini.EraseSection(kSecHint);
  // The double bound ignores entries past the sixteenth and accepts a shorter list.
  for (int i = 0; i < kColourSquares && i < colours.size(); ++i)
    if (colours[i] > 0) ini.WriteInteger(kSecColori, QString::number(i), colours[i]);
  for (int i = 0; i < kColourSquares && i < hints.size(); ++i)
    if (!hints[i].isEmpty()) ini.WriteString(kSecHint, QString::number(i + 1), hints[i]);
}

QTime ReadAgendaTime(const QString& text, const QTime& def) {
  // Written with the program's time format; read with ":" or "." alike.
  const QTime v = settings::parseTime(text.trimmed());
  return v.isValid() ? v : def;
}

QString AgendaTimeFormat() { return QStringLiteral("hh.mm"); }

// Hours and minutes get two digits, so 9:05 is written "09.05"; an invalid time gives an empty
// text.
QString AgendaTimeText(const QTime& time) { return time.toString(AgendaTimeFormat()); }

namespace {
// Easter Sunday of the Gregorian calendar (the anonymous algorithm).
QDate easterSunday(int y) {
  // For 2024: a = 10, b = 20, c = 24, d = 5, e = 0, f = 1, g = 6, then h = 4, l = 5 and m = 0. The
  // sum 4 + 5 + 114 = 123 gives month 123 / 31 = 3 and day 123 % 31 + 1 = 31, so 31 March.
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return QDate(y, month, day);
}
}  // namespace

bool FestivitaNazionale(const QDate& day) {
  if (!day.isValid()) return false;
  static const int fixed[][2] = {{1, 1}, {1, 6}, {4, 25}, {5, 1}, {6, 2}, {8, 15}, {11, 1}, {12, 8}, {12, 25}, {12, 26}};
  for (const auto& f : fixed)
    if (day.month() == f[0] && day.day() == f[1]) return true;
  // Adding a day to the date handles the end of a month: Easter on 31 March 2024 makes 1 April the
  // holiday.
  return day == easterSunday(day.year()).addDays(1);
}

bool MigrateAgendaGroups(settings::IniFile& ini) {
  const QStringList groups = ini.ReadSection(kSecGruppi);
  // Agendas already listed in [Agenda] stop the migration, so a document that has been migrated is
  // not overwritten by a later call.
  if (!ini.ReadSection(kSecAgenda).isEmpty() || groups.size() <= 1) return false;
  for (const QString& g : groups)
    for (const QString& name : ini.ReadSection(g)) {
      // The keys of [Gruppi] are themselves section names. If two groups hold the same agenda
      // name, the group read last supplies its table and colour.
      ini.WriteString(kSecAgenda, name, ini.ReadString(g, name));
      ini.WriteInteger(kSecBarraAgenda, name, ini.ReadInteger(QStringLiteral("Barra Agende ") + g, name, 0));
    }
  return true;
}

// ---------------------------------------------------------------- groups

QString GroupNameRefusal(const QString& name) {
  static const char* const reserved[] = {"Agenda",      "Barra Agende Agenda", "Medico",     "Googleid",
                                         "Barra Colori", "Hint Colori",        "Setup",      "Giorni Agenda",
                                         "Orari",       "Database",            "File Gruppi", "Operatori",
                                         "Mosta Op",    "Gruppi",              "LoginGoogle", "Giorni"};
  // The checks run on the trimmed name, so a caller should store the trimmed form too.
  const QString n = name.trimmed();
  for (const char* r : reserved)
    if (same(n, QLatin1String(r))) return QStringLiteral("Nome non consentito");
  if (n.size() < 3) return QStringLiteral("Scegliere un nome di almeno 3 caratteri");
  // The name serves both as a section header and as a key in [Gruppi], so brackets, "=", comment
  // signs and line breaks would change how the document is parsed.
  for (const QChar c : n)
    if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=') || c == QLatin1Char(';') ||
        c == QLatin1Char('#') || c.category() == QChar::Other_Control)
      return QStringLiteral("Il nome del gruppo non può contenere [ ] = ; # né a capo");
  // A section of another group's colours or days would be shared by two groups.
  if (n.startsWith(QLatin1String("Barra Agende "), Qt::CaseInsensitive) ||
      n.startsWith(QLatin1String("Giorni "), Qt::CaseInsensitive) ||
      n.startsWith(QLatin1String("Orari "), Qt::CaseInsensitive) ||
      n.startsWith(QLatin1String("Orario "), Qt::CaseInsensitive))
    return QStringLiteral("Nome non consentito");
  return QString();
}

QString GroupDaysSection(const QString& group) {
  // The main group's days have no suffix here, unlike GroupWorkdaysSection: "Giorni" against
  // "Giorni Agenda".
  return same(group, kSecAgenda) ? QStringLiteral("Giorni") : QStringLiteral("Giorni ") + group;
}

QString GroupWorkdaysSection(const QString& group) { return QStringLiteral("Giorni ") + group; }

bool ReadGroupWorkday(const settings::IniFile& ini, const QString& group, int weekday) {
  QString section = GroupWorkdaysSection(group);
  const bool main = same(group, kSecAgenda);
  // The fallback is for the whole section: once "Giorni Agenda" exists, a day missing there takes
  // the default and is not looked up in "Giorni".
  if (main && !ini.SectionExists(section)) section = GroupDaysSection(group);
  // The practice's own days: Monday to Saturday unless set otherwise.
  const int byDefault = main && weekday == 6 ? 0 : 1;
  // With no entry for weekday 6, "Agenda" yields 0 and is closed, while another group yields 1 and
  // works.
  return ini.ReadInteger(section, QString::number(weekday), byDefault) != 0;
}

QString GroupHoursSection(const QString& group) {
  return same(group, kSecAgenda) ? QStringLiteral("Orari") : QStringLiteral("Orari ") + group;
}

}  // namespace agenda

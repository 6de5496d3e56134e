#pragma once
// Connection settings and database helpers that every program builds in:
// config.ini's [Database] and [lc_ctype], connection strings, login
// parameters, the patient-file version check, new patient files, and a few
// system routines. No state of its own: each call works on what it is given.
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class QButtonGroup;
class QDomDocument;
class QLineEdit;

namespace db {
class Database;
class Transaction;
class Query;
}  // namespace db
namespace ds {
class DataSet;
}
namespace settings {
class IniFile;
}

// One database connection as listed in table DB of the configuration database.
struct TRecDatabase {
  QString fgdb;      // file path as the server sees it (filedb)
  QString host;      // server host; empty = this machine
  QString user;      // uid
  QString pwd;
  QString role;      // ruolo
  QString pwdfile;   // access password of the file as listed
  QString vista;
  bool local = false;      // host is empty
  qint16 protoc = 0;       // 0 TCP, 1 named pipe, 2 SPX
  bool login = false;      // loginprompt = "1"
  bool loginfile = false;  // loginfileprompt = "1": version and password checked on connect
  bool inactive = false;   // finactive = "1": no connection is set up
};

// The patient-file version this program works with.
constexpr int kPatientFileVersion = 153;
// How long a program waits while another converts the same old patient file.
constexpr int kConversionWaitSeconds = 600;
// Default password of the administrator account in config.ini.
extern const char* const kDefaultDbPassword;

// "host:path", "\\host\path", "host@path", or the path alone for a local file.
// A bare file name lies in the "database" folder beside the program. With no
// host and [Database] uselocalhost set, the file is reached as "localhost:" by TCP.
QString BuildDatabaseName(const QString& host, const QString& file, int protocol);

// The reverse of BuildDatabaseName: "host:path" and "host/port:path" give
// protocol "TCP", "\\host\path" "NamedPipe", "host@path" "SPX"; anything else
// (a drive letter before the colon, a bare path) is "Local" with no host.
void DecomposeDatabaseName(const QString& name, QString& host, QString& protocol, QString& file);
// Index of the protocol boxes for a decomposed protocol: 0 TCP, 1 NamedPipe,
// 2 SPX, -1 any other.
int ProtocolIndex(const QString& protocol);
// The folder part of a path: up to and including its last "\" or "/".
QString DatabaseFolderOf(const QString& path);

// config.ini beside the program (never the working folder).
std::unique_ptr<settings::IniFile> OpenConfigIni();

// Connection of the configuration database from [Database]; disconnects first.
void SetupConfigDatabase(db::Database& db);
// Connection from a full connection string, rebuilt through BuildDatabaseName.
void SetupDatabaseFromName(db::Database& db, const QString& name);
// Login parameters from config.ini; names the database from the section when it has no name.
void SetDatabaseParams(db::Database& db, const QString& section = QStringLiteral("Database"),
                       bool forceCharset = false);
// Adds "lc_ctype=" from [lc_ctype] when its "use" is set or force is; ini may be null.
void SetDatabaseCharset(db::Database& db, settings::IniFile* ini, bool force);
// Sets the component up from a listed connection; false (nothing changed) for an
// inactive record or one without a file.
bool ConnectFromRecDatabase(db::Database& db, const TRecDatabase& rec, bool forceCharset);

// Checks a patient data file before use and converts an older one through the
// conversion module beside the program (libLMFileConvert.so, entry
// "ModificaVersioneFile"). True when the file may be used; converted tells whether
// it was converted. The connection state of db is put back on every way out.
// Throws std::runtime_error("Impossibile caricare la libreria") when the module cannot be loaded,
// and lets database errors through.
bool CheckPatientFileVersion(db::Database& db, ds::DataSet& clinicSettings, ds::DataSet& headings,
                             bool& converted);

// Creates a new patient data file (dialect 1, page size 4096) from the script
// files beside the program and its first rows. Always by TCP when a host is given.
void CreatePatientDatabase(const TRecDatabase& rec);
// Runs the new-file scripts (from scriptFolder, else the program's folder) and the
// three seed rows on an empty, open patient data file, and commits. Every script
// is checked before the first runs, so a missing one leaves the file untouched.
void RunPatientDatabaseScripts(db::Database* database, db::Transaction* tr, const QString& scriptFolder = QString());
// The scripts CreatePatientDatabase runs, in order.
QStringList PatientDatabaseScripts();

// Adds IMMAGINI.MISURE; the error of a column already there reaches the caller.
void AddImageMeasureColumn(db::Database& db);
// Moves generator up to max(column) of table when it is behind. Nothing is committed.
void FixGenerator(db::Database& db, const QString& table, const QString& column, const QString& generator);

// The invoice-flag captions of the clinic settings row (LABEL_FATTURE); null when
// empty or not a document with a root element.
std::unique_ptr<QDomDocument> LoadInvoiceLabels(ds::DataSet& clinicSettings);
void SaveInvoiceLabels(ds::DataSet& clinicSettings, const QDomDocument& doc);

// --- system routines

QString ComputerName();
// IPv4 address of host (empty = this computer, handed back) in dotted decimal.
bool ResolveHostAddress(QString& host, QString& address, QString& error);
// Splits "\\host\rest" into host and file ("c\dati" becomes "c:\dati"); other paths
// go to the file unchanged. Any of the controls may be null; protocol 0 is checked
// in the group (button ids are protocol codes).
void ShowDatabasePath(const QString& path, QLineEdit* fileEdit, QLineEdit* hostEdit, QButtonGroup* protocol);
// The same split without controls; host is left as it was for other paths.
void SplitUncPath(const QString& path, QString& file, QString& host);
// Shell folder numbers mapped to the XDG folders (26 = the user's config folder).
QString SpecialFolderPath(int folder);
// Per-user settings file: SpecialFolderPath(26) + "/Quor Software/Lumetra/" + name + ".ini".
QString UserIniPath(const QString& name);
// A new, empty temporary file; its path.
QString TempFileName();
// The folders programs of the suite are installed under, each with a trailing "/".
std::pair<QString, QString> ProgramFilesFolders();
// Starts a program; with wait, returns once it has started (not when it ends).
// False when it could not be started.
bool RunProgram(const QString& path, const QString& parameters, bool wait);

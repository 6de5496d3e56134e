/*
 * Turns stored settings, connection strings and listed records into ready database connections,
 * checks and upgrades patient files, creates new ones, and wraps a few system services. The setup
 * functions close the connection first, name the database through BuildDatabaseName, and then fill
 * the login parameters, with the character set added last. CheckPatientFileVersion works on a
 * connection set up that way and puts its open or closed state back when it ends.
 * CreatePatientDatabase builds its own connection and hands it to RunPatientDatabaseScripts, which
 * stamps the file with the version that the check expects. Nothing is kept between calls, so
 * settings are reached through a new ini object whenever they are needed.
 */
#include "dbNameUtils.h"

#include "DataSet.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "Folders.h"
#include "IniFile.h"
#include "Prompter.h"
#include "SecretStore.h"

#include <QButtonGroup>
#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <stdexcept>
#include <sys/socket.h>

const char* const kDefaultDbPassword = "tulipgate";

namespace {

const QString kDatabase = QStringLiteral("Database");

// Both separators count because a path may be meant for a Windows server or for this machine. A
// name with neither, such as "CONFIG.GDB", is treated as a bare file name.
bool containsPath(const QString& file) { return file.contains('/') || file.contains('\\'); }

// Ends the connection the way every operation here does: the default
// transaction is committed when active, then the connection closes.
void disconnect(db::Database& db) {
  if (db.connected())
    db.close();
}

// Leaves exactly one entry for the key, at the end of the list. The match ignores case and leading
// blanks, so " LC_CTYPE=WIN1252" is replaced by a new "lc_ctype=" line too.
void replaceParam(QStringList& params, const QString& key, const QString& line) {
  // Walks backwards because removeAt shifts the later entries down; going forwards would skip the
  // entry after each removed one.
  for (qsizetype i = params.size() - 1; i >= 0; --i)
    if (params[i].trimmed().startsWith(key, Qt::CaseInsensitive))
      params.removeAt(i);
  params << line;
}

}  // namespace

QString BuildDatabaseName(const QString& host, const QString& file, int protocol) {
  QString h = host;
  int proto = protocol;
  // Remembered before h can become "localhost": the file still lies on this machine then, and its
  // path must still go through nativePath below.
  const bool onThisMachine = h.isEmpty();
  if (onThisMachine) {
    // Current systems always take this branch (the check was for Vista or later).
    if (OpenConfigIni()->ReadBool(kDatabase, QStringLiteral("uselocalhost"), false)) {
      h = QStringLiteral("localhost");
      // Whatever protocol was passed is dropped here, since "localhost" is joined to the path with
      // the TCP colon.
      proto = 0;
    }
  }
  QString result;
  // With host "srv" and file "C:\dati\p.gdb", protocol 0 gives "srv:C:\dati\p.gdb", 1 gives
  // "\\srv\C:\dati\p.gdb" and 2 gives "srv@C:\dati\p.gdb". Without a host the protocol has no
  // effect and the result is the path alone.
  if (!h.isEmpty()) {
    switch (proto) {
      case 0: result = h + ':'; break;
      case 1: result = QStringLiteral("\\\\") + h + '\\'; break;
      case 2: result = h + '@'; break;
      default: result = h; break;  // no separator, as the stored settings always had it
    }
  }
  // A path for another host is passed on untouched, because only that server can interpret it;
  // nativePath is applied to paths of this machine alone.
  QString path;
  if (containsPath(file))
    path = onThisMachine ? settings::nativePath(file) : file;
  else
    path = settings::programFolder() + QStringLiteral("/database/") + file;
  return result + path;
}

void DecomposeDatabaseName(const QString& name, QString& host, QString& protocol, QString& file) {
  // The outputs start as the "Local" answer, so every branch that finds no host can simply return.
  host.clear();
  file = name;
  protocol = QStringLiteral("Local");
  if (name.startsWith(QLatin1String("\\\\"))) {
    const int sep = name.indexOf('\\', 2);
    // A host of at least one character is required. "\\srv\C:\p.gdb" has its separator at 5 and
    // gives host "srv" and file "C:\p.gdb"; a name with no further backslash stays "Local" and
    // whole.
    if (sep > 2) {
      host = name.mid(2, sep - 2);
      file = name.mid(sep + 1);
      protocol = QStringLiteral("NamedPipe");
    }
    return;
  }
  // A colon after one letter is a drive; a host part holds no folder but may
  // carry a port after one "/".
  const int colon = name.indexOf(':');
  const int at = name.indexOf('@');
  if (at > 0 && (colon < 0 || at < colon) && !name.left(at).contains('/') && !name.left(at).contains('\\')) {
    host = name.left(at);
    file = name.mid(at + 1);
    protocol = QStringLiteral("SPX");
    return;
  }
  // "srv/3051:/data/p.gdb" has its colon at 8 and one slash before it, so the host is "srv/3051".
  // "C:\p.gdb" has its colon at 1 and stays local, as does any name that starts with "/" or has
  // two slashes before the colon.
  if (colon > 1 && !name.startsWith('/') && name.left(colon).count('/') <= 1 && !name.left(colon).contains('\\')) {
    host = name.left(colon);
    file = name.mid(colon + 1);
    protocol = QStringLiteral("TCP");
    return;
  }
}

// The numbers must agree with the cases in BuildDatabaseName, or a name taken apart and rebuilt
// would get another separator. "Local" falls through to -1.
int ProtocolIndex(const QString& protocol) {
  if (protocol == QLatin1String("TCP")) return 0;
  if (protocol == QLatin1String("NamedPipe")) return 1;
  if (protocol == QLatin1String("SPX")) return 2;
  return -1;
}

QString DatabaseFolderOf(const QString& path) {
  // The later of the two separators wins, so mixed paths work. "C:\dati\p.gdb" has its last one at
  // 7 and gives "C:\dati\"; a name with none gives an empty string, since both searches return -1.
  const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  return cut < 0 ? QString() : path.left(cut + 1);
}

// The caller owns the object, and each call makes a new one. Functions that read several values
// therefore keep one in a local variable.
std::unique_ptr<settings::IniFile> OpenConfigIni() {
  return std::make_unique<settings::IniFile>(settings::programFolder() + QStringLiteral("/config.ini"));
}

void SetupConfigDatabase(db::Database& db) {
  disconnect(db);
  const auto ini = OpenConfigIni();
  // The name has to be set before SetDatabaseParams, which would otherwise build it from the
  // section itself, without the CONFIG.GDB default used here.
  db.setDatabaseName(BuildDatabaseName(ini->ReadString(kDatabase, QStringLiteral("host")),
                                       ini->ReadString(kDatabase, QStringLiteral("File"), QStringLiteral("CONFIG.GDB")),
                                       ini->ReadInteger(kDatabase, QStringLiteral("protocollo"), 0)));
  SetDatabaseParams(db, kDatabase, false);
}

void SetupDatabaseFromName(db::Database& db, const QString& name) {
  disconnect(db);
  QString server, file = name;
  int proto = 0;
  if (name.startsWith(QLatin1String("\\\\"))) {
    // named pipe: \\server\file
    const qsizetype sep = name.indexOf('\\', 2);
    // When no server part can be split off, server stays empty and the whole name is handed on as
    // the file.
    if (sep > 2) {
      server = name.mid(2, sep - 2);
      file = name.mid(sep + 1);
      proto = 1;
    }
  } else {
    const qsizetype colon = name.indexOf(':');
    const qsizetype at = name.indexOf('@');
    // "srv@/data/p.gdb" gives server "srv" and protocol 2. "srv:/data/p.gdb" takes the next branch
    // and keeps protocol 0, the TCP case of BuildDatabaseName.
    if (at > 0 && (colon < 0 || at < colon)) {
      server = name.left(at);  // SPX: server@file
      file = name.mid(at + 1);
      proto = 2;
    } else if (colon > 1) {
      // TCP: server:file (a colon in second place is a drive letter)
      server = name.left(colon);
      file = name.mid(colon + 1);
    }
  }
  // Going through BuildDatabaseName again, rather than using the name as it came, applies the
  // uselocalhost setting and the database folder for bare names to these strings as well.
  db.setDatabaseName(BuildDatabaseName(server, file, proto));
  SetDatabaseParams(db, kDatabase, false);
}

void SetDatabaseParams(db::Database& db, const QString& section, bool forceCharset) {
  db.setLoginPrompt(false);
  const auto ini = OpenConfigIni();
  // A name set earlier by the caller is kept; the section's host, file and protocol serve only a
  // database that has none.
  if (db.databaseName().isEmpty())
    db.setDatabaseName(BuildDatabaseName(ini->ReadString(section, QStringLiteral("host")),
                                         ini->ReadString(section, QStringLiteral("File")),
                                         ini->ReadInteger(section, QStringLiteral("protocollo"), 0)));
  QStringList& params = db.params();
  // Starting from an empty list keeps repeated calls from piling up user, password and role lines.
  // Anything a caller added before this call is lost, so extra parameters belong after it.
  params.clear();
  params << QStringLiteral("user_name=") + ini->ReadString(section, QStringLiteral("User"), QStringLiteral("SYSDBA"));
  params << QStringLiteral("password=") +
                secrets::ReadIni(*ini, section, QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword));
  // the role always comes from [Database], whatever the section
  const QString role = ini->ReadString(kDatabase, QStringLiteral("ruolo"));
  if (!role.isEmpty())
    params << QStringLiteral("sql_role_name=") + role;
  // Must come after the clear above, which would remove the character set line. The open ini is
  // passed along so that it is not opened a second time.
  SetDatabaseCharset(db, ini.get(), forceCharset);
}

void SetDatabaseCharset(db::Database& db, settings::IniFile* ini, bool force) {
  std::unique_ptr<settings::IniFile> own;
  // An ini object passed in stays the caller's; one opened here is held by own and freed on
  // return.
  if (!ini) {
    own = OpenConfigIni();
    ini = own.get();
  }
  const QString section = QStringLiteral("lc_ctype");
  if (ini->ReadBool(section, QStringLiteral("use"), false) || force)
    replaceParam(db.params(), QStringLiteral("lc_ctype"),
                 QStringLiteral("lc_ctype=") + ini->ReadString(section, QStringLiteral("valore"), QStringLiteral("UTF8")));
}

bool ConnectFromRecDatabase(db::Database& db, const TRecDatabase& rec, bool forceCharset) {
  // Decided before anything is touched, so a refused record leaves even an open connection as it
  // was.
  if (rec.inactive || rec.fgdb.isEmpty())
    return false;
  disconnect(db);
  db.setDatabaseName(BuildDatabaseName(rec.host, rec.fgdb, rec.protoc));
  db.setLoginPrompt(false);
  QStringList& params = db.params();
  // Empty fields add no line at all, so no blank user, password or role is sent with the
  // connection.
  if (!rec.user.isEmpty())
    params << QStringLiteral("user_name=") + rec.user;
  if (!rec.pwd.isEmpty())
    params << QStringLiteral("password=") + rec.pwd;
  if (!rec.role.isEmpty())
    params << QStringLiteral("sql_role_name=") + rec.role;
  SetDatabaseCharset(db, nullptr, forceCharset);
  return true;
}

// ---------------------------------------------------------------- patient file check

namespace {

using ModificaVersioneFileFn = void (*)(db::Query*);

QString convertModulePath() { return settings::programFolder() + QStringLiteral("/libLMFileConvert.so"); }

// The two library error types carry their text as a QString, which is used directly; for other
// exceptions what() is read as UTF-8.
QString errorText(const std::exception& e) {
  if (auto* dbe = dynamic_cast<const db::Error*>(&e))
    return dbe->message();
  if (auto* dse = dynamic_cast<const ds::Error*>(&e))
    return dse->message();
  return QString::fromUtf8(e.what());
}

// Reads IMPOSTAZIONI.VERSIONE; false when there is no row.
bool readVersion(db::Query& q, QString& text) {
  // The query is closed before its text changes because callers pass one that has already been
  // used. When there is no row, text keeps its earlier value, which lets the final version check
  // report an unknown version.
  q.close();
  q.setSQL(QStringLiteral("select versione from impostazioni"));
  q.execute();
  if (!q.next())
    return false;
  text = q.value(0).asString().trimmed();
  q.close();
  return true;
}

// Puts the connection back on every way out of CheckPatientFileVersion.
struct ConnectionRestorer {
  db::Database& db;
  bool wasConnected;
  ~ConnectionRestorer() {
    // Nothing may escape here: a destructor is noexcept by default, so an exception leaving it
    // would end the program, even while another error is on its way to the caller.
    try {
      // The commit comes before the close so that no transaction is still active then. It also
      // applies when the connection was open on entry, so work the caller had pending in the
      // default transaction is committed too.
      db::Transaction* tr = db.defaultTransaction();
      if (db.connected() && tr && tr->inTransaction())
        tr->commit();
      if (!wasConnected)
        db.close();
    } catch (...) {
      // the way out already carries the answer or the error that matters
    }
  }
};

}  // namespace

bool CheckPatientFileVersion(db::Database& db, ds::DataSet& clinicSettings, ds::DataSet& headings,
                             bool& converted) {
  converted = false;
  // Created before db.open() so that it records the state the caller left. Being declared before
  // the query and the turn, it is destroyed after them, and the connection closes last.
  ConnectionRestorer restore{db, db.connected()};
  db.open();
  db::Transaction* tr = db.defaultTransaction();
  tr->startIfNeeded();
  db::Query q(&db, tr);

  // Asking the system tables first gives a plain answer for a foreign file; selecting from a
  // missing table would raise a database error instead. Firebird pads these names with blanks,
  // hence the trim.
  q.setSQL(QStringLiteral(
      "SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 and "
      "RDB$RELATION_NAME = 'ANAGRAFICA'"));
  if (q.scalar().toString().trimmed() != QLatin1String("ANAGRAFICA")) {
    ui::showMessage(QStringLiteral("il file non è un file pazienti"));
    return false;
  }

  QString versionText;
  // A patient file without a settings row has no version to judge, so it is refused and not
  // converted.
  if (!readVersion(q, versionText)) {
    ui::showMessage(QStringLiteral("Database %1 non corretto").arg(db.databaseName()));
    return false;
  }
  if (versionText == QString::number(kPatientFileVersion))
    return true;
  bool numeric = true;
  // an empty or NULL version reads as 0, as the field's integer reading gave
  const int version = versionText.isEmpty() ? 0 : versionText.toInt(&numeric);
  // Text that is not a number, such as "12a", is refused here; otherwise toInt would give 0 and
  // the file would go to conversion as a very old one.
  if (!numeric) {
    ui::showMessage(QStringLiteral("Database %1 non corretto").arg(db.databaseName()));
    return false;
  }
  if (version > kPatientFileVersion) {
    ui::showMessage(QStringLiteral(
        "Il file pazienti è aggiornato alla nuova versione n. %1. Si può continuare a lavorare, ma è "
        "consigliabile aggiornare anche questa installazione di Lumetra").arg(kPatientFileVersion));
    return true;
  }

  // Below the current version: the conversion module brings the file up to date.
  // Programs meeting the old file together (workstations started after a new
  // release) take turns: the first converts it, the others find it done.
  db::DatabaseTurn turn;
  // The turn object lives to the end of the function, beyond the conversion block. With version
  // 140 in the file, for instance, this point is reached and the conversion is pending; files at
  // 153 or above have already returned.
  try {
    if (!turn.take(db, kConversionWaitSeconds)) {
      ui::showMessage(QStringLiteral("Il file pazienti %1 è in aggiornamento su un'altra postazione da più di %2 "
                                     "secondi: riprovare più tardi.")
                          .arg(db.databaseName())
                          .arg(kConversionWaitSeconds));
      return false;
    }
  } catch (const db::Error& e) {
    // A user who may not write the database's comment converts without a turn, as before.
    qWarning().noquote() << QStringLiteral("Aggiornamento del file %1 senza turno: %2").arg(db.databaseName(), e.message());
  }
  if (turn.held()) {
    QString now;
    // The version read earlier may be out of date after waiting. If another program did the work,
    // the function returns with converted still false and without the heading update further down.
    if (readVersion(q, now) && now.toInt() >= kPatientFileVersion) return true;
  }
  {
    QLibrary lib(convertModulePath());
    if (!lib.load())
      throw std::runtime_error("Impossibile caricare la libreria");
    // The cast is unchecked: resolve looks up the bare name only, so the module must export it
    // with C linkage and exactly this signature.
    auto entry = reinterpret_cast<ModificaVersioneFileFn>(lib.resolve("ModificaVersioneFile"));
    if (!entry) {
      lib.unload();
      // A file left below the current version must never be taken as current.
      ui::showMessage(QStringLiteral("Il file pazienti %1 è alla versione %2 e non può essere aggiornato alla "
                                     "versione %3: il modulo di conversione non contiene la funzione di "
                                     "aggiornamento. Il file non viene aperto.")
                          .arg(db.databaseName())
                          .arg(version)
                          .arg(kPatientFileVersion));
      return false;
    }
    // The error is reduced to text inside the handlers, and the statement's scope ends before the
    // module is unloaded. An exception object or query still in use after that could refer to code
    // no longer in memory.
    QString failure;
    bool failed = false;
    {
      db::Query stmt(&db, tr);
      try {
        entry(&stmt);
      } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
      } catch (...) {
        failed = true;
        failure = QStringLiteral("Errore durante l'aggiornamento del file pazienti");
      }
    }
    lib.unload();
    if (failed) {
      ui::showMessage(failure);
      return false;
    }
    converted = true;
    // Committed while the turn is held: the next program must find the file done.
    tr->commitRetaining();
  }

  // The module must have brought the file to the current version.
  QString after;
  // A module that returns without an error is not proof enough. If a file at 140 comes back at
  // 150, it is refused and the message names 150 as its present version.
  if (!readVersion(q, after) || after.toInt() < kPatientFileVersion) {
    ui::showMessage(QStringLiteral("Il file pazienti %1 non è stato aggiornato alla versione %2 (versione "
                                   "attuale %3). Il file non viene aperto.")
                        .arg(db.databaseName())
                        .arg(kPatientFileVersion)
                        .arg(after.isEmpty() ? QStringLiteral("sconosciuta") : after));
    return false;
  }

  // This tests the version read before the conversion, since by now the file reads at least 153. A
  // file that came in at 110 gets the update, one at 120 does not.
  if (version < 119) {
    // Accounting rows of old files carry no fiscal heading: they get the first one.
    if (!clinicSettings.active())
      clinicSettings.open();
    if (!headings.active())
      headings.open();
    // The data sets belong to the caller: they stay open afterwards, and headings is left on its
    // first row.
    headings.first();
    const QString code = headings.isEmpty() ? QString() : headings.fieldByName(QStringLiteral("SIGLA")).asString();
    // With no heading, or one without a code, the rows keep their null; writing an empty text
    // would hide them from the "is null" condition.
    if (!code.isEmpty()) {
      q.close();
      q.setSQL(QStringLiteral("Update contab set intestazione = :INTESTAZIONE where intestazione is null"));
      q.bind(QStringLiteral("INTESTAZIONE"), code);
      q.execute();
      tr->commitRetaining();
    }
  }
  return true;
}

// ---------------------------------------------------------------- new patient file

QStringList PatientDatabaseScripts() {
  // The order is the order of execution. Spelling matters too: the names mix upper and lower case,
  // and Linux file systems normally tell them apart.
  return {QStringLiteral("newgdbfile.txt"),     QStringLiteral("NewGdbSondaggi.txt"),
          QStringLiteral("newGdbPrescr.txt"),   QStringLiteral("newGdbDiagnosi.txt"),
          QStringLiteral("newGdbImplant.txt"),  QStringLiteral("newGdbAnamnesi.txt")};
}

namespace {
// Doubling inner quotes keeps them part of the value: a"b becomes "a""b" and cannot end the quoted
// text early.
QString quotedForCreate(const QString& s) {
  QString q = s;
  q.replace('"', QLatin1String("\"\""));
  return '"' + q + '"';
}
}  // namespace

namespace {
// The new-file scripts in order; throws naming the first one missing.
QStringList patientScriptPaths(const QString& scriptFolder) {
  const QDir folder(scriptFolder.isEmpty() ? settings::programFolder() : scriptFolder);
  QStringList paths;
  for (const QString& name : PatientDatabaseScripts()) {
    const QString path = folder.filePath(name);
    if (!QFileInfo(path).isFile())
      throw db::Error(QStringLiteral("File script mancante per la creazione del file pazienti: %1")
                          .arg(QDir::toNativeSeparators(path)));
    paths << path;
  }
  return paths;
}
}  // namespace

void RunPatientDatabaseScripts(db::Database* database, db::Transaction* tr, const QString& scriptFolder) {
  // All paths are resolved before the runner exists, so a missing script throws before any
  // statement has reached the database.
  const QStringList paths = patientScriptPaths(scriptFolder);
  db::Transaction* t = tr ? tr : database->defaultTransaction();
  db::ScriptRunner runner(database, t);
  // These rows need the tables made by the scripts, so they run last. The third stamps
  // kPatientFileVersion, which lets CheckPatientFileVersion accept the file without conversion;
  // raising that constant therefore requires scripts that create the matching structure.
  const QStringList rows = {
      QStringLiteral("insert into anagrafica (COGNOME, CODICE_CLIENTE,cli_for) Values ('Dato Anagrafico',0,-1)"),
      QStringLiteral("insert into cartelle (CODICE_CLIENTE,NUMERO_CARTELLA) Values (0,0);"),
      QStringLiteral("insert into impostazioni  (ID,VERSIONE) Values (0,'%1')").arg(kPatientFileVersion)};
  for (const QString& path : paths) {
    runner.loadFromFile(path);
    // Checked before each script, because a script may end the transaction with a commit of its
    // own.
    t->startIfNeeded();
    runner.execute();
    runner.clear();
  }
  for (const QString& sql : rows) {
    runner.setScript(sql);
    t->startIfNeeded();
    runner.execute();
    runner.clear();
  }
  if (t->inTransaction()) t->commitRetaining();
}

void CreatePatientDatabase(const TRecDatabase& rec) {
  // Every script must be there before a file is made that could not be completed.
  patientScriptPaths(QString());

  db::Database database;
  db::Transaction tr;
  // With "nowait" a lock conflict raises an error at once and does not leave the creation hanging.
  tr.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
  tr.setDefaultAction(db::TxAction::CommitRetaining);
  tr.setDatabase(&database);
  database.setDefaultTransaction(&tr);

  // always TCP when a host is given, whatever the record says
  database.setDatabaseName(BuildDatabaseName(rec.host, rec.fgdb, 0));
  // In this call the parameters are clauses of the create statement, not the "user_name=" lines
  // used to connect, which is why the values need quoting.
  database.setParams({QStringLiteral("USER ") + quotedForCreate(rec.user) + QStringLiteral(" PASSWORD ") +
                      quotedForCreate(rec.pwd) + QStringLiteral(" PAGE_SIZE 4096")});
  // The dialect is fixed when the file is created, so it has to be set before createDatabase.
  database.setSqlDialect(1);
  database.createDatabase();
  RunPatientDatabaseScripts(&database, &tr);
  // A retaining commit keeps the transaction active, so it is ended properly before the connection
  // closes.
  if (tr.inTransaction())
    tr.commit();
  // tr is declared after database and is destroyed first; detaching it keeps the database from
  // pointing to a transaction that is gone.
  database.setDefaultTransaction(nullptr);
  database.close();
}

// ---------------------------------------------------------------- small schema helpers

void AddImageMeasureColumn(db::Database& db) {
  // Work pending in the default transaction is committed first, so the structure change runs in a
  // transaction of its own. Callers cannot roll back earlier changes after this call.
  db::Transaction* tr = db.defaultTransaction();
  if (tr->inTransaction())
    tr->commit();
  db::ScriptRunner runner(&db, tr);
  runner.setScript(QStringLiteral("ALTER TABLE IMMAGINI add MISURE BLOB SUB_TYPE -1"));
  runner.execute();
  if (tr->inTransaction())
    tr->commit();
}

namespace {
// Names are pasted into SQL: only plain identifiers pass.
QString plainIdentifier(const QString& name) {
  // One letter followed by up to 30 letters, digits, "_" or "$", 31 characters in all. "CONTAB"
  // passes; "a b" or a name with a quote or semicolon throws before any SQL is built.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
  const QString n = name.trimmed();
  if (!re.match(n).hasMatch())
    throw db::Error(QStringLiteral("Nome non valido: %1").arg(name));
  return n;
}
}  // namespace

void FixGenerator(db::Database& db, const QString& table, const QString& column, const QString& generator) {
  db::Transaction* tr = db.defaultTransaction();
  db::Query q(&db, tr);
  q.setSQL(QStringLiteral("select max(%1) from %2").arg(plainIdentifier(column), plainIdentifier(table)));
  const qint64 a = q.scalar().toLongLong();
  const qint64 b = db::generatorValue(&db, tr, plainIdentifier(generator), 0);
  // The generator only ever moves up. With a highest value of 120 and a generator at 95 it is set
  // to 120; at 130 it is left alone, so numbers already handed out are not repeated.
  if (b < a)
    db::setGenerator(&db, tr, generator, a);
}

// ---------------------------------------------------------------- invoice labels

std::unique_ptr<QDomDocument> LoadInvoiceLabels(ds::DataSet& clinicSettings) {
  const QString text = clinicSettings.fieldByName(QStringLiteral("LABEL_FATTURE")).asString();
  if (text.trimmed().isEmpty())
    return nullptr;
  auto doc = std::make_unique<QDomDocument>();
  // Unreadable XML gives the same null as an empty field, so callers need a single fallback and
  // cannot tell the two cases apart.
  if (!doc->setContent(text) || doc->documentElement().isNull())
    return nullptr;
  return doc;
}

void SaveInvoiceLabels(ds::DataSet& clinicSettings, const QDomDocument& doc) {
  // An edit already begun by the caller is reused, and the post below then stores the caller's
  // other pending field changes along with the labels.
  if (!clinicSettings.isEditing())
    clinicSettings.edit();
  clinicSettings.fieldByName(QStringLiteral("LABEL_FATTURE")).setAsString(doc.toString());
  clinicSettings.post();
}

// ---------------------------------------------------------------- system routines

QString ComputerName() { return QSysInfo::machineHostName(); }

bool ResolveHostAddress(QString& host, QString& address, QString& error) {
  if (host.isEmpty())
    host = ComputerName();
  address.clear();
  addrinfo hints{};
  // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid. Only the
  // first address returned is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    // The look-up failures that have a counterpart of the three socket errors
    // the callers tell apart; any other leaves the error text as it was.
    if (rc == EAI_AGAIN || (rc == EAI_SYSTEM && (errno == ENETDOWN || errno == ENETUNREACH)))
      error = QStringLiteral("WSAENetDown");
#ifdef EAI_INPROGRESS
    else if (rc == EAI_INPROGRESS)
      error = QStringLiteral("WSAEInProgress");
#endif
    if (res)
      ::freeaddrinfo(res);
    return false;
  }
  const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr.s_addr);
  address = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
  ::freeaddrinfo(res);
  return true;
}

namespace {
// "\\host\rest": true with host and file set ("c\x" becomes "c:\x").
bool splitUnc(const QString& path, QString& file, QString& host) {
  if (!path.startsWith('\\'))
    return false;
  // One leading backslash is accepted as well as two. "\\srv\c\dati\p.gdb" leaves
  // "srv\c\dati\p.gdb", which splits into host "srv" and "c\dati\p.gdb".
  QString rest = path.mid(path.startsWith(QLatin1String("\\\\")) ? 2 : 1);
  const qsizetype sep = rest.indexOf('\\');
  host = sep < 0 ? rest : rest.left(sep);
  rest = sep < 0 ? QString() : rest.mid(sep + 1);
  // The share name is read as a drive letter, so "c\dati\p.gdb" becomes "c:\dati\p.gdb". A rest
  // that already has its colon is kept, and an empty one stays empty.
  if (rest.size() >= 1 && !(rest.size() >= 2 && rest[1] == ':'))
    rest.insert(1, ':');
  file = rest;
  return true;
}
}  // namespace

void ShowDatabasePath(const QString& path, QLineEdit* fileEdit, QLineEdit* hostEdit, QButtonGroup* protocol) {
  QString file, host;
  if (splitUnc(path, file, host)) {
    // A path with a host part selects TCP, so the name built later is "host:file" and not the
    // named pipe form. For any other path, the host and protocol controls keep what they show.
    if (protocol && protocol->button(0))
      protocol->button(0)->setChecked(true);
    if (hostEdit)
      hostEdit->setText(host);
    if (fileEdit)
      fileEdit->setText(file);
  } else if (fileEdit) {
    fileEdit->setText(path);
  }
}

void SplitUncPath(const QString& path, QString& file, QString& host) {
  QString f, h;
  if (splitUnc(path, f, h)) {
    file = f;
    host = h;
  } else {
    file = path;
  }
}

QString SpecialFolderPath(int folder) {
  auto loc = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
  QString p;
  switch (folder) {
    case 0x001A:  // roaming application data
      p = settings::userConfigFolder();
      break;
    case 0x001C:  // local application data
    case 0x0023:  // common application data
      p = settings::userDataFolder();
      break;
    case 0x0000:  // desktop
    case 0x0010:
      p = loc(QStandardPaths::DesktopLocation);
      break;
    case 0x0005:  // documents
    case 0x002E:
      p = loc(QStandardPaths::DocumentsLocation);
      break;
    case 0x0027:  // pictures
      p = loc(QStandardPaths::PicturesLocation);
      break;
    case 0x000D:  // music
      p = loc(QStandardPaths::MusicLocation);
      break;
    case 0x000E:  // videos
      p = loc(QStandardPaths::MoviesLocation);
      break;
    case 0x0020:  // internet cache
      p = loc(QStandardPaths::GenericCacheLocation);
      break;
    case 0x0028:  // profile
      p = QDir::homePath();
      break;
    case 0x0026:  // program files
    case 0x002A:
      p = ProgramFilesFolders().first;
      break;
    default:
      break;
  }
  // Catches unknown folder numbers as well as locations the system reports as empty, so the result
  // is never empty.
  if (p.isEmpty())
    p = QStringLiteral("/usr/lib");  // the system folder, when nothing else fits
  // Callers append "/" and a name themselves, as UserIniPath does, so trailing slashes are
  // removed. A lone "/" is kept, since cutting it would leave nothing.
  while (p.size() > 1 && p.endsWith('/'))
    p.chop(1);
  return p;
}

QString UserIniPath(const QString& name) {
  const QString folder = SpecialFolderPath(0x001A) + QStringLiteral("/Quor Software/Lumetra/");
  // Created here because a settings file cannot be written into a folder that does not exist. The
  // result is not checked, so a failure shows only when the file is used.
  QDir().mkpath(folder);
  return folder + name + QStringLiteral(".ini");
}

QString TempFileName() {
  QTemporaryFile f(QDir::tempPath() + QStringLiteral("/lmXXXXXX.tmp"));
  // Opening creates the file under a unique name, and without this it would be deleted when f goes
  // out of scope. The caller must remove it; an empty result means it could not be created.
  f.setAutoRemove(false);
  if (!f.open())
    return QString();
  return f.fileName();
}

std::pair<QString, QString> ProgramFilesFolders() {
  QDir dir(settings::programFolder());
  // The parent of the program's own folder is taken, so "/opt/suite" gives "/opt/". The second
  // entry is always empty here.
  dir.cdUp();
  QString first = dir.absolutePath();
  if (!first.endsWith('/'))
    first += '/';
  return {first, QString()};
}

bool RunProgram(const QString& path, const QString& parameters, bool wait) {
  QProcess p;
  p.setProgram(path);
  // splitCommand honours double quotes, so -f "a b.txt" becomes two arguments. The path is set
  // separately and may contain blanks without quoting.
  if (!parameters.isEmpty())
    p.setArguments(QProcess::splitCommand(parameters));
  // A detached start returns once the program has started; the suite never
  // waited for a started program to end.
  Q_UNUSED(wait);
  return p.startDetached();
}

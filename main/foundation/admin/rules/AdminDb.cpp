/*
 * Creates, probes, replaces and drops database files. The auxiliary kinds are built from a script
 * over the caller's connection and transaction; patient files go through CreatePatientDatabase,
 * either straight to their name or under a temporary one renamed into place. DatabaseFileInUse is
 * a separate check that CreateReplacing does not make, so it belongs before a replacement.
 */
#include "AdminDb.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

#include "FbDatabase.h"
#include "Folders.h"
#include "FoundationError.h"
#include "IniFile.h"

namespace {

// Values of the one-line creation parameters are quoted, never pasted bare.
QString quoted(const QString& v) {
  QString s = v;
  // Doubling inner quotes keeps the value from ending early: a"b becomes "a""b".
  s.replace('"', QStringLiteral("\"\""));
  return '"' + s + '"';
}

// The two waiting-list tables every agenda database has besides its script.
const char* const kAgendaExtra[] = {
    "CREATE TABLE \"GEST_ATTESA\" (ID INTEGER NOT NULL,APPUNT VARCHAR(40) NOT NULL,NOTE VARCHAR(60),BADGE "
    "VARCHAR(15),DATA TIMESTAMP,PRIORITY SMALLINT default 0,\n"
    "COLORE INTEGER, MEMO Blob SUB_TYPE 1, TEMPO Smallint, OP Char(2), CONSTRAINT \"GEST_ATTESA_PK\" PRIMARY KEY "
    "(ID));\n"
    "CREATE GENERATOR \"GEST_ATTESA_GEN\";",
    "CREATE TABLE \"GEST_ATTIVITA\" (DATA DATE NOT NULL,ORAIN TIME NOT NULL,ID INTEGER NOT NULL,ORAFIN "
    "TIME,TBAGENDA VARCHAR(40),ID_ATTIVITA INTEGER,\n"
    "CONSTRAINT \"GEST_ATTIVITA_PK\" PRIMARY KEY (DATA,ORAIN,ID));\n"
    "CREATE GENERATOR \"GEST_ATTIVITA_GEN\";"};

// The agenda database's schema version, read by the appointment book from the
// description of its settings table.
const char* const kAgendaVersionMark = "COMMENT ON TABLE IMPOSTAZIONI IS '109'";

// Commits at the end of each script, so the work of an earlier call stays when a later one fails.
// After a failing statement the commit is not reached and the caller has to roll back.
void runScript(db::Database& database, db::Transaction& tr, const QString& text,
               const std::function<void(const QString&)>& onStatementError) {
  db::ScriptRunner runner(&database, &tr);
  runner.setScript(text);
  runner.setErrorHandler([&](const QString& stmt, const db::Error& e) {
    if (onStatementError) onStatementError(e.message() + '\r' + stmt);
    return false;  // the script stops at the failing statement
  });
  tr.startIfNeeded();
  runner.execute();
  if (tr.inTransaction()) tr.commit();
}

}  // namespace

QString NewDatabaseFileName(const QString& file) {
  // The file's own name decides, not a folder's ("/srv/studio.rossi/img" gets it too).
  const qsizetype cut = std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
  // Without a separator cut is -1 and the whole string is examined. Any dot in the name is enough:
  // "studio.rossi" gets no suffix.
  return file.mid(cut + 1).contains(QLatin1Char('.')) ? file : file + QStringLiteral(".fdb");
}

QString NewDatabaseScript(int tipo) {
  switch (tipo) {
    case ndbImages: return QStringLiteral("newGdbimage.txt");
    case ndbContab: return QStringLiteral("newGdbContab.txt");
    case ndbAgenda: return QStringLiteral("newGdbAgenda.txt");
    default: return QString();
  }
}

QString TestDatabaseName(const QString& host, const QString& file, int protocol) {
  if (host.isEmpty() && OpenConfigIni()->ReadBool(QStringLiteral("Database"), QStringLiteral("uselocalhost"), false)) {
    QString me, address, error;
    if (ResolveHostAddress(me, address, error)) {
      // A bare name is placed in the program's database folder, because the server needs a full
      // path: "a.fdb" ends as address:folder/database/a.fdb.
      const bool bare = !file.contains('/') && !file.contains('\\');
      const QString path =
          bare ? settings::programFolder() + QStringLiteral("/database/") + file : settings::nativePath(file);
      return address + ':' + path;
    }
  }
  // Reached with a host given, the setting off, or this computer's address unresolved.
  return BuildDatabaseName(host, file, protocol);
}

void CreateAuxDatabase(db::Database& database, db::Transaction& tr, int tipo, const QString& name,
                       const QString& user, const QString& password,
                       const std::function<void(const QString&)>& onStatementError) {
  const QString scriptName = NewDatabaseScript(tipo);
  if (scriptName.isEmpty()) throw EFoundationError(QStringLiteral("Tipo di database non previsto: %1").arg(tipo));
  // The script is read before the file is made: a missing one leaves nothing behind.
  QFile f(settings::programFolder() + '/' + scriptName);
  if (!f.open(QIODevice::ReadOnly))
    throw EFoundationError(QStringLiteral("File %1 non trovato").arg(f.fileName()));
  const QString script = QString::fromUtf8(f.readAll());

  if (database.connected()) database.close();
  if (tr.inTransaction()) tr.commit();
  tr.setDatabase(&database);
  database.setDefaultTransaction(&tr);
  database.setDatabaseName(name);
  // These are SQL clauses for createDatabase, hence the quoting; attaching uses user_name= and
  // password= lines instead.
  database.setParams({QStringLiteral("USER ") + quoted(user) + QStringLiteral(" PASSWORD ") + quoted(password) +
                      QStringLiteral(" PAGE_SIZE 4096")});
  database.setSqlDialect(tipo == ndbAgenda ? 3 : 1);
  database.createDatabase();
  try {
    runScript(database, tr, script, onStatementError);
    if (tipo == ndbAgenda) {
      // The version mark runs last and needs IMPOSTAZIONI to exist already, which the kind's
      // script has to provide.
      for (const char* extra : kAgendaExtra) runScript(database, tr, QString::fromLatin1(extra), onStatementError);
      runScript(database, tr, QString::fromLatin1(kAgendaVersionMark), onStatementError);
    }
  } catch (...) {
    // Errors of the cleanup are swallowed so that the rethrow below carries the original failure.
    try {
      if (tr.inTransaction()) tr.rollback();
      database.close();
    } catch (...) {
    }
    throw;
  }
  if (tr.inTransaction()) tr.commit();
  database.close();
}

void DropDatabaseFile(db::Database& database, const QString& name, const QString& user, const QString& password) {
  if (database.connected()) database.close();
  database.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + password});
  database.setDatabaseName(name);
  // Dropping needs an attached database; when the open throws, the file stays in place.
  database.open();
  database.dropDatabase();
}

bool DatabaseFileInUse(const QString& path, const QString& user, const QString& password) {
  if (!QFileInfo::exists(path)) return false;
  db::Database probe;
  probe.setDatabaseName(path);
  probe.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + password});
  try {
    probe.open();
  } catch (const db::Error&) {
    // A file that starts as a database page header (page type 1) but cannot be
    // opened is held elsewhere (a server's lock) or closed to us; anything else
    // is not a database.
    QFile f(path);
    // A file that cannot even be read counts as in use, the cautious answer before a replacement.
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray head = f.read(1024);
    return head.size() == 1024 && head.at(0) == 1;
  }
  // The probe is itself one attachment, so 1 means nobody else and 2 or more means in use.
  const int attachments = probe.info().attachmentCount;
  probe.close();
  return attachments > 1;
}

void TCreaFileThread::CreateReplacing(const TRecDatabase& rec) {
  // The target stays empty for a file on a host, which cannot be renamed from here; it is created
  // directly, like a local file that does not exist yet.
  const QString target = rec.host.isEmpty() ? settings::nativePath(rec.fgdb) : QString();
  if (target.isEmpty() || !QFileInfo::exists(target)) {
    CreatePatientDatabase(rec);
    return;
  }
  TRecDatabase temp = rec;
  const QFileInfo fi(target);
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // /srv/studio.fdb it is named like /srv/.studio-1a2b3c4d.tmp.fdb, the random part keeping runs
  // apart.
  temp.fgdb = fi.absolutePath() + QStringLiteral("/.") + fi.completeBaseName() + '-' +
              QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp.fdb");
  try {
    CreatePatientDatabase(temp);
  } catch (...) {
    QFile::remove(temp.fgdb);
    throw;
  }
  // rename(2) replaces the old file in one step: its users never see a half file.
  if (std::rename(QFile::encodeName(temp.fgdb).constData(), QFile::encodeName(target).constData()) != 0) {
    QFile::remove(temp.fgdb);
    throw EFoundationError(QStringLiteral("Impossibile sovrascrivere il file"));
  }
}

// Works on the record copied at construction, so the caller's own may change or vanish meanwhile.
void TCreaFileThread::Execute() {
  if (FReplace)
    CreateReplacing(FRec);
  else
    CreatePatientDatabase(FRec);
}

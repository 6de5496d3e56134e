/*
 * Gives a program on the embedded default configuration an agenda database of its own.
 * EnsureDefaultAgendaDatabase first checks config.ini, then builds a complete file under a
 * temporary name, renames it into place and writes the file name into the configuration last. A
 * failure therefore leaves the File entry empty, and the next call tries again.
 */
#include "DefaultAgenda.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "FbDatabase.h"
#include "dbNameUtils.h"

namespace agenda {

const char* const kDefaultAgendaFile = "agenda.gdb";

namespace {

const QString kAg = QStringLiteral("Database Ag");
const QString kDb = QStringLiteral("Database");

// A missing File entry counts as the default, because CONFIG.GDB is also the fallback value of the
// read; case and outer blanks do not matter.
bool onEmbeddedDefault(settings::IniFile& ini) {
  return ini.ReadString(kDb, QStringLiteral("host")).trimmed().isEmpty() &&
         !ini.ReadBool(kDb, QStringLiteral("uselocalhost"), false) &&
         ini.ReadString(kDb, QStringLiteral("File"), QStringLiteral("CONFIG.GDB"))
                 .trimmed()
                 .compare(QLatin1String("CONFIG.GDB"), Qt::CaseInsensitive) == 0;
}

// The agenda database with its one agenda, built at path.
void build(const QString& path) {
  const QString user = QStringLiteral("SYSDBA");
  const QString pwd = QString::fromLatin1(kDefaultDbPassword);
  {
    // This block ends the creating connection and transaction before a second connection opens the
    // same file.
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, path, user, pwd);
  }
  db::Database d;
  d.setDatabaseName(path);
  d.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + pwd});
  d.setSqlDialect(3);
  d.open();
  db::Transaction tr(&d);
  tr.start();
  const QString table = NewAgendaTableName(QStringLiteral("Poltrona 1"));
  db::Query q(&d, &tr);
  q.setSQL(CreateAgendaTableSql(table));
  q.execute();
  tr.commit();
  // The list of agendas is stored after the table is committed, so it names a table that already
  // exists.
  settings::IniFile doc;
  WriteAgendaRows(doc, {TAgendaRow{QStringLiteral("Poltrona 1"), table, 0, QString()}});
  StoreAgendaDocument(d, tr, doc.Text());
  d.close();
}

}  // namespace

QString EnsureDefaultAgendaDatabase(settings::IniFile& ini) {
  if (!ini.ReadString(kAg, QStringLiteral("File")).trimmed().isEmpty() || !onEmbeddedDefault(ini)) return {};
  const QString path = BuildDatabaseName(QString(), QString::fromLatin1(kDefaultAgendaFile), 0);
  if (!QFileInfo::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary file sits in the same folder as the final one, so the rename does not cross
    // file systems. Process id and random part keep two programs building at once apart.
    const QString building = QStringLiteral("%1.new-%2-%3")
                                 .arg(path)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    try {
      build(building);
    } catch (const std::exception& e) {
      QFile::remove(building);
      return QStringLiteral("Impossibile creare il database delle agende %1: %2")
          .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()));
    }
    // Another program may have put its own in place meanwhile: that one stays.
    if (!QFile::rename(building, path)) {
      QFile::remove(building);
      if (!QFileInfo::exists(path))
        return QStringLiteral("Impossibile creare il database delle agende %1").arg(QDir::toNativeSeparators(path));
    }
  }
  ini.WriteString(kAg, QStringLiteral("File"), QString::fromLatin1(kDefaultAgendaFile));
  return {};
}

}  // namespace agenda

#include "ChiusuraAnno.h"

#include <QDir>
#include <QFileInfo>

#include "DMMag.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "dbNameUtils.h"

namespace stock {

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

QString withExtension(const QString& file, const QString& tail) {
  // The extension is what follows the last dot of the file name (not of a folder).
  const int slash = qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
  const int dot = file.lastIndexOf(QLatin1Char('.'));
  return (dot > slash ? file.left(dot) : file) + tail;
}

// Two paths of one server naming the same file (separators and, for a local file,
// links and relative parts folded).
bool sameFile(const QString& host, const QString& a, const QString& b) {
  if (host.isEmpty()) {
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.exists() ? fa.canonicalFilePath() : QDir::cleanPath(fa.absoluteFilePath());
    const QString cb = fb.exists() ? fb.canonicalFilePath() : QDir::cleanPath(fb.absoluteFilePath());
    return ca == cb;
  }
  QString x = a, y = b;
  x.replace(QLatin1Char('\\'), QLatin1Char('/'));
  y.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QDir::cleanPath(x).compare(QDir::cleanPath(y), Qt::CaseInsensitive) == 0;
}

QString connectionOf(const QString& host, const QString& file) { return host.isEmpty() ? file : host + QLatin1Char(':') + file; }

// The statements of the clearing, in their order; the carry-forward comes first,
// while the movements still count.
const char* const kClearing[] = {
    "delete from carico",
    "delete from scarico",
    "delete from perdite",
    "delete from ordini where STATO = 3",
    "update prodotti set qcarico = 0,qscarico = 0,qperdita = 0",
};
const char* const kGenerators[] = {"ID_CARICO_GEN", "ID_SCARICO_GEN", "ID_PERDITE_GEN"};
// Tables whose writers are kept out from the backup to the commit.
const char* const kLocked[] = {"PRODOTTI", "CARICO", "SCARICO", "PERDITE", "ORDINI", "DETT_ORDINI"};
}  // namespace

QString ArchiveFileName(const QString& stockFile, const QDate& today) {
  const int year = today.month() == 1 ? today.year() - 1 : today.year();
  return withExtension(stockFile, QStringLiteral("_%1.gdb").arg(year));
}

QString BackupFileName(const QString& archiveFile) { return withExtension(archiveFile, QStringLiteral(".gbk")); }

void BackupStockDatabase(const QString& server, const QString& databaseFile, const QString& user,
                         const QString& backupFile, const QString& password, const ClosingProgress& progress) {
  db::ServiceLogin login;
  login.host = server;
  login.user = user;
  login.password = password;
  db::backupDatabase(login, databaseFile, backupFile, progress);
}

void RestoreStockDatabase(const QString& server, const QString& backupFile, const QString& user,
                          const QString& targetFile, const QString& password, const ClosingProgress& progress) {
  db::ServiceLogin login;
  login.host = server;
  login.user = user;
  login.password = password;
  db::restoreDatabase(login, backupFile, targetFile, /*replace=*/false, 0, progress);
}

void CarryStockForward(db::Database& database, db::Transaction& tr) {
  db::Query q(&database, &tr);
  q.setSQL(S("update PRODOTTI set QCARICO_INIZ = QGIACENZA"));
  q.execute();
}

void AzzeraAnno(db::Database& database, db::Transaction& tr) {
  CarryStockForward(database, tr);
  for (const char* sql : kClearing) {
    db::Query q(&database, &tr);
    q.setSQL(QString::fromLatin1(sql));
    q.execute();
  }
  for (const char* g : kGenerators) db::setGenerator(&database, &tr, QString::fromLatin1(g), 0);
}

void ChiudiAnnoMagazzino(TDMMag& dm, const QString& archiveConnection, const QString& user, const QString& password,
                         const ClosingProgress& progress) {
  db::Database& database = dm.IBDatabaseMagaz;
  if (!database.connected()) throw lm::Error(S("Nessun file di magazzino aperto"));
  QString host, protocol, file;
  DecomposeDatabaseName(database.databaseName(), host, protocol, file);
  QString archiveHost, archiveProtocol, archive;
  DecomposeDatabaseName(archiveConnection.trimmed(), archiveHost, archiveProtocol, archive);
  archive = archive.trimmed();
  if (archive.isEmpty()) throw lm::Error(S("Indicare il nome del file di archivio"));
  if (sameFile(host, archive, file))
    throw lm::Error(S("Il file di archivio non può essere il file di magazzino aperto"));
  if (host.isEmpty() && QFileInfo::exists(archive))
    throw lm::Error(S("Il file di archivio %1 esiste già: indicare un altro nome").arg(archive));
  const QString backup = BackupFileName(archive);
  if (sameFile(host, backup, file)) throw lm::Error(S("Il file di archivio non può essere il file di magazzino aperto"));

  // Pending work of this program first: its transaction's write locks would stand
  // in the closing's way.
  if (dm.IBTransactionMag.inTransaction()) dm.IBTransactionMag.commitRetaining();
  if (database.info().attachmentCount > 1)
    throw lm::Error(S("Altri utenti sono collegati al magazzino: la chiusura non può essere effettuata finché "
                      "non si sono scollegati"));

  // Table stability: from here to the commit no other transaction writes the
  // movements, the products or the orders; reading stays possible (the backup reads).
  db::Transaction tr(&database);
  tr.setParams({S("consistency"), S("write"), S("nowait")});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  bool archiveMade = false;
  try {
    for (const char* t : kLocked) {
      db::Query lock(&database, &tr);
      lock.setSQL(S("select first 1 1 from %1").arg(QString::fromLatin1(t)));
      lock.execute();
      lock.close();
    }
    // The backup and the restore on the open file's server.
    BackupStockDatabase(host, file, user, backup, password, progress);
    RestoreStockDatabase(host, backup, user, archive, password, progress);
    archiveMade = true;
    if (progress) progress(S("Azzeramento delle movimentazioni"));
    // The numbering restarts; a generator's value is not undone by a rollback,
    // so the old values are put back by hand should the commit not come.
    qint64 saved[3] = {};
    for (int i = 0; i < 3; ++i) saved[i] = db::generatorValue(&database, &tr, QString::fromLatin1(kGenerators[i]), 0);
    try {
      AzzeraAnno(database, tr);
      tr.commit();
    } catch (...) {
      for (int i = 0; i < 3; ++i) {
        try {
          db::setGenerator(&database, nullptr, QString::fromLatin1(kGenerators[i]), saved[i]);
        } catch (...) {
        }
      }
      throw;
    }
  } catch (const std::exception& e) {
    try {
      if (tr.inTransaction()) tr.rollback();
    } catch (...) {
    }
    if (archiveMade) {
      // The archive of a closing that did not happen would refuse the next attempt.
      try {
        db::Database a;
        a.setDatabaseName(connectionOf(host, archive));
        a.setParams({S("user_name=") + user, S("password=") + password});
        a.open();
        a.dropDatabase();
      } catch (...) {
      }
    }
    throw lm::Error(S("Chiusura non effettuata, il magazzino non è stato modificato:\n%1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace stock

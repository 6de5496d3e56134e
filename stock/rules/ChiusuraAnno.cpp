#include "ChiusuraAnno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <QDebug>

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

// The mark of a closing under way: the open file's comment from before the backup
// (so the archive carries it too) until the clearing's commit puts the old comment
// back. An archive with the mark the open file still carries was made by a closing
// that stopped before its clearing.
const char* const kClosingMark = "Lumetra: chiusura magazzino in corso ";

QVariant databaseComment(db::Database& database) {
  db::Transaction tr(&database);
  tr.setParams({S("read_committed"), S("rec_version"), S("read")});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&database, &tr);
  q.setSQL(S("select RDB$DESCRIPTION from RDB$DATABASE"));
  const QVariant v = q.scalar();
  q.close();
  tr.rollback();
  return v;
}

// COMMENT ON takes no parameter: the text is written as a literal.
void setDatabaseComment(db::Database& database, db::Transaction& tr, const QVariant& comment) {
  QString text = comment.isNull() ? S("NULL") : comment.toString();
  if (!comment.isNull()) text = QLatin1Char('\'') + text.replace(QLatin1Char('\''), S("''")) + QLatin1Char('\'');
  db::Query q(&database, &tr);
  q.setSQL(S("COMMENT ON DATABASE IS ") + text);
  q.execute();
}

void setDatabaseComment(db::Database& database, const QVariant& comment) {
  db::Transaction tr(&database);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  setDatabaseComment(database, tr, comment);
  tr.commit();
}

db::Database& attachArchive(db::Database& a, const QString& host, const QString& archive, const QString& user,
                            const QString& password) {
  a.setDatabaseName(connectionOf(host, archive));
  a.setParams({S("user_name=") + user, S("password=") + password});
  a.open();
  return a;
}

// Drops the archive of a closing that stopped after making it (and, for a local
// file, its backup file); true when there was one.
bool dropInterruptedArchive(db::Database& open, const QString& host, const QString& archive, const QString& user,
                            const QString& password) {
  const QVariant mark = databaseComment(open);
  if (!mark.toString().startsWith(QString::fromLatin1(kClosingMark))) return false;
  db::Database a;
  try {
    attachArchive(a, host, archive, user, password);
  } catch (const db::Error&) {
    return false;  // no archive, or a file that is no database: not ours
  }
  if (databaseComment(a) != mark) return false;
  a.dropDatabase();
  if (host.isEmpty()) QFile::remove(BackupFileName(archive));
  return true;
}

// The data module's transaction keeps, until it ends, the table locks of what it
// wrote (a commit retaining does not end it), and those refuse the closing's table
// reservation: its work is committed and the transaction ended, the datasets open
// on it closed first and opened again when the closing is over.
class ModuleTransactionEnded {
public:
  explicit ModuleTransactionEnded(TDMMag& dm) {
    for (ds::SqlDataSet* d : dm.DataSets())
      if (d->isEditing())
        throw lm::Error(S("Salvare o annullare i dati in corso di modifica prima di avviare la chiusura"));
    for (ds::SqlDataSet* d : dm.DataSets())
      if (d->active()) m_open.push_back(d);
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) (*it)->close();
    dm.IBFoundTer.close();
    dm.SPCOD_PROD_EXIST.close();
    if (dm.IBTransactionMag.inTransaction()) dm.IBTransactionMag.commit();
  }
  ~ModuleTransactionEnded() {
    for (ds::SqlDataSet* d : m_open) {
      try {
        if (!d->active()) d->open();
      } catch (const std::exception& e) {
        qWarning().noquote() << S("Chiusura anno: %1 non riaperto: %2").arg(d->name(), QString::fromUtf8(e.what()));
      }
    }
  }

private:
  std::vector<ds::SqlDataSet*> m_open;
};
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
  const QString backup = BackupFileName(archive);
  if (sameFile(host, backup, file)) throw lm::Error(S("Il file di archivio non può essere il file di magazzino aperto"));
  // The archive of a closing that stopped before its clearing is made again; any
  // other archive of that name is never touched.
  if (dropInterruptedArchive(database, host, archive, user, password) && progress)
    progress(S("Rimosso l'archivio incompleto di una chiusura interrotta: %1").arg(archive));
  if (host.isEmpty() && QFileInfo::exists(archive))
    throw lm::Error(S("Il file di archivio %1 esiste già: indicare un altro nome").arg(archive));

  // Pending work of this program first: its transaction's table locks would stand
  // in the closing's way.
  ModuleTransactionEnded ended(dm);
  if (database.info().attachmentCount > 1)
    throw lm::Error(S("Altri utenti sono collegati al magazzino: la chiusura non può essere effettuata finché "
                      "non si sono scollegati"));
  QVariant comment;
  try {
    comment = databaseComment(database);
    if (comment.toString().startsWith(QString::fromLatin1(kClosingMark))) comment = QVariant();  // an older closing's
    setDatabaseComment(database, QString::fromLatin1(kClosingMark) + QUuid::createUuid().toString(QUuid::WithoutBraces));
  } catch (const std::exception& e) {
    throw lm::Error(S("Chiusura non effettuata, il magazzino non è stato modificato:\n%1").arg(QString::fromUtf8(e.what())));
  }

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
      setDatabaseComment(database, tr, comment);  // the closing is over with its clearing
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
        attachArchive(a, host, archive, user, password).dropDatabase();
      } catch (...) {
      }
    }
    try {
      setDatabaseComment(database, comment);
    } catch (...) {
    }
    throw lm::Error(S("Chiusura non effettuata, il magazzino non è stato modificato:\n%1").arg(QString::fromUtf8(e.what())));
  }
  // The archive keeps the open file's comment of before the closing.
  try {
    db::Database a;
    attachArchive(a, host, archive, user, password);
    setDatabaseComment(a, comment);
  } catch (const std::exception& e) {
    qWarning().noquote() << S("Chiusura anno: commento dell'archivio non aggiornato: %1").arg(QString::fromUtf8(e.what()));
  }
}

}  // namespace stock

/*
 * Carries the files behind image and document rows from one data file's storage to another's, and
 * finds or deletes the files a patient owns. ReadFileStore describes where a data file keeps its
 * files, and a copier holds one such description for the source and one for the destination. For
 * each row, CopyImage or CopyDocument locates the file, draws a new name, places it and rewrites
 * the row's path before the row is written. Meanwhile the copier lists what it wrote, downloaded
 * and read, so that the run can end in Undo after a rollback or in FinishMove after a commit.
 */
#include "TransferFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "LmError.h"
#include "PictureFiles.h"
#include "documents/FtpStore.h"
#include "documents/StoredNames.h"
#include "SecretStore.h"

namespace transfer {

namespace {

// Null and blank values both come out as an empty string, so callers need only test isEmpty().
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

QString native(const QString& p) { return settings::nativePath(p); }

// A temporary name beside target, renamed over it once whole.
bool writeWhole(const QString& target, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString tmp = target + QStringLiteral(".tmp");
  QFile f(tmp);
  // A short write counts as a failure, so a truncated file never takes the target's name.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    f.close();
    QFile::remove(tmp);
    return false;
  }
  f.close();
  // QFile::rename does not overwrite, so an existing target has to go first.
  QFile::remove(target);
  return QFile::rename(tmp, target);
}

bool copyWhole(const QString& from, const QString& target) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString tmp = target + QStringLiteral(".tmp");
  // QFile::copy refuses an existing destination: a .tmp left by an interrupted run would block the
  // copy.
  QFile::remove(tmp);
  if (!QFile::copy(from, tmp)) return false;
  QFile::remove(target);
  if (!QFile::rename(tmp, target)) {
    QFile::remove(tmp);
    return false;
  }
  // The copy keeps the source's date.
  QFile t(target);
  // setFileTime needs an open file. If it cannot be opened the copy still counts as done, only
  // with a new date.
  if (t.open(QIODevice::ReadWrite)) {
    t.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    t.close();
  }
  return true;
}

}  // namespace

// A column the row lacks reads as an invalid QVariant, which callers handle like NULL.
QVariant TRowValues::get(const QString& column) const {
  const int i = int(m_names.indexOf(column));
  return i < 0 ? QVariant() : m_values[size_t(i)];
}

// A column the row lacks is ignored, so callers can set it without first checking that the table
// has it.
void TRowValues::set(const QString& column, const QVariant& value) {
  const int i = int(m_names.indexOf(column));
  if (i >= 0) m_values[size_t(i)] = value;
}

TFileStore ReadFileStore(db::Database& d, db::Transaction& tr, const TPracticeStore& practice) {
  TFileStore s;
  s.databaseName = d.databaseName();
  QVariantMap own;
  {
    db::Query q(&d, &tr);
    // All columns are selected and then looked up by name, so a table lacking some of them is
    // still read. Null values are left out of the map and count as not set.
    q.setSQL(QStringLiteral("select * from IMPOSTAZIONI"));
    q.execute();
    if (q.next())
      for (const char* c : {"SAVETO", "PATHDELIM", "EXTERNAL_FOLDER", "EXTERNAL_GDB", "HOSTFTP", "USERFTP", "PWDFTP",
                            "PORTFTP", "NO_SOTTODIR"}) {
        const int i = q.columnIndex(QString::fromLatin1(c));
        if (i >= 0 && !q.value(i).isNull()) own.insert(QString::fromLatin1(c), q.variant(i));
      }
    q.close();
  }
  // The data file's own setting wins when it is not blank; otherwise the practice's is used.
  const auto pick = [&](const char* c) {
    const QString v = text(own.value(QString::fromLatin1(c)));
    return v.isEmpty() ? text(practice.images.value(QString::fromLatin1(c))) : v;
  };
  const QString saveTo = pick("SAVETO");
  // "0" and "2" both mean pictures kept in a database, "3" an FTP store; any other value, blank
  // included, means folders.
  s.kind = saveTo == QLatin1String("0") || saveTo == QLatin1String("2") ? TFileStore::Kind::Database
           : saveTo == QLatin1String("3")                               ? TFileStore::Kind::Ftp
                                                                        : TFileStore::Kind::Folders;
  // This looks at the file's own SAVETO, not the picked one: a "2" inherited from the practice
  // makes the kind Database but names no separate image database.
  if (text(own.value(QStringLiteral("SAVETO"))) == QLatin1String("2"))
    s.imageDatabase = text(own.value(QStringLiteral("EXTERNAL_GDB")));
  s.names.pathDelim = pick("PATHDELIM");
  s.names.externalFolder = pick("EXTERNAL_FOLDER");
  s.names.databaseName = s.databaseName;
  s.names.uniqueDir = text(practice.images.value(QStringLiteral("UNIQUE_DIR"))) == QLatin1String("1");
  // Either side can turn this on: a "1" in the practice's settings holds even if the data file
  // says otherwise.
  s.names.noSubDir = text(practice.images.value(QStringLiteral("NO_SOTTODIR"))) == QLatin1String("1") ||
                     text(own.value(QStringLiteral("NO_SOTTODIR"))) == QLatin1String("1");
  // The data file's own FTP server, else the practice's.
  const bool ownServer = !text(own.value(QStringLiteral("HOSTFTP"))).isEmpty();
  // The server settings are taken as one block, so a host from the data file is never paired with
  // the practice's user or password.
  const QVariantMap& server = ownServer ? own : practice.images;
  s.ftpHost = text(server.value(QStringLiteral("HOSTFTP")));
  s.ftpUser = text(server.value(QStringLiteral("USERFTP")));
  s.ftpPassword = secrets::Open(text(server.value(QStringLiteral("PWDFTP"))));
  // A missing, zero, negative or non-numeric port falls back to 21, the standard FTP port.
  s.ftpPort = server.value(QStringLiteral("PORTFTP")).toInt() > 0 ? server.value(QStringLiteral("PORTFTP")).toInt() : 21;
  // The practice's alias is copied, then its two pointers and its relative path are reset and the
  // path is worked out again from this data file's name, so source and destination each resolve
  // paths by their own file.
  s.alias = practice.alias;
  s.alias.IBImmagini = nullptr;
  s.alias.IB_IMPIMG = nullptr;
  s.alias.RelativePath.clear();
  s.alias.ExtractRelativePathFromName(s.databaseName);
  s.cacheFolder = practice.cacheFolder;
  s.documentsFolder = practice.documentsFolder;
  return s;
}

// --- copier

TFileCopier::TFileCopier(TFileStore src, TFileStore dst) : m_src(std::move(src)), m_dst(std::move(dst)) {}

// Defined here, where net::FtpClient is a complete type, as the unique_ptr members need in order
// to destroy it.
TFileCopier::~TFileCopier() = default;

// Each side has one client, made on first use and connected again if the connection has dropped. A
// run that meets no FTP file therefore needs no server. The copier keeps ownership of the client
// returned.
net::FtpClient& TFileCopier::ftp(bool source) {
  std::unique_ptr<net::FtpClient>& c = source ? m_srcFtp : m_dstFtp;
  const TFileStore& s = source ? m_src : m_dst;
  if (!c) c = std::make_unique<net::FtpClient>();
  if (!c->connected()) {
    if (s.ftpHost.isEmpty()) throw lm::Error(QStringLiteral("Impossibile connettere il server ftp: server non impostato"));
    c->setHost(s.ftpHost);
    c->setPort(s.ftpPort);
    c->setUsername(s.ftpUser);
    c->setPassword(s.ftpPassword);
    c->setPassive(s.ftpPassive);
    c->connect();
  }
  return *c;
}

// Step 1: where the file is now. False: the row keeps its path (nothing to copy).
bool TFileCopier::locate(const QString& stored, bool image, Source& s) {
  // A leading "-" marks a file in the FTP store; it is downloaded to the source's cache folder,
  // and s.local then points to that copy.
  if (stored.startsWith(QLatin1Char('-'))) {
    net::FtpClient& c = ftp(true);
    const QString remote = stored::RemotePath(stored);
    qint64 size = 0;
    try {
      size = c.size(remote);
    } catch (const std::exception&) {
      // A failed size query counts as a missing file, just like size 0. A failed connection is
      // different: ftp(true) throws outside this try, and the caller records the error.
      size = 0;
    }
    if (size <= 0) {
      if (image && missingImageText) errors << missingImageText(stored);
      return false;
    }
    QDir().mkpath(m_src.cacheFolder);
    s.local = stored::CachePath(m_src.cacheFolder, remote);
    c.get(remote, s.local);
    s.download = true;
    // Listed so that Undo or FinishMove deletes it; s.download also keeps it out of the list of
    // sources removed by a move.
    m_downloads << s.local;
    if (image) {
      const QString thumbRemote = stored::ThumbRemotePath(stored);
      try {
        if (c.size(thumbRemote) > 0) {
          s.thumb = stored::CachePath(m_src.cacheFolder, thumbRemote);
          c.get(thumbRemote, s.thumb);
          m_downloads << s.thumb;
        }
      } catch (const std::exception&) {
        // The thumbnail is optional: with an empty name, place() makes a new one from the picture
        // when the destination is FTP.
        s.thumb.clear();
      }
    }
    return true;
  }
  QString path;
  if (image) {
    path = native(m_src.alias.AliasToPath(stored));
  } else {
    // The order of the tests matters. "C:\Immagini\a.pdf" goes through the alias because it
    // contains IMMAGINI, "C:\Doc\a.pdf" is used as it stands, and "a.pdf" is looked up under the
    // documents folder. RemoveOwnedFiles applies the same tests and must stay in step, or it would
    // delete a different path from the one copied.
    const QString up = stored.toUpper();
    if (up.contains(QLatin1String("IMMAGINI")) || stored.startsWith(QLatin1Char(':')) ||
        stored.startsWith(QLatin1Char('\\')) || stored.startsWith(QLatin1Char('+')) || stored.startsWith(QLatin1Char('/')))
      path = native(m_src.alias.AliasToPath(stored));
    else if (stored.contains(QLatin1Char(':')))
      path = native(stored);
    else
      path = QDir(m_src.documentsFolder).filePath(native(stored));
  }
  if (!QFileInfo::exists(path)) {
    if (image && missingImageText) errors << missingImageText(stored);
    return false;
  }
  s.local = path;
  return true;
}

QString TFileCopier::newName(const QString& sourceFile, bool document) {
  // The name follows the destination's naming rules, with the patient's name and badge taken from
  // the copier, so these must be set before any row is copied.
  TAutoNameInput in = m_dst.names;
  in.ftp = m_dst.kind == TFileStore::Kind::Ftp;
  in.cognome = cognome;
  in.nome = nome;
  in.badge = badge;
  // A name already taken (another copy, an earlier run) is drawn again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // bounded() excludes its upper limit, so the number runs from 1 to 0x7ffffffe and fits a
    // qint32.
    QString name = AutoSaveName(in, qint32(QRandomGenerator::global()->bounded(1, 0x7fffffff)));
    if (document) {
      name = stored::DocumentTarget(name, sourceFile);
    } else if (!sourceFile.isEmpty()) {
      const QString ext = QFileInfo(sourceFile).suffix();
      // The last three characters are taken to be the generated extension: with a source "a.jpeg",
      // a name ending in "jpg" ends in "jpeg" instead.
      if (!ext.isEmpty()) name = name.left(name.size() - 3) + ext;
    }
    const QString real = native(m_dst.alias.AliasToPath(m_dst.alias.PathToAlias(name)));
    if (in.ftp || !QFileInfo::exists(real)) return name;
  }
  throw lm::Error(QStringLiteral("Nessun nome libero per il file copiato"));
}

// Step 4: the file (or picture) into the destination's folders or FTP store.
QString TFileCopier::place(Source& s, const QString& target, bool image) {
  // The result is the path to store in the row; an empty one tells the caller to leave the row as
  // it is. Failures that must stop the copy are thrown.
  const QString aliasForm = m_dst.alias.PathToAlias(target);
  if (m_dst.kind == TFileStore::Kind::Ftp) {
    const QString storedName = stored::FtpForm(aliasForm);
    if (storedName.isEmpty()) throw lm::Error(QStringLiteral("Percorso %1 fuori dall'archivio FTP").arg(target));
    QString local = s.local;
    bool madeLocal = false;
    // A picture held in the row has no file to upload, so it is written to the cache first and
    // removed after the upload.
    if (local.isEmpty()) {
      QDir().mkpath(m_dst.cacheFolder);
      local = stored::CachePath(m_dst.cacheFolder, stored::RemotePath(storedName));
      if (!writeWhole(local, s.picture)) throw lm::Error(QStringLiteral("File %1 non scritto").arg(local));
      madeLocal = true;
    }
    net::FtpClient& c = ftp(false);
    const QString remote = stored::RemotePath(storedName);
    c.makeDirs(stored::RemoteFolder(remote));
    c.put(local, remote);
    // Recorded before the size check, so that Undo also removes an upload that turns out
    // incomplete.
    m_writtenRemote << remote;
    if (c.size(remote) != QFileInfo(local).size())
      throw lm::Error(QStringLiteral("Invio non completo del file %1 all'archivio FTP").arg(local));
    if (image) {
      QString thumb = s.thumb;
      bool madeThumb = false;
      if (thumb.isEmpty()) {
        thumb = FtpThumbName(local);
        madeThumb = MakeFtpThumbnail(local, thumb);
        if (!madeThumb) thumb.clear();
      }
      if (!thumb.isEmpty()) {
        c.put(thumb, stored::ThumbRemotePath(storedName));
        m_writtenRemote << stored::ThumbRemotePath(storedName);
      }
      // Only a thumbnail made here is removed now; a downloaded one is in m_downloads and goes at
      // the end of the run.
      if (madeThumb) QFile::remove(thumb);
    }
    if (madeLocal) QFile::remove(local);
    return storedName;
  }
  const QString real = native(m_dst.alias.AliasToPath(aliasForm));
  if (s.local.isEmpty()) {
    if (!writeWhole(real, s.picture)) throw lm::Error(QStringLiteral("File %1 non scritto").arg(real));
    m_written << real;
    return aliasForm;
  }
  // canonicalFilePath() is empty for a file that does not exist, so exists() keeps two empty
  // results from passing as the same file.
  if (QFileInfo(s.local).canonicalFilePath() == QFileInfo(real).canonicalFilePath() && QFileInfo::exists(real))
    return QString();  // the same file: nothing to copy
  if (!copyWhole(s.local, real)) return QString();  // the row keeps its path
  m_written << real;
  return aliasForm;
}

// The picture comes from EXTFILE when that is filled, otherwise from GRAPHICS. It ends up in
// GRAPHICS for a database destination and in a file named by EXTFILE for the others, with the
// other column set to NULL. On an early return the row is left unchanged.
void TFileCopier::CopyImage(TRowValues& row) {
  if (leaveFiles) return;
  const QString stored = text(row.get(QStringLiteral("EXTFILE")));
  Source s;
  if (stored.isEmpty()) {
    s.picture = row.get(QStringLiteral("GRAPHICS")).toByteArray();
    if (s.picture.isEmpty() || m_dst.kind == TFileStore::Kind::Database) return;  // copied with the row
  } else {
    try {
      if (!locate(stored, true, s)) return;
    } catch (const std::exception& e) {
      // A source that cannot be read is only noted, and the row is still copied with its old path.
      // Exceptions from newName() and place() below are not caught here and reach the caller.
      errors << QStringLiteral("%1: %2").arg(stored, QString::fromUtf8(e.what()));
      return;
    }
    if (m_dst.kind == TFileStore::Kind::Database) {
      const QString ext = QFileInfo(s.local).suffix().toLower();
      QByteArray jpeg;
      // JPEG files are stored byte for byte; other formats are converted to JPEG first.
      if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        QFile f(s.local);
        if (!f.open(QIODevice::ReadOnly)) return;
        jpeg = f.readAll();
      } else {
        jpeg = imaging::LoadPictureAsJpegStream(s.local);
      }
      row.set(QStringLiteral("GRAPHICS"), jpeg);
      row.set(QStringLiteral("EXTFILE"), QVariant());
      if (!s.download) m_movedSources << s.local;
      ++m_copied;
      return;
    }
  }
  // A picture out of the row has no file name, so "x.jpg" supplies the extension.
  const QString target = newName(s.local.isEmpty() ? QStringLiteral("x.jpg") : s.local, false);
  const QString placed = place(s, target, true);
  if (placed.isEmpty()) return;
  row.set(QStringLiteral("EXTFILE"), placed);
  row.set(QStringLiteral("GRAPHICS"), QVariant());
  // Only a file of the source's own is listed for removal by a move, and only once its copy is in
  // place.
  if (!s.local.isEmpty() && !s.download) m_movedSources << s.local;
  ++m_copied;
}

void TFileCopier::CopyDocument(TRowValues& row) {
  if (leaveFiles) return;
  const QVariant icona = row.get(QStringLiteral("ICONA"));
  if (!icona.isNull() && icona.toInt() == -4) return;  // a practice's template: linked, not owned
  const QString stored = text(row.get(QStringLiteral("LINK")));
  // With a database destination only pictures go into the rows, so a document keeps its LINK and
  // its file stays where it is.
  if (stored.isEmpty() || m_dst.kind == TFileStore::Kind::Database) return;
  Source s;
  try {
    if (!locate(stored, false, s)) return;  // a missing document passes silently
  } catch (const std::exception& e) {
    errors << QStringLiteral("%1: %2").arg(stored, QString::fromUtf8(e.what()));
    return;
  }
  const QString placed = place(s, newName(s.local, true), false);
  if (placed.isEmpty()) return;
  row.set(QStringLiteral("LINK"), placed);
  if (!s.download) m_movedSources << s.local;
  ++m_copied;
}

// For use after the rows were rolled back: deletes the copies and the downloads. The sources are
// only dropped from their list, so they all stay.
void TFileCopier::Undo() {
  for (const QString& f : std::as_const(m_written)) QFile::remove(f);
  if (!m_writtenRemote.isEmpty()) {
    try {
      net::FtpClient& c = ftp(false);
      for (const QString& r : std::as_const(m_writtenRemote)) {
        try {
          // Each removal has its own try, so one file that fails does not keep the others from
          // being removed.
          c.remove(r);
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception& e) {
      errors << QStringLiteral("File copiati sull'archivio FTP non rimossi: %1").arg(QString::fromUtf8(e.what()));
    }
  }
  for (const QString& f : std::as_const(m_downloads)) QFile::remove(f);
  m_written.clear();
  m_writtenRemote.clear();
  m_downloads.clear();
  m_movedSources.clear();
}

// Gives up the record of the files written, so a later Undo leaves them in place. Downloads and
// moved sources stay listed for FinishMove.
void TFileCopier::Forget() {
  m_written.clear();
  m_writtenRemote.clear();
}

// Call it only after the destination has committed: in a move it deletes the source files, and it
// clears the lists Undo relies on. A source that cannot be deleted is reported in errors, and the
// rest go on.
void TFileCopier::FinishMove() {
  if (move)
    for (const QString& f : std::as_const(m_movedSources))
      if (QFileInfo::exists(f) && !QFile::remove(f)) errors << QStringLiteral("File %1 non eliminato").arg(f);
  // FTP downloads were only the way across: they go in a copy too.
  for (const QString& f : std::as_const(m_downloads)) QFile::remove(f);
  m_movedSources.clear();
  m_downloads.clear();
  m_written.clear();
  m_writtenRemote.clear();
}

// --- files a patient owns

QList<TOwnedFile> OwnedFiles(db::Database& d, db::Transaction& tr, int codice, int cartella) {
  // A negative cartella means the whole patient; 0 already counts as a folder.
  const QList<TOwnedFile> out = OwnedImages(d, tr, codice, cartella);
  if (cartella >= 0) return out;  // documents belong to the patient, not to a folder
  return out + OwnedDocuments(d, tr, codice);
}

QList<TOwnedFile> OwnedImages(db::Database& d, db::Transaction& tr, int codice, int cartella) {
  QList<TOwnedFile> out;
  {
    db::Query q(&d, &tr);
    q.setSQL(cartella < 0 ? QStringLiteral("select EXTFILE from IMMAGINI where CODICE_CLIENTE = :C")
                          : QStringLiteral("select EXTFILE from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
    q.bind(QStringLiteral("C"), codice);
    if (cartella >= 0) q.bind(QStringLiteral("N"), cartella);
    q.execute();
    // Rows with a blank EXTFILE own no file, so they are skipped.
    while (q.next())
      if (!q.value(0).asString().trimmed().isEmpty()) out.push_back({q.value(0).asString().trimmed(), true});
    q.close();
  }
  return out;
}

QList<TOwnedFile> OwnedDocuments(db::Database& d, db::Transaction& tr, int codice) {
  QList<TOwnedFile> out;
  db::Query q(&d, &tr);
  // A row that only links a template's file (ICONA -4), or an information sheet
  // (-5) not stored by us, does not own it.
  q.setSQL(QStringLiteral("select LINK, ICONA from DOCUMENTI where CODICE_CLIENTE = :C and (ICONA is null or ICONA <> -4)"));
  q.bind(QStringLiteral("C"), codice);
  q.execute();
  while (q.next()) {
    const QString link = q.value(0).asString().trimmed();
    if (link.isEmpty()) continue;
    // Of the -5 rows, one linked as "-..." or "+..." is listed, while one linked as "C:\info.pdf"
    // is left alone, so deleting the patient does not delete that file.
    if (!q.value(1).isNull() && q.value(1).asInteger() == -5 && !link.startsWith(QLatin1Char('-')) &&
        !link.startsWith(QLatin1Char('+')))
      continue;
    out.push_back({link, false});
  }
  q.close();
  return out;
}

void RemoveOwnedFiles(const TFileStore& storeIn, const QList<TOwnedFile>& files, QStringList& errors) {
  TFileStore store = storeIn;
  std::unique_ptr<net::FtpClient> c;
  for (const TOwnedFile& f : files) {
    // The try covers one file at a time: a failure is added to errors and the loop goes on with
    // the next.
    try {
      if (f.stored.startsWith(QLatin1Char('-'))) {
        if (!c) {
          c = std::make_unique<net::FtpClient>();
          c->setHost(store.ftpHost);
          c->setPort(store.ftpPort);
          c->setUsername(store.ftpUser);
          c->setPassword(store.ftpPassword);
          c->setPassive(store.ftpPassive);
          c->connect();
        }
        const QString remote = stored::RemotePath(f.stored);
        c->remove(remote);
        if (f.image) {
          // The picture may have no thumbnail, so a failure to remove one is not reported.
          try {
            c->remove(stored::ThumbRemotePath(f.stored));
          } catch (const std::exception&) {
          }
        }
        continue;
      }
      QString path;
      if (f.image || f.stored.startsWith(QLatin1Char('+')) || f.stored.startsWith(QLatin1Char(':')) ||
          f.stored.startsWith(QLatin1Char('\\')) || f.stored.startsWith(QLatin1Char('/')) ||
          f.stored.toUpper().contains(QLatin1String("IMMAGINI")))
        path = native(store.alias.AliasToPath(f.stored));
      else if (f.stored.contains(QLatin1Char(':')))
        path = native(f.stored);
      else
        path = QDir(store.documentsFolder).filePath(native(f.stored));
      // A file already gone is no error, which also covers two rows naming the same path.
      if (QFileInfo::exists(path) && !QFile::remove(path)) errors << QStringLiteral("File %1 non eliminato").arg(path);
    } catch (const std::exception& e) {
      errors << QStringLiteral("File %1 non eliminato: %2").arg(f.stored, QString::fromUtf8(e.what()));
    }
  }
}

}  // namespace transfer

#pragma once
// The image and document files of rows copied between data files: each row's
// file follows it into the destination's store (folders, the database itself,
// or the FTP image store) before the row is written, and the row's path or
// picture is rewritten. Works on stores and FTP clients of its own, never on the
// data module's, so a worker thread may run it.
//
// Nothing is lost on a failure: files written for the destination are listed
// and removed again by Undo() when the rows do not land; sources of a move are
// removed only by FinishMove(), after the rows of both files are committed. A
// row that only links a practice's file (a template, ICONA -4) keeps its link
// and its file is never copied nor removed.
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "Alias.h"
#include "DMCltReport.h"

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace net {
class FtpClient;
}

namespace transfer {

// The values of one row being copied, by column name (upper case).
class TRowValues {
public:
  TRowValues(const QStringList& names, std::vector<QVariant>& values) : m_names(names), m_values(values) {}
  bool has(const QString& column) const { return m_names.contains(column); }
  QVariant get(const QString& column) const;
  void set(const QString& column, const QVariant& value);  // a column the row lacks is ignored

private:
  const QStringList& m_names;
  std::vector<QVariant>& m_values;
};

// Where a data file keeps its images and documents.
struct TFileStore {
  enum class Kind { Database, Folders, Ftp };
  Kind kind = Kind::Folders;
  QString databaseName;
  TAlias alias{nullptr, nullptr};  // "+\" based on the data file's folder
  TAutoNameInput names;            // automatic-name settings (the patient's name filled per copy)
  QString ftpHost, ftpUser, ftpPassword;
  int ftpPort = 21;
  bool ftpPassive = true;
  QString cacheFolder;      // local copies of FTP files
  QString documentsFolder;  // documents stored by bare file name
  // SAVETO "2" with EXTERNAL_GDB: the separate database holding the image rows
  // (IMMAGINI); empty: they are in the data file.
  QString imageDatabase;
};

// The practice-wide image settings (IMP_IMMAGINI: SAVETO, PATHDELIM, EXTERNAL_FOLDER,
// UNIQUE_DIR, NO_SOTTODIR, HOSTFTP, USERFTP, PWDFTP, PORTFTP) and the practice's aliases.
struct TPracticeStore {
  QVariantMap images;
  TAlias alias{nullptr, nullptr};
  QString cacheFolder, documentsFolder;
};

// Reads a data file's settings row (IMPOSTAZIONI) over the practice's settings.
TFileStore ReadFileStore(db::Database& d, db::Transaction& tr, const TPracticeStore& practice);

class TFileCopier {
public:
  TFileCopier(TFileStore src, TFileStore dst);
  ~TFileCopier();
  TFileCopier(const TFileCopier&) = delete;
  TFileCopier& operator=(const TFileCopier&) = delete;

  bool move = false;        // "Sposta": the copied local sources go in FinishMove
  bool leaveFiles = false;  // "lascia i file dove sono": rows keep their paths
  QString cognome, nome, badge;  // the patient, for the automatic names
  // The numbered text of a missing image (45054), "%s" = the path.
  std::function<QString(const QString& path)> missingImageText;

  void CopyImage(TRowValues& row);     // IMMAGINI: EXTFILE / GRAPHICS
  void CopyDocument(TRowValues& row);  // DOCUMENTI: LINK (ICONA -4 left alone)

  void Undo();         // the destination files written so far are removed
  void FinishMove();   // the local sources copied (FTP downloads too) are removed
  void Forget();       // after a commit: the written files are the destination's now
  QStringList errors;  // lines for the run's error log
  int copied() const { return m_copied; }

private:
  struct Source {
    QString local;       // a local file (the source itself or its download); empty: none
    QString thumb;       // a downloaded thumbnail
    QByteArray picture;  // a picture kept in the database
    bool download = false;
  };
  bool locate(const QString& stored, bool image, Source& s);
  QString newName(const QString& sourceFile, bool document);
  QString place(Source& s, const QString& target, bool image);  // the stored form; empty: nothing done
  net::FtpClient& ftp(bool source);

  TFileStore m_src, m_dst;
  std::unique_ptr<net::FtpClient> m_srcFtp, m_dstFtp;
  QStringList m_written, m_writtenRemote, m_movedSources, m_downloads;
  int m_copied = 0;
};

// The files a patient's rows own in a data file (images and documents, not the
// linked ones): removed after his rows are gone. Local and FTP files; a file that
// cannot be removed adds a line to errors.
struct TOwnedFile {
  QString stored;
  bool image = false;
};
QList<TOwnedFile> OwnedFiles(db::Database& d, db::Transaction& tr, int codice, int cartella = -1);
// The image files alone, read where the image rows are (a separate image database).
QList<TOwnedFile> OwnedImages(db::Database& d, db::Transaction& tr, int codice, int cartella = -1);
QList<TOwnedFile> OwnedDocuments(db::Database& d, db::Transaction& tr, int codice);
void RemoveOwnedFiles(const TFileStore& store, const QList<TOwnedFile>& files, QStringList& errors);

}  // namespace transfer

#pragma once
// The work of "Copia - Sposta - Cancella" on one listed patient, without a
// window: copy or move into another data file with his files, or delete him.
// The runner opens connections of its own to every file it touches (never the
// data module's), so a worker thread may run it while the main thread waits.
//
// Order that keeps both files whole: the copy is one transaction on the
// destination (files written for it are removed again when it fails); a move
// deletes the source rows only after that commit, in one transaction, and the
// copied source files only after that one; a deletion removes the rows first,
// then the files they owned (never a linked one).
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "PatientTransfer.h"
#include "TransferFiles.h"

namespace db {
class Database;
}

namespace transfer {

enum class TCopyMode { Copia = 0, Sposta = 1, Cancella = 2, Unisci = 3 };

// A data file as the runner reaches it: its connection text and login lines.
struct TDataFileRef {
  QString databaseName;
  QStringList params;
  int dialect = 3;
};

struct TCopyEntry {
  int idFile = -1, idFileDest = -1, idPaz = 0;
  QString nomePaz;
};

struct TCopySettings {
  TCopyMode mode = TCopyMode::Copia;
  TCopyOptions options;      // contents, chosen folders, folder mode, supplier
  bool leaveFiles = false;   // "lascia i file dove sono"
  bool cloud = false;        // the practice keeps patients on the cloud (IsAreaWeb)
};

class TCopyRunner {
public:
  TCopyRunner(std::vector<TDataFileRef> files, TPracticeStore practice);
  ~TCopyRunner();

  // One entry; throws on failure (both files as they were for a copy; a move
  // whose source could not be deleted keeps the copy and the source).
  void RunEntry(const TCopyEntry& e, const TCopySettings& s);

  std::atomic<bool> stop{false};
  std::function<void(const QString&)> status;  // status line (45110)
  std::function<void(const QString&)> step;    // step log
  std::function<QString()> makeBadge;           // a new personal code (the data module's rule)
  std::function<void(const QString& idWeb)> deleteCloud;  // the cloud removal, awaited
  std::function<QString(const QString& path)> missingImageText;  // 45054
  std::function<QString(const QString& cognome, const QString& nome)> statusText;  // 45110
  QStringList errors;  // lines for the error log (missing images, files not removed)

  db::Database& File(int index);  // connected on first use
  // The separate image database of a data file (connected on first use, with the
  // file's login), or null when its image rows are in the data file itself.
  db::Database* ImageFile(int index);

private:
  std::vector<TDataFileRef> m_refs;
  std::vector<std::unique_ptr<db::Database>> m_dbs;
  std::vector<std::pair<QString, std::unique_ptr<db::Database>>> m_imageDbs;  // by name
  TPracticeStore m_practice;
  TFileStore store(int index);
  void deletePatient(int file, int codice, bool withFiles, const QList<int>& folders);
};

// "Unisci": the checks of a merge over the entries not yet done; empty when it
// may run, else the message to show.
QString MergeRefusal(const QList<TCopyEntry>& pending);

}  // namespace transfer

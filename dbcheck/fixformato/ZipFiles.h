#pragma once
// Zip archives of the support transfer (libzip). Files are streamed: an
// archive of a database of gigabytes is written and read in small pieces,
// never held in memory.
#include <QString>
#include <QStringList>
#include <functional>

#include "LmError.h"

namespace fixformato {

// A file or archive operation that failed, with an Italian message.
class FixError : public lm::Error {
public:
  using lm::Error::Error;
};

// Writes a new archive holding `source` under `entryName`. cancelled, when
// given, is asked while the archive is written; true stops and removes it.
// Throws FixError; a failed archive leaves no file behind.
void ZipSingleFile(const QString& source, const QString& archive, const QString& entryName,
                   const std::function<bool()>& cancelled = {});

// The names of the archive's entries as stored (code page 437 guessed as such).
QStringList ArchiveEntryNames(const QString& archive);

// Whether an entry name stays inside the folder it is extracted into: no
// absolute path, no drive letter, no ".." among its parts ("\" counts as a
// separator too, as zip tools of other systems write it).
bool IsSafeEntryName(const QString& name);

// Checks that every name lands inside `folder`, also through links already in
// it; throws FixError naming the first that would not. Names may hold folders.
void CheckTargetsInside(const QString& folder, const QStringList& relativeNames);

// Extracts every entry of the archive into `folder`, keeping its folders; each
// file is replaced whole (temporary file and rename). Every entry is checked
// before the first is written: an archive with one unsafe entry is refused
// whole. Returns the files written.
QStringList ExtractArchive(const QString& archive, const QString& folder);

// Copies a file into `folder` under `name`, replacing a file of that name
// whole, streamed. Throws FixError.
void CopyIntoFolder(const QString& source, const QString& folder, const QString& name);

}  // namespace fixformato

#pragma once
// Table DBT of the configuration database: the centralised data files every
// workstation opens. FILEF holds the connection text ("host:file", or the file
// alone) enciphered (CentralFiles.h); UIDF and PWDF the log-in as typed (PWDF is
// a 20-character column: it stays clear, and is never logged or shown). Every
// change is announced through PR_RELOAD ("file_changed").
#include <QList>
#include <QString>

namespace db {
class Database;
}

namespace centralfiles {

// The key of a row listed but not saved yet.
inline constexpr int NewRowId = -1000;
// Longest connection text a row may carry.
inline constexpr int MaxConnectionChars = 80;

struct TCentralFileRow {
  QString host, file, uid, pwd;
  int dbId = NewRowId;
};

// "host:file", or the file alone without a host.
QString ConnectionText(const QString& host, const QString& file);
// "server:path" (or "server/port:path") into host and file; a drive colon or a
// bare path is local (empty host).
void SplitConnection(const QString& text, QString& host, QString& file);

// The rows of DBT whose FILEF deciphers, in key order; the others are skipped.
QList<TCentralFileRow> Load(db::Database& config);
// Deletes one row (when it is there), then PR_RELOAD.
void Remove(db::Database& config, int dbId);
// Deletes every row, then PR_RELOAD.
void Empty(db::Database& config);
// Writes the rows as one unit: a row whose key is in DBT is updated, any other
// is inserted under the first free negative key. A key another workstation took
// meanwhile makes the whole unit start again (a few times). Then PR_RELOAD when
// a row was written. Throws on failure, nothing written.
void Save(db::Database& config, QList<TCentralFileRow>& rows);

}  // namespace centralfiles

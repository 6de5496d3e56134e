/*
 * Runs reads and writes on the data files, one transaction for each call. EachFile hands the files
 * in turn to a callback, which is expected to read through InFile and to ask StopRow at each row.
 * The stopped flag carries a stop from the row loop back to EachFile.
 */
#include "FileReading.h"

#include "FbDatabase.h"
#include "MemDataSet.h"

bool TFileReading::EachFile(const std::vector<db::Database*>& files, bool archive,
                            const std::function<bool(int, db::Database*)>& one) {
  stopped = false;
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (stopRequested && stopRequested(int(i), int(files.size()))) {
      stopped = true;
      return false;
    }
    // A failed file makes the result false but does not end the loop, so the files after it are
    // still read.
    if (files[i] && !one(archive ? -1 : int(i), files[i])) ok = false;
    if (stopped) return false;
  }
  return ok;
}

bool TFileReading::InFile(int file, db::Database* d, const std::function<void(db::Transaction*)>& read) {
  db::Transaction* tr = d->defaultTransaction();
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    read(tr);
    tr->commit();
    return !stopped;
  } catch (const std::exception& e) {
    if (tr->inTransaction()) tr->rollback();
    if (onFileError) onFileError(file, QString::fromUtf8(e.what()));
    return false;
  }
}

bool TFileReading::StopRow(int file) {
  if (stopRequested && stopRequested(file, -1)) stopped = true;
  return stopped;
}

void AddFields(ds::MemDataSet& table, std::initializer_list<TFieldSpec> fields) {
  for (const TFieldSpec& f : fields) table.addField(QString::fromLatin1(f.name), f.type, f.size);
  table.open();
}

void WriteInFile(db::Database& d, const std::function<void(db::Transaction*)>& write) {
  db::Transaction* tr = d.defaultTransaction();
  // Errors in closing are swallowed: they must neither hide the exception being rethrown nor make
  // a committed write look failed.
  auto close = [&d] {
    try {
      d.close();
    } catch (const std::exception&) {
    }
  };
  try {
    if (!d.connected()) d.open();
    tr->startIfNeeded();
    write(tr);
    tr->commit();
  } catch (...) {
    if (tr->inTransaction()) tr->rollback();
    close();
    throw;
  }
  close();
}

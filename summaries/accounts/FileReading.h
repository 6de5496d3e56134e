#pragma once
// TFileReading: what every account list shares in reading the data files: the files in
// turn with a stop asked between files and rows, and one file read in its default
// transaction (connected and started when needed, committed at the end; a failure
// rolled back and reported, what was read before it kept by the caller).
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "DataSet.h"

namespace db {
class Database;
class Transaction;
}
namespace ds {
class MemDataSet;
}

class TFileReading {
public:
  // A file that could not be read: its position (-1 the archive) and the reason.
  std::function<void(int file, const QString& error)> onFileError;
  // Asked between files (files >= 0) and rows (files -1): true stops the load.
  std::function<bool(int file, int files)> stopRequested;
  bool stopped = false;  // the last load was stopped before its end

protected:
  // Each file (nullptr skipped; position -1 for the archive); false when one failed or
  // the load stopped.
  bool EachFile(const std::vector<db::Database*>& files, bool archive, const std::function<bool(int, db::Database*)>& one);
  bool InFile(int file, db::Database* d, const std::function<void(db::Transaction* tr)>& read);
  // True when the row loop must end here (a stop was asked).
  bool StopRow(int file);
};

// One write on a data file in its default transaction, committed; a failure is rolled
// back and thrown. The connection is closed afterwards in either case (the next query
// connects again).
void WriteInFile(db::Database& d, const std::function<void(db::Transaction* tr)>& write);

struct TFieldSpec {
  const char* name;
  ds::FieldType type;
  int size = 0;
};
void AddFields(ds::MemDataSet& table, std::initializer_list<TFieldSpec> fields);

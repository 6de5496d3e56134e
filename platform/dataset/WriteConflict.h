#pragma once
// A write another workstation got to first, as the user is told it. A post or a
// delete of a SQL dataset that meets a row held or changed by another transaction
// (lock conflict, update conflict, deadlock) or a key already present throws
// WriteConflict with the Italian text; the engine's own text goes to the log
// only. Callers that can do better (draw another number, try again) catch it.
#include <QString>
#include <functional>

#include "DataSet.h"

namespace db {
class Error;
}

namespace ds {

class WriteConflict : public Error {
public:
  enum class Kind {
    Modified,  // "Record modificato da un'altra postazione"
    Exists,    // "Record già esistente"
  };
  WriteConflict(Kind kind, const QString& engineText);
  Kind kind() const { return m_kind; }
  QString engineText() const { return m_engineText; }

private:
  Kind m_kind;
  QString m_engineText;
};

QString WriteConflictText(WriteConflict::Kind kind);

// Throws the WriteConflict an engine error stands for, after logging the engine's
// text; returns when it is no such conflict.
void ThrowIfWriteConflict(const db::Error& e, const QString& where);

// Where the engine's texts go (default: the program's warnings). The programs
// point it at their message log.
void SetWriteConflictLog(std::function<void(const QString& line)> sink);

}  // namespace ds

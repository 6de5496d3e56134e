/*
 * Sorts engine errors into key violations, row conflicts and the rest, logs the first two and
 * rethrows them as WriteConflict, whose message is the Italian text while the engine's stays in
 * engineText. The log sink is shared by all threads and guarded by one mutex.
 */
#include "WriteConflict.h"

#include <QMutex>
#include <QtDebug>

#include "FbWriteOnce.h"

namespace ds {

namespace {
QMutex logMutex;
std::function<void(const QString&)>& logSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}
}  // namespace

WriteConflict::WriteConflict(Kind kind, const QString& engineText)
    : Error(WriteConflictText(kind)), m_kind(kind), m_engineText(engineText) {}

QString WriteConflictText(WriteConflict::Kind kind) {
  return kind == WriteConflict::Kind::Exists ? QStringLiteral("Record già esistente")
                                             : QStringLiteral("Record modificato da un'altra postazione");
}

void ThrowIfWriteConflict(const db::Error& e, const QString& where) {
  WriteConflict::Kind kind;
  if (db::isKeyViolation(e)) kind = WriteConflict::Kind::Exists;
  else if (db::isRowConflict(e)) kind = WriteConflict::Kind::Modified;
  else return;
  const QString line = QStringLiteral("%1: %2").arg(where, e.message());
  std::function<void(const QString&)> sink;
  {
    // The lock covers only the copy. The sink runs after it is released, so a sink that calls
    // SetWriteConflictLog cannot deadlock.
    QMutexLocker lock(&logMutex);
    sink = logSink();
  }
  if (sink) sink(line);
  else qWarning().noquote() << line;
  throw WriteConflict(kind, e.message());
}

void SetWriteConflictLog(std::function<void(const QString& line)> sink) {
  QMutexLocker lock(&logMutex);
  logSink() = std::move(sink);
}

}  // namespace ds

// Forced writes: the engine writes each page through to the disk before the
// call that changed it returns. The suite keeps them on. Work that commits
// hundreds of times (a schema upgrade: every definition is committed at once)
// runs faster without them, on a file that is then synced as a whole.
#include <ibase.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "FbInternal.h"

namespace db {

using namespace fb;

QString localDatabaseFile(const QString& name) {
  const QString n = name.trimmed();
  // "host:path", "\\host\path", "host@path" and aliases are not files of ours.
  if (!n.startsWith('/')) return QString();
  const QFileInfo f(n);
  return f.isFile() ? f.absoluteFilePath() : QString();
}

void syncFileToDisk(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    throw Error(QString("Impossibile scrivere su disco %1: %2").arg(path, why));
  }
  ::close(fd);
}

bool Database::Impl::forcedWritesOn() {
  const unsigned char items[] = {isc_info_forced_writes, isc_info_end};
  unsigned char buf[32] = {};
  Status st;
  attachment()->getInfo(&st, sizeof(items), items, sizeof(buf), buf);
  st.check();
  if (buf[0] != isc_info_forced_writes) return true;  // not reported: nothing to mend
  const int len = buf[1] | (buf[2] << 8);
  return len > 0 && buf[3] != 0;
}

namespace {

void detach(Database::Impl* d) {
  Status st;
  d->att->detach(&st);
  if (st.failed()) d->att->release();
  d->att = nullptr;
}

}  // namespace

// Called by open() on a new attachment: a local file found without forced
// writes (an upgrade killed while it ran without them) gets them back, and
// what was written without them is synced.
void restoreForcedWrites(Database& db) {
  Database::Impl* d = db.impl();
  const QString file = localDatabaseFile(d->name);
  if (file.isEmpty() || d->forcedWritesOn()) return;
  detach(d);
  d->forcedWrites = 1;
  try {
    d->att = d->attach();
  } catch (const Error& e) {
    // A user without the right to change them works as before.
    std::fprintf(stderr, "lmdb: forced writes of %s not turned on: %s\n", qPrintable(file), qPrintable(e.message()));
    d->forcedWrites = -1;
    d->att = d->attach();
    return;
  }
  d->forcedWrites = -1;
  syncFileToDisk(file);
}

ForcedWritesOff::ForcedWritesOff(Database& db) : m_db(db) {
  Database::Impl* d = db.impl();
  if (!db.connected()) return;
  m_file = localDatabaseFile(d->name);
  if (m_file.isEmpty()) return;
  // Pending work is committed before the connection is made anew.
  for (Transaction::Impl* t : QSet<Transaction::Impl*>(d->transactions))
    if (t->tr) t->end(TxAction::Commit);
  db.close();
  d->forcedWrites = 0;
  try {
    db.open();
    m_active = true;
  } catch (const Error&) {
    d->forcedWrites = -1;
    db.open();
  }
}

ForcedWritesOff::~ForcedWritesOff() {
  if (!m_active) return;
  try {
    restore();
  } catch (const std::exception& e) {
    // The next open() of the file turns them on again.
    std::fprintf(stderr, "lmdb: %s\n", e.what());
  }
}

void ForcedWritesOff::restore() {
  if (!m_active) return;
  m_active = false;
  Database::Impl* d = m_db.impl();
  for (Transaction::Impl* t : QSet<Transaction::Impl*>(d->transactions))
    if (t->tr) t->end(TxAction::Commit);
  m_db.close();
  d->forcedWrites = 1;
  try {
    m_db.open();
  } catch (...) {
    d->forcedWrites = -1;
    throw;
  }
  d->forcedWrites = -1;
  syncFileToDisk(m_file);
}

}  // namespace db

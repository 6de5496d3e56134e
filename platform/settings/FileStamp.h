#pragma once
// Identity of a file as last read, to notice changes made by other objects or
// programs. Every write of the suite renames a new file into place, so the
// inode changes with each write even within one clock tick.
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace settings {

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};

  static FileStamp of(const QString& fileName) {
    FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) {
      s.exists = true;
      s.dev = st.st_dev;
      s.ino = st.st_ino;
      s.size = st.st_size;
      s.mtime = st.st_mtim;
    }
    return s;
  }

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

}  // namespace settings

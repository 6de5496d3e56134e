// Enciphered settings files may be damaged or replaced by anyone with access to the folder.
#include "FileCrypt.h"
#include "GoggleSync.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString fileName = QDir::tempPath() + QStringLiteral("/lmfuzz-%1.cpd").arg(getpid());
  {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
      return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  bool damaged = false;
  TFileCrypt::LeggiFile(fileName, &damaged);
  TGoggleSync s(fileName);
  s.TimerSync();
  s.FileList();
  return 0;
}

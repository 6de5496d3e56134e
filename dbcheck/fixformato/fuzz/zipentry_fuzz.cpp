// Archives fetched from the support server are extracted beside the program:
// no entry may land outside the folder, whatever the archive holds.
#include "ZipFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  // The name rule on its own: the input as one name.
  const QString name = QString::fromUtf8(bytes);
  if (fixformato::IsSafeEntryName(name) &&
      (name.startsWith('/') || name.startsWith('\\') || name.split(QRegularExpression("[/\\\\]")).contains("..")))
    std::abort();

  QTemporaryDir tmp;
  const QString archive = tmp.filePath("a.zip");
  const QString folder = tmp.filePath("out");
  QDir().mkpath(folder);
  {
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(bytes);
  }
  try {
    fixformato::ArchiveEntryNames(archive);
    fixformato::ExtractArchive(archive, folder);
  } catch (const lm::Error&) {
  }
  // Nothing was written beside the folder.
  for (const QFileInfo& fi : QDir(tmp.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
    if (fi.fileName() != "a.zip" && fi.fileName() != "out") std::abort();
  return 0;
}

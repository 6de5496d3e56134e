/*
 * Packs one file into a new zip, and extracts or copies received files into a folder, using libzip
 * and Qt. ExtractArchive and CopyIntoFolder put the target names through CheckTargetsInside before
 * writing; it looks at the text of a name and then at where existing links would lead. Each output
 * goes through QSaveFile, so a target takes its new content only at commit. Failures are thrown as
 * FixError, with the archive handle released by ZipPtr.
 */
#include "ZipFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zip.h>

#include <memory>

namespace fixformato {

namespace {

constexpr qint64 kChunk = 1 << 20;

QString zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&e));
  zip_error_fini(&e);
  return text;
}

QString archiveError(zip_t* za) { return QString::fromUtf8(zip_error_strerror(zip_get_error(za))); }

struct ZipCloser {
  // zip_discard drops the handle without writing pending changes, so an early throw in
  // ZipSingleFile does not produce a half-built archive.
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openArchive(const QString& archive) {
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  if (!za) throw FixError(QStringLiteral("Impossibile aprire l'archivio %1: %2").arg(QDir::toNativeSeparators(archive), zipErrorText(err)));
  return ZipPtr(za);
}

QString entryName(zip_t* za, zip_uint64_t i) {
  const char* n = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
  // An entry whose name cannot be read becomes an empty string, which IsSafeEntryName rejects.
  return n ? QString::fromUtf8(n) : QString();
}

QString normalised(const QString& name) {
  QString n = name;
  // Archives may use either separator; after this "..\x" is judged as "../x".
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return n;
}

bool isInside(const QString& canonicalFolder, const QString& canonicalPath) {
  // The added slash matters: without it /home/u/Desktop2/a would count as inside /home/u/Desktop.
  return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The canonical form of path, resolved through its deepest existing ancestor.
QString resolvedPath(const QString& path) {
  QString existing = path;
  QStringList rest;
  // Peels missing components off the end until something exists, keeping them in order. Example:
  // for /d/link/new/a.txt, where link points to /tmp and new does not exist, rest becomes new,
  // a.txt and the base /tmp, giving /tmp/new/a.txt.
  while (!QFileInfo::exists(existing)) {
    const QFileInfo fi(existing);
    const QString parent = fi.path();
    // A root or "." is its own parent; without this stop the loop would not end.
    if (parent == existing) break;
    rest.prepend(fi.fileName());
    existing = parent;
  }
  QString base = QFileInfo(existing).canonicalFilePath();
  if (base.isEmpty()) base = existing;
  return rest.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

}  // namespace

void ZipSingleFile(const QString& source, const QString& archive, const QString& entry,
                   const std::function<bool()>& cancelled) {
  if (!QFileInfo(source).isFile())
    throw FixError(QStringLiteral("file non accessibile"));
  int err = 0;
  // ZIP_EXCL makes the call fail if the archive already exists, so nothing is overwritten.
  zip_t* raw = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!raw)
    throw FixError(QStringLiteral("Impossibile creare l'archivio %1: %2").arg(QDir::toNativeSeparators(archive), zipErrorText(err)));
  ZipPtr za(raw);
  // The range 0, -1 means the whole file. Its data is read during zip_close, so the source must
  // stay readable until then.
  zip_source_t* src = zip_source_file(raw, QFile::encodeName(source).constData(), 0, -1);
  if (!src)
    throw FixError(QStringLiteral("Impossibile leggere il file %1: %2").arg(QDir::toNativeSeparators(source), archiveError(raw)));
  if (zip_file_add(raw, entry.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    // The archive owns the source only after a successful add; on failure it still belongs to this
    // function.
    zip_source_free(src);
    throw FixError(QStringLiteral("Impossibile aggiungere il file all'archivio: %1").arg(archiveError(raw)));
  }
  if (cancelled) {
    // Has to be registered before zip_close, where the compression happens. The pointer to the
    // caller's function stays valid because zip_close runs inside this call. A result of 1 makes
    // zip_close fail, so a cancel ends in the same exception as a write error.
    zip_register_cancel_callback_with_state(
        raw, [](zip_t*, void* ud) -> int { return (*static_cast<const std::function<bool()>*>(ud))() ? 1 : 0; },
        nullptr, const_cast<std::function<bool()>*>(&cancelled));
  }
  // The compressed data goes to a temporary file beside the archive, renamed at the end.
  if (zip_close(raw) < 0) {
    // The text is copied while the handle still exists. A failed zip_close leaves the handle
    // allocated for ZipPtr to discard; a successful one frees it, hence the release() at the end.
    const QString why = archiveError(raw);
    QFile::remove(archive);
    throw FixError(QStringLiteral("Impossibile scrivere l'archivio %1: %2").arg(QDir::toNativeSeparators(archive), why));
  }
  (void)za.release();
}

QStringList ArchiveEntryNames(const QString& archive) {
  ZipPtr za = openArchive(archive);
  QStringList out;
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) out << entryName(za.get(), zip_uint64_t(i));
  return out;
}

bool IsSafeEntryName(const QString& name) {
  const QString n = normalised(name);
  if (n.isEmpty() || n.startsWith(QLatin1Char('/'))) return false;
  // On a name such as C:x the second character gives the drive away.
  if (n.size() >= 2 && n[1] == QLatin1Char(':')) return false;  // C:..., drive-relative included
  if (n.contains(QChar(0))) return false;
  const QStringList parts = n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return false;
  // Only a whole component of two dots is refused; a name like a..b passes.
  for (const QString& p : parts)
    if (p == QLatin1String("..")) return false;
  return true;
}

void CheckTargetsInside(const QString& folder, const QStringList& relativeNames) {
  // Canonical, so that it can be compared with resolvedPath, whose links are resolved as well. It
  // is empty when the folder does not exist.
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) throw FixError(QStringLiteral("Cartella %1 non accessibile").arg(QDir::toNativeSeparators(folder)));
  for (const QString& name : relativeNames) {
    // An entry named "." passes the name test but cleans to the folder itself, which the target ==
    // root test refuses.
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + normalised(name));
    // The name itself, then the links already in the folder along its path.
    if (!IsSafeEntryName(name) || !isInside(root, target) || target == root || !isInside(root, resolvedPath(target)))
      throw FixError(QStringLiteral("L'archivio ricevuto contiene \"%1\", che verrebbe scritto fuori dalla cartella %2: "
                                    "nessun file è stato estratto.")
                         .arg(name, QDir::toNativeSeparators(folder)));
  }
}

QStringList ExtractArchive(const QString& archive, const QString& folder) {
  ZipPtr za = openArchive(archive);
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  QStringList names;
  for (zip_int64_t i = 0; i < n; ++i) names << entryName(za.get(), zip_uint64_t(i));
  // The whole list is tested before the first write, so one bad name refuses the archive with
  // nothing extracted.
  CheckTargetsInside(folder, names);

  const QString root = QFileInfo(folder).canonicalFilePath();
  QStringList written;
  QByteArray buf(int(kChunk), Qt::Uninitialized);
  for (zip_int64_t i = 0; i < n; ++i) {
    const QString rel = normalised(names[int(i)]);
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + rel);
    // A trailing slash marks a folder entry, which has no content to write.
    if (rel.endsWith(QLatin1Char('/'))) {
      if (!QDir().mkpath(target))
        throw FixError(QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(target)));
      continue;
    }
    // Archives need not list a folder before the files in it, so the parent is created here as
    // well.
    if (!QDir().mkpath(QFileInfo(target).path()))
      throw FixError(QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(QFileInfo(target).path())));
    zip_file_t* zf = zip_fopen_index(za.get(), zip_uint64_t(i), 0);
    if (!zf) throw FixError(QStringLiteral("Impossibile leggere \"%1\" dall'archivio: %2").arg(rel, archiveError(za.get())));
    QSaveFile out(target);
    bool ok = out.open(QIODevice::WriteOnly);
    zip_int64_t got = 0;
    // Ends with got == 0 at the end of the entry, got < 0 on a read error, or ok false on a write
    // error; the tests below tell these apart.
    while (ok && (got = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()))) > 0)
      ok = out.write(buf.constData(), got) == got;
    // Taken before zip_fclose, which frees the error along with the entry handle.
    const QString readError = got < 0 ? QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf))) : QString();
    zip_fclose(zf);
    if (got < 0) {
      out.cancelWriting();
      throw FixError(QStringLiteral("Archivio danneggiato (\"%1\"): %2").arg(rel, readError));
    }
    // commit() is tried only if every block was written; otherwise QSaveFile drops its temporary
    // file and an existing target keeps its content. Entries extracted earlier remain.
    if (!ok || !out.commit())
      throw FixError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    written << target;
  }
  return written;
}

void CopyIntoFolder(const QString& source, const QString& folder, const QString& name) {
  // Applies to a single file too: a link of that name already in the folder and leading elsewhere
  // is refused.
  CheckTargetsInside(folder, {name});
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw FixError(QStringLiteral("Impossibile leggere il file %1: %2").arg(QDir::toNativeSeparators(source), in.errorString()));
  const QString target = QDir(folder).filePath(name);
  QSaveFile out(target);
  bool ok = out.open(QIODevice::WriteOnly);
  QByteArray buf(int(kChunk), Qt::Uninitialized);
  qint64 got = 0;
  while (ok && (got = in.read(buf.data(), buf.size())) > 0) ok = out.write(buf.constData(), got) == got;
  // If the output could not be opened, the loop never ran and got is still 0, so the error falls
  // through to the write message below.
  if (got < 0) {
    out.cancelWriting();
    throw FixError(QStringLiteral("Impossibile leggere il file %1: %2").arg(QDir::toNativeSeparators(source), in.errorString()));
  }
  if (!ok || !out.commit())
    throw FixError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
}

}  // namespace fixformato

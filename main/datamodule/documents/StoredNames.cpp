/*
 * Works out by string handling alone where a stored file lives and what it is called; nothing here
 * looks at a disk or a server. ThumbRemotePath and CachePath both pass their input through
 * RemotePath first, so they take a stored or an already remote path alike. The functions share no
 * state and need no order of calls.
 */
#include "StoredNames.h"

#include <QFileInfo>

namespace stored {

bool IsStorePath(const QString& stored) { return stored.startsWith(QLatin1Char('-')); }

QString RemotePath(const QString& stored) {
  QString p = IsStorePath(stored) ? stored.mid(1) : stored;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList kept;
  // Dot segments are left out, not resolved: "-\a\..\b.jpg" gives "/a/b.jpg".
  for (const QString& part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part != QLatin1String(".") && part != QLatin1String("..")) kept << part;
  return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString ThumbRemotePath(const QString& stored) {
  const QString remote = RemotePath(stored);
  const int dot = int(remote.lastIndexOf(QLatin1Char('.')));
  const int slash = int(remote.lastIndexOf(QLatin1Char('/')));
  // A dot before the last slash belongs to a folder, so "/a.b/x" becomes "/a.b/x_thb.jpg".
  return (dot > slash ? remote.left(dot) : remote) + QStringLiteral("_thb.jpg");
}

QString RemoteFolder(const QString& remote) {
  const int cut = int(remote.lastIndexOf(QLatin1Char('/')));
  return cut <= 0 ? QStringLiteral("/") : remote.left(cut);
}

QString CachePath(const QString& cacheFolder, const QString& storedOrRemote) {
  QString name = RemotePath(storedOrRemote).section(QLatin1Char('/'), -1);
  if (name.isEmpty()) return QString();
  QString folder = cacheFolder;
  if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
  return folder + name;
}

QString FtpForm(const QString& aliasForm) {
  if (!aliasForm.startsWith(QLatin1Char('+'))) return QString();
  return QLatin1Char('-') + aliasForm.mid(1);
}

QString SafeNamePart(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    out += (c.unicode() < 32 || refused.contains(c)) ? QLatin1Char('_') : c;
  }
  if (out == QLatin1String(".") || out == QLatin1String("..")) out = QStringLiteral("_");
  return out;
}

QString DocumentTarget(const QString& automaticName, const QString& sourceFile) {
  const int cut = int(qMax(automaticName.lastIndexOf(QLatin1Char('\\')), automaticName.lastIndexOf(QLatin1Char('/'))));
  const QString folder = automaticName.left(cut + 1);
  // The separator of the name itself is reused: "imm\R\12.jpg" with the source "scan.pdf" gives
  // "imm\R\doc\12.pdf".
  const QChar sep = cut >= 0 ? automaticName[cut] : QLatin1Char('/');
  QString base = automaticName.mid(cut + 1);
  const int dot = int(base.lastIndexOf(QLatin1Char('.')));
  // A dot in first place starts the name rather than an extension, so ".x" stays whole.
  if (dot > 0) base = base.left(dot);
  const QString ext = QFileInfo(sourceFile).suffix();
  return folder + QStringLiteral("doc") + sep + base + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

QString DocumentKind(const QString& sourceFile) {
  return (QStringLiteral("File ") + QFileInfo(sourceFile).suffix()).left(10);
}

int ThumbCap(int code) {
  switch (code) {
    case 1: return 5;
    case 2: return 10;
    case 3: return 20;
    case 4: return 50;
    default: return -1;
  }
}

bool ZoneMatches(const QString& zone, const QStringList& filter) {
  bool any = false;
  for (const QString& line : filter) {
    // Every text contains the empty string, so a blank line must be skipped or it would match
    // every zone.
    if (line.trimmed().isEmpty()) continue;
    any = true;
    if (zone.contains(line.trimmed())) return true;
  }
  return !any;
}

}  // namespace stored

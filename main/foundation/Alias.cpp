/*
 * Turns stored paths into real ones and back. SetAlias must run first, as it fills the alias list
 * and substitute drives that both directions read; the base folder for "+\" paths is worked out
 * from the images dataset at first need and then kept. AliasToPath expands the prefix and then
 * tries the drives, while PathToAlias undoes a drive mapping before it looks for a prefix.
 */
#include "Alias.h"

#include "DataSet.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "SqlDataSet.h"

#include <QFileInfo>

namespace {

// Both separators compare alike, letter case is ignored.
QString key(const QString& s) { return s.toLower().replace(QLatin1Char('/'), QLatin1Char('\\')); }
// An empty prefix matches nothing; otherwise an unset RelativePath would claim every path.
bool startsWithPath(const QString& s, const QString& prefix) {
  return !prefix.isEmpty() && key(s).startsWith(key(prefix));
}
bool isSep(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }
bool exists(const QString& path) { return QFileInfo::exists(settings::nativePath(path)); }

QString withoutTrailingSep(QString s) {
  // Stops at one character so that the root "/" survives; "D:\" becomes "D:".
  while (s.size() > 1 && isSep(s.back()))
    s.chop(1);
  return s;
}

// A mapped folder of this workstation takes the separators of its platform.
QString joinMapped(const QString& folder, QString rest) {
  // "/mnt/rx/" with "\2020\a.jpg" gives "/mnt/rx/2020/a.jpg"; under a Windows folder the rest
  // keeps its separators.
  if (folder.startsWith(QLatin1Char('/')))
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString f = withoutTrailingSep(folder);
  if (rest.isEmpty())
    return f;
  if (!isSep(rest.front()))
    rest.prepend(f.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
  return f + rest;
}

}  // namespace

TAlias::TAlias(ds::DataSet* impImg, ds::DataSet* immagini) : IB_IMPIMG(impImg), IBImmagini(immagini) {}

void TAlias::SetAlias() {
  // Only the list and its count start afresh here: without a settings dataset the drives keep
  // their earlier values, and RelativePath is not touched at all.
  numAlias = 0;
  strlist.clear();
  if (!IB_IMPIMG)
    return;
  if (!IB_IMPIMG->active())
    IB_IMPIMG->open();
  auto value = [&](const QString& name) {
    ds::Field* f = IB_IMPIMG->findField(name);
    return f ? f->asString() : QString();
  };
  for (int i = 1; i <= 4; ++i) {
    const QString name = value(QStringLiteral("ALIAS%1").arg(i));
    const QString path = value(QStringLiteral("ALIAS_PATH%1").arg(i));
    // Incomplete pairs are skipped, so numAlias is the length of strlist and not the highest
    // number in use: pairs 1 and 3 alone give 2.
    if (!name.isEmpty() && !path.isEmpty()) {
      strlist << QStringLiteral("%1=%2").arg(name, path);
      ++numAlias;
    }
  }
  IDrive = value(QStringLiteral("ALTER_DRIVE1"));
  IIDrive = value(QStringLiteral("ALTER_DRIVE2"));
}

void TAlias::ExtractRelativePath(ds::DataSet* dataSet) {
  if (!RelativePath.isEmpty())
    return;
  // Another kind of dataset, or one without a database, leaves RelativePath empty, to be tried
  // again at the next call.
  auto* sql = qobject_cast<ds::SqlDataSet*>(dataSet);
  if (sql && sql->database())
    ExtractRelativePathFromName(sql->database()->databaseName());
}

void TAlias::ExtractRelativePathFromName(const QString& databaseName) {
  if (!RelativePath.isEmpty())
    return;
  // A colon after more than one character separates the server from the file
  // ("srv:D:\x", "srv:/x"); a colon at index 1 is a drive letter.
  QString server, file = databaseName;
  const int colon = databaseName.indexOf(QLatin1Char(':'));
  if (colon > 1) {
    server = databaseName.left(colon);
    file = databaseName.mid(colon + 1);
  }
  int last = -1;
  for (int i = 0; i < file.size(); ++i)
    if (isSep(file[i]))
      last = i;
  const QString folder = last >= 0 ? file.left(last + 1) : QString();
  // A remote file becomes a network path with the drive letter as share name:
  // "srv:D:\dati\PAZ.GDB" gives "\\srv\D\dati\". For a local file the folder is taken as it is,
  // with its final separator.
  if (!server.isEmpty() && server != QLatin1String("localhost")) {
    QString f = folder;
    const int c = f.indexOf(QLatin1Char(':'));
    if (c >= 0)
      f.remove(c, 1);
    RelativePath = QStringLiteral("\\\\") + server + QLatin1Char('\\') + f;
  } else {
    RelativePath = folder;
  }
}

QString TAlias::substitute(const QString& path, const QString& drive, bool plainAllowed) const {
  const int eq = drive.indexOf(QLatin1Char('='));
  if (eq > 0) {
    const QString prefix = drive.left(eq), folder = drive.mid(eq + 1);
    if (startsWithPath(path, prefix))
      return joinMapped(folder, path.mid(prefix.size()));
    return path;
  }
  if (!plainAllowed)
    return path;
  // "F:" on "D:\img\a.jpg" gives "F:\img\a.jpg"; the leading characters are replaced without being
  // compared.
  return drive + path.mid(drive.size());
}

QString TAlias::AliasToPath(const QString& f) {
  QString result = f;
  if (f.isEmpty())
    return result;
  if (f.startsWith(QLatin1Char('+'))) {
    ExtractRelativePath(IBImmagini);
    result = RelativePath + f.mid(2);
  } else if (f.startsWith(QLatin1Char(':'))) {
    // The last colon ends the name: ":RX:2020\a.jpg" has name "RX" and rest "2020\a.jpg". An
    // unknown name leaves the text unchanged, and its leading colon raises the error at the end.
    const int last = f.lastIndexOf(QLatin1Char(':'));
    const QString name = f.mid(1, last - 1);
    for (const QString& line : strlist) {
      const int eq = line.indexOf(QLatin1Char('='));
      if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
        result = withoutTrailingSep(line.mid(eq + 1)) + QLatin1Char('\\') + f.mid(last + 1);
        break;
      }
    }
  }
  if (!result.startsWith(QLatin1Char(':')) && !result.startsWith(QLatin1Char('-'))) {
    // Plain substitutes keep their original reach: not for "+", network or "-" paths.
    const bool plainAllowed = !f.startsWith(QLatin1Char('+')) && !result.startsWith(QLatin1Char('\\'));
    // The second drive works on what the first one made of the path, and is passed over if that
    // exists. When neither helps, the last attempt is returned without an error.
    for (const QString& drive : {IDrive, IIDrive}) {
      if (drive.isEmpty() || exists(result))
        continue;
      if (!plainAllowed && !drive.contains(QLatin1Char('=')))
        continue;
      result = substitute(result, drive, plainAllowed);
    }
  }
  if (result.startsWith(QLatin1Char(':')))
    throw EAliasError(QStringLiteral("Errore nel percorso %1").arg(result));
  return result;
}

QString TAlias::PathToAlias(const QString& fIn) {
  if (fIn.isEmpty())
    return fIn;
  // A folder of this workstation that stands for a prefix is put back first.
  QString f = fIn;
  for (const QString& drive : {IDrive, IIDrive}) {
    const int eq = drive.indexOf(QLatin1Char('='));
    if (eq <= 0)
      continue;
    const QString prefix = drive.left(eq), folder = withoutTrailingSep(drive.mid(eq + 1));
    // The match must end at a separator or at the end of the path, so that "/mnt/rx2/a.jpg" is not
    // taken as lying in "/mnt/rx".
    if (startsWithPath(f, folder) && (f.size() == folder.size() || isSep(f[folder.size()]))) {
      // With "E:=/mnt/rx", "/mnt/rx/2020/a.jpg" becomes "E:\2020\a.jpg", which the prefixes below
      // can then match.
      f = prefix + QString(f.mid(folder.size())).replace(QLatin1Char('/'), QLatin1Char('\\'));
      break;
    }
  }
  ExtractRelativePath(IBImmagini);
  // Tested before the named aliases, so a file below the data folder is stored as "+\" even when
  // an alias covers it too.
  if (startsWithPath(f, RelativePath))
    return QStringLiteral("+\\") + f.mid(RelativePath.size());
  for (const QString& line : strlist) {
    const int eq = line.indexOf(QLatin1Char('='));
    // A folder stored with its trailing separator must not cost a character of the rest.
    const QString folder = withoutTrailingSep(line.mid(eq + 1));
    if (startsWithPath(f, folder) && (f.size() == folder.size() || isSep(f[folder.size()])))
      return QLatin1Char(':') + line.left(eq) + QLatin1Char(':') + f.mid(folder.size() + 1);
  }
  return fIn == f ? fIn : f;
}

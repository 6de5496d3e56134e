#include "FixPaths.h"

#include "dbNameUtils.h"

namespace fixformato {

QString FileConnectionString(const QString& chosenPath) {
  QString file, host;
  SplitUncPath(chosenPath, file, host);
  // BuildDatabaseName's TCP form; its localhost rule plays no part here.
  return host.isEmpty() ? chosenPath : host + QLatin1Char(':') + file;
}

ConsoleName ConsoleConnectionString(const QString& chosenName) {
  ConsoleName out;
  QString server, path;
  const qsizetype pipe = chosenName.indexOf(QLatin1String("\\\\"));
  if (pipe >= 0) {
    // \\server\path: named pipe.
    const qsizetype sep = chosenName.indexOf(QLatin1Char('\\'), pipe + 2);
    if (sep < 0) {
      out.error = true;
    } else {
      server = chosenName.mid(pipe + 2, sep - pipe - 2);
      path = chosenName.mid(sep + 1);
    }
  } else if (!chosenName.startsWith(QLatin1Char('/'))) {
    // A colon that is not a drive letter's makes a network name. A name that
    // starts with "/" is a local path of this system whatever it holds.
    const qsizetype colon = chosenName.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon != 1) {
      const qsizetype at = chosenName.indexOf(QLatin1Char('@'));
      const qsizetype split = at >= 0 ? at : colon;  // SPX server@path, else TCP server:path
      server = chosenName.left(split);
      path = chosenName.mid(split + 1);
    }
  }
  if (server.isEmpty()) {
    out.connection = chosenName;
    return out;
  }
  // The share or the first folder becomes the drive letter; a path that already
  // has one keeps it (server:c:\dati stays as it is, not server:c::\dati).
  if (path.size() >= 1 && !(path.size() >= 2 && path[1] == QLatin1Char(':'))) path.insert(1, QLatin1Char(':'));
  out.connection = server + QLatin1Char(':') + path;
  return out;
}

QString SafeSurname(const QString& typed) {
  QString out = typed.trimmed();
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    if (!keep) c = QLatin1Char('_');
  }
  return out;
}

QString BareFileName(const QString& path) {
  const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(sep + 1);
}

QString UploadedName(const QString& safeSurname, const QString& fileSent) {
  return safeSurname + QLatin1Char('_') + BareFileName(fileSent);
}

bool IsZipFile(const QString& path) { return BareFileName(path).toLower().endsWith(QLatin1String(".zip")); }

}  // namespace fixformato

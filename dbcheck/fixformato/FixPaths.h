#pragma once
// Path and name rules of the maintenance program: the connection string made
// of a chosen file (main window and console, each with its own rule), the
// remote name of a file sent to support.
#include <QString>

namespace fixformato {

// "Sfoglia" of the main window: a file on a shared folder, \\host\d\rest,
// becomes the TCP connection string host:d:\rest (the share name taken as the
// drive letter); any other path is used as it is.
QString FileConnectionString(const QString& chosenPath);

// "Sfoglia" of the SQL console, its own split of a database name.
struct ConsoleName {
  QString connection;  // what goes into the console's edit
  bool error = false;  // a named-pipe name without a path: "Errore" is shown
};
ConsoleName ConsoleConnectionString(const QString& chosenName);

// The typed surname as it may go into a remote file name: letters and digits
// (ASCII), "-" and "_" are kept, every other character becomes "_".
QString SafeSurname(const QString& typed);
// Name on the support server: surname, "_", the name of the file without its folder.
QString UploadedName(const QString& safeSurname, const QString& fileSent);
// The file's extension is ".zip", whatever its case.
bool IsZipFile(const QString& path);
// The file name without its folder; both separators are folder separators.
QString BareFileName(const QString& path);

}  // namespace fixformato

/*
 * Loads and saves lists of command lines, from a local path or from an FTP server, and copies the
 * image store's login into the FTP client. The start of the name picks the route. On the FTP route
 * the name is checked against the client's host before any connection, so the client needs its
 * host set by then, which ApplyImageStoreFtp does; an FtpSession then spans the transfer. Loading
 * and saving share one cipher setup, so what is saved can be deciphered on the next load.
 */
#include "ShortCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "Encryption.h"
#include "Ftp.h"
#include "FoundationError.h"
#include "Net.h"
#include "DataSet.h"
#include "SecretStore.h"

#include <functional>

const char* const kShortCommandKey = "k2m9wopa";

namespace {

// Stored files depend on this key and block size; with others they would no longer read back.
TEncryption cipher() { return TEncryption(QString::fromLatin1(kShortCommandKey), kShortCommandBlockSize); }

// Disconnects the client on every way out of a call that used it.
struct FtpSession {
  net::FtpClient& c;
  explicit FtpSession(net::FtpClient& client) : c(client) {
    if (!c.connected()) c.connect();
  }
  // An exception leaving a destructor ends the program, so a failed disconnect is swallowed.
  ~FtpSession() {
    try {
      c.disconnect();
    } catch (...) {
    }
  }
};

QByteArray download(net::FtpClient& ftp, const QString& remote) {
  QTemporaryFile tmp;
  if (!tmp.open()) throw EFoundationError(QStringLiteral("Impossibile creare un file temporaneo"));
  // open() only created the file; closing it lets the client write to it by name, and tmp still
  // deletes it on return.
  tmp.close();
  ftp.get(remote, tmp.fileName());
  QFile f(tmp.fileName());
  if (!f.open(QIODevice::ReadOnly)) throw EFoundationError(QStringLiteral("Impossibile leggere ") + f.fileName());
  return f.readAll();
}

}  // namespace

QStringList ShortCommandLines(const QByteArray& plain) {
  QStringList out;
  for (QString line : QString::fromUtf8(plain).split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // Only the test for blankness trims: spaces around a kept line stay.
    if (!line.trimmed().isEmpty()) out << line;
  }
  return out;
}

QByteArray ShortCommandText(const QStringList& lines) {
  QByteArray out;
  for (const QString& l : lines) out += l.toUtf8() + "\r\n";
  return out;
}

QStringList ReadShortCommandContent(const QByteArray& stored) {
  QByteArray plain;
  if (cipher().Decrypt(stored, plain)) return ShortCommandLines(plain);
  return ShortCommandLines(stored);
}

QByteArray EncipherShortCommands(const QStringList& lines) { return cipher().Encrypt(ShortCommandText(lines)); }

QString ShortCommandValue(const QStringList& lines, const QString& command) {
  for (const QString& l : lines) {
    const int eq = l.indexOf('=');
    // The first match wins and the cut is at the first equals sign: for ARC, the line
    // arc=Host=a;Db=b gives Host=a;Db=b. A line starting with = has no name and is passed over.
    if (eq > 0 && l.left(eq).compare(command, Qt::CaseInsensitive) == 0) return l.mid(eq + 1);
  }
  return QString();
}

bool IsFtpShortCommandName(const QString& name) { return name.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive); }

QString ShortCommandHostMismatch(const QString& rest) {
  return QStringLiteral("host ftp per le immagini non coincidente con l'host del file ") + rest;
}

bool ShortCommandRemotePath(const QString& name, const QString& ftpHost, QString& remotePath, QString& mismatch) {
  const QString rest = name.mid(6);
  // Every text starts with an empty one, so an empty host is refused by its own test. With host
  // srv, a rest of srv/img/a.txt gives the path /img/a.txt.
  if (ftpHost.isEmpty() || !rest.startsWith(ftpHost, Qt::CaseInsensitive)) {
    mismatch = ShortCommandHostMismatch(rest);
    return false;
  }
  remotePath = rest.mid(ftpHost.size());
  return true;
}

TShortCommandLoad LoadShortCommands(const QString& name, net::FtpClient* ftp, QStringList& lines, QString* mismatch) {
  if (IsFtpShortCommandName(name)) {
    QString remote, why;
    if (!ftp || !ShortCommandRemotePath(name, ftp ? ftp->host() : QString(), remote, why)) {
      // Without a client, why stays empty, so the message is built from the name itself.
      if (mismatch) *mismatch = why.isEmpty() ? ShortCommandHostMismatch(name.mid(6)) : why;
      return TShortCommandLoad::HostMismatch;
    }
    FtpSession session(*ftp);
    qint64 size = 0;
    try {
      size = ftp->size(remote);
    } catch (const net::Error&) {
      size = 0;  // no size reported: nothing to read
    }
    if (size <= 0) return TShortCommandLoad::NotFound;
    lines = ReadShortCommandContent(download(*ftp, remote));
    return TShortCommandLoad::Loaded;
  }
  QFile f(name);
  if (name.isEmpty() || !QFileInfo(name).isFile() || !f.open(QIODevice::ReadOnly)) return TShortCommandLoad::NotFound;
  lines = ReadShortCommandContent(f.readAll());
  return TShortCommandLoad::Loaded;
}

bool SaveShortCommands(const QString& name, net::FtpClient* ftp, const QStringList& lines, QString* mismatch) {
  if (name.isEmpty()) return true;
  if (IsFtpShortCommandName(name)) {
    QString remote, why;
    if (!ftp || !ShortCommandRemotePath(name, ftp ? ftp->host() : QString(), remote, why)) {
      if (mismatch) *mismatch = why.isEmpty() ? ShortCommandHostMismatch(name.mid(6)) : why;
      return false;
    }
    QTemporaryFile tmp;
    if (!tmp.open()) throw EFoundationError(QStringLiteral("Impossibile creare un file temporaneo"));
    tmp.write(EncipherShortCommands(lines));
    // Closing flushes the text to disk before put reads it by name.
    tmp.close();
    // Declared after tmp, so it disconnects before the temporary file is deleted.
    FtpSession session(*ftp);
    ftp->put(tmp.fileName(), remote);
    return true;
  }
  // Reached for local names only. A file that is already gone counts as deleted.
  if (lines.isEmpty()) {
    if (QFileInfo::exists(name) && !QFile::remove(name))
      throw EFoundationError(QStringLiteral("Impossibile cancellare il file ") + name);
    return true;
  }
  // Written beside the old file and renamed over it only when complete.
  QSaveFile out(name);
  if (!out.open(QIODevice::WriteOnly) || out.write(EncipherShortCommands(lines)) < 0 || !out.commit())
    throw EFoundationError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(name, out.errorString()));
  return true;
}

void ApplyImageStoreFtp(ds::DataSet& impImg, net::FtpClient& ftp) {
  if (impImg.isEmpty()) return;
  const auto take = [&](const QString& now, const char* column, const std::function<void(const QString&)>& set) {
    QString stored = impImg.fieldByName(QString::fromLatin1(column)).asString();
    // The client holds the password in its opened form, so the stored one is opened before the two
    // are compared.
    if (qstrcmp(column, "PWDFTP") == 0) stored = secrets::Open(stored);
    if (now != stored) {
      // The open connection was made with the old setting, so it is dropped before the new one is
      // set.
      if (ftp.connected()) ftp.disconnect();
      set(stored);
    }
  };
  take(ftp.host(), "HOSTFTP", [&](const QString& v) { ftp.setHost(v); });
  take(ftp.username(), "USERFTP", [&](const QString& v) { ftp.setUsername(v); });
  take(ftp.password(), "PWDFTP", [&](const QString& v) { ftp.setPassword(v); });
  const int port = impImg.fieldByName(QStringLiteral("PORTFTP")).asInteger();
  if (port != 0) {
    if (ftp.connected()) ftp.disconnect();
    ftp.setPort(port);
  } else if (ftp.port() != 21) {
    ftp.setPort(21);
  }
}

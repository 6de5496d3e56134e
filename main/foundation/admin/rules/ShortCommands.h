#pragma once
// The short-command file: one line per command, "command=connection string",
// the whole text enciphered (TEncryption, key "k2m9wopa", blocks of 262144
// bytes). A file that does not decipher is read as plain lines of the same form.
// The file lies in a folder, or on the image store's FTP server when its name is
// "ftp://" + the store's host + the path on the server.
//
// One reader and one writer serve the editing dialog (TImpAliasFileDlg) and the
// "Apri Breve" command. The FTP client is the caller's, already set up with the
// image store's host and login; it is disconnected on every way out of a call
// that used it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {
class FtpClient;
}
namespace ds {
class DataSet;
}

extern const char* const kShortCommandKey;
constexpr int kShortCommandBlockSize = 262144;

// The lines of a text (either line end), empty lines dropped.
QStringList ShortCommandLines(const QByteArray& plain);
// The text written for the lines: each line ended by CR LF.
QByteArray ShortCommandText(const QStringList& lines);
// Deciphers stored content, or takes it as plain lines when it does not decipher.
QStringList ReadShortCommandContent(const QByteArray& stored);
QByteArray EncipherShortCommands(const QStringList& lines);
// The connection string of a command (names compared without case); empty when none.
QString ShortCommandValue(const QStringList& lines, const QString& command);

// Whether a file name points at the FTP server ("ftp" at its start, any case).
bool IsFtpShortCommandName(const QString& name);
// The path on the server of an FTP name: the first six characters ("ftp://")
// and the client's host are removed. False when the rest does not begin with the
// host; mismatch then holds the message to show.
bool ShortCommandRemotePath(const QString& name, const QString& ftpHost, QString& remotePath, QString& mismatch);
// "host ftp per le immagini non coincidente con l'host del file " + the rest.
QString ShortCommandHostMismatch(const QString& rest);

enum class TShortCommandLoad {
  Loaded,        // lines filled
  NotFound,      // no file (local missing or unreadable, remote missing or empty): lines unchanged
  HostMismatch   // an FTP name on another host: lines unchanged, mismatch filled
};

// Reads the file named name into lines. FTP errors other than a missing file
// throw (net::Error); the client is disconnected in every case.
TShortCommandLoad LoadShortCommands(const QString& name, net::FtpClient* ftp, QStringList& lines,
                                    QString* mismatch = nullptr);

// Writes lines to the file named name, always enciphered. A local file is written
// to a temporary file beside it and renamed over the old one, so a failed write
// keeps the old commands; an empty list deletes a local file. On FTP the
// enciphered text is uploaded (also when empty). Nothing is written for an empty
// name. False (mismatch filled) for an FTP name on another host; failures throw.
bool SaveShortCommands(const QString& name, net::FtpClient* ftp, const QStringList& lines,
                       QString* mismatch = nullptr);

// Copies the image store's FTP settings (the open IMP_IMMAGINI row: HOSTFTP, USERFTP,
// PWDFTP, PORTFTP) into the client, disconnecting it when one of them changes; a
// port of 0 means 21. An empty dataset changes nothing.
void ApplyImageStoreFtp(ds::DataSet& impImg, net::FtpClient& ftp);

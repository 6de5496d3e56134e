#pragma once
// Pure rules of stored image and document files: the stored-path forms, the
// remote and cache names of the FTP image store, the target of a stored
// document, the thumbnail filter and cap. No dataset, no network.
//
// Stored paths: an alias form ("+\rest", ":NAME:rest", absolute) or the FTP
// form "-\rest", whose remote path is "/rest" with "/" separators.
#include <QString>
#include <QStringList>

class TAlias;

namespace stored {

// The FTP form: a stored path beginning with "-".
bool IsStorePath(const QString& stored);
// "-\immagini\R\x.jpg" -> "/immagini/R/x.jpg"; a remote path stays as it is
// (separators turned); "." and ".." segments are dropped, so a remote path
// never climbs above the store's root.
QString RemotePath(const QString& stored);
// The thumbnail file of a picture on the store: its extension replaced by "_thb.jpg".
QString ThumbRemotePath(const QString& stored);
// The remote folder of a remote path ("/" for a file at the root).
QString RemoteFolder(const QString& remote);
// The local copy of a stored or remote file: the cache folder + its file name.
QString CachePath(const QString& cacheFolder, const QString& storedOrRemote);
// The alias form of a target path turned into the FTP form: a leading "+" becomes
// "-"; empty when the path is not under the data file's folder (no FTP form).
QString FtpForm(const QString& aliasForm);
// The stored (alias) form of a real path, Windows-style as stored paths are kept.
QString StoredFormOf(TAlias& alias, const QString& real);

// One part of a file or folder name built from typed or stored text: every
// character a file system refuses ("/", "\", ":", "*", "?", quotes, "<", ">",
// "|", control characters) becomes "_", and "." or ".." alone become "_", so
// such a part can neither climb out of its folder nor be refused.
QString SafeNamePart(const QString& text);

// Where a stored document goes: the automatic name's folder, a folder "doc",
// the automatic name with the source file's extension (separators as in the name).
QString DocumentTarget(const QString& automaticName, const QString& sourceFile);

// "File " and the source's extension without its dot, at most 10 characters.
QString DocumentKind(const QString& sourceFile);

// The thumbnails a limit code lets a filling add: 1 -> 5, 2 -> 10, 3 -> 20,
// 4 -> 50, any other value -> no cap (-1).
int ThumbCap(int code);
// A zone filter: no line with text keeps every row; else the zone must contain
// one of the lines.
bool ZoneMatches(const QString& zone, const QStringList& filter);

}  // namespace stored

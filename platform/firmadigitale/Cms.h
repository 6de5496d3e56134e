#pragma once
// Detached CMS signatures (SHA-256) and file digests over OpenSSL.
#include <QByteArray>
#include <QString>

namespace firmadigitale {

struct Signer;

// The detached DER signature of a file's contents; empty with error set when
// the file cannot be read or signing fails.
QByteArray SignFileDetached(const QString& path, const Signer& signer, QString& error);
// The same over bytes in memory (PDF byte ranges).
QByteArray SignBytesDetached(const QByteArray& data, const Signer& signer, QString& error);
// SHA-256 of a file as upper-case hexadecimal text; empty when it cannot be read.
QString Sha256File(const QString& path);
// Writes data to path through a temporary file renamed over it.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString& error);

}  // namespace firmadigitale

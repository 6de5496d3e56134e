/*
 * Passes whole files through TEncryption, with one key and block size for both directions. Reading
 * collects the plain text in memory and reports trouble through a flag, whereas writing goes
 * through QSaveFile and throws.
 */
#include "FileCrypt.h"

#include "Encryption.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

const char* const TFileCrypt::Key = "k2m9wopa";

QByteArray TFileCrypt::LeggiFile(const QString& fileName, bool* damaged) {
  if (damaged)
    *damaged = false;
  QFile f(fileName);
  if (!f.exists())
    return {};
  QByteArray plain;
  QBuffer out(&plain);
  out.open(QIODevice::WriteOnly);
  TEncryption cipher(QString::fromLatin1(Key), BlockSize);
  // A file that cannot be opened also counts as damaged. Whatever was deciphered before a failure
  // is dropped.
  if (!f.open(QIODevice::ReadOnly) || !cipher.DecryptStream(f, out, f.size())) {
    if (damaged)
      *damaged = true;
    return {};
  }
  return plain;
}

void TFileCrypt::ScriviFile(const QString& fileName, const QByteArray& data) {
  QByteArray copy = data;
  QBuffer in(&copy);
  in.open(QIODevice::ReadOnly);
  ScriviFile(fileName, in);
}

void TFileCrypt::ScriviFile(const QString& fileName, QIODevice& stream) {
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly))
    throw EFileCryptError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, f.errorString()));
  // A sequential device cannot seek and is read from where it stands.
  if (!stream.isSequential())
    stream.seek(0);
  TEncryption cipher(QString::fromLatin1(Key), BlockSize);
  if (!cipher.EncryptStream(stream, f)) {
    // The cipher library that could not be opened, else the file's own fault.
    const QString why = cipher.ErrorText().isEmpty() ? f.errorString() : cipher.ErrorText();
    // Drops the partly written temporary file.
    f.cancelWriting();
    throw EFileCryptError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, why));
  }
  // Only commit replaces the old file, so its result must be checked too.
  if (!f.commit())
    throw EFileCryptError(QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, f.errorString()));
}

/*
 * Enciphers and deciphers the connection as UTF-8 text; both directions must use the same key and
 * block size, or rows already stored become unreadable.
 */
#include "CentralFiles.h"

#include "Encryption.h"
#include "FileCrypt.h"

QByteArray EncodeCentralFileConnection(const QString& connection) {
  return TEncryption(QString::fromLatin1(TFileCrypt::Key), TFileCrypt::BlockSize).Encrypt(connection.toUtf8());
}

bool DecodeCentralFileConnection(const QByteArray& stored, QString& connection) {
  connection.clear();
  QByteArray plain;
  // An empty column counts as a failure.
  if (stored.isEmpty() || !TEncryption(QString::fromLatin1(TFileCrypt::Key), TFileCrypt::BlockSize).Decrypt(stored, plain))
    return false;
  connection = QString::fromUtf8(plain);
  return true;
}

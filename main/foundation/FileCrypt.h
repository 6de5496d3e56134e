#pragma once
// Whole files read and written through the suite's cipher (key and block size are
// shared by every enciphered file of the system).
#include "FoundationError.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class EFileCryptError : public EFoundationError {
public:
  using EFoundationError::EFoundationError;
};

class TFileCrypt {
public:
  static const char* const Key;  // "k2m9wopa"
  static constexpr int BlockSize = 262144;

  // The deciphered content; empty when the file does not exist. A file that exists but
  // does not decipher (damaged, truncated, foreign) also gives empty, with *damaged set.
  static QByteArray LeggiFile(const QString& fileName, bool* damaged = nullptr);
  // Enciphers data into the file. The new file is written under a temporary name and
  // renamed over the old one, so a failed write leaves the old file whole.
  // Throws EFileCryptError.
  static void ScriviFile(const QString& fileName, const QByteArray& data);
  // The whole stream, from its start.
  static void ScriviFile(const QString& fileName, QIODevice& stream);
};

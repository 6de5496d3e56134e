#pragma once
// Stream cipher of the suite: a whole stream is enciphered or deciphered in one call.
//
// Construction: AES-256-GCM over blocks of `blockSize` bytes. Each stream carries a
// random salt; the cipher key is HKDF-SHA256(key text, salt). Every block has its own
// authentication tag, its counter in the nonce and a final-block flag in the associated
// data, so a damaged, truncated, reordered or foreign stream is refused instead of being
// deciphered into garbage.
//
// Layout: "LMC1" | block size (u32, big endian) | salt (16) | blocks.
// Each block is ciphertext + tag (16). Every block but the last holds exactly
// `blockSize` bytes of plain text; the last holds fewer (possibly none).
#include <QByteArray>
#include <QIODevice>
#include <QString>

class TEncryption {
public:
  // Largest block size accepted from a stream header: bounds memory on hostile input.
  static constexpr int MaxBlockSize = 16 * 1024 * 1024;
  static constexpr int HeaderSize = 24;
  static constexpr int TagSize = 16;

  // blockSize is clamped to [1, MaxBlockSize].
  TEncryption(const QString& key, int blockSize);

  // Enciphers `source` from its current position to its end into `dest`.
  bool EncryptStream(QIODevice& source, QIODevice& dest);

  // Deciphers `size` bytes of `source` (from its current position) into `dest`.
  // Only authenticated blocks are written; on false `dest` may hold an authentic
  // prefix of the plain text and must be discarded by the caller.
  bool DecryptStream(QIODevice& source, QIODevice& dest, qint64 size);

  // Convenience over byte arrays; Decrypt returns false on any damage.
  QByteArray Encrypt(const QByteArray& plain);
  bool Decrypt(const QByteArray& cipher, QByteArray& plain);

  // Why the last call failed when the cause was not the data: the cipher
  // library could not be opened (an Italian text); empty otherwise.
  QString ErrorText() const { return m_error; }

private:
  QByteArray m_key;
  int m_blockSize;
  QString m_error;
};

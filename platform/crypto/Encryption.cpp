#include "Encryption.h"

#include <QBuffer>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace {

constexpr char Magic[4] = {'L', 'M', 'C', '1'};
constexpr int SaltSize = 16;
constexpr int NonceSize = 12;
const char* const KdfInfo = "lumetra stream cipher v1";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

bool deriveKey(const QByteArray& keyText, const unsigned char* salt, unsigned char out[32]) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  size_t len = 32;
  // HKDF refuses an empty secret; an empty key text still gets a defined key.
  const QByteArray ikm = keyText.isEmpty() ? QByteArray(1, '\0') : keyText;
  return ctx && EVP_PKEY_derive_init(ctx.get()) > 0 &&
         EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) > 0 &&
         EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt, SaltSize) > 0 &&
         EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(ikm.constData()),
                                    ikm.size()) > 0 &&
         EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(KdfInfo),
                                     int(strlen(KdfInfo))) > 0 &&
         EVP_PKEY_derive(ctx.get(), out, &len) > 0 && len == 32;
}

void makeNonce(quint64 counter, unsigned char nonce[NonceSize]) {
  std::fill(nonce, nonce + 4, 0);
  qToBigEndian(counter, nonce + 4);
}

// One block: encipher (enc) or decipher-and-verify (!enc). For deciphering `in` ends with the tag.
bool sealBlock(bool enc, const unsigned char key[32], quint64 counter, const QByteArray& header, bool last,
               const QByteArray& in, QByteArray& out) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    return false;
  unsigned char nonce[NonceSize];
  makeNonce(counter, nonce);
  const int dataLen = enc ? int(in.size()) : int(in.size()) - TEncryption::TagSize;
  if (dataLen < 0)
    return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce, enc ? 1 : 0) <= 0)
    return false;
  int n = 0;
  QByteArray aad = header;
  aad.append(char(last ? 1 : 0));
  if (EVP_CipherUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.constData()),
                       int(aad.size())) <= 0)
    return false;
  out.resize(dataLen + (enc ? TEncryption::TagSize : 0));
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
  if (dataLen > 0 && EVP_CipherUpdate(ctx.get(), o, &n, i, dataLen) <= 0)
    return false;
  if (!enc) {
    auto* tag = const_cast<unsigned char*>(i + dataLen);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TEncryption::TagSize, tag) <= 0)
      return false;
  }
  int fin = 0;
  if (EVP_CipherFinal_ex(ctx.get(), o + dataLen, &fin) <= 0)
    return false;
  if (enc && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TEncryption::TagSize, o + dataLen) <= 0)
    return false;
  return true;
}

// Reads exactly n bytes (a device may hand them out in pieces).
bool readExactly(QIODevice& dev, qint64 n, QByteArray& out) {
  out.resize(n);
  qint64 got = 0;
  while (got < n) {
    const qint64 r = dev.read(out.data() + got, n - got);
    if (r <= 0) {
      if (r == 0 && dev.waitForReadyRead(-1))
        continue;
      return false;
    }
    got += r;
  }
  return true;
}

bool writeAll(QIODevice& dev, const QByteArray& data) {
  return dev.write(data) == data.size();
}

// Wipes the derived key on every way out.
struct KeyBuf {
  unsigned char bytes[32];
  ~KeyBuf() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

}  // namespace

TEncryption::TEncryption(const QString& key, int blockSize)
    : m_key(key.toUtf8()), m_blockSize(std::clamp(blockSize, 1, MaxBlockSize)) {}

bool TEncryption::EncryptStream(QIODevice& source, QIODevice& dest) {
  unsigned char salt[SaltSize];
  if (RAND_bytes(salt, SaltSize) != 1)
    return false;
  KeyBuf kb;
  unsigned char* key = kb.bytes;
  if (!deriveKey(m_key, salt, key))
    return false;
  QByteArray header(Magic, 4);
  char bs[4];
  qToBigEndian(quint32(m_blockSize), bs);
  header.append(bs, 4);
  header.append(reinterpret_cast<const char*>(salt), SaltSize);
  if (!writeAll(dest, header))
    return false;

  // Read one block ahead so the last block (shorter than a full one) is known.
  QByteArray cur = source.read(m_blockSize);
  quint64 counter = 0;
  QByteArray out;
  for (;;) {
    bool last = cur.size() < m_blockSize;
    QByteArray next;
    if (!last) {
      next = source.read(m_blockSize);
    }
    if (!sealBlock(true, key, counter++, header, last, cur, out) || !writeAll(dest, out))
      return false;
    if (last)
      break;
    cur = next;
  }
  return true;
}

bool TEncryption::DecryptStream(QIODevice& source, QIODevice& dest, qint64 size) {
  if (size < HeaderSize + TagSize)
    return false;
  QByteArray header;
  if (!readExactly(source, HeaderSize, header) || !header.startsWith(QByteArray(Magic, 4)))
    return false;
  const quint32 bs = qFromBigEndian<quint32>(header.constData() + 4);
  if (bs < 1 || bs > quint32(MaxBlockSize))
    return false;
  KeyBuf kb;
  unsigned char* key = kb.bytes;
  if (!deriveKey(m_key, reinterpret_cast<const unsigned char*>(header.constData() + 8), key))
    return false;

  qint64 remaining = size - HeaderSize;
  const qint64 full = qint64(bs) + TagSize;
  quint64 counter = 0;
  QByteArray in, out;
  bool ok = false;
  for (;;) {
    // A block of full length is never the last one: the last holds fewer than bs bytes.
    const bool last = remaining < full;
    const qint64 n = last ? remaining : full;
    if (n < TagSize || !readExactly(source, n, in))
      break;
    if (!sealBlock(false, key, counter++, header, last, in, out) || !writeAll(dest, out))
      break;
    remaining -= n;
    if (last) {
      ok = true;
      break;
    }
  }
  return ok;
}

QByteArray TEncryption::Encrypt(const QByteArray& plain) {
  QByteArray src = plain, dst;
  QBuffer in(&src), out(&dst);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  return EncryptStream(in, out) ? dst : QByteArray();
}

bool TEncryption::Decrypt(const QByteArray& cipher, QByteArray& plain) {
  QByteArray src = cipher, dst;
  QBuffer in(&src), out(&dst);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  const bool ok = DecryptStream(in, out, src.size());
  plain = ok ? dst : QByteArray();
  return ok;
}

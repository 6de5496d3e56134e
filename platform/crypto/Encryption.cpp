/*
 * Enciphers and deciphers whole streams with libcrypto, reached through a table of function
 * pointers filled at first use. Both directions follow the same path: fetch the table, obtain the
 * salt, derive a key from the key text and the salt, then pass the blocks one at a time through
 * sealBlock with a counter that starts at 0. The header bytes are bound into every block's tag, so
 * writer and reader must feed in exactly the same 24 bytes. The byte array calls wrap the stream
 * calls in buffers. The loaded table is shared by the whole process, while the error text belongs
 * to each TEncryption.
 */
#include "Encryption.h"

#include <QBuffer>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "OnDemandLibrary.h"

namespace {

// libcrypto is opened on the first encipher or decipher, not when a program
// starts (its relocations alone cost a start more than anything else it maps):
// its functions are reached through this table. The HKDF set-up calls are
// functions in OpenSSL 3, not macros over EVP_PKEY_CTX_ctrl.
struct OpenSsl {
  decltype(&::EVP_PKEY_CTX_new_id) pkeyCtxNewId;
  decltype(&::EVP_PKEY_CTX_free) pkeyCtxFree;
  decltype(&::EVP_PKEY_derive_init) deriveInit;
  decltype(&::EVP_PKEY_CTX_set_hkdf_md) setHkdfMd;
  decltype(&::EVP_PKEY_CTX_set1_hkdf_salt) setHkdfSalt;
  decltype(&::EVP_PKEY_CTX_set1_hkdf_key) setHkdfKey;
  decltype(&::EVP_PKEY_CTX_add1_hkdf_info) addHkdfInfo;
  decltype(&::EVP_PKEY_derive) derive;
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_CIPHER_CTX_new) cipherCtxNew;
  decltype(&::EVP_CIPHER_CTX_free) cipherCtxFree;
  decltype(&::EVP_CIPHER_CTX_ctrl) cipherCtxCtrl;
  decltype(&::EVP_CipherInit_ex) cipherInit;
  decltype(&::EVP_CipherUpdate) cipherUpdate;
  decltype(&::EVP_CipherFinal_ex) cipherFinal;
  decltype(&::EVP_aes_256_gcm) aes256Gcm;
  decltype(&::RAND_bytes) randBytes;
  decltype(&::OPENSSL_cleanse) cleanse;
};

struct LoadedOpenSsl {
  OpenSsl api{};
  bool ok = false;
  QString error;
};

// Opened once per process; the run-time name comes from the library the build
// found (LM_CRYPTO_SONAME).
const LoadedOpenSsl& loadedOpenSsl() {
  // The static makes the loading happen once, even with several threads calling, and its outcome
  // is kept: after a failure later calls report the same error without trying again.
  static const LoadedOpenSsl loaded = [] {
    // Static as well, so the library object outlives the lambda and the resolved pointers in the
    // returned table stay usable.
    static loader::OnDemandLibrary lib(LM_CRYPTO_SONAME, loader::OnDemandLibrary::System);
    LoadedOpenSsl l;
    OpenSsl& a = l.api;
    // The chain stops at the first name that cannot be resolved, so a partly filled table is
    // possible; ok must be checked before any pointer is called.
    l.ok = lib.resolve("EVP_PKEY_CTX_new_id", a.pkeyCtxNewId) && lib.resolve("EVP_PKEY_CTX_free", a.pkeyCtxFree) &&
           lib.resolve("EVP_PKEY_derive_init", a.deriveInit) && lib.resolve("EVP_PKEY_CTX_set_hkdf_md", a.setHkdfMd) &&
           lib.resolve("EVP_PKEY_CTX_set1_hkdf_salt", a.setHkdfSalt) &&
           lib.resolve("EVP_PKEY_CTX_set1_hkdf_key", a.setHkdfKey) &&
           lib.resolve("EVP_PKEY_CTX_add1_hkdf_info", a.addHkdfInfo) && lib.resolve("EVP_PKEY_derive", a.derive) &&
           lib.resolve("EVP_sha256", a.sha256) && lib.resolve("EVP_CIPHER_CTX_new", a.cipherCtxNew) &&
           lib.resolve("EVP_CIPHER_CTX_free", a.cipherCtxFree) && lib.resolve("EVP_CIPHER_CTX_ctrl", a.cipherCtxCtrl) &&
           lib.resolve("EVP_CipherInit_ex", a.cipherInit) && lib.resolve("EVP_CipherUpdate", a.cipherUpdate) &&
           lib.resolve("EVP_CipherFinal_ex", a.cipherFinal) && lib.resolve("EVP_aes_256_gcm", a.aes256Gcm) &&
           lib.resolve("RAND_bytes", a.randBytes) && lib.resolve("OPENSSL_cleanse", a.cleanse);
    if (!l.ok) l.error = lib.error();
    return l;
  }();
  return loaded;
}

// The functions, or nullptr with error telling why the library could not be opened.
const OpenSsl* openSsl(QString& error) {
  const LoadedOpenSsl& l = loadedOpenSsl();
  // Assigned on success too, which clears the text an earlier failed call may have left in the
  // caller's member.
  error = l.error;
  return l.ok ? &l.api : nullptr;
}

constexpr char Magic[4] = {'L', 'M', 'C', '1'};
constexpr int SaltSize = 16;
constexpr int NonceSize = 12;
const char* const KdfInfo = "lumetra stream cipher v1";

// The free function is known only at run time, so the deleter carries the table with it;
// unique_ptr does not call it for a null context.
struct CtxFree {
  const OpenSsl* ssl;
  void operator()(EVP_CIPHER_CTX* c) const { ssl->cipherCtxFree(c); }
};
struct PkeyCtxFree {
  const OpenSsl* ssl;
  void operator()(EVP_PKEY_CTX* c) const { ssl->pkeyCtxFree(c); }
};

// Fills out with the 32 bytes AES-256 needs. The same key text and salt give the same key, which
// is how the reader gets the writer's key back from the salt in the header.
bool deriveKey(const OpenSsl& ssl, const QByteArray& keyText, const unsigned char* salt, unsigned char out[32]) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(ssl.pkeyCtxNewId(EVP_PKEY_HKDF, nullptr), PkeyCtxFree{&ssl});
  size_t len = 32;
  // HKDF refuses an empty secret; an empty key text still gets a defined key.
  const QByteArray ikm = keyText.isEmpty() ? QByteArray(1, '\0') : keyText;
  // The order matters: the context must be initialised for derivation before its digest, salt,
  // secret and info are set, and derive comes last. Any failing step ends the chain with false.
  return ctx && ssl.deriveInit(ctx.get()) > 0 && ssl.setHkdfMd(ctx.get(), ssl.sha256()) > 0 &&
         ssl.setHkdfSalt(ctx.get(), salt, SaltSize) > 0 &&
         ssl.setHkdfKey(ctx.get(), reinterpret_cast<const unsigned char*>(ikm.constData()), ikm.size()) > 0 &&
         ssl.addHkdfInfo(ctx.get(), reinterpret_cast<const unsigned char*>(KdfInfo), int(strlen(KdfInfo))) > 0 &&
         ssl.derive(ctx.get(), out, &len) > 0 && len == 32;
}

// Four zero bytes followed by the counter in 8 big endian bytes: counter 1 gives eleven zero bytes
// and then 01. GCM must never see the same nonce twice under one key; the counter ensures that
// within a stream, and the fresh salt changes the key between streams.
void makeNonce(quint64 counter, unsigned char nonce[NonceSize]) {
  std::fill(nonce, nonce + 4, 0);
  qToBigEndian(counter, nonce + 4);
}

// One block: encipher (enc) or decipher-and-verify (!enc). For deciphering `in` ends with the tag.
bool sealBlock(const OpenSsl& ssl, bool enc, const unsigned char key[32], quint64 counter, const QByteArray& header,
               bool last, const QByteArray& in, QByteArray& out) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(ssl.cipherCtxNew(), CtxFree{&ssl});
  if (!ctx)
    return false;
  unsigned char nonce[NonceSize];
  makeNonce(counter, nonce);
  // When deciphering, the last 16 bytes of the input are the tag: 24 bytes in means 8 bytes of
  // data. Input shorter than a tag gives a negative length and is refused.
  const int dataLen = enc ? int(in.size()) : int(in.size()) - TEncryption::TagSize;
  if (dataLen < 0)
    return false;
  if (ssl.cipherInit(ctx.get(), ssl.aes256Gcm(), nullptr, key, nonce, enc ? 1 : 0) <= 0)
    return false;
  int n = 0;
  // The associated data is the header plus one flag byte, 25 bytes in all. It is authenticated but
  // not enciphered, so a changed block size or a full block passed off as the last one fails the
  // tag check.
  QByteArray aad = header;
  aad.append(char(last ? 1 : 0));
  // A null output pointer tells OpenSSL that these bytes are associated data; they must go in
  // before the block's own data.
  if (ssl.cipherUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(aad.constData()),
                       int(aad.size())) <= 0)
    return false;
  // GCM output is as long as its input, so when enciphering the tag goes right after dataLen
  // bytes.
  out.resize(dataLen + (enc ? TEncryption::TagSize : 0));
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
  if (dataLen > 0 && ssl.cipherUpdate(ctx.get(), o, &n, i, dataLen) <= 0)
    return false;
  // The expected tag has to be set before the final call, because that call does the comparison.
  // Until it succeeds, out holds unverified text, so callers write out only after a true result.
  if (!enc) {
    auto* tag = const_cast<unsigned char*>(i + dataLen);
    if (ssl.cipherCtxCtrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TEncryption::TagSize, tag) <= 0)
      return false;
  }
  int fin = 0;
  if (ssl.cipherFinal(ctx.get(), o + dataLen, &fin) <= 0)
    return false;
  // The tag exists only once the final call has completed.
  if (enc && ssl.cipherCtxCtrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TEncryption::TagSize, o + dataLen) <= 0)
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
      // No data yet is not the end on a sequential device, so this waits without a time limit.
      // Files and buffers use the default waitForReadyRead, which returns false, so at their end
      // the read fails instead of looping.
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
  // A reference into the process-wide table, which must still be valid when the destructor runs.
  const OpenSsl& ssl;
  unsigned char bytes[32];
  ~KeyBuf() { ssl.cleanse(bytes, sizeof bytes); }
};

}  // namespace

TEncryption::TEncryption(const QString& key, int blockSize)
    : m_key(key.toUtf8()), m_blockSize(std::clamp(blockSize, 1, MaxBlockSize)) {}

bool TEncryption::EncryptStream(QIODevice& source, QIODevice& dest) {
  const OpenSsl* ssl = openSsl(m_error);
  if (!ssl)
    return false;
  unsigned char salt[SaltSize];
  if (ssl->randBytes(salt, SaltSize) != 1)
    return false;
  // Declared before the derivation so that the returns below, including a failed derivation, wipe
  // the bytes.
  KeyBuf kb{*ssl, {}};
  unsigned char* key = kb.bytes;
  if (!deriveKey(*ssl, m_key, salt, key))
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
    // With blocks of 16, 40 bytes become 16, 16 and 8, while 32 bytes become 16, 16 and an empty
    // last block. That empty block still carries a tag, and the reader relies on it to find the
    // end.
    bool last = cur.size() < m_blockSize;
    QByteArray next;
    if (!last) {
      next = source.read(m_blockSize);
    }
    if (!sealBlock(*ssl, true, key, counter++, header, last, cur, out) || !writeAll(dest, out))
      return false;
    if (last)
      break;
    cur = next;
  }
  return true;
}

bool TEncryption::DecryptStream(QIODevice& source, QIODevice& dest, qint64 size) {
  const OpenSsl* ssl = openSsl(m_error);
  if (!ssl)
    return false;
  // Even an empty plain text yields a header and one tag, 40 bytes, so anything smaller cannot be
  // a stream.
  if (size < HeaderSize + TagSize)
    return false;
  QByteArray header;
  if (!readExactly(source, HeaderSize, header) || !header.startsWith(QByteArray(Magic, 4)))
    return false;
  // The block size comes from the stream, not from m_blockSize, and is checked before it sets the
  // size of any buffer.
  const quint32 bs = qFromBigEndian<quint32>(header.constData() + 4);
  if (bs < 1 || bs > quint32(MaxBlockSize))
    return false;
  KeyBuf kb{*ssl, {}};
  unsigned char* key = kb.bytes;
  if (!deriveKey(*ssl, m_key, reinterpret_cast<const unsigned char*>(header.constData() + 8), key))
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
    // A stream cut after a full block arrives here with remaining at 0, which is less than a tag,
    // and is refused. A complete one with blocks of 16 and 40 bytes of text counts down 88, 56,
    // 24, and the 24 is the last block.
    if (n < TagSize || !readExactly(source, n, in))
      break;
    if (!sealBlock(*ssl, false, key, counter++, header, last, in, out) || !writeAll(dest, out))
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
  // An empty result can only mean failure, since a successful stream has at least 40 bytes.
  return EncryptStream(in, out) ? dst : QByteArray();
}

bool TEncryption::Decrypt(const QByteArray& cipher, QByteArray& plain) {
  QByteArray src = cipher, dst;
  QBuffer in(&src), out(&dst);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  const bool ok = DecryptStream(in, out, src.size());
  // On failure the blocks already deciphered are dropped, so the caller never receives a partial
  // text.
  plain = ok ? dst : QByteArray();
  return ok;
}

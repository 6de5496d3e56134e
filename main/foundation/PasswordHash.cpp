#include "PasswordHash.h"

#include <sodium.h>

#include "FoundationError.h"

namespace {

void ensureSodium() {
  static const int rc = sodium_init();
  if (rc < 0) throw EFoundationError("Impossibile inizializzare la libreria crittografica (libsodium).");
}

// Interactive limits: a log-in waits for one hash, and the change dialog checks one.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

QString PasswordNormalize(const QString& password) { return password.trimmed().toCaseFolded(); }

bool IsPasswordHash(const QString& stored) {
  return stored.trimmed().startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

namespace {

QString hashOf(const QString& text) {
  ensureSodium();
  const QByteArray clear = text.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, clear.constData(), size_t(clear.size()), kOps, kMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw EFoundationError("Memoria insufficiente per cifrare la password.");
  return QString::fromLatin1(out);
}

// typed against a stored hash (already trimmed), both in the form that was hashed.
bool verify(const QString& hashText, const QString& typed) {
  ensureSodium();
  const QByteArray clear = typed.toUtf8();
  const QByteArray hash = hashText.toLatin1();
  return crypto_pwhash_str_verify(hash.constData(), clear.constData(), size_t(clear.size())) == 0;
}

}  // namespace

QString PasswordHash(const QString& password) { return hashOf(PasswordNormalize(password)); }

bool PasswordMatches(const QString& typed, const QString& stored) {
  const QString s = stored.trimmed();
  if (!IsPasswordHash(s)) return PasswordNormalize(typed) == PasswordNormalize(s);
  return verify(s, PasswordNormalize(typed));
}

QString FilePasswordHash(const QString& password) { return hashOf(password); }

bool FilePasswordMatches(const QString& typed, const QString& stored) {
  const QString s = stored.trimmed();
  if (!IsPasswordHash(s)) return typed == s;
  return verify(s, typed);
}

bool FilePasswordNeedsRehash(const QString& stored) { return PasswordNeedsRehash(stored); }

bool PasswordNeedsRehash(const QString& stored) {
  const QString s = stored.trimmed();
  if (s.isEmpty()) return false;
  if (!IsPasswordHash(s)) return true;
  ensureSodium();
  const QByteArray hash = s.toLatin1();
  return crypto_pwhash_str_needs_rehash(hash.constData(), kOps, kMem) != 0;
}

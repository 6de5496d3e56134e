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

QString PasswordHash(const QString& password) {
  ensureSodium();
  const QByteArray clear = PasswordNormalize(password).toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, clear.constData(), size_t(clear.size()), kOps, kMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw EFoundationError("Memoria insufficiente per cifrare la password.");
  return QString::fromLatin1(out);
}

bool PasswordMatches(const QString& typed, const QString& stored) {
  const QString s = stored.trimmed();
  if (!IsPasswordHash(s)) return PasswordNormalize(typed) == PasswordNormalize(s);
  ensureSodium();
  const QByteArray clear = PasswordNormalize(typed).toUtf8();
  const QByteArray hash = s.toLatin1();
  return crypto_pwhash_str_verify(hash.constData(), clear.constData(), size_t(clear.size())) == 0;
}

bool PasswordNeedsRehash(const QString& stored) {
  const QString s = stored.trimmed();
  if (s.isEmpty()) return false;
  if (!IsPasswordHash(s)) return true;
  ensureSodium();
  const QByteArray hash = s.toLatin1();
  return crypto_pwhash_str_needs_rehash(hash.constData(), kOps, kMem) != 0;
}

#include "PasswordHash.h"
#include "PasswordTestHash.h"

#include <sodium.h>

#include "FoundationError.h"
#include "OnDemandLibrary.h"

namespace {

// libsodium is opened by the first hash or check, not when a program starts:
// its functions are reached through this table.
struct Sodium {
  decltype(&::sodium_init) init;
  decltype(&::crypto_pwhash_str_alg) strAlg;
  decltype(&::crypto_pwhash_str_verify) strVerify;
  decltype(&::crypto_pwhash_str_needs_rehash) strNeedsRehash;
};

struct LoadedSodium {
  Sodium api{};
  QString error;  // empty when opened and set up
};

// Opened and set up (sodium_init) once per process; throws when it cannot be,
// so that no check ever passes without the library.
const Sodium& sodium() {
  static const LoadedSodium loaded = [] {
    // The run-time name comes from the library the build found (LM_SODIUM_SONAME).
    static loader::OnDemandLibrary lib(LM_SODIUM_SONAME, loader::OnDemandLibrary::System);
    LoadedSodium l;
    Sodium& a = l.api;
    if (!(lib.resolve("sodium_init", a.init) && lib.resolve("crypto_pwhash_str_alg", a.strAlg) &&
          lib.resolve("crypto_pwhash_str_verify", a.strVerify) &&
          lib.resolve("crypto_pwhash_str_needs_rehash", a.strNeedsRehash)))
      l.error = lib.error();
    else if (a.init() < 0)
      l.error = QStringLiteral("Impossibile inizializzare la libreria crittografica (libsodium).");
    return l;
  }();
  if (!loaded.error.isEmpty()) throw EFoundationError(loaded.error);
  return loaded.api;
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

QString hashOf(const QString& text, unsigned long long ops = kOps, size_t mem = kMem) {
  const Sodium& na = sodium();
  const QByteArray clear = text.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (na.strAlg(out, clear.constData(), size_t(clear.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw EFoundationError("Memoria insufficiente per cifrare la password.");
  return QString::fromLatin1(out);
}

// typed against a stored hash (already trimmed), both in the form that was hashed.
bool verify(const QString& hashText, const QString& typed) {
  const Sodium& na = sodium();
  const QByteArray clear = typed.toUtf8();
  const QByteArray hash = hashText.toLatin1();
  return na.strVerify(hash.constData(), clear.constData(), size_t(clear.size())) == 0;
}

}  // namespace

QString PasswordHash(const QString& password) { return hashOf(PasswordNormalize(password)); }

bool PasswordMatches(const QString& typed, const QString& stored) {
  const QString s = stored.trimmed();
  if (!IsPasswordHash(s)) return PasswordNormalize(typed) == PasswordNormalize(s);
  return verify(s, PasswordNormalize(typed));
}

QString FilePasswordHash(const QString& password) { return hashOf(password); }

QString LowCostPasswordHashForTests(const QString& text) {
  return hashOf(text, crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN);
}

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
  const QByteArray hash = s.toLatin1();
  return sodium().strNeedsRehash(hash.constData(), kOps, kMem) != 0;
}

namespace {

QString dataFileFolded(const QString& password) { return password.toCaseFolded(); }

}  // namespace

QString DataFilePasswordHash(const QString& password) { return hashOf(dataFileFolded(password)); }

bool DataFilePasswordMatches(const QString& typed, const QString& stored, bool* rehash) {
  if (rehash) *rehash = false;
  const QString s = stored.trimmed();
  if (s.isEmpty()) return typed.isEmpty();
  if (!IsPasswordHash(s)) {
    const bool ok = dataFileFolded(typed) == dataFileFolded(s);
    if (rehash) *rehash = ok;
    return ok;
  }
  if (verify(s, dataFileFolded(typed))) {
    if (rehash) *rehash = PasswordNeedsRehash(s);
    return true;
  }
  // A hash of the text as typed, from before case stopped counting. (A hash of
  // already folded text is also a case-free one: the first check took it.)
  if (typed == dataFileFolded(typed) || !verify(s, typed)) return false;
  if (rehash) *rehash = true;
  return true;
}

bool FilePasswordKnown(const QString& listed, const QString& stored) {
  const QString l = listed.trimmed();
  return stored.isEmpty() || stored == l || (!l.isEmpty() && !IsPasswordHash(l) && DataFilePasswordMatches(l, stored));
}

// Built with names for libsodium and libcrypto that no system has: what callers
// get when the hashing or the cipher library cannot be opened. A password
// check never passes and a file is never written in clear.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "FileCrypt.h"
#include "PasswordHash.h"
#include "TestSupport.h"

namespace {
// The shape of a stored hash; what follows the prefix is never read here.
const QString StoredHash = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsZXNhbGVzYWxl$aGFzaGhhc2hoYXNoaGFzaA");

QString reasonOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EFoundationError& e) {
    return e.message();
  }
  return QStringLiteral("(nessun errore)");
}
}  // namespace

TEST(lmfoundation_LibraryMissing, PasswordChecksFailInsteadOfPassing) {
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"hash", [] { PasswordHash("Segreta1"); }},
      {"file hash", [] { FilePasswordHash("Segreta1"); }},
      {"check", [] { PasswordMatches("Segreta1", StoredHash); }},
      {"check of an empty typed text", [] { PasswordMatches("", StoredHash); }},
      {"file check", [] { FilePasswordMatches("Segreta1", StoredHash); }},
      {"rehash", [] { PasswordNeedsRehash(StoredHash); }},
  };
  for (const auto& [what, call] : calls)
    EXPECT_TRUE(reasonOf(call).startsWith("Impossibile caricare la libreria liblm_missing_LM_SODIUM_SONAME.so"))
        << what << ": " << reasonOf(call).toStdString();
  // Values still in clear need no library and compare as before.
  EXPECT_TRUE(PasswordMatches(" vecchia ", "Vecchia"));
  EXPECT_FALSE(PasswordMatches("altra", "Vecchia"));
  EXPECT_TRUE(PasswordNeedsRehash("Vecchia"));
}

TEST(lmfoundation_LibraryMissing, EncipheredFilesAreNeitherWrittenInClearNorLost) {
  lmtest::TempDir dir;
  const QString fn = dir.file("a.cpd");
  {
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("contenuto cifrato di prima");
  }
  const QString reason = reasonOf([&] { TFileCrypt::ScriviFile(fn, QByteArray("segreto")); });
  EXPECT_TRUE(reason.startsWith("Impossibile scrivere il file " + fn + ": Impossibile caricare la libreria")) << reason.toStdString();
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "contenuto cifrato di prima");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.cpd"});  // no temporary left behind

  bool damaged = false;
  EXPECT_TRUE(TFileCrypt::LeggiFile(fn, &damaged).isEmpty());
  EXPECT_TRUE(damaged);
}

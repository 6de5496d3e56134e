#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "LoginOp.h"
#include "LoginOpConfermaPassword.h"
#include "OnDemandLibrary.h"
#include "PasswordHash.h"
#include "PasswordTestHash.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

// A check against a hash costs what the limits stored in the hash say (at the
// program's, some 0.1-0.4 s of CPU each): a table of typed values is checked against
// a low-cost hash of the same text, and the program's own hash is checked at least
// once per behaviour.

// First in the file: no earlier test of a whole run has hashed anything.
TEST(lmfoundation_PasswordHash, LibsodiumIsOpenedByTheFirstHashNotByTheStart) {
  ASSERT_FALSE(loader::OnDemandLibrary::isMapped("libsodium.so"));
  // Values in clear need no hashing library.
  EXPECT_TRUE(PasswordMatches(" Vecchia ", "vecchia"));
  EXPECT_FALSE(IsPasswordHash("vecchia"));
  EXPECT_FALSE(loader::OnDemandLibrary::isMapped("libsodium.so"));
  const QString h = PasswordHash("Nuova123");
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("libsodium.so"));
  EXPECT_TRUE(PasswordMatches("nuova123", h));
  EXPECT_FALSE(PasswordMatches("nuova124", h));
  EXPECT_FALSE(PasswordNeedsRehash(h));
}

TEST(lmfoundation_PasswordHash, HashIgnoresCaseAndBlanksAndIsSalted) {
  const QString h = PasswordHash("Segreta1");
  EXPECT_TRUE(h.startsWith("$argon2id$"));
  EXPECT_LE(h.size(), 128);  // OPERATORI.PWD and PWD.PWD are VARCHAR(128)
  EXPECT_NE(h, PasswordHash("Segreta1"));  // a new salt each time
  EXPECT_TRUE(IsPasswordHash(h));
  EXPECT_FALSE(PasswordNeedsRehash(h));
  EXPECT_TRUE(PasswordMatches(" SEGRETA1 ", h));
  const QString low = LowCostPasswordHashForTests(PasswordNormalize("Segreta1"));
  EXPECT_TRUE(PasswordNeedsRehash(low));  // weaker than today's: a match rewrites it
  for (const char* typed : {"Segreta1", "SEGRETA1", "segreta1", " segreta1 "})
    EXPECT_TRUE(PasswordMatches(typed, low)) << typed;
  for (const char* typed : {"", "segreta", "segreta12", "Segreta!"}) EXPECT_FALSE(PasswordMatches(typed, low)) << typed;
  // Accented letters fold too.
  EXPECT_TRUE(PasswordMatches("PERCHÉ", PasswordHash("perché")));
}

TEST(lmfoundation_PasswordHash, ClearStoredValuesStillMatchAndAskForAHash) {
  struct Case {
    const char *typed, *stored;
    bool matches, rehash;
  } cases[] = {
      {"abc", "ABC  ", true, true},  // stored clear, trimmed, any case
      {"abd", "ABC", false, true},
      {"", "", true, false},         // no password set: nothing to hash
      {"", nullptr, true, false},
      {"x", "", false, false},
      {"abc", "$argon2id$broken", false, true},
  };
  for (const auto& c : cases) {
    const QString stored = c.stored ? QString(c.stored) : QString();
    EXPECT_EQ(PasswordMatches(c.typed, stored), c.matches) << c.typed << "/" << stored.toStdString();
    EXPECT_EQ(PasswordNeedsRehash(stored), c.rehash) << stored.toStdString();
  }
}

TEST(lmfoundation_PasswordHash, FilePasswordsKeepLetterCase) {
  const QString h = FilePasswordHash("Segreta1");
  EXPECT_TRUE(IsPasswordHash(h));
  EXPECT_TRUE(FilePasswordMatches("Segreta1", h));
  EXPECT_FALSE(FilePasswordMatches("segreta1", h));
  const QString low = LowCostPasswordHashForTests("Segreta1");
  EXPECT_TRUE(FilePasswordMatches("Segreta1", low));
  for (const char* typed : {"segreta1", "SEGRETA1", " Segreta1", ""}) EXPECT_FALSE(FilePasswordMatches(typed, low)) << typed;
  // A clear value of an older file: stored blanks dropped, case kept.
  EXPECT_TRUE(FilePasswordMatches("Abc", " Abc "));
  EXPECT_FALSE(FilePasswordMatches("abc", "Abc"));
  EXPECT_TRUE(FilePasswordNeedsRehash("Abc"));
  EXPECT_FALSE(FilePasswordNeedsRehash(h));
}

TEST(lmfoundation_PasswordHash, DataFilePasswordsIgnoreLetterCaseAndOlderValuesAskForTodaysHash) {
  const QString folded = DataFilePasswordHash("Chiave");
  const QString lowFolded = LowCostPasswordHashForTests("chiave");  // folded as the program folds
  const QString asTyped = LowCostPasswordHashForTests("Chiave");    // a hash made while case counted
  const QString lower = FilePasswordHash("chiave");                  // ... of text already folded
  struct Case {
    const char* name;
    QString typed, stored;
    bool matches, rehash;
  } cases[] = {
      {"hash, same case", "Chiave", folded, true, false},
      {"hash, other case", "CHIAVE", folded, true, false},
      {"hash, wrong", "Chiavi", lowFolded, false, false},
      {"hash, blanks count", " Chiave", lowFolded, false, false},
      {"hash, empty", "", lowFolded, false, false},
      {"old hash, as it was made", "Chiave", asTyped, true, true},
      {"old hash, other case", "chiave", asTyped, false, false},
      {"old hash of folded text", "CHIAVE", lower, true, false},
      {"clear, other case", "chiave", " Chiave ", true, true},
      {"clear, wrong", "chiavi", "Chiave", false, false},
      {"none", "", "", true, false},
      {"none, typed", "x", "", false, false},
  };
  for (const Case& c : cases) {
    bool rehash = !c.rehash;
    EXPECT_EQ(DataFilePasswordMatches(c.typed, c.stored, &rehash), c.matches) << c.name;
    EXPECT_EQ(rehash, c.rehash) << c.name;
  }
  // What a rewrite stores opens with any case and asks for nothing more.
  bool rehash = true;
  EXPECT_TRUE(DataFilePasswordMatches("cHIAVE", DataFilePasswordHash("Chiave"), &rehash));
  EXPECT_FALSE(rehash);
  // A list row in clear opens the file in any case; a hash opens only the same stored hash.
  EXPECT_TRUE(FilePasswordKnown("CHIAVE", lowFolded));
  EXPECT_TRUE(FilePasswordKnown(folded, folded));
  EXPECT_FALSE(FilePasswordKnown(lowFolded, folded));
  EXPECT_FALSE(FilePasswordKnown("Chiavi", lowFolded));
}

TEST(lmfoundation_LoginOpPassword, NextExpiryFollowsTheExpiryKind) {
  const QDate today(2024, 1, 31);
  EXPECT_EQ(NextPasswordExpiry("0", today), QDate(2024, 4, 30));
  EXPECT_EQ(NextPasswordExpiry("2", today), QDate(2024, 2, 1));
  EXPECT_EQ(NextPasswordExpiry("3", today), QDate(2024, 2, 29));
  EXPECT_EQ(NextPasswordExpiry("X", today), QDate(2024, 2, 29));
  EXPECT_FALSE(NextPasswordExpiry("1", today).isValid());
  EXPECT_FALSE(NextPasswordExpiry("", today).isValid());
}

TEST(lmfoundation_LoginOpPassword, OkOnlyForAValidNewPassword) {
  TOpConfermaPasswordDlg d;
  d.oldpassword = LowCostPasswordHashForTests(PasswordNormalize("Vecchia123"));
  EXPECT_EQ(d.windowTitle(), "Gestione password");
  struct Case {
    const char *old, *nw, *confirm;
    bool ok;
  } cases[] = {
      {"vecchia123", "Nuova2024", "NUOVA2024", true},    // case never counts
      {"vecchia12", "Nuova2024", "Nuova2024", false},    // wrong old password
      {"vecchia123", "VECCHIA123", "vecchia123", false},  // the old one in another case
      {"vecchia123", "Nuova24", "Nuova24", false},       // 7 characters
      {"vecchia123", "  Nuova24  ", "Nuova24", false},   // blanks do not count
      {"vecchia123", "Nuova2024", "Nuova2025", false},   // confirmation differs
      {"vecchia123", "", "", false},
  };
  for (const auto& c : cases) {
    d.EditOld->setText(c.old);
    d.EditNew->setText(c.nw);
    d.EditConfirm->setText(c.confirm);
    EXPECT_EQ(d.BtnOk->isEnabled(), c.ok) << c.old << "/" << c.nw << "/" << c.confirm;
  }

  TOpConfermaPasswordDlg clear;  // a password still stored in clear
  clear.oldpassword = "Vecchia";
  clear.EditOld->setText("VECCHIA");
  clear.EditNew->setText("Nuovissima");
  clear.EditConfirm->setText("nuovissima");
  EXPECT_TRUE(clear.BtnOk->isEnabled());
}

TEST(lmfoundation_LoginOpPassword, ScriptedChangeAsksAgainUntilValidOrCancelled) {
  ui::ScriptedPrompter p;
  TOpConfermaPasswordDlg d;
  d.oldpassword = "vecchia";
  p.answerText("vecchia").answerText("corta").answerText("corta");
  p.answerText("vecchia").answerText("Lunga2024").answerText("lunga2024");
  EXPECT_EQ(d.Execute(), QDialog::Accepted);
  EXPECT_EQ(d.NewPassword(), "Lunga2024");
  EXPECT_EQ(p.asked().size(), 6);
  EXPECT_EQ(p.asked()[0].kind, ui::Kind::Password);

  TOpConfermaPasswordDlg c;
  c.oldpassword = "vecchia";
  p.answerText("vecchia").cancel();
  EXPECT_EQ(c.Execute(), QDialog::Rejected);
}

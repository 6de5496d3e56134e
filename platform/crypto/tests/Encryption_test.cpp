/*
 * Checks TEncryption from outside: when the library gets loaded, round trips at block edges, and
 * refusal of altered input. Most cases use small blocks so that a few bytes already span several
 * of them. Plain texts are mostly random.
 */
#include "Encryption.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "OnDemandLibrary.h"

namespace {

QByteArray randomBytes(int n) {
  QByteArray b(n, '\0');
  for (auto& c : b)
    c = char(QRandomGenerator::global()->bounded(256));
  return b;
}

}  // namespace

// First in the file: no earlier test of a whole run has enciphered anything.
TEST(lmcrypto_Encryption, TheCipherLibraryIsOpenedByTheFirstUseNotByTheStart) {
  // Holds only while nothing in the process has mapped libcrypto yet, so this test depends on
  // running before the others.
  ASSERT_FALSE(loader::OnDemandLibrary::isMapped("libcrypto.so"));
  TEncryption cipher("chiave", 64);
  const QByteArray plain = randomBytes(200);
  const QByteArray sealed = cipher.Encrypt(plain);
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("libcrypto.so"));
  // 200 bytes in blocks of 64 make 64, 64, 64 and 8, hence four tags: 24 + 200 + 64 = 288.
  EXPECT_EQ(sealed.size(), TEncryption::HeaderSize + 200 + 4 * TEncryption::TagSize);
  QByteArray back;
  EXPECT_TRUE(TEncryption("chiave", 64).Decrypt(sealed, back));
  EXPECT_EQ(back, plain);
  EXPECT_TRUE(cipher.ErrorText().isEmpty());
}

TEST(lmcrypto_Encryption, RoundTripAcrossBlockBoundaries) {
  const int bs = 16;
  // 0, 16 and 32 are the sizes that end in an empty last block.
  for (int n : {0, 1, bs - 1, bs, bs + 1, 2 * bs, 3 * bs + 5}) {
    TEncryption c("k2m9wopa", bs);
    const QByteArray plain = randomBytes(n);
    const QByteArray enc = c.Encrypt(plain);
    ASSERT_FALSE(enc.isEmpty()) << n;
    // Very short texts are left out: an empty one is contained in anything, and one random byte
    // can turn up by chance.
    EXPECT_FALSE(enc.contains(plain) && n > 4) << n;
    QByteArray back;
    ASSERT_TRUE(c.Decrypt(enc, back)) << n;
    EXPECT_EQ(back, plain) << n;
  }
}

TEST(lmcrypto_Encryption, SaltMakesEachCipherTextDifferent) {
  TEncryption c("k2m9wopa", 262144);
  EXPECT_NE(c.Encrypt("same text"), c.Encrypt("same text"));
}

TEST(lmcrypto_Encryption, DecipherUsesTheBlockSizeOfTheStream) {
  const QByteArray plain = randomBytes(100);
  // Blocks of 7 split the 100 bytes into fourteen full ones and a last one of 2.
  const QByteArray enc = TEncryption("key", 7).Encrypt(plain);
  QByteArray back;
  ASSERT_TRUE(TEncryption("key", 262144).Decrypt(enc, back));
  EXPECT_EQ(back, plain);
}

TEST(lmcrypto_Encryption, DamagedOrForeignStreamsAreRefused) {
  TEncryption c("k2m9wopa", 16);
  const QByteArray plain = randomBytes(40);  // blocks of 16, 16, 8
  const QByteArray enc = c.Encrypt(plain);
  QByteArray out;

  // Every single flipped byte (header, cipher text, tags) is detected.
  for (int i = 0; i < enc.size(); ++i) {
    QByteArray bad = enc;
    bad[i] = char(bad[i] ^ 0x01);
    EXPECT_FALSE(c.Decrypt(bad, out)) << "byte " << i;
    EXPECT_TRUE(out.isEmpty());
  }
  // Truncation at a block boundary (drops the last block) and inside a block.
  const int fullBlock = 16 + TEncryption::TagSize;
  EXPECT_FALSE(c.Decrypt(enc.left(TEncryption::HeaderSize + 2 * fullBlock), out));
  EXPECT_FALSE(c.Decrypt(enc.left(enc.size() - 1), out));
  EXPECT_FALSE(c.Decrypt(enc + "x", out));
  // Blocks swapped.
  QByteArray swapped = enc.left(TEncryption::HeaderSize) + enc.mid(TEncryption::HeaderSize + fullBlock, fullBlock) +
                       enc.mid(TEncryption::HeaderSize, fullBlock) + enc.mid(TEncryption::HeaderSize + 2 * fullBlock);
  EXPECT_FALSE(c.Decrypt(swapped, out));
  // Another key, plain text, nothing at all.
  EXPECT_FALSE(TEncryption("other", 16).Decrypt(enc, out));
  // At 40 bytes this just meets the minimum length, so the refusal comes from the header check.
  EXPECT_FALSE(c.Decrypt(plain, out));
  EXPECT_FALSE(c.Decrypt(QByteArray(), out));
}

TEST(lmcrypto_Encryption, StreamsReadOnlyTheGivenSizeFromTheCurrentPosition) {
  TEncryption c("k", 8);
  // These 24 bytes fill three blocks of 8, so an empty fourth one ends the stream.
  const QByteArray plain = "testo in chiaro di prova";
  QByteArray enc = c.Encrypt(plain);
  QByteArray framed = "PRE" + enc + "POST";
  QBuffer in(&framed);
  in.open(QIODevice::ReadOnly);
  in.seek(3);
  QByteArray outBytes;
  QBuffer out(&outBytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(c.DecryptStream(in, out, enc.size()));
  EXPECT_EQ(outBytes, plain);
  // Reading on from here shows that deciphering took no byte beyond the given size.
  EXPECT_EQ(in.read(4), "POST");
}

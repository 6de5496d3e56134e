// Built with a name for libcrypto that no system has: what a caller gets when
// the cipher library cannot be opened. Nothing may come out as plain text.
#include "Encryption.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(lmcrypto_LibraryMissing, EncipheringAndDecipheringFailWithTheReason) {
  TEncryption cipher("chiave", 16);
  EXPECT_TRUE(cipher.Encrypt("dati riservati").isEmpty());
  EXPECT_TRUE(cipher.ErrorText().startsWith("Impossibile caricare la libreria liblm_missing_")) << cipher.ErrorText().toStdString();

  // A stream: nothing written at all (neither a header nor the data).
  QByteArray src("dati riservati"), dst;
  QBuffer in(&src), out(&dst);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  EXPECT_FALSE(cipher.EncryptStream(in, out));
  EXPECT_TRUE(dst.isEmpty());

  QByteArray plain("resto");
  TEncryption reader("chiave", 16);
  EXPECT_FALSE(reader.Decrypt(QByteArray(TEncryption::HeaderSize + 40, 'x'), plain));
  EXPECT_TRUE(plain.isEmpty());
  EXPECT_FALSE(reader.ErrorText().isEmpty());
}

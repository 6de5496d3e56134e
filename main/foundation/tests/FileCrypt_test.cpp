/*
 * Checks that TFileCrypt gives back what it wrote, hides it on disk and tells a damaged file from
 * a missing one. Both read as empty; only the damaged flag separates them. Writing to an
 * impossible path throws.
 */
#include "FileCrypt.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(lmfoundation_FileCrypt, WholeFileRoundTripIsEncipheredOnDisk) {
  lmtest::TempDir dir;
  const QString fn = dir.file("a.cpd");
  // 35 bytes repeated 20000 times make 700000.
  const QByteArray data = QByteArray("<Sincro><User>mario</User></Sincro>").repeated(20000);  // > one block
  TFileCrypt::ScriviFile(fn, data);
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("mario"));
  bool damaged = true;
  EXPECT_EQ(TFileCrypt::LeggiFile(fn, &damaged), data);
  EXPECT_FALSE(damaged);
  // Rewriting replaces the content.
  TFileCrypt::ScriviFile(fn, QByteArray("nuovo"));
  EXPECT_EQ(TFileCrypt::LeggiFile(fn), "nuovo");
}

TEST(lmfoundation_FileCrypt, MissingDamagedAndUnwritableFiles) {
  lmtest::TempDir dir;
  // Starts as true, so the false below proves that LeggiFile sets it.
  bool damaged = true;
  EXPECT_TRUE(TFileCrypt::LeggiFile(dir.file("none.cpd"), &damaged).isEmpty());
  EXPECT_FALSE(damaged);

  const QString fn = dir.file("b.cpd");
  TFileCrypt::ScriviFile(fn, QByteArray("impostazioni"));
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(40);
  // peek leaves the position at 40, so the write hits the same byte.
  const char was = f.peek(1).at(0);
  f.write(QByteArray(1, char(was ^ 0xff)));  // a byte surely changed (0xff may be what is there)
  f.close();
  EXPECT_TRUE(TFileCrypt::LeggiFile(fn, &damaged).isEmpty());
  EXPECT_TRUE(damaged);

  EXPECT_THROW(TFileCrypt::ScriviFile(dir.file("no/such/folder/c.cpd"), QByteArray("x")), EFileCryptError);
}

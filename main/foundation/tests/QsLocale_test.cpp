/*
 * Checks TQsLocale, which serves numbered texts from a resource file and pictures from the folder
 * of the same name beside it. The first two tests write small resources to a temporary folder and
 * load them into their own object; the last one uses the shared object behind LoadLanguageDll and
 * LoadLocalizedString.
 */
#include "QsLocale.h"

#include "Folders.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {
void write(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}
}  // namespace

TEST(lmfoundation_QsLocale, TextsByNumberWithOverrideAndGaps) {
  lmtest::TempDir dir;
  write(dir.file("T_ita.txt"),
        "# commento\r\n45034=Password errata.\r\n45100=Prima riga\\nseconda \\\\ fine\n45101=" +
            QByteArray(1500, 'x') + "\nnon un numero=x\n");
  TQsLocale l;
  ASSERT_TRUE(l.LoadDll(dir.file("T_ita.txt")));
  EXPECT_EQ(l.LoadStr(45034), "Password errata.");
  EXPECT_EQ(l.LoadStr(45100), "Prima riga\nseconda \\ fine");
  // The stored text has 1500 characters and is cut to 1023.
  EXPECT_EQ(l.LoadStr(45101).size(), 1023);
  EXPECT_TRUE(l.LoadStr(45055).isEmpty());

  // The hook is asked for each number and takes over only by filling s, as it does for 45034.
  l.OnLocalize = [](int id, QString& s) {
    if (id == 45034)
      s = "Sostituito";
  };
  EXPECT_EQ(l.LoadStr(45034), "Sostituito");
  EXPECT_EQ(l.LoadStr(45100), "Prima riga\nseconda \\ fine");  // empty override falls back
}

TEST(lmfoundation_QsLocale, SecondResourceReplacesTheFirstAndMissingOnesAreSilent) {
  lmtest::TempDir dir;
  write(dir.file("A_ita.txt"), "45001=da A\n");
  write(dir.file("B_ita.txt"), "45002=da B\n");
  QDir().mkpath(dir.file("B_ita"));
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(dir.file("B_ita/LOGO.png")));

  TQsLocale l;
  l.LoadDll(dir.file("A_ita.txt"));
  l.LoadDll(dir.file("B_ita.txt"));
  EXPECT_TRUE(l.LoadStr(45001).isEmpty());
  EXPECT_EQ(l.LoadStr(45002), "da B");
  EXPECT_EQ(l.LoadBmp("LOGO").size(), QSize(4, 3));
  EXPECT_TRUE(l.LoadBmp("NESSUNA").isNull());
  // This path would lead to the existing LOGO.png, so the null picture shows that the name is
  // refused for its form and not for a missing file.
  EXPECT_TRUE(l.LoadBmp("../B_ita/LOGO").isNull());

  // A failed load still drops the resource loaded before, both texts and pictures.
  EXPECT_FALSE(l.LoadDll(dir.file("C_ita.txt")));
  EXPECT_FALSE(l.Loaded());
  EXPECT_TRUE(l.LoadStr(45002).isEmpty());
  EXPECT_TRUE(l.LoadBmp("LOGO").isNull());
}

TEST(lmfoundation_QsLocale, MainProgramResourceLiesBesideTheProgram) {
  // The test programs live in the program's folder, where the build copies LM_ita.txt.
  settings::setProgramFolder(QString());
  // The answer is 0 even though the resource loads, so it cannot be read as a success flag;
  // Loaded() tells.
  EXPECT_EQ(LoadLanguageDll("LM"), 0);
  ASSERT_TRUE(QsLocale().Loaded());
  EXPECT_FALSE(LoadLocalizedString(45056).isEmpty());
  EXPECT_TRUE(LoadLocalizedString(1).isEmpty());
}

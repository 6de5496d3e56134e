#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "OnDemandLibrary.h"

using loader::OnDemandLibrary;

TEST(OnDemandLibrary, OpensASystemLibraryOnlyWhenAFunctionIsAsked) {
  // libcurl: large, and linked by nothing this test program is made of.
  OnDemandLibrary curl("libcurl.so.4", OnDemandLibrary::System);
  ASSERT_FALSE(OnDemandLibrary::isMapped("libcurl.so.4"));
  using Version = const char* (*)();
  Version version = nullptr;
  ASSERT_TRUE(curl.resolve("curl_version", version)) << curl.error().toStdString();
  EXPECT_TRUE(QByteArray(version()).startsWith("libcurl/"));
  EXPECT_TRUE(OnDemandLibrary::isMapped("libcurl.so.4"));
  EXPECT_TRUE(curl.error().isEmpty());
}

TEST(OnDemandLibrary, AMissingLibraryOrFunctionIsReportedNotFatal) {
  OnDemandLibrary none("liblm_nonexistent_module.so", OnDemandLibrary::Suite);
  EXPECT_FALSE(none.load());
  EXPECT_EQ(none.resolve("anything"), nullptr);
  EXPECT_TRUE(none.error().startsWith("Impossibile caricare la libreria liblm_nonexistent_module.so")) << none.error().toStdString();
  EXPECT_FALSE(none.load());  // asked again: the same answer, no second try

  OnDemandLibrary z("libz.so.1", OnDemandLibrary::System);
  EXPECT_EQ(z.resolve("lm_no_such_function"), nullptr);
  EXPECT_EQ(z.error(), "La libreria libz.so.1 non offre la funzione lm_no_such_function");
  EXPECT_NE(z.resolve("zlibVersion"), nullptr);
}

TEST(OnDemandLibrary, TheSuitesLibrariesLieInTheProgramsFolder) {
  // Every library and program of the build lands in one folder.
  EXPECT_EQ(QDir(OnDemandLibrary::suiteFolder()).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

TEST(OnDemandLibrary, UnloadClosesAndTheNextUseTriesAgain) {
  // A library put in place after a failed opening is found once the failure is forgotten.
  const QString dir = QDir::temp().filePath(QStringLiteral("lmloader-%1").arg(QCoreApplication::applicationPid()));
  QDir().mkpath(dir);
  const QString file = dir + "/liblm_later.so";
  QFile::remove(file);
  const QByteArray path = file.toLocal8Bit();
  OnDemandLibrary later(path.constData(), OnDemandLibrary::System);
  EXPECT_FALSE(later.load());
  ASSERT_TRUE(QFile::copy(QStringLiteral(LM_LOADER_TEST_LIBRARY), file));
  EXPECT_FALSE(later.load());  // not tried again by itself
  later.unload();
  EXPECT_TRUE(later.error().isEmpty());
  EXPECT_NE(later.resolve("curl_version"), nullptr) << later.error().toStdString();
  EXPECT_TRUE(later.loaded());
  later.unload();
  EXPECT_FALSE(later.loaded());
  later.unload();  // twice: nothing to close
  QFile::remove(file);
  EXPECT_FALSE(later.load());
  QDir(dir).removeRecursively();
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Ftp.h"
#include "FtpTestServer.h"
#include "OnDemandLibrary.h"
#include "TestSupport.h"

namespace {

class Ftp : public ::testing::Test {
protected:
  lmtest::FtpTestServer server;
  lmtest::TempDir tmp;
  net::FtpClient ftp;

  void SetUp() override {
    if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib mancante (scripts/setup)";
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ftp.setHost(server.host());
    ftp.setPort(server.port());
    ftp.setUsername(server.user());
    ftp.setPassword(server.password());
  }
  QString local(const QString& name, const QByteArray& content) {
    QFile f(tmp.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
  }
};

TEST_F(Ftp, PutGetSizeListDeleteAndRemoveFolder) {
  QDir(server.root()).mkpath("docs/sub");
  ftp.connect();
  EXPECT_TRUE(ftp.connected());
  ftp.changeDir("/docs");
  EXPECT_EQ(ftp.currentDir(), "/docs");
  QByteArray content;
  for (int i = 0; i < 70000; ++i) content += char(i % 251);  // binary, several blocks
  ftp.put(local("a.bin", content), "referto 1.bin");
  ftp.put(local("b.bin", "x"), "/top.txt");
  QFile onServer(server.root() + "/docs/referto 1.bin");
  ASSERT_TRUE(onServer.open(QIODevice::ReadOnly));
  EXPECT_EQ(onServer.readAll(), content);
  EXPECT_EQ(ftp.size("referto 1.bin"), 70000);
  ftp.put(local("c.bin", "short"), "referto 1.bin");  // replaces
  EXPECT_EQ(ftp.size("/docs/referto 1.bin"), 5);
  ftp.get("referto 1.bin", tmp.file("back.bin"));
  QFile back(tmp.file("back.bin"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), "short");
  QStringList names = ftp.list();
  names.sort();
  EXPECT_EQ(names, (QStringList{"referto 1.bin", "sub"}));
  EXPECT_EQ(ftp.list("/"), QStringList({"docs", "top.txt"}));
  ftp.remove("referto 1.bin");
  EXPECT_FALSE(QFile::exists(server.root() + "/docs/referto 1.bin"));
  ftp.removeDir("sub");
  EXPECT_FALSE(QDir(server.root() + "/docs/sub").exists());
  ftp.disconnect();
  EXPECT_FALSE(ftp.connected());
}

TEST(FtpClient, AClientThatNeverConnectsNeverOpensLibcurl) {
  // A program makes its image-store client at start and sets it up from the
  // settings; libcurl waits for the first connection.
  {
    net::FtpClient ftp;
    ftp.setHost(QStringLiteral("ftp.example.test"));
    ftp.setUsername(QStringLiteral("u"));
    ftp.setPassword(QStringLiteral("p"));
    ftp.setTimeouts(net::Timeouts());
    EXPECT_FALSE(ftp.connected());
    ftp.disconnect();
  }
  EXPECT_FALSE(loader::OnDemandLibrary::isMapped("libcurl.so"));
}

TEST_F(Ftp, FailuresRaiseItalianErrors) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* starts;
  };
  ftp.connect();
  const Case cases[] = {
      {"missing folder", [&] { ftp.changeDir("/nowhere"); }, "Accesso alla cartella"},
      {"missing file size", [&] { ftp.size("none.txt"); }, "File remoto non trovato"},
      {"missing file get", [&] { ftp.get("none.txt", tmp.file("x")); }, ""},
      {"missing local file", [&] { ftp.put(tmp.file("none"), "x"); }, "Impossibile leggere il file"},
      {"delete missing", [&] { ftp.remove("none.txt"); }, "Comando rifiutato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const net::Error& e) {
      EXPECT_TRUE(e.message().startsWith(c.starts)) << e.message().toStdString();
    }
  }
  EXPECT_FALSE(QFile::exists(tmp.file("x")));  // a failed download leaves no file

  net::FtpClient wrong;
  wrong.setHost(server.host());
  wrong.setPort(server.port());
  wrong.setUsername(server.user());
  wrong.setPassword("sbagliata");
  try {
    wrong.connect();
    ADD_FAILURE() << "logged in with a wrong password";
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Accesso negato")) << e.message().toStdString();
  }
  EXPECT_FALSE(wrong.connected());
}

TEST_F(Ftp, ProgressCanAbortATransfer) {
  ftp.connect();
  qint64 seen = 0;
  ftp.setProgress([&](qint64 done, qint64) {
    seen = std::max(seen, done);
    return done == 0;  // stop as soon as bytes move
  });
  try {
    ftp.put(local("big.bin", QByteArray(4 << 20, 'x')), "big.bin");
    ADD_FAILURE() << "not aborted";
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Trasferimento interrotto")) << e.message().toStdString();
  }
  EXPECT_GT(seen, 0);
  ftp.setProgress({});
  ftp.put(local("small.bin", "ok"), "small.bin");  // the client is still usable
  EXPECT_EQ(ftp.size("small.bin"), 2);
}

}  // namespace

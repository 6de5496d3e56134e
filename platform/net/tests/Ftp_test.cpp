/*
 * Runs net::FtpClient against a local FTP server and checks results both through the client and in
 * the server's folder on disk. The fixture starts the server and gives the client its address and
 * login, but each test calls connect itself. Progress callbacks that return false stop transfers
 * half-way, to see what is left behind and whether the client still works. The test outside the
 * fixture needs a process in which libcurl has not been opened yet.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "Ftp.h"
#include "FtpTestServer.h"
#include "OnDemandLibrary.h"
#include "TestSupport.h"

namespace {

// gtest builds a new object for each test, so no files or connection state pass from one to the
// next. Members are destroyed in reverse order: the client goes before the server it talks to.
class Ftp : public ::testing::Test {
protected:
  lmtest::FtpTestServer server;
  lmtest::TempDir tmp;
  net::FtpClient ftp;

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. A server that is available but does
    // not start is a failure instead.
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
    // f closes when it goes out of scope here, so the content is on disk before the caller hands
    // the path to put.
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
  // The values 0 to 250 include zero, CR and LF, so a text-mode transfer would show. 251 does not
  // divide a power of two, so a lost or swapped block would change the pattern.
  for (int i = 0; i < 70000; ++i) content += char(i % 251);  // binary, several blocks
  ftp.put(local("a.bin", content), "referto 1.bin");
  // The leading slash makes the path independent of the current folder: the file lands in the
  // root, not in /docs, as the listing of "/" confirms.
  ftp.put(local("b.bin", "x"), "/top.txt");
  QFile onServer(server.root() + "/docs/referto 1.bin");
  ASSERT_TRUE(onServer.open(QIODevice::ReadOnly));
  EXPECT_EQ(onServer.readAll(), content);
  EXPECT_EQ(ftp.size("referto 1.bin"), 70000);
  ftp.put(local("c.bin", "short"), "referto 1.bin");  // replaces
  // 5 rather than 70000 shows that the upload replaced the old file and did not overwrite only its
  // beginning.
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
    // Disconnecting without a connection must do no harm, and must not open libcurl either.
    ftp.disconnect();
  }
  // Checked after the block, so the client's destructor is covered too. An earlier test that
  // connected in the same process would make this fail.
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
  // All cases run on one client, so each later case also shows that the refusal before it left the
  // client usable.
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

  // A separate client, so that the failed login does not touch the fixture's connection.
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
    // The highest value is kept, so a later call that reports less cannot hide that bytes had
    // moved.
    seen = std::max(seen, done);
    // Calls made before the first byte must return true, or the transfer would end without having
    // moved anything.
    return done == 0;  // stop as soon as bytes move
  });
  try {
    ftp.put(local("big.bin", QByteArray(4 << 20, 'x')), "big.bin");
    ADD_FAILURE() << "not aborted";
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Trasferimento interrotto")) << e.message().toStdString();
  }
  // Shows that the callback stopped a transfer under way, not one that failed before sending.
  EXPECT_GT(seen, 0);
  // Left in place, the callback would abort the next upload as well.
  ftp.setProgress({});
  ftp.put(local("small.bin", "ok"), "small.bin");  // the client is still usable
  EXPECT_EQ(ftp.size("small.bin"), 2);
}

// A download stopped half-way never leaves a file under the final name; the next
// call continues from the partial file and the result is whole.
TEST_F(Ftp, ResumedDownloadKeepsPartialApartAndContinues) {
  QByteArray content;
  for (int i = 0; i < (3 << 20); ++i) content += char(i % 253);
  QDir(server.root()).mkpath("img");
  QFile big(server.root() + "/img/pano.jpg");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(content);
  big.close();
  ftp.connect();
  const QString target = tmp.file("cache/pano.jpg");
  QDir().mkpath(tmp.file("cache"));
  // The file has 3145728 bytes; the first report of 1048576 or more stops the download, roughly a
  // third of the way.
  ftp.setProgress([](qint64 done, qint64) { return done < (1 << 20); });
  EXPECT_THROW(ftp.getResumed("/img/pano.jpg", target), net::Error);
  EXPECT_FALSE(QFile::exists(target));
  const qint64 part = QFileInfo(net::FtpClient::PartialName(target)).size();
  // A partial file that is empty or already whole would leave the second call nothing to prove
  // about continuing.
  EXPECT_GT(part, 0);
  EXPECT_LT(part, content.size());
  qint64 firstSeen = -1;
  ftp.setProgress([&](qint64 done, qint64) {
    if (firstSeen < 0 && done > 0) firstSeen = done;
    return true;
  });
  ftp.getResumed("/img/pano.jpg", target);
  QFile back(target);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), content);
  EXPECT_FALSE(QFile::exists(net::FtpClient::PartialName(target)));
  EXPECT_LT(firstSeen, content.size() - part + 1) << "started again from zero";
  // a partial file longer than the server's file is dropped, not appended to
  QFile stale(net::FtpClient::PartialName(tmp.file("cache/small.txt")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  // The partial file holds 100 bytes and the server's file 3, so there is no valid point to
  // continue from. Any "z" in the result would mean the old bytes were kept.
  stale.write(QByteArray(100, 'z'));
  stale.close();
  ftp.put(local("s.txt", "abc"), "/img/small.txt");
  ftp.getResumed("/img/small.txt", tmp.file("cache/small.txt"));
  QFile s(tmp.file("cache/small.txt"));
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  EXPECT_EQ(s.readAll(), "abc");
}

// A server that answers at once (the same network) must not cost a second a file:
// a strip of thumbnails is dozens of small gets over one connection.
TEST_F(Ftp, SmallFilesFromAQuickServerComeWithoutWaits) {
  constexpr int kFiles = 40;
  QDir(server.root()).mkpath("img");
  for (int i = 0; i < kFiles; ++i) {
    QFile f(server.root() + QString("/img/%1_thb.jpg").arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Neighbouring files hold different letters, so content delivered for the wrong file is
    // noticed; the letters repeat only after 26 files.
    f.write(QByteArray(700, char('a' + i % 26)));
  }
  QDir().mkpath(tmp.file("cache"));
  ftp.connect();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kFiles; ++i) {
    const QString target = tmp.file(QString("cache/%1_thb.jpg").arg(i));
    // The result must be true for a file that exists; the content is then compared, so speed is
    // not gained by skipping data.
    ASSERT_TRUE(ftp.getResumedIfThere(QString("/img/%1_thb.jpg").arg(i), target));
    QFile back(target);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray(700, char('a' + i % 26)));
  }
  // Tens of milliseconds here; a second lost per file would be tens of seconds.
  EXPECT_LT(clock.elapsed(), 4000);
  ftp.noop();  // the same connection still answers
}

TEST_F(Ftp, FoldersNoopAndActiveMode) {
  ftp.connect();
  ftp.changeDir("/");
  ftp.makeDirs("/immagini/R/ROSMAR/doc");
  ftp.makeDirs("/immagini/R/ROSMAR/doc");  // already there: no failure
  EXPECT_TRUE(QDir(server.root() + "/immagini/R/ROSMAR/doc").exists());
  // makeDirs works on absolute paths here and must leave the current folder where it was.
  EXPECT_EQ(ftp.currentDir(), "/");
  ftp.noop();
  // In active mode the server opens the data connection towards the client. The switch is made on
  // a client already connected and must hold for both upload and download.
  ftp.setPassive(false);
  ftp.put(local("a.txt", "attivo"), "/immagini/R/ROSMAR/doc/a.txt");
  ftp.get("/immagini/R/ROSMAR/doc/a.txt", tmp.file("a-back.txt"));
  QFile back(tmp.file("a-back.txt"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), "attivo");
}

}  // namespace

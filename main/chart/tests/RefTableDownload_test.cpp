// An update file fetched over plain HTTP from a loopback server: the whole
// answer lands in a temporary file; error statuses, dropped, endless and too
// large answers are errors with an Italian text and no file.
#include <QFile>

#include "FakeHttpsServer.h"
#include "Http.h"
#include "Net.h"
#include "RefTableUpdate.h"

#include <gtest/gtest.h>

using namespace chart;

TEST(lmchart_RefTableDownload, AnswersOfTheServer) {
  lmtest::FakeHttpsServer server("refs.example.test", lmtest::FakeHttpsServer::Scheme::Http);
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  // Sends requests for the invented host name to the local server. The route is shared by the
  // whole process, so it is cleared at the end of the test.
  net::setTestRoute(server.hostName(), server.port());
  const QByteArray file = "<TabellaLumetra Sezione=\"Simboli\"/>";
  // Paths without an answer of their own fall through to an error status: 500 for boom.xml, 404
  // for the others.
  server.setHandler([&](const lmtest::FakeRequest& r) {
    if (r.path == "/ok.xml") return lmtest::FakeReply::json(file);
    if (r.path == "/drop.xml") return lmtest::FakeReply::drop();
    lmtest::FakeReply e;
    e.status = r.path == "/boom.xml" ? 500 : 404;
    e.body = "no";
    return e;
  });
  const QString base = QStringLiteral("http://refs.example.test:%1/").arg(server.port());

  const TAggiornamentoFile ok = ScaricaAggiornamento(base + "ok.xml");
  ASSERT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
  EXPECT_TRUE(ok.downloaded);
  QFile f(ok.file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), file);
  // The caller owns a downloaded file and has to remove it.
  QFile::remove(ok.file);
  const lmtest::FakeRequest sent = server.requests("/ok.xml").value(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.header("accept"), "text/html, */*");
  EXPECT_FALSE(sent.header("user-agent").toLower().contains("curl"));
  EXPECT_TRUE(sent.header("authorization").isEmpty());

  const struct {
    const char* path;
    const char* error;
  } failures[] = {
      {"missing.xml", "Il server ha risposto con l'errore HTTP 404"},
      {"boom.xml", "Il server ha risposto con l'errore HTTP 500"},
      {"drop.xml", ""},  // the network layer's own text
  };
  for (const auto& k : failures) {
    SCOPED_TRACE(k.path);
    const TAggiornamentoFile r = ScaricaAggiornamento(base + k.path);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(k.error))) << r.error.toStdString();
    // The error answers do have a body, but it must not end up in a file that could be taken for
    // an update.
    EXPECT_TRUE(r.file.isEmpty());
  }

  // A local path is the file itself, nothing fetched.
  const TAggiornamentoFile local = ScaricaAggiornamento("/tmp/x.xml");
  EXPECT_EQ(local.file, "/tmp/x.xml");
  // This flag tells a temporary copy from the user's own file, which the caller must not delete
  // after use.
  EXPECT_FALSE(local.downloaded);
  net::clearTestSeams();
}

TEST(lmchart_RefTableDownload, EndlessAnswersAreCutBySizeAndTime) {
  lmtest::FakeHttpsServer server("refs.example.test", lmtest::FakeHttpsServer::Scheme::Http);
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  net::setTestRoute(server.hostName(), server.port());
  server.setHandler([](const lmtest::FakeRequest&) { return lmtest::FakeReply::endlessBody(); });
  const QString url = QStringLiteral("http://refs.example.test:%1/big.xml").arg(server.port());

  // The body never ends, so the limit of 100 KiB is what stops this request.
  const net::HttpReply big = net::httpGet(url, 100 * 1024);
  EXPECT_FALSE(big.ok);
  EXPECT_TRUE(big.error.startsWith("Risposta troppo grande")) << big.error.toStdString();
  // The part already received is thrown away, so a cut answer cannot pass for a whole one.
  EXPECT_TRUE(big.body.isEmpty());

  net::Timeouts t;
  t.totalMs = 400;
  // The limit is 2 to the 40th bytes, far more than can arrive in 400 ms, so the time stops this
  // request. The cast is needed because shifting a 32-bit int by 40 is undefined.
  const net::HttpReply slow = net::httpGet(url, qint64(1) << 40, t);
  EXPECT_FALSE(slow.ok);
  EXPECT_FALSE(slow.error.isEmpty());
  EXPECT_TRUE(slow.body.isEmpty());
  net::clearTestSeams();
}

/*
 * Tests the HTTPS calls of net against a local fake server that records requests and answers
 * through a handler set by each test. The fixture routes the host name to the fake's port and
 * makes its CA the accepted one, so certificate checks stay active. Tests look at both ends: the
 * reply given to the caller and the requests the server saw. Failures are expected as replies with
 * ok false and an error text, not as exceptions.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "FakeHttpsServer.h"
#include "Http.h"
#include "OnDemandLibrary.h"
#include "TestSupport.h"

namespace {

class HttpsPost : public ::testing::Test {
protected:
  lmtest::FakeHttpsServer server{QStringLiteral("cloud.example.test")};
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The route and the CA come after start, once the server is up and its port can be asked for.
    net::setTestRoute(server.hostName(), server.port());
    net::setTestCaFile(server.caFile());
  }
  // The seams are set through free functions, not on an object, so they would outlast the test.
  // gtest calls TearDown even when SetUp failed.
  void TearDown() override { net::clearTestSeams(); }
};

TEST_F(HttpsPost, AnyAddressBecomesHttps10OnTheStandardPortWithTheHeadersAsGiven) {
  // libcurl is opened by the first call, not by the program's start.
  EXPECT_FALSE(loader::OnDemandLibrary::isMapped("libcurl.so"));
  // The reply carries the size of the body received: {"a":1} is 7 bytes, so the caller must get
  // {"echo":7}.
  server.setHandler([](const lmtest::FakeRequest& r) { return lmtest::FakeReply::json("{\"echo\":" + QByteArray::number(r.body.size()) + "}"); });
  // http:// and a port in the address: still HTTPS to port 443 (routed to the fake by the seam).
  const net::HttpReply r = net::httpsPost("http://cloud.example.test:8080/server_rest/pazientes/add.json", "{\"a\":1}",
                                          {{"Authorization", "KEY-1"}, {"Content-Type", "application/json"}});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("libcurl.so"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"echo\":7}");
  const auto reqs = server.requests();
  // Exactly one request: the call neither tried the address as given first nor repeated itself.
  ASSERT_EQ(reqs.size(), 1);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].version, "HTTP/1.0");
  EXPECT_EQ(reqs[0].path, "/server_rest/pazientes/add.json");
  EXPECT_EQ(reqs[0].header("authorization"), "KEY-1");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_EQ(reqs[0].body, "{\"a\":1}");
}

TEST_F(HttpsPost, FailuresComeBackAsEmptyRepliesWithItalianText) {
  server.setHandler([](const lmtest::FakeRequest&) { return lmtest::FakeReply::drop(); });
  net::HttpReply r = net::httpsPost("https://cloud.example.test/x.json", "{}", {});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.isEmpty());
  EXPECT_FALSE(r.error.isEmpty());

  // a header value with a line break would end the headers: refused before sending
  const qsizetype before = server.requests().size();
  r = net::httpsPost("https://cloud.example.test/x.json", "{}", {{"Authorization", "KEY\r\n"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith("Intestazione HTTP non valida"));
  // The unchanged count proves that the call was refused before anything reached the server.
  EXPECT_EQ(server.requests().size(), before);

  // a certificate of another authority is refused
  net::setTestCaFile(lmtest::sourceDir() + "/no-such-ca.pem");
  r = net::httpsPost("https://cloud.example.test/x.json", "{}", {});
  EXPECT_FALSE(r.ok);
  // The right CA is put back so that the next failure comes from the connection, not from the
  // certificate.
  net::setTestCaFile(server.caFile());

  // nobody listening
  server.stop();
  // The route still leads to the port of the stopped server, so the connection itself is refused.
  r = net::httpsPost("https://cloud.example.test/x.json", "{}", {});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith("Impossibile connettersi")) << r.error.toStdString();
}

TEST_F(HttpsPost, ASilentServerEndsAtTheTotalTimeOut) {
  // The system completes TCP connections to a listening socket by itself, so connecting works
  // although no code here accepts them; the wait begins with the handshake.
  QTcpServer silent;  // accepts, never answers the TLS handshake
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // Replaces the fixture's route for this test; TearDown clears it.
  net::setTestRoute("cloud.example.test", silent.serverPort());
  net::Timeouts t;
  // The handshake counts towards connectMs, so this limit can end the call before the total does.
  // The check accepts either, as long as the text reports a time-out.
  t.connectMs = 300;
  t.totalMs = 600;
  QElapsedTimer clock;
  clock.start();
  const net::HttpReply r = net::httpsPost("https://cloud.example.test/x.json", "{}", {}, t);
  EXPECT_FALSE(r.ok);
  // Wide enough for a slow machine, yet far below the default total of 60000 ms, so ignoring the
  // given time-outs would fail here.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(r.error.startsWith("Tempo di attesa scaduto")) << r.error.toStdString();
}

// The general request: every method with its headers and body, status and body back as they came.
TEST_F(HttpsPost, GeneralRequestSendsEveryMethodAndGivesStatusAndBody) {
  // The answer is built from the method and body received, so one comparison with r.body shows
  // that both arrived intact.
  server.setHandler([](const lmtest::FakeRequest& r) {
    lmtest::FakeReply a = lmtest::FakeReply::json(r.method.toUtf8() + ":" + r.body);
    if (r.path == "/missing") a.status = 404;
    return a;
  });
  const struct {
    const char* method;
    QByteArray body;
  } cases[] = {{"GET", ""}, {"POST", "{\"a\":1}"}, {"POST", ""}, {"PATCH", "{\"b\":2}"}, {"DELETE", ""}, {"delete", ""}};
  // The list includes a POST without a body and a lower-case "delete", which must reach the server
  // in upper case.
  for (const auto& c : cases) {
    server.clearRequests();
    const net::HttpReply r =
        net::httpRequest(c.method, "https://cloud.example.test/calendar/v3/x?a=1", {{"Authorization", "Bearer T"}}, c.body);
    ASSERT_TRUE(r.ok) << c.method << " " << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(c.method).toUpper() + ":" + c.body);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, QString(c.method).toUpper());
    // The fake gives the path without its query, so "?a=1" does not appear here.
    EXPECT_EQ(reqs[0].path, "/calendar/v3/x");
    EXPECT_EQ(reqs[0].header("authorization"), "Bearer T");
  }
  // a refusal is an answer: ok, with its status and body
  net::HttpReply r = net::httpRequest("GET", "https://cloud.example.test/missing", {});
  // ok tells only that an answer arrived; callers must look at status to know whether the request
  // succeeded.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 404);
  // refused before sending: a header with a line break, an address of another scheme
  r = net::httpRequest("GET", "https://cloud.example.test/x", {{"X", "a\r\nHost: evil"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith("Intestazione HTTP non valida")) << r.error.toStdString();
  r = net::httpRequest("GET", "ftp://cloud.example.test/x", {});
  EXPECT_FALSE(r.ok);
  // a dropped answer is a failure without a body
  server.setHandler([](const lmtest::FakeRequest&) { return lmtest::FakeReply::drop(); });
  r = net::httpRequest("PATCH", "https://cloud.example.test/x", {}, "{}");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(HttpsPost, FollowedRequestKeepsPostAcrossRedirectsAndStopsAtALoop) {
  server.setHandler([](const lmtest::FakeRequest& r) {
    lmtest::FakeReply a = lmtest::FakeReply::json(r.method.toUtf8() + ":" + r.body);
    const auto go = [&](int status, const QByteArray& to) {
      a.status = status;
      a.headers = {{"Location", to}};
    };
    // "/moved" has 6 characters, so "/moved302" gives status 302. "/new" matches none of these
    // conditions and gets the plain echo.
    if (r.path.startsWith("/moved")) go(r.path.mid(6).toInt(), "/new");
    if (r.path == "/loop") go(302, "/loop");
    if (r.path == "/ftp") go(302, "ftp://cloud.example.test/x");
    return a;
  });
  // By default libcurl turns a POST into a GET after 301, 302 and 303, while 307 and 308 keep it.
  // The same "POST:" echo is expected for all five.
  for (const char* path : {"/moved301", "/moved302", "/moved303", "/moved307", "/moved308"}) {
    server.clearRequests();
    const net::HttpReply r = net::httpRequestFollow("POST", QString("https://cloud.example.test") + path, {}, "{\"a\":1}");
    ASSERT_TRUE(r.ok) << path << " " << r.error.toStdString();
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, "POST:{\"a\":1}") << path;
    // The target is reached once only: a second request would mean the POST was carried out twice.
    EXPECT_EQ(server.requests("/new").size(), 1) << path;
  }
  // Each answer points back to the same path, so the call ends only if redirects are limited.
  EXPECT_FALSE(net::httpRequestFollow("GET", "https://cloud.example.test/loop", {}).ok);
  // The redirect leaves HTTPS and must not lead to a successful answer. Whether the call fails or
  // returns the 302 is left open.
  EXPECT_NE(net::httpRequestFollow("GET", "https://cloud.example.test/ftp", {}).status, 200);
  // Without following, the redirect itself is the answer.
  EXPECT_EQ(net::httpRequest("POST", "https://cloud.example.test/moved302", {}, "x").status, 302);
}

}  // namespace

/*
 * Drives the SMTP client against local sink servers and checks both what arrives at the sink and
 * which error texts come back when delivery fails. Each delivery test configures a sink, starts
 * it, takes the port from it, sends a message and then reads the envelope and data it recorded.
 * The helpers build one common message and pick headers and decoded bodies out of the raw bytes.
 * The last test works mostly on the built MIME text, without a server.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include "Smtp.h"
#include "SmtpSink.h"
#include "TestSupport.h"

namespace {

using Mode = lmtest::SmtpSink::Mode;

// The decoded body of the part of a message whose Content-Type starts with type.
QByteArray partBody(const QByteArray& message, const QByteArray& type) {
  // Expects a base64 part: fromBase64 skips the line breaks inside it. The body starts 4 bytes
  // after the blank-line match and ends before the next boundary line, or at the end of the
  // message.
  const qsizetype at = message.indexOf("Content-Type: " + type);
  if (at < 0) return {};
  const qsizetype start = message.indexOf("\r\n\r\n", at) + 4;
  qsizetype end = message.indexOf("\r\n--", start);
  if (end < 0) end = message.size();
  return QByteArray::fromBase64(message.mid(start, end - start));
}

// Looks only above the first blank line, so part headers are not seen, and returns the first
// match. Splitting at '\n' leaves a '\r' on each line, which trimmed() removes.
QByteArray header(const QByteArray& message, const QByteArray& name) {
  for (const QByteArray& l : message.left(message.indexOf("\r\n\r\n")).split('\n'))
    if (l.startsWith(name + ": ")) return l.mid(name.size() + 2).trimmed();
  return {};
}

net::SmtpMessage sample() {
  net::SmtpMessage m;
  m.fromAddress = "studio@example.test";
  m.fromName = "Studio Rossi";
  m.to = {"paziente@example.test"};
  m.subject = "Invio fattura";
  m.html = "Ciao <b>Anna</b><br>a presto";
  return m;
}

TEST(Smtp, PlainStartTlsAndImplicitTlsDeliverWithLoginEnvelopeAndBlindCopy) {
  struct Case {
    Mode mode;
    int fixedPort;  // 465 is implicit TLS whatever the sink's port: routed by the seam
  } cases[] = {{Mode::Plain, 0}, {Mode::StartTls, 0}, {Mode::ImplicitTls, 465}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    lmtest::SmtpSink sink(c.mode, "mail.example.test");
    sink.requireAuth("utente", "pa ss");
    ASSERT_TRUE(sink.start()) << sink.error().toStdString();
    net::setTestCaFile(sink.caFile());
    net::setTestRoute("mail.example.test", sink.port());
    net::SmtpServer s;
    s.host = "mail.example.test";
    // A zero fixedPort means the sink's own port; the implicit TLS case must ask for 465, and the
    // test route leads it to the sink.
    s.port = c.fixedPort ? c.fixedPort : sink.port();
    s.tls = c.mode != Mode::Plain;
    s.authenticate = true;
    s.username = "utente";
    s.password = "pa ss";
    net::SmtpMessage m = sample();
    m.bcc = {"copia@example.test"};
    EXPECT_NO_THROW(net::sendSmtp(s, m));
    // Cleared before the next ASSERT, which returns from the test on failure and would leave the
    // CA file and route set for later tests.
    net::clearTestSeams();
    ASSERT_TRUE(sink.waitForMessages(1));
    const lmtest::SmtpReceived r = sink.messages().at(0);
    EXPECT_EQ(r.tls, c.mode != Mode::Plain);
    EXPECT_EQ(r.authUser, "utente");
    EXPECT_EQ(r.mailFrom, "studio@example.test");
    // The envelope lists the visible recipient first, then the blind copy.
    EXPECT_EQ(r.rcptTo, QStringList({"paziente@example.test", "copia@example.test"}));
    EXPECT_FALSE(r.data.contains("copia@example.test"));  // blind copy: envelope only
    EXPECT_EQ(header(r.data, "To"), "<paziente@example.test>");
    EXPECT_EQ(header(r.data, "From"), "\"Studio Rossi\" <studio@example.test>");
    EXPECT_EQ(partBody(r.data, "text/html"), "Ciao <b>Anna</b><br>a presto");
  }
}

TEST(Smtp, TlsIsRequiredWhenAskedAndWrongCredentialsAreReported) {
  // A server that offers no STARTTLS: no clear-text fallback.
  lmtest::SmtpSink plain(Mode::Plain);
  ASSERT_TRUE(plain.start());
  net::SmtpServer s{"127.0.0.1", plain.port()};
  s.tls = true;
  try {
    net::sendSmtp(s, sample());
    FAIL() << "sent in clear";
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().contains("STARTTLS")) << e.message().toStdString();
  }
  // The exception alone does not prove that nothing was sent, so the sink's record is checked too.
  EXPECT_TRUE(plain.messages().isEmpty());

  lmtest::SmtpSink auth(Mode::Plain);
  auth.requireAuth("utente", "giusta");
  ASSERT_TRUE(auth.start());
  net::SmtpServer a{"127.0.0.1", auth.port(), true, "utente", "sbagliata"};
  try {
    net::sendSmtp(a, sample());
    FAIL();
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Accesso negato")) << e.message().toStdString();
  }
}

TEST(Smtp, RefusalsUnreachableAndStallingServersGiveItalianTexts) {
  for (auto stage : {lmtest::SmtpSink::Stage::Greeting, lmtest::SmtpSink::Stage::RcptTo, lmtest::SmtpSink::Stage::Data}) {
    lmtest::SmtpSink sink;
    sink.refuseAt(stage);
    ASSERT_TRUE(sink.start());
    try {
      net::sendSmtp({"127.0.0.1", sink.port()}, sample());
      // ADD_FAILURE does not return, unlike FAIL, so the remaining stages still run.
      ADD_FAILURE() << "accepted at stage " << int(stage);
    } catch (const net::Error& e) {
      EXPECT_TRUE(e.message().contains("rifiutato") || e.message().contains("non valida")) << e.message().toStdString();
    }
  }
  lmtest::SmtpSink gone;
  ASSERT_TRUE(gone.start());
  // The port is read while the sink is running, then the sink is stopped so that the connection
  // finds no listener of ours.
  const int port = gone.port();
  gone.stop();
  EXPECT_THROW(net::sendSmtp({"127.0.0.1", port}, sample()), net::Error);

  lmtest::SmtpSink stall;
  stall.setStall(true);
  ASSERT_TRUE(stall.start());
  net::SmtpServer s{"127.0.0.1", stall.port()};
  s.timeouts.totalMs = 700;
  QElapsedTimer t;
  t.start();
  try {
    net::sendSmtp(s, sample());
    FAIL();
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Tempo di attesa scaduto")) << e.message().toStdString();
  }
  // The limit is far above the 700 ms budget to tolerate slow machines, yet still shows that the
  // total timeout ended the wait.
  EXPECT_LT(t.elapsed(), 5000);
}

TEST(Smtp, MessageIsIso88591WithReferencesAttachmentsAndNoInjectedHeaders) {
  lmtest::TempDir dir;
  const QString pdf = dir.path() + "/fattura 12.pdf";
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The explicit length matters: 8 characters plus 3 binary bytes make 11, while a plain C string
  // would stop at the zero byte.
  f.write(QByteArray("%PDF-1.4\0\x01\xff", 11));
  f.close();
  net::SmtpMessage m = sample();
  m.subject = "Fattura\r\nBcc: spia@example.test";
  m.fromName = "Studio\nX-Evil: 1";
  m.html = QString::fromUtf8("Perché € 10 — ok");
  m.text = "Questa email necessita di un client di posta html";
  m.attachments = {pdf};
  const QByteArray msg = net::buildMimeMessage(m);
  const QByteArray headers = msg.left(msg.indexOf("\r\n\r\n"));
  // Searching with the leading '\n' is deliberate, because the text "Bcc:" legitimately remains
  // inside the subject line.
  EXPECT_FALSE(headers.contains("\nBcc:"));
  EXPECT_FALSE(headers.contains("\nX-Evil:"));
  // CR and LF each become one space, hence the two spaces before "Bcc".
  EXPECT_EQ(header(msg, "Subject"), "Fattura  Bcc: spia@example.test");
  EXPECT_TRUE(msg.contains("Content-Type: multipart/mixed"));
  EXPECT_TRUE(msg.contains("Content-Type: text/html; charset=\"iso-8859-1\""));
  // é exists in ISO-8859-1 as byte E9; the euro sign and the dash do not, so they travel as
  // numeric HTML entities.
  EXPECT_EQ(partBody(msg, "text/html"), QByteArray("Perch\xe9 &#8364; 10 &#8212; ok"));
  EXPECT_EQ(partBody(msg, "text/plain"), "Questa email necessita di un client di posta html");
  EXPECT_EQ(partBody(msg, "application/pdf"), QByteArray("%PDF-1.4\0\x01\xff", 11));
  EXPECT_TRUE(msg.contains("filename=\"fattura 12.pdf\""));
  // The mail limit is 998 characters without CRLF; splitting at '\n' keeps the '\r', which makes
  // 999.
  for (const QByteArray& line : msg.split('\n')) EXPECT_LE(line.size(), 999);

  // An envelope address with a line break is refused before any connection.
  net::SmtpMessage bad = sample();
  bad.to = {"a@example.test\r\nRCPT TO:<b@example.test>"};
  EXPECT_THROW(net::sendSmtp({"127.0.0.1", 1}, bad), net::Error);
  m.attachments = {dir.path() + "/manca.pdf"};
  EXPECT_THROW(net::buildMimeMessage(m), net::Error);
}

}  // namespace

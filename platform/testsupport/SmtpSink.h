#pragma once
// A small SMTP server on a loopback port for tests of the suite's mail sending.
// It speaks plain SMTP, SMTP with STARTTLS or implicit TLS (a test authority
// made at start: aim the client at it with net::setTestCaFile(sink.caFile())),
// records every message it accepts, and can refuse at a given step or stall
// (accept the connection and never answer).
//   lmtest::SmtpSink sink(lmtest::SmtpSink::Mode::StartTls);
//   sink.requireAuth("user", "secret");
//   ASSERT_TRUE(sink.start());
//   ... send to 127.0.0.1:sink.port() ...
//   sink.waitForMessages(1); sink.messages()[0].data;
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace lmtest {

struct SmtpReceived {
  QString helo;
  QString mailFrom;        // without the angle brackets
  QStringList rcptTo;      // the envelope's recipients, in order
  QByteArray data;         // the message as sent, CR LF line ends, dot-stuffing undone
  bool tls = false;        // the message came over TLS
  QString authUser;        // empty without authentication
  QString authPassword;
};

class SmtpSink {
public:
  enum class Mode { Plain, StartTls, ImplicitTls };
  // The step at which refuseAt() answers its reply instead of accepting.
  enum class Stage { None, Greeting, MailFrom, RcptTo, Data };

  // hostName: the name the certificate is made for (and 127.0.0.1).
  explicit SmtpSink(Mode mode = Mode::Plain, const QString& hostName = QStringLiteral("localhost"));
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // Before start(). With credentials, AUTH PLAIN and LOGIN are offered (after
  // TLS in the TLS modes) and MAIL is refused until the client logged in.
  void requireAuth(const QString& user, const QString& password);
  void refuseAt(Stage stage, const QByteArray& reply = "554 5.7.1 Messaggio rifiutato");
  void setStall(bool stall);           // never answer (time-outs)
  void setReplyDelayMs(int ms);        // wait this long before accepting the DATA (a slow server)

  bool start();                        // 127.0.0.1, a free port
  void stop();
  int port() const;
  QString caFile() const;              // PEM of the test authority (TLS modes)
  QString error() const;

  QList<SmtpReceived> messages() const;
  bool waitForMessages(int count, int timeoutMs = 10000) const;
  int connections() const;             // connections accepted so far

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace lmtest

// The connectors' outside services on loopback, for trying the programs by hand:
// the Google service of the tests (sign-in, calendars, contacts; HTTPS with an
// authority of its own) and an SMS gateway (HTTP) that accepts every account and
// message. Ends on SIGTERM or SIGINT.
//
//   lmconnectors_fake_services [--config FOLDER] [--ca FILE]
//
// --config writes the services' addresses into FOLDER/config.ini ([Google Calendar],
// [Google Contacts], [sms]); --ca copies the authority's certificate to FILE (the
// machine must trust it for the programs to connect; it changes at every start).
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <csignal>
#include <cstdio>

#include "FakeGoogle.h"
#include "FakeHttpsServer.h"
#include "IniFile.h"
#include "Json.h"

namespace {

QMutex g_out;

void say(const QString& line) {
  QMutexLocker l(&g_out);
  std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString("hh:mm:ss")), qPrintable(line));
  std::fflush(stdout);
}

lmtest::FakeReply smsOut(const QString& text) {
  json::Object o = json::Object::New();
  o.set("outvalue", text);
  return lmtest::FakeReply::json(json::write(o).toUtf8());
}

lmtest::FakeReply sms(const lmtest::FakeRequest& r) {
  say(QString("sms %1 %2 %3").arg(r.method, r.path, QString::fromUtf8(r.body)));
  if (r.method != "POST") return lmtest::FakeReply{404};
  if (r.path == "/smslm/verificautente.json") return smsOut(R"({"idcliente":1,"smsdisp":100,"codice":0})");
  if (r.path == "/smslm/singlesmstoterver.json") return smsOut("OK");
  return lmtest::FakeReply{404};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString config, ca;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--config") config = args[i + 1];
    else if (args[i] == "--ca") ca = args[i + 1];
  }
  // The servers' threads must not take the signals: they are waited for below.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  synctest::FakeGoogle google;
  // Tokens as long as real ones: the contacts window counts a pair of 20 characters or less as no authorisation.
  google.tokenAnswer = R"({"access_token":"ya29.walk-access-0123456789","refresh_token":"1//walk-refresh-0123456789",)"
                       R"("expires_in":3600,"token_type":"Bearer"})";
  google.extraTokens.insert("ya29.walk-access-0123456789");
  lmtest::FakeHttpsServer googleServer(QStringLiteral("localhost"));
  lmtest::FakeHttpsServer smsServer(QStringLiteral("localhost"), lmtest::FakeHttpsServer::Scheme::Http);
  googleServer.setHandler([&google](const lmtest::FakeRequest& r) {
    const lmtest::FakeReply a = google.handle(r);
    say(QString("google %1 %2 -> %3").arg(r.method, r.path).arg(a.status));
    return a;
  });
  smsServer.setHandler(sms);
  if (!googleServer.start() || !smsServer.start()) {
    std::fprintf(stderr, "%s%s\n", qPrintable(googleServer.error()), qPrintable(smsServer.error()));
    return 1;
  }
  const QString host = QString("localhost:%1").arg(googleServer.port());
  const QString smsHost = QString("http://127.0.0.1:%1").arg(smsServer.port());
  if (!ca.isEmpty()) {
    QFile::remove(ca);
    if (!QFile::copy(googleServer.caFile(), ca)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(ca));
      return 1;
    }
  }
  if (!config.isEmpty()) {
    settings::IniFile ini(config + "/config.ini");
    for (const char* s : {"Google Calendar", "Google Contacts"}) {
      ini.WriteString(s, "auth_host", host);
      ini.WriteString(s, "api_host", host);
      ini.WriteString(s, "client_id", "cid-walk");
      ini.WriteString(s, "client_secret", "secret-walk");
    }
    ini.WriteString("sms", "rest_host", smsHost);
  }
  say("google " + host + " (authority " + googleServer.caFile() + ")");
  say("sms " + smsHost);
  int sig = 0;
  sigwait(&stop, &sig);
  say("stopped");
  return 0;
}

// The sign-in windows driven as a user would: the code from the loopback redirect, the pasted code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QFile>

#include "Folders.h"
#include "GoogleCalendar.h"
#include "GoogleDialogs.h"
#include "IniFile.h"
#include "SecretStore.h"
#include "TestSupport.h"

using namespace gcal;

namespace {

// Drives the two ways of getting an authorisation code, a browser redirect to a loopback port and
// a code pasted by hand, through the real windows. SetUp finds a port for the redirect and writes
// it into config.ini; OpenUrl is replaced so that a test plays the browser and sends the redirect
// itself. Both windows block their caller, so the tests queue the user's actions on timers before
// calling the engine. Results are read from the engine, its log and its token file.
class Dialogs : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  int port = 0;
  void SetUp() override {
    settings::setProgramFolder(dir.path());
    QTcpServer probe;  // a free port for the redirect
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
    probe.close();
    settings::IniFile ini(dir.file("config.ini"));
    // Nobody listens there: the exchange that follows a code fails at once.
    ini.WriteString("Google Calendar", "auth_host", "127.0.0.1:9");
    ini.WriteString("Google Calendar", "api_host", "api.example.test");
    ini.WriteString("Google Calendar", "client_id", "cid-test");
    ini.WriteString("Google Calendar", "redirect", QString("http://127.0.0.1:%1/").arg(port));
  }
  void TearDown() override {
    settings::setProgramFolder(QString());
    // OpenUrl is shared by the whole process, and one test's function refers to its local
    // variables, which are gone by now.
    TOAuthWebForm::OpenUrl = nullptr;
  }
  // The browser coming back to the redirect with a query.
  void redirectWith(const QByteArray& query, QByteArray* answer) {
    // The socket deletes itself once disconnected. The caller's answer must outlive it, since the
    // bytes are added as they arrive.
    auto* s = new QTcpSocket;
    QObject::connect(s, &QTcpSocket::connected, s, [s, query] { s->write("GET /?" + query + " HTTP/1.1\r\nHost: x\r\n\r\n"); });
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, answer] { *answer += s->readAll(); });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    s->connectToHost(QHostAddress::LocalHost, quint16(port));
  }
  QString log() const {
    QFile f(TSyncGoogle::LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

}  // namespace

TEST_F(Dialogs, SignInWindowTakesTheCodeFromTheLoopbackRedirect) {
  TSyncGoogle engine;
  InstallGoogleDialogs(engine);
  QString opened;
  QByteArray first, second;
  TOAuthWebForm::OpenUrl = [&](const QString& url) {
    opened = url;
    // A redirect without a code leaves the window open; the next one closes it.
    QTimer::singleShot(0, [&] { redirectWith("error=access_denied", &first); });
    QTimer::singleShot(300, [&] { redirectWith("code=4%2Fabc&scope=x", &second); });
  };
  QTimer guard;  // the window never stays open forever
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->reject();
  });
  guard.start(10000);
  EXPECT_TRUE(engine.getAuthCode());
  // The redirect carried the code as 4%2Fabc; it must be decoded before it is stored and
  // exchanged.
  EXPECT_EQ(engine.FAuthorizationCode, "4/abc");
  EXPECT_TRUE(opened.startsWith("https://127.0.0.1:9/o/oauth2/auth?response_type=code&client_id=cid-test"
                                "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + QString::number(port)))
      << opened.toStdString();
  EXPECT_TRUE(opened.contains("scope=https%3A%2F%2Fapi.example.test%2Fauth%2Fcalendar"));
  EXPECT_TRUE(log().contains("Errore Login - Nessun Authorization-Code ritornato"));
  // The window closes as soon as it has the code, so the reply to the browser may still be on its
  // way. Waiting here keeps the event loop running until it arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.contains("200 OK"); }, 3000));
  settings::IniFile tokens(TSyncGoogle::TokenFileName());
  const QString storedCode = tokens.ReadString(SyncTokenSection(), "AuthorizationCode");
  EXPECT_TRUE(secrets::IsSealed(storedCode)) << storedCode.toStdString();
  EXPECT_EQ(secrets::Open(storedCode), "4/abc");

  // "Close" without a code: no code.
  engine.Revoca();
  TOAuthWebForm::OpenUrl = [](const QString&) {
    // The click is queued, not made inside OpenUrl, so that the window's own code has returned
    // from that call before it is closed.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TOAuthWebForm*>(w); f && f->isVisible()) f->CloseBtn->click();
    });
  };
  EXPECT_FALSE(engine.getAuthCode());
}

TEST_F(Dialogs, PastedCodeDialog) {
  TSyncGoogle engine;
  InstallGoogleDialogs(engine);
  const auto answer = [](const QString& code, bool ok) {
    // Queued before the engine is called, because the dialog blocks; the function then runs in the
    // dialog's event loop.
    QTimer::singleShot(0, [code, ok] {
      auto* d = qobject_cast<TGoogleAuthDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Autorizzazione all'Accesso ai dati Google");
      EXPECT_TRUE(d->Edit1->text().contains("/o/oauth2/auth?response_type=code"));
      d->Edit2->setText(code);
      (ok ? d->OKBtn : d->CancelBtn)->click();
    });
  };
  answer("codice-1", false);
  EXPECT_FALSE(engine.getManualAuthCode());
  // Spaces confirmed with OK count as no code, the same result as "Cancel" with a code typed in.
  answer("  ", true);
  EXPECT_FALSE(engine.getManualAuthCode());
  answer("codice-1", true);
  EXPECT_TRUE(engine.getManualAuthCode());
  EXPECT_EQ(engine.FAuthorizationCode, "codice-1");
}

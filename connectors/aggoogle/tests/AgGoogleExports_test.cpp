// The library's entries called through the hosts' loader (the settings page and
// the appointment book use the same one), against the tests' calendar service.
#include <QApplication>
#include <QFile>
#include <QLibrary>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../tests/SyncFixture.h"
#include "AgGoogleLib.h"
#include "AgSincronizzaGoogleDlg.h"
#include "AgSyncroThread.h"
#include "ContactSyncDlg.h"
#include "GoogleCalendar.h"
#include "ScriptedPrompter.h"

using namespace synctest;

namespace {

// Runs the entries in a temporary program folder with a fake calendar service. The sign-in hook is
// static and outlives a test, so SetUp keeps the previous one and TearDown puts it back.
class Exports : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  FakeGoogle google;
  QString db;
  ui::ScriptedPrompter p;
  std::function<void(gcal::TSyncGoogle&)> prepara;

  void SetUp() override {
    db = agendaDb();
    const QString bin = QCoreApplication::applicationDirPath();
    settings::setProgramFolder(dir.path());
    // The program folder is now the temporary one, so the built library is linked into it before
    // an entry is called.
    ASSERT_TRUE(QFile::link(bin + "/libLMAgGoogle.so", dir.file("libLMAgGoogle.so")));
    configuraCalendario(dir.path());
    ASSERT_TRUE(avviaServizio(server, google)) << server.error().toStdString();
    p.setAcknowledgeBoxes(true);
    // The sign-in page answers with a code at once.
    prepara = TAgSyncroThread::PreparaSync;
    TAgSyncroThread::PreparaSync = [](gcal::TSyncGoogle& s) {
      s.AuthWindow = [](gcal::TSyncGoogle& e, const QString&) {
        bool close = false;
        // Stands in for the browser: the page title carries the code, and the engine takes "C1"
        // out of it.
        e.OAuth2_GoogleTasks_BrowserTitleChanged("Success code=C1", close);
      };
    };
  }
  void TearDown() override {
    TAgSyncroThread::PreparaSync = prepara;
    net::clearTestSeams();
    settings::setProgramFolder(QString());
  }
  // Runs f once a visible top-level window of type T is up.
  template <class T>
  static void quando(std::function<void(T*)> f) {
    // Has to be armed before the entry is called, because a modal entry blocks in exec(). The
    // timer then fires from the dialog's own event loop, looking every 20 ms.
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, f] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
          // Stopped before f runs: f may process events itself, and another tick would call it a
          // second time.
          t->stop();
          t->deleteLater();
          f(d);
          return;
        }
    });
    t->start(20);
  }
  static int s_tag;
  // Static because the library takes a plain function pointer. The tag goes into a static field,
  // where -1 means not called yet.
  static void chiuso(void*, int tag, int* action) {
    s_tag = tag;
    *action = 2;
  }
};
int Exports::s_tag = -1;

}  // namespace

TEST_F(Exports, AuthorisationThenCalendarsThenSynchronisation) {
  TAgGoogleLib lib;
  ASSERT_TRUE(lib.Call("GetAuth"));
  // A fresh engine reads back what the library's own engine stored, so this checks the saved
  // authorisation and not one in memory.
  gcal::TSyncGoogle s;
  s.leggiImpostazioniLogin();
  EXPECT_EQ(s.FAuthorizationCode, "C1");
  EXPECT_EQ(s.FAccessToken, "AT1");

  quando<TCreaAgaGoogleDlg>([](TCreaAgaGoogleDlg* d) { d->OKBtn->click(); });
  // The trailing line break must not count as a second, empty database.
  ASSERT_TRUE(lib.Call("CreaAgende", db + "\r\n"));
  EXPECT_EQ(google.calendars.size(), 2u);

  s_tag = -1;
  lib.Sincronizza(db, db, &Exports::chiuso, this);
  // The entry returns no dialog, so it is looked for among the top-level windows.
  TAgSincronizzaGoggleDlg* d = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* x = qobject_cast<TAgSincronizzaGoggleDlg*>(w)) d = x;
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
  d->SpeedButton1->click();
  QTRY_COMPARE_WITH_TIMEOUT(s_tag, 1, 20000);  // the run ended: the book is told to refresh
  // A name the library does not export makes the call return false.
  EXPECT_FALSE(lib.Call("NessunaFunzione"));
}

TEST_F(Exports, ContactsWindowAndManualAuthorisation) {
  TAgGoogleLib lib;
  quando<TContactSyncDlg>([](TContactSyncDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Gestione Contatti con Google");
    d->close();
  });
  ASSERT_TRUE(lib.Call("SyncContattiConfig", QString()));
  // The pasted code: cancelled, nothing stored.
  TAgSyncroThread::PreparaSync = [](gcal::TSyncGoogle& s) {
    // False is the answer of a user who cancels, so no code may be stored afterwards.
    s.ManualAuthWindow = [](const QString&, QString&) { return false; };
  };
  ASSERT_TRUE(lib.Call("GetManualAuth"));
  gcal::TSyncGoogle s;
  s.leggiImpostazioniLogin();
  EXPECT_TRUE(s.FAuthorizationCode.isEmpty());
  // Without the client in config.ini the user is told, nothing opens.
  settings::IniFile(dir.file("config.ini")).WriteString("Google Calendar", "client_id", "");
  // Drops earlier messages, since the whole list of texts is compared below.
  p.clear();
  ASSERT_TRUE(lib.Call("GetAuth"));
  EXPECT_EQ(p.texts(), QStringList{"Configurazione di Google Calendar incompleta: indicare client_id nella sezione "
                                   "[Google Calendar] di config.ini"});
}

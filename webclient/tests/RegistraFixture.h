#pragma once
// The management window's tests: the cloud fake with a practice that logs in,
// the window made as the library makes it, and modal dialogs answered through
// their own controls once they are shown.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "CloudFixture.h"
#include "DMWebClient.h"
#include "RecordStudio.h"
#include "ScriptedPrompter.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientRegistra.h"

namespace cloudtest {

// Runs fn on the next modal dialog of type T once it is shown.
template <class T>
void whenShown(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(w);
    }
  });
  timer->start();
}

class RegistraTest : public CloudTest {
protected:
  std::unique_ptr<TWebClientRegistraDlg> dlg;
  QByteArray loginReply = R"({"codice":0,"dati":[{"user_studio":"studio1","id_web_studio":"S1","email":"s@x.it",)"
                          R"("piva":"01234567890","created":"2023-04-05 10:00:00","max_dimensione_files":104857600,)"
                          R"("dimensione_files":52428800,"url_studio_completo":"https://s1.example/rossi"}]})";

  void start() {
    prepare();
    route("/studios/login.json",
          [this](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(loginReply); });
    reply("/staffs/index.json", R"({"codice":0,"dati":[]})");
    reply("/sedes/index.json", R"({"codice":0,"dati":[]})");
    GetWebClientCreaLog();
    dlg = std::make_unique<TWebClientRegistraDlg>();
    dlg->isConfig = true;
  }
  void TearDown() override {
    dlg.reset();
    CloudTest::TearDown();
  }
  bool login(const QString& user = "studio1", const QString& pwd = "pw1") {
    dlg->Edit1->setText(user);
    dlg->Edit2->setText(pwd);
    dlg->ActionLoginExecute();
    return QTest::qWaitFor([this] { return !dlg->LoggingIn(); }, 15000);
  }
  // The practice's stored account, deciphered; empty when there is no row.
  json::Object storedAccount() {
    cfgtest::Conn c(configPath);
    const QStringList rows = c.rows("select WEBDATI_STUDIO from WEBACCOUNT");
    if (rows.isEmpty()) return json::Object();
    return json::parseObject(DecryptString(rows.first()));
  }
  json::Object lastBody(const QString& path) { return bodies(path).value(bodies(path).size() - 1); }
};

}  // namespace cloudtest

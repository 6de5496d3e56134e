#pragma once
// The cloud library's test set-up: a program folder with its own config.ini
// (the configuration database and the patient data files are copies of the
// cached fixtures), the HTTPS fake as the cloud service (host "localhost",
// answered per path) and the practice's credentials in WEBACCOUNT. The library
// loads once per test program, and ctest runs each test case in a process of
// its own, so every case starts from a fresh library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "FakeHttpsServer.h"
#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "Json.h"
#include "TestSupport.h"
#include "WebClientUtils.h"

namespace cloudtest {

class CloudTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  lmtest::FakeHttpsServer cloud{QStringLiteral("localhost")};
  QString bin, configPath, realBin;
  QStringList errorLines;
  int tipoInvio = 1;          // set before prepare(): 0 sends at once
  bool withCredentials = true;

  using Route = std::function<lmtest::FakeReply(const lmtest::FakeRequest&, const json::Object& body)>;
  QMutex routesMutex;
  QHash<QString, Route> routes;
  int nextId = 0;

  // Builds the folder and the databases; the library is not loaded yet.
  void prepare() {
    realBin = settings::programFolder();
    const QString config = cfgtest::newDatabase();
    bin = tmp.file("bin");
    QDir().mkpath(bin);
    configPath = bin + "/CONFIG.GDB";
    ASSERT_TRUE(QFile::copy(config, configPath));
    QFile::setPermissions(configPath, QFile::ReadOwner | QFile::WriteOwner);
    settings::setProgramFolder(bin);
    settings::IniFile ini(bin + "/config.ini");
    ini.WriteString("Database", "File", configPath);
    ini.WriteString("SeverRestUrl", "IP", "localhost");
    ASSERT_TRUE(cloud.start()) << cloud.error().toStdString();
    net::setTestRoute("localhost", cloud.port());
    net::setTestCaFile(cloud.caFile());
    cloud.setHandler([this](const lmtest::FakeRequest& r) { return answer(r); });
    cfgtest::Conn c(configPath);
    json::Object cred = json::Object::New();
    cred.set("usr", "studio1");
    cred.set("pwd", "pw1");
    cred.set("id", "S1");
    if (withCredentials) {
      db::Query q(&c.db, &c.tr);
      q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA, WEB_TIME_SYNC) "
               "values (1, :D, :T, '', 0)");
      q.bind("D", EncryptString(json::write(cred)).toLatin1());
      q.bind("T", tipoInvio);
      q.execute();
      c.tr.commitRetaining();
    }
  }
  void TearDown() override {
    net::clearTestSeams();
    cloud.stop();
    settings::setProgramFolder(QString());
  }

  // A fresh patient data file with patient 1 and folder 1.
  QString patientFile() {
    settings::setProgramFolder(realBin);  // the fixture is built from the build's scripts
    const QString path = pattest::newFile();
    settings::setProgramFolder(bin);
    auto d = pattest::open(path);
    pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME) values (1, 'ROSSI', 'MARIO')");
    pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA) values (1, 1)");
    d->defaultTransaction()->commit();
    return path;
  }

  void route(const QString& path, Route r) {
    QMutexLocker lock(&routesMutex);
    routes.insert(path, std::move(r));
  }
  void reply(const QString& path, const QByteArray& json) {
    route(path, [json](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(json); });
  }

  lmtest::FakeReply answer(const lmtest::FakeRequest& r) {
    const json::Object body = json::parseObject(QString::fromUtf8(r.body));
    Route custom;
    {
      QMutexLocker lock(&routesMutex);
      custom = routes.value(r.path);
    }
    if (custom) return custom(r, body);
    if (r.path == "/studios/login.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"max_dimensione_files":10000000,"dimensione_files":0,)"
                                     R"("max_file":1000000,"esten":";jpg;png;pdf","url_studio_completo":"https://studio.example/s1",)"
                                     R"("id_web_studio":"S1"}]})");
    QMutexLocker lock(&routesMutex);
    const int n = ++nextId;
    return lmtest::FakeReply::json(QString(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"W%1","id":"R%1"}]})")
                                       .arg(n)
                                       .toUtf8());
  }

  // Requests to one path, bodies parsed.
  QList<json::Object> bodies(const QString& path) const {
    QList<json::Object> out;
    for (const auto& r : cloud.requests(path)) out << json::parseObject(QString::fromUtf8(r.body));
    return out;
  }

  QStringList queueRows(const QString& columns, const QString& where = "1 = 1") {
    cfgtest::Conn c(configPath);
    return c.rows("select " + columns + " from WEBLOG where " + where + " order by ID_WEBLOG");
  }
};

inline json::Object obj(const char* text) {
  const json::Object o = json::parseObject(QString::fromUtf8(text));
  EXPECT_FALSE(o.isNull()) << text;
  return o;
}

}  // namespace cloudtest

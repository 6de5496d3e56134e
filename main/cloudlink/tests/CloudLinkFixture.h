#pragma once
// The cloud link on a started data module: an embedded configuration database with
// the practice's cloud account, two patient files (patient 12, badge B12, on the cloud
// as P12 with folder 1 on the cloud as F1 and folder 2 not; patient 7, badge B7, P7),
// the real libQSWebClient.so and libQSSistemaTS.so in the program's folder, and the
// HTTPS fake on loopback as "localhost" (the cloud, or the relay in the relay tests).
// The module made is a TRecordingCloudLink: it keeps a copy of every object handed
// to InviaLog before passing it on.
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "TestFrame.h"
#include "DMCltWeb.h"
#include "FakeHttpsServer.h"
#include "Http.h"
#include "SqlDataSet.h"
#include "WebClientUtils.h"

namespace cltest {

class TRecordingCloudLink : public TDMCltWeb {
public:
  using TDMCltWeb::TDMCltWeb;
  struct Call {
    int op;
    json::Object str;
  };
  QList<Call> Calls() {
    QMutexLocker l(&m);
    return calls;
  }
  void Clear() {
    QMutexLocker l(&m);
    calls.clear();
  }
  // The object as the library received it (InviaLog may complete it first).
  void InviaLog(int op, json::Object str, const std::vector<TCloudFile>* files) override {
    const auto record = qScopeGuard([&] {
      QMutexLocker l(&m);
      calls << Call{op, json::parseObject(json::write(str))};
    });
    TDMCltWeb::InviaLog(op, str, files);
  }

private:
  QMutex m;
  QList<Call> calls;
};

class CloudLinkTest : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  lmtest::FakeHttpsServer server{QStringLiteral("localhost")};
  QString file1, file2;
  TRecordingCloudLink* web = nullptr;
  // The practice's settings row, written by start() unless withAccount is false.
  bool withAccount = true;
  int accountId = 1, tipoInvio = 1;
  QString sincro = "111111";
  bool withLibraries = true;
  // Makes the module (a test may answer the library's windows in a subclass).
  std::function<std::unique_ptr<TRecordingCloudLink>(TDMClt&)> makeLink = [](TDMClt& d) {
    return std::make_unique<TRecordingCloudLink>(d);
  };
  // The fake's answer per path (default: a new cloud id per request).
  std::function<lmtest::FakeReply(const lmtest::FakeRequest&)> handler;
  int nextId = 0;
  QMutex idMutex;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    ini("SeverRestUrl", "IP", "localhost");
    ini("SeverRestTS", "IP", "localhost");
    file1 = tmp.file("paz1.gdb");
    file2 = tmp.file("paz2.gdb");
    QFile::copy(pattest::newFile(), file1);
    QFile::copy(pattest::newFile(), file2);
    for (const QString& f : {file1, file2}) QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    sql(file1,
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, EMAIL, TELCELL, NATO_A, "
        "DATA_DI_NASCITA, CF) values (12, 'ROSSI', 'MARIO', 'B12', 0, 'm@r.it', '333', 'PISA', '1980-01-01', "
        "'RSSMRA80A01H501U')");
    sql(file1, "insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB, STATO) values (12, 'mario', 'P12', 0)");
    sql(file1,
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
        "ID_WEB, PREVTOTSCONT, CUREMATURATE) values (12, 1, 1, '0', 1, '2024-01-01', 'Protesi', 'F1', 300, 100)");
    sql(file1,
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
        "PREVTOTSCONT, CUREMATURATE) values (12, 2, 1, '0', 2, '2024-02-01', 'Igiene', 300, 300)");
    sql(file2, "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (7, 'VERDI', 'ANNA', 'B7', 0)");
    sql(file2, "insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB, STATO) values (7, 'anna', 'P7', 0)");
    listFiles({file1, file2});
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    net::setTestRoute("localhost", server.port());
    net::setTestCaFile(server.caFile());
    server.setHandler([this](const lmtest::FakeRequest& r) { return answer(r); });
  }
  // Datasets of a test on the data module's connections: freed before the data module.
  std::vector<std::unique_ptr<ds::SqlDataSet>> own;
  ds::SqlDataSet* dataset(const QString& select) {
    own.push_back(std::make_unique<ds::SqlDataSet>(dm->IBAn->database(), dm->IBAn->transaction()));
    own.back()->setSelectSQL(select);
    own.back()->open();
    return own.back().get();
  }

  void TearDown() override {
    if (web) web->WaitForHandovers();
    own.clear();
    frame.reset();
    dm.reset();
    TDMClt::CloudLinkFactory = nullptr;
    net::clearTestSeams();
    server.stop();
    DataModuleTest::TearDown();
  }

  lmtest::FakeReply answer(const lmtest::FakeRequest& r) {
    if (handler) return handler(r);
    if (r.path == "/studios/login.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"max_dimensione_files":10000000,"dimensione_files":0,)"
                                     R"("max_file":1000000,"esten":";jpg;png;pdf","id_web_studio":"S1"}]})");
    QMutexLocker l(&idMutex);
    return lmtest::FakeReply::json(
        QString(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"W%1","id":"R%1"}]})").arg(++nextId).toUtf8());
  }

  void sql(const QString& file, const QString& text) {
    auto d = pattest::open(file);
    pattest::exec(d.get(), text);
    d->defaultTransaction()->commit();
  }
  QStringList rows(const QString& file, const QString& text) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), text);
  }
  void cfg(const QString& text) { configDb.exec(text); }
  void writeAccount() {
    configDb.exec("delete from WEBACCOUNT");
    configDb.run([&](db::Database& d) {
      db::Query q(&d, d.defaultTransaction());
      q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA, WEB_TIME_SYNC) "
               "values (:I, :D, :T, :S, 0)");
      q.bind("I", accountId);
      q.bind("D", EncryptString(R"({"usr":"studio1","pwd":"pw1","id":"S1"})").toLatin1());
      q.bind("T", tipoInvio);
      q.bind("S", sincro);
      q.execute();
    });
  }
  // A fiscal heading with its two tax-card texts: a text is stored enciphered, bytes
  // as they are (an unreadable value), a null value as NULL.
  void addHeading(const QString& sigla, const QVariant& ts, const QVariant& account) {
    configDb.run([&](db::Database& d) {
      db::Query q(&d, d.defaultTransaction());
      q.setSQL("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, SISTEMATS, ACCOUNT_SISTEMATS) values (:S, :S, :T, :A)");
      q.bind("S", sigla);
      const auto stored = [](const QVariant& v) {
        return v.typeId() == QMetaType::QString ? QVariant(EncryptString(v.toString()).toLatin1()) : v;
      };
      q.bind("T", stored(ts));
      q.bind("A", stored(account));
      q.execute();
    });
  }
  QStringList queue() { return configDb.rows("select TIPO_LOG from WEBLOG order by ID_WEBLOG"); }

  void start() {
    if (withAccount) writeAccount();
    if (withLibraries)
      for (const char* lib : {"libQSWebClient.so", "libQSSistemaTS.so"})
        QFile::link(realBin + "/" + lib, bin + "/" + lib);
    TDMClt::CloudLinkFactory = [this](TDMClt& d) -> std::unique_ptr<QObject> {
      auto w = makeLink(d);
      web = w.get();
      return w;
    };
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    ASSERT_NE(web, nullptr);
    dm->SetCurIdFile(0);
  }
  // Patient 12 of the first file on that folder, a chart window in front.
  void load(int folder = 1) {
    frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, 1);
    dm->CaricaPaziente(12);
    if (dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger() != folder)
      ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", folder));
    web->WaitForHandovers();
    web->Clear();
  }
  // The objects handed over since the last Clear, after their threads ended.
  QList<TRecordingCloudLink::Call> handed() {
    web->WaitForHandovers();
    return web->Calls();
  }
  QList<json::Object> bodies(const QString& path) const {
    QList<json::Object> out;
    for (const auto& r : server.requests(path)) out << json::parseObject(QString::fromUtf8(r.body));
    return out;
  }
};

}  // namespace cltest

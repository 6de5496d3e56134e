// The plug-in as the host program uses it: loaded with QLibrary from the
// program's folder, objects from the export, a change queued through one
// object and sent through another.
#include <QCoreApplication>
#include <QLibrary>

#include "CloudFixture.h"
#include "IWebClientCreaLog.h"

using namespace cloudtest;

namespace {

class Plugin : public CloudTest {};

TEST_F(Plugin, LoadedLikeTheHostQueuesAndSends) {
  tipoInvio = 1;
  prepare();
  QLibrary lib(QCoreApplication::applicationDirPath() + "/lib" + kWebClientLibrary + ".so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  auto get = reinterpret_cast<TGetWebClientCreaLog>(lib.resolve(kWebClientExport));
  ASSERT_NE(get, nullptr);
  IWebClientCreaLog* one = get();
  IWebClientCreaLog* two = get();
  EXPECT_NE(one, two);

  json::Object result;
  one->CreaLogMess(obj(R"({"id_web_paz":"P1","testo":"Buongiorno\nalle 9"})"), result);
  EXPECT_TRUE(result.isNull());
  EXPECT_TRUE(cloud.requests("/messaggios/add.json").isEmpty());
  EXPECT_TRUE(two->isHostPing());
  two->ElaboraLog(json::Object::New(), result);
  ASSERT_FALSE(result.isNull());
  EXPECT_EQ(result.keys(), QStringList{"0"});
  const auto sent = cloud.requests("/messaggios/add.json");
  ASSERT_EQ(sent.size(), 1);
  const json::Object body = json::parseObject(QString::fromUtf8(sent[0].body));
  EXPECT_EQ(body.S("testo"), "Buongiorno\nalle 9");
  EXPECT_EQ(body.S("id_web_paz"), "P1");

  EXPECT_FALSE(two->MostraRecuperoNotifiche());

  // CambiaUrl cleans the address before posting it
  reply("/studios/edit.json", R"({"codice":0})");
  one->CambiaUrl("Studio Rossi.Dental@Pisa", result);
  EXPECT_EQ(json::parseObject(QString::fromUtf8(cloud.requests("/studios/edit.json").value(0).body)).S("url_studio"),
            "studiorossidentalpisa");
  EXPECT_EQ(result.S("url_studio_completo"), "https://studio.example/s1");

  // RegistraPazienteDirect with an existing account asks for no new one
  reply("/accounts/verifica_account.json", R"({"codice":2,"dati":[{"username":"u"}]})");
  two->RegistraPazienteDirect(obj(R"({"badge":"B1","cf":"X","username":"u","password":"p","email":"e"})"), result);
  EXPECT_TRUE(cloud.requests("/accounts/add.json").isEmpty());
  EXPECT_EQ(result.S("url_studio"), "https://studio.example/s1");
  EXPECT_EQ(result.I("codice"), 2);  // queued only: the last account reply
}

}  // namespace

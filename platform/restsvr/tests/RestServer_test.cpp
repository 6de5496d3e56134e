// The tablets' server on a free loopback port, driven by an HTTP client of the
// test, with a stand-in main window that answers the server's requests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <future>

#include "DbFixtures.h"
#include "FbBackend.h"
#include "FtpTestServer.h"
#include "FbDatabase.h"
#include "Ipc.h"
#include "RestServer.h"
#include "TestSupport.h"

namespace {

// One yes/no question, one text question and the signature. The signature has a datafield as well,
// so the tests can show that it is left out of the writable columns.
const char* const kQuestions =
    R"([{"id":0,"domanda":"Soffre di diabete?","risposta":"","datafield":"DIABETE","tipo":"1","principale":true,"domandacollegata":-1,"valori":null},)"
    R"({"id":1,"domanda":"Allergie","risposta":"","datafield":"TIPO_ALLERGIE","tipo":"0","principale":true,"domandacollegata":-1,"valori":null},)"
    R"({"domanda":"Firma","tipo":"6","risposta":"","datafield":"firma","principale":true}])";

// Creates the tables without rows; the fixture and the tests insert what they need. A WEBLOG row
// is identified by its timestamp together with the workstation.
QString configDb() {
  return lmtest::cachedDatabase("restsvr-config", "3", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE IMP_IMMAGINI (ID INTEGER NOT NULL PRIMARY KEY, ALIAS1 VARCHAR(30), "
                       "ALIAS_PATH1 VARCHAR(255), HOSTFTP VARCHAR(30), PORTFTP INTEGER, USERFTP VARCHAR(30), "
                       "PWDFTP VARCHAR(30))");
    d.executeImmediate("CREATE TABLE WEBLOG (ID_WEBLOG TIMESTAMP NOT NULL, PC VARCHAR(25) NOT NULL, TIPO_LOG SMALLINT, "
                       "ACTION_LOG SMALLINT, NICKNAME VARCHAR(100), DATA DATE, NOME VARCHAR(25), BADGE VARCHAR(100), "
                       "NUMERO_CARTELLA SMALLINT, CAMPO_MEMO BLOB SUB_TYPE 1, CODICE_CLIENTE INTEGER, DB_PATH VARCHAR(255), "
                       "PRIMARY KEY (ID_WEBLOG, PC))");
    d.executeImmediate("CREATE TABLE IMP_MODULE (ID INTEGER NOT NULL PRIMARY KEY, TIPO1 VARCHAR(30), "
                       "STRUCT_1 BLOB SUB_TYPE 0, STRUCT_2 BLOB SUB_TYPE 0)");
  });
}

// NOTE in ANAMNESI is a real column that kQuestions does not ask for, so a test can show that it
// stays null. Each call has to yield a database of its own, because the image test uses one as the
// patient file and a second one as the separate image store.
QString patientDb() {
  return lmtest::cachedDatabase("restsvr-patient", "2", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE IMPOSTAZIONI (ID INTEGER NOT NULL PRIMARY KEY, SAVETO CHAR(1), "
                       "EXTERNAL_GDB VARCHAR(255), HOSTFTP VARCHAR(30))");
    d.executeImmediate("CREATE TABLE ANAMNESI (CODICE_CLIENTE INTEGER NOT NULL PRIMARY KEY, DATA DATE, DIABETE SMALLINT, "
                       "TIPO_ALLERGIE VARCHAR(40), NOTE BLOB SUB_TYPE 1)");
    d.executeImmediate("CREATE TABLE IMMAGINI (CODICE_CLIENTE INTEGER NOT NULL, NUMERO_CARTELLA SMALLINT NOT NULL, "
                       "AUTOID INTEGER NOT NULL, EXTFILE VARCHAR(255), COMMENTO VARCHAR(60), GRAPHICS BLOB SUB_TYPE 0, "
                       "PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID))");
  }, 1);
}

// Port 0 lets the system pick a free one. The socket closes on return, which leaves the port for
// the server to bind.
int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// A direct connection, so the tests prepare and check rows without going through the server. The
// tests pass dialect 1 for the patient file and use the default 3 for the configuration.
struct Conn {
  db::Database d;
  explicit Conn(const QString& path, int dialect = 3) {
    d.setDatabaseName(path);
    d.setParams({"user_name=SYSDBA", "password=x", "lc_ctype=UTF8"});
    d.setSqlDialect(dialect);
    d.open();
  }
  // Runs one statement in a transaction of its own and commits, so that the server's connection
  // can see the result.
  void exec(const QString& sql, const QVariantMap& p = {}) {
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    tr.commit();
  }
  // Starts a new transaction on each call, so it sees what the server has committed up to then.
  QList<QVariantList> rows(const QString& sql) {
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(sql);
    q.execute();
    QList<QVariantList> out;
    while (q.next()) {
      QVariantList r;
      for (int i = 0; i < q.columnCount(); ++i) r << q.value(i).variant();
      out << r;
    }
    tr.commit();
    return out;
  }
};

// Gives each test two databases, a window that plays the main program and a server on the loopback
// address. No listener runs until the test calls Publish or StartGeneral.
class RestServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    config = configDb();
    patient = patientDb();
    // The row the question list and the welcome text are read from; the tests expect these very
    // texts back.
    Conn(config).exec("insert into IMP_MODULE (ID, TIPO1, STRUCT_1, STRUCT_2) values (26, 'AnamnesiMobile', :L, :W)",
                      {{"L", QByteArray(kQuestions)}, {"W", QByteArray("Benvenuto <paziente>")}});
    msg = ipc::RegisterWindowMessage("MSGHttpLocaleServizi");
    main = std::make_unique<ipc::Window>("TLumetraeWnd", [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
      if (m != msg) return ipc::DefWindowProc(h, m, w, l);
      const QString text = ipc::TextOf(l);
      // Noted for the tests, which check the kind, the text and how many requests came.
      requests << qMakePair(int(w), text);
      // Kind 1000 waits for an answer, which goes to the window whose handle stands in the
      // request. Kind 1001 is just a notice and gets no text back.
      if (w == 1000) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        const ipc::HWND to = o.value("handle").toString().toULongLong();
        ipc::SendTextMessage(to, msg, 0, answer);
      }
      return 1;
    });
    restsvr::Login login{config, {"user_name=SYSDBA", "password=x", "lc_ctype=UTF8"}};
    settings.port = freePort();
    settings.bindAddress = "127.0.0.1";
    // The server takes a copy of the settings, so the port and the address must be set before this
    // line.
    server = std::make_unique<restsvr::RestServer>(std::make_unique<restsvr::FbBackend>(login), settings);
  }
  void TearDown() override {
    // The server goes first, because its requests are addressed to the window.
    server.reset();
    main.reset();
  }

  // The client waits on a thread of its own: the server's requests to the
  // main window are handled here meanwhile.
  template <typename F>
  auto client(F f) {
    // The function is copied into the thread, but what it captures by reference belongs to the
    // caller. That holds because client() does not return before the thread has its result.
    auto fut = std::async(std::launch::async, [this, f] {
      httplib::Client c("127.0.0.1", settings.port);
      c.set_connection_timeout(5);
      c.set_read_timeout(20);
      return f(c);
    });
    while (fut.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
    // Reached once the result is ready. Waiting here straight away would block the thread that has
    // to handle the window's messages, and a registration would get no answer.
    return fut.get();
  }
  // Returns the HTTP status, or -1 when no answer came at all, as with a stopped listener. The
  // body is left unchanged in that case.
  int get(const std::string& path, std::string* body = nullptr) {
    return client([&](httplib::Client& c) {
      auto r = c.Get(path.c_str());
      if (r && body) *body = r->body;
      return r ? r->status : -1;
    });
  }
  int post(const std::string& path, const std::string& data, std::string* body = nullptr) {
    return client([&](httplib::Client& c) {
      auto r = c.Post(path.c_str(), data, "application/json");
      if (r && body) *body = r->body;
      return r ? r->status : -1;
    });
  }
  // folder and image keep their default of -1, so an image offer covers all pictures of patient 7.
  restsvr::Offer offer(restsvr::Offer::Kind kind, const QString& badge = "B7") {
    restsvr::Offer o;
    o.kind = kind;
    o.patient = 7;
    o.database = patient;
    o.host = "STUDIO1";
    o.fullName = "Rossi Anna";
    o.badge = badge;
    o.firstName = "Anna";
    return o;
  }

  lmtest::TempDir tmp;
  QString config, patient;
  ipc::UINT msg = 0;
  std::unique_ptr<ipc::Window> main;
  QList<QPair<int, QString>> requests;
  QString answer = R"({"message":"B99","doc":false})";
  restsvr::Settings settings;
  std::unique_ptr<restsvr::RestServer> server;
};

// Follows one offer from publishing to withdrawal and checks at each stage both the HTTP status
// and the WEBLOG rows. Publish alone starts the listener, yet the general pages stay closed until
// StartGeneral.
TEST_F(RestServerTest, OnlyLiveOffersAreServed) {
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Anamnesi)));
  // general pages only after StartServer
  EXPECT_EQ(get("/index.html"), 404);
  EXPECT_EQ(post("/api/anagrafica", R"({"cognome":"Neri","nome":"Ugo"})"), 404);
  std::string body;
  EXPECT_EQ(get("/api/anamnesi?id=B7", &body), 200);
  const QJsonObject a = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  EXPECT_EQ(a.value("benvenuto").toString(), "Benvenuto Rossi Anna");
  // The signature is among the three: the tablet gets the full list, although that column cannot
  // be written.
  EXPECT_EQ(a.value("domande").toArray().size(), 3);
  // an offer of one kind names nothing of another, nor another badge
  EXPECT_EQ(get("/api/immagini?id=B7"), 404);
  EXPECT_EQ(get("/api/anamnesi?id=B8"), 404);
  // Without an id the badge is empty, and live() refuses it.
  EXPECT_EQ(get("/api/anamnesi"), 404);
  const auto rows = Conn(config).rows("select TIPO_LOG, ACTION_LOG, BADGE, PC, CODICE_CLIENTE from WEBLOG");
  ASSERT_EQ(rows.size(), 1);
  // TIPO_LOG -1 marks a row in line, and ACTION_LOG 0 equals the kind Anamnesi; the documents test
  // finds 2 there.
  EXPECT_EQ(rows[0], (QVariantList{-1, 0, "B7", "STUDIO1", 7}));
  // offering again replaces the row; withdrawing drops it and serves nothing more
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Anamnesi)));
  EXPECT_EQ(Conn(config).rows("select count(*) from WEBLOG")[0][0].toInt(), 1);
  // Withdrawing ends the offer but not the listener, so the next request gets a 404 and not a
  // failed connection.
  server->Cancel("B7");
  EXPECT_EQ(get("/api/anamnesi?id=B7"), 404);
  EXPECT_EQ(Conn(config).rows("select count(*) from WEBLOG")[0][0].toInt(), 0);
  ASSERT_TRUE(server->StartGeneral());
  EXPECT_EQ(get("/index.html", &body), 200);
  EXPECT_NE(body.find("anagrafica.html?a=1"), std::string::npos);
}

TEST_F(RestServerTest, QuestionnaireWritesListedColumnsOnlyAndTellsTheProgram) {
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Anamnesi)));
  // a column the list does not ask, and one that is no column name, are never written
  const std::string sent =
      R"({"risposte":{"DIABETE":true,"tipo_allergie":"pollini","NOTE":"x","DIABETE = 1; --":"1"},"firma":"data:image/png;base64,iVBO"})";
  // Both refused posts come before the good one, which can get 200 only if they left the offer
  // live.
  EXPECT_EQ(post("/api/anamnesi?id=B7", "{not json"), 400);
  EXPECT_EQ(post("/api/anamnesi?id=B7", R"({"risposte":{},"firma":"javascript:x"})"), 400);
  EXPECT_EQ(post("/api/anamnesi?id=B7", sent), 200);
  // Four answers were sent and two may arrive: true is stored as 1, and the lower-case
  // "tipo_allergie" still finds its column.
  const auto rows = Conn(patient, 1).rows("select CODICE_CLIENTE, DIABETE, TIPO_ALLERGIE, NOTE from ANAMNESI");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][0].toInt(), 7);
  EXPECT_EQ(rows[0][1].toInt(), 1);
  EXPECT_EQ(rows[0][2].toString(), "pollini");
  EXPECT_TRUE(rows[0][3].isNull());
  const auto log = Conn(config).rows("select ID_WEBLOG, CAMPO_MEMO from WEBLOG");
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0][1].toString(), "data:image/png;base64,iVBO");
  // Exactly one notice: the two refused posts must not have told the program anything.
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].first, 1001);
  const QJsonObject ev = QJsonDocument::fromJson(requests[0].second.toUtf8()).object();
  EXPECT_EQ(ev.value("tipo").toString(), "anamnesi");
  EXPECT_EQ(ev.value("nickname").toString(), "Rossi Anna");
  // The row id has to survive the way through text to the millisecond, or the program could not
  // find the row by it.
  EXPECT_EQ(QDateTime::fromString(ev.value("id_weblog").toString(), Qt::ISODateWithMs), log[0][0].toDateTime());
  // answered once: the offer is over
  EXPECT_EQ(post("/api/anamnesi?id=B7", sent), 404);
  // a second questionnaire updates the row
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Anamnesi)));
  // Neither the allergies nor a signature is sent this time. DIABETE goes from 1 to 0 and
  // "pollini" must stay, so an update may touch only the columns it was given.
  EXPECT_EQ(post("/api/anamnesi?id=B7", R"({"risposte":{"DIABETE":false}})"), 200);
  EXPECT_EQ(Conn(patient, 1).rows("select DIABETE, TIPO_ALLERGIE from ANAMNESI")[0], (QVariantList{0, "pollini"}));
}

// Covers the way to the program and back: the window's message returns to the client, and what the
// client sent reaches the window unchanged.
TEST_F(RestServerTest, RegistrationGoesToTheMainWindowAndItsAnswerBack) {
  ASSERT_TRUE(server->StartGeneral());
  std::string body;
  EXPECT_EQ(post("/api/anagrafica", R"({"cognome":"Neri","nome":"Ugo","cf":"NREUGO80A01H501U","idfile":1})", &body), 200);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("message").toString(), "B99");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].first, 1000);
  const QJsonObject sent = QJsonDocument::fromJson(requests[0].second.toUtf8()).object();
  EXPECT_EQ(sent.value("cf").toString(), "NREUGO80A01H501U");
  EXPECT_EQ(sent.value("idfile").toInt(), 1);
  // The client sent no handle; it is added on the way, so that the window knows where to send its
  // answer.
  EXPECT_FALSE(sent.value("handle").toString().isEmpty());
  answer = R"({"message":"KO errore di prova","doc":false})";
  EXPECT_EQ(post("/api/anagrafica", R"({"cognome":"Neri","nome":"Ugo"})", &body), 500);
  // bad input never reaches the program
  struct Bad {
    std::string body;
    int status;
  };
  // In turn: JSON cut short, an array where an object is needed, a missing "nome", and a body of
  // 9437184 bytes. The last exceeds the limit of 8388608 and gets 413 whatever it contains.
  for (const Bad& b : {Bad{"{\"cognome\":", 400}, Bad{"[1,2]", 400}, Bad{R"({"cognome":"Neri"})", 400},
                       Bad{std::string(9u << 20, ' '), 413}})
    EXPECT_EQ(post("/api/anagrafica", b.body), b.status) << b.body.substr(0, 20);
  // The two are the accepted registration and the one answered with "KO"; none of the four bad
  // bodies adds to them.
  EXPECT_EQ(requests.size(), 2);
}

// Goes through a document offer in the tablet's order: list, page, signature. The page is a real
// file, so its bytes can be compared.
TEST_F(RestServerTest, DocumentsPagesByPositionAndSignaturesIntoTheRow) {
  const QString page = tmp.file("p1.jpg");
  QFile f(page);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("JPEGDATA");
  f.close();
  restsvr::Offer o = offer(restsvr::Offer::Documenti);
  // One document with one page, so position 0 is the only valid value for both d and p.
  o.documents = QJsonArray{QJsonObject{{"documento", "Consenso"}, {"firma", true}, {"iddoc", 12},
                                       {"file", QJsonArray{QJsonObject{{"f", page}}}}}};
  ASSERT_TRUE(server->Publish(o));
  std::string body;
  EXPECT_EQ(get("/api/documenti?id=B7", &body), 200);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("documenti").toArray()[0].toObject()
                .value("pagine").toInt(), 1);
  EXPECT_EQ(get("/api/pagina?id=B7&d=0&p=0", &body), 200);
  EXPECT_EQ(body, "JPEGDATA");
  // In turn: a document past the end, a negative one, a page past the end, a position that is no
  // number, and a badge without an offer.
  for (const char* bad : {"/api/pagina?id=B7&d=1&p=0", "/api/pagina?id=B7&d=-1&p=0", "/api/pagina?id=B7&d=0&p=1",
                          "/api/pagina?id=B7&d=x&p=0", "/api/pagina?id=B8&d=0&p=0"})
    EXPECT_EQ(get(bad), 404) << bad;
  // Position 3 does not exist. The refusal must leave the offer live, since the next post expects
  // 200.
  EXPECT_EQ(post("/api/documenti?id=B7", R"([{"d":3,"firmapaziente":"data:image/png;base64,AA"}])"), 400);
  EXPECT_EQ(post("/api/documenti?id=B7", R"([{"d":0,"firmapaziente":"data:image/png;base64,AA"}])"), 200);
  const auto log = Conn(config).rows("select ACTION_LOG, CAMPO_MEMO from WEBLOG");
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0][0].toInt(), 2);
  const QJsonObject sig = QJsonDocument::fromJson(log[0][1].toString().toUtf8()).array()[0].toObject();
  // The post carried just the position and the signature, so the name and the iddoc must come from
  // the offer.
  EXPECT_EQ(sig.value("documento").toString(), "Consenso");
  EXPECT_EQ(sig.value("iddoc").toInt(), 12);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(requests[0].second.toUtf8()).object().value("tipo").toString(), "documenti");
  EXPECT_EQ(get("/api/pagina?id=B7&d=0&p=0"), 404);  // signed: no longer offered
}

// The images of an offered patient wherever the practice keeps them: files beside the
// data file, under a named alias, on the FTP store, in the rows themselves, in a
// separate image database. What cannot be had answers 404; the list names every row.
TEST_F(RestServerTest, ImagesAreServedFromEveryStore) {
  lmtest::FtpTestServer ftp;
  // Without a local FTP server the whole test is skipped, including the cases that do not need
  // one.
  if (!ftp.start()) GTEST_SKIP() << ftp.error().toStdString();
  // ASSERT_TRUE leaves only the function it stands in and needs that to return void, so a failed
  // open ends this helper and not the test.
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  const QString radio = tmp.path() + "/radiografie";
  // The space after \xD8 is needed: a hex escape takes in all the hex digits that follow, so the
  // "be" of "beside" would become part of it.
  write(QFileInfo(patient).absolutePath() + "/img/a.jpg", "\xFF\xD8 beside");
  write(radio + "/b.jpg", "\xFF\xD8 alias");
  write(ftp.root() + "/img/c.jpg", "\xFF\xD8 ftp");
  // Sets up the alias RADIO and the FTP store that the stored paths below refer to.
  Conn(config).exec(QString("insert into IMP_IMMAGINI (ID, ALIAS1, ALIAS_PATH1, HOSTFTP, PORTFTP, USERFTP, PWDFTP) "
                            "values (0, 'RADIO', '%1', '%2', %3, '%4', '%5')")
                        .arg(radio, ftp.host())
                        .arg(ftp.port())
                        .arg(ftp.user(), ftp.password()));
  // stored is the EXTFILE text. In these cases "+" leads to a file beside the data file, ":RADIO:"
  // to the alias folder and "-" to the FTP store; an empty text means the bytes are in the row.
  // Cases 5 and 6 name an unknown alias and a file that does not exist.
  struct Case {
    int id;
    const char* stored;
    const char* picture;  // served bytes; empty: 404
  } cases[] = {
      {1, "+\\img\\a.jpg", "\xFF\xD8 beside"}, {2, ":RADIO:b.jpg", "\xFF\xD8 alias"},
      {3, "-\\img\\c.jpg", "\xFF\xD8 ftp"},     {4, "", "\x89PNG in the row"},
      {5, ":ALTRO:b.jpg", ""},                       {6, "-\\img\\manca.jpg", ""},
  };
  Conn p(patient, 1);
  for (const Case& c : cases) {
    // A row without EXTFILE gets its bytes in GRAPHICS; the others get just the path.
    if (QString(c.stored).isEmpty())
      p.exec("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, COMMENTO, GRAPHICS) values (7, 1, :N, 'foto', :G)",
             {{"N", c.id}, {"G", QByteArray(c.picture)}});
    else
      p.exec("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, COMMENTO) values (7, 1, :N, :E, 'foto')",
             {{"N", c.id}, {"E", c.stored}});
  }
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Immagini)));
  std::string body;
  EXPECT_EQ(get("/api/immagini?id=B7", &body), 200);
  // All six rows are listed, including the two whose picture cannot be had; that shows only when
  // the picture is asked for.
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).array().size(), 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // get() leaves body alone when no answer comes, so the bytes of the case before could
    // otherwise pass for this one.
    body.clear();
    const int status = get("/api/immagine?id=B7&n=" + std::to_string(c.id), &body);
    if (QByteArray(c.picture).isEmpty()) {
      EXPECT_EQ(status, 404);
    } else {
      EXPECT_EQ(status, 200);
      EXPECT_EQ(body, c.picture);
    }
  }
  // A separate image database holds the rows of a file that names it.
  const QString images = patientDb();
  // Number 9 is not used in the patient file, so a picture found under it can only come from the
  // separate database.
  Conn(images, 1).exec("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, GRAPHICS) values (7, 1, 9, :G)",
                       {{"G", QByteArray("\xFF\xD8 separate")}});
  // The offer is not published again: the setting has to take effect on the next request, which
  // lists one row where there were six.
  p.exec("insert into IMPOSTAZIONI (ID, SAVETO, EXTERNAL_GDB) values (0, '2', :G)", {{"G", images}});
  EXPECT_EQ(get("/api/immagini?id=B7", &body), 200);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).array().size(), 1);
  EXPECT_EQ(get("/api/immagine?id=B7&n=9", &body), 200);
  EXPECT_EQ(body, "\xFF\xD8 separate");
}

// Passes a later time to DropWhenIdle in place of waiting. The limit is the default 30 minutes, so
// 29 must keep the server and 31 must stop it.
TEST_F(RestServerTest, IdleServerStopsAndForgetsItsOffers) {
  ASSERT_TRUE(server->Publish(offer(restsvr::Offer::Immagini)));
  EXPECT_FALSE(server->DropWhenIdle(QDateTime::currentDateTime().addSecs(31 * 60)));  // option off
  // Also restarts the idle clock, so the times below count from here.
  server->SetCloseWhenIdle(true);
  EXPECT_FALSE(server->DropWhenIdle(QDateTime::currentDateTime().addSecs(29 * 60)));
  EXPECT_TRUE(server->DropWhenIdle(QDateTime::currentDateTime().addSecs(31 * 60)));
  EXPECT_FALSE(server->running());
  EXPECT_TRUE(server->offers().isEmpty());
  // -1 and not 404, because the port no longer answers.
  EXPECT_EQ(get("/api/immagini?id=B7"), -1);
}

// Needs no server or database, so it does not use the fixture. The last case shows that an
// unreadable list permits no column at all.
TEST(RestServerColumns, OnlyPlainColumnsOfTheListAreWritable) {
  EXPECT_EQ(restsvr::WritableColumns(kQuestions), (QStringList{"DIABETE", "TIPO_ALLERGIE"}));
  EXPECT_EQ(restsvr::WritableColumns(R"([{"datafield":"A;DROP","tipo":"0"},{"datafield":"ok_1","tipo":"0"}])"),
            QStringList{"OK_1"});
  EXPECT_TRUE(restsvr::WritableColumns("not json").isEmpty());
}

}  // namespace

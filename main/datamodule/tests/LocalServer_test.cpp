// The local data server's requests to the data module over two listed data files:
// patients registered from a tablet (new, changed, unchanged, in two files, with
// bad input), the tablet events of WEBLOG, the data-file requests; and the whole
// path through the server library on a loopback port.
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <future>
#include <httplib.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMMain.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "Window.h"
#include "programs/RestServerLibrary.h"
#include "DMCltTabletContext.h"
#include "tablet/LocalServerGateway.h"
#include "tablet/TabletOffers.h"

namespace {

// A: 12 ROSSI MARIO with a fiscal code, 14 VERDI LUCA with an empty code.
// B: 20 ROSSI MARIO, the same code.
const QStringList& patientFiles() {
  // Built once per process, on the first call, and then shared by the tests, which therefore work
  // on copies. The generator values keep new codes apart: a patient added to the second file gets
  // a code above 200, away from the rows inserted here.
  static const QStringList files = {
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, TELEFONO, EMAIL) values (12, "
          "'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA70A01L219K', '011', 'mario@rossi.it')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, TELEFONO) values (14, 'VERDI', "
          "'LUCA', 'B14', 0, '', '055')",
      }, {{"COD_AN_GEN", 100}}),
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, TELEFONO) values (20, 'ROSSI', "
          "'MARIO', 'B20', 0, 'RSSMRA70A01L219K', '011')",
      }, {{"COD_AN_GEN", 200}}),
  };
  return files;
}

class DMLocalServer : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  // Position is meaning here: files[0] and files[1] are the files that "idfile" 0 and 1 name in a
  // request, and the same index is used on the data module's listDB.
  QStringList files;
  QStringList answers;  // what the data module sent to the tablet's window
  std::unique_ptr<ipc::Window> tabletWindow;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    // The list's size, 0 and then 1, is appended to the name so that the two copies cannot collide
    // in the temporary folder.
    for (const QString& f : patientFiles()) {
      const QString copy = tmp.file(QFileInfo(f).fileName() + QString::number(files.size()));
      QFile::copy(f, copy);
      // QFile::copy carries the source's permissions over, so a read-only source would give a copy
      // the data module could not write to.
      QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
      files << copy;
    }
    // The configuration and the file list are written before the data module is constructed,
    // because its startup works from them.
    listFiles(files);
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    // If this fails the test body is skipped but TearDown still runs; resetting the pointers that
    // are still null does no harm.
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    // Only a message with WParam 0 counts as a reply and is recorded as text; others take the
    // default handling. The 1 returned tells the sender that the reply was taken.
    tabletWindow = std::make_unique<ipc::Window>("TTablet", [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) {
      if (m != MsgHttpLocaleServiziId || w != 0) return ipc::DefWindowProc(h, m, w, l);
      answers << ipc::TextOf(l);
      return ipc::LRESULT(1);
    });
  }
  // The reverse of the construction order: the frame was built on the data module and must go
  // before it, and the base class cleans up only after both are gone.
  void TearDown() override {
    tabletWindow.reset();
    frame.reset();
    dm.reset();
    DataModuleTest::TearDown();
  }
  TLocalServerGateway& gateway() { return TLocalServerGateway::Of(TabletContextOf(*dm)); }
  // Returns the gateway's direct answer. The same request also sends a reply to the window passed
  // here, so tests can compare the two.
  QJsonObject registra(const QJsonObject& in) { return gateway().RegistraPaziente(in, tabletWindow->handle()); }
  // Reads through a connection made for this one call, so it sees what the data module has
  // committed and not its pending changes.
  QStringList rows(int file, const QString& sql) { return cfgtest::Conn(files[file]).rows(sql); }
  QStringList alerts() {
    QStringList out;
    for (ui::AlertWindow* w : dm->dxAlertWindowManager1->Windows())
      for (const ui::AlertMessage& m : w->Messages()) out << m.caption + ": " + m.text;
    // Closing the windows empties the list, so the next call reports only alerts shown since this
    // one. A test that skips a call finds the older alerts in its next check.
    dm->dxAlertWindowManager1->CloseAll();
    return out;
  }
  static QJsonObject answer(const QString& message) { return QJsonObject{{"message", message}, {"doc", false}}; }
  // QJsonObject keeps its keys sorted, so equal objects give the same compact text whatever the
  // order of insertion.
  static QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
};

// The count and the two ends pin the list of keys, so adding or dropping one shows up here.
TEST(TabletMerge, RegistryKeysInOrder) {
  EXPECT_EQ(TabletRegistryKeys().size(), 15);
  EXPECT_EQ(TabletRegistryKeys().first(), "cognome");
  EXPECT_EQ(TabletRegistryKeys().last(), "inviato_da");
}

// The steps build on each other: the second request finds the row the first one stored, and the
// window's replies are cleared between the later steps.
TEST_F(DMLocalServer, RegistrationNewChangedUnchangedAndInTwoFiles) {
  // New: nobody holds the code; the chosen file 1 receives him.
  QJsonObject neri{{"cognome", "Neri"}, {"nome", "Ugo"}, {"cf", "nriugo80a01h501p"}, {"telefono", "333"},
                   {"data_di_nascita", "1980-01-01"}, {"idfile", 1}};
  QJsonObject a = registra(neri);
  const QStringList added = rows(1, "select CODICE_CLIENTE, COGNOME, CF, TELEFONO, DATA_DI_NASCITA, CLI_FOR, BADGE "
                                    "from ANAGRAFICA where CF = 'NRIUGO80A01H501P'");
  // Must stop the test on failure, since the next line takes the first row.
  ASSERT_EQ(added.size(), 1) << text(a).toStdString();
  // A row comes back as one text with its columns joined by "|", in the order of the select:
  // cells[0] is the code, cells[6] the badge.
  const QStringList cells = added[0].split('|');
  EXPECT_GT(cells[0].toInt(), 200);
  // The code was sent in lower case and is stored in upper case; the surname keeps the case it was
  // typed in.
  EXPECT_EQ(cells.mid(1, 3), (QStringList{"Neri", "NRIUGO80A01H501P", "333"}));
  EXPECT_TRUE(cells[4].startsWith("1980-01-01")) << cells[4].toStdString();
  EXPECT_EQ(cells[5], "0");
  // A successful answer carries the patient's badge as its message, here the one given to the new
  // row.
  EXPECT_EQ(a, answer(cells[6]));
  EXPECT_EQ(answers, QStringList{text(a)});
  EXPECT_EQ(alerts(), QStringList{"Anagrafica Paziente: Inserito Nuovo Paziente Neri Ugo"});
  // The code typed in lower case again finds him: no second row.
  EXPECT_EQ(registra(neri), a);
  EXPECT_EQ(rows(1, "select count(*) from ANAGRAFICA where CF = 'NRIUGO80A01H501P'"), QStringList{"1"});
  EXPECT_TRUE(alerts().isEmpty());

  // Changed, in two files: both rows merged, the first file answers and tells.
  answers.clear();
  // "idfile" 1 does not restrict the update: the code is found in both files, and the answer is
  // B12 from file 0, not B20. The e-mail is missing from the request and must survive the merge.
  a = registra({{"cognome", "ROSSI"}, {"nome", "Mario"}, {"cf", "RSSMRA70A01L219K"}, {"telefono", "0119"}, {"idfile", 1}});
  EXPECT_EQ(rows(0, "select TELEFONO, EMAIL, COGNOME from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"0119|mario@rossi.it|ROSSI"});
  EXPECT_EQ(rows(1, "select TELEFONO from ANAGRAFICA where CODICE_CLIENTE = 20"), QStringList{"0119"});
  EXPECT_EQ(a, answer("B12"));
  EXPECT_EQ(answers, QStringList{text(answer("B12"))});
  EXPECT_EQ(alerts(), QStringList{"Anagrafica Paziente: Aggiornato Paziente ROSSI Mario"});

  // Unchanged (letter case only): the badge, no alert.
  answers.clear();
  // No "idfile" is given: a code already on file is enough to find the patient, and the index
  // matters only when a new row needs a place.
  a = registra({{"cognome", "rossi"}, {"nome", "MARIO"}, {"cf", "RSSMRA70A01L219K"}, {"email", "MARIO@ROSSI.IT"}});
  EXPECT_EQ(a, answer("B12"));
  EXPECT_TRUE(alerts().isEmpty());
  EXPECT_EQ(rows(0, "select EMAIL from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"mario@rossi.it"});
}

TEST_F(DMLocalServer, EmptyFiscalCodeMatchesNobodyAndBadFileIndexesAreRefused) {
  // VERDI has an empty code: a tablet without one must not overwrite him.
  QJsonObject a = registra({{"cognome", "Bianchi"}, {"nome", "Ada"}, {"cf", ""}, {"telefono", "999"}, {"idfile", 0}});
  EXPECT_EQ(rows(0, "select COGNOME, TELEFONO from ANAGRAFICA where CODICE_CLIENTE = 14"), QStringList{"VERDI|055"});
  EXPECT_EQ(rows(0, "select count(*) from ANAGRAFICA where COGNOME = 'Bianchi'"), QStringList{"1"});
  EXPECT_NE(a.value("message").toString(), "B14");
  // A code with quotes is a value, never SQL.
  registra({{"cognome", "Rosa"}, {"nome", "Eva"}, {"cf", "X' OR CF <> '"}, {"telefono", "1"}, {"idfile", 0}});
  // Pasted between quotes in a statement, that code would turn the condition into one that other
  // rows meet, and their telephone would become "1". Both still have their own numbers.
  EXPECT_EQ(rows(0, "select TELEFONO from ANAGRAFICA where CODICE_CLIENTE in (12, 14) order by 1"), (QStringList{"011", "055"}));
  // Indexes outside the list, negative ones and texts: "KO", nothing stored.
  const QString before = rows(0, "select count(*) from ANAGRAFICA")[0] + rows(1, "select count(*) from ANAGRAFICA")[0];
  // With two files listed the valid indexes are 0 and 1, so 2 is the first one past the end. The
  // null value stands for a request without the key. The fiscal code is one nobody holds, so a
  // file has to be chosen.
  for (const QJsonValue bad : {QJsonValue(2), QJsonValue(-1), QJsonValue("x"), QJsonValue()}) {
    answers.clear();
    QJsonObject in{{"cognome", "Nuovo"}, {"nome", "Tizio"}, {"cf", "NVOTZI80A01H501M"}};
    if (!bad.isNull()) in.insert("idfile", bad);
    a = registra(in);
    EXPECT_TRUE(a.value("message").toString().startsWith("KO")) << text(a).toStdString();
    // A refusal is also sent to the tablet's window, once, so the tablet is not left waiting.
    EXPECT_EQ(answers.size(), 1);
  }
  // The two counts are joined as text, so 4 and 1 would read "41"; a row added to either file
  // changes the result.
  EXPECT_EQ(rows(0, "select count(*) from ANAGRAFICA")[0] + rows(1, "select count(*) from ANAGRAFICA")[0], before);
}

TEST_F(DMLocalServer, DataFileRequestsAnswerFileZeroForIndexesOutsideTheList) {
  struct Case {
    qint64 kind;
    int file;
  } cases[] = {{1, 1}, {0, 0}, {5, 0}, {-3, 0}};
  for (const Case& c : cases) {
    answers.clear();
    // WParam is the index asked for and LParam the window to reply to. The field is unsigned, so
    // -3 arrives as a huge number and has to be recognised as outside the list.
    TMessage m{MsgHttpLocaleServiziId, quint64(c.kind), qint64(tabletWindow->handle()), 0};
    gateway().HttpLocaleServizi(m);
    EXPECT_EQ(answers, QStringList{dm->listDB[size_t(c.file)]->databaseName()}) << c.kind;
  }
}

TEST_F(DMLocalServer, TabletEventsByTipo) {
  cfgtest::Conn c(configPath());
  c.exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values ('2026-01-02 10:00:00.123', 'PC1', -1, 0, 'B12', 'data:image/png;base64,AA')");
  c.exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE) values ('2026-01-02 10:00:01', 'PC1', -1, 0, 'B14')");
  c.exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values ('2026-01-02 10:00:02', 'PC1', -1, 2, 'B12', '[{\"documento\":\"Consenso\"}]')");
  c.exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE) values ('2026-01-02 10:00:03', 'PC1', -1, 2, 'B14')");
  // Without the commit the data module, on a connection of its own, would not see these rows.
  c.tr.commit();
  // Sends an event as the server does: WParam 1001 marks it, and LParam is the address of the
  // JSON's UTF-16 text. That text is a local, so the gateway must finish reading it before the
  // call returns.
  auto event = [&](const char* tipo, const char* id) {
    const QString json = text(QJsonObject{{"tipo", tipo}, {"id_weblog", id}, {"nickname", "Rossi Mario"}});
    TMessage m{MsgHttpLocaleServiziId, 1001, 0, 0};
    m.LParam = qint64(reinterpret_cast<quintptr>(json.utf16()));
    gateway().HttpLocaleServizi(m);
  };
  auto log = [&] { return cfgtest::Conn(configPath()).rows("select ID_WEBLOG, TIPO_LOG from WEBLOG order by ID_WEBLOG"); };
  event("anamnesi", "2026-01-02T10:00:00.123");  // answers to import: kept as -2
  // The row was stored without a fraction and the event says ".000": the two must still match as
  // the same instant, just as "T" must match the space.
  event("anamnesi", "2026-01-02T10:00:01.000");  // nothing to import: gone
  event("documenti", "2026-01-02T10:00:02.000");  // signed documents: -3
  event("documenti", "2026-01-02T10:00:03.000");  // no CAMPO_MEMO: gone silently
  // Names the row that has just become -3; an unknown type must leave it so.
  event("sconosciuto", "2026-01-02T10:00:02.000");
  event("anamnesi", "2026-09-09T10:00:00.000");   // no such row
  const QStringList l = log();
  // Of the four rows the first and third remain, the ones with a CAMPO_MEMO.
  ASSERT_EQ(l.size(), 2) << l.join('\n').toStdString();
  EXPECT_TRUE(l[0].endsWith("|-2"));
  EXPECT_TRUE(l[1].endsWith("|-3"));
  // Six events give three alerts: the document event without content, the unknown type and the
  // missing row show nothing.
  EXPECT_EQ(alerts(), (QStringList{
                          "Compilazione mobile: Rossi Mario ha completato l'anmnesi e va generato il pdf rientrando nell'anamnesi del paziente",
                          "Compilazione mobile: Rossi Mario ha completato l'anmnesi",
                          "Compilazione mobile: Rossi Mario sta firmando dei documenti. Alla fine generare i pdf rientrando nei documenti del paziente"}));
  // Malformed JSON reaches the error handler; nothing changes.
  const QString broken = "{tipo:";
  TMessage m{MsgHttpLocaleServiziId, 1001, qint64(reinterpret_cast<quintptr>(broken.utf16())), 0};
  EXPECT_THROW(gateway().HttpLocaleServizi(m), std::exception);
  EXPECT_EQ(log(), l);
}

TEST_F(DMLocalServer, LinksByKind) {
  using namespace tablet;
  // True gives the local address with port 9000, false the fixed site, whatever address is passed.
  EXPECT_EQ(HostHTTP(true, "10.0.0.5"), "http://10.0.0.5:9000");
  EXPECT_EQ(HostHTTP(false, "10.0.0.5"), QString::fromLatin1(kSitoPagine));
  const QString h = "http://10.0.0.5:9000";
  // Kinds 0 and 3 share the images page. Kind 2 opens the same page as kind 1 but with a fixed
  // test code in place of the badge.
  struct Case {
    int kind;
    const char* link;
  } cases[] = {{0, "http://10.0.0.5:9000/immagini?id=B12"},
               {3, "http://10.0.0.5:9000/immagini?id=B12"},
               {1, "http://10.0.0.5:9000/anamnesi.html?ip=10.0.0.5&id=B12"},
               {2, "http://10.0.0.5:9000/anamnesi.html?ip=10.0.0.5&id=testcodpers"},
               {7, "http://10.0.0.5:9000/documenti?id=B12"}};
  for (const Case& c : cases) EXPECT_EQ(QrLink(c.kind, h, "10.0.0.5", "B12"), c.link) << c.kind;
  EXPECT_EQ(GeneralPageAddress(0, h, "10.0.0.5", 0), "http://10.0.0.5:9000/index.html?ip=10.0.0.5");
  EXPECT_EQ(GeneralPageAddress(1, h, "10.0.0.5", 0), "http://10.0.0.5:9000/anagrafica.html?a=0&ip=10.0.0.5");
  EXPECT_EQ(GeneralPageAddress(2, h, "10.0.0.5", 1), "http://10.0.0.5:9000/anagrafica.html?a=1&ip=10.0.0.5&f=1");
  EXPECT_EQ(DataFileLabel(1, "/dati/a.gdb"), "1 - /dati/a.gdb");
  // The path has 40 characters: the first 15 and the last 16 are kept around five dots, so the
  // file name stays readable. The short path above is shown whole.
  EXPECT_EQ(DataFileLabel(2, "/home/studio/archivi/pazienti/centro.gdb"), "2 - /home/studio/ar.....ienti/centro.gdb");
}

// The whole way: the server library on a loopback port, a tablet's client, the
// main window's routing into the data module, and back.
TEST_F(DMLocalServer, RegistrationThroughTheServerLibrary) {
  // Listening on port 0 makes the system pick a free port. The probe is closed again so that the
  // server can bind the same number.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  ini("HttpLocale", "Porta", QString::number(port));
  // The library is linked into the test's own program folder, and the port written, before the
  // start command below needs them.
  ASSERT_TRUE(QFile::link(realBin + "/libLmRestSvr.so", bin + "/libLmRestSvr.so"));
  // Plays the main window: passes the server's message to the data module on this thread and hands
  // its Result back to the sender.
  ipc::Window mainWindow("TLumetraeWnd", [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg != MsgHttpLocaleServiziId) return ipc::DefWindowProc(h, msg, w, l);
    TMessage m{msg, w, l, 0};
    dm->HttpLocaleServizi(m);
    return m.Result;
  });
  dm->Action(cmd::ActionHttpStart)->trigger();
  ASSERT_TRUE(TRestServerLibrary::Of(*dm).Loaded());
  auto post = [&](const std::string& body) {
    // The request runs on another thread because this one must keep processing events: the main
    // window above belongs to it, and blocking here would leave the request unanswered until the
    // client's timeout.
    auto fut = std::async(std::launch::async, [&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(30);
      auto r = c.Post("/api/anagrafica", body, "application/json");
      // Status -1 means no HTTP response at all, which keeps a failed connection apart from an
      // error status.
      return r ? std::make_pair(r->status, r->body) : std::make_pair(-1, std::string());
    });
    while (fut.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
    return fut.get();
  };
  const auto [status, body] = post(R"({"cognome":"Gialli","nome":"Ivo","cf":"GLLVIO80A01H501U","idfile":1})");
  EXPECT_EQ(status, 200) << body;
  const QStringList stored = rows(1, "select BADGE from ANAGRAFICA where CF = 'GLLVIO80A01H501U'");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("message").toString(), stored[0]);
  EXPECT_EQ(post("{bad").first, 400);
  // Unloaded while mainWindow still exists, so the server cannot send to a window that is gone.
  TRestServerLibrary::Of(*dm).Unload();
}

}  // namespace

namespace {

// The QR commands want a patient; "QR Img" also the images command shown; "QR Doc"
// of the documents window a current document with a file; "Doc in Evidenza"
// highlighted documents.
TEST_F(DMLocalServer, QrAndHighlightedDocumentCommandsFollowThePatient) {
  cfgtest::Conn(files[0]).exec(
      "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, TITOLO, LINK) values (12, 1, 'Consenso', '+\\doc\\c.pdf')");
  // The states are recomputed first, since isEnabled only returns what the last update left.
  const auto enabled = [&](const char* name) {
    dm->UpdateActionStates();
    return dm->Action(QString::fromLatin1(name))->isEnabled();
  };
  for (const char* n : {"ActionImgQR", "ActionQRDoc", "ActionQRDocFin", "ActionQRGen", "ActionAnamQR", "ActionDocEvidenza"})
    EXPECT_FALSE(enabled(n)) << n;
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  ASSERT_EQ(dm->CurId(), 12);
  // ActionQRDocFin and ActionDocEvidenza are left out: a loaded patient is not enough for them,
  // and they are checked on their own below.
  for (const char* n : {"ActionImgQR", "ActionQRDoc", "ActionQRGen", "ActionAnamQR"}) EXPECT_TRUE(enabled(n)) << n;
  dm->Action(cmd::ActionImmagine)->setVisible(false);
  EXPECT_FALSE(enabled("ActionImgQR"));
  dm->Action(cmd::ActionImmagine)->setVisible(true);
  // Loading the patient may already have opened the documents; locate then makes document 1, which
  // has a LINK, the current one.
  if (!dm->IBDoc->active()) dm->IBDoc->open();
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", 1));
  EXPECT_TRUE(enabled("ActionQRDocFin"));
  dm->IBDoc->close();
  EXPECT_FALSE(enabled("ActionQRDocFin"));
  // The field is set by hand, so the command's rule is tested without any highlighted document
  // stored.
  dm->pazHasDocEv = 0;
  EXPECT_FALSE(enabled("ActionDocEvidenza"));
  dm->pazHasDocEv = 1;
  EXPECT_TRUE(enabled("ActionDocEvidenza"));
}

}  // namespace

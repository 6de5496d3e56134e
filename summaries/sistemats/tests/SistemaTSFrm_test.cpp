// The health-expense screen inside the summaries program's main window: records of
// three data files (one through the loopback server when it runs), sent through the
// real libQSSistemaTS.so to a relay fake scripted per call, outcomes written back.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QProcess>
#include <QTabBar>
#include <QTimer>

#include "../../tests/RiepScreensFixture.h"
#include "DatiGenForm.h"
#include "EventWait.h"
#include "FakeHttpsServer.h"
#include "FbDatabase.h"
#include "Net.h"
#include "LMRiepMain.h"
#include "RiepArgs.h"
#include "SistemaTSFrm.h"
#include "SistemaTSLibrary.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "Ipc.h"
#include "SistemaTSCFDlg.h"
#include "SistemaTSRecordDlg.h"
#include "WebClientUtils.h"

namespace {

// Stands in each row made by invoice(), and the printing test searches for it in the text of the
// PDF.
const char* const kCf = "RSSMRA80A01H501U";

// Runs act on the modal dialog of that class as soon as it shows.
template <class Dlg>
void onDialog(std::function<void(Dlg&)> act) {
  // Must be called before the action that opens the dialog, because that action does not return
  // until the dialog closes. The timer keeps firing inside the dialog's own event loop and looks
  // for it every 10 ms.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<Dlg*>(QApplication::activeModalWidget())) {
      // Stopped before act runs: act may handle events itself, and another tick would then run it
      // a second time on the same dialog.
      timer->stop();
      timer->deleteLater();
      act(*d);
    }
  });
  timer->start();
}

// Each test builds its data files, opens the screen and acts through its actions. The answers to
// its questions are queued in prompter beforehand; results are read from the list, from the files
// and from the requests that reached the server.
class SistemaTSFrmTest : public rieptest::RiepScreensTest {
protected:
  lmtest::FakeHttpsServer server{QStringLiteral("localhost")};
  TSistemaTSFrm* screen = nullptr;
  QString serverFile;  // the file on the loopback server, when it runs
  // Outcomes of "invia_spesa" in call order (then accepted ones); an entry may be a whole answer.
  QMutex mutex;
  QStringList outcomes;
  QStringList createAnswers;
  // Numbers the expenses created with the standard answer: the first gets id 501 and with it the
  // protocol P501.
  int calls = 0;

  void SetUp() override {
    RiepScreensTest::SetUp();
    // Drops a library loaded by an earlier test, so that this one is loaded from the test's own
    // program folder, linked on the next line.
    ForgetSistemaTSLibrary();
    QFile::link(realBin + "/libQSSistemaTS.so", bin + "/libQSSistemaTS.so");
    QFile ini(bin + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SeverRestTS]\nIP=localhost\n");
    ini.close();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The name localhost is routed to the port the fake listens on, and its certificate is
    // accepted through its own authority file.
    net::setTestRoute("localhost", server.port());
    net::setTestCaFile(server.caFile());
    server.setHandler([this](const lmtest::FakeRequest& r) { return relay(r); });
    // Only the two headings below exist afterwards, so S1 is position 0 of the combo box and S2
    // position 1.
    cfg("delete from INTESTAZIONI");
    heading("S1", "Studio", R"({"piva":"01234567890","cf":"PRPTZN60A01H501Z","spesa":"SR"})",
            R"({"abilita":true,"user_studio":"u1","pwd_studio":"p1","cognome":"Bianchi","nome":"Anna"})");
    // The same kind of heading with sending switched off; the headings test selects it to see the
    // list closed.
    heading("S2", "Spento", R"({"piva":"01234567890"})", R"({"abilita":false,"user_studio":"u2","pwd_studio":"p2"})");
    RegisterSistemaTSScreen();
  }
  void TearDown() override {
    // The screen goes first, while the server and the library it uses are still there.
    forgetScreens({27});
    server.stop();
    ForgetSistemaTSLibrary();
    RiepScreensTest::TearDown();
  }
  void heading(const QString& sigla, const QString& descr, const QString& ts, const QString& account) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, SISTEMATS, ACCOUNT_SISTEMATS) values (:S, :D, :T, :A)");
    q.bind("S", sigla);
    q.bind("D", descr);
    // The configuration keeps both texts encrypted, so the JSON goes through the same encryption
    // the screen expects to undo.
    q.bind("T", EncryptString(ts).toLatin1());
    q.bind("A", EncryptString(account).toLatin1());
    q.execute();
    c.tr.commitRetaining();
  }
  lmtest::FakeReply relay(const lmtest::FakeRequest& r) {
    // Held for the whole answer, because tests fill the scripted lists while the server may be
    // reading them.
    QMutexLocker lock(&mutex);
    if (r.path == "/ts/verifica_credenziali.json") return lmtest::FakeReply::json(R"({"codice":0})");
    if (r.path == "/ts/nuova_compilazione.json") return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":77}]})");
    if (r.path == "/ts/crea_spese.json") {
      // A scripted answer is used up by one request; once the list is empty, each creation
      // succeeds with the next id.
      if (!createAnswers.isEmpty()) return lmtest::FakeReply::json(createAnswers.takeFirst().toUtf8());
      return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"id":%1}]})").arg(500 + ++calls).toUtf8());
    }
    if (r.path == "/ts/invia_spesa.json") {
      const QString id = json::parseObject(QString::fromUtf8(r.body)).S("id");
      // An empty entry means the standard accepted answer, so a script can let the first record
      // pass and fail the second.
      QString o = outcomes.isEmpty() ? QString() : outcomes.takeFirst();
      // An entry that begins with a code is sent unchanged; any other is a single outcome and gets
      // wrapped in a dati list below.
      if (o.startsWith("{\"codice\"")) return lmtest::FakeReply::json(o.toUtf8());
      if (o.isEmpty())
        o = QString(R"({"tipo_risposta_ts":"","codice_risposta_ts":"0","descrizione_risposta_ts":"ok",)"
                    R"("protocollo_ts":"P%1","esito_chiamata_ts":"0"})")
                .arg(id);
      return lmtest::FakeReply::json(("{\"codice\":0,\"dati\":[" + o + "]}").toUtf8());
    }
    if (r.path == "/ts/dati_account.json") return lmtest::FakeReply::json(R"({"codice":0,"user_ts":"UTS","pincode":"999"})");
    if (r.path == "/ts/salva_account.json") return lmtest::FakeReply::json(R"({"codice":0})");
    // An unexpected path gets an error answer, so a wrong request shows up as a failed send.
    return lmtest::FakeReply::json(R"({"codice":99,"response_message":"sconosciuto"})");
  }
  QList<json::Object> bodies(const QString& path) {
    // The bodies come back parsed. Tests read them with value(n), which yields an empty object
    // when that request was not made.
    QList<json::Object> out;
    for (const auto& r : server.requests(path)) out << json::parseObject(QString::fromUtf8(r.body));
    return out;
  }
  static QString invoice(int id, const QString& date, const QString& extra = QString()) {
    // The extra text holds the columns, a bar and the values: "NO_TS|'1'" adds the column NO_TS
    // with '1'. The id is also the document number and the date also the payment date.
    return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, CF, COGNOME, "
                   "INTESTAZIONE, DATA_PAGAMENTO%1) values (7, 1, %2, 1, '%3', '%2', 100, '%4', 'ROSSI', 'S1', '%3'%5)")
        .arg(extra.isEmpty() ? QString() : ", " + extra.section('|', 0, 0))
        .arg(id)
        .arg(date, kCf)
        .arg(extra.isEmpty() ? QString() : ", " + extra.section('|', 1));
  }
  // File 1: three valid invoices and one in error; file 2: one valid; the server's file: one valid.
  void dataFiles(const QStringList& extra1 = {}) {
    // Invoices 1 to 3 are ready to send; the tax of -200 makes invoice 4 the one in error.
    // Statements passed in by a test run after them in the same file.
    QStringList one{invoice(1, "2026-02-01"), invoice(2, "2026-02-02"), invoice(3, "2026-02-03"),
                    invoice(4, "2026-02-04", "IMPORTO_TASSE|-200")};
    files = {pattest::newFileWith(one + extra1), pattest::newFileWith({invoice(11, "2026-03-01")})};
    for (int i = 0; i < files.size(); ++i) listFile(files[i], "0", "0", QString(), QString(), i);
    // The third file is added only when a test server is running, so the tests count with
    // expectedFiles() and not with a fixed number.
    const lmtest::TestServer s = lmtest::testServer();
    if (s.available()) {
      // The process number in the name keeps two runs at the same time from using one file.
      serverFile = s.dir + QString("/ts_%1.fdb").arg(QCoreApplication::applicationPid());
      QFile::remove(serverFile);
      QFile::copy(pattest::newFileWith({invoice(21, "2026-03-02")}), serverFile);
      // Read and write for everyone, because the database server opens the file under an account
      // of its own.
      QFile::setPermissions(serverFile, QFileDevice::Permissions(0x6666));
      listFile(serverFile, "0", "0", QString(), s.host, 2);
      cfg(QString("update DB set PWD = '%1' where HOST = '%2'").arg(s.password, s.host));
    }
  }
  void open() {
    makeWindow();
    // A fatal assertion inside makeWindow leaves only that function, so the failure has to be
    // checked here before the window is used.
    if (HasFatalFailure()) return;
    w->show();
    screen = RiepScreensTest::open<TSistemaTSFrm>(27);
    ASSERT_NE(screen, nullptr);
  }
  // File 1 has three valid invoices and each other file one. The valid total is therefore 2 +
  // expectedFiles(): 4 with two files, 5 with three.
  int expectedFiles() const { return serverFile.isEmpty() ? 2 : 3; }
  QStringList contRecs() {
    QStringList out;
    // Returns the invoice ids of the list shown, in its order, and leaves the list on its first
    // record. A test that needs another one calls locate afterwards.
    auto& t = screen->records.dxMemData1;
    for (t.first(); !t.eof(); t.next()) out << t.fieldByName("ID").asString();
    t.first();
    return out;
  }
  QStringList stored(const QString& file, int id) {
    auto d = pattest::open(file);
    // One row reads protocol|TS_IDINVIO|amount|payment date, so an invoice never sent gives "|||"
    // and its date.
    return pattest::rows(d.get(), QString("select TS_PROTINVIO, TS_IDINVIO, TS_IMPORTO, DATA_PAGAMENTO from CONTAB where "
                                          "AUTOID = %1")
                                      .arg(id));
  }
  void waitForSend() {
    // Events must keep running, because the sending thread has steps done on the main thread. The
    // wait ends after 60 seconds at the latest, and the assertion then reports a thread still
    // running.
    lmtest::processEventsUntil([&] { return !screen->sender.isRunning && !screen->sender.BulkRunning(); }, 60000);
    ASSERT_FALSE(screen->sender.BulkRunning());
  }
  void sendAll() {
    // Two answers: go on although there are records in error, and confirm the send.
    prompter.answer(ui::Button::Ok).answer(ui::Button::Ok);
    screen->ActionTS->trigger();
    waitForSend();
  }
  void sendCurrent() {
    // A single record is sent within the trigger call, so a test can check the stored result right
    // after it.
    prompter.answer(ui::Button::Ok);
    screen->ActionTSRec->trigger();
  }
};

TEST_F(SistemaTSFrmTest, RebuildSendOneThenAllValidAndSeeTheProtocolsAfterARebuild) {
  dataFiles();
  open();
  EXPECT_TRUE(screen->ComboIntest->isVisibleTo(screen));
  EXPECT_EQ(screen->LabelTS1->text(), "Spedizione a SistemaTS abilitata per Bianchi Anna 01234567890");
  EXPECT_FALSE(screen->ActionTS->isEnabled());  // no list yet
  screen->Avvia();
  // The valid invoices of all files; invoice 4 is counted apart on the errors tab.
  EXPECT_EQ(contRecs().size(), 2 + expectedFiles());
  EXPECT_EQ(screen->records.CountErr, 1);
  EXPECT_EQ(screen->PageControl1->tabText(1), "Record con errori (1)");
  EXPECT_TRUE(screen->ActionTS->isEnabled());

  // One record: the first of the list.
  screen->records.dxMemData1.locate("ID", 2);
  sendCurrent();
  // P501 is the protocol of the first expense created, 100 the amount stored with it; TS_IDINVIO
  // stays empty for an accepted expense.
  EXPECT_EQ(stored(files[0], 2), QStringList{"P501||100|2026-02-02T00:00:00"}) << prompter.texts().join("|").toStdString();
  EXPECT_EQ(screen->records.CountInv, 1);
  // The record sent leaves the list to send, one fewer than before.
  EXPECT_EQ(contRecs().size(), 1 + expectedFiles());
  const json::Object doc = bodies("/ts/crea_spese.json").value(0);
  EXPECT_EQ(doc.I("id_compilazione"), 77);
  EXPECT_EQ(doc.A("documenti_spesa").objectAt(0).S("numero_documento"), "2");
  EXPECT_EQ(doc.S("user_studio"), "u1");

  // All valid ones, on the thread: the one in error is never sent.
  prompter.clear();
  prompter.answer(ui::Button::Ok).answer(ui::Button::Ok);  // records in error: go on; confirm
  screen->ActionTS->trigger();
  // The trigger returns while the thread works, so the waiting panel and the disabled action can
  // be seen here, before the wait.
  EXPECT_TRUE(screen->PanelWait->isVisible());
  EXPECT_FALSE(screen->ActionTS->isEnabled());
  waitForSend();
  EXPECT_FALSE(screen->PanelWait->isVisible());
  EXPECT_TRUE(screen->ActionTS->isEnabled());
  // The last progress text: the records left after the single send, without the one in error.
  EXPECT_EQ(screen->LabelWaitProgress->text(), QString("Record %1 di %1").arg(1 + expectedFiles()));
  EXPECT_EQ(prompter.texts().value(0),
            "Ci sono record con errori vuoi continuare con l'invio?\r\nN.B. i record con errore non verranno inviati.");
  EXPECT_EQ(contRecs(), QStringList());
  // The one sent alone plus the 1 + expectedFiles() of the bulk send.
  EXPECT_EQ(screen->records.CountInv, 2 + expectedFiles());
  EXPECT_FALSE(stored(files[0], 1).value(0).startsWith("|"));
  EXPECT_EQ(stored(files[0], 4).value(0), "|||2026-02-04T00:00:00");
  EXPECT_TRUE(stored(files[1], 11).value(0).startsWith("P"));
  if (!serverFile.isEmpty()) EXPECT_TRUE(stored(serverFile, 21).value(0).startsWith("P"));
  EXPECT_EQ(server.requests("/ts/nuova_compilazione.json").size(), 1);  // kept for the screen's life

  // After a rebuild of the sent records the protocols are there.
  screen->CBRecord->setCurrentIndex(2);
  prompter.answer(ui::Button::Ok);  // rebuild again
  // Changing the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the test emits it.
  emit screen->CBRecord->activated(2);
  screen->PageControl1->setCurrentIndex(int(TSList::Sent));
  // All valid invoices, now read from the files as sent.
  EXPECT_EQ(contRecs().size(), 3 + expectedFiles() - 1);
  screen->records.dxMemData1.locate("ID", 2);
  // The list was built anew, so this protocol comes from the invoice row and not from memory.
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("TS_PROTINVIO").asString(), "P501");
}

TEST_F(SistemaTSFrmTest, AnswersOfEachKind) {
  const QString ok = R"({"tipo_risposta_ts":"","codice_risposta_ts":"0","descrizione_risposta_ts":"ok","protocollo_ts":"PX","esito_chiamata_ts":"0"})";
  const QString s017 = R"({"tipo_risposta_ts":"E","codice_risposta_ts":"S017","descrizione_risposta_ts":"gia presente","protocollo_ts":"","esito_chiamata_ts":"1"})";
  // Each case scripts the creation answers and the outcomes of one single send. It then gives the
  // texts shown after the confirmation, joined by a bar, the protocol stored and the number of
  // creations.
  const struct {
    const char* name;
    QStringList create, outcomes;
    QString message;   // shown at the end ("" none)
    QString protocol;  // stored afterwards
    int creates;
  } cases[] = {
      {"refused", {R"({"codice":99,"response_message":"rifiutato"})"}, {}, "Errore codice:99 - rifiutato", "", 1},
      {"no dati", {R"({"codice":0})"}, {}, "Errore sul server, il testo è copiato negli appunti", "", 1},
      {"blocking", {}, {R"({"tipo_risposta_ts":"E","codice_risposta_ts":"104","descrizione_risposta_ts":"blocco"})"},
       "Si è verificato un errore:\r\nblocco", "", 1},
      {"credentials", {}, {R"({"tipo_risposta_ts":"F","codice_risposta_ts":"1","descrizione_risposta_ts":""})"},
       "Credenziali errate o password scaduta. Verificare la configurazione di invio", "", 1},
      {"rejected", {}, {R"({"tipo_risposta_ts":"E","codice_risposta_ts":"E005","descrizione_risposta_ts":"cf","protocollo_ts":""})"},
       "Attenzione: ci sono 1 record non accettati per errore.", "", 1},
      {"already present", {}, {s017, ok}, "", "PX", 2},
      {"already present twice", {}, {s017, s017}, "Attenzione: ci sono 1 record non accettati per errore.|Attenzione: record non accettato.", "", 2},
      {"warning", {}, {R"({"tipo_risposta_ts":"","codice_risposta_ts":"W1","descrizione_risposta_ts":"w","protocollo_ts":"PW","esito_chiamata_ts":"2"})"},
       "Attenzione: ci sono record Inviati ma non Accolti.", "PW", 1},
  };
  dataFiles();
  open();
  screen->Avvia();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The creations are counted per case, so the requests of the case before must go.
    server.clearRequests();
    {
      QMutexLocker lock(&mutex);
      createAnswers = c.create;
      outcomes = c.outcomes;
    }
    prompter.clear();
    // Invoice 1 serves every case: a refused record stays in the list, and one that got a protocol
    // is put back at the end of the loop.
    screen->records.dxMemData1.locate("ID", 1);
    sendCurrent();
    // The first text is the request to confirm the send and is left out of the comparison.
    EXPECT_EQ(prompter.texts().mid(1).join("|"), c.message);
    EXPECT_EQ(stored(files[0], 1).value(0).section('|', 0, 0), c.protocol);
    EXPECT_EQ(server.requests("/ts/crea_spese.json").size(), c.creates);
    EXPECT_FALSE(screen->sender.isRunning);
    EXPECT_TRUE(screen->ActionTSRec->isEnabled());
    // After S017 the expense is submitted a second time as a variation, V, which is why these two
    // cases expect two creations. If the second answer is S017 again, the send gives up and stores
    // nothing.
    if (QString(c.name).startsWith("already")) {
      EXPECT_EQ(bodies("/ts/crea_spese.json").value(1).A("documenti_spesa").objectAt(0).S("operazione"), "V");
    }
    if (!c.protocol.isEmpty()) {  // back to the list to send for the next case
      auto d = pattest::open(files[0]);
      // The stored outcome is cleared in the file and the list rebuilt, since the record would
      // otherwise count as sent.
      pattest::execCommitted(d.get(), "update CONTAB set TS_PROTINVIO = null, TS_IDINVIO = null where AUTOID = 1");
      // Suppresses the question whether to run the query again, for which no answer is queued.
      screen->noMsgAvvio = true;
      screen->Avvia();
    }
  }
  screen->records.AdmitAll(true);
  screen->records.dxMemData1.locate("ID", 1);
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("inviato").asBoolean(), false);
}

TEST_F(SistemaTSFrmTest, ABlockingCodeStopsTheBulkSendAfterTheRecordsBefore) {
  dataFiles();
  open();
  screen->Avvia();
  {
    QMutexLocker lock(&mutex);
    // The empty entry lets invoice 1 through; the answer to invoice 2 stops the whole send, so the
    // records after it are not tried.
    outcomes = {QString(), R"({"tipo_risposta_ts":"E","codice_risposta_ts":"104","descrizione_risposta_ts":"fermo"})"};
  }
  sendAll();
  EXPECT_TRUE(prompter.texts().contains("Si è verificato un errore:\r\nfermo"));
  // What was stored before the stop remains stored.
  EXPECT_TRUE(stored(files[0], 1).value(0).startsWith("P"));
  EXPECT_EQ(stored(files[0], 2).value(0), "|||2026-02-02T00:00:00");
  // One of the 2 + expectedFiles() valid records was sent; the rest, with the one that was
  // stopped, is still to send.
  EXPECT_EQ(contRecs().size(), 1 + expectedFiles());
  EXPECT_FALSE(screen->PanelWait->isVisible());
  EXPECT_FALSE(screen->sender.isRunning);
}

// The trigger refuses the protocol of invoice 2 at each attempt. For invoice 3 it refuses only
// when the generator gives 1. Generators are not rolled back with the transaction, so the retry
// gets 2 and is stored.
TEST_F(SistemaTSFrmTest, FermaCreateOnlyAndWriteBackFailures) {
  // Record 3's write-back fails once (stored on the retry), record 2's always.
  dataFiles({"create exception E_TS 'scrittura rifiutata'", "create generator G_TS",
             "create trigger T_TS for CONTAB before update as begin "
             "if (new.AUTOID = 2 and new.TS_PROTINVIO is not null) then exception E_TS; "
             "if (new.AUTOID = 3 and new.TS_PROTINVIO is not null and gen_id(G_TS, 1) = 1) then exception E_TS; end"});
  open();
  screen->Avvia();
  // "Ferma" while the first record is in hand: it is finished and written back.
  screen->sender.onProgress = [this](const QString&) { screen->BtnFerma->click(); };
  // The hook presses the stop button at the first progress text. The record in hand is still
  // completed, so exactly one creation reaches the server.
  sendAll();
  EXPECT_EQ(server.requests("/ts/crea_spese.json").size(), 1);
  EXPECT_TRUE(stored(files[0], 1).value(0).startsWith("P"));
  EXPECT_EQ(contRecs().size(), expectedFiles() + 1);

  // Create-only: every record submitted, none checked or marked.
  server.clearRequests();
  // Without this the hook would stop the next sends too after their first record.
  screen->sender.onProgress = nullptr;
  screen->Creasolorecordsurendivo1->trigger();
  prompter.clear();
  sendAll();
  // All remaining valid records are created, but none is sent or marked, so the next part can send
  // the same ones again.
  EXPECT_EQ(server.requests("/ts/crea_spese.json").size(), expectedFiles() + 1);
  EXPECT_TRUE(server.requests("/ts/invia_spesa.json").isEmpty());
  EXPECT_EQ(stored(files[0], 2).value(0), "|||2026-02-02T00:00:00");
  EXPECT_TRUE(screen->Creasolorecordsurendivo1->isChecked());

  // Write-backs: retried at the end; the one that still fails is named once.
  screen->sender.sololog = false;
  prompter.clear();
  sendAll();
  EXPECT_TRUE(stored(files[0], 3).value(0).startsWith("P"));
  EXPECT_EQ(stored(files[0], 2).value(0), "|||2026-02-02T00:00:00");
  // The other texts, such as the questions answered by sendAll, are filtered out. One message must
  // remain, naming invoice 2 but not invoice 3.
  const QStringList shown = prompter.texts().filter("Non è stato possibile registrare");
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("documento 2, file 1, protocollo P")) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("documento 3,"));
  screen->records.AdmitAll(true);
  screen->records.dxMemData1.locate("ID", 2);
  // The outcome is still waiting to be written, so the record keeps that mark and does not count
  // as sent.
  EXPECT_TRUE(screen->records.dxMemData1.fieldByName("aggiornadb").asBoolean());
  EXPECT_FALSE(screen->records.dxMemData1.fieldByName("inviato").asBoolean());
  screen->records.AdmitAll(false);
}

TEST_F(SistemaTSFrmTest, PasswordChangeHeadingsAndTheMissingLibrary) {
  dataFiles();
  open();
  // An empty or cancelled password sends nothing.
  prompter.cancel();
  screen->BtnCambioPassword->click();
  prompter.answerText("");
  screen->BtnCambioPassword->click();
  EXPECT_TRUE(server.requests("/ts/dati_account.json").isEmpty());
  prompter.answerText("nuova");
  screen->BtnCambioPassword->click();
  // The new password is tried with the user read from the account data, and saved with the second
  // request checked below.
  const json::Object check = bodies("/ts/verifica_credenziali.json").value(0);
  EXPECT_EQ(check.S("user_ts"), "UTS");
  EXPECT_EQ(check.S("pwd_ts"), "nuova");
  EXPECT_EQ(bodies("/ts/salva_account.json").value(0).S("pwd_ts"), "nuova");
  EXPECT_EQ(prompter.texts().last(), "Password salvata con successo");

  // A disabled heading closes the list and disables sending; so does the heading filter off.
  screen->Avvia();
  // The heading changes below may then rebuild without a question.
  screen->noMsgAvvio = true;
  EXPECT_TRUE(screen->ActionTS->isEnabled());
  // Ticked, the list is no longer limited to one heading, so there is no single account to send
  // with.
  screen->CBIntest->setChecked(true);
  EXPECT_FALSE(screen->ActionTS->isEnabled());
  screen->CBIntest->setChecked(false);
  // Position 1 is S2, the disabled heading; the signal is emitted by hand because setting the
  // index does not emit it.
  screen->ComboIntest->setCurrentIndex(1);
  emit screen->ComboIntest->activated(1);
  EXPECT_EQ(screen->LabelTS1->text(), "Spedizione a SistemaTS disabilitata. Eseguire la Configurazione dalle impostazioni");
  EXPECT_FALSE(screen->ActionTS->isEnabled());
  EXPECT_EQ(contRecs(), QStringList());

  // The library missing: its box once, nothing sent.
  ForgetSistemaTSLibrary();
  settings::setProgramFolder(tmp.file("elsewhere"));
  prompter.clear();
  screen->ActionTSExecute();
  screen->ActionTSRecExecute();
  screen->BtnCambioPassword->click();
  // Three attempts, two sends and a password change, show one box between them.
  EXPECT_EQ(prompter.texts(), QStringList{"Impossibile caricare la dll QSSistemTS.dll"});
}

TEST_F(SistemaTSFrmTest, BadPeriodsCancelledRebuildAndAFileThatCannotBeRead) {
  dataFiles();
  {
    auto d = pattest::open(files[1]);
    // Without this column the invoice query fails on the second file, while the others can still
    // be read.
    pattest::execCommitted(d.get(), "alter table CONTAB drop TS_SPESA");
  }
  open();
  screen->Avvia();
  const QStringList first = contRecs();
  // The three valid invoices of file 1, plus the one of the server's file when there is one.
  EXPECT_EQ(first.size(), 3 + expectedFiles() - 2);  // file 2's record is missing...
  EXPECT_TRUE(prompter.texts().last().contains(QFileInfo(files[1]).fileName())) << prompter.texts().last().toStdString();

  TDatiGenForm* form = TRiepForm::PeriodForm();
  // The period runs from 2025 into 2026, so it is refused before the list is touched.
  form->SetPeriod(QDate(2025, 12, 1), QDate(2026, 1, 10));
  prompter.clear();
  screen->Avvia();
  EXPECT_EQ(prompter.texts(), QStringList{"Impossibile eseguire su anni diversi"});
  EXPECT_EQ(contRecs(), first);
  form->SetPeriod(QDate(2026, 1, 1), QDate(2026, 1, 10));
  prompter.clear();
  // Now the period is valid, and the rebuild stops at its question: the list must stay as it was.
  prompter.cancel();
  screen->Avvia();
  EXPECT_EQ(prompter.texts(), QStringList{"La query è stata eseguita. Vuoi eseguirla nuovamente?"});
  EXPECT_EQ(contRecs(), first);
}

// The items of the grid pop-up that show for the current record of the tab shown.
QStringList shownItems(TSistemaTSFrm* screen) {
  QMenu* m = screen->CurrentView()->popupMenu();
  // The visibility of the items is set for the current record and tab, so it is updated by hand,
  // without opening the menu.
  screen->UpdatePopup(m);
  QStringList out;
  for (QAction* a : m->actions())
    if (a->isVisible() && !a->isSeparator()) out << a->text();
  return out;
}

TEST_F(SistemaTSFrmTest, PopupItemsByTabCorrectionsAndLayoutsReset) {
  // Invoice 5 has a protocol and invoice 6 an exclusion reason, so with the choice of all records
  // each tab has something to show.
  dataFiles({invoice(5, "2026-02-05", "TS_PROTINVIO|'P5'"), invoice(6, "2026-02-06", "NO_TS|'1'")});
  open();
  screen->CBRecord->setCurrentIndex(int(TSChoice::All));
  screen->Avvia();
  // The first entry is dropped with mid(1) where the lists are compared, because the patient item
  // may come between it and the other two.
  const QStringList always{"Visualizza Fattura", "Ripristina default", "Personalizza campi"};
  EXPECT_EQ(shownItems(screen), QStringList({"Data Pagamento = Data Fattura", "Elenco Pagamenti",
                                             "Metti da inviare in cancellazione", "Metti da inviare in Variazione",
                                             "Escludi da Invio", "Visualizza Fattura", "Apri Paziente"}) +
                                    always.mid(1));
  screen->PageControl1->setCurrentIndex(int(TSList::Sent));
  EXPECT_TRUE(screen->cxGrid1DBTableViewTS->isVisibleTo(screen));
  EXPECT_EQ(shownItems(screen), QStringList({"Recupera Descrizione Esito", "Metti da inviare in cancellazione",
                                             "Metti da inviare in Variazione", "Visualizza Fattura", "Apri Paziente"}) +
                                    always.mid(1));
  screen->PageControl1->setCurrentIndex(int(TSList::Excluded));
  EXPECT_TRUE(screen->cxGridDBEsclusi->isVisibleTo(screen));
  // Excluded records offer the exclusion for ever and the re-inclusion instead of the re-queue
  // items.
  EXPECT_EQ(shownItems(screen), QStringList({"Data Pagamento = Data Fattura", "Elenco Pagamenti", "Escludi per sempre",
                                             "Reincludi in invio", "Visualizza Fattura"}) +
                                    always.mid(1));

  // Re-included: out of the excluded tab, which hides at 0; written as null.
  prompter.clear();
  prompter.answer(ui::Button::Ok);
  // Reason 5 includes the record again, which is why the question is worded the other way round.
  screen->Exclude(5);
  EXPECT_EQ(prompter.texts().value(0), "Includere la spesa?");
  EXPECT_EQ(screen->PageControl1->tabText(int(TSList::Excluded)), "Record esclusi 0");
  auto d = pattest::open(files[0]);
  EXPECT_EQ(pattest::rows(d.get(), "select NO_TS from CONTAB where AUTOID = 6"), QStringList{""});
  // The connection is closed before the screen writes to the same file again.
  d.reset();

  // The errors tab: its own view, and an exclusion answered Cancel changes nothing.
  screen->PageControl1->setCurrentIndex(int(TSList::Errors));
  EXPECT_TRUE(screen->cxGridDBSpese->isVisibleTo(screen));
  prompter.clear();
  prompter.answer(ui::Button::Cancel);
  // Cancel leaves the count as it was; the same call with OK below takes the record out.
  screen->Exclude(2);
  EXPECT_EQ(screen->records.CountErr, 1);
  prompter.answer(ui::Button::Ok);
  screen->Exclude(2);
  EXPECT_EQ(screen->records.CountErr, 0);
  EXPECT_EQ(screen->PageControl1->tabText(int(TSList::Errors)), "Record con errori");

  // Layouts forgotten and not saved at the close.
  screen->cxGrid1DBTableViewTS->saveLayout(screen->LayoutName(screen->cxGrid1DBTableViewTS));
  prompter.clear();
  screen->RipristinaDefault();
  EXPECT_EQ(prompter.texts(), QStringList{"La griglia dei dati è stata ripristinata con le impostazioni predefinite.\r\n"
                                          "Chiudere e riavviare l'applicazione"});
  EXPECT_FALSE(screen->IsSaveWindow);
  // Restoring fails because no saved layout is left.
  EXPECT_FALSE(screen->cxGrid1DBTableViewTS->restoreLayout(screen->LayoutName(screen->cxGrid1DBTableViewTS)));
}

TEST_F(SistemaTSFrmTest, ManySelectedRecordsAreExcludedBehindTheWaitingMessage) {
  QStringList many;
  // 101 invoices, ids 100 to 200, enough to bring up the waiting message.
  for (int id = 100; id < 201; ++id) many << invoice(id, "2026-02-10");
  dataFiles(many);
  open();
  screen->Avvia();
  screen->PageControl1->setCurrentIndex(int(TSList::Errors));
  screen->PageControl1->setCurrentIndex(int(TSList::ToSend));
  auto* view = screen->cxGrid1DBTableViewTS;
  view->setMultiSelect(true);
  // The model hands out its rows in portions, and selecting all takes only the rows already there;
  // everything is therefore fetched first.
  auto* m = view->model();
  while (m->canFetchMore({})) m->fetchMore({});
  view->table()->selectAll();
  ASSERT_GT(screen->SelectedRecords().size(), 100);
  prompter.clear();
  prompter.answer(ui::Button::Ok);
  screen->Exclude(3);
  // The second text, after the question that confirms the exclusion.
  EXPECT_EQ(prompter.texts().value(1), "Attendere perchè la query di aggiornamento può durare parecchi minuti");
  EXPECT_FALSE(screen->PanelWait->isVisible());
  EXPECT_EQ(contRecs(), QStringList());
  auto d = pattest::open(files[0]);
  // The 101 added invoices and the valid 1, 2 and 3 of file 1; invoice 4 is on the errors tab and
  // was not selected.
  EXPECT_EQ(pattest::rows(d.get(), "select count(*) from CONTAB where NO_TS = '3'"), QStringList{"104"});
}

TEST_F(SistemaTSFrmTest, InvoiceDialogHookPatientOpeningAndPrinting) {
  dataFiles({"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, BADGE) values (7, 'ROSSI', 'B7')"});
  // The print at the end of the test needs the report templates in the test's own program folder.
  QFile::link(realBin + "/report", bin + "/report");  // the stock templates
  open();
  screen->Avvia();
  screen->records.dxMemData1.locate("ID", 3);

  // A cancelled invoice rolls back; a confirmed one commits, rebuilds without asking and finds the record again.
  QList<int> keys;
  bool confirm = false;
  // Takes the place of the invoice dialog. It changes the amount through the connection it is
  // given and does not commit: its return value decides whether the screen keeps or undoes the
  // change.
  SistemaTSInvoiceDialog() = [&](QWidget*, db::Database& file, int cod, int autoid, int folder) {
    keys << cod << autoid << folder;
    db::Query q(&file);
    q.setSQL("update CONTAB set IMPORTO = 90 where CODICE_CLIENTE = :c and AUTOID = :a");
    q.bind("c", cod);
    q.bind("a", autoid);
    q.execute();
    return confirm;
  };
  screen->VisualizzaFattura();
  auto amount = [&] {
    // Read over a separate connection, so only a committed amount shows as 90.
    auto d = pattest::open(files[0]);
    return pattest::rows(d.get(), "select IMPORTO from CONTAB where AUTOID = 3").value(0);
  };
  EXPECT_EQ(amount(), "100");
  confirm = true;
  prompter.clear();
  screen->VisualizzaFattura();
  // The replacement refers to local variables of this test and must not stay behind after it.
  SistemaTSInvoiceDialog() = nullptr;
  // Client, invoice and folder, the same for both calls: the cancelled one and the confirmed one.
  EXPECT_EQ(keys, (QList<int>{7, 3, 1, 7, 3, 1}));
  EXPECT_EQ(amount(), "90");
  EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('|').toStdString();
  EXPECT_TRUE(screen->noMsgAvvio);
  // The rebuild after the confirmation makes new records, and the screen has to return to the
  // invoice it came from.
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("ID").asInteger(), 3);
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("Importo").asCurrency(), Currency::fromDouble(90));

  // The patient in the main program by the badge read from the file.
  QStringList got;
  {
    // A window with the class name the screen looks for plays the main program and notes what it
    // is sent. It exists only inside this block, so the later call finds no one.
    ipc::Window main(QStringLiteral("TLumetraeWnd"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
      if (msg == ipc::WM_COPYDATA)
        if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
      return 0;
    });
    screen->ApriPaziente();
  }
  EXPECT_EQ(got, QStringList{"500:B7"});
  // The badge read from the file is also kept in the record.
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("Badge").asString(), "B7");
  prompter.clear();
  screen->ApriPaziente();  // the main program is gone
  EXPECT_EQ(prompter.texts(), QStringList{"Lumetra non è avviato"});

  // The list printed with its tab and period.
  const QString pdf = tmp.file("ts.pdf");
  // Answers the question for the file name of the PDF.
  prompter.answerText(pdf);
  screen->StampaPdf(0);
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished(20000);
  // Runs of blanks are reduced to one, so that the column layout does not break the search text.
  const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
  EXPECT_TRUE(text.contains("Spese sanitarie - Record da inviare dal ")) << text.toStdString();
  EXPECT_TRUE(text.contains(kCf)) << text.toStdString();
}

TEST_F(SistemaTSFrmTest, ANewExpenseTypedByHandSentFromTheDialogAndOneCancelled) {
  dataFiles();
  open();
  screen->Avvia();
  const int before = contRecs().size();
  // Cancelled: it disappears.
  onDialog<TSistemaTSRecordDlg>([](TSistemaTSRecordDlg& d) { d.Cancel(); });
  screen->ActionAdd->trigger();
  EXPECT_EQ(contRecs().size(), before);

  // Typed, sent with "Inserisci su SistemaTS", then closed with OK: nothing written anywhere.
  prompter.clear();
  onDialog<TSistemaTSRecordDlg>([this](TSistemaTSRecordDlg& d) {
    // The dialog edits the current record of this list, so setting its fields stands for typing
    // them in.
    auto& t = screen->records.dxMemData1;
    t.fieldByName("CFCittadino").setAsString(kCf);
    t.fieldByName("Data").setAsDate(QDate(2026, 3, 1));
    t.fieldByName("dataPagamento").setAsDate(QDate(2026, 3, 1));
    t.fieldByName("numDocumento").setAsString("900");
    t.fieldByName("Importo").setAsCurrency(Currency::fromDouble(45));
    // The send happens while the dialog is open, and OK then closes it with the record already
    // sent.
    d.BtnInserisci->click();
    d.Ok();
  });
  screen->ActionAdd->trigger();
  const QList<json::Object> docs = bodies("/ts/crea_spese.json");
  ASSERT_EQ(docs.size(), 1) << prompter.texts().join('|').toStdString();
  const json::Object doc = docs[0].A("documenti_spesa").objectAt(0);
  EXPECT_EQ(doc.S("numero_documento"), "900");
  EXPECT_EQ(doc.S("operazione"), "I");
  EXPECT_EQ(doc.A("voci_spesa").objectAt(0).S("importo"), "45");
  // The record was sent and is no longer in the list to send, so all lists are admitted to find
  // it.
  screen->records.AdmitAll(true);
  ASSERT_TRUE(screen->records.dxMemData1.locate("numDocumento", "900"));
  // An expense typed by hand has no invoice row; -1 marks it, and its protocol is kept only in
  // memory.
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("ID").asInteger(), -1);
  EXPECT_FALSE(screen->records.dxMemData1.fieldByName("TS_PROTINVIO").asString().isEmpty());
  prompter.clear();
  screen->ApriPaziente();  // typed by hand: nothing
  EXPECT_TRUE(prompter.texts().isEmpty());
  screen->records.AdmitAll(false);
}

TEST_F(SistemaTSFrmTest, PaymentsAndRefundedDocumentChosenInTheirDialogs) {
  // Invoice 30 has no payment date of its own but a payment row for its number, dated 25 February.
  // Invoice 40 becomes a credit note when its 100 is replaced by -50.
  dataFiles({"insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, CF, COGNOME, "
             "INTESTAZIONE) values (7, 1, 30, 1, '2026-02-20', '30', 100, 'RSSMRA80A01H501U', 'ROSSI', 'S1')",
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO) values "
             "(7, 1, 31, 0, '2026-02-25', '30', 100)",
             invoice(40, "2026-03-01").replace(", 100, '", ", -50, '")});
  open();
  screen->Avvia();
  screen->PageControl1->setCurrentIndex(int(TSList::Errors));
  ASSERT_TRUE(screen->records.dxMemData1.locate("ID", 30));
  // The dialog is confirmed as it opens, so the first entry it offers is taken.
  onDialog<TSistemaTSCFDlg>([](TSistemaTSCFDlg& d) { d.Conferma(); });
  screen->ElencoPagamenti();
  auto d = pattest::open(files[0]);
  // The date of the payment row, 25 February, and not that of the invoice, the 20th.
  EXPECT_EQ(pattest::rows(d.get(), "select DATA_PAGAMENTO from CONTAB where AUTOID = 30"),
            QStringList{"2026-02-25T00:00:00"});
  d.reset();
  // With its payment date the record is no longer in error and has left the tab shown, so the
  // search covers all lists.
  screen->records.AdmitAll(true);
  ASSERT_TRUE(screen->records.dxMemData1.locate("ID", 30));
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 2, 25));
  EXPECT_FALSE(screen->records.dxMemData1.fieldByName("errore").asBoolean());

  // The credit note refunds the first invoice of its patient since 1 January of the year before.
  ASSERT_TRUE(screen->records.dxMemData1.locate("ID", 40));
  // The negative amount turns the operation into a refund, which stays in error until it names the
  // document refunded.
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("flagOperazione").asString(), "R");
  screen->records.AdmitAll(false);
  ASSERT_TRUE(screen->records.dxMemData1.locate("ID", 40));
  EXPECT_TRUE(shownItems(screen).contains("Seleziona Documento Rimborsato"));
  onDialog<TSistemaTSCFDlg>([](TSistemaTSCFDlg& d) { d.Conferma(); });
  screen->SelezionaDocumentoRimborsato();
  d = pattest::open(files[0]);
  // Number and date of invoice 1, the first one offered, are stored in the row of the credit note.
  EXPECT_EQ(pattest::rows(d.get(), "select TS_NUM_RIMB, TS_DATA_RIMB from CONTAB where AUTOID = 40"),
            QStringList{"1|2026-02-01T00:00:00"});
  screen->records.AdmitAll(true);
  ASSERT_TRUE(screen->records.dxMemData1.locate("ID", 40));
  EXPECT_EQ(screen->records.dxMemData1.fieldByName("RimborsoNumDoc").asString(), "1");
  EXPECT_FALSE(screen->records.dxMemData1.fieldByName("errore").asBoolean());
  screen->records.AdmitAll(false);
  EXPECT_EQ(screen->records.CountErr, 1);  // the one of the negative amount
}

}  // namespace

// The single health-expense send of an invoice row through the real libQSSistemaTS.so
// against a relay fake of this test's own: refusals, the request, the outcome codes,
// the write-back with the dataset's Tag restored, the log window.
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

#include "CloudLinkFixture.h"
#include "CloudLinkUtils.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "SistemaTS_LogFrm.h"

using namespace cltest;

namespace {

// Runs each send against a relay that answers by path. The handler reads outcome and logAnswer
// when a request arrives, so a test can change them between two sends without installing a new
// handler. row holds the one invoice being sent and is rebuilt by invoice().
class SistemaTS : public CloudLinkTest {
protected:
  // The default is an accepted send: no answer type, code 0, a protocol and a numeric outcome,
  // which end up in TS_PROTINVIO and TS_IDINVIO.
  json::Object outcome = json::parseObject(
      R"({"tipo_risposta_ts":"","codice_risposta_ts":"0","descrizione_risposta_ts":"ok","protocollo_ts":"P1","esito_chiamata_ts":"123"})");
  // Null until a test fills it; until then the log path falls through to the code 99 answer.
  json::Object logAnswer;
  std::unique_ptr<ds::SqlDataSet> row;

  void SetUp() override {
    CloudLinkTest::SetUp();
    withAccount = false;
    handler = [this](const lmtest::FakeRequest& r) { return relay(r); };
    // H1 is complete, H2 is switched off and H3 is enabled but its account has no user_studio, so
    // each heading leads the send to a different result.
    addHeading("H1", R"({"abilita":true,"spesa":"SR","piva":"01234567890"})", R"({"user_studio":"u1","pwd_studio":"p1"})");
    addHeading("H2", R"({"abilita":false})", R"({"user_studio":"u1","pwd_studio":"p1"})");
    addHeading("H3", R"({"abilita":true})", R"({"pwd_studio":"p1"})");
  }
  void TearDown() override {
    // The dataset works on the data module's database and transaction, so it goes before the base
    // class tears down its part.
    row.reset();
    CloudLinkTest::TearDown();
  }
  // Answers the calls of a send in turn: credentials, compilation number 77, document id 555, then
  // the outcome. A path not listed gets code 99, so an unforeseen call comes back as a relay error
  // instead of passing as a success.
  lmtest::FakeReply relay(const lmtest::FakeRequest& r) {
    if (r.path == "/ts/verifica_credenziali.json") return lmtest::FakeReply::json(R"({"codice":0})");
    if (r.path == "/ts/nuova_compilazione.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":77}]})");
    if (r.path == "/ts/crea_spese.json") return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id":555}]})");
    if (r.path == "/ts/invia_spesa.json")
      return lmtest::FakeReply::json(("{\"codice\":0,\"dati\":[" + json::write(outcome) + "]}").toUtf8());
    if (r.path == "/ts/log_spesa.json" && logAnswer) return lmtest::FakeReply::json(json::write(logAnswer).toUtf8());
    return lmtest::FakeReply::json(R"({"codice":99,"response_message":"sconosciuto"})");
  }
  // An invoice row of the first file (AUTOID 900) as the caller's dataset gives it.
  void invoice(const QString& columns, const QString& values) {
    // Removing the old row first lets a loop call this again and again with the same key.
    sql(file1, "delete from CONTAB where AUTOID = 900");
    // Both strings are pasted into the statement as they are: values must be quoted by the caller
    // and follow the order of columns. CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO and PAGATO
    // are already set here and must not be repeated.
    sql(file1, "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, PAGATO, " + columns +
                   ") values (12, 1, 900, 1, '1', " + values + ")");
    row = std::make_unique<ds::SqlDataSet>(dm->IBAn->database(), dm->IBAn->transaction());
    row->setSelectSQL("select * from CONTAB where AUTOID = 900");
    // The update covers just the five columns that stored() reads back, and finds the row by the
    // key it had when it was read.
    row->setModifySQL(
        "update CONTAB set TS_PROTINVIO = :TS_PROTINVIO, TS_IDINVIO = :TS_IDINVIO, TS_IMPORTO = :TS_IMPORTO, "
        "DATA_PAGAMENTO = :DATA_PAGAMENTO, TS_NUM_RIMB = :TS_NUM_RIMB where AUTOID = :OLD_AUTOID");
    row->open();
    // A non-zero mark, so that a send which changes the Tag and does not put it back is noticed.
    row->setTag(7);
  }
  // An invoice ready to send: the amount is 100 + 2 - 0 = 102, and the payment date of 1 March
  // comes before the document date of 10 March, which makes it an advance payment.
  void paidInvoice(const QString& heading = "H1") {
    invoice("NO_TS, DATA, INTESTAZIONE, CF, IMPORTO, IMPORTO_TASSE, IMPORTOCONV, DATA_PAGAMENTO, NUMERO, APICE",
            "'0', '2024-03-10', '" + heading + "', 'RSSMRA80A01H501U', 100, 2, 0, '2024-03-01', '15', 'A'");
  }
  // The send's error text, or "" when it ended without one.
  QString send(const QString& op, json::Object* result = nullptr) {
    try {
      const json::Object r = web->InserisciSpesaSincrono(*row, op);
      if (result) *result = r;
      return {};
    } catch (const lm::Error& e) {
      return e.message();
    }
  }
  // One string per row with the columns joined by "|"; empty columns leave nothing between the
  // bars, so an untouched row reads "||||".
  QStringList stored() {
    return rows(file1, "select TS_PROTINVIO, TS_IDINVIO, TS_IMPORTO, DATA_PAGAMENTO, TS_NUM_RIMB from CONTAB where AUTOID = 900");
  }
  // With no request on that path the index is -1 and value() gives a default object, so the
  // comparison that follows fails instead of reading outside the list.
  json::Object lastBody(const QString& path) { return bodies(path).value(bodies(path).size() - 1); }
};

TEST_F(SistemaTS, RefusalsLeaveTheRowAlone) {
  start();
  load();
  // Each case fills in what the earlier ones lacked and so gets further along the checks. The
  // dates sit on the limit: 2013-12-31 is refused for its year, 2014-01-01 gets past that check.
  // The zero amount comes from 100 + 2 - 102, so IMPORTOCONV is subtracted from the sum of the
  // other two.
  struct Case {
    const char* columns;
    const char* values;
    const char* error;
  } cases[] = {
      {"NO_TS, DATA, INTESTAZIONE", "'1', '2024-01-01', 'H1'", "Documento non trasmissibile"},
      {"NO_TS, DATA, INTESTAZIONE", "'0', '2013-12-31', 'H1'", "Invio al SistemaTS non consentito per fatture inferiori al 2014"},
      {"NO_TS, DATA, INTESTAZIONE", "'0', '2014-01-01', 'H2'", "Invio al SistemaTS non configurato per questa intestazione fiscale"},
      {"NO_TS, DATA, INTESTAZIONE", "'0', '2014-01-01', 'H3'", "Invio al SistemaTS: Errore Utente non inserito"},
      {"NO_TS, DATA, INTESTAZIONE, IMPORTO", "'0', '2014-01-01', 'H1', 10", "CF mancante"},
      {"NO_TS, DATA, INTESTAZIONE, CF, IMPORTO", "'0', '2014-01-01', 'H1', 'RSSMRA80A01H501X', 10", "CF Errato"},
      {"NO_TS, DATA, INTESTAZIONE, CF, IMPORTO, TS_NUM_RIMB", "'0', '2024-01-01', 'H1', 'RSSMRA80A01H501U', -50, '3'",
       "SistemaTS. Si sta indicando un rimborso. indicare la data del documento rimborsato"},
      {"NO_TS, DATA, INTESTAZIONE, CF, IMPORTO, TS_DATA_RIMB, TS_NUM_RIMB",
       "'0', '2024-01-01', 'H1', 'RSSMRA80A01H501U', -50, '2023-05-01', ' '",
       "SistemaTS. Si sta indicando un rimborso. indicare il numero del documento rimborsato"},
      {"NO_TS, DATA, INTESTAZIONE, CF, IMPORTO, IMPORTO_TASSE, IMPORTOCONV",
       "'0', '2024-01-01', 'H1', 'RSSMRA80A01H501U', 100, 2, 102", "SistemaTS. Fattura non trasmissibile per importo nullo"},
      {"NO_TS, DATA, INTESTAZIONE, CF, IMPORTO", "'0', '2024-01-01', 'H1', 'RSSMRA80A01H501U', 10", "Introdurre la data di saldo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    invoice(c.columns, c.values);
    EXPECT_EQ(send("I"), QString::fromUtf8(c.error));
    // A refusal must leave the dataset browsing, with no edit begun and the caller's Tag in place.
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(row->tag(), 7);
  }
  // Counted over the whole loop: none of the refusals reached the creation of a document. The
  // stored row checked next is the last case's, because each invoice() call replaces the one
  // before.
  EXPECT_TRUE(server.requests("/ts/crea_spese.json").isEmpty());
  EXPECT_EQ(stored(), QStringList{"||||"});
}

TEST_F(SistemaTS, PaidInvoiceSentAndItsAnswerWrittenBack) {
  start();
  load();
  paidInvoice();
  json::Object result;
  ASSERT_EQ(send("I", &result), "");
  EXPECT_EQ(result.S("protocollo_ts"), "P1");
  const json::Object create = lastBody("/ts/crea_spese.json");
  EXPECT_EQ(create.S("modo"), "create");
  EXPECT_EQ(create.S("user_studio"), "u1");
  // The number handed out by nuova_compilazione has to travel into the creation request.
  EXPECT_EQ(create.I("id_compilazione"), 77);
  const json::Object doc = create.A("documenti_spesa").objectAt(0);
  EXPECT_EQ(doc.S("operazione"), "I");
  // NUMERO 15 and APICE A are joined with an underscore.
  EXPECT_EQ(doc.S("numero_documento"), "15_A");
  EXPECT_EQ(doc.S("data_pagamento"), "2024-03-01");
  EXPECT_TRUE(doc.B("flag_pagamento_anticipato"));  // paid before the invoice date
  EXPECT_EQ(doc.S("piva_struttura"), "01234567890");
  // 100 + 2 - 0, sent as text without decimals when there are none; the expense type next to it is
  // the heading's "spesa".
  EXPECT_EQ(doc.A("voci_spesa").objectAt(0).S("importo"), "102");
  EXPECT_EQ(doc.A("voci_spesa").objectAt(0).S("tipo_spesa"), "SR");
  // The id answered by crea_spese is the one the second step sends.
  EXPECT_EQ(lastBody("/ts/invia_spesa.json").I("id"), 555);
  EXPECT_EQ(row->tag(), 7);
  EXPECT_FALSE(row->isEditing());
  // Protocol, outcome number, amount sent and payment date are in the database, not just in the
  // dataset; the refund number stays empty because this is no refund.
  EXPECT_EQ(stored(), QStringList{"P1|123|102|2024-03-01T00:00:00|"});

  // the compilation number is asked once per run
  ASSERT_EQ(send("V"), "");
  EXPECT_EQ(server.requests("/ts/nuova_compilazione.json").size(), 1);
  // For an ordinary invoice the operation letter goes through as the caller gave it.
  EXPECT_EQ(lastBody("/ts/crea_spese.json").A("documenti_spesa").objectAt(0).S("operazione"), "V");
}

TEST_F(SistemaTS, RefundOfABrowsingRowKeepsItsCleanedNumber) {
  start();
  load();
  // A negative amount makes it a refund. No payment date is given, and the refunded document's
  // number has blanks around the slash.
  invoice("NO_TS, DATA, INTESTAZIONE, CF, IMPORTO, TS_DATA_RIMB, TS_NUM_RIMB, NUMERO",
          "'0', '2024-04-02', 'H1', 'RSSMRA80A01H501U', -50, '2023-05-01', '12 / 2019', '3'");
  ASSERT_FALSE(row->isEditing());
  ASSERT_EQ(send("V"), "");
  const json::Object doc = lastBody("/ts/crea_spese.json").A("documenti_spesa").objectAt(0);
  // The caller asked for "V", but the negative amount turns the operation into "R".
  EXPECT_EQ(doc.S("operazione"), "R");
  EXPECT_EQ(doc.S("numero_documento_rimborso"), "12/2019");
  EXPECT_EQ(doc.S("data_emissione_rimborso"), "2023-05-01");
  EXPECT_EQ(doc.S("data_pagamento"), "2024-04-02");  // a refund is paid on its own date
  // The request carries the amount without its sign, while the row below keeps -50.
  EXPECT_EQ(doc.A("voci_spesa").objectAt(0).S("importo"), "50");
  // The cleaned number and the payment date taken from the document are written back too, although
  // the row was not in edit mode when the send began.
  EXPECT_EQ(stored(), QStringList{"P1|123|-50|2024-04-02T00:00:00|12/2019"});
}

TEST_F(SistemaTS, OutcomeCodes) {
  start();
  load();
  // E003 raises an error and stores nothing even though the answer has a protocol, while E099 is
  // stored like a success. A warning is stored and also shown. An outcome of "0" or "abc" leaves
  // TS_IDINVIO empty. Code F raises the credentials error, and an empty protocol with code 1 shows
  // a message without raising one.
  struct Case {
    const char* op;
    const char* answer;
    const char* error;   // "" none
    const char* stored;  // the row afterwards
    const char* shown;   // a message shown, "" none
  } cases[] = {
      {"I", R"({"tipo_risposta_ts":"E","codice_risposta_ts":"E003","descrizione_risposta_ts":"CF non valido","protocollo_ts":"P9"})",
       "Si è verificato un errore:\nCF non valido", "|||2024-03-01T00:00:00|", ""},
      {"I", R"({"tipo_risposta_ts":"E","codice_risposta_ts":"E099","protocollo_ts":"P2","esito_chiamata_ts":"1"})", "",
       "P2|1|102|2024-03-01T00:00:00|", ""},
      {"I", R"({"tipo_risposta_ts":"W","codice_risposta_ts":"W1","descrizione_risposta_ts":"attenzione","protocollo_ts":"P3","esito_chiamata_ts":"0"})",
       "", "P3||102|2024-03-01T00:00:00|", "La spesa è stata Accettata e non Accolta per Warning"},
      {"I", R"({"tipo_risposta_ts":"","protocollo_ts":"P4","esito_chiamata_ts":"abc"})", "", "P4||102|2024-03-01T00:00:00|", ""},
      {"I", R"({"tipo_risposta_ts":"","codice_risposta_ts":"F"})", "Credenziali errate o password scaduta. Verificare la configurazione di invio",
       "|||2024-03-01T00:00:00|", ""},
      {"I", R"({"tipo_risposta_ts":"","codice_risposta_ts":"1","protocollo_ts":""})", "", "|||2024-03-01T00:00:00|",
       "La spesa non è stata Accettata per un Errore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new row for each case, so values stored by the previous outcome cannot make the next one
    // pass.
    paidInvoice();
    outcome = json::parseObject(c.answer);
    // The prompter gathers messages over the whole loop; remembering the count lets the slice
    // below hold this case's alone.
    const int before = prompter.texts().size();
    EXPECT_EQ(send(c.op), QString::fromUtf8(c.error));
    EXPECT_EQ(stored(), QStringList{QString::fromUtf8(c.stored)});
    const QStringList texts = prompter.texts().mid(before);
    if (*c.shown)
      EXPECT_TRUE(texts.join("\n").contains(QString::fromUtf8(c.shown))) << texts.join("\n").toStdString();
    else
      EXPECT_TRUE(texts.isEmpty()) << texts.join("\n").toStdString();
    EXPECT_EQ(row->tag(), 7);
  }

  // a cancellation accepted clears what the insert wrote
  paidInvoice();
  // Puts the row in the state of an invoice already sent. It is written by SQL behind the
  // dataset's back, so the refresh is needed before the send can see it.
  sql(file1, "update CONTAB set TS_PROTINVIO = 'P0', TS_IDINVIO = 5, TS_IMPORTO = 102 where AUTOID = 900");
  row->refresh();
  outcome = json::parseObject(R"({"tipo_risposta_ts":"","protocollo_ts":"P5","esito_chiamata_ts":"0"})");
  EXPECT_EQ(send("C"), "");
  // The payment date is emptied along with the protocol, the outcome number and the amount.
  EXPECT_EQ(stored(), QStringList{"||||"});
}

TEST_F(SistemaTS, FailedWriteBackRestoresTheTag) {
  start();
  load();
  paidInvoice();
  // The send itself succeeds and the failure comes at the post, after the values have been put
  // into the row.
  outcome.set("protocollo_ts", QString(40, 'P'));  // longer than the column
  EXPECT_FALSE(send("I").isEmpty());
  EXPECT_EQ(row->tag(), 7);
  // The row stays in edit mode with the answer's values, here 123, while the database still has
  // the earlier ones; the Tag is restored on this path as well.
  EXPECT_TRUE(row->isEditing());
  EXPECT_EQ(row->fieldByName("TS_IDINVIO").asInteger(), 123);
  EXPECT_EQ(stored(), QStringList{"|||2024-03-01T00:00:00|"});
}

TEST_F(SistemaTS, RelayRefusalsAndAnswersWithoutData) {
  start();
  load();
  paidInvoice();
  // Replaces the fixture's relay: the creation is refused and the other paths get one common
  // answer, enough to bring the send as far as that step.
  handler = [](const lmtest::FakeRequest& r) {
    if (r.path == "/ts/crea_spese.json") return lmtest::FakeReply::json(R"({"codice":11,"response_message":"rifiutato"})");
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":1}]})");
  };
  // The relay's code and message both reach the user in the error text.
  EXPECT_EQ(send("I"), "Errore codice:11 - rifiutato");
  handler = [](const lmtest::FakeRequest& r) {
    if (r.path == "/ts/crea_spese.json") return lmtest::FakeReply::json(R"({"codice":10})");
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":1}]})");
  };
  EXPECT_EQ(send("I"), "Errore nella creazione del json. . Testo copiato negli appunti");
  // The clipboard holds the request that was being sent, so its document number can be read back
  // from it.
  const json::Object copied = json::parseObject(ipc::ClipboardText());
  EXPECT_EQ(copied.A("documenti_spesa").objectAt(0).S("numero_documento"), "15_A");
  EXPECT_EQ(stored(), QStringList{"|||2024-03-01T00:00:00|"});
}

TEST_F(SistemaTS, LogWindow) {
  start();
  load();
  paidInvoice();
  // The first entry has two expense items and a protocol; the second has one item, no protocol and
  // an empty creation time.
  logAnswer = json::parseObject(
      R"({"codice":0,"dati":[{"created":"2024-03-02 10:00:00","data_emissione":"2024-03-01","numero_documento":"15_A",)"
      R"("voci_spesa":[{"importo":30,"tipo_spesa":"SR"},{"importo":20,"tipo_spesa":"SR"}],"protocollo_ts":"P1","id":9},)"
      R"({"created":"","voci_spesa":[{"importo":12.5,"tipo_spesa":"AA"}]}]})");
  int rowsShown = -1;
  QStringList seen;
  // Registered before the send because the send is what opens the window; accept() at the end
  // closes it and lets the send return.
  dmtest::whenShown<TSistemaTS_LogFrm>([&](TSistemaTS_LogFrm& f) {
    EXPECT_EQ(f.windowTitle(), "Log Invio");
    ds::MemDataSet* m = f.dxMemSpese;
    rowsShown = m->recordCount();
    for (m->first(); !m->eof(); m->next())
      seen << m->fieldByName("tipo_spesa").asString() + "|" + m->fieldByName("importo").asCurrency().toString(2) + "|" +
                  m->fieldByName("created").asDateTime().toString("yyyy-MM-dd") + "|" + m->fieldByName("protocollo").asString();
    // "Esito" of a row: the outcome of its protocol for the invoice's heading;
    // a row without a protocol says so.
    auto* model = f.cxGrid1DBTableView1->model();
    // The buttons sit in the last column, so its position is worked out from the model instead of
    // being fixed here.
    const int last = model->columnCount() - 1;
    EXPECT_EQ(model->headerData(last, Qt::Horizontal).toString(), "Esito");
    auto* esito = qobject_cast<QToolButton*>(f.cxGrid1DBTableView1->indexWidget(model->index(0, last)));
    ASSERT_TRUE(esito);
    esito->click();
    // The fixture's relay has no answer of its own for this path and replies with code 99; what is
    // checked is the request, with the row's protocol and the heading's user.
    EXPECT_EQ(lastBody("/ts/esito.json").S("protocollo_ts"), "P1");
    EXPECT_EQ(lastBody("/ts/esito.json").S("user_studio"), "u1");
    // Drops what the first click may have shown, so the text found next belongs to the second row.
    prompter.clear();
    qobject_cast<QToolButton*>(f.cxGrid1DBTableView1->indexWidget(model->index(1, last)))->click();
    EXPECT_TRUE(prompter.texts().join('\n').contains("Nessun protocollo")) << prompter.texts().join('\n').toStdString();
    f.accept();
  });
  json::Object result;
  ASSERT_EQ(send("L", &result), "");
  // One row per log entry, not per expense item: three items give two rows.
  EXPECT_EQ(rowsShown, 2);
  // The items of an entry are added up, 30 + 20 = 50,00, and an entry with two items shows type -1
  // even though both are SR. A single item keeps its own type. The empty creation time comes out
  // as the zero date, 1899-12-30.
  EXPECT_EQ(seen, (QStringList{"-1|50,00|2024-03-02|P1", "AA|12,50|1899-12-30|"}));
  // The log is asked for by the joined document number and the year of the invoice.
  EXPECT_EQ(lastBody("/ts/log_spesa.json").S("numero_documento"), "15_A");
  EXPECT_EQ(lastBody("/ts/log_spesa.json").I("anno"), 2024);
  EXPECT_EQ(result.I("codice"), 0);

  // an empty log: an empty grid
  logAnswer = json::parseObject(R"({"codice":0,"dati":[]})");
  dmtest::whenShown<TSistemaTS_LogFrm>([&](TSistemaTS_LogFrm& f) {
    rowsShown = f.dxMemSpese->recordCount();
    f.accept();
  });
  send("L");
  // The variable still held 2 from the first window, so 0 also proves that the second one opened.
  EXPECT_EQ(rowsShown, 0);
}

TEST_F(SistemaTS, MissingLibraryShownOnce) {
  start();
  // Has to happen before load(), so that the library is already gone when it is looked for.
  QFile::remove(bin + "/libQSSistemaTS.so");
  load();
  paidInvoice();
  json::Object result;
  // A missing library is no exception: the send returns a null object and the user learns of it
  // from the message.
  EXPECT_EQ(send("I", &result), "");
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(send("I"), "");
  // Two sends, one message: the failure is remembered and not announced again. Nothing reaches the
  // relay either.
  EXPECT_EQ(prompter.texts().filter("Impossibile caricare la dll QSSistemTS.dll").size(), 1);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SistemaTS, OutcomeAndServerThroughTheInterface) {
  start();
  load();
  // Calls go through the base class, as from code that knows just the interface.
  ICloudLink& link = *web;
  EXPECT_FALSE(link.DescrizioneServizioTS().isEmpty());  // the library's server description
  QString why;
  // The user is looked up before anything is sent, so the refusal comes with its reason in why and
  // without a request.
  EXPECT_FALSE(link.EsitoInvio("P1", "H3", why));         // a heading without its user
  EXPECT_TRUE(why.contains("Utente non inserito")) << why.toStdString();
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(CloudLinkUtils, TextRules) {
  for (int n : {1, 5, 12}) {
    const QString s = RandomDigitsAndLetters(n);
    EXPECT_EQ(s.size(), n);
    for (QChar c : s) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  }
  // the system's random source: a thousand calls in a row (one clock tick or a few) all differ
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(RandomDigitsAndLetters(8));
  EXPECT_EQ(seen.size(), 1000);

  // Trailing zeros go and the separator is a dot whatever the locale shows elsewhere. The raw
  // value counts ten-thousandths: -5000 is -0.5.
  EXPECT_EQ(CurrencyToDotText(Currency::fromString("1234.50")), "1234.5");
  EXPECT_EQ(CurrencyToDotText(Currency::fromInt(102)), "102");
  EXPECT_EQ(CurrencyToDotText(Currency::fromRaw(-5000)), "-0.5");
  // An underscore goes between number and suffix unless the suffix brings its own slash, and
  // blanks inside the number are removed.
  EXPECT_EQ(JoinDocumentNumber("15", "A"), "15_A");
  EXPECT_EQ(JoinDocumentNumber("15", "/2020"), "15/2020");
  EXPECT_EQ(JoinDocumentNumber("1 5", ""), "15");
  // The total comes first and the part second. A zero total gives 0 instead of a division by zero;
  // 100 of 300 is 33.3 and becomes 33.
  EXPECT_EQ(FolderProgress(Currency(), Currency::fromInt(10)), 0);
  EXPECT_EQ(FolderProgress(Currency::fromInt(300), Currency::fromInt(100)), 33);
  EXPECT_EQ(FolderProgress(Currency::fromInt(300), Currency::fromInt(300)), 100);
  EXPECT_EQ(FolderProgress(Currency::fromInt(200), Currency::fromInt(1)), 0);  // 0.5: half to even
  EXPECT_EQ(FolderProgress(Currency::fromInt(200), Currency::fromInt(3)), 2);  // 1.5
  // The month counts from zero, so 11 is December and the result is that month's first day.
  EXPECT_EQ(RecallStart(11, 2020), QDate(2020, 12, 1));
}

TEST(SistemaTSLogFrm, ColumnOrderKeptBetweenOpenings) {
  lmtest::TempDir home;
  // The column order is saved in the user's configuration, so a temporary folder stands in for it
  // and is unset again at the end.
  settings::setUserConfigFolder(home.file("cfg"));
  {
    TSistemaTS_LogFrm f;
    f.Fill(json::Array::New());
    EXPECT_EQ(f.cxGrid1DBTableView1->model()->headerData(0, Qt::Horizontal).toString(), "Inviato il");
    EXPECT_EQ(f.cxGrid1DBTableView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Both arguments are visual positions; nothing has been moved yet, so position 2 is also
    // logical column 2.
    f.cxGrid1DBTableView1->horizontalHeader()->moveSection(2, 0);  // "Numero" first
    f.done(QDialog::Accepted);
  }
  TSistemaTS_LogFrm again;
  // The saved order is applied when the window is built, before any Fill().
  EXPECT_EQ(again.cxGrid1DBTableView1->horizontalHeader()->logicalIndex(0), 2);
  settings::setUserConfigFolder(QString());
}

}  // namespace

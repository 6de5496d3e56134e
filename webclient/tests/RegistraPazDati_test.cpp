// A cloud patient's cycles, payments, documents, appointments, recalls and
// chat, and the practice-wide messages, promotions and news, against the
// HTTPS fake.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include "CommandWalk.h"
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "RegistraFixture.h"
#include "WebClientRegistraMsg.h"
#include "WebClientRegistraPaz.h"
#include "WebClientUtils.h"

using namespace cloudtest;

namespace {

// Opens one cloud patient in the management window and works through his tabs, then the
// practice-wide message, promotion and news pages, by clicking the real controls. Canned replies
// from the HTTPS fake fill the in-memory data sets. The tests edit those data sets, press the save
// buttons and look for the outcome in the queue table or in the body of the last request. Replies
// have to be registered before the tab change or click that loads them. The messages of the
// patient's chat and of the practice page go through one shared data set.
class PazDati : public RegistraTest {
protected:
  TWebClientPazPage* page = nullptr;
  // Stands in for the message boxes: it records the texts shown and gives the answers lined up in
  // advance.
  ui::ScriptedPrompter p;
  // tipoInvio has to be set before start(), which prepares the configuration. With tipo 1 the
  // tests find saved rows waiting in the queue; with tipo 0 they find the request already sent and
  // the cloud's id in the row.
  void startPatient(int tipo = 1) {
    tipoInvio = tipo;
    start();
    p.setAcknowledgeBoxes(true);
    page = dlg->PagePaz;
    reply("/pazientes/index.json", R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1"}]})");
    reply("/pazientes/view.json", R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1","id_account":0}]})");
    page->ActionRicerca->click();
  }
  // A page as shown: every text Italian, no grid header a column's own name.
  void italian(QWidget* shown = nullptr) { EXPECT_EQ(lmtest::ForeignTexts(shown ? shown : page).join("\n"), ""); }
  static double money(ds::DataSet* d, const char* f) { return d->fieldByName(QString::fromLatin1(f)).asFloat(); }
  static QString text(ds::DataSet* d, const char* f) { return d->fieldByName(QString::fromLatin1(f)).asString(); }
  // Writes a file of exactly size bytes, all 'x', so the tests depend on name and length and not
  // on real document content. The local QFile closes on return, which flushes the bytes before the
  // caller uses the path.
  QString file(const QString& name, qint64 size) {
    const QString path = tmp.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return path;
  }
};

// C1 is a plain cycle. C2 has an unreadable date and an empty state to exercise the fallbacks, and
// its figures agree: 1000 quoted less 300 deposited leaves 700.
const QByteArray kCycles = R"({"codice":0,"dati":[
  {"id":1,"id_web":"C1","data_apertura":"2024-01-10","descrizione":"Igiene","preventivo":100,"saldo":100,"acconti":0,"stato_ciclo":"1"},
  {"id":2,"id_web":"C2","data_apertura":"non una data","descrizione":"Protesi","preventivo":1000,"cure_fatte":500,"acconti":300,"saldo":700,"stato_ciclo":""}]})";
// G1 and G2 are C2's readable payments, and their 200 + 100 match its 300 of deposits. G3 also
// belongs to C2 but has no usable date, and G4 belongs to C1.
const QByteArray kPayments = R"({"codice":0,"dati":[
  {"data_pagamento":"2024-02-01","importo":200,"id_web":"G1","id_web_cartella":"C2","id_cartella":2,"data_apertura":"2024-01-11"},
  {"data_pagamento":"2024-03-01","importo":100,"id_web":"G2","id_web_cartella":"C2","id_cartella":2},
  {"data_pagamento":"??","importo":5,"id_web":"G3","id_web_cartella":"C2","id_cartella":2},
  {"data_pagamento":"2024-02-01","importo":50,"id_web":"G4","id_web_cartella":"C1","id_cartella":1}]})";

// Follows one balance through loading, a new payment, a changed payment and work done. The cycle's
// figures are rebuilt from its payments, so the expected numbers depend on the steps before them.
TEST_F(PazDati, CyclesPaymentsAndTheBalance) {
  startPatient();
  reply("/cartella_clinicas/index.json", kCycles);
  reply("/pagamentis/index.json", kPayments);
  page->PageControlPaz->setCurrentWidget(page->TabPag);  // loads the cycles first
  ds::MemDataSet* c = page->kbmCicli;
  ds::MemDataSet* g = page->kbmPag;
  ASSERT_TRUE(c->active());
  ASSERT_EQ(c->recordCount(), 2);
  italian();
  EXPECT_EQ(page->ComboBoxCart->count(), 2);
  EXPECT_EQ(page->ComboBoxCart->currentIndex(), 1);  // the last cycle
  EXPECT_EQ(text(c, "id_web"), "C2");
  EXPECT_EQ(text(c, "statocartella"), "0");                               // empty state: "In corso"
  EXPECT_EQ(c->fieldByName("data_apertura").asDate(), QDate::currentDate());  // unreadable: today
  EXPECT_EQ(g->recordCount(), 2);  // C2's payments; the unreadable date left out
  page->ComboBoxCart->setCurrentIndex(0);
  // Setting the index from code does not emit activated, which Qt sends for a user's choice, so
  // the test emits it itself to make the page move to the other cycle.
  emit page->ComboBoxCart->activated(0);
  EXPECT_EQ(text(c, "id_web"), "C1");
  EXPECT_EQ(g->recordCount(), 1);
  page->ComboBoxCart->setCurrentIndex(1);
  emit page->ComboBoxCart->activated(1);

  // A new payment proposes the whole balance; a new amount recomputes the cycle.
  page->BtnPagNuovo->click();
  ASSERT_EQ(g->state(), ds::State::Insert);
  EXPECT_DOUBLE_EQ(money(g, "importo"), 700);
  EXPECT_EQ(text(g, "id_web_cartella"), "C2");
  g->fieldByName("importo").setAsFloat(150);
  page->BtnPagSalva->click();
  // The deposits are now 200 + 100 + 150 = 450, and the balance is 1000 - 450 = 550. The combo box
  // text must follow, as it shows the balance.
  EXPECT_DOUBLE_EQ(money(c, "acconti"), 450);
  EXPECT_DOUBLE_EQ(money(c, "saldo"), 550);
  EXPECT_TRUE(page->ComboBoxCart->currentText().contains("550"));
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 4").size(), 1);
  // One save queues two rows: the payment, and the cycle whose totals it changed.
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 1").size(), 1);

  // Only the description: no recomputation.
  c->disableControls();
  c->edit();
  // A marker that no sum of the payments gives. If saving the description recomputed the cycle,
  // the deposits would go back to 450 and the 1 would be lost.
  c->fieldByName("acconti").setAsFloat(1);
  c->post();
  c->enableControls();
  g->first();
  g->edit();
  g->fieldByName("descrizione").setAsString("acconto");
  page->BtnPagSalva->click();
  EXPECT_DOUBLE_EQ(money(c, "acconti"), 1);
  g->edit();
  // The first payment goes from 200 to 210, so the deposits are 210 + 100 + 150 = 460 and the
  // balance is 540. Starting from the marker and adding the difference would have given 11, so the
  // total is summed afresh.
  g->fieldByName("importo").setAsFloat(210);
  page->BtnPagSalva->click();
  EXPECT_DOUBLE_EQ(money(c, "acconti"), 460);
  EXPECT_DOUBLE_EQ(money(c, "saldo"), 540);

  // Work done leaves the balance at quote minus deposits and sets the progress.
  c->edit();
  c->fieldByName("cure_fatte").setAsFloat(1000);
  // Writing the field from code does not make the edit control report that typing ended, so the
  // signal is emitted by hand. Work worth 1000 on a quote of 1000 gives a progress of 100.
  emit page->EditCureFatte->editingFinished();
  EXPECT_DOUBLE_EQ(money(c, "saldo"), 540);
  EXPECT_EQ(c->fieldByName("avanzamento_cure").asInteger(), 100);
}

TEST_F(PazDati, PaymentsNeedACycle) {
  startPatient();
  // A list refused with code 11 and an empty list with code 0 both leave no cycle, yet they lead
  // to different messages. std::pair deduces plain character pointers from the literals, so both
  // entries have one type despite their different lengths.
  for (const auto& [cycles, error] : {std::pair{R"({"codice":11})", "Creare prima un nuovo ciclo di cure"},
                                      std::pair{R"({"codice":0,"dati":[]})", "Introdurre un ciclo di cure prima di inserire un pagamento"}}) {
    // Closing the tables makes the second round load again. The visit to the list tab is needed
    // too, because selecting the tab that is already current causes no page change.
    page->ClosePatientTables();
    reply("/cartella_clinicas/index.json", cycles);
    reply("/pagamentis/index.json", R"({"codice":0,"dati":[]})");
    page->PageControlPaz->setCurrentWidget(page->TabLista);
    page->PageControlPaz->setCurrentWidget(page->TabPag);
    // Drops whatever the loading has shown, so that the comparison below sees just the text
    // produced by the click.
    p.clear();
    page->BtnPagNuovo->click();
    EXPECT_EQ(p.texts(), QStringList{error});
    EXPECT_FALSE(page->kbmPag->isEditing());
  }
}

// Runs with immediate sending, so saves can be followed to the request and back. It goes from
// documents to appointments and recalls on the same patient, each part registering its replies
// before its tab is opened.
TEST_F(PazDati, DocumentsAppointmentsAndRecalls) {
  startPatient(0);
  reply("/documentis/index.json", R"({"codice":0,"dati":[{"nome_documento":"consenso","id_web":"D1","tipo_documento":"Consenso",
      "data_documento":"bad","deadline":"","last_click":"2024-05-06 10:00:00","url_documento":"https://x/d1.pdf"}]})");
  page->PageControlPaz->setCurrentWidget(page->TabDoc);
  ds::MemDataSet* d = page->kbmDoc;
  ASSERT_EQ(d->recordCount(), 1);
  italian();
  EXPECT_EQ(d->fieldByName("data_documento").asDate(), QDate::currentDate());
  EXPECT_TRUE(text(d, "Lk_last_click").startsWith("Aperto il "));

  // A PDF over its limit: the new row goes and nothing is queued.
  d->append();
  // NuovoDocumento works on the row the caller has just appended and must take it away again when
  // it fails. The size is one byte more than 500 x 1024 = 512000.
  EXPECT_THROW(page->NuovoDocumento(file("grande.pdf", 512001)), std::exception);
  EXPECT_FALSE(d->isEditing());
  EXPECT_EQ(d->recordCount(), 1);
  // A type the practice does not accept: refused by the upload, the row removed, the reason shown.
  p.clear();
  // Unlike the oversized PDF, this refusal must end as a message and not as an exception, so one
  // that escapes is reported with its text.
  try {
    d->append();
    page->NuovoDocumento(file("nota.txt", 10));
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(d->recordCount(), 1);
  EXPECT_EQ(p.texts().size(), 1);
  EXPECT_TRUE(queueRows("ID_WEBLOG", "TIPO_LOG = 2").isEmpty());

  // Appointments: unreadable ones skipped; a new one gets its cloud id from the send.
  reply("/appuntamentos/index.json", R"({"codice":0,"dati":[{"start":"2025-03-01 10:00:00","end":"2025-03-01 10:30:00","id_web":"A1",
      "title":"Controllo","details":"a<br>b","descrizione":"Agenda 1","tabella":"AGENDA1"},{"start":"x","end":"2025-03-01 11:00:00"}]})");
  page->PageControlPaz->setCurrentWidget(page->TabApp);
  ds::MemDataSet* a = page->kbmApp;
  ASSERT_EQ(a->recordCount(), 1);
  italian();
  EXPECT_EQ(text(a, "note"), BrToLines("a<br>b"));
  route("/appuntamentos/add.json", [](const lmtest::FakeRequest&, const json::Object&) {
    return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"ANEW"}]})");
  });
  page->BtnAppNuovo->click();
  // The proposed start depends on the clock, so the test checks its shape: on the hour or half
  // hour, with the end 1800 seconds later.
  const QDateTime start = a->fieldByName("data_inizio").asDateTime();
  EXPECT_TRUE(start.time().minute() == 0 || start.time().minute() == 30);
  EXPECT_EQ(a->fieldByName("data_fine").asDateTime(), start.addSecs(1800));
  a->fieldByName("descrizione").setAsString("Visita");
  // The save sends at once, and the id_web in the reply's dati is written into the row. Without it
  // a later change could not name the appointment in the cloud.
  page->BtnAppSalva->click();
  EXPECT_EQ(text(a, "id_web"), "ANEW");
  EXPECT_EQ(lastBody("/appuntamentos/add.json").S("title"), "Visita");

  // Deleting a period from 1 to 1 March sends the 1st and the 2nd.
  reply("/appuntamentos/cancella_periodo.json", R"({"codice":0})");
  // Has to be registered before the click. The modal dialog holds the click until it is closed,
  // and the timer inside whenShown fills it in meanwhile.
  whenShown<TDateSelectDlg>([this](TDateSelectDlg* period) {
    italian(period);
    period->Dal->setDate(QDate(2025, 3, 1));
    period->Al->setDate(QDate(2025, 3, 1));
    period->Agenda->setText("AGENDA1");
    period->BtnOK->click();
  });
  page->BtnAppPeriodo->click();
  const json::Object cut = lastBody("/appuntamentos/cancella_periodo.json");
  EXPECT_EQ(cut.S("data_inizio"), "2025-03-01");
  EXPECT_EQ(cut.S("data_fine"), "2025-03-02");
  EXPECT_EQ(cut.S("tabella"), "AGENDA1");

  // Recalls: a frequency that is no whole number stops the loading, the list stays usable.
  reply("/richiamis/index.json", R"({"codice":0,"dati":[{"id":"4","motivo":"Igiene professionale","frequenza_mesi":"6",
      "data_partenza":"2020-01-31"},{"id":"5","frequenza_mesi":"1,5"}]})");
  p.clear();
  page->PageControlPaz->setCurrentWidget(page->TabRich);
  ds::MemDataSet* r = page->kbmRich;
  // The first recall is already loaded when "1,5" fails to convert, so one row remains. The tag
  // and the display of the data set must be put back even on this path, or the list would stay
  // frozen.
  EXPECT_EQ(p.texts(), QStringList{QString::fromUtf8("'1,5' non è un numero intero valido")});
  ASSERT_EQ(r->recordCount(), 1);
  italian();
  EXPECT_EQ(r->tag(), 0);
  EXPECT_FALSE(r->controlsDisabled());
  // The text is cut to 15 characters: "Igiene professionale" becomes "Igiene professi".
  EXPECT_EQ(text(r, "motivo"), "Igiene professi");
  // Six months from 2020-01-31 is long past, so a recall date of today or later shows that it was
  // moved forward.
  EXPECT_GE(r->fieldByName("data_richiamo").asDate(), QDate::currentDate());
  route("/richiamis/add.json", [](const lmtest::FakeRequest&, const json::Object&) {
    return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","dati":[{"id":"77"}]})");
  });
  page->BtnRichNuovo->click();
  EXPECT_EQ(r->fieldByName("data_partenza").asDate().day(), 1);
  r->fieldByName("motivo").setAsString("Controllo");
  page->BtnRichSalva->click();
  EXPECT_EQ(r->fieldByName("id").asInteger(), 77);
}

TEST_F(PazDati, ChatAndPracticeMessages) {
  startPatient();
  reply("/messaggios/index_paziente.json", R"({"codice":0,"dati":[{"inviato_da_paziente":true,"testo":"ciao<br>dottore",
      "created":"2025-01-02 09:00:00","letto":true,"modified":"2025-01-02 10:00:00","id":3}]})");
  page->PageControlPaz->setCurrentWidget(page->TabChat);
  // A reference to the global message set and not a copy. The practice page reloads this same
  // object, which is why the count goes from 1 to 2 in the chat and then to 3.
  ds::MemDataSet& mess = DMWClient().kbmMess;
  ASSERT_EQ(mess.recordCount(), 1);
  italian();
  EXPECT_EQ(text(&mess, "testo"), BrToLines("ciao<br>dottore"));
  page->MemoChat->setPlainText("a domani\nsaluti");
  page->CbNotificaLettura->setChecked(true);
  page->BtnInviaChat->click();
  EXPECT_EQ(mess.recordCount(), 2);
  // The message just sent is expected at the top, above the one loaded from the cloud.
  mess.first();
  EXPECT_EQ(text(&mess, "testo"), "a domani\nsaluti");
  EXPECT_TRUE(page->MemoChat->toPlainText().isEmpty());
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 5").size(), 1);

  // The practice's page: periods, kinds and senders.
  reply("/messaggios/index_ricevuti.json", R"({"codice":0,"dati":[
      {"testo":"a","cognome":"Rossi","nome":"Mario","stato":"1","letto":"0","creazione":"2025-01-01 08:00:00"},
      {"testo":"b","contatore_broadcast":0,"cognome":"Bianchi","letto":""},
      {"testo":"c","stato":"2","cognome":"X"}]})");
  reply("/messaggios/index_inviati.json", R"({"codice":0,"dati":[]})");
  TWebClientMsgPage* m = dlg->PageMsg;
  dlg->PageControl->setCurrentWidget(m);
  ASSERT_EQ(mess.recordCount(), 3);
  italian(m);
  // How the sender is chosen: the first message shows surname and name. The second has a
  // contatore_broadcast, and its presence counts even at 0, so it is a general message despite its
  // surname. The third has stato 2 and is anonymous, again despite a surname.
  EXPECT_EQ(text(&mess, "Paziente"), "Rossi Mario");
  EXPECT_FALSE(mess.fieldByName("letto").asBoolean());
  mess.next();
  EXPECT_EQ(text(&mess, "Paziente"), "Messaggio Generale");
  // An empty letto counts as read, whereas the "0" of the first message counts as unread.
  EXPECT_TRUE(mess.fieldByName("letto").asBoolean());
  mess.next();
  EXPECT_EQ(text(&mess, "Paziente"), "da anonimo");
  EXPECT_EQ(lastBody("/messaggios/index_ricevuti.json").S("data_riferimento"), QDate::currentDate().addDays(-7).toString("yyyy-MM-dd"));
  m->EditMsgFilter->setText("ross");
  // setText does not emit textEdited, which Qt keeps for the user's typing. The lower-case "ross"
  // has to find "Rossi".
  emit m->EditMsgFilter->textEdited("ross");
  EXPECT_EQ(mess.recordCount(), 1);

  m->CBMessTemp->setCurrentIndex(3);
  emit m->CBMessTemp->activated(3);
  // The last period sends day zero of the date count, so no message is too old. Changing the
  // period also empties the text filter, which brings back all three rows.
  EXPECT_EQ(lastBody("/messaggios/index_ricevuti.json").S("data_riferimento"), "1899-12-30");
  EXPECT_TRUE(m->EditMsgFilter->text().isEmpty());
  EXPECT_EQ(mess.recordCount(), 3);
  m->CbAnonimi->setChecked(true);
  m->CBTipoMess->setCurrentIndex(1);
  emit m->CBTipoMess->activated(1);
  // The anonymous box is ticked, but it has no meaning for sent messages: it is disabled, and its
  // list must not be requested.
  EXPECT_FALSE(m->CbAnonimi->isEnabled());
  EXPECT_EQ(cloud.requests("/messaggios/index_inviati.json").size(), 1);
  EXPECT_TRUE(cloud.requests("/messaggios/index_anonimi.json").isEmpty());

  p.clear();
  m->BtnBroadcast->click();
  EXPECT_EQ(p.texts(), QStringList{"Inserire il testo"});
  m->MemoBroadcast->setPlainText("Chiusi\nad agosto");
  // Two confirmations are asked before a message goes to all patients, so two answers are lined
  // up.
  p.answer(ui::Button::Yes).answer(ui::Button::Yes);
  m->BtnBroadcast->click();
  EXPECT_EQ(p.texts().last(), "Messaggio inviato");
  // One row is from the chat message earlier in this test, the other from the broadcast.
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 5").size(), 2);
}

TEST_F(PazDati, PromotionsAndNews) {
  tipoInvio = 0;
  start();
  p.setAcknowledgeBoxes(true);
  // The dates are taken relative to today because the page compares them with the current date. A
  // promotion ending yesterday is shown grey, one ending today is still running and shown bold.
  const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  QByteArray promos = QString(R"({"codice":0,"dati":[{"id":1,"data_inizio":"2024-01-01","data_fine":"%1","attiva":true,
      "descrizione_sintetica":"scaduta"},{"id":2,"data_inizio":"2024-01-01","data_fine":"%2","attiva":true,"descrizione_estesa":"a<br>b"}]})")
                          .arg(yesterday, today)
                          .toUtf8();
  route("/promozionis/index.json", [&promos](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(promos); });
  TWebClientPromoPage* promo = dlg->PagePromo;
  dlg->PageControl->setCurrentWidget(promo);
  ASSERT_EQ(promo->table->recordCount(), 2);
  italian(promo);
  EXPECT_EQ(promo->Model->data(promo->Model->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
  EXPECT_TRUE(promo->Model->data(promo->Model->index(1, 0), Qt::FontRole).value<QFont>().bold());
  promo->table->last();
  EXPECT_EQ(text(promo->table, "descrizione_estesa"), BrToLines("a<br>b"));
  EXPECT_TRUE(cloud.requests("/promozionis/add.json").isEmpty());  // loading sends nothing

  // A new news item comes back with its cloud id.
  QByteArray news = R"({"codice":0,"dati":[]})";
  // The reply is captured by reference, so assigning news further down changes what the next
  // listing returns. The variable must therefore outlive the requests.
  route("/notizias/index.json", [&news](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(news); });
  TWebClientPromoPage* n = dlg->PageNews;
  dlg->PageControl->setCurrentWidget(n);
  n->BtnNuova->click();
  EXPECT_EQ(n->table->fieldByName("data_fine").asDate(), QDate::currentDate().addDays(7));
  n->table->fieldByName("descrizione_sintetica").setAsString("Nuovo orario");
  news = QString(R"({"codice":0,"dati":[{"id":31,"data_inizio":"%1","descrizione_sintetica":"Nuovo orario"}]})").arg(today).toUtf8();
  n->BtnSalva->click();
  EXPECT_EQ(lastBody("/notizias/add.json").S("descrizione_sintetica"), "Nuovo orario");
  // A new item is sent without an id, since the cloud assigns it; the listing read afterwards
  // brings back 31.
  EXPECT_FALSE(lastBody("/notizias/add.json").has("id"));
  // The list is read again after the save through the event loop, so the test waits up to five
  // seconds for the row.
  EXPECT_TRUE(QTest::qWaitFor([n] { return n->table->recordCount() == 1 && n->table->fieldByName("id").asInteger() == 31; }, 5000));
}

}  // namespace

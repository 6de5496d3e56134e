// The patients page of the management window (list, record, account, patient
// mode) and the patient's registration form, against the HTTPS fake.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "CommandWalk.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "MemDataSet.h"
#include "RegistraFixture.h"
#include "WebClientPazRegistra.h"
#include "WebClientRegistraPaz.h"

using namespace cloudtest;

namespace {

// Exercises the patients page and the registration form as a user would, with typed keys, clicks
// and scripted answers to the dialogs. The first group lists patients, enters a new one and
// creates or removes his cloud account. The second starts from a local patient file, calls
// ApriPaziente and checks what reaches the queue, the fake cloud and the link row in that file.
// Modal windows block their caller, so the second group arms whenShown before opening them.
// Replies that must change during a test are captured by reference or registered again.
const QByteArray kList = R"({"codice":0,"pwd":0,"dati":[
  {"nome":"Mario","cognome":"Rossi","stato":1,"data_nascita":"1980-02-03","username":"rossi.mario","id_web":"P1","cf":"RSSMRA80B03H501U"},
  {"nome":"Anna","cognome":"Bianchi","stato":0,"username":"anna","id_web":"P2","cf":""},
  {"nome":"Luca","cognome":"Verdi","stato":0,"username":"lv","id_web":"P3"}]})";

// Base of the page tests, and of the registration tests further down, which reuse its helpers but
// open the patient through ApriPaziente.
class Paz : public RegistraTest {
protected:
  TWebClientPazPage* page = nullptr;
  // The page belongs to the dialog that start() creates, so the pointer is valid only after that
  // call.
  void startPaz() {
    start();
    page = dlg->PagePaz;
  }
  // keyClicks adds to the text already in the control, so a caller that retypes a field clears it
  // first. Typing alone does not emit editingFinished, and the page computes its derived fields on
  // that signal, so it is emitted here.
  static void typeIn(QLineEdit* e, const QString& text) {
    e->setFocus();
    QTest::keyClicks(e, text);
    emit e->editingFinished();
  }
  QString field(const char* name) { return page->kbmPaz->fieldByName(QString::fromLatin1(name)).asString(); }
  int patientRows() { return queueRows("ID_WEBLOG", "TIPO_LOG = 0").size(); }
  // One patient on the page, as the list and the record give it.
  void openPatient(const QByteArray& view) {
    reply("/pazientes/index.json", R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1"}]})");
    reply("/pazientes/view.json", view);
    page->ActionRicerca->click();
    page->PageControlPaz->setCurrentWidget(page->TabAnagrafica);
  }
};

// Covers the two searches of one edit box, the cloud search on Return and the local one while
// typing, and then the password switch. The requests are judged by the keys in their body: an
// unused filter is left out, not sent empty.
TEST_F(Paz, ListingSearchingAndTheSecurityPassword) {
  startPaz();
  reply("/pazientes/index.json", kList);
  page->ActionRicerca->click();
  EXPECT_EQ(page->kbmPaz->recordCount(), 3);
  EXPECT_EQ(page->LabelCount->text(), "3");
  EXPECT_EQ(lmtest::ForeignTexts(page).join("\n"), "");  // every text Italian, no column's name
  EXPECT_FALSE(lastBody("/pazientes/index.json").has("stringa"));
  EXPECT_FALSE(lastBody("/pazientes/index.json").has("pwd_security"));
  EXPECT_EQ(page->kbmPaz->fieldByName("NomeCompleto").asString(), "Mario Rossi");

  page->EditSearch->setText("ro");
  QTest::keyClick(page->EditSearch, Qt::Key_Return);
  EXPECT_EQ(lastBody("/pazientes/index.json").S("stringa"), "ro");

  // Incremental search: columns from the left, rows by the start of the shown text.
  page->EditSearch->setText("Bi");
  // The key press makes the text "Bia", which the start of "Bianchi" matches. Setting the text
  // alone would not run the search, as that hangs on the key event.
  QTest::keyClick(page->EditSearch, Qt::Key_A);
  EXPECT_EQ(field("Cognome"), "Bianchi");
  page->EditSearch->setText("l");
  // "lv" begins no surname and no first name in the list, so the match comes from Verdi's user
  // name.
  QTest::keyClick(page->EditSearch, Qt::Key_V);  // no surname or name: the user name column
  EXPECT_EQ(field("Cognome"), "Verdi");
  page->EditSearch->setText("z");
  QTest::keyClick(page->EditSearch, Qt::Key_Z);
  EXPECT_EQ(field("Cognome"), "Verdi");  // no match: the row stays

  ui::ScriptedPrompter p;
  p.answerText("segreta");
  page->EditSearch->clear();
  // The button works as a switch: the first click asks for the password and sends it, the second
  // drops it from the request without asking.
  page->cxPass->click();
  EXPECT_EQ(lastBody("/pazientes/index.json").S("pwd_security"), "segreta");
  page->cxPass->click();
  EXPECT_FALSE(lastBody("/pazientes/index.json").has("pwd_security"));
  // Shows that the scripted password was really asked for and used.
  EXPECT_EQ(p.pending(), 0);
}

// Goes through one new patient from the first keystroke to the queued row. The same unsaved row is
// kept through every refused save, so the cases build on one another.
TEST_F(Paz, ANewPatientIsCapitalisedGetsHisFiscalCodeAndIsCheckedBeforeSaving) {
  startPaz();
  {
    // The block closes this connection, with the town committed, before the page looks it up.
    cfgtest::Conn c(configPath);
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into COMUNI (CODICE, PROVINCIA, COMUNE) values ('H501', 'RM', 'ROMA')");
    q.execute();
    c.tr.commitRetaining();
  }
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  page->BtnNuovoLista->click();
  ASSERT_EQ(page->kbmPaz->state(), ds::State::Insert);
  EXPECT_EQ(page->PageControlPaz->currentWidget(), page->TabAnagrafica);
  EXPECT_EQ(page->LabeledPin->text().size(), 5);
  typeIn(page->EditCognome, "de rossi");
  typeIn(page->EditNome, "maria");
  EXPECT_EQ(field("Cognome"), "De Rossi");
  EXPECT_EQ(field("Nome"), "Maria");
  // The proposed user name is surname and first name in lower case, joined without blanks: "De
  // Rossi" and "Maria" give "derossimaria".
  EXPECT_EQ(page->LabeledUser->text(), "derossimaria");
  page->kbmPaz->fieldByName("data_nascita").setAsDate(QDate(1980, 1, 1));
  page->kbmPaz->fieldByName("sesso").setAsString("F");
  // The fiscal code needs the town's code from COMUNI. An unknown town still gets its capital
  // letter but leaves the code empty.
  typeIn(page->EditCittaNascita, "milano");  // not in COMUNI: nothing computed
  EXPECT_EQ(field("citta_nascita"), "Milano");
  EXPECT_EQ(field("cf"), "");
  page->EditCittaNascita->clear();
  typeIn(page->EditCittaNascita, "roma");
  const QString cf = ComputeFiscalCode("De Rossi", "Maria", "F", "H501", QDate(1980, 1, 1));
  // Stops the test if the expected code could not be computed; an empty expectation would
  // otherwise match a field that was left empty.
  ASSERT_EQ(cf.size(), 16);
  EXPECT_EQ(field("cf"), cf);
  EXPECT_EQ(page->LabeledCodFisc->text(), cf);

  // The checks of the save, in order; each leaves the row typed and queues nothing.
  route("/accounts/verifica_account.json", [](const lmtest::FakeRequest&, const json::Object&) {
    return lmtest::FakeReply::json(R"({"codice":11,"response_message":"no"})");
  });
  reply("/accounts/add.json", R"({"codice":12,"response_message":"preso"})");
  // Each change repairs the field that the case before it spoiled and then spoils the next one, so
  // the order of the entries is part of the test. The last two pass the form's own checks and are
  // refused by the cloud, first with code 12 for a taken name, then with code 500.
  struct Case {
    std::function<void()> change;
    const char* error;
  } cases[] = {
      {[&] { page->LabeledEmailAccount->setText("a@b.it"); page->LabeledUser->clear(); }, "Campo username obbligatorio"},
      {[&] { page->LabeledUser->setText("mrossi"); page->LabeledPin->clear(); }, "Campo password obbligatorio"},
      {[&] { page->LabeledPin->setText("12345"); page->LabeledEmailAccount->clear(); }, "Campo email account obbligatorio"},
      {[&] { page->LabeledEmailAccount->setText("a@"); }, "Email errata"},
      {[&] { page->LabeledEmailAccount->setText("a@b.it"); page->LabeledCodFisc->clear(); }, "Campo codice fiscale account obbligatorio"},
      {[&] { page->LabeledCodFisc->setText(cf); }, "Username mrossi già in uso."},
      // An unreachable cloud is not a taken name.
      {[&] { reply("/accounts/add.json", R"({"codice":500,"response_message":"Server non raggiungibile"})"); },
       "Codice n. 500: Server non raggiungibile"},
  };
  for (const Case& c : cases) {
    c.change();
    p.clear();
    page->BtnSalva->click();
    // value(0) gives an empty string when no message was shown, so a missing message fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(p.texts().value(0), QString::fromUtf8(c.error));
    // A refused save must leave the row in insert state, so that what was typed is not lost.
    EXPECT_EQ(page->kbmPaz->state(), ds::State::Insert) << c.error;
  }
  EXPECT_EQ(patientRows(), 0);
  p.clear();
  // The cloud still answers 500 here, yet the message is about the surname: the patient's own
  // fields are checked before the account is.
  page->kbmPaz->fieldByName("Cognome").setAsString("");
  page->BtnSalva->click();
  EXPECT_EQ(p.texts().value(0), "Campo cognome obbligatorio");

  // Without an account nothing is asked about it, and the patient is queued once.
  page->kbmPaz->fieldByName("Cognome").setAsString("De Rossi");
  page->CbCreaAccount->setCurrentIndex(1);
  // Counted before the save, because the cases above have already caused requests to this address.
  // An unchanged number shows that this save asked nothing about an account.
  const int checks = int(cloud.requests("/accounts/verifica_account.json").size());
  page->BtnSalva->click();
  EXPECT_EQ(page->kbmPaz->state(), ds::State::Browse);
  EXPECT_EQ(int(cloud.requests("/accounts/verifica_account.json").size()), checks);
  EXPECT_EQ(patientRows(), 1);
  EXPECT_EQ(dlg->LabelError->text(), "Salvataggio effettuato");
}

// Takes one patient from no account to a linked one and back. Whether the link exists is read from
// id_account and from which of the two account panels is showing.
TEST_F(Paz, AccountsAreCreatedLinkedAndARefusedUnlinkLeavesTheRow) {
  startPaz();
  // Captured by reference: assigning view later changes what the next reading of the record
  // returns.
  QByteArray view = R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1","cf":"RSSMRA80B03H501U",
     "email":"m@x.it","cellulare":"333 12","id_account":0}]})";
  route("/pazientes/view.json", [&view](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(view); });
  reply("/pazientes/index.json", R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1"}]})");
  page->ActionRicerca->click();
  page->PageControlPaz->setCurrentWidget(page->TabAnagrafica);
  // isVisibleTo asks whether the panel would show if the page did, so it gives an answer although
  // the window itself is not shown.
  EXPECT_TRUE(page->PnlAccountNo->isVisibleTo(page));
  EXPECT_FALSE(page->PnlAccountExist->isVisibleTo(page));

  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // An account that exists for the fiscal code is not created again.
  reply("/accounts/verifica_account.json", R"({"codice":2,"dati":[{"email":"old@x.it"}]})");
  page->BtnCreaNuovo->click();
  // The proposed user name is the mobile number without its blank: "333 12" becomes "33312".
  EXPECT_EQ(page->LabeledUser->text(), "33312");
  EXPECT_EQ(page->LabeledCodFisc->text(), "RSSMRA80B03H501U");
  // Code 2 means that an account exists for the fiscal code, so the save ends with the message and
  // no add request goes out.
  page->BtnAccSalva->click();
  EXPECT_EQ(p.texts().value(0), QString::fromUtf8("Account non creato perchè già esistente con il codice fiscale RSSMRA80B03H501U"));
  EXPECT_TRUE(cloud.requests("/accounts/add.json").isEmpty());

  // Created and linked: the record is read again, the pin told.
  p.clear();
  reply("/accounts/verifica_account.json", R"({"codice":11})");
  reply("/accounts/add.json", R"({"codice":0})");
  reply("/accounts/associa.json", R"({"codice":0})");
  view = R"({"codice":0,"dati":[{"nome":"Mario","cognome":"Rossi","id_web":"P1","id_account":5,"username":"33312",
     "email_account":"m@x.it","pin":"98765"}]})";
  // The save checks, creates and links the account, then reads the record again. That is why view
  // was changed before the click: the pin in the message, 98765, comes from the new reading.
  page->BtnAccSalva->click();
  EXPECT_EQ(lastBody("/accounts/associa.json").S("id_web_paz"), "P1");
  EXPECT_EQ(lastBody("/accounts/add.json").S("email"), "m@x.it");
  EXPECT_TRUE(p.texts().value(0).startsWith(QString::fromUtf8("Il pin per abilitare il paziente su Curanimbus è: 98765")));
  EXPECT_TRUE(page->PnlAccountExist->isVisibleTo(page));

  // Unreachable cloud: the refusal is shown and the link stays.
  p.clear();
  // One answer for the confirmation. That question is the first text recorded, so the cloud's
  // refusal is looked up at position 1.
  p.answer(ui::Button::Yes);
  reply("/accounts/disassocia.json", R"({"codice":500,"response_message":"errore interno del server"})");
  page->BtnScollega->click();
  EXPECT_EQ(p.texts().value(1), "Codice n. 500: errore interno del server");
  // The row may lose its link only after the cloud has agreed; cleared earlier, it would show a
  // patient without an account who still has one.
  EXPECT_EQ(page->kbmPaz->fieldByName("id_account").asInteger(), 5);
  EXPECT_TRUE(page->PnlAccountExist->isVisibleTo(page));
  p.clear();
  reply("/accounts/invia_credenziali.json", R"({"codice":11,"response_message":"no"})");
  page->BtnEmailReg->click();
  EXPECT_EQ(p.texts(), QStringList{"Codice n. 11: no"});
  p.clear();
  reply("/accounts/invia_credenziali.json", R"({"codice":0})");
  page->BtnEmailReg->click();
  EXPECT_EQ(p.texts(), QStringList{"Email inviata"});

  p.clear();
  p.answer(ui::Button::Yes);
  reply("/accounts/disassocia.json", R"({"codice":0})");
  page->BtnScollega->click();
  // The fake would still return id_account 5, so the 0 and the empty user name come from clearing
  // the row on the page and not from reading the record again.
  EXPECT_EQ(page->kbmPaz->fieldByName("id_account").asInteger(), 0);
  EXPECT_EQ(field("username"), "");
  EXPECT_TRUE(page->PnlAccountNo->isVisibleTo(page));
  p.clear();
  page->BtnEmailReg->click();
  EXPECT_EQ(p.texts(), QStringList{"Email non presente"});
}

// --- patient mode and registration, through the library's seam

class Registrazione : public Paz {
protected:
  // Path of the local patient file; set by startRegistration and needed by patient() and link().
  QString pf;
  // Prepares client number 1 in the local file. An empty cf gives a patient without a fiscal code.
  // The doubled quote in D''Amico is SQL's way of writing one apostrophe, and the commit makes the
  // change visible to the connections opened later.
  void startRegistration(int tipo, const QString& cf = "RSSMRA80A01H501U") {
    tipoInvio = tipo;
    start();
    pf = patientFile();
    auto d = pattest::open(pf);
    pattest::exec(d.get(), QString("update ANAGRAFICA set CF = '%1', NOME = 'Mario', COGNOME = 'D''Amico', "
                                   "EMAIL = 'm@x.it' where CODICE_CLIENTE = 1").arg(cf));
    d->defaultTransaction()->commit();
  }
  // Builds the argument ApriPaziente receives: the client number and the file he is in, from which
  // the form takes the rest.
  json::Object patient() {
    json::Object o = json::Object::New();
    o.set("codice_cliente", 1);
    o.set("db_path", pf);
    return o;
  }
  // Reads the patient's link as "cloud id/user name", or an empty list when he has no row.
  // coalesce is needed because joining a null to a text gives null in SQL, which would hide the
  // cloud id as well.
  QStringList link() {
    auto d = pattest::open(pf);
    return pattest::rows(d.get(), "select ID_WEB || '/' || coalesce(USERNAME, '') from WEBACCOUNT where CODICE_CLIENTE = 1");
  }
};

// A refused send must neither lose the patient nor queue him twice. The link is written into his
// file when a later run of the queue succeeds.
TEST_F(Registrazione, ANewPatientIsQueuedOnceAndHisLinkWrittenBack) {
  startRegistration(0);
  reply("/pazientes/verifica_omonimi.json", R"({"codice":0})");
  reply("/accounts/verifica_account.json", R"({"codice":11})");
  reply("/accounts/add.json", R"({"codice":0})");
  // Counts the add requests, so that the same address refuses the first and accepts the second.
  // The handler holds a reference, which stays valid as long as the test body runs.
  int adds = 0;
  route("/pazientes/add.json", [&adds](const lmtest::FakeRequest&, const json::Object&) {
    // the first send is refused, the second taken
    return lmtest::FakeReply::json(++adds == 1 ? R"({"codice":11,"response_message":"rifiutato"})"
                                                : R"({"codice":0,"response_message":"ok","dati":[{"id_web":"PNEW"}]})");
  });
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  QString shownLabel, user;
  // Armed before ApriPaziente, which does not return until the form is closed; the Annulla click
  // at the end is what lets it go on.
  whenShown<TWebClientPazRegistraFrm>([&](TWebClientPazRegistraFrm* f) {
    shownLabel = f->Label1->text();
    user = f->EditUsername->text();
    EXPECT_EQ(f->EditPwd->text().size(), 5);
    f->ButtonWeb->click();  // refused: the form stays, the patient queued
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(p.texts().value(0), "Codice n. 11: rifiutato");
    f->ButtonWeb->click();  // queued already: said, not queued again
    EXPECT_EQ(p.texts().value(1), QString::fromUtf8("Il paziente è già in coda per l'invio a Curanimbus."));
    f->BtnAnnulla->click();
  });
  json::Object result = json::Object::New();
  WebClientWindows().ApriPaziente(patient(), result);
  // The result was passed in as an object and must come back null, which tells the caller that the
  // form was cancelled.
  EXPECT_TRUE(result.isNull());
  EXPECT_TRUE(shownLabel.startsWith("Salva Mario D'Amico anche su Curanimbus"));
  // The apostrophe is dropped from the user name, while the surname sent to the cloud keeps it.
  EXPECT_EQ(user, "damico.mario");
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 0").size(), 1);
  // Two clicks and one homonym check: the second click stops at the row already in the queue.
  EXPECT_EQ(cloud.requests("/pazientes/verifica_omonimi.json").size(), 1);
  const json::Object sent = lastBody("/pazientes/add.json");
  EXPECT_EQ(sent.S("cognome"), "D'Amico");

  // The next send takes the queued patient: the link comes back into the file.
  json::Object none;
  // Runs the queue by hand. The second add returns PNEW, and that id has to end up in the local
  // file together with the user name.
  GetWebClientCreaLog()->ElaboraLog(json::Object::New(), none);
  EXPECT_EQ(link(), QStringList{"PNEW/damico.mario"});
}

// Code 2 from the homonym check leads to a search by fiscal code. The patient found has
// id_web_studio S1, the id this practice logs in with, so he can be linked without being sent.
TEST_F(Registrazione, ThePatientFoundByFiscalCodeOfThisPracticeIsOnlyLinked) {
  startRegistration(1);
  {
    auto d = pattest::open(pf);  // a link row without cloud id: written into, never a second row
    pattest::exec(d.get(), "insert into WEBACCOUNT (CODICE_CLIENTE, ID_WEB, STATO, USERNAME) values (1, '', 0, 'x')");
    d->defaultTransaction()->commit();
  }
  reply("/pazientes/verifica_omonimi.json", R"({"codice":2})");
  reply("/pazientes/index.json",
        R"({"codice":0,"dati":[{"nome":"Mario","cognome":"D'Amico","id_web":"P9","username":"","stato":1,"id_web_studio":"S1"}]})");
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  whenShown<TWebClientPazRegistraFrm>([&](TWebClientPazRegistraFrm* f) {
    f->ButtonWeb->click();
    EXPECT_EQ(f->PageControl1->currentIndex(), 1);
    // With the patient already in the cloud, sending is blocked and linking is the way on.
    EXPECT_FALSE(f->ButtonWeb->isEnabled());
    EXPECT_TRUE(f->BtnAssocia->isEnabled());
    f->BtnAssocia->click();
  });
  json::Object result = json::Object::New();
  WebClientWindows().ApriPaziente(patient(), result);
  ASSERT_FALSE(result.isNull());
  EXPECT_FALSE(result.B("stampa"));
  EXPECT_EQ(lastBody("/pazientes/index.json").S("stringa"), "RSSMRA80A01H501U");
  // One element in the list shows that the row inserted above was filled in and not joined by a
  // second one.
  EXPECT_EQ(link(), QStringList{"P9/"});
  {
    auto d = pattest::open(pf);  // an empty user name is stored as one blank
    // The length is asked for because the comparison of the link text above does not show a
    // trailing blank.
    EXPECT_EQ(pattest::rows(d.get(), "select char_length(USERNAME) from WEBACCOUNT"), QStringList{"1"});
  }
  EXPECT_EQ(queueRows("ID_WEBLOG").size(), 0);  // nothing sent
}

// Starts with homonyms and no fiscal code, and goes through the form's choices in one sitting. The
// recorded messages add up, so their positions follow the order of the clicks.
TEST_F(Registrazione, RegistrationChoicesAndTheirChecks) {
  startRegistration(1, "");
  reply("/pazientes/verifica_omonimi.json", R"({"codice":5,"dati":[{"nome":"Mario","cognome":"D'Amico","id_web":"P4"}]})");
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  whenShown<TWebClientPazRegistraFrm>([&](TWebClientPazRegistraFrm* f) {
    f->ButtonWeb->click();  // homonyms: listed, nothing queued
    EXPECT_EQ(f->PageControl1->currentIndex(), 1);
    EXPECT_EQ(f->kbmPaz->fieldByName("id_web").asString(), "P4");
    // The user has seen the homonyms, so clicking again means going on with a new patient. The
    // form then asks for the fiscal code that an account requires.
    f->ButtonWeb->click();  // second click: no second check; the typed row, with no fiscal code, is refused
    EXPECT_EQ(p.texts().value(1), "Inserire il codice fiscale");
    // The third choice registers the patient without an account. The user name is disabled and the
    // missing fiscal code no longer stops the save.
    f->ComboBox1->setCurrentIndex(2);
    emit f->ComboBox1->activated(2);
    EXPECT_FALSE(f->EditUsername->isEnabled());
    f->CBEmail->setChecked(false);  // written at once
    f->ButtonWeb->click();
  });
  json::Object result = json::Object::New();
  WebClientWindows().ApriPaziente(patient(), result);
  ASSERT_FALSE(result.isNull());
  EXPECT_EQ(cloud.requests("/pazientes/verifica_omonimi.json").size(), 1);
  EXPECT_TRUE(cloud.requests("/accounts/verifica_account.json").isEmpty());
  EXPECT_EQ(p.texts().last(), QString::fromUtf8("Il paziente verrà registrato alla prossima sincronizzazione"));
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 0").size(), 1);
  settings::IniFile ini(bin + "/config.ini");
  // Read with a default of true, so a false can only come from the value the form wrote to the
  // file.
  EXPECT_FALSE(ini.ReadBool("web", "pazemail", true));
}

// Immediate sending is on, but the host name cannot be resolved. The patient must stay queued, the
// form must close and the user must be told that he will be registered later.
TEST_F(Registrazione, SentAtOnceWithoutACloudHostThePatientStaysQueuedAndTheFormCloses) {
  startRegistration(0);
  {
    settings::IniFile ini(bin + "/config.ini");
    // The .invalid ending is reserved and does not resolve. The block lets go of the file before
    // ReadServerRestUrl() takes up the new address.
    ini.WriteString("SeverRestUrl", "IP", "nohost.invalid");  // no address: ping and requests fail at once
  }
  ReadServerRestUrl();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  bool closed = false;
  whenShown<TWebClientPazRegistraFrm>([&](TWebClientPazRegistraFrm* f) {
    f->ComboBox1->setCurrentIndex(2);  // no account: nothing asked of the cloud before the queueing
    emit f->ComboBox1->activated(2);
    f->CBStampa->setChecked(false);
    f->ButtonWeb->click();
    closed = !f->isVisible();
    // If the form were still open, ApriPaziente would not return and the test would hang;
    // cancelling turns that into an ordinary failure at the check below.
    if (!closed) f->BtnAnnulla->click();
  });
  json::Object result = json::Object::New();
  WebClientWindows().ApriPaziente(patient(), result);
  EXPECT_TRUE(closed) << p.texts().join("\n").toStdString();
  EXPECT_FALSE(result.isNull());
  EXPECT_EQ(p.texts().value(p.texts().size() - 1),
            QString::fromUtf8("Server Curanimbus non raggiungibile: il paziente è in coda e verrà registrato al prossimo invio"));
  EXPECT_EQ(queueRows("ID_WEBLOG", "TIPO_LOG = 0").size(), 1);
  // No cloud id was obtained, so no link may be written into the file.
  EXPECT_TRUE(link().isEmpty());
  EXPECT_TRUE(cloud.requests().isEmpty());
}

// A patient with a cloud id skips the registration form. His record is read first, and the
// management window opens on it only if that succeeds.
TEST_F(Registrazione, ALinkedPatientOpensHisRecordOrNothingWhenItCannotBeRead) {
  startRegistration(1);
  {
    auto d = pattest::open(pf);
    pattest::exec(d.get(), "insert into WEBACCOUNT (CODICE_CLIENTE, ID_WEB, STATO, USERNAME) values (1, 'P7', 0, 'u')");
    d->defaultTransaction()->commit();
  }
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  reply("/pazientes/view.json", R"({"codice":14,"response_message":"non trovato"})");
  json::Object result;
  // No dialog handler is armed here, because code 14 must end in a message box and not in a
  // window.
  WebClientWindows().ApriPaziente(patient(), result);  // no window: a message only
  EXPECT_TRUE(p.texts().value(0).startsWith("Errore n. 14: non trovato"));

  reply("/pazientes/view.json", R"({"codice":0,"dati":[{"nome":"Mario","cognome":"D'Amico","id_web":"P7","id_account":0}]})");
  p.clear();
  p.answer(ui::Button::Yes);
  bool shown = false;
  // The window is opened for this one patient: the way home is hidden and the unlink button is
  // offered. Nothing in the handler closes the window except the unlink click, so ApriPaziente
  // returning shows that unlinking ends it.
  whenShown<TWebClientRegistraDlg>([&](TWebClientRegistraDlg* w) {
    shown = true;
    EXPECT_FALSE(w->ActionHome->isVisible());
    EXPECT_EQ(w->PagePaz->kbmPaz->fieldByName("Cognome").asString(), "D'Amico");
    EXPECT_TRUE(w->PagePaz->BtnDisassocia->isVisible());
    w->PagePaz->BtnDisassocia->click();
  });
  WebClientWindows().ApriPaziente(patient(), result);
  // If the window did not appear, the checks inside the handler would not run and nothing there
  // would fail; this flag catches that.
  EXPECT_TRUE(shown);
  EXPECT_TRUE(link().isEmpty());
}

}  // namespace

// The copy of patients into Google Contacts against the tests' Google service,
// on patient data files at the current version.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "ContactSync.h"
#include "ContactSyncDlg.h"
#include "FileCrypt.h"
#include "GoogleCalendar.h"
#include "ScriptedPrompter.h"
#include "SyncFixture.h"

using namespace synctest;

namespace {

// Longer than 20 characters because shorter tokens count as not authorised. FakeGoogle accepts
// just AT1 and AT2 by itself, so SetUp also adds this one to extraTokens.
const QByteArray kAccess = "AT-contatti-0123456789";

// Fixture for the contact copy: one patient file, a temporary program folder with its config.ini,
// and FakeGoogle behind a local server. Tests either drive the worker thread directly with
// run(job(...)) or go through the dialog, then compare what the file stores in CODFIMEDNET with
// the contacts the service holds. dati() sets both sides to the same known start.
class Contacts : public ::testing::Test {
protected:
  QString file;  // built before the program folder moves
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  FakeGoogle google;

  void SetUp() override {
    file = pattest::newFile();
    settings::setProgramFolder(dir.path());
    settings::IniFile ini(dir.file("config.ini"));
    ini.WriteString("Google Contacts", "auth_host", "google.example.test");
    ini.WriteString("Google Contacts", "api_host", "google.example.test");
    ini.WriteString("Google Contacts", "client_id", "cid-contatti");
    ini.WriteString("Google Contacts", "client_secret", "secret-contatti");
    ini.WriteString("Database", "User", user());
    ini.WriteString("Database", "pwd", password());
    google.extraTokens << kAccess;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The handler captures this fixture, and requests are answered from its google member, so
    // tests set up and inspect the service through that member.
    server.setHandler([this](const lmtest::FakeRequest& r) { return google.handle(r); });
    net::setTestRoute(server.hostName(), server.port());
    net::setTestCaFile(server.caFile());
    tokens(kAccess, "RT-contatti-0123456789");
    dati();
  }
  // Patients: code, surname, CODFIMEDNET, in care; one supplier.
  void dati() {
    google.contacts.clear();
    google.groups.clear();
    exec(file, "delete from anagrafica");
    // One patient for each state of the stored id: NULL, empty, marked with "*" and known to the
    // service, marked but deleted there, and already copied. Verdi, with INCURA "1", is the one
    // the in-care option leaves out.
    const struct {
      int code;
      const char* surname;
      QVariant id;
      const char* incura;
    } rows[] = {{1, "Rossi", QVariant(), "0"},      {2, "Bianchi", QString(""), "0"}, {3, "Verdi", QString("*abc"), "1"},
                {4, "Neri", QString("*gone"), "0"}, {5, "Gialli", QString("done"), "0"}};
    // The work number is empty and the e-mail a single space on purpose: both are blanks that must
    // not reach the contact.
    for (const auto& r : rows)
      exec(file,
           "insert into anagrafica (CODICE_CLIENTE, CLI_FOR, COGNOME, NOME, INCURA, CODFIMEDNET, TELCELL, TELUFFICIO, "
           "INDIRIZZO, CITTA, CAP, PROVINCIA, CF, EMAIL, DATA_DI_NASCITA) values (:C, 0, :S, 'Mario', :I, :ID, "
           "'333 1234567', '', 'Via Roma 1', 'Milano', '20100', 'MI', 'RSSMRA80A01F205X', ' ', :N)",
           {{"C", r.code}, {"S", r.surname}, {"I", r.incura}, {"ID", r.id}, {"N", QDate(1980, 1, 1)}});
    exec(file, "insert into anagrafica (CODICE_CLIENTE, CLI_FOR, COGNOME) values (9, 1, 'Fornitore Spa')");
    // The options live in a row of impostazioni. Without one the update below would change nothing
    // and recordId() would have no id to return.
    if (scalar(file, "select count(*) from impostazioni").toInt() == 0) exec(file, "insert into impostazioni (ID) values (1)");
    // Back to NULL so that the defaults apply again and a group id kept by an earlier run is not
    // carried over.
    exec(file, "update impostazioni set CONTATTI_SYNC = NULL, CONTATTI_GRUPPO = NULL, CONTATTI_ETAG = NULL, CONTATTI_OPZIONI = NULL");
    // Just "abc" and "done" exist at the service; "gone" is missing, so an update of Neri's
    // contact gets a 404. Neither has a givenName, which lets a test recognise a contact that was
    // sent again.
    google.contacts["abc"] = json::parseObject(R"({"id":"abc","familyName":"Verdi"})");
    google.contacts["done"] = json::parseObject(R"({"id":"done","familyName":"Gialli"})");
  }
  void TearDown() override {
    net::clearTestSeams();
    settings::setProgramFolder(QString());
  }
  // Written to the token file and section that the client itself names. The request time is now
  // and the life 3600 seconds, so no renewal is needed during a test.
  void tokens(const QString& access, const QString& refresh) {
    settings::IniFile f(gcal::TSyncGoogle::TokenFileName());
    const QString s = gcon::TContactsClient::Section();
    f.WriteString(s, "AccessToken", access);
    f.WriteString(s, "RefreshToken", refresh);
    f.WriteString(s, "AccessTokenExpire", "3600");
    f.WriteString(s, "AccessTokenRequest", QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss"));
  }
  // Builds the job the thread reads. group_id stays empty, so the group has to be found by name or
  // made. The values go in with a single arg() call, so a percent sign in the path is not taken
  // for a placeholder.
  QString job(bool remove, bool force = false, bool incura = false, const QString& group = "Dentisti") const {
    return QString(R"({"rimuovicontatti":%1,"database":[{"path":"%2","group":"%3","group_id":"","record_id":"%4","force":%5,"pazincura":%6}]})")
        .arg(remove ? "true" : "false", file, group, recordId(), force ? "true" : "false", incura ? "true" : "false");
  }
  QString recordId() const { return scalar(file, "select min(ID) from impostazioni").toString(); }
  // The thread uses the client through a bare pointer, so the client is declared first and wait()
  // must end the thread before either is destroyed. processEvents() then delivers what the thread
  // queued for this one.
  void run(const QString& json) {
    gcon::TContactsClient client;
    client.LoadTokens();
    gcon::TContactSyncroThread t;
    t.AdvGContacts1 = &client;
    t.JSON = json;
    t.start();
    t.wait();
    QCoreApplication::processEvents();
  }
  // Returns the QVariant itself because tests must tell NULL from an empty text.
  QVariant stored(int code) { return scalar(file, "select CODFIMEDNET from anagrafica where CODICE_CLIENTE = :C", {{"C", code}}); }
  // Gives an empty text when the log cannot be opened, so a search in it simply finds nothing.
  QString log() const {
    QFile f(gcal::TSyncGoogle::LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

}  // namespace

TEST_F(Contacts, CopyAddsNewMarkedAndReplacesContactsDeletedMeanwhile) {
  run(job(false));
  // The group was made and its id kept in the file.
  ASSERT_EQ(google.groups.size(), 1);
  EXPECT_EQ(google.groups[0].second, "Dentisti");
  const QString gid = google.groups[0].first;
  EXPECT_EQ(scalar(file, "select CONTATTI_ETAG from impostazioni where ID = " + recordId()).toString(), gid);

  struct Case {
    int code;
    const char* expect;  // "new": a new contact's id
  } cases[] = {{1, "new"}, {2, "new"}, {3, "abc"}, {4, "new"}, {5, "done"}};
  QSet<QString> ids;
  for (const Case& c : cases) {
    const QString id = stored(c.code).toString();
    SCOPED_TRACE(c.code);
    if (QString(c.expect) == "new") {
      EXPECT_TRUE(google.contacts.count(id)) << id.toStdString();
      // Neri's marked id no longer exists at the service, so it has to be replaced by the id of a
      // newly made contact.
      EXPECT_NE(id, "gone");
    } else {
      EXPECT_EQ(id, c.expect);
    }
    ids << id;
  }
  // Five different ids: no two patients ended up sharing a contact.
  EXPECT_EQ(ids.size(), 5);
  EXPECT_TRUE(stored(9).isNull());  // suppliers are not patients
  // The marked contact was updated in place; the untouched one was not sent.
  EXPECT_EQ(google.contacts["abc"].S("givenName"), "Mario");
  // The seeded contact had no givenName, so finding one here would mean that it had been sent.
  EXPECT_FALSE(google.contacts["done"].has("givenName"));
  // What a contact carries.
  const json::Object c = google.contacts[stored(1).toString().toStdString().c_str()];
  // The owner is the address that the service's user information returns for the token.
  EXPECT_EQ(c.S("owner"), "studio@example.test");
  EXPECT_EQ(c.S("familyName"), "Rossi");
  EXPECT_EQ(c.S("birthday"), "1980-01-01");
  EXPECT_EQ(c.A("groups").at(0).asString(), gid);
  EXPECT_EQ(c.A("phones").size(), 1);  // the blank work number is left out
  EXPECT_EQ(c.A("phones").objectAt(0).S("type"), "mobile");
  EXPECT_FALSE(c.has("emails"));        // a blank e-mail too
  EXPECT_EQ(c.A("addresses").objectAt(0).S("city"), "Milano");
  EXPECT_EQ(c.O("customFields").S("codice fiscale"), "RSSMRA80A01F205X");

  // A second copy finds the group by name (any case) and sends nobody.
  const int before = int(server.requests("/contacts/v1/contacts").size());
  run(job(false, false, false, "DENTISTI"));
  EXPECT_EQ(google.groups.size(), 1);
  EXPECT_EQ(int(server.requests("/contacts/v1/contacts").size()), before);
}

TEST_F(Contacts, ForcedAndInCareSelections) {
  // Force adds Gialli, who is already copied; the in-care option drops Verdi. With neither,
  // patients 1 to 4 would be sent; with both, 1, 2, 4 and 5.
  struct Case {
    bool force, incura;
    QSet<int> sent;
  } cases[] = {{true, false, {1, 2, 3, 4, 5}}, {false, true, {1, 2, 4}}, {true, true, {1, 2, 4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("force %1 incura %2").arg(c.force).arg(c.incura).toStdString());
    // Each case needs the start data again, since a run leaves its patients copied and the next
    // one would have fewer to send.
    dati();
    run(job(false, c.force, c.incura));
    QSet<int> sent;
    for (int code : {1, 2, 3, 4, 5}) {
      // The ids as dati() stored them, with NULL and empty both read as an empty text. A changed
      // id means the patient was sent: even Verdi's update in place shows, because "*abc" becomes
      // "abc".
      const QString was = code == 3 ? "*abc" : code == 4 ? "*gone" : code == 5 ? "done" : "";
      if (stored(code).toString() != was) sent << code;
    }
    // Gialli's contact is updated in place when forced: it keeps its id, so look at the service.
    if (google.contacts["done"].has("givenName")) sent << 5;
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(Contacts, RemoveClearsOnlyTheContactsThatAreGone) {
  // Sets up the three outcomes of a deletion: "abc" is deleted with 204, "vanished" is unknown and
  // gets 404, and "done" is refused with 500. The id may be cleared in the first two cases; in the
  // last it is the only link to a contact that still exists.
  google.failDelete << "done";
  exec(file, "update anagrafica set CODFIMEDNET = 'vanished' where CODICE_CLIENTE = 4");
  run(job(true));
  EXPECT_FALSE(google.contacts.count("abc"));
  EXPECT_TRUE(stored(3).isNull());             // deleted
  EXPECT_TRUE(stored(4).isNull());             // already gone at Google
  EXPECT_EQ(stored(5).toString(), "done");     // the deletion failed: kept for the next try
  EXPECT_TRUE(log().contains("Gialli"));
  EXPECT_TRUE(google.groups.isEmpty());        // remove mode makes no group
}

TEST_F(Contacts, DialogListsTheFileAndStoresItsOptions) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  TContactSyncDlg d;
  // Given before show(), so that the list is already filled when the checks start.
  d.ListaFile = {file};
  d.show();
  ASSERT_EQ(d.ListView1->topLevelItemCount(), 1);
  QTreeWidgetItem* it = d.ListView1->topLevelItem(0);
  // CONTATTI_SYNC empty: enabled, default group, 4 of 5 patients still to copy.
  EXPECT_EQ(it->text(1), "Si");
  EXPECT_EQ(it->text(2), "Lumetra");
  EXPECT_EQ(it->text(3), "4 di 5");
  EXPECT_TRUE(d.BtnEsegui->isEnabled());
  EXPECT_FALSE(d.BtnAuth->isEnabled());
  EXPECT_FALSE(d.BtnSvcInstalla->isEnabled());
  d.ListView1->setCurrentItem(it);
  // Verdi leaves the count, and was still to be copied, so both numbers drop by one: "4 di 5"
  // becomes "3 di 4".
  d.CheckInCura->click();
  EXPECT_EQ(it->text(3), "3 di 4");
  EXPECT_EQ(scalar(file, "select CONTATTI_OPZIONI from impostazioni").toString(), "1");
  d.EditGruppo->clear();
  // Typed key by key, as a user would, because the name must be stored by the edit itself with no
  // save step.
  QTest::keyClicks(d.EditGruppo, "Studio");
  EXPECT_EQ(scalar(file, "select CONTATTI_GRUPPO from impostazioni").toString(), "Studio");
  // The column works the other way round from the box: "1" means disabled, while "0" and NULL mean
  // enabled.
  d.CheckAbilitata->click();
  EXPECT_EQ(scalar(file, "select CONTATTI_SYNC from impostazioni").toString(), "1");
  EXPECT_EQ(it->text(1), "No");
  d.CheckAbilitata->click();
  EXPECT_EQ(scalar(file, "select CONTATTI_SYNC from impostazioni").toString(), "0");

  // Copy at once; the counts follow.
  ASSERT_TRUE(d.EseguiOra());
  ASSERT_TRUE(d.Thread);
  d.close();  // not while the copy goes
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(p.texts().contains("Attendere fine processo"));
  d.Thread->wait();
  // The window clears Thread from its event loop, so this must keep events running; the message
  // and the new counts are checked after that.
  QTRY_VERIFY(!d.Thread);
  EXPECT_TRUE(p.texts().contains("Sincronia Contatti Eseguita"));
  EXPECT_EQ(it->text(3), "0 di 4");
  ASSERT_EQ(google.groups.size(), 1);
  EXPECT_EQ(google.groups[0].second, "Studio");

  // Remove mode asks first; No sends nothing.
  d.CheckRimuovi->setChecked(true);
  p.answer(ui::Button::No);
  EXPECT_FALSE(d.EseguiOra());
  d.close();
}

TEST_F(Contacts, JobFileRunsUnattendedOnlyWhenAuthorised) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  {
    TContactSyncDlg d;
    d.ListaFile = {file};
    d.show();
    d.BtnSalva->click();
    EXPECT_TRUE(p.texts().contains("il file GSyncContact.cpd per la sincronia automatica è stato creato"));
    // Read through TFileCrypt, like the job file itself, and not as plain text.
    const json::Object salvato = json::parseObject(QString::fromUtf8(TFileCrypt::LeggiFile(gcon::FileSincronia())));
    EXPECT_FALSE(salvato.B("rimuovicontatti"));
    EXPECT_EQ(salvato.A("database").objectAt(0).S("group"), "Lumetra");
    EXPECT_FALSE(salvato.A("database").objectAt(0).B("force"));
    // Empties the list of messages so that the check below can demand exactly one from the service
    // test.
    p.clear();
    d.ActionTestServizio->trigger();
    ASSERT_TRUE(d.Thread);
    d.Thread->wait();
    QTRY_VERIFY(!d.Thread);
    EXPECT_EQ(p.texts(), QStringList{"Test funzionalità Sincronia da servizio Eseguita"});
    EXPECT_FALSE(stored(1).isNull());
    d.close();
  }
  // Tokens of 20 characters or less: nothing starts.
  tokens("AT-short", "RT-short");
  EXPECT_FALSE(gcon::AvviaSincroniaDaFile([] {}, nullptr));
  EXPECT_TRUE(log().contains("Account non autorizzato"));
  // A damaged file.
  tokens(kAccess, "RT-contatti-0123456789");
  // The valid tokens are back, so the refusal can come only from the file. Opening it with
  // WriteOnly also empties it, which leaves nothing of the saved job.
  QFile f(gcon::FileSincronia());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("rotto");
  f.close();
  EXPECT_FALSE(gcon::AvviaSincroniaDaFile([] {}, nullptr));
  EXPECT_TRUE(log().contains("impossibile leggere il file"));
}

TEST_F(Contacts, AuthorisationWithoutClientIdAndRevoke) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  TContactSyncDlg d;
  d.show();
  d.Revoca();
  EXPECT_FALSE(d.connesso);
  EXPECT_TRUE(d.BtnAuth->isEnabled());
  EXPECT_FALSE(d.BtnEsegui->isEnabled());
  settings::IniFile(dir.file("config.ini")).WriteString("Google Contacts", "client_id", "");
  // With an empty client id the sign-in has to stop before any page is opened, leaving just the
  // message.
  EXPECT_FALSE(d.Autorizza(true));
  EXPECT_EQ(p.texts(), QStringList{"Please provide a valid application ID for the client component"});
  // With a client: the code of the sign-in page gives the tokens and the account.
  settings::IniFile(dir.file("config.ini")).WriteString("Google Contacts", "client_id", "cid-contatti");
  // The answer must carry the token listed in extraTokens: the account name is read with it
  // straight after, and an unknown one would get 401.
  google.tokenAnswer = QString(R"({"access_token":"%1","refresh_token":"RT-nuovo-0123456789","expires_in":3600})")
                           .arg(QString::fromLatin1(kAccess)).toUtf8();
  // Takes the place of the sign-in page: it checks the address it is given and hands back a code,
  // which is then exchanged for the tokens.
  d.AuthWindow = [](const QString& url, QString& code) {
    EXPECT_TRUE(url.contains("client_id=cid-contatti"));
    code = "C9";
    return true;
  };
  EXPECT_TRUE(d.Autorizza(true));
  EXPECT_EQ(d.LabelOAuth->text(), "Account studio@example.test");
  EXPECT_TRUE(d.BtnEsegui->isEnabled());
  EXPECT_EQ(d.AdvGContacts1.UserInfo(), "studio@example.test");
}

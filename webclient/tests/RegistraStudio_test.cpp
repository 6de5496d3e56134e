// The practice page of the management window: filling and saving by the key
// table, "Salva", the public address, the security passwords, the account's
// deletion, the logo and slogan pictures over the loopback FTP server, the
// offices and the staff.
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "CommandWalk.h"
#include "FtpTestServer.h"
#include "MemDataSet.h"
#include "RegistraFixture.h"

using namespace cloudtest;

namespace {

// Encodes a one-colour image of the given size as PNG bytes in memory. Only the dimensions matter
// to the callers, which use the bytes both as the body of a web reply and as the content of a
// picked file.
QByteArray png(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

// The web replies are kept in members that a test may change between SetUp and open(): the staff
// and office routes read theirs at each request, and the login reply is used when open() logs in.
// A change made after open() comes too late for the page already loaded.
class Studio : public RegistraTest {
protected:
  // Constructed for each test but started by withFtp(), so tests without uploads don't need the
  // Python FTP library.
  lmtest::FtpTestServer ftp;
  QByteArray staffReply = R"({"codice":0,"dati":[{"nominativo":"Anna Neri","mansione":"Igienista","id_web":"ST1",)"
                          R"("url_foto":"","biografia":"Laurea<br>2010"}]})";
  QByteArray sediReply = R"({"codice":0,"dati":[{"id":"SE1","indirizzo":"Via Roma 1","citta":"Pisa","cap":"56100",)"
                         R"("provincia":"PI","lunedi":"9-13","latitudine":"43.7","longitudine":"10.4"}]})";

  // The reply covers the forms a value can take: text with "<br>", an empty heading, booleans, and
  // a number sent as text ("4") beside a real one (30). Just the second slogan has a picture, so
  // the first one tests the empty view.
  void SetUp() override {
    loginReply = R"({"codice":0,"dati":[{"user_studio":"studio1","id_web_studio":"S1","nome":"Mario","cognome":"Rossi",)"
                 R"("piva":"01234567890","email":"s@x.it","attivita":"Odontoiatria<br>Ortodonzia","intestazione":"",)"
                 R"("url_studio":"rossi","sito_studio":"https://rossi.example","titolo_slogan_2":"Sorrisi",)"
                 R"("testo_slogan_2":"a<br>b","foto_slogan_2":"https://localhost/img/slogan_2.png",)"
                 R"("area_appuntamenti":true,"area_documenti":false,"area_messaggi":true,)"
                 R"("ore_limite_annullamento_appuntamento":"4","gg_cancellazione_documenti":30,)"
                 R"("account_paypal":"pay@x.it","bonifico":"IBAN<br>IT00","facebook":"fb","push_notizie":true,)"
                 R"("url_studio_completo":"https://s1.example/rossi","url_logo":"https://localhost/img/logo.png"}]})";
    start();
    route("/img/logo.png", [](const lmtest::FakeRequest&, const json::Object&) {
      lmtest::FakeReply r;
      r.body = png(120, 60);
      r.contentType = "image/png";
      return r;
    });
    route("/img/slogan_2.png", [](const lmtest::FakeRequest&, const json::Object&) {
      lmtest::FakeReply r;
      r.body = png(1650, 700);
      r.contentType = "image/png";
      return r;
    });
    // Captures this rather than a copy of the text, so a test can still replace staffReply once
    // the route is registered.
    route("/staffs/index.json",
          [this](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(staffReply); });
    route("/sedes/index.json",
          [this](const lmtest::FakeRequest&, const json::Object&) { return lmtest::FakeReply::json(sediReply); });
    reply("/studios/edit.json", R"({"codice":0})");
  }
  // Logs in before showing the page, since the page is filled from the login reply. A failed
  // ASSERT leaves this helper, not the test that called it.
  void open() {
    ASSERT_TRUE(login());
    dlg->ShowStudioPage();
    ASSERT_TRUE(dlg->TabSheetStudio->isEnabled());
  }
  // Must run before open() in the tests that upload. GTEST_SKIP returns from this function alone,
  // so each caller has to check IsSkipped() and return by itself. The two folders are created in
  // advance under the server's root as targets for the uploads.
  void withFtp() {
    if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib mancante (scripts/setup)";
    ASSERT_TRUE(ftp.start());
    for (const char* d : {"studios", "staffs"}) QDir(ftp.root()).mkpath(d);
    for (const char* section : {"/studios/get_upload.json", "/staffs/get_upload.json"}) {
      // Field 1 of the path split at "/": "/studios/get_upload.json" gives "", "studios",
      // "get_upload.json", so dir is "studios", the same name as the folder made above.
      const QString dir = QString(section).section('/', 1, 1);
      // dir is captured by value because the handler outlives this turn of the loop. User,
      // password and port are read from the running server at each request.
      route(section, [this, dir](const lmtest::FakeRequest&, const json::Object&) {
        // The two-argument arg() fills %1 and %2 in one pass, so a "%" inside the user name is not
        // taken for a placeholder. The following calls fill the lowest number left: the port goes
        // to %3, unquoted as a JSON number, and the folder to %4.
        return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"FTP_URL":"127.0.0.1","FTP_USR":"%1","FTP_PWD":"%2","FTP_PORTA":%3,"FTP_DIR":"%4"}]})")
                                           .arg(ftp.user(), ftp.password())
                                           .arg(ftp.port())
                                           .arg(dir)
                                           .toUtf8());
      });
    }
  }
  // Writes the bytes in the temporary folder and returns the path, which tests hand to the
  // prompter as the chosen file. WriteOnly truncates, so a name can be reused with new content;
  // the file is flushed and closed when f goes out of scope on return.
  QString file(const QString& name, const QByteArray& bytes) {
    QFile f(tmp.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }
};

TEST_F(Studio, FillAndSaveFollowTheKeyTable) {
  open();
  EXPECT_EQ(dlg->Nome->text(), "Mario");
  // The cloud's "<br>" becomes a line break in the editors; the save further down checks the
  // opposite conversion.
  EXPECT_EQ(dlg->Attivita->toPlainText(), "Odontoiatria\nOrtodonzia");
  EXPECT_EQ(dlg->MemoIBAN->toPlainText(), "IBAN\nIT00");
  EXPECT_EQ(dlg->gg_cancellazione_documenti->text(), "30");
  EXPECT_TRUE(static_cast<QCheckBox*>(dlg->StudioControl("area_appuntamenti"))->isChecked());
  EXPECT_EQ(dlg->Label_id_studio->text(), "S1");
  EXPECT_FALSE(dlg->ImageEn1->pixmap().isNull());
  EXPECT_EQ(dlg->currentlogofile, "logo.png");
  EXPECT_EQ(dlg->slogan2file, "slogan_2.png");
  // Filling the fields also changes their text, and that must not count as an edit by the user.
  EXPECT_FALSE(dlg->BtnSave->isEnabled());
  // slogans are fetched when shown, once
  EXPECT_TRUE(cloud.requests("/img/slogan_2.png").isEmpty());
  dlg->PageControlStudio->setCurrentWidget(dlg->PageControlSlogan);
  // Indexes start at 0, so tab 1 is the slogan of the "_2" keys. Leaving it and coming back must
  // reuse the picture already fetched, hence one request after two visits.
  dlg->PageControlSlogan->setCurrentIndex(1);
  dlg->PageControlSlogan->setCurrentIndex(0);
  dlg->PageControlSlogan->setCurrentIndex(1);
  EXPECT_EQ(cloud.requests("/img/slogan_2.png").size(), 1);
  EXPECT_FALSE(dlg->foto_slogan[1]->pixmap().isNull());
  EXPECT_TRUE(dlg->foto_slogan[0]->pixmap().isNull());  // no address: an empty view

  // payment data alone does not enable "Salva"; the contact's name does
  dlg->Email_PayPal->setText("altro@x.it");
  EXPECT_FALSE(dlg->BtnSave->isEnabled());
  dlg->Cognome->setText("Bianchi");
  EXPECT_TRUE(dlg->BtnSave->isEnabled());
  dlg->Attivita->setPlainText("Riga 1\nRiga 2");
  dlg->BtnSave->click();
  EXPECT_FALSE(dlg->BtnSave->isEnabled());
  EXPECT_EQ(dlg->LabelError->text(), "Salvataggio effettuato");
  const json::Object b = lastBody("/studios/edit.json");
  EXPECT_EQ(b.S("user_studio"), "studio1");
  EXPECT_EQ(b.S("pwd_studio"), "pw1");
  EXPECT_EQ(b.S("cognome"), "Bianchi");
  EXPECT_EQ(b.S("attivita"), "Riga 1<br>Riga 2");
  EXPECT_EQ(b.S("bonifico"), "IBAN<br>IT00");
  EXPECT_EQ(b.S("account_paypal"), "altro@x.it");
  EXPECT_FALSE(b.has("intestazione"));  // an empty heading is left out
  // The VAT number and the public address were filled from the login but are not part of this
  // save; the address is changed through its own button, tested separately.
  EXPECT_FALSE(b.has("piva"));
  EXPECT_FALSE(b.has("url_studio"));
  // An unticked box must still be sent, as a JSON false and not as text or a missing key.
  EXPECT_EQ(b.get("area_documenti").type(), json::Type::Boolean);
  EXPECT_TRUE(b.B("push_notizie"));
  EXPECT_EQ(b.S("ore_limite_annullamento_appuntamento"), "4");
  EXPECT_EQ(b.S("url_logo"), "logo.png");
  EXPECT_EQ(b.S("foto_slogan_2"), "slogan_2.png");
  // an empty activity is sent empty
  dlg->Attivita->clear();
  // Called directly to see its result, which a click would hide. Unlike the empty heading, an
  // empty activity must be present in the body, so has() is checked as well as the value.
  ASSERT_TRUE(dlg->SalvaStudio());
  EXPECT_TRUE(lastBody("/studios/edit.json").has("attivita"));
  EXPECT_EQ(lastBody("/studios/edit.json").S("attivita"), "");
  // a refusal
  reply("/studios/edit.json", R"({"codice":13,"response_message":"campo errato"})");
  EXPECT_FALSE(dlg->SalvaStudio());
  EXPECT_EQ(dlg->LabelError->text(), "Codice n. 13: campo errato");
}

TEST_F(Studio, AnUnreadableLogoAddressLeavesTheViewEmpty) {
  // Done before open(), because the login delivers the address. No picture is registered at the
  // new one, yet the file name is still taken from it: the name does not depend on the download.
  loginReply.replace("img/logo.png", "img/manca.png");
  open();
  EXPECT_TRUE(dlg->ImageEn1->pixmap().isNull());
  EXPECT_EQ(dlg->currentlogofile, "manca.png");
}

TEST_F(Studio, ThePublicAddressIsCleanedAndCheckedByTheCloud) {
  open();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // Answers are queued before the click, since the handler asks its question and finishes within
  // the call.
  p.answerText("rossi");  // the same address: nothing sent
  dlg->SpeedButton1Click();
  EXPECT_TRUE(cloud.requests("/studios/edit.json").isEmpty());
  // The comparison is with the lower-case "preso" while the user types "Preso", so the refusal
  // happens only if the address is cleaned before it is sent.
  route("/studios/edit.json", [](const lmtest::FakeRequest&, const json::Object& b) {
    return lmtest::FakeReply::json(b.S("url_studio") == "preso" ? R"({"codice":11})" : R"({"codice":0})");
  });
  p.answerText("Preso");
  dlg->SpeedButton1Click();
  EXPECT_EQ(p.texts().last(), "Indirizzo non disponibile");
  EXPECT_EQ(dlg->Edit5->text(), "rossi");
  // Counted beforehand because open() has already logged in; an accepted address must cause
  // exactly one more login.
  const int logins = cloud.requests("/studios/login.json").size();
  p.answerText("Studio Rossi.Roma");
  dlg->SpeedButton1Click();
  const json::Object b = lastBody("/studios/edit.json");
  // Capitals are lowered, and the space and the dot are dropped: "Studio Rossi.Roma" becomes
  // "studiorossiroma".
  EXPECT_EQ(b.S("url_studio"), "studiorossiroma");
  EXPECT_EQ(b.S("id_web_studio"), "S1");
  EXPECT_EQ(cloud.requests("/studios/login.json").size(), logins + 1);
  // The fake login still answers "rossi", so this also shows that the new login does not put the
  // old address back in the field. The full address below does come from that reply.
  EXPECT_EQ(dlg->Edit5->text(), "studiorossiroma");
  EXPECT_EQ(dlg->LabelTynyUrl1->text(), "https://s1.example/rossi");
}

TEST_F(Studio, SecurityPasswordsNeedTheAccountPassword) {
  open();
  // The beginning of the right password must not unlock the fields; the check follows the text as
  // it changes, with no button pressed.
  dlg->PassAccount->setText("pw");
  EXPECT_FALSE(dlg->Pass2->isEnabled());
  dlg->PassAccount->setText("pw1");
  EXPECT_TRUE(dlg->Pass2->isEnabled());
  EXPECT_TRUE(dlg->Pass3->isEnabled());
  EXPECT_EQ(dlg->Pass2->echoMode(), QLineEdit::Password);
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  dlg->Button39->click();  // both empty: still posted
  // A password left empty is omitted from the body instead of being sent as an empty one.
  json::Object b = lastBody("/studios/edit.json");
  EXPECT_FALSE(b.has("pwd_2_studio"));
  EXPECT_FALSE(b.has("pwd_security"));
  EXPECT_EQ(p.texts().last(), "Password impostate");
  EXPECT_TRUE(dlg->PassAccount->text().isEmpty());
  // The previous post cleared the account password, so it has to be typed again before the next
  // change.
  dlg->PassAccount->setText("pw1");
  dlg->Pass2->setText("privata");
  dlg->Button39->click();
  b = lastBody("/studios/edit.json");
  EXPECT_EQ(b.S("pwd_2_studio"), "privata");
  EXPECT_FALSE(b.has("pwd_security"));
}

TEST_F(Studio, DeletingTheAccountForgetsThePractice) {
  open();
  ui::ScriptedPrompter p;
  reply("/studios/delete.json", R"({"codice":12,"response_message":"no"})");
  // Deletion asks twice, so each full attempt needs two answers. In this first one the cloud
  // refuses, and the stored account must survive.
  p.answer(ui::Button::Yes).answer(ui::Button::Yes);
  dlg->LabelDelAccountClick();
  EXPECT_EQ(dlg->LabelError->text(), "Codice n. 12: no");
  EXPECT_FALSE(storedAccount().isNull());
  p.answer(ui::Button::Yes).answer(ui::Button::No);  // the second confirmation stops it
  dlg->LabelDelAccountClick();
  // Still the one request of the refused attempt: answering No to the second question sends
  // nothing.
  EXPECT_EQ(cloud.requests("/studios/delete.json").size(), 1);
  reply("/studios/delete.json", R"({"codice":0})");
  p.answer(ui::Button::Yes).answer(ui::Button::Yes);
  dlg->LabelDelAccountClick();
  EXPECT_EQ(lastBody("/studios/delete.json").S("id_web_studio"), "S1");
  // Once the cloud accepts, the practice has to disappear everywhere: from the stored account,
  // from the record and from the page, which is also disabled.
  EXPECT_TRUE(storedAccount().isNull());
  EXPECT_TRUE(RecordStudio().LOGIN_STUDIO.isEmpty());
  EXPECT_FALSE(dlg->TabSheetStudio->isEnabled());
  EXPECT_TRUE(dlg->Nome->text().isEmpty());
  EXPECT_TRUE(dlg->Edit1->text().isEmpty());
}

TEST_F(Studio, LogoAndSloganPicturesGoToTheCloudFolder) {
  withFtp();
  if (IsSkipped()) return;
  open();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // the logo: one byte over the limit is refused before anything is sent
  QByteArray big = png(40, 40);
  const QString tooBig = file("grande.png", big + QByteArray(204801 - big.size(), '\0'));
  const QString exact = file("giusto.png", big + QByteArray(204800 - big.size(), '\0'));
  p.answerText(tooBig);
  dlg->LogoAddClick();
  EXPECT_EQ(p.texts().last(), "File di dimensioni superiore a 200Kb");
  EXPECT_TRUE(cloud.requests("/studios/get_upload.json").isEmpty());
  // accepted, under the existing cloud name
  p.answerText(exact);
  dlg->LogoAddClick();
  // The chosen file is "giusto.png", but the practice already has a logo, so the upload overwrites
  // "logo.png". The equal size shows that the bytes were sent as they are, not encoded again.
  EXPECT_EQ(QFileInfo(ftp.root() + "/studios/logo.png").size(), 204800);
  EXPECT_EQ(lastBody("/studios/edit.json").S("url_logo"), "logo.png");
  // deleted: the name goes, the page is saved
  p.answer(ui::Button::Yes);
  dlg->LogoDelClick();
  EXPECT_FALSE(QFile::exists(ftp.root() + "/studios/logo.png"));
  EXPECT_TRUE(dlg->currentlogofile.isEmpty());
  EXPECT_EQ(lastBody("/studios/edit.json").S("url_logo"), "");
  EXPECT_TRUE(dlg->ImageEn1->pixmap().isNull());
  // a new logo takes the chosen file's name
  p.answerText(exact);
  dlg->LogoAddClick();
  EXPECT_EQ(dlg->currentlogofile, "giusto.png");
  EXPECT_TRUE(QFile::exists(ftp.root() + "/studios/giusto.png"));

  // slogans: outside the window nothing changes
  const int edits = cloud.requests("/studios/edit.json").size();
  // 1590x700 falls outside the accepted window, while the 1600x680 picture used next falls inside
  // it.
  p.answerText(file("piccolo.png", png(1590, 700)));
  dlg->SloganAddClick(0);
  EXPECT_EQ(p.texts().last(), "Dimensioni immagine fuori formato");
  EXPECT_TRUE(dlg->slogan1file.isEmpty());
  EXPECT_EQ(cloud.requests("/studios/edit.json").size(), edits);
  p.answerText(file("mare.png", png(1600, 680)));
  dlg->SloganAddClick(0);
  // A slogan's cloud name comes from its position, index 0 giving "slogan_1.png", whatever the
  // chosen file is called. A first logo instead keeps the name of its file.
  EXPECT_EQ(dlg->slogan1file, "slogan_1.png");
  EXPECT_TRUE(QFile::exists(ftp.root() + "/studios/slogan_1.png"));
  EXPECT_EQ(lastBody("/studios/edit.json").S("foto_slogan_1"), "slogan_1.png");
  p.answer(ui::Button::Yes);
  dlg->SloganDelClick(0);
  EXPECT_FALSE(QFile::exists(ftp.root() + "/studios/slogan_1.png"));
  EXPECT_EQ(lastBody("/studios/edit.json").S("foto_slogan_1"), "");
}

TEST_F(Studio, OfficesAreSentAtEachPost) {
  // Answers according to what was sent: without a latitude it supplies coordinates along with the
  // id SE2, with one it returns just the id SE3. The two new offices below take one branch each.
  route("/sedes/add.json", [](const lmtest::FakeRequest&, const json::Object& b) {
    if (b.has("latitudine"))
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id":"SE3"}]})");
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id":"SE2","latitudine":"45.1","longitudine":"9.2"}]})");
  });
  // Returns coordinates different from those of the loaded office (43.9 against 43.7), so that the
  // test can tell if an update wrongly copies them into the row.
  reply("/sedes/update.json", R"({"codice":0,"dati":[{"latitudine":"43.9","longitudine":"10.9"}]})");
  open();
  // The test writes to the page's own data set in place of typing in the controls, and uses the
  // buttons for the steps that carry logic.
  ds::MemDataSet& s = *dlg->kbmSedi;
  ASSERT_EQ(s.recordCount(), 1);
  EXPECT_EQ(lmtest::ForeignTexts(dlg->GridSedi->parentWidget()).join("\n"), "");  // captions, not column names
  EXPECT_TRUE(cloud.requests("/sedes/add.json").isEmpty());  // loading sends nothing
  // a new office without coordinates gets the cloud's
  dlg->BtnSedeNuovo->click();
  EXPECT_EQ(s.recNo(), 2);  // appended at the end
  s.fieldByName("indirizzo").setAsString("Via Po 2");
  s.fieldByName("come_raggiungerci").setAsString("Bus 3\nfermata Po");
  dlg->BtnSedePost->click();
  json::Object b = lastBody("/sedes/add.json");
  EXPECT_EQ(b.S("indirizzo"), "Via Po 2");
  // Line breaks in an office's directions travel as they are, unlike the practice's activity and
  // the staff biography, which use "<br>".
  EXPECT_EQ(b.S("come_raggiungerci"), "Bus 3\nfermata Po");
  EXPECT_FALSE(b.has("latitudine"));
  EXPECT_EQ(s.fieldByName("ID").asString(), "SE2");
  EXPECT_EQ(s.fieldByName("latitudine").asString(), "45.1");
  // manual coordinates: sent as typed, read-only again afterwards
  dlg->BtnSedeNuovo->click();
  // Unlocks the coordinate fields for the row being entered; the post locks them again.
  dlg->BtnCoordinate->click();
  auto* lat = dlg->TabSheetStudio->findChild<QLineEdit*>("Edit_latitudine");
  EXPECT_FALSE(lat->isReadOnly());
  s.fieldByName("indirizzo").setAsString("Via Arno 3");
  s.fieldByName("latitudine").setAsString("44.0");
  s.fieldByName("longitudine").setAsString("11.0");
  dlg->BtnSedePost->click();
  b = lastBody("/sedes/add.json");
  EXPECT_EQ(b.S("latitudine"), "44.0");
  EXPECT_EQ(b.S("longitudine"), "11.0");
  EXPECT_TRUE(lat->isReadOnly());
  EXPECT_EQ(s.fieldByName("ID").asString(), "SE3");
  // The reply for SE3 brings no coordinates, and their absence must not blank the typed ones.
  EXPECT_EQ(s.fieldByName("latitudine").asString(), "44.0");
  // an office with an id is updated; its coordinates stay
  s.first();
  s.edit();
  s.fieldByName("telefono").setAsString("050 1");
  s.post();
  b = lastBody("/sedes/update.json");
  EXPECT_EQ(b.S("id"), "SE1");
  EXPECT_EQ(b.S("telefono"), "050 1");
  EXPECT_EQ(s.fieldByName("latitudine").asString(), "43.7");
  // deleted: the cloud is told before the row goes
  ui::ScriptedPrompter p;
  p.answer(ui::Button::Yes);
  dlg->BtnSedeDelete->click();
  EXPECT_EQ(lastBody("/sedes/delete.json").S("id"), "SE1");
  // Three offices were present: the loaded one and the two added here.
  EXPECT_EQ(s.recordCount(), 2);
  // a refusal keeps the row without an id
  reply("/sedes/add.json", R"({"codice":15,"response_message":"indirizzo mancante"})");
  dlg->BtnSedeNuovo->click();
  dlg->BtnSedePost->click();
  EXPECT_EQ(dlg->LabelError->text(), "Codice n. 15: indirizzo mancante");
  EXPECT_TRUE(s.fieldByName("ID").asString().isEmpty());
}

TEST_F(Studio, StaffRowsAreSentByTheirState) {
  // Refuses by name, so a single route serves both the accepted and the refused rows of this test.
  route("/staffs/add.json", [](const lmtest::FakeRequest&, const json::Object& b) {
    if (b.S("nominativo") == "Rifiutato") return lmtest::FakeReply::json(R"({"codice":14})");
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_web":"ST9"}]})");
  });
  open();
  ds::MemDataSet& st = *dlg->kbmStaff;
  ASSERT_EQ(st.recordCount(), 1);
  EXPECT_EQ(lmtest::ForeignTexts(dlg->GridStaff->parentWidget()).join("\n"), "");
  // In the data set a "<br>" is held as CR LF; it must turn back into a single "<br>" when the row
  // is sent.
  EXPECT_EQ(st.fieldByName("biografia").asString(), "Laurea\r\n2010");
  // saving the page sends nothing of rows loaded and not edited
  dlg->Cognome->setText("X");
  dlg->BtnSave->click();
  EXPECT_TRUE(cloud.requests("/staffs/add.json").isEmpty());
  // a loaded row edited and posted goes at once with its id
  st.edit();
  st.fieldByName("Mansione").setAsString("Assistente");
  dlg->BtnStaffPost->click();
  // Staff have one address for new and changed rows alike: the id in the body tells them apart,
  // "ST1" here and empty for the new row below. Acceptance brings StatoRecord to 0, meaning
  // nothing is left to send.
  json::Object b = lastBody("/staffs/add.json");
  EXPECT_EQ(b.S("id_web"), "ST1");
  EXPECT_EQ(b.S("mansione"), "Assistente");
  EXPECT_EQ(b.S("biografia"), "Laurea<br>2010");
  EXPECT_EQ(st.fieldByName("StatoRecord").asInteger(), 0);
  // a new row: state 1, sent, given its id
  dlg->BtnStaffNuovo->click();
  EXPECT_EQ(st.fieldByName("StatoRecord").asInteger(), 1);
  st.fieldByName("Nome").setAsString("Luca Verdi");
  dlg->BtnStaffPost->click();
  EXPECT_EQ(lastBody("/staffs/add.json").S("id_web"), "");
  EXPECT_EQ(st.fieldByName("ID_WEB").asString(), "ST9");
  EXPECT_EQ(st.fieldByName("StatoRecord").asInteger(), 0);
  // a refused row keeps its state and goes again with the next save
  dlg->BtnStaffNuovo->click();
  st.fieldByName("Nome").setAsString("Rifiutato");
  dlg->BtnStaffPost->click();
  EXPECT_EQ(st.fieldByName("StatoRecord").asInteger(), 1);
  const int sent = cloud.requests("/staffs/add.json").size();
  // Enabled by hand because no practice field has changed since the last save.
  dlg->BtnSave->setEnabled(true);
  dlg->BtnSave->click();
  // Exactly one more request: the two rows already at state 0 are passed over, and just the
  // refused one is sent again.
  EXPECT_EQ(cloud.requests("/staffs/add.json").size(), sent + 1);
  EXPECT_EQ(lastBody("/staffs/add.json").S("nominativo"), "Rifiutato");
  // deleted: the cloud is told by id
  st.first();
  ui::ScriptedPrompter p;
  p.answer(ui::Button::Yes);
  dlg->BtnStaffDelete->click();
  EXPECT_EQ(lastBody("/staffs/delete.json").S("id_web"), "ST1");
}

TEST_F(Studio, StaffPhotos) {
  withFtp();
  if (IsSkipped()) return;
  // Must precede open(), which loads the staff; the test needs a list with no rows.
  staffReply = R"({"codice":0,"dati":[]})";
  route("/staffs/add.json", [](const lmtest::FakeRequest&, const json::Object&) {
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_web":"ST5"}]})");
  });
  open();
  ds::MemDataSet& st = *dlg->kbmStaff;
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // "+" on an empty list: the row "inserire nome" is made and sent, its id used for the upload
  p.answerText(file("foto.png", png(225, 150)));
  dlg->BtnFotoAdd->click();
  ASSERT_EQ(st.recordCount(), 1);
  EXPECT_EQ(st.fieldByName("Nome").asString(), "inserire nome");
  EXPECT_EQ(st.fieldByName("ID_WEB").asString(), "ST5");
  // The row is sent twice, and the order matters: the first send obtains the id that the upload
  // request needs, the last one adds the name of the uploaded photo.
  EXPECT_EQ(bodies("/staffs/add.json").first().S("nominativo"), "inserire nome");
  EXPECT_EQ(lastBody("/staffs/get_upload.json").S("id_web"), "ST5");
  EXPECT_TRUE(QFile::exists(ftp.root() + "/staffs/foto.png"));
  EXPECT_EQ(st.fieldByName("currentlogofile").asString(), "foto.png");
  EXPECT_EQ(lastBody("/staffs/add.json").S("url_foto"), "foto.png");
  EXPECT_FALSE(dlg->ImageStaff->pixmap().isNull());
  // "+" on a row with a photo refuses before any file is chosen
  const int asked = p.asked().size();
  dlg->BtnFotoAdd->click();
  EXPECT_EQ(p.texts().last(), "Cancellare l'immagine corrente prima di caricare una nuova immagine");
  EXPECT_EQ(p.asked().size(), asked + 1);
  // deleted: the file goes and the row is sent without it
  p.answer(ui::Button::Yes);
  dlg->BtnFotoDel->click();
  EXPECT_TRUE(p.texts().contains("Cancellare l'immagine di inserire nome?"));
  EXPECT_FALSE(QFile::exists(ftp.root() + "/staffs/foto.png"));
  EXPECT_TRUE(st.fieldByName("currentlogofile").asString().isEmpty());
  EXPECT_EQ(lastBody("/staffs/add.json").S("url_foto"), "");
  EXPECT_TRUE(dlg->ImageStaff->pixmap().isNull());
  // outside the size window
  for (QSize s : {QSize(224, 160), QSize(251, 160), QSize(230, 149), QSize(230, 171)}) {
    p.answerText(file("x.png", png(s.width(), s.height())));
    dlg->BtnFotoAdd->click();
    EXPECT_EQ(p.texts().last(), "Dimensioni foto errate");
  }
  // Both upper limits at once: 250x170 is still accepted.
  p.answerText(file("ok.png", png(250, 170)));
  dlg->BtnFotoAdd->click();
  EXPECT_EQ(st.fieldByName("currentlogofile").asString(), "ok.png");
}

}  // namespace

// The mailer on a started data module: settings and typical e-mails in IMP_MODULE,
// SMTP sends to a local sink (waiting and in the background), the in-progress
// marker, circular sends, the desktop mail client (a fake xdg-email on PATH) and
// the settings and composition dialog.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "EventWait.h"
#include "FolderFixture.h"
#include "ImpEmailDlg.h"
#include "MemDataSet.h"
#include "Smtp.h"
#include "SmtpSink.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "DMCltEmail.h"
#include "mail/QuorEmail.h"
#include "SecretStore.h"

namespace {

using dmtest::whenShown;

// ---------------------------------------------------------------- rules, no database

TEST(EmailRules, RecipientLines) {
  // The line's order is surname, name, address, date, time, while the expected record starts with
  // the address. A single piece without commas is taken as the address, two pieces are a name
  // without one, and blanks around a piece are dropped.
  struct Case {
    const char* line;
    TEmailRec want;
  } cases[] = {
      {"anna@example.it", {"anna@example.it", "", "", "", ""}},
      {"ROSSI,MARIO", {"", "ROSSI", "", "", ""}},
      {"D'ANGELO, ANNA ,anna@example.it", {"anna@example.it", "D'ANGELO", "ANNA", "", ""}},
      {"ROSSI,MARIO,m@example.it,12/03/2027", {"m@example.it", "ROSSI", "MARIO", "12/03/2027", ""}},
      {"ROSSI,MARIO,m@example.it,12/03/2027,09:30", {"m@example.it", "ROSSI", "MARIO", "12/03/2027", "09:30"}},
      {",,m@example.it", {"m@example.it", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const TEmailRec r = ParseEmailRec(c.line);
    EXPECT_EQ(QStringList({r.Email, r.Cognome, r.Nome, r.Data, r.Ora}),
              QStringList({c.want.Email, c.want.Cognome, c.want.Nome, c.want.Data, c.want.Ora}))
        << c.line;
  }
}

TEST(EmailRules, AddressCheck) {
  // The second value is true when the address must be refused. Besides missing parts, the cases
  // cover blanks, a non-ASCII letter, brackets, a colon, a second @ and a domain with no dot or
  // with one at its edge.
  const QPair<const char*, bool> cases[] = {
      {"anna@example.it", false}, {"a.b@mail.example.it", false}, {"", true},         {"  ", true},
      {"an na@example.it", true}, {"anna@exämple.it", true},      {"a(b)@x.it", true}, {"a:b@x.it", true},
      {"annaexample.it", true},   {"@example.it", true},          {"anna@", true},     {"a@b@example.it", true},
      {"anna@x", true},           {"anna@example", true},         {"anna@.it", true},  {"anna@example.", true},
  };
  for (const auto& [address, invalid] : cases) EXPECT_EQ(EmailNonValida(address), invalid) << address;
}

TEST(EmailRules, PlaceholdersSettingsAndTypicalEmails) {
  const TEmailRec r{"m@x.it", "", "MARIO", "12/03", ""};
  // Cognome and Ora are empty in the record, so their placeholders stay readable in the text
  // instead of vanishing.
  EXPECT_EQ(ApplicaSegnaposti("#Nome #Cognome il #Data alle #Ora", r), "MARIO #Cognome il 12/03 alle #Ora");
  // With the last argument true the name placeholders are removed even though Nome is MARIO. What
  // is left of "Ciao #Nome #Cognome!" is the two blanks around them and the final mark.
  EXPECT_EQ(ApplicaSegnaposti("Ciao #Nome #Cognome!", r, true), "Ciao  !");
  // CR LF counts as one line break, so "a\r\nb" gives one <br> and not two.
  EXPECT_EQ(EmailHtml("a\r\nb\nc"), "a<br>b<br>c");

  TEmailSettings s;
  // The values are chosen to change or to need care on the way through XML: blanks round the host
  // are trimmed, an empty port becomes 25, and the password contains markup characters that must
  // come back intact.
  s.Host = " smtp.example.it ";
  s.Port = "";
  s.AuthType = 1;
  s.Password = "p<&>w";
  s.CBSSL = true;
  s.CBLocalClient = false;
  s.Rubrica = {QString::fromUtf8("NICCOLÒ,ANNA,anna@example.it"), "solo@example.it"};
  const QString xml = s.ToXml();
  EXPECT_TRUE(xml.indexOf("<Host>") < xml.indexOf("<Port>") && xml.indexOf("<CBNotificaDiario>") < xml.indexOf("<CBSSL>"));
  EXPECT_TRUE(xml.contains("<Port>25</Port>"));
  EXPECT_FALSE(xml.contains(QString::fromUtf8("NICCOLÒ")));  // the address book is Base64 of Windows-1252
  bool ok = false;
  const TEmailSettings back = TEmailSettings::FromXml(xml, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.Host, "smtp.example.it");
  EXPECT_EQ(back.Password, "p<&>w");
  EXPECT_TRUE(back.CBSSL);
  EXPECT_FALSE(back.CBLocalClient);
  EXPECT_EQ(back.Rubrica, s.Rubrica);
  EXPECT_EQ(back.Server().port, 25);
  // Damaged or missing: the defaults.
  const TEmailSettings damaged = TEmailSettings::FromXml("<smtp><Host>x</Hos", &ok);
  // ok was true from the previous call, so this also shows that a failed read resets it.
  EXPECT_FALSE(ok);
  EXPECT_TRUE(damaged.Host.isEmpty());
  EXPECT_TRUE(damaged.CBLocalClient);

  // Empty fields are left out, and a record is read by position.
  const QString typical = EmailTipicheToXml({{"Vuoto", "", "Solo soggetto"}, {"Pieno", "Corpo", "Sogg"}});
  const auto recs = EmailTipicheFromXml(typical);
  ASSERT_EQ(recs.size(), 2);
  // The empty body was left out, so the record has two fields and the subject moves into second
  // place. Reading by position therefore returns "Solo soggetto" as the body.
  EXPECT_EQ(recs[0].size(), 2);
  EXPECT_EQ(EmailTipicaPosizionale(recs[0]).strBody, "Solo soggetto");
  EXPECT_EQ(EmailTipicaPosizionale(recs[1]).strSoggetto, "Sogg");
}

// ---------------------------------------------------------------- the mailer on a data module

QString mailFile() {
  // Static, so the file is made once and shared by the tests that ask for it.
  static const QString file = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, EMAIL) values "
       "(12, 'D''ANGELO', 'ANNA', 'B12', 0, 'anna@example.it')"});
  return file;
}

// Gives each test a started data module with its mailer and an SMTP sink of its own. The sink does
// not listen until smtpSettings, or the test itself, starts it; refusals and delays are set before
// that.
class Mailer : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return mailFile(); }
  TQuorEmail* mail = nullptr;
  lmtest::SmtpSink sink;

  // The hooks are registered before the data module starts, and the mailer is asked for
  // afterwards.
  void SetUp() override {
    FolderTest::SetUp();
    RegisterEmail();
    start();
    mail = QuorEmailOf(*dm);
    ASSERT_TRUE(mail);
  }
  // The wait comes first: a background send must have finished before the hooks are cleared and
  // the module goes away.
  void TearDown() override {
    waitIdle();
    TQuorEmail::Factory = nullptr;
    TQuorEmail::Dialog = nullptr;
    FolderTest::TearDown();
  }
  void waitIdle() {
    // Gives up after 20 seconds. Events have to be processed meanwhile, because the outcome of a
    // background send arrives through the event loop.
    lmtest::processEventsUntil([] { return !TQuorEmail::InvioInCorso(); }, 20000);
    // The sending thread releases the marker just before it posts its outcome.
    lmtest::processEventsFor(200);
  }
  // SMTP settings aimed at the sink, with signature and blind copy.
  void smtpSettings(bool localClient = false) {
    // Started before the settings are written, since the port they need is known only from then
    // on.
    ASSERT_TRUE(sink.start()) << sink.error().toStdString();
    TEmailSettings s;
    s.Host = "127.0.0.1";
    s.Port = QString::number(sink.port());
    s.DaEmail = "studio@example.it";
    s.DaNome = "Studio Bianchi";
    s.Firma = "<i>Dr. Bianchi</i>";
    s.EmailBCC = "archivio@example.it";
    s.CBLocalClient = localClient;
    s.CBNotificaDiario = true;
    // The settings go in through the table row, as stored ones would, and LeggiImpostazioni then
    // makes the mailer take them up.
    mail->DS_IMP->edit();
    mail->DS_IMP->fieldByName("STRUCT_1").setAsString(s.ToXml());
    mail->DS_IMP->post();
    mail->LeggiImpostazioni();
  }
  // Takes the HTML part out of the raw message: from the blank line after its headers, skipping
  // the four characters of "\r\n\r\n", up to the next boundary line, then decodes the Base64.
  QByteArray html(const lmtest::SmtpReceived& r) {
    const qsizetype at = r.data.indexOf("text/html");
    const qsizetype start = r.data.indexOf("\r\n\r\n", at) + 4;
    return QByteArray::fromBase64(r.data.mid(start, r.data.indexOf("\r\n--", start) - start));
  }
};

TEST_F(Mailer, SettingsRowAndTheNineTypicalEmailsAreMadeOnceAndSavedOnEachChange) {
  EXPECT_EQ(mail->DS_IMP->fieldByName("TIPO1").asString(), "EmailImp");
  EXPECT_EQ(mail->ListaSoggetti().size(), 9);
  EXPECT_EQ(mail->DS_MSG->recordCount(), 9);
  EXPECT_TRUE(mail->sendLocalClient);
  EXPECT_EQ(mail->TestoDaSoggetto("Documenti").strSoggetto, "Invio documentazione");
  EXPECT_TRUE(mail->TestoDaSoggetto("documenti").strBody.isEmpty());  // exact name only
  // A change of the table is stored at once; a reload reads it back.
  mail->DS_MSG->first();
  // The first record is edited, posted and then removed, so both kinds of change are exercised.
  // After the reload 9 - 1 = 8 e-mails remain and "Anagrafica", the one removed, has no body.
  mail->DS_MSG->edit();
  mail->DS_MSG->fieldByName("C2").setAsString("Nuovo soggetto");
  mail->DS_MSG->post();
  mail->DS_MSG->remove();
  mail->LeggiImpostazioni();
  EXPECT_EQ(mail->ListaSoggetti().size(), 8);
  EXPECT_EQ(mail->TestoDaSoggetto("Anagrafica").strBody, "");
  // Damaged typical e-mails leave the table as it was.
  mail->DS_IMP->edit();
  // The XML breaks off inside a record. Reading it must not empty the table, so the count stays at
  // 8.
  mail->DS_IMP->fieldByName("STRUCT_2").setAsString("<EmailTipiche><Record>");
  mail->DS_IMP->post();
  mail->LeggiDati();
  EXPECT_EQ(mail->DS_MSG->recordCount(), 8);
}

TEST_F(Mailer, SmtpSendWithSignatureBlindCopyAndAttachmentThenTheSubjectComesBack) {
  smtpSettings();
  const QString pdf = tmp.file("referto.pdf");
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("%PDF-1.4");
  f.close();
  QStringList sent;
  // With the last flag true the call returns when the send is over, so the callback's list and the
  // sink can be checked without waitIdle.
  const QString subject = mail->InviaEmailSingola("D'ANGELO,ANNA,anna@example.it", "Documenti", {pdf}, false, false,
                                                  true, [&](const QString& s) { sent << s; });
  EXPECT_EQ(subject, "Invio documentazione");
  EXPECT_EQ(sent, QStringList{"Invio documentazione"});
  ASSERT_TRUE(sink.waitForMessages(1));
  const lmtest::SmtpReceived r = sink.messages().at(0);
  EXPECT_EQ(r.mailFrom, "studio@example.it");
  // The blind copy appears as a second envelope recipient.
  EXPECT_EQ(r.rcptTo, QStringList({"anna@example.it", "archivio@example.it"}));
  EXPECT_EQ(html(r), "Gentile ANNA D'ANGELO, le inviamo i file relativi alla documentazione richiesta.\r\n"
                     "<p><i>Dr. Bianchi</i></p>");
  EXPECT_TRUE(r.data.contains("filename=\"referto.pdf\""));
  EXPECT_FALSE(TQuorEmail::InvioInCorso());
  // A recipient without an address, an empty typical e-mail: nothing sent.
  EXPECT_EQ(mail->InviaEmailSingola("ROSSI,MARIO", "Documenti", {}, false, false, true), "");
  // Neither refusal may leave the marker set, or later sends would be blocked; the sink still
  // holds just the first message.
  EXPECT_EQ(mail->InviaEmailSingola("a@example.it", "Non esiste", {}, false, false, true), "");
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_FALSE(TQuorEmail::InvioInCorso());
}

TEST_F(Mailer, BackgroundFailureIsReportedAndNeverCountsAsSent) {
  // The server refuses the recipient, so the failure comes after the connection has already
  // succeeded.
  sink.refuseAt(lmtest::SmtpSink::Stage::RcptTo, "550 5.1.1 Utente sconosciuto");
  smtpSettings();
  QStringList sent;
  // The subject is returned because the send was started, not because it succeeded. Success is
  // told by the callback, which must stay silent here.
  EXPECT_EQ(mail->InviaEmailSingola("anna@example.it", "Documenti", {}, true, false, false,
                                    [&](const QString& s) { sent << s; }),
            "Invio documentazione");
  waitIdle();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(shown("Invio email non riuscito")) << promptTexts();
  EXPECT_FALSE(shown("Email inviata con successo!!"));
  EXPECT_FALSE(TQuorEmail::InvioInCorso());
}

TEST_F(Mailer, OneEmailInFlightAtATimeWithASlowServer) {
  // The slow replies keep the first mail in flight long enough for the second call to meet the
  // marker.
  sink.setReplyDelayMs(700);
  smtpSettings();
  QStringList sent;
  auto note = [&](const QString& s) { sent << s; };
  mail->InviaEmailSingola("anna@example.it", "Documenti", {}, false, false, false, note);
  EXPECT_TRUE(TQuorEmail::InvioInCorso());
  try {
    mail->InviaEmailSingola("b@example.it", "Immagini", {}, false, false, false, note);
    FAIL() << "a second send started";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Attendere invio di altre email ancora in corso");
  }
  waitIdle();
  // One subject shows that the refused call neither sent anything nor reported a success; the same
  // call goes through once the first has finished, which brings the sink to two messages.
  EXPECT_EQ(sent, QStringList{"Invio documentazione"});
  mail->InviaEmailSingola("b@example.it", "Immagini", {}, false, false, true, note);
  EXPECT_EQ(sink.messages().size(), 2);
}

TEST_F(Mailer, CircularSendsByNameOneEachByAddressOneBlindCopy) {
  smtpSettings();
  QStringList progress;
  // Both lines carry a name, so each person gets a separate mail with the name filled in and its
  // own progress text.
  mail->InviaEmailCircolare({"ROSSI,MARIO,m@example.it", "VERDI,LUCA,l@example.it"}, "Richiamo", {}, false,
                            [&](const QString& p) { progress << p; });
  ASSERT_TRUE(sink.waitForMessages(2));
  EXPECT_EQ(progress, QStringList({"Invio in corso email 1 di 2", "Invio in corso email 2 di 2"}));
  EXPECT_TRUE(html(sink.messages().at(1)).startsWith("Gentile LUCA VERDI"));

  // One bare address in the list is enough to change the method: a single mail goes to them all.
  // With no one person to name, the placeholders are removed, which leaves "Gentile  , le
  // ricordiamo".
  mail->InviaEmailCircolare({"m@example.it", "VERDI,LUCA,l@example.it"}, "Richiamo", {}, false);
  ASSERT_TRUE(sink.waitForMessages(3));
  const lmtest::SmtpReceived r = sink.messages().at(2);
  // Every line in blind copy (a named line by its address), no visible recipient.
  EXPECT_EQ(r.rcptTo, QStringList({"m@example.it", "l@example.it", "archivio@example.it"}));
  EXPECT_FALSE(r.data.contains("\r\nTo:"));
  EXPECT_TRUE(html(r).startsWith("Gentile  , le ricordiamo"));
  EXPECT_THROW(mail->InviaEmailCircolare({}, "Richiamo", {}, false), lm::Error);
}

TEST_F(Mailer, DesktopMailClientThroughXdgEmail) {
  smtpSettings(/*localClient*/ true);
  const QString binDir = tmp.file("fakebin");
  QDir().mkpath(binDir);
  const QString log = tmp.file("xdg-email.log");
  QFile script(binDir + "/xdg-email");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n").toUtf8());
  script.close();
  // Without the execute permission the script would not be run as a program.
  script.setPermissions(script.permissions() | QFile::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", (binDir + ":/usr/bin:/bin").toUtf8());
  EXPECT_EQ(mail->InviaEmailSingola("D'ANGELO,ANNA,anna@example.it", "Appuntamento", {}, false, false, true),
            "Appuntamento presso il dentista");
  QFile l(log);
  ASSERT_TRUE(l.open(QIODevice::ReadOnly));
  const QString args = QString::fromUtf8(l.readAll());
  EXPECT_TRUE(args.contains("--subject\nAppuntamento presso il dentista\n"));
  // The recipient line has a name but no date or time, so only #Nome is replaced.
  EXPECT_TRUE(args.contains("Ciao ANNA, ti ricordo il tuo appuntamento del #Data alle #Ora."));  // line breaks kept
  EXPECT_TRUE(args.endsWith("anna@example.it\n"));
  EXPECT_TRUE(sink.messages().isEmpty());
  // Without the tool: the message, nothing handed over, the marker released.
  qputenv("PATH", tmp.file("nothing").toUtf8());
  EXPECT_EQ(mail->InviaEmailSingola("anna@example.it", "Appuntamento", {}, false, false, true), "");
  EXPECT_TRUE(shown("Gestore di posta non configurato"));
  EXPECT_FALSE(TQuorEmail::InvioInCorso());
  // PATH belongs to the whole process, so it is put back for the tests that follow.
  qputenv("PATH", oldPath);
}

TEST_F(Mailer, PatientEmailComposedInTheDialogWhileTheMarkerIsHeld) {
  smtpSettings();
  dm->CaricaPaziente(12);
  bool refusedMeanwhile = false;
  // The handler is set up before the action because the dialog is modal: trigger does not return
  // until the handler has clicked OK.
  whenShown<TImpEmailDlg>([&](TImpEmailDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Composizione Testo Email");
    EXPECT_EQ(d.ListBoxMsg->currentText(), "Anagrafica");
    EXPECT_EQ(d.EditCC->text(), "D'ANGELO,ANNA,anna@example.it");
    EXPECT_TRUE(d.EditSoggetto->text().startsWith("Invio generico"));
    // Another send while composing is refused: it could not change this recipient.
    try {
      // Tried from inside the open dialog. The marker is already held while composing, so the call
      // throws before it can replace the recipient whose data fills the placeholders.
      mail->InviaEmailSingola("x@example.it", "Documenti", {}, false, false, true);
    } catch (const lm::Error&) {
      refusedMeanwhile = true;
    }
    // A placeholder typed by the user is still filled after OK: the mail leaves with "Ciao ANNA"
    // as its subject.
    d.EditSoggetto->setText("Ciao #Nome");
    d.OKBtn->click();
  });
  dm->Action("ActionEmail")->trigger();
  waitIdle();
  EXPECT_TRUE(refusedMeanwhile);
  ASSERT_TRUE(sink.waitForMessages(1));
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().at(0).data.contains("Subject: Ciao ANNA"));
  EXPECT_EQ(sink.messages().at(0).rcptTo.value(0), "anna@example.it");
}

TEST_F(Mailer, TheDiaryNotesOnlyAMailThatLeft) {
  // Refused at the last stage, once sender and recipient have been accepted. Even a send that got
  // this far must not be noted in the diary.
  sink.refuseAt(lmtest::SmtpSink::Stage::Data, "554 5.6.0 Messaggio rifiutato");
  smtpSettings();  // diary notes on
  dm->CaricaPaziente(12);
  QTextEdit diary;
  dm->EditorClin = &diary;
  auto send = [&] {
    whenShown<TImpEmailDlg>([](TImpEmailDlg& d) { d.OKBtn->click(); });
    dm->Action("ActionEmail")->trigger();
    waitIdle();
  };
  send();
  EXPECT_TRUE(shown("Invio email non riuscito")) << promptTexts();
  EXPECT_TRUE(diary.toPlainText().isEmpty());
  // The sink is stopped and started again with no refusal. smtpSettings writes the settings anew,
  // so they hold the port of the restarted sink.
  sink.stop();
  sink.refuseAt(lmtest::SmtpSink::Stage::None);
  smtpSettings();
  send();
  EXPECT_TRUE(diary.toPlainText().contains("Inviata email Documento: Invio generico predefinito"))
      << diary.toPlainText().toStdString();
  // The diary is a local object; the data module must not keep a pointer to it after the test
  // ends.
  dm->EditorClin = nullptr;
}

// The SMTP password: one an older version stored in clear is shown, stored sealed
// at OK and used to log in. Without the key that sealed it the page shows why,
// OK keeps the stored text, and a send is refused in Italian.
TEST_F(Mailer, SmtpPasswordIsStoredSealedAndAMissingKeyLosesNothing) {
  ASSERT_TRUE(sink.start()) << sink.error().toStdString();
  // The sink insists on this login, so a delivered message proves that the password was read back
  // correctly from its sealed form.
  sink.requireAuth("studio", "vecchia");
  mail->DS_IMP->edit();
  // Written by hand and not with ToXml, which would seal the password; the test needs one stored
  // in clear.
  mail->DS_IMP->fieldByName("STRUCT_1").setAsString(
      QString("<smtp><Host>127.0.0.1</Host><Port>%1</Port><AuthType>1</AuthType><Username>studio</Username>"
              "<Password>vecchia</Password><DaEmail>studio@example.it</DaEmail><CBLocalClient>false</CBLocalClient>"
              "</smtp>")
          .arg(sink.port()));
  mail->DS_IMP->post();
  mail->LeggiImpostazioni();
  whenShown<TImpEmailDlg>([&](TImpEmailDlg& d) {
    EXPECT_EQ(d.editSMTPPassword->text(), "vecchia");
    d.OKBtn->click();
  });
  ASSERT_TRUE(mail->ImpostaServer(nullptr));
  const QString stored = mail->DS_IMP->fieldByName("STRUCT_1").asString();
  EXPECT_FALSE(stored.contains("vecchia")) << stored.toStdString();
  // The clear text is gone from the stored XML, yet reading it with the key present gives the same
  // password.
  EXPECT_EQ(TEmailSettings::FromXml(stored).Password, "vecchia");
  EXPECT_NE(mail->InviaEmailSingola("anna@example.it", "Documenti", {}, false, false, true), "");
  ASSERT_TRUE(sink.waitForMessages(1));
  EXPECT_EQ(sink.messages().at(0).authUser, "studio");

  // The key file is moved aside, not deleted, so that it can be put back at the end.
  QFile::rename(secrets::KeyFilePath(), secrets::KeyFilePath() + ".via");
  whenShown<TImpEmailDlg>([&](TImpEmailDlg& d) {
    EXPECT_TRUE(d.editSMTPPassword->text().isEmpty());
    EXPECT_TRUE(d.editSMTPPassword->placeholderText().startsWith("Manca il file della chiave"));
    d.OKBtn->click();
  });
  ASSERT_TRUE(mail->ImpostaServer(nullptr));
  // Cuts out the raw text between the Password tags, so the stored form can be compared without
  // going through FromXml.
  const auto passwordOf = [](const QString& xml) { return xml.section("<Password>", 1).section("</Password>", 0, 0); };
  EXPECT_TRUE(secrets::IsSealed(passwordOf(stored)));
  // The field was empty at OK, but the sealed text is the same as before: an unreadable password
  // is not overwritten by an empty one.
  EXPECT_EQ(passwordOf(mail->DS_IMP->fieldByName("STRUCT_1").asString()), passwordOf(stored));
  // The call still returns the subject, since it just starts the send; the missing key shows up
  // later as the reported failure, and no second message reaches the sink.
  EXPECT_EQ(mail->InviaEmailSingola("anna@example.it", "Documenti", {}, true, false, false), "Invio documentazione");
  waitIdle();
  EXPECT_TRUE(shown("Invio email non riuscito: Manca il file della chiave")) << promptTexts();
  EXPECT_EQ(sink.messages().size(), 1);
  QFile::rename(secrets::KeyFilePath() + ".via", secrets::KeyFilePath());
  // With the key back the password can be read again, so nothing was lost by pressing OK without
  // it.
  EXPECT_EQ(TEmailSettings::FromXml(mail->DS_IMP->fieldByName("STRUCT_1").asString()).Password, "vecchia");
}

TEST_F(Mailer, ServerPageWithPresetEmptyPortAndAnAddressBookThatRefusesBadAddresses) {
  whenShown<TImpEmailDlg>([&](TImpEmailDlg& d) {
    const QImage drawn = d.grab().toImage();  // the page is painted (host box, labels)
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, 20), QColor(Qt::black));
    // Emptied first, so that the 465 checked below can only come from the preset.
    d.editSMTPPort->clear();
    d.ApplicaPreset(1);  // GMAIL
    EXPECT_EQ(d.editSMTPPort->text(), "465");
    EXPECT_TRUE(d.CBSSL->isChecked());
    // Emptied again after the preset: the saved port must then be the default 25, while the
    // preset's host is kept.
    d.editSMTPPort->clear();
    d.CBLocalClient->setChecked(false);
    d.OKBtn->click();
  });
  ASSERT_TRUE(mail->ImpostaServer(nullptr));
  TEmailSettings s = TEmailSettings::FromXml(mail->ConfigXml());
  EXPECT_EQ(s.Host, "smtp.gmail.com");
  EXPECT_EQ(s.Port, "25");
  EXPECT_FALSE(mail->sendLocalClient);

  whenShown<TImpEmailDlg>([&](TImpEmailDlg& d) {
    ds::MemDataSet* r = d.kbmMemRubrica;
    r->append();
    r->fieldByName("email").setAsString("senza-chiocciola.it");
    // The refused post leaves the record in edit, so the next assignment corrects the same record
    // and no second append is needed.
    EXPECT_THROW(r->post(), ds::Abort);
    EXPECT_FALSE(d.Label14->isHidden());
    r->fieldByName("email").setAsString("solo@example.it");
    r->post();
    r->append();
    r->fieldByName("email").setAsString("anna@example.it");
    r->fieldByName("cognome").setAsString("D'ANGELO");
    r->fieldByName("nome").setAsString("ANNA");
    r->post();
    d.OKBtn->click();
  });
  ASSERT_TRUE(mail->ImpostaRubrica(nullptr));
  // A record without names is stored as the bare address, one with names as surname, name and
  // address; the refused address left no trace.
  EXPECT_EQ(mail->listRubrica, QStringList({"solo@example.it", "D'ANGELO,ANNA,anna@example.it"}));
  // Reading the settings again shows that the list was stored and does not just live in the
  // mailer's memory.
  mail->LeggiImpostazioni();
  EXPECT_EQ(mail->listRubrica.size(), 2);
}

}  // namespace

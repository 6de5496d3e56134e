// "Aggiorna Da Web" driven as a user does: a section whose saved address is a
// local file is verified at once, "Avvia" updates on a thread while closing is
// refused, an http address is fetched on "Verifica", files of another section
// or not XML are refused, and "Crea Aggiornamento" writes a section's file.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "../../../../dbcheck/tests/ConfigFixtures.h"
#include "FakeHttpsServer.h"
#include "Folders.h"
#include "IniFile.h"
#include "Net.h"
#include "RefTableXml.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "XmlDaUrlDlg.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary program folder and database, with message boxes answered by a
// scripted prompter. The folder holds both the ini file with the saved addresses and the XML files
// the tests write.
class XmlDaUrl : public ::testing::Test {
protected:
  lmtest::TempDir program;
  QString config = cfgtest::newDatabase();
  std::unique_ptr<cfgtest::Conn> conn;
  ui::ScriptedPrompter prompter;
  // The prompter in place before the test; TearDown puts it back because the scripted one dies
  // with the fixture.
  ui::Prompter* previous = nullptr;

  void SetUp() override {
    settings::setProgramFolder(program.path());
    conn = std::make_unique<cfgtest::Conn>(config);
    previous = ui::setPrompter(&prompter);
    prompter.setAcknowledgeBoxes(true);
  }
  // Prompter, program folder and network route outlive the fixture, so one left set would reach
  // the next test.
  void TearDown() override {
    ui::setPrompter(previous);
    conn.reset();
    settings::setProgramFolder(QString());
    net::clearTestSeams();
  }
  // Writes an exchange file of two symbols under the program folder and returns its path. The
  // section goes into the document and the file name, while the table is SIMBOLI whatever the
  // section.
  QString symbolsFile(const QString& section = "Simboli") {
    QDomDocument doc = chart::NewExchangeDocument(section, "Simboli 2025");
    QDomElement t = doc.createElement("TableName");
    // The records carry only NOME and no SIMB_ID, so the key field and its generator are named
    // beside the field to locate by.
    t.setAttribute("LocateField", "NOME");
    t.setAttribute("KeyField", "SIMB_ID");
    t.setAttribute("GeneratorName", "SIMB_ID_GEN");
    t.appendChild(doc.createTextNode("SIMBOLI"));
    for (const char* name : {"Ponte", "Corona"}) {
      QDomElement r = doc.createElement("Record");
      QDomElement n = doc.createElement("NOME");
      n.appendChild(doc.createTextNode(name));
      r.appendChild(n);
      t.appendChild(r);
    }
    doc.documentElement().appendChild(t);
    const QString path = QDir(program.path()).filePath(section + "-file.xml");
    // The local QFile is closed by its destructor on return, so the caller finds the content
    // complete on disk.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(doc.toByteArray());
    return path;
  }
  // The key under "XmlURL" is the section name. The tests save the address before they build the
  // dialog.
  void saveAddress(const QString& section, const QString& address) {
    settings::IniFile(QDir(program.path()).filePath("config.ini")).WriteString("XmlURL", section, address);
  }
};

}  // namespace

TEST_F(XmlDaUrl, ALocalFileIsVerifiedAtOnceAndUpdatedOnAThread) {
  saveAddress("Simboli", symbolsFile());
  TXmlDaUrlDlg d(conn->db);
  d.SetSezione("Simboli");
  d.show();
  EXPECT_EQ(d.ComboSezione->currentText(), "Simboli");
  EXPECT_TRUE(d.MemoNote->toPlainText().startsWith("File per Simboli\nData di creazione del file "))
      << d.MemoNote->toPlainText().toStdString();
  EXPECT_TRUE(d.MemoNote->toPlainText().contains("Simboli 2025"));
  ASSERT_TRUE(d.BtnAvvia->isEnabled());

  // The spy is attached before the click, so it is listening from the start of the update.
  QSignalSpy finished(&d, &TXmlDaUrlDlg::aggiornamentoFinito);
  d.BtnAvvia->click();
  EXPECT_FALSE(d.BtnAvvia->isEnabled());
  EXPECT_FALSE(d.BtnVerifica->isEnabled());
  d.reject();  // refused while the thread runs
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(prompter.texts().contains("Attendere fine aggiornamento"));
  // wait() runs the event loop and gives false if no signal comes within 30 seconds.
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(prompter.texts().contains("Aggiornamento completato"));
  // Neither name matches a row already in the table, so both records count as added and none as
  // updated.
  EXPECT_TRUE(d.MemoNote->toPlainText().contains("tabella SIMBOLI: 0 righe aggiornate, 2 aggiunte"))
      << d.MemoNote->toPlainText().toStdString();
  conn->tr.commitRetaining();
  EXPECT_EQ(conn->rows("select NOME from SIMBOLI where NOME in ('Ponte', 'Corona') order by NOME"),
            QStringList({"Corona", "Ponte"}));
  // The same call that was refused during the update now closes the dialog.
  d.reject();
  EXPECT_FALSE(d.isVisible());
}

// The two refusals show differently: a wrong section writes "File Errato" in the notes, while a
// file that is not XML empties them and reports through the prompter. "Avvia" stays disabled after
// both.
TEST_F(XmlDaUrl, FilesOfAnotherSectionOrNotXmlAreRefused) {
  const QString notXml = QDir(program.path()).filePath("bad.xml");
  QFile f(notXml);
  f.open(QIODevice::WriteOnly);
  f.write("not xml");
  // Closed by hand because f lives to the end of the test and its buffered text must be on disk
  // before the dialog reads it.
  f.close();
  // The file is well formed but made for "Simboli", so only the section can be the reason for the
  // refusal.
  saveAddress("Documenti", symbolsFile());
  TXmlDaUrlDlg d(conn->db);
  d.SetSezione("Documenti");
  d.show();
  EXPECT_EQ(d.MemoNote->toPlainText(), "File Errato");
  EXPECT_FALSE(d.BtnAvvia->isEnabled());

  d.EditIndirizzo->setText(notXml);
  d.BtnVerifica->click();
  EXPECT_TRUE(d.MemoNote->toPlainText().isEmpty());
  EXPECT_FALSE(d.BtnAvvia->isEnabled());
  EXPECT_TRUE(prompter.texts().last().startsWith(QString::fromUtf8("Il file non è un documento XML")));
}

TEST_F(XmlDaUrl, AnHttpAddressWaitsForVerificaAndAnErrorLeavesTheNotes) {
  lmtest::FakeHttpsServer server("refs.example.test", lmtest::FakeHttpsServer::Scheme::Http);
  ASSERT_TRUE(server.start());
  // Leads the made-up host name to the fake server's port; TearDown clears it.
  net::setTestRoute(server.hostName(), server.port());
  QFile file(symbolsFile());
  file.open(QIODevice::ReadOnly);
  const QByteArray body = file.readAll();
  // The valid XML goes out even with the 404, so the refusal further down must come from the
  // status and not from the body.
  server.setHandler([&](const lmtest::FakeRequest& r) {
    lmtest::FakeReply reply = lmtest::FakeReply::json(body);
    if (r.path != "/simboli.xml") reply.status = 404;
    return reply;
  });
  const QString base = QStringLiteral("http://refs.example.test:%1/").arg(server.port());
  saveAddress("Simboli", base + "simboli.xml");
  TXmlDaUrlDlg d(conn->db);
  d.SetSezione("Simboli");
  d.show();
  EXPECT_TRUE(d.MemoNote->toPlainText().isEmpty());
  // No request at all shows that nothing was fetched, not just that the notes were left empty.
  EXPECT_TRUE(server.requests().isEmpty());
  d.BtnVerifica->click();
  EXPECT_TRUE(d.MemoNote->toPlainText().startsWith("File per Simboli"));
  EXPECT_TRUE(d.BtnAvvia->isEnabled());

  // Kept to prove that the failed fetch leaves the earlier file's notes unchanged.
  const QString notes = d.MemoNote->toPlainText();
  d.EditIndirizzo->setText(base + "manca.xml");
  d.BtnVerifica->click();
  EXPECT_TRUE(prompter.texts().last().contains("errore HTTP 404"));
  EXPECT_EQ(d.MemoNote->toPlainText(), notes);
}

TEST_F(XmlDaUrl, CreaAggiornamentoWritesTheSection) {
  conn->exec("insert into STAMPE (ID, TIPO, NOME_REPORT) values (1, 'Fatture', 'Fattura')");
  TXmlDaUrlDlg d(conn->db);
  d.show();
  d.PageControl1->setCurrentIndex(1);
  d.ComboSezioneCrea->setCurrentIndex(d.ComboSezioneCrea->findText("Stampe"));
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself.
  emit d.ComboSezioneCrea->activated(d.ComboSezioneCrea->currentIndex());
  const QString out = QDir(program.path()).filePath("Stampe.xml");
  d.EditFile->setText(out);
  d.MemoNoteExp->setPlainText("Report dello studio");
  // click() does nothing on a disabled button, so the test stops here rather than fail later on a
  // file never written.
  ASSERT_TRUE(d.BtnAvviaExp->isEnabled());
  d.BtnAvviaExp->click();
  EXPECT_EQ(prompter.texts().last(), "File creato con successo");
  // Reading the file back with the exchange loader checks that what the dialog writes is accepted
  // for the same section.
  const chart::TExchangeFile f = chart::LoadExchangeFile(out, "Stampe");
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  EXPECT_EQ(chart::NoteAggText(f.doc.documentElement()), "Report dello studio");
  EXPECT_EQ(chart::TableNameText(f.doc.documentElement().firstChildElement("TableName")), "STAMPE");
}

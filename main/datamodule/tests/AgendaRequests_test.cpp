// The appointment book's requests answered by the main program, and the agenda
// commands' texts, with a requester window of the test's own ("TQUOR_AGENDA").
#include <QAction>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "DMMain.h"
#include "FolderFixture.h"
#include "Ipc.h"
#include "LmError.h"
#include "MainMessages.h"
#include "RecOp.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"

namespace {

// Builds the data file once: the static local runs its lambda at the first call, and later calls
// get the same path. Patient 12 has an address, a phone and a folder of dentist DR. Patient 13 has
// a quote in both surname and badge, no address, and two prescriptions.
QString requestsFile() {
  static const QString file = [] {
    const QString f = pattest::newFile();
    auto d = pattest::open(f);
    for (const char* sql : {
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, EMAIL, TELCELL) values "
             "(12, 'ROSSI', 'MARIO', 'B12', 0, 'mario@example.it', '333.12/34x')",
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'O''HARA', 'KATE', "
             "'B''13', 0)",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
             "DOTTORE) values (12, 1, 1, '0', 1, '2024-03-01', 'DR')",
             "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO, CONSEGNA_PER, PROVA_DISPOSITIVO) values "
             "(1, 13, '2024-05-02', 'LAB', '2024-05-20', '2024-05-10')",
             "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO) values (2, 13, '2024-06-01', 'LAB')",
         })
      pattest::exec(d.get(), sql);
    // Uncommitted rows would stay invisible to the program, which reads the file through another
    // connection.
    d->defaultTransaction()->commit();
    return f;
  }();
  return file;
}

// The appointment book's window: what the main program answers.
struct Requester {
  QList<quint32> codes;
  QStringList texts;
  QList<quint64> emailKinds;
  QStringList emails;
  // Declared last on purpose: the callback writes to the lists above through this, so they must be
  // built before the window and destroyed after it.
  ipc::Window window{QStringLiteral("TQUOR_AGENDA"), [this](ipc::HWND, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
                       if (msg == ipc::WM_COPYDATA) {
                         const ipc::CopyDataRecord* rec = ipc::CopyDataOf(l);
                         codes << rec->dwData;
                         texts << rec->text;
                       } else if (msg == MsgEmailDaAgendaId) {
                         // For this message wParam is kept as a kind, not read as a window handle.
                         emailKinds << w;
                         emails << ipc::TextOf(l);
                       }
                       return ipc::LRESULT(1);
                     }};
  quint64 handle() const { return window.handle(); }
};

class AgendaRequests : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return requestsFile(); }
  // The tests call the handlers directly, so the record is filled by hand; w carries the
  // requester's handle, or 0 for none.
  TMessage msg(quint64 w, qint64 l = 0) { return TMessage{0, w, l, 0}; }
};

// Prescription 1 has all three dates and gives three lines; prescription 2 has neither a trial nor
// a delivery date and gives its heading alone.
TEST_F(AgendaRequests, LaboratoryDatesByBadge) {
  start();
  // The badge is bound: a quote in it finds the patient instead of breaking the statement.
  EXPECT_EQ(dm->Agenda().DateConsegnaLab("B'13"),
            "Prescrizione del 02/05/2024\r\nProva il 10/05/2024\r\nConsegna finale il 20/05/2024"
            "Prescrizione del 01/06/2024\r\n");
  EXPECT_EQ(dm->Agenda().DateConsegnaLab("NOBODY"), "Al paziente non risultano prescrizioni");
  ui::ScriptedPrompter p;
  // The clipboard outlives a test, and others here leave a patient text in it, so it is emptied
  // first.
  ipc::SetClipboardText(QString());
  TMessage m = msg(0);
  dm->MostraDataConsegnaLab(m);  // empty clipboard: nothing shown
  EXPECT_TRUE(p.asked().isEmpty());
}

TEST_F(AgendaRequests, EmailRequestRecipients) {
  start();
  QStringList sent;
  // Records each mail as recipients, name and files joined by bars, in place of sending it.
  dm->InviaEmailSingola = [&](const QString& to, const QString& name, const QStringList& files) {
    sent << to + "|" + name + "|" + files.join(";");
    return QStringLiteral("Agenda");
  };
  auto send = [&](const QString& text) {
    TMessage m = msg(0);
    // lParam carries a bare address of UTF-16 text, so the string behind it must live until the
    // handler returns.
    const QString copy = text;
    m.LParam = ipc::LPARAM(copy.utf16());
    dm->EmailDaAgenda(m);
  };
  send("B:B12\r\nF:/tmp/a.pdf");
  send("E:x@y.it\r\nB:B12");
  ASSERT_EQ(sent.size(), 2);
  // With a B: line alone the address comes from the patient's record; in the second request the E:
  // line replaces it while the name still comes from the badge.
  EXPECT_EQ(sent[0], "ROSSI,MARIO,mario@example.it|Agenda|/tmp/a.pdf");
  EXPECT_EQ(sent[1], "ROSSI,MARIO,x@y.it|Agenda|");
  EXPECT_TRUE(dm->listOpenDoc && dm->listOpenDoc->contains("/tmp/a.pdf"));
  // A code of nobody names no one; with no address the user is asked, and cancels.
  ui::ScriptedPrompter p;
  // The answer is queued before the request because the handler asks while it runs.
  p.cancel();
  send("B:NOBODY");
  EXPECT_EQ(sent.size(), 2);
  // A null QString still yields a terminated empty text, so the refusal is for an empty request,
  // not for a null address.
  EXPECT_THROW(send(QString()), lm::Error);
}

// Lines without a B:, E: or F: mark are a phone list. The answer keeps their order: a known badge
// gets a tab and more text, a plain number comes back unchanged, and the unknown B99 still has its
// line, hence three.
TEST_F(AgendaRequests, PhoneListAndBirthdaysToTheRequester) {
  start();
  Requester r;
  TMessage m = msg(r.handle());
  const QString phones = "B12\r\n0612345\r\nB99\r\n";
  m.LParam = ipc::LPARAM(phones.utf16());
  dm->EmailDaAgenda(m);
  ASSERT_EQ(r.emails.size(), 1);
  const QStringList lines = r.emails[0].split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("B12\t")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "0612345");
  EXPECT_EQ(r.emailKinds[0], 0u);
}

TEST_F(AgendaRequests, SearchAnswersThePatientText) {
  start();
  struct Search : ISearchAnDialog {
    bool ok;
    explicit Search(bool ok) : ok(ok) {}
    void HideApplica() override {}
    void AppendCaption(const QString&) override {}
    void SetVisual(bool) override {}
    void ShowTutti() override {}
    bool Execute() override { return ok; }
    int ID() const override { return 13; }
    int IDFile() const override { return 0; }
    QString CurNom() const override { return {}; }
  };
  Requester r;
  // The factory is called again for each request, so replacing it between two calls turns a
  // cancelled search into a confirmed one.
  DMDialogs().SearchAn = [] { return std::make_unique<Search>(false); };
  TMessage m = msg(r.handle());
  dm->RicercaPerAgenda(m);
  EXPECT_TRUE(r.codes.isEmpty());  // cancelled: no answer
  DMDialogs().SearchAn = [] { return std::make_unique<Search>(true); };
  dm->RicercaPerAgenda(m);
  ASSERT_EQ(r.codes, QList<quint32>{202});
  EXPECT_EQ(r.texts[0], "O'HARA KATE,B'13,0");
  EXPECT_EQ(ipc::ClipboardText(), r.texts[0]);
}

TEST_F(AgendaRequests, OperatorAgendaAndTreatmentTexts) {
  start();
  cfg("update IMP_CLINICA set OP_PRINC = 'PR', ICONA_AG = 1, PREST_AGENZA = 1");
  // The row was changed behind the open dataset; reopening makes it read the new values.
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  // No log-in, no folder: the practice's main operator; two characters in lParam.
  EXPECT_EQ(dm->Agenda().AgendaOperatorCode(), "PR");
  // The first character fills the low 16 bits, the second the next 16: P is 0x50 and R is 0x52,
  // giving 0x520050.
  EXPECT_EQ(TAgendaGateway::SelectAgendaParam("PR"), qint64('P' | ('R' << 16)));
  // Once the folder is loaded its DOTTORE wins over OP_PRINC, which is still PR.
  load(1, 1);
  EXPECT_EQ(dm->Agenda().AgendaOperatorCode(), "DR");
  QString agreement;
  const auto paz = dm->Agenda().CurrentPatient(&agreement);
  EXPECT_EQ(dm->Agenda().CopiaTestoPazAgenda(paz, agreement), "ROSSI MARIO,B12,0");
  EXPECT_EQ(ipc::ClipboardText(), "ROSSI MARIO,B12,0");
  // section drops name, badge and icon, fields 0 to 2. The leading comma shows that field 3 is
  // empty, followed by the 60 minutes and the treatments.
  EXPECT_EQ(dm->Agenda().CopiaTestoPrestazioniAgenda(paz, "Corona su 11\r\nIgiene", 60).section(',', 3),
            ",60,Corona su 11\r\nIgiene");
}

}  // namespace

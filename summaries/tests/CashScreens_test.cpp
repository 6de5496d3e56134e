// The cash screens in the real main window over listed data files: "Prima Nota" with
// opening balances, a deposit that cannot be edited, the register's copy between
// files, "Archivia" without an archive, the patient opened in the main program and an
// SMS list without the SMS program.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "Archivia.h"
#include "EventWait.h"
#include "GridView.h"
#include "CashFixture.h"
#include "CashScreens.h"
#include "DataModuleFixture.h"
#include "DatiGenForm.h"
#include "ImpEmailDlg.h"
#include "QsLocale.h"
#include "SmtpSink.h"
#include "SqlDataSet.h"
#include "mail/EmailRules.h"
#include "mail/QuorEmail.h"
#include "LMRiepMain.h"
#include "MemDataSet.h"
#include "RegMov.h"
#include "PatientListActions.h"
#include "PrimaNota.h"
#include "RegMovimenti.h"
#include "RiepScreensFixture.h"
#include "Window.h"

using namespace cashtest;

namespace {

// Runs the cash screens inside the main window over a configuration with two desks and one
// year-start balance. Tests write their data files, call start with the paths and then open a
// screen by number.
class CashScreensTest : public rieptest::RiepScreensTest {
protected:
  // The desks are cleared first so that B1 and B2 are the whole list, which the giro test needs
  // for its first and last desk. Just B1 has a balance for 2026, and the opening figures below
  // start from its 1000.
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterCashScreens();
    cfg("delete from CASSA_BANCHE");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('B1', 'Banca uno')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('B2', 'Banca due')");
    cfg("delete from SALDI");
    cfg("insert into SALDI (SIGLA, ANNO, IMPORTO) values ('B1', 2026, 1000)");
  }
  void TearDown() override {
    // The screens are dropped before the base tears down what they run on.
    forgetScreens({1, 3, 9});
    RiepScreensTest::TearDown();
  }
  // The period is March, so the tests' January rows fall into the opening balance.
  void start(const QStringList& paths) { startMarch(paths); }
};

// Whether the cell's text is drawn red (more red pixels than in any other colour).
bool drawnRed(QTableView* t, const QModelIndex& i) {
  // Grabs the cell's rectangle alone, so red in a neighbouring cell cannot count. The cell must
  // lie in the visible part of the table, which is why the caller enlarges it first.
  const QImage img = t->viewport()->grab(t->visualRect(i)).toImage();
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Strong red with little green and blue: black, grey and white pixels have three similar
      // values and fail one of the limits.
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  // A handful of pixels is enough, since the strokes of a text cover little of its cell; up to
  // five are put down to stray edges.
  return red > 5;
}

TEST_F(CashScreensTest, PrimaNotaWithOpeningBalancesAndADepositThatCannotBeEdited) {
  // The row to be changed afterwards gets the fixed autoid 1200, because the update must name it;
  // the others are numbered from 1001. The extra statement runs after the inserts.
  start({fileWith({{0, "2026-01-10", "300", "B1", "", "", "p1", 7},
                   {12, "2026-03-02", "40", "B1", "", "", "deposito", 7},
                   {0, "2026-03-05", "100", "B1", "", "", "p3", 7},
                   {0, "2026-03-06", "70", "B1", "", "", "diviso", 7, 1200}},
                  {"update CONTAB set CONTO = '-1' where AUTOID = 1200"})});
  w->OpenScreen(1);
  auto* s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  // Both boxes are set before Avvia, so this load already takes in the year-start balance and the
  // deposits.
  s->CBSaldi->setChecked(true);
  s->CBDepositi->setChecked(true);
  s->Avvia();
  s->book.Desks.locate("CassaBanca", "B1");
  EXPECT_EQ(s->book.Desks.fieldByName("SIniziale").asCurrency(), Currency::fromInt(1300));
  // 1300 at the opening, from 1000 + 300, and 40 + 100 + 70 in March: 1510, the deposit included.
  EXPECT_EQ(s->book.Desks.fieldByName("STotale").asCurrency(), Currency::fromInt(1510));
  // an amount split over several accounts: "Composto" in red, other accounts as they are
  {
    ui::TGridView* g = s->cxGrid1DBPNota;
    QTableView* t = g->table();
    // Wide and tall enough for the cells to be laid out and painted, otherwise the picture of a
    // cell could be empty.
    t->resize(1400, 400);
    const int c = g->columnOfField("LkConto");
    t->setColumnWidth(c, 120);
    // Rows are found by description, so the test does not depend on their order. -1 means not
    // found, and the assertions below stop before it is used as a row number.
    int composed = -1, plain = -1;
    for (int r = 0; r < t->model()->rowCount(); ++r) {
      const QString descr = t->model()->index(r, g->columnOfField("Descrizione")).data().toString();
      if (descr == "diviso") composed = r;
      if (descr == "p3") plain = r;
    }
    ASSERT_GE(composed, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(t->model()->index(composed, c).data().toString(), "Composto");
    EXPECT_TRUE(drawnRed(t, t->model()->index(composed, c)));
    // The same column in a plain row must not be red, which shows that the colour belongs to the
    // split amount and not to the whole column.
    EXPECT_FALSE(drawnRed(t, t->model()->index(plain, c)));
    // "Filtra" shows the column filter row; taking it off clears the filter
    EXPECT_FALSE(g->filterRowVisible());
    s->CheckBox5->setChecked(true);
    EXPECT_TRUE(g->filterRowVisible());
    g->setColumnFilterText("Descrizione", "diviso");
    EXPECT_EQ(g->visibleRowCount(), 1);
    s->CheckBox5->setChecked(false);
    EXPECT_FALSE(g->filterRowVisible());
    // The column filter hides rows in the grid alone; the book keeps its records, so its count is
    // the number to come back to.
    EXPECT_EQ(g->visibleRowCount(), int(s->book.Book.recordCount()));
  }
  // The double click acts on the book's current row, so the deposit is made current first.
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "deposito"));
  prompter.clear();
  s->cxGrid1DBPNotaCellDblClick();
  EXPECT_EQ(prompter.texts(), QStringList{"Modifica non consentita"});
  // no main program running
  prompter.clear();
  s->book.Book.edit();
  // The file's rows are made for this test without a known badge, so one is written into the
  // current row for the button to work with.
  s->book.Book.fieldByName("Badge").setAsString("B7");
  s->book.Book.post();
  s->SpeedButton1Click();
  EXPECT_EQ(prompter.texts(), QStringList{"Lumetra non è avviato"});
  // "Saldi inizio anno" is remembered
  w->ActionHome->trigger();
  // Leaves for the home page and comes back, then fetches the screen again instead of trusting the
  // old pointer.
  w->OpenScreen(1);
  s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->CBSaldi->isChecked());
}

TEST_F(CashScreensTest, PatientOpenedInTheMainProgramAndSmsWithoutItsProgram) {
  start({fileWith({})});
  QStringList got;
  // Plays the main program: a window of the expected class name that records what arrives as
  // "number:text". Messages other than WM_COPYDATA are ignored.
  ipc::Window main(QStringLiteral("TLumetraeWnd"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  });
  OpenPatientInMainProgram("B7");
  // The badge travels as the text and 500 as the number beside it.
  EXPECT_EQ(got, QStringList{"500:B7"});

  // SMS: modes 1 and 3 with a number, once each; without the SMS program the user is told
  ds::MemDataSet list;
  // The order of the fields matters: the rows below are filled by position, so the fourth value is
  // the phone and the fifth the contact mode.
  for (const char* f : {"Badge", "Cognome", "Nome", "TelCell", "Sms", "email"}) list.addField(f, ds::FieldType::String, 40);
  list.open();
  // The first two rows share name and number with modes 1 and 3, so they must give one line
  // between them. The third has a number but mode 2 and must not appear.
  for (const QStringList& r : {QStringList{"1", "Rossi", "Ada", "333", "1", ""}, QStringList{"2", "Rossi", "Ada", "333", "3", ""},
                               QStringList{"3", "Verdi", "Bo", "444", "2", ""}}) {
    list.append();
    for (int i = 0; i < r.size(); ++i) list.field(i).setAsString(r[i]);
    list.post();
  }
  prompter.clear();
  // No window of the SMS program exists yet, so the call returns false after exactly one message.
  EXPECT_FALSE(SendSmsToList(&list));
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("nessun SMS inviato"));
  // Created just now, after the refusal above, so the same list is sent in one case and refused in
  // the other.
  ipc::Window sms(QStringLiteral("TAgSmsForm"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  });
  EXPECT_TRUE(SendSmsToList(&list));
  // One line for the two Rossi rows and none for Verdi, with the fields separated by commas and
  // the line closed by CR LF.
  EXPECT_EQ(got.last(), "0:Rossi,Ada,333\r\n");
}

TEST_F(CashScreensTest, AppointmentFilterKeepsPatientsWithOrWithoutAppointments) {
  const QString agendaPath = tmp.file("agende.gdb");
  {
    // The inner block ends this connection before the new file is opened again below.
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, agendaPath, dbcheck::fixtureUser(), dbcheck::fixturePassword());
  }
  {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(agendaPath);
    d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
    d->open();
    db::Transaction tr(d.get());
    for (const QString& sql : {agenda::CreateAgendaTableSql("ROSSI"), agenda::CreateAgendaTableSql("BIANCHI")}) {
      // Each table is created in a transaction of its own and committed, because Firebird lets the
      // insert use a table once its creation is committed.
      tr.start();
      db::Query q(d.get(), &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL("insert into BIANCHI (DATA, ORA, APPUNT, BADGE) values (:D, '10:00', 'Controllo', 'P1')");
    // Counted from today and not set in March, so the appointment is still to come whenever the
    // test runs.
    q.bind("D", QDate::currentDate().addDays(3));
    q.execute();
    tr.commit();
    // The agenda list is a text in INI form, with the shown name on the left and the table on the
    // right. The third table name contains a space and so is no valid identifier.
    agenda::StoreAgendaDocument(*d, tr, "[Agenda]\r\nRossi=ROSSI\r\nBianchi=BIANCHI\r\nRotta=ROT TA\r\n");
  }
  QFile ini(bin + "/config.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QString("[Database Ag]\r\nFile=%1\r\nUser=%2\r\npwd=%3\r\n")
                .arg(agendaPath, dbcheck::fixtureUser(), dbcheck::fixturePassword())
                .toUtf8());
  // Closing writes the text out before start brings up the program that reads it.
  ini.close();
  start({fileWith({})});
  ds::MemDataSet list;
  for (const char* f : {"Badge", "Cognome", "App"}) list.addField(f, ds::FieldType::String, 80);
  list.open();
  for (const char* b : {"P1", "P2"}) {
    list.append();
    list.fieldByName("Badge").setAsString(b);
    list.post();
  }
  TProvaAppDlg dlg(*form);
  dlg.dxMemData1 = &list;
  // The agenda with the bad table name is listed like the others; it is turned down when it is
  // searched.
  ASSERT_EQ(dlg.ListAgende->count(), 3);
  // shown, it takes its captions from the texts 50394-50401
  QsLocale().OnLocalize = [](int n, QString& t) {
    if (n >= 50394 && n <= 50401) t = QString("T%1").arg(n);
  };
  // The captions are taken while the dialog is being shown, so the hook can be removed right
  // after. It belongs to a shared object and would otherwise change the texts of later tests.
  dlg.show();
  QsLocale().OnLocalize = nullptr;
  EXPECT_EQ(dlg.windowTitle(), "T50394");
  EXPECT_EQ(dlg.LabelAl->text(), "T50396");
  EXPECT_EQ(dlg.SpeedButtonB->toolTip(), "T50397");
  EXPECT_EQ(dlg.RadioGroup1->button(1)->text(), "T50399");
  EXPECT_EQ(dlg.BtnEsci->text(), "T50401");
  dlg.hide();
  // the table name that is not an identifier is never put into a statement
  prompter.clear();
  // The first button keeps patients with appointments, the second those without.
  dlg.RadioGroup1->button(0)->click();
  dlg.Esegui();
  // One message for the bad table, while the other agendas are still searched: P1 has its
  // appointment in BIANCHI and stays, P2 has none and goes.
  EXPECT_EQ(prompter.texts().size(), 1);
  ASSERT_EQ(list.recordCount(), 1);
  list.first();
  EXPECT_EQ(list.fieldByName("Badge").asString(), "P1");
  EXPECT_TRUE(list.fieldByName("App").asString().startsWith("Ag. Bianchi ")) << list.fieldByName("App").asString().toStdString();
  // without appointments; no agenda ticked keeps every row
  dlg.RadioGroup1->button(1)->click();
  // With no agenda ticked there is nothing to judge by, so P1 stays even though the second button
  // would otherwise remove it.
  for (int i = 0; i < dlg.ListAgende->count(); ++i) dlg.ListAgende->item(i)->setCheckState(Qt::Unchecked);
  dlg.Esegui();
  EXPECT_EQ(list.recordCount(), 1);
  // The second agenda is Bianchi, where P1 has an appointment, so the list ends empty. The rows
  // are taken out of the list itself: P2 does not come back between one run and the next.
  dlg.ListAgende->item(1)->setCheckState(Qt::Checked);
  dlg.Esegui();
  EXPECT_EQ(list.recordCount(), 0);
}

TEST_F(CashScreensTest, GiroFromTheSelectedReceiptsMarksThemOnlyWhenConfirmed) {
  // The document number F7 is there to be found again in the description of the giro.
  const QString f = fileWith({{0, "2026-03-05", "100", "B2", "", "", "pagamento", 7, 0, "F7"}});
  cfg("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE) values ('R', 'S1', 'Studio uno')");
  start({f});
  w->OpenScreen(1);
  auto* s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  s->Avvia();
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
  // The dialog is modal and holds up the click, so the answer is queued beforehand and runs inside
  // the dialog's own event loop.
  auto answer = [](bool ok) {
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<TRegMovDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      // the movement dialog's lists come from the period form, sector studies too
      EXPECT_GE(d->cbStudiSett->findText("Studio uno", Qt::MatchContains), 0);
      ok ? d->accept() : d->reject();
    });
  };
  answer(false);
  s->GeneraGiroconto1Click();
  auto d = pattest::open(f);
  // After a refusal the file still has its one row and the mark is null, which prints as nothing
  // after the bar.
  EXPECT_EQ(pattest::rows(d.get(), "select TIPO, FLAG1 from CONTAB order by TIPO"), QStringList{"0|"});
  // Ends the reading transaction, so the next select starts a new one and sees what the program
  // has written meanwhile.
  d->defaultTransaction()->commit();
  // The receipt is made current again, since the giro is built from the selected row and the first
  // attempt may have moved it.
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
  answer(true);
  s->GeneraGiroconto1Click();
  // from the last desk to the first; the document number in the description
  EXPECT_EQ(pattest::rows(d.get(), "select TIPO, FLAG1, CASSA_BANCA, BANCA_DI_GIRO, DESCRIZIONE, IMPORTO from CONTAB order by TIPO"),
            (QStringList{"0|1|B2||pagamento|100", "5||B2|B1|G/C F7|100"}));
  d->defaultTransaction()->commit();
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
  // The mark also shows in the loaded book, with no new Avvia in between.
  EXPECT_TRUE(s->book.Book.fieldByName("FLAG1").asBoolean());
}

TEST_F(CashScreensTest, RegisterCopiesToAnotherFileAndArchiveNeedsItsFile) {
  const QString a = fileWith({{3, "2026-03-02", "30", "B1", "", "", "spesa"}});
  const QString b = fileWith({});
  start({a, b});
  w->OpenScreen(9);
  auto* r = dynamic_cast<TRegMovimentiFrm*>(w->CurrentScreen());
  ASSERT_NE(r, nullptr);
  r->Avvia();
  EXPECT_EQ(r->dxMemData1.recordCount(), 1);
  // Asks whether the button would show within its screen, which holds even while the window itself
  // is hidden.
  EXPECT_TRUE(r->BtnCopiaSposta->isVisibleTo(r));
  // Replaces the dialog's run: the choices are set by code and accepted without waiting for a
  // user. ComboBox2 is the file copied from and ComboBox1 the one copied to.
  r->RunCopyDialog = [](TCopiaSpostaMovDlg& d) {
    d.ComboBox2->setCurrentIndex(0);
    d.ComboBox1->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  r->CopiaSposta();
  // Two rows, so the original stays where it was and the copy is added to it.
  ASSERT_EQ(r->dxMemData1.recordCount(), 2);
  r->dxMemData1.last();
  // nFile counts from one while the lists count from zero: index 1 is file 2.
  EXPECT_EQ(r->dxMemData1.fieldByName("nFile").asInteger(), 2);
  // the same file: nothing
  r->RunCopyDialog = [](TCopiaSpostaMovDlg& d) {
    d.ComboBox2->setCurrentIndex(1);
    d.ComboBox1->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  // With source and destination both at index 1 the request is accepted but changes nothing.
  r->CopiaSposta();
  EXPECT_EQ(r->dxMemData1.recordCount(), 2);
  // no archive in the settings: said, nothing opened
  prompter.clear();
  w->ActionArchivia->trigger();
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("archiviazione non possibile"));
  // the archive dialog's captions from the texts 50000-50010; a number without a text keeps its own
  TArchiviaDlg archive(*form);
  QsLocale().OnLocalize = [](int n, QString& t) {
    if (n >= 50000 && n <= 50010 && n != 50005) t = QString("T%1").arg(n);
  };
  archive.show();
  QsLocale().OnLocalize = nullptr;
  EXPECT_EQ(archive.windowTitle(), "T50000");
  EXPECT_EQ(archive.LabelDal->text(), "T50002");
  // 50005 is the number without a text, so the caption keeps the wording it was built with.
  EXPECT_EQ(archive.CBFatture->text(), "Fatture");
  EXPECT_EQ(archive.CBCancella->text(), "T50008");
  EXPECT_EQ(archive.BtnEsci->text(), "T50010");
  archive.hide();
}

TEST_F(CashScreensTest, EmailListSentThroughTheMailServer) {
  start({fileWith({})});
  lmtest::SmtpSink sink;
  ASSERT_TRUE(sink.start()) << sink.error().toStdString();
  RegisterEmail();
  // A local object, so the two class-wide pointers are cleared on every way out of the test, an
  // early return from an assertion included.
  struct Unregister {
    ~Unregister() {
      TQuorEmail::Dialog = nullptr;
      TQuorEmail::Factory = nullptr;
    }
  } unregister;
  form->QuorEmail = new TQuorEmail(form->IBEmailImp, form->kbmEmailMsg);
  // Called twice: here it loads the settings row that is edited below, and after the post it reads
  // the new values back.
  form->QuorEmail->LeggiImpostazioni();
  TEmailSettings settings;
  settings.Host = "127.0.0.1";
  // The port is known once the sink is running, so the settings are written after its start.
  settings.Port = QString::number(sink.port());
  settings.DaEmail = "studio@example.it";
  settings.DaNome = "Studio";
  settings.CBLocalClient = false;
  form->QuorEmail->DS_IMP->edit();
  form->QuorEmail->DS_IMP->fieldByName("STRUCT_1").setAsString(settings.ToXml());
  form->QuorEmail->DS_IMP->post();
  form->QuorEmail->LeggiImpostazioni();
  ds::MemDataSet list;
  for (const char* f : {"Badge", "Cognome", "Nome", "TelCell", "Sms", "email"}) list.addField(f, ds::FieldType::String, 40);
  list.open();
  // Three rows have a usable address, the third lacks the @. Rows 1 and 4 share one, which
  // separates sending by name from sending by address. The modes 2, 0, 3, 3 matter when just
  // e-mail contacts are wanted.
  for (const QStringList& r : {QStringList{"1", "ROSSI", "ADA", "", "2", "ada@example.it"},
                               QStringList{"2", "VERDI", "BO", "", "0", "bo@example.it"},
                               QStringList{"3", "NERI", "CI", "", "3", "senza.chiocciola"},
                               QStringList{"4", "ROSSI", "ALDO", "", "3", "ada@example.it"}}) {
    list.append();
    for (int i = 0; i < r.size(); ++i) list.field(i).setAsString(r[i]);
    list.post();
  }
  // Works the message dialog as a user would: chooses the text, runs the handler of that choice
  // and confirms.
  auto pickRichiamo = [](TImpEmailDlg& dlg) {
    dlg.ListBoxMsg->setCurrentIndex(dlg.ListBoxMsg->findText("Richiamo"));
    dlg.ListBoxMsgClick();
    dlg.OKBtn->click();
  };
  // Waits up to 20 seconds for the sending to end, then handles events a little longer so that
  // late ones arrive while their objects still exist.
  auto waitIdle = [] {
    lmtest::processEventsUntil([] { return !TQuorEmail::InvioInCorso(); }, 20000);
    lmtest::processEventsFor(200);
  };
  // with the names: one message to each line, the shared address twice
  {
    // the desktop mail client first, and none there: said, never reported as sent
    form->QuorEmail->sendLocalClient = true;
    const QByteArray path = qgetenv("PATH");
    // The search path points to a folder that is not there, so no mail client can be found even on
    // a machine that has one. The old value is put back as soon as Invia returns.
    qputenv("PATH", tmp.file("nothing").toUtf8());
    TSceltaInvioDlg d(&list);
    d.CheckBoxVariabili->setChecked(true);
    // Must be arranged before Invia, which opens the message dialog itself and waits for it.
    dmtest::whenShown<TImpEmailDlg>(pickRichiamo);
    prompter.clear();
    d.Invia();
    qputenv("PATH", path);
    form->QuorEmail->sendLocalClient = false;
    EXPECT_TRUE(prompter.texts().contains("Gestore di posta non configurato")) << prompter.texts().join(" | ").toStdString();
    EXPECT_FALSE(prompter.texts().contains("Email inviata con successo!!"));
    EXPECT_TRUE(sink.messages().isEmpty());
  }
  {
    TSceltaInvioDlg d(&list);
    d.CheckBoxVariabili->setChecked(true);
    // Four rows less the one without @; the shared address counts twice because the names differ.
    ASSERT_EQ(d.ListBox1->count(), 3);
    dmtest::whenShown<TImpEmailDlg>(pickRichiamo);
    d.Invia();
    ASSERT_TRUE(sink.waitForMessages(3)) << prompter.texts().join(" | ").toStdString();
    EXPECT_EQ(d.Label2->text(), "Invio in corso email 3 di 3");
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
  }
  QStringList to;
  for (const lmtest::SmtpReceived& m : sink.messages()) to << m.rcptTo;
  EXPECT_EQ(to, QStringList({"ada@example.it", "bo@example.it", "ada@example.it"}));
  // only e-mail contact modes, by address: one message, every address in blind copy, once
  {
    TSceltaInvioDlg d(&list);
    d.RadioGroup1->button(1)->click();
    ASSERT_EQ(d.ListBox1->count(), 1);
    dmtest::whenShown<TImpEmailDlg>(pickRichiamo);
    prompter.clear();
    d.Invia();
    // The sink keeps the three earlier messages, so the new one is the fourth and has index 3.
    ASSERT_TRUE(sink.waitForMessages(4));
    waitIdle();
  }
  // Row 2 drops out by its mode 0 and row 3 by its address; rows 1 and 4 have modes 2 and 3 and
  // one address between them, which leaves a single recipient.
  EXPECT_EQ(sink.messages()[3].rcptTo, QStringList{"ada@example.it"});
}

}  // namespace

namespace {

// Checks the choice of recipients without sending anything. Modes 1, 2, 3 and 2 are used, and the
// last row has no valid address.
TEST(SceltaInvio, ModesNamesAndRemoval) {
  ds::MemDataSet list;
  for (const char* f : {"Badge", "Cognome", "Nome", "TelCell", "Sms", "email"}) list.addField(f, ds::FieldType::String, 40);
  list.open();
  for (const QStringList& r : {QStringList{"1", "A", "a", "", "1", "a@x.it"}, QStringList{"2", "B", "b", "", "2", "b@x.it"},
                               QStringList{"3", "C", "c", "", "3", "c@x.it"}, QStringList{"4", "D", "d", "", "2", "senza"}}) {
    list.append();
    for (int i = 0; i < r.size(); ++i) list.field(i).setAsString(r[i]);
    list.post();
  }
  TSceltaInvioDlg d(&list);
  // The mode does not count at first: a, b and c stay, and the row without @ is dropped.
  EXPECT_EQ(d.ListBox1->count(), 3);
  EXPECT_EQ(d.Label1->text(), "Email n. 3");
  d.RadioGroup1->button(1)->click();
  // Modes 2 and 3 are the e-mail ones, so a goes and b and c stay; the fourth row has mode 2 but
  // still no address.
  EXPECT_EQ(d.ListBox1->count(), 2);
  d.CheckBoxVariabili->setChecked(true);
  // With the names ticked an entry carries surname, name and address, separated by commas.
  EXPECT_EQ(d.ListBox1->item(0)->text(), "B,b,b@x.it");
  // "-" on the last entry selects the one before it
  d.ListBox1->item(1)->setSelected(true);
  d.RemoveSelected();
  EXPECT_EQ(d.Label1->text(), "Email n. 1");
  // Entry 1 was removed and no longer exists, so the selection falls back to 0 and "-" can be
  // pressed again at once.
  EXPECT_EQ(d.ListBox1->currentRow(), 0);
}

}  // namespace

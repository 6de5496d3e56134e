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
#include <QTimer>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "Archivia.h"
#include "GridView.h"
#include "CashFixture.h"
#include "CashScreens.h"
#include "DatiGenForm.h"
#include "LMRiepMain.h"
#include "MemDataSet.h"
#include "RegMov.h"
#include "PatientListActions.h"
#include "PrimaNota.h"
#include "RegMovimenti.h"
#include "RiepFixture.h"
#include "Window.h"

using namespace cashtest;

namespace {

class CashScreensTest : public rieptest::RiepTest {
protected:
  std::unique_ptr<TLMRiepMain> w;
  TDatiGenForm* form = nullptr;

  void SetUp() override {
    RiepTest::SetUp();
    RegisterCashScreens();
    cfg("delete from CASSA_BANCHE");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('B1', 'Banca uno')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('B2', 'Banca due')");
    cfg("delete from SALDI");
    cfg("insert into SALDI (SIGLA, ANNO, IMPORTO) values ('B1', 2026, 1000)");
  }
  void TearDown() override {
    w.reset();
    for (int t : {1, 3, 9}) RegisterRiepScreen(t, nullptr);
    RiepTest::TearDown();
  }
  void start(const QStringList& files) {
    int order = 0;
    for (const QString& f : files) listFile(f, "0", "0", QString(), QString(), ++order);
    w = std::make_unique<TLMRiepMain>(ParseRiepArgs({"1", "0"}));
    form = new TDatiGenForm(ParseRiepArgs({"1", "0"}), nullptr, rieptest::kStartDay);
    w->SetDatiGenForm(form);
    ASSERT_TRUE(form->FormCreate());
    form->SetPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31));
    w->show();
  }
};

TEST_F(CashScreensTest, PrimaNotaWithOpeningBalancesAndADepositThatCannotBeEdited) {
  start({fileWith({{0, "2026-01-10", "300", "B1", "", "", "p1", 7},
                   {12, "2026-03-02", "40", "B1", "", "", "deposito", 7},
                   {0, "2026-03-05", "100", "B1", "", "", "p3", 7}})});
  w->OpenScreen(1);
  auto* s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  s->CBSaldi->setChecked(true);
  s->CBDepositi->setChecked(true);
  s->Avvia();
  s->book.Desks.locate("CassaBanca", "B1");
  EXPECT_EQ(s->book.Desks.fieldByName("SIniziale").asCurrency(), Currency::fromInt(1300));
  EXPECT_EQ(s->book.Desks.fieldByName("STotale").asCurrency(), Currency::fromInt(1440));
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "deposito"));
  prompter.clear();
  s->cxGrid1DBPNotaCellDblClick();
  EXPECT_EQ(prompter.texts(), QStringList{"Modifica non consentita"});
  // no main program running
  prompter.clear();
  s->book.Book.edit();
  s->book.Book.fieldByName("Badge").setAsString("B7");
  s->book.Book.post();
  s->SpeedButton1Click();
  EXPECT_EQ(prompter.texts(), QStringList{"Lumetra non è avviato"});
  // "Saldi inizio anno" is remembered
  w->ActionHome->trigger();
  w->OpenScreen(1);
  s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->CBSaldi->isChecked());
}

TEST_F(CashScreensTest, PatientOpenedInTheMainProgramAndSmsWithoutItsProgram) {
  start({fileWith({})});
  QStringList got;
  ipc::Window main(QStringLiteral("TLumetraeWnd"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  });
  OpenPatientInMainProgram("B7");
  EXPECT_EQ(got, QStringList{"500:B7"});

  // SMS: modes 1 and 3 with a number, once each; without the SMS program the user is told
  ds::MemDataSet list;
  for (const char* f : {"Badge", "Cognome", "Nome", "TelCell", "Sms", "email"}) list.addField(f, ds::FieldType::String, 40);
  list.open();
  for (const QStringList& r : {QStringList{"1", "Rossi", "Ada", "333", "1", ""}, QStringList{"2", "Rossi", "Ada", "333", "3", ""},
                               QStringList{"3", "Verdi", "Bo", "444", "2", ""}}) {
    list.append();
    for (int i = 0; i < r.size(); ++i) list.field(i).setAsString(r[i]);
    list.post();
  }
  prompter.clear();
  EXPECT_FALSE(SendSmsToList(&list));
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("nessun SMS inviato"));
  ipc::Window sms(QStringLiteral("TAgSmsForm"), [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  });
  EXPECT_TRUE(SendSmsToList(&list));
  EXPECT_EQ(got.last(), "0:Rossi,Ada,333\r\n");
}

TEST_F(CashScreensTest, AppointmentFilterKeepsPatientsWithOrWithoutAppointments) {
  const QString agendaPath = tmp.file("agende.gdb");
  {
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
      tr.start();
      db::Query q(d.get(), &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL("insert into BIANCHI (DATA, ORA, APPUNT, BADGE) values (:D, '10:00', 'Controllo', 'P1')");
    q.bind("D", QDate::currentDate().addDays(3));
    q.execute();
    tr.commit();
    agenda::StoreAgendaDocument(*d, tr, "[Agenda]\r\nRossi=ROSSI\r\nBianchi=BIANCHI\r\nRotta=ROT TA\r\n");
  }
  QFile ini(bin + "/config.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QString("[Database Ag]\r\nFile=%1\r\nUser=%2\r\npwd=%3\r\n")
                .arg(agendaPath, dbcheck::fixtureUser(), dbcheck::fixturePassword())
                .toUtf8());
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
  ASSERT_EQ(dlg.ListAgende->count(), 3);
  // the table name that is not an identifier is never put into a statement
  prompter.clear();
  dlg.RadioGroup1->button(0)->click();
  dlg.Esegui();
  EXPECT_EQ(prompter.texts().size(), 1);
  ASSERT_EQ(list.recordCount(), 1);
  list.first();
  EXPECT_EQ(list.fieldByName("Badge").asString(), "P1");
  EXPECT_TRUE(list.fieldByName("App").asString().startsWith("Ag. Bianchi ")) << list.fieldByName("App").asString().toStdString();
  // without appointments; no agenda ticked keeps every row
  dlg.RadioGroup1->button(1)->click();
  for (int i = 0; i < dlg.ListAgende->count(); ++i) dlg.ListAgende->item(i)->setCheckState(Qt::Unchecked);
  dlg.Esegui();
  EXPECT_EQ(list.recordCount(), 1);
  dlg.ListAgende->item(1)->setCheckState(Qt::Checked);
  dlg.Esegui();
  EXPECT_EQ(list.recordCount(), 0);
}

TEST_F(CashScreensTest, GiroFromTheSelectedReceiptsMarksThemOnlyWhenConfirmed) {
  const QString f = fileWith({{0, "2026-03-05", "100", "B2", "", "", "pagamento", 7, 0, "F7"}});
  cfg("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE) values ('R', 'S1', 'Studio uno')");
  start({f});
  w->OpenScreen(1);
  auto* s = dynamic_cast<TFormPrimaNota*>(w->CurrentScreen());
  ASSERT_NE(s, nullptr);
  s->Avvia();
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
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
  EXPECT_EQ(pattest::rows(d.get(), "select TIPO, FLAG1 from CONTAB order by TIPO"), QStringList{"0|"});
  d->defaultTransaction()->commit();
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
  answer(true);
  s->GeneraGiroconto1Click();
  // from the last desk to the first; the document number in the description
  EXPECT_EQ(pattest::rows(d.get(), "select TIPO, FLAG1, CASSA_BANCA, BANCA_DI_GIRO, DESCRIZIONE, IMPORTO from CONTAB order by TIPO"),
            (QStringList{"0|1|B2||pagamento|100", "5||B2|B1|G/C F7|100"}));
  d->defaultTransaction()->commit();
  ASSERT_TRUE(s->book.Book.locate("Descrizione", "pagamento"));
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
  EXPECT_TRUE(r->BtnCopiaSposta->isVisibleTo(r));
  r->RunCopyDialog = [](TCopiaSpostaMovDlg& d) {
    d.ComboBox2->setCurrentIndex(0);
    d.ComboBox1->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  r->CopiaSposta();
  ASSERT_EQ(r->dxMemData1.recordCount(), 2);
  r->dxMemData1.last();
  EXPECT_EQ(r->dxMemData1.fieldByName("nFile").asInteger(), 2);
  // the same file: nothing
  r->RunCopyDialog = [](TCopiaSpostaMovDlg& d) {
    d.ComboBox2->setCurrentIndex(1);
    d.ComboBox1->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  r->CopiaSposta();
  EXPECT_EQ(r->dxMemData1.recordCount(), 2);
  // no archive in the settings: said, nothing opened
  prompter.clear();
  w->ActionArchivia->trigger();
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("archiviazione non possibile"));
}

}  // namespace

namespace {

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
  EXPECT_EQ(d.ListBox1->count(), 3);
  EXPECT_EQ(d.Label1->text(), "Email n. 3");
  d.RadioGroup1->button(1)->click();
  EXPECT_EQ(d.ListBox1->count(), 2);
  d.CheckBoxVariabili->setChecked(true);
  EXPECT_EQ(d.ListBox1->item(0)->text(), "B,b,b@x.it");
  // "-" on the last entry selects the one before it
  d.ListBox1->item(1)->setSelected(true);
  d.RemoveSelected();
  EXPECT_EQ(d.Label1->text(), "Email n. 1");
  EXPECT_EQ(d.ListBox1->currentRow(), 0);
}

}  // namespace

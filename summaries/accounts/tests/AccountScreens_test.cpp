// The four account screens in the real main window over listed data files: the income
// with its headings, charts, summary-row detail and kept-out switches; the account
// replacement over the files and an archive on the loopback server, one failing; the
// operators' balance; the customer list's tax-code edits; the costs' paid mark.
#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDir>

#include "../../tests/RiepScreensFixture.h"
#include "AccountScreens.h"
#include "AccountsFixture.h"
#include "BilancioMedici.h"
#include "ControlImage.h"
#include "CostiSostenuti.h"
#include "DatiGenForm.h"
#include "DbFixtures.h"
#include "ElencoCliFor.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "Reddito.h"
#include "Report.h"
#include "RiepBarChart.h"
#include "UserRegistry.h"

using namespace acctest;

namespace {

class AccountScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    // The base fixture comes first, since cfg needs the configuration it prepares.
    RiepScreensTest::SetUp();
    RegisterAccountScreens();
    // The four tables are emptied so that the sums, headings and operators offered depend only on
    // the rows inserted below.
    for (const char* sql : {"delete from CONTI", "delete from INTESTAZIONI", "delete from IVA", "delete from OPERATORI"}) cfg(sql);
    cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO, ESCLUSO_RED, INDEDUCIBILE) values ('R1', 'Visite', 'R', '0', 0)");
    // R2 is kept out of the income by ESCLUSO_RED, and C2 further down is 30 % non-deductible, so
    // both change the totals checked later.
    cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO, ESCLUSO_RED, INDEDUCIBILE) values ('R2', 'Rimborsi', 'R', '1', 0)");
    cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO, ESCLUSO_RED, INDEDUCIBILE) values ('C1', 'Affitto', 'C', '0', 0)");
    cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO, ESCLUSO_RED, INDEDUCIBILE) values ('C2', 'Auto', 'C', '0', 30)");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, SCORPOROIVA) values ('A', 'Studio', '0')");
    // SCORPOROIVA '1' makes the income of heading B come from invoices, where heading A uses
    // payments.
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, SCORPOROIVA) values ('B', 'Societa', '1')");
    cfg("insert into IVA (SIGLA, VALORE) values ('22', 22)");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, PERCENTUALE) values ('AA', 'Dott. Alfa', 0, 40)");
    // NO_RIEPILOGHI keeps ZZ out of the operator choice, though a movement below still belongs to
    // it.
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, NO_RIEPILOGHI, PERCENTUALE) values ('ZZ', 'Escluso', 0, 1, 0)");
  }
  void TearDown() override {
    // The screens opened by these tests are dropped before the base fixture takes down what they
    // work on.
    forgetScreens({4, 7, 18, 19});
    RiepScreensTest::TearDown();
  }
  void start(const QStringList& paths) { startMarch(paths); }
};

// One small practice shared by the tests. Heading A has R1 for 100 with 20 withheld, C1 for 60, C2
// for 100 and R2 for 40; heading B has an invoice of 500. The cost of kind 11 has no heading. The
// line puts 10 on C1 within the first payment, and the customer's own C1 is there for the
// replacement test.
QStringList practice() {
  return {patient(7, "Rossi", "B7", 0, {"CONTO='C1'"}),
          contab({7, 1, 0, "2026-03-02", "R1", "100", {"INTESTAZIONE='A'", "IMPORTORA=20", "DOTTORE='AA'"}}),
          contab({0, 2, 3, "2026-03-03", "C1", "60", {"INTESTAZIONE='A'", "DOTTORE='ZZ'"}}),
          contab({0, 3, 3, "2026-03-04", "C2", "100", {"INTESTAZIONE='A'"}}),
          contab({7, 4, 1, "2026-03-05", "R1", "500", {"INTESTAZIONE='B'"}}),
          contab({7, 5, 0, "2026-03-06", "R2", "40", {"INTESTAZIONE='A'"}}),
          contab({7, 6, 11, "2026-03-07", "", "25", {"DOTTORE='AA'"}}),
          line(7, 1, 1, "C1", "10")};
}

TEST_F(AccountScreensTest, IncomeHeadingsChartsDetailAndKeptOutSwitches) {
  start({fileWith(practice())});
  auto* s = open<TRedditoForm>(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ComboBoxAnno->count(), 8);
  EXPECT_EQ(s->ComboBoxAnno->currentText(), "2026");
  // With two headings there is a choice to make, so the combo must be visible.
  EXPECT_FALSE(s->ComboIntest->isHidden());
  s->Avvia();
  // heading A: payments; 70 % of the car's cost
  EXPECT_EQ(s->income.Ricavi.toString(2), "100,00");
  EXPECT_EQ(s->income.Costi.toString(2), "140,00");  // 60 + 70 % of 100 + a payment line of 10
  EXPECT_EQ(s->AnnoText(), LoadLocalizedString(52122) + "2026");
  // heading B separates VAT: its invoices
  s->ComboIntest->setCurrentIndex(1);
  // The new heading takes effect only when Avvia runs again. No cost carries heading B, hence 0,00
  // beside the 500 of its invoice.
  s->Avvia();
  EXPECT_TRUE(s->isIva);
  EXPECT_EQ(s->income.Ricavi.toString(2), "500,00");
  EXPECT_EQ(s->income.Costi.toString(2), "0,00");
  // Back to heading A, because the chart below is compared with its two costs.
  s->ComboIntest->setCurrentIndex(0);
  s->Avvia();
  lmtest::ExpectMatchesControl(s->DBChartCosti->Render(QSize(360, 200)),
                               "summaries/accounts/tests/images/income_costs.png", 0.02, 48);
  // Affitto is 60 + 10 = 70 and Auto is 70 % of 100 = 70, so each has half. The text is built with
  // the current locale, because the decimal sign depends on it.
  const QString half = QLocale().toString(50.0, 'f', 1);
  EXPECT_EQ(s->DBChartCosti->Labels(), (QStringList{"Affitto  " + half + "%", "Auto  " + half + "%"}));
  // a summary row has no detail
  prompter.clear();
  // The detail opens on the current row, so the summary row is located first; a message takes the
  // place of the dialog.
  ASSERT_TRUE(s->income.dxMemFR.locate("Sigla", "RAClie"));
  s->ApriDettaglioConto(s->income.dxMemFR);
  EXPECT_EQ(prompter.texts(), QStringList{LoadLocalizedString(52130)});
  // the switches: written under the existing key only by the dialog, read by the next run
  {
    // The block closes the key again before the dialog uses it.
    settings::UserRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true));
  }
  {
    TContiFuoriRedditoDlg dlg(*s, s);
    EXPECT_FALSE(dlg.CheckBox3->isChecked());
    // Ticking the box takes effect at once: the grid is checked while the dialog is still open and
    // already lists the withholding.
    dlg.CheckBox3->setChecked(true);
    EXPECT_EQ(dlg.cxGrid1DBTableView1->visibleRowCount(), 2);  // R2 and the withholding
    // grouped by account, each group ends with its own sums
    ui::TGridView& grid = *dlg.cxGrid1DBTableView1;
    EXPECT_TRUE(grid.groupingAllowed());
    // R2 and the withholding have different codes, so there are two groups of one row each and two
    // footers. The visible count remains 2 because it leaves out group and footer rows.
    grid.setGroupFields({"Sigla"});
    grid.expandAll(true);
    ui::TGridGroupModel* groups = grid.groupModel();
    int footers = 0;
    for (int r = 0; r < groups->rowCount(); ++r) footers += groups->rowKind(r) == ui::TGridGroupModel::RowKind::Footer;
    EXPECT_EQ(footers, 2);
    EXPECT_EQ(grid.visibleRowCount(), 2);
  }
  // The setting is picked up by this run: 100 plus the 20 withheld gives 120.
  s->Avvia();
  EXPECT_EQ(s->income.Ricavi.toString(2), "120,00");
}

// Each screen's group is seeded with its stock template, which prepares over the screen's rows.
TEST_F(AccountScreensTest, StockTemplatesPrepare) {
  // The test's program folder has no templates of its own, so the real report folder is linked in;
  // this is done before the screens open because they are seeded from it.
  ASSERT_TRUE(QFile::link(realBin + "/report", bin + "/report"));
  start({fileWith(practice())});
  for (int tag : {4, 7, 18, 19}) {
    w->OpenScreen(tag);
    TRiepForm* s = w->CurrentScreen();
    ASSERT_NE(s, nullptr) << tag;
    // The menu is shared by the screens, so it must hold just the template of the one now open.
    EXPECT_EQ(TRiepForm::TemplatesMenu()->actions().size(), 1) << tag;
    // The rows are loaded before the report is prepared, as the template runs over them.
    s->Avvia();
    // This call sets up the screen's report object; the one further down builds the pages from it.
    s->PrepareReport();
    ASSERT_NE(s->frxReport, nullptr) << tag;
    EXPECT_TRUE(s->frxReport->PrepareReport()) << tag << " " << s->frxReport->ErrorText().toStdString();
    EXPECT_GE(s->frxReport->PageCount(), 1) << tag;
    s->ClearGridFilter();
  }
}

TEST_F(AccountScreensTest, ReplacementOverTheFilesAndTheArchiveNamesTheFailedOne) {
  // The archive needs a real server, so without one the test is skipped and not failed.
  const lmtest::TestServer server = lmtest::testServer();
  if (!server.available()) GTEST_SKIP() << "nessun server Firebird su loopback (LM_TEST_FB_HOST)";
  // The process number in the name keeps two runs on the same server from sharing an archive.
  const QString name = QString("lmriepacc-%1.fdb").arg(QCoreApplication::applicationPid());
  const QString archivePath = QDir(server.dir).filePath(name);
  // QFile::copy does not overwrite, so a file left under the same name would make the copy fail.
  QFile::remove(archivePath);
  ASSERT_TRUE(QFile::copy(fileWith({contab({7, 1, 0, "2026-03-02", "C1", "5"})}), archivePath));
  // The server opens the file under its own user, which is neither the owner nor surely in the
  // group, so everyone gets read and write access.
  QFile::setPermissions(archivePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
  // Deletes the archive however the test ends, also when a failed ASSERT returns early.
  struct Remove {
    QString path;
    ~Remove() { QFile::remove(path); }
  } remove{archivePath};
  // The archive's address is written before start, so that the form finds it when it sets up its
  // databases.
  cfg(QString("update IMP_CONTAB set GDB_CONT = '%1'").arg(server.host + "/" + QString::number(server.port) + ":" + archivePath));
  start({fileWith(practice()), fileWith({contab({0, 1, 3, "2026-03-02", "C1", "7"})})});
  // the server's own login in place of the installation's
  form->IBDatabaseArch->setParams({"user_name=SYSDBA", "password=" + server.password});
  {
    TContoReplaceDlg dlg(*form);
    // an empty code asks nothing
    dlg.Conto1->setText("C1");
    // Conto2 is still empty, so the call returns before any question is put.
    prompter.clear();
    dlg.AvviaSostituzione();
    EXPECT_TRUE(prompter.texts().isEmpty());
    dlg.Conto2->setText("C2");
    // The answer is queued before the call because the question is asked inside it. After a "No"
    // the second file still has C1.
    prompter.answer(ui::Button::No);
    dlg.AvviaSostituzione();
    EXPECT_EQ(dbRows(1, "select CONTO from CONTAB"), QStringList{"C1"});
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    dlg.AvviaSostituzione();
    // Question and success message, with no failure named in between: both files and the archive
    // were done.
    EXPECT_EQ(prompter.texts(), (QStringList{"Avviare la sostituzione dei conti?", "Sostituzione effettuata"}));
  }
  // The replacement reaches three places in the first file: the movements, the account held in
  // SIGLACONV on the lines, and the customer's own account.
  EXPECT_EQ(dbRows(0, "select count(*) from CONTAB where CONTO = 'C1'"), QStringList{"0"});
  EXPECT_EQ(dbRows(0, "select SIGLACONV from DETTAGLIOFAT"), QStringList{"C2"});
  EXPECT_EQ(dbRows(0, "select CONTO from ANAGRAFICA where CODICE_CLIENTE = 7"), QStringList{"C2"});
  EXPECT_EQ(dbRows(1, "select CONTO from CONTAB"), QStringList{"C2"});
  {
    // The archive is read over a connection of the test's own, so what it sees has really been
    // committed.
    auto a = std::make_unique<db::Database>();
    a->setDatabaseName(form->IBDatabaseArch->databaseName());
    a->setParams(form->IBDatabaseArch->params());
    a->setSqlDialect(1);
    a->open();
    EXPECT_EQ(pattest::rows(a.get(), "select CONTO from CONTAB"), QStringList{"C2"});
  }
  // an archive that cannot be reached: the files are replaced, the archive named, no success
  form->IBDatabaseArch->close();
  form->IBDatabaseArch->setDatabaseName(server.host + "/" + QString::number(server.port) + ":" + archivePath + ".manca");
  TContoReplaceDlg dlg(*form);
  // The codes are swapped, so a file that was done can be told from one that was not.
  dlg.Conto1->setText("C2");
  dlg.Conto2->setText("C1");
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  dlg.AvviaSostituzione();
  // An ASSERT, because the lines below read the second message by its index.
  ASSERT_EQ(prompter.texts().size(), 2);
  EXPECT_TRUE(prompter.texts()[1].contains("archivio contabilità")) << prompter.texts()[1].toStdString();
  EXPECT_FALSE(prompter.texts()[1].contains("Sostituzione effettuata"));
  // Each file commits by itself, so the failure of the archive does not undo the change in the
  // files.
  EXPECT_EQ(dbRows(1, "select CONTO from CONTAB"), QStringList{"C1"});
}

TEST_F(AccountScreensTest, OperatorsCustomersAndCosts) {
  // The invoice gets a tax code so that the customer's line has a value to edit.
  start({fileWith(practice() + QStringList{"update CONTAB set CF = 'RSSMRA' where AUTOID = 4"})});
  // operators: only those shown in summaries are offered; ZZ's movement still counts
  auto* b = open<TBilancioMediciFrm>(7);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ComboBoxOp->count(), 2);
  b->Avvia();
  // One row for AA's payment of 100 and one for ZZ's expense of 60; the other receipts and
  // expenses have no operator, and AA's cost of kind 11 is not part of the balance.
  EXPECT_EQ(b->balance.dxMemData2.recordCount(), 2);
  b->CheckBoxR->setChecked(false);
  b->CheckBoxP->setChecked(false);
  b->Avvia();
  EXPECT_TRUE(b->balance.dxMemData1.isEmpty());

  // customers: a tax-code edit on an archive row writes nothing
  auto* c = open<TFormElencoCliFor>(19);
  ASSERT_NE(c, nullptr);
  c->Avvia();
  // The practice has one invoice, movement 4, so the list has a single line.
  ASSERT_EQ(c->list.kbmMemCliFor.recordCount(), 1);
  ds::MemDataSet& t = c->list.kbmMemCliFor;
  t.first();
  t.edit();
  t.fieldByName("PIVA").setAsString("NUOVO");
  // Posting the row is what triggers the write to the data file.
  t.post();
  EXPECT_EQ(dbRows(0, "select CF from CONTAB where AUTOID = 4"), QStringList{"NUOVO"});
  prompter.clear();
  // File number 0 marks a row of the archive. The field is normally read-only, so it is unlocked
  // to turn the loaded row into one.
  t.fieldByName("nfile").setReadOnly(false);
  t.edit();
  t.fieldByName("nfile").setAsInteger(0);
  t.fieldByName("PIVA").setAsString("ALTRO");
  t.fieldByName("CodFisc").setAsString("ALTRO");
  // Both codes were changed, so each write refuses with its own message, the VAT number first; the
  // data file keeps NUOVO.
  t.post();
  EXPECT_EQ(prompter.texts(), (QStringList{"Il dato non può essere variato dal file d'archivizione della contabilità",
                                           "Il Codice Fiscale non può essere variato dal file d'archivizione della contabilità"}));
  EXPECT_EQ(dbRows(0, "select CF from CONTAB where AUTOID = 4"), QStringList{"NUOVO"});
  // Takes the current line off the list, and as it was the only one nothing is left.
  c->EliminaDallElenco();
  EXPECT_TRUE(t.isEmpty());

  // costs: "No" writes nothing, "Yes" marks the cost paid
  auto* k = open<TCostiSostenutiFrm>(18);
  ASSERT_NE(k, nullptr);
  k->Avvia();
  // Movement 6 is the only one of kind 11. It becomes the current row, and being unpaid it leaves
  // the action enabled.
  ASSERT_EQ(k->costs.dxMemData1.recordCount(), 1);
  EXPECT_TRUE(k->ActionPaga->isEnabled());
  prompter.answer(ui::Button::No);
  k->ActionPaga->trigger();
  // The mark was never written, so it is null and coalesce shows it as a dash.
  EXPECT_EQ(dbRows(0, "select coalesce(PAGATO, '-') from CONTAB where AUTOID = 6"), QStringList{"-"});
  prompter.answer(ui::Button::Yes);
  k->ActionPaga->trigger();
  EXPECT_EQ(dbRows(0, "select PAGATO from CONTAB where AUTOID = 6"), QStringList{"1"});
  // The action follows the row's state: once the cost is paid it cannot be triggered again.
  EXPECT_FALSE(k->ActionPaga->isEnabled());
  // Entry 2 keeps the unpaid costs, and the only cost has just been paid, so the list comes back
  // empty.
  k->CBPag->setCurrentIndex(2);
  k->Avvia();
  EXPECT_TRUE(k->costs.dxMemData1.isEmpty());
}

}  // namespace

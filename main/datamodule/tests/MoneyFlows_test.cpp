// Money flows of a folder through the data module: payments, invoices, due dates and
// deposits with their follow-ups, the refusals, and the faults mended (an invoice found
// by number, heading, suffix and year; an invoice's scan deleted only inside the
// documents folder). The dialogs are recording stand-ins that post or cancel like the
// real windows.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "DMClt.h"
#include "LmError.h"
#include "RecOp.h"
#include "MoneyFixture.h"
#include "QsLocale.h"

namespace {

// Amounts are written as text and parsed, so a test never passes a floating-point value where a
// Currency is compared or stored.
Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
// A March day of the previous year. It differs in year from whatever thisYear gives, so the same
// invoice number can occur again without being the same invoice.
QString lastYear(int day) { return QDate(QDate::currentDate().year() - 1, 3, day).toString(Qt::ISODate); }
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// Adds recorders for the dialogs and the cloud calls to the base fixture. A test prepares rows
// with sql, cfg and money, calls start(), runs commands, then reads the file back through its own
// connection. Rows come first because start() loads patient 12 at once.
class MoneyFlows : public moneytest::MoneyTest {
protected:
  moneytest::MoneyDialogs dialogs;
  moneytest::RecordingCloud cloud;

  void SetUp() override {
    // The base creates the configuration and the patient file but no data module. The recorders
    // below are therefore in place before start() builds one.
    MoneyTest::SetUp();
    dialogs.install();
    SetCloudLink(&cloud);
  }
  void TearDown() override {
    // The link holds a plain pointer to the member cloud, so it is taken back before the fixture
    // goes. The base then destroys frame and module with no recorder attached.
    SetCloudLink(nullptr);
    moneytest::MoneyDialogs::uninstall();
    MoneyTest::TearDown();
  }
  // A money row of folder 1 (AUTOID id).
  void money(int id, int tipo, const QString& numero, const char* importo, const QString& data,
             const QString& heading = "H2", const QString& extra = {}, const QString& values = {}) {
    // The amount goes in unquoted and an empty number becomes null. The caller keeps extra and
    // values in step and quotes the values: "CONTO" with "'_RA_'" adds one column and its text.
    // Successive arg calls fill the lowest marker left, so their order must follow %1 to %8.
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO, DATA, INTESTAZIONE%1) "
                "values (12, 1, %2, %3, %4, %5, '%6', '%7'%8)")
            .arg(extra.isEmpty() ? QString() : ", " + extra)
            .arg(id)
            .arg(tipo)
            .arg(numero.isEmpty() ? "null" : "'" + numero + "'")
            .arg(importo)
            .arg(data, heading)
            .arg(values.isEmpty() ? QString() : ", " + values));
  }
  // First row of the query, its fields joined by "|". No row and a single null field both come
  // back as an empty string. The query runs on a new connection, so it sees only what the module
  // has committed.
  QString one(const QString& q) { return rows(q).value(0); }
  // Counts every kind of money row, so a leftover shows whatever its TIPO. The copied file alone
  // gives 39.
  int contabRows() { return one("select count(*) from CONTAB").toInt(); }
  // Makes row id the current one, which is the row the commands act on, and returns the same
  // dataset for chaining, as in at(...)->edit().
  ds::SqlDataSet* at(ds::SqlDataSet* d, int id) {
    // A missing row is recorded as a failure, yet the test goes on with whatever row is current.
    // The ASSERT form cannot be used in a function that returns a value.
    EXPECT_TRUE(d->locate("AUTOID", id)) << id;
    QCoreApplication::processEvents();  // the commands' states follow the row once idle, as for a user's click
    return d;
  }
};

// Four paid documents share number 12 and amount 100, and differ in kind, year or heading. Payment
// 57 belongs to just one of them, so a match on number and amount alone would reset the wrong
// rows.
TEST_F(MoneyFlows, APaymentSettlesOnlyItsOwnInvoiceAndTakesItsLinksAndStampCompensationWithIt) {
  // Starts with both a paid mark and a balance date, so that clearing either one can be seen
  // afterwards.
  sql("update CONTAB set IMPORTO = 100, PAGATO = '1', DATASCAD = '" + moneytest::thisYear(2) + "' where AUTOID = 12");
  // Number 12 again: a pro-forma, last year's invoice, another heading's invoice; all paid.
  money(206, 6, "12", "100", moneytest::thisYear(1), "H2", "PAGATO", "'1'");
  money(212, 1, "12", "100", lastYear(1), "H2", "PAGATO", "'1'");
  money(312, 1, "12", "100", moneytest::thisYear(1), "H1", "PAGATO", "'1'");
  money(57, 0, "12", "100", moneytest::thisYear(2));
  // The chart row is tied to the payment by IDPAG 57 and by the payment's date. Both must be empty
  // after the deletion.
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, IDPAG, DATA_PAGATO, VIEWID) values "
      "(12, 1, 501, '11', 57, '" + moneytest::thisYear(2) + "', 1)");
  cfg("update IMP_CONTAB set BOLLO = 2");
  start();
  dm->IsAreaWeb = true;

  // Stamp duty of payment 57 compensated: a TIPO 102 row naming it, the payment marked.
  at(dm->IBContabPag, 57);
  dm->ActionPagNewExecute(102);
  // The amount 2 comes from BOLLO set above. PARENTELA has two uses here: in the compensation row
  // it holds the payment's AUTOID, 57, while in the payment itself it is the mark 1.
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE, PARENTELA from CONTAB where TIPO = 102"),
            QStringList{"2|compensazione bollo ft 12|57"});
  EXPECT_EQ(one("select PARENTELA from CONTAB where AUTOID = 57"), "1");

  // Deleting the payment: its invoice (same amount) unpaid without a question, the
  // others untouched, the chart row unlinked, the compensation gone, the cloud told.
  at(dm->IBContabPag, 57);
  // One answer only, for the deletion itself.
  prompter.answer(ui::Button::Yes);
  dm->ActionPagDelExecute(0);
  // The query has no filter on TIPO, so payment 57, which also has number 12, would be listed here
  // had it survived.
  EXPECT_EQ(rows("select AUTOID, PAGATO, DATASCAD from CONTAB where NUMERO = '12' order by AUTOID"),
            (QStringList{"12|0|", "206|1|", "212|1|", "312|1|"}));
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO in (0, 102)"), "0");
  EXPECT_EQ(rows("select IDPAG, DATA_PAGATO from CLINICA where AUTOID = 501"), QStringList{"|"});
  // Looks for one call among those recorded, since the compensation made earlier may have left
  // others in the list.
  EXPECT_TRUE(cloud.calls.contains("AggiornaPag 57 1")) << cloud.calls.join(", ").toStdString();
}

TEST_F(MoneyFlows, ANewPaymentLinksItsChartRowsAndFeedsTheCloudAndThePaidInvoiceTheHealthService) {
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, VIEWID) values (12, 1, 501, '11', 1)");
  // Row 502 begins with a link to payment 9, which shows below what happens to a row that is
  // offered but not ticked.
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, IDPAG, VIEWID) values (12, 1, 502, '12', 9, 2)");
  // Needed for the chart rows to be offered: with 0 they are not, as the test on paying in full
  // shows.
  cfg("update IMP_CLINICA set IDLE_TIMER = 1");
  cfg("update IMP_CONTAB set SISTEMATS = 1, SISTEMATS_INVIO = 1");
  start();
  dm->IsAreaWeb = true;
  dialogs.memClin = std::make_shared<ds::MemDataSet>();
  dialogs.memClin->addField("AutoId", ds::FieldType::Integer);
  dialogs.memClin->addField("Includi", ds::FieldType::Boolean);
  dialogs.memClin->open();
  // Row 501 is ticked and 502 is not, so one payment exercises both outcomes.
  for (auto [id, in] : {std::pair{501, true}, std::pair{502, false}}) {
    dialogs.memClin->append();
    dialogs.memClin->fieldByName("AutoId").setAsInteger(id);
    dialogs.memClin->fieldByName("Includi").setAsBoolean(in);
    dialogs.memClin->post();
  }
  dialogs.edit = [](ds::DataSet& d) { d.fieldByName("IMPORTO").setAsCurrency(C("80")); };
  dm->Action("ActionPagNew")->trigger();
  // The file had no payment before, so the only row of TIPO 0 is the new one. Its number comes
  // from the generator and is read back rather than assumed.
  const QString id = one("select AUTOID from CONTAB where TIPO = 0");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  // The chart rows were offered for a payment without an invoice, recorded as 0. The value -1,
  // checked in another test, means they were not offered.
  EXPECT_EQ(dialogs.invoiceId, 0);
  // The ticked row takes the new payment's id and today's date. The unticked one loses its former
  // link 9 and reads 0, not null.
  EXPECT_EQ(rows("select AUTOID, IDPAG, DATA_PAGATO from CLINICA order by AUTOID"),
            (QStringList{"501|" + id + "|" + today() + "T00:00:00", "502|0|"}));
  EXPECT_TRUE(cloud.calls.contains("AggiornaPag " + id + " 0"));

  // A post by code marked -1000 is committed without follow-ups.
  cloud.calls.clear();
  dm->IBContabPag->setTag(-1000);
  dm->IBContabPag->edit();
  dm->IBContabPag->fieldByName("DESCRIZIONE").setAsString("x");
  dm->IBContabPag->post();
  // The tag stays on the dataset until reset, so later posts would also go without follow-ups.
  dm->IBContabPag->setTag(0);
  EXPECT_EQ(one("select DESCRIZIONE from CONTAB where AUTOID = " + id), "x");
  EXPECT_TRUE(cloud.calls.isEmpty());
  // A paid invoice not yet sent goes to the health-expense service.
  at(dm->IBContabFat, 5)->edit();
  dm->IBContabFat->fieldByName("PAGATO").setAsString("1");
  dm->IBContabFat->fieldByName("NO_TS").setAsString("0");
  dm->IBContabFat->post();
  // Compares the whole list, emptied before the marked post: paying the invoice makes this one
  // call and nothing else.
  EXPECT_EQ(cloud.calls, QStringList{"InserisciSpesaSincrono 5 I"});
}

// Invoice 40 has one of everything that hangs on an invoice, and is also the last number given, so
// its deletion reaches the chart, the counter and the disk in one go.
TEST_F(MoneyFlows, DeletingAnInvoiceTakesItsNumberLinksPaymentDueDatesAndScanInsideTheDocumentsFolder) {
  const QString docs = bin + "/Documenti";
  QDir().mkpath(docs + "/scan");
  // The invoice's scan, a neighbour in the same folder that must survive, and a file that no
  // deletion may reach.
  for (const QString& f : {docs + "/scan/ft40.pdf", docs + "/scan/other.pdf", tmp.file("outside.txt")}) {
    QFile w(f);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
  }
  // The scan text is the word "file", a space and a path relative to the documents folder, here
  // with a backslash that has to lead to scan/ft40.pdf.
  sql("update CONTAB set IMPORTO = 100, SCANDOC = 'file scan\\ft40.pdf' where AUTOID = 40");
  sql("update CONTAB set SCANDOC = 'file ../outside.txt' where AUTOID = 39");
  money(70, 0, "40", "100", moneytest::thisYear(3));
  for (int id : {81, 82, 83}) money(id, 2, "40", "33", moneytest::thisYear(4));
  money(84, 2, "40", "10", moneytest::thisYear(4), "H1");  // another heading's
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, IDFATT, DATA_FATT, VIEWID) values "
      "(12, 1, 503, '11', 40, '" + moneytest::thisYear(1) + "', 1)");
  start();
  at(dm->IBContabFat, 40);
  // The answers are used up in the order the questions come. The three due dates share one
  // question.
  for (int i = 0; i < 3; ++i) prompter.answer(ui::Button::Yes);  // the invoice, its payment, its due dates
  dm->Action("ActionFatDel")->trigger();
  // Due date 84 has the same number 40 but heading H1, so it is the only one of the six left.
  EXPECT_EQ(rows("select AUTOID from CONTAB where AUTOID in (40, 70, 81, 82, 83, 84)"), QStringList{"84"})
      << promptTexts();
  // The counter stood at 40, the number just deleted, so it steps back and 40 can be given again.
  EXPECT_EQ(counter("H2"), 39);  // the last number went back
  EXPECT_EQ(rows("select IDFATT, DATA_FATT from CLINICA"), QStringList{"|"});
  EXPECT_FALSE(QFile::exists(docs + "/scan/ft40.pdf"));
  EXPECT_TRUE(QFile::exists(docs + "/scan/other.pdf"));  // the folder stays with its other file

  // A scan text pointing out of the documents folder deletes nothing there.
  at(dm->IBContabFat, 39);
  // One answer is enough: invoice 39 has no payment and no due dates to ask about.
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionFatDel")->trigger();
  EXPECT_TRUE(rows("select AUTOID from CONTAB where AUTOID = 39").isEmpty());
  EXPECT_TRUE(QFile::exists(tmp.file("outside.txt")));
}

// Three ways to pay, each on its own invoice: 30 through the dialog, 31 at once, 32 in part.
// Invoice 31 also has two due dates of 50 that make up its 100.
TEST_F(MoneyFlows, PayingAnInvoiceInFullAutomaticallyAndInPart) {
  sql("update ANAGRAFICA set CASSA = 'C1'");  // the patient's cash desk: nothing to complete
  sql("update CONTAB set IMPORTO = 200 where AUTOID in (30, 32)");
  sql("update CONTAB set IMPORTO = 100 where AUTOID = 31");
  money(91, 2, "31", "50", moneytest::thisYear(5));
  money(92, 2, "31", "50", moneytest::thisYear(6), "H2", "CONTO", "'_RA_'");
  start();
  // "Paga Fattura" lowered to 150: paid, no balance date, the warning.
  at(dm->IBContabFat, 30);
  // 150 of the 200 due: the command still marks the invoice paid, but leaves the balance date
  // empty and says so.
  dialogs.edit = [](ds::DataSet& d) { d.fieldByName("IMPORTO").setAsCurrency(C("150")); };
  dm->Action("ActionPagaFattura")->trigger();
  EXPECT_EQ(rows("select PAGATO, DATASCAD from CONTAB where AUTOID = 30"), QStringList{"1|"});
  EXPECT_TRUE(shown("non è stata impostata la data del saldo")) << promptTexts();
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE, INTESTAZIONE from CONTAB where TIPO = 0 and NUMERO = '30'"),
            QStringList{"150|" + LoadLocalizedString(45045).arg("30") + "|H2"});
  EXPECT_EQ(dialogs.invoiceId, -1);  // IDLE_TIMER 0: the chart rows are not offered

  // "Pagamento automatico": both due dates go without a question, paid today.
  dialogs.edit = nullptr;
  // The number of prompts so far, compared again below to prove that the automatic payment asked
  // nothing.
  const int asked = prompter.texts().size();
  at(dm->IBContabFat, 31);
  dm->Action("ActionPagaFatturaImmediata")->trigger();
  EXPECT_EQ(rows("select PAGATO, INSCADENZA, DATASCAD from CONTAB where AUTOID = 31"),
            QStringList{"1|0|" + today() + "T00:00:00"});
  EXPECT_TRUE(rows("select AUTOID from CONTAB where TIPO = 2").isEmpty());
  EXPECT_EQ(prompter.texts().size(), asked);

  // A partial payment of 50 leaves the invoice unpaid.
  at(dm->IBContabFat, 32);
  dm->ActionPagaFatturaParziale(C("50"));
  // The invoices are inserted without PAGATO, so an untouched one holds null. Coalesce makes null
  // and '0' read the same.
  EXPECT_EQ(one("select coalesce(PAGATO, '0') from CONTAB where AUTOID = 32"), "0");
  EXPECT_EQ(one("select DESCRIZIONE from CONTAB where TIPO = 0 and NUMERO = '32'"), "Acconto ft 32");
}

// Invoices 30 and 31 differ only in the payment type. With the type required, the first can be
// stored straight away and the second has to pass through the dialog.
TEST_F(MoneyFlows, TheAutomaticPaymentTakesTheStampDutyAndPassesTheManualPaymentsChecks) {
  sql("update ANAGRAFICA set CASSA = 'C1'");
  cfg("update IMP_CONTAB set MOD_PAG_NEED = '1'");  // a payment type is required
  sql("update CONTAB set IMPORTO = 120, IMPORTO_TASSE = 2 where AUTOID in (30, 31)");
  sql("update CONTAB set TIPOPAG = 'BO' where AUTOID = 30");
  start();
  // The payments stored for an invoice number. An empty list means that none was stored.
  auto payment = [&](const char* numero) {
    return rows(QString("select IMPORTO, IMPORTO_TASSE, CASSA_BANCA, TIPOPAG from CONTAB where TIPO = 0 and NUMERO = '%1'")
                    .arg(numero));
  };
  // Complete: stored at once, the stamp duty with the amount (122.00 in all).
  at(dm->IBContabFat, 30);
  dm->Action("ActionPagaFatturaImmediata")->trigger();
  EXPECT_TRUE(dialogs.opened.isEmpty()) << dialogs.opened.join(", ").toStdString();
  // Amount and stamp duty stay in separate columns, 120 and 2. The cash desk comes from the
  // patient and the payment type from the invoice.
  EXPECT_EQ(payment("30"), QStringList{"120|2|C1|BO"});
  EXPECT_EQ(one("select PAGATO from CONTAB where AUTOID = 30"), "1");
  // No payment type: completed in the payment dialog, never stored without one.
  at(dm->IBContabFat, 31);
  dialogs.ok = false;
  dm->Action("ActionPagaFatturaImmediata")->trigger();
  EXPECT_EQ(dialogs.opened, QStringList{"TRegPagDlg"});
  EXPECT_TRUE(shown("Pagamento da completare: Inserire la modalità di pagamento")) << promptTexts();
  EXPECT_TRUE(payment("31").isEmpty());
  EXPECT_EQ(one("select coalesce(PAGATO, '0') from CONTAB where AUTOID = 31"), "0");
  dialogs.ok = true;
  dialogs.edit = [](ds::DataSet& d) { d.fieldByName("TIPOPAG").setAsString("BO"); };
  at(dm->IBContabFat, 31);
  dm->Action("ActionPagaFatturaImmediata")->trigger();
  EXPECT_EQ(payment("31"), QStringList{"120|2|C1|BO"});
  EXPECT_EQ(one("select PAGATO from CONTAB where AUTOID = 31"), "1");
}

// The payment may already be posted when the split fails or the user cancels. Counting the rows of
// CONTAB before and after shows whether it was taken back.
TEST_F(MoneyFlows, PayInvoiceLeavesNoPaymentWhenItsSplitFailsOrItsDialogIsCancelled) {
  sql("update ANAGRAFICA set CASSA = 'C1'");
  sql("update CONTAB set IMPORTO = 100 where AUTOID = 30");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, CONTO) "
      "values (12, 1, 30, 1, 'Otturazione', 100, 'RC')");
  start();
  const int before = contabRows();
  // The split stores the payment first, then fails: the payment goes too.
  dialogs.split = [](ds::DataSet& p) {
    // Posting before the throw is the point: a failure before the post would leave nothing to
    // undo.
    p.post();
    throw lm::Error("Suddivisione non riuscita");
  };
  at(dm->IBContabFat, 30);
  dm->Action("ActionPagaFattura")->trigger();
  EXPECT_EQ(contabRows(), before);
  // The failure comes before the payment dialog, which must not open on a payment that is gone.
  EXPECT_TRUE(dialogs.opened.isEmpty());
  EXPECT_EQ(one("select coalesce(PAGATO, '0') from CONTAB where AUTOID = 30"), "0");
  // The split stores it, the user cancels the dialog: nothing stays either.
  dialogs.split = [](ds::DataSet& p) { p.post(); };
  dialogs.ok = false;
  at(dm->IBContabFat, 30);
  dm->Action("ActionPagaFattura")->trigger();
  EXPECT_EQ(dialogs.opened, QStringList{"TRegPagDlg"});
  EXPECT_EQ(contabRows(), before);
  // The generator starts at 100, so ids of new rows lie above it, while the invoice's own detail
  // row has AUTOID 30. Only details of the cancelled payment would be counted.
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT where AUTOID > 100"), "0");
  // Accepted: stored, and the invoice paid.
  dialogs.ok = true;
  at(dm->IBContabFat, 30);
  dm->Action("ActionPagaFattura")->trigger();
  // The split still posts the payment and the dialog then accepts it: one new row, not two.
  EXPECT_EQ(contabRows(), before + 1);
  EXPECT_EQ(one("select PAGATO from CONTAB where AUTOID = 30"), "1");
}

TEST_F(MoneyFlows, ThePaymentAndDueDateDialogsSeeTheirOwnKindOfAccounts) {
  cfg("insert into CONTI (SIGLA, TIPO, DESCRIZIONE) values ('RV', 'R', 'Ricavi')");
  cfg("insert into CONTI (SIGLA, TIPO, DESCRIZIONE) values ('CS', 'C', 'Costi')");
  start();
  QStringList seen;
  // Runs while a dialog is open and notes which kinds of account the shared IBConti dataset shows
  // at that moment, for instance "R", or "C+R" if both were visible.
  auto kinds = [&](ds::DataSet&) {
    QStringList k;
    // fetchedCount covers only the rows already read, so the whole result is read first.
    dm->IBConti->fetchAll();
    const int c = dm->IBConti->fieldByName("TIPO").index();
    for (int i = 0; i < dm->IBConti->fetchedCount(); ++i) k << dm->IBConti->valueAt(i, c).toString().trimmed();
    k.removeDuplicates();
    seen << k.join("+");
  };
  dialogs.edit = kinds;
  dm->SelezionaConti(1);  // the settings page showed the costs last
  dm->Action("ActionPagNew")->trigger();
  // Set back to the costs, because the payment dialog has just switched the list and the due-date
  // dialog would otherwise find the right kind by chance.
  dm->SelezionaConti(1);
  dm->Action("ActionScadNew")->trigger();
  EXPECT_EQ(seen, (QStringList{"R", "R"})) << dialogs.opened.join(", ").toStdString();
}

// Loading brings the stored totals of the folder up to date, which may post the folder row. Once
// they agree, a further load must neither post nor call the cloud, in this run or after a restart.
TEST_F(MoneyFlows, LoadingAPatientAgainPostsNothingAndQueuesNothing) {
  sql("update CARTELLE set ID_WEB = 'w1'");
  sql("update CONTAB set IMPORTO = 100, PAGATO = '1' where AUTOID = 12");
  money(901, 0, "12", "100", moneytest::thisYear(3), "H2", "CASSA_BANCA", "'C1'");
  start();
  dm->IsAreaWeb = true;
  dm->CaricaPaziente(12);  // the first load may bring the stored totals up to date
  cloud.calls.clear();
  int posts = 0;
  // The module's own handler is kept and still called after counting, so its follow-ups run as
  // usual and any cloud calls they make are recorded.
  auto after = dm->IBCart->afterPost;
  dm->IBCart->afterPost = [&](ds::DataSet& d) {
    ++posts;
    if (after) after(d);
  };
  dm->CaricaPaziente(12);
  dm->CaricaPaziente(12);
  EXPECT_EQ(posts, 0);
  EXPECT_TRUE(cloud.calls.isEmpty()) << cloud.calls.join(", ").toStdString();
  // The program started again: its first load finds the totals as stored.
  frame.reset();
  dm.reset();
  // Built by hand because start() would load the patient before the counting handler is attached,
  // and the first load is the one to be checked.
  dm = std::make_unique<TDMClt>();
  frame = std::make_unique<dmtest::TestFrame>(*dm);
  waitForStartup(*dm);
  dm->SetCurIdFile(0);
  dm->IsAreaWeb = true;
  posts = 0;
  // The new module has a handler of its own. The variable is reused by reference, which is
  // possible because the first module and its lambda are gone.
  after = dm->IBCart->afterPost;
  dm->IBCart->afterPost = [&](ds::DataSet& d) {
    ++posts;
    if (after) after(d);
  };
  dm->CaricaPaziente(12);
  dm->CaricaPaziente(12);
  EXPECT_EQ(posts, 0);
  // The list was not emptied after the restart, so calls made while closing and starting the
  // module would show here too.
  EXPECT_TRUE(cloud.calls.isEmpty()) << cloud.calls.join(", ").toStdString();
}

// Invoices 20 and 21 have the same amounts and due dates, and differ only in the year of the
// earlier payment. Paying the last due date adds 50: 50 + 50 settles invoice 20, whereas 21 has
// only 50 of its 100.
TEST_F(MoneyFlows, InstalmentsSettleTheirInvoiceOnlyWithPaymentsOfItsYear) {
  sql("update CONTAB set IMPORTO = 100 where AUTOID in (20, 21)");
  for (int n : {20, 21}) {
    // Due dates 201 and 211 are already paid, 202 and 212 still open, at 50 apiece.
    money(n * 10 + 1, 2, QString::number(n), "50", moneytest::thisYear(5), "H2", "PAGATO", "'1'");
    money(n * 10 + 2, 2, QString::number(n), "50", moneytest::thisYear(6));
  }
  money(203, 0, "20", "50", moneytest::thisYear(5));
  money(213, 0, "21", "50", lastYear(5));  // before the invoice's year: does not count
  start();
  for (int n : {20, 21}) {
    at(dm->IBContabScad, n * 10 + 2);
    prompter.answer(ui::Button::No);  // keep the paid due date
    dm->Action("ActionPagaScadenza")->trigger();
  }
  EXPECT_EQ(rows("select AUTOID, coalesce(PAGATO, '0'), DATASCAD from CONTAB where AUTOID in (20, 21) order by AUTOID"),
            (QStringList{"20|1|" + today() + "T00:00:00", "21|0|"}))
      << promptTexts();
  // Both open due dates are marked paid, including the one whose invoice stays unpaid.
  EXPECT_EQ(rows("select PAGATO from CONTAB where AUTOID in (202, 212)"), (QStringList{"1", "1"}));
}

TEST_F(MoneyFlows, PartialDueDatesOfABodyAndAPlannedSeriesCancelled) {
  cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE, RA, BOLLO_CONV) values ('EN', 'ENTE', 1, '1')");
  cfg("update IMP_CONTAB set RA = 20");
  // The 300 is made of 250 for the body and 50 for the patient. The two calls below ask for these
  // parts separately.
  sql("update CONTAB set IMPORTO = 300, IMPORTOCONV = 250, IMPORTO_TASSE = 2, CONVENZIONATO = 'ENTE' where AUTOID = 22");
  money(95, 2, "", "10", moneytest::thisYear(6));
  start();
  at(dm->IBContabFat, 22);
  dm->ActionScadenzaParziale(true, C("250"));
  dm->ActionScadenzaParziale(false, C("50"));
  // The body's part carries the withholding, 20 per cent of 250 as -50, as well as the stamp duty
  // and the account. The patient's part has none of these, hence the empty fields.
  EXPECT_EQ(rows("select IMPORTO, IMPORTORA, IMPORTO_TASSE, CONTO, DESCRIZIONE from CONTAB where TIPO = 2 and NUMERO = '22' "
                 "order by IMPORTO desc"),
            (QStringList{"250|-50|2|REnte|ft n. 22 Ente ENTE",
                         "50|||" "|ft n. 22 del " + QDate(QDate::currentDate().year(), 1, 1).toString("dd/MM/yyyy")}));
  EXPECT_EQ(one("select INSCADENZA from CONTAB where AUTOID = 22"), "1");
  // The account written in the body's due date is also present in the configuration, among those
  // of kind R.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select TIPO from CONTI where SIGLA = 'REnte'").toString(), "R");

  // A planned series stored with Cancel: the folder's due dates stay as they were.
  ds::MemDataSet plan;
  plan.addField("DATA", ds::FieldType::Date);
  plan.addField("IMPORTO", ds::FieldType::Currency);
  plan.open();
  plan.append();
  plan.fieldByName("IMPORTO").setAsCurrency(C("5"));
  plan.post();
  const int before = contabRows();
  // Cancel must leave due date 95 in place and add nothing from the plan, so the row count stays
  // the same.
  prompter.answer(ui::Button::Cancel);
  dm->MemorizzaScadenze(plan, true);
  EXPECT_EQ(contabRows(), before);
  EXPECT_NE(one("select CLIN_SCAD from CARTELLE"), "1");
}

// The deposit holds 80. Taking payment 100 from it stops at -80 and empties it; moving payment -30
// onto it then adds 30.
TEST_F(MoneyFlows, PaymentsMovedOntoTheDepositNeverTakeMoreThanItHolds) {
  money(60, 12, "", "80", moneytest::thisYear(1));
  money(61, 0, "", "100", moneytest::thisYear(2));
  money(62, 0, "", "-30", moneytest::thisYear(3));
  start();
  at(dm->IBContabPag, 61);
  dm->Action("ActionContabDepositoScala")->trigger();
  at(dm->IBContabPag, 62);
  dm->Action("ActionContabDeposito")->trigger();
  // Row 60, the deposit inserted by the test, is left out so that only the two movements made by
  // the commands are compared.
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE from CONTAB where TIPO = 12 and AUTOID <> 60 order by IMPORTO"),
            (QStringList{"-80|Deposito - Detrai", "30|Deposito"}))
      << promptTexts();
}

// The finished row is not rewritten. A negative copy cancels it for AA and a positive one gives it
// to BB, so AA nets to 0 and BB has 100, or 90 discounted.
TEST_F(MoneyFlows, ChangingTheOperatorOfARowDoneLastMonthReversesItBetweenOperators) {
  const QDate lastMonth = QDate::currentDate().addMonths(-1);
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, DOTTORE, FATTO, DATAFATTO, PREZZO, PREZZOSC, "
      "VIEWID) values (12, 1, 501, '11', 'AA', '1', '" + lastMonth.toString(Qt::ISODate) + "', 100, 90, 1)");
  start();
  at(dm->IBClin, 501);
  dialogs.edit = [](ds::DataSet& d) { d.fieldByName("DOTTORE").setAsString("BB"); };
  dm->Action("ActionStornoOp")->trigger();
  EXPECT_TRUE(dialogs.stornoShown);
  EXPECT_FALSE(dialogs.stornoLocked);
  // The original has no PROGRESSIVO and sorts first as 0. The two new rows carry its id 501 there,
  // and the price puts the reversal before the new charge.
  EXPECT_EQ(rows("select DOTTORE, PREZZO, PREZZOSC, STATO, PROGRESSIVO from CLINICA order by coalesce(PROGRESSIVO, 0), PREZZO"),
            (QStringList{"AA|100|90||", "AA|-100|-90|4|501", "BB|100|90|4|501"}))
      << promptTexts();
}

// Each refused command says its own message (or nothing where the command would be
// disabled) and stores nothing.
TEST_F(MoneyFlows, RefusedCommandsStoreNothing) {
  // Dated last year, so that the refusal to change past movements applies to it.
  money(57, 0, "", "100", lastYear(2));
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, DOTTORE, VIEWID) values (12, 1, 501, '11', 'AA', 1)");
  start();
  // One refusal: set brings about the state, run gives the command, reset takes the state back so
  // that the next case starts without it.
  struct Case {
    const char* name;
    std::function<void()> set, run, reset;
    QString message;  // empty: refused in silence
  };
  TDMClt& d = *dm;
  // Returns a function that grants the restriction later, when the case runs, not while the table
  // is being built.
  auto right = [&d](TOpState r) {
    return [&d, r] {
      d.RecOpState().FOPAv = true;
      d.RecOpState().State.include(r);
    };
  };
  // Empties the whole set of restrictions, so it can undo whichever one a case included.
  auto noRight = [&d] {
    d.RecOpState().FOPAv = false;
    d.RecOpState().State = {};
  };
  auto merged = [&d] { d.IsUnione = true; };
  auto unmerged = [&d] { d.IsUnione = false; };
  auto readOnly = [&d] { d.SetReadOnly(true); };
  auto writable = [&d] { d.SetReadOnly(false); };
  auto none = [] {};
  auto onPayment = [this, &d] { at(d.IBContabPag, 57); };
  const std::vector<Case> cases = {
      {"merged payment", merged, [&d] { d.ActionPagNewExecute(); }, unmerged,
       "Uscire dalla modalità unione cartelle per emettere un nuovo pagameto"},
      {"merged invoice", merged, [&d] { d.ActionFatNewExecute(); }, unmerged,
       "Uscire dalla modalità unione cartelle per emettere una nuova fattura"},
      {"merged due date", merged, [&d] { d.ActionScadNewExecute(); }, unmerged,
       "Uscire dalla modalità unione cartelle per emettere una nuova scadenza"},
      {"read-only payment", readOnly, [&d] { d.ActionPagNewExecute(); }, writable, LoadLocalizedString(45044)},
      {"read-only invoice", readOnly, [&d] { d.ActionFatNewExecute(); }, writable, LoadLocalizedString(45015)},
      {"read-only delete", readOnly, [&] { onPayment(); d.ActionPagDelExecute(); }, writable, LoadLocalizedString(45015)},
      {"noCanc command", right(TOpState::noCanc), [&] { onPayment(); d.ActionPagDelExecute(); }, noRight, {}},
      {"noCanc row", right(TOpState::noCanc), [&] { onPayment(); d.IBContabPag->remove(); }, noRight,
       "Cancellazioni non consentite"},
      {"noModCont", right(TOpState::noModCont), [&] { onPayment(); d.ActionPagModExecute(); }, noRight, {}},
      {"noContOld", right(TOpState::noContOld), [&] { onPayment(); d.ActionPagModExecute(); }, noRight,
       "Modifiche non consentite per movimenti contabili passati"},
      {"noPagScad", right(TOpState::noPagScad), [&d] { d.ActionPagNewExecute(); }, noRight, {}},
      {"same operator", none, [&d] { d.IBClin->first(); d.ActionStornoOpExecute(); }, none, "Selezionare un operatore diverso"},
  };
  // Taken once, before the first case. Every case is compared with this same state, so a change
  // cannot slip through from one case to the next.
  const QStringList before = rows("select AUTOID, TIPO, IMPORTO, PARENTELA from CONTAB order by AUTOID");
  const QStringList chart = rows("select AUTOID, DOTTORE from CLINICA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.opened.clear();
    const int shownBefore = prompter.texts().size();
    c.set();
    // An Abort ends the command silently, while another exception becomes a message, so both ways
    // of refusing are checked through the prompter's texts.
    try {
      c.run();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::showMessage(QString::fromUtf8(e.what()));  // as the command binding shows it
    }
    // Outside the try block, so the state is also taken back when the command threw.
    c.reset();
    const QStringList said = prompter.texts().mid(shownBefore);
    if (c.message.isEmpty()) EXPECT_TRUE(said.isEmpty()) << said.join("|").toStdString();
    else EXPECT_EQ(said.value(0), c.message);
    // The same-operator case is refused only once its dialog has been shown, so it alone may open
    // one.
    if (QString(c.name) != "same operator") EXPECT_TRUE(dialogs.opened.isEmpty()) << dialogs.opened.join(",").toStdString();
    EXPECT_EQ(rows("select AUTOID, TIPO, IMPORTO, PARENTELA from CONTAB order by AUTOID"), before);
    EXPECT_EQ(rows("select AUTOID, DOTTORE from CLINICA"), chart);
    // A refusal must not leave the payment dataset in edit mode, where a later post could store
    // the change.
    EXPECT_FALSE(dm->IBContabPag->isEditing());
  }
}

}  // namespace

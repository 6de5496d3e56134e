// The totals stored on the folder row, recomputed from the chart rows, the money
// records and the deposits of a loaded patient; the deposit commands, the
// withholding-tax due date and the print options of a template.
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "AnagrafForn.h"
#include "DMDialogs.h"
#include "FolderFixture.h"
#include "DepositoDati.h"
#include "FbDatabase.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace {

using dmtest::whenShown;

Currency C(const char* text) { return Currency::fromString(QString::fromLatin1(text)); }

// Patient 12 with folder 1 (quote dated 2024-03-01, 10 % discount) and folder 2
// (no rows). CARTELLE updates are counted in UPD_LOG, so a test can tell that an
// unchanged folder was not written.
QString totalsFile() {
  static const QString file = [] {
    const QString f = pattest::newFile();
    auto d = pattest::open(f);
    pattest::execCommitted(d.get(), "create table UPD_LOG (N integer)");
    pattest::execCommitted(d.get(),
                           "create trigger CART_UPD_LOG for CARTELLE after update as begin insert into UPD_LOG values (1); end");
    for (const char* sql : {
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, SCONTO, "
             "DATA_PREVENTIVO, MOD_SCONTO) values (12, 1, 1, '0', 1, '2024-01-01', 10, '2024-03-01', '0')",
             // before the quote date: left out
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID) "
             "values (12, 1, 1, '11', 500, 450, '1', 0, '2024-02-01', 1)",
             // undated: left out
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, VIEWID) "
             "values (12, 1, 2, '12', 500, 450, '0', 0, 2)",
             // quote rows: one done, one to do by the convention itself, one with a convention price
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID, "
             "CONVENZIONE, PREZZO_CONV) values (12, 1, 3, '13', 100, 90, '1', 0, '2024-03-05', 3, '0', 60)",
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID, "
             "CONVENZIONE) values (12, 1, 4, '14', 200, 180, '0', null, '2024-03-05', 4, '1')",
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID, "
             "CONVENZIONE, PREZZO_CONV) values (12, 1, 5, '15', 50.05, 45.05, '0', 0, '2024-03-06', 5, '0', 0)",
             // excluded (done: counts in the done convention value only), not accepted
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID, "
             "CONVENZIONE, PREZZO_CONV) values (12, 1, 6, '16', 70, 63, '1', 1, '2024-03-06', 6, '0', 7)",
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID) "
             "values (12, 1, 7, '17', 30, 27, '0', 2, '2024-03-06', 7)",
             "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, FATTO, STATO, DATA, VIEWID) "
             "values (12, 1, 8, '18', 40, 36, '0', 4, '2024-03-06', 8)",
             // payments: one before the quote date, a stamp-duty compensation (102), two counting
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 1, 1, 0, '2024-02-01', 1000)",
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 1, 2, 102, '2024-03-10', 2)",
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_ARROT, CONTO) values "
             "(12, 1, 3, 0, '2024-03-10', 50, 0.40, 'REnte')",
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTOIVA, CONIVA) values "
             "(12, 1, 4, 0, '2024-03-12', 20, 4.40, '2')",
             // invoices: a pro-forma (6) counts nowhere
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_ARROT, IMPORTOCONV) values "
             "(12, 1, 5, 1, '2024-03-10', 80, 0.30, 25)",
             "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 1, 6, 6, '2024-03-11', 999)",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
             "DEPOSITO_IMPORTO, DEPOSITO_DATA) values (12, 2, 4, '0', 2, '2024-01-01', 150, '2024-04-02')"})
      pattest::exec(d.get(), sql);
    db::setGenerator(d.get(), d->defaultTransaction(), "COD_CONTAB_GEN", 100);
    d->defaultTransaction()->commit();
    return f;
  }();
  return file;
}

class DMTotals : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return totalsFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    RegisterBillingDialogs();
  }
  int folderWrites() { return rows("select count(*) from UPD_LOG").value(0).toInt(); }
  Currency folder(const char* column, int number = 1) {
    auto d = pattest::open(file);
    QVariant v;
    pattest::run(d.get(), QString("select %1 from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = %2").arg(column).arg(number),
                 [&](db::Query& q) {
                   if (q.next()) v = q.variant(0);
                 });
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
  }
  void load(int folderNumber) { FolderTest::load(folderNumber, folderNumber == 1 ? 1 : 4); }
};

TEST_F(DMTotals, ChartAndMoneyTotalsFollowTheRowsFromTheQuoteDateOn) {
  start();
  load(1);
  // Quote rows from 2024-03-01: 100 (done) + 200 + 50.05; discounted 90 + 180 + 45.05.
  EXPECT_EQ(folder("PREVENTIVO"), C("350.05"));
  EXPECT_EQ(folder("PREVTOTSCONT"), C("315.05"));
  EXPECT_EQ(folder("CUREFATTE"), C("100"));
  EXPECT_EQ(folder("CUREMATURATE"), C("90"));
  EXPECT_EQ(folder("PREVCONV"), C("260"));  // 60 by price + 200 by the convention itself
  EXPECT_EQ(folder("IMP_ESCLUSE"), C("99"));  // 63 + 36
  EXPECT_EQ(folder("IMP_NONACCETTATE"), C("27"));
  EXPECT_EQ(dm->ps.prestfatteconv, C("67"));  // done rows whatever their state: 60 + 7
  EXPECT_EQ(dm->ps.lastViewId, 8);
  // Payments: 50 - 0.40 + 20 + 4.40 (VAT apart); invoices 80 - 0.30 (the pro-forma left out).
  EXPECT_EQ(folder("ACCONTI"), C("74"));
  EXPECT_EQ(folder("FATTURATO"), C("79.70"));
  EXPECT_EQ(dm->ps.pagatoconv, C("49.60"));
  EXPECT_EQ(dm->ps.fattconv, C("25"));
  EXPECT_EQ(dm->ps.impArrot, C("0.30"));
  EXPECT_EQ(rows("select DATA_ACCONTO from CARTELLE where NUMERO_CARTELLA = 1").value(0).left(10), "2024-03-12");
  EXPECT_EQ(folder("SALDOPARZIALE"), C("16"));  // matured 90 - paid 74

  // An unchanged folder loaded again writes nothing.
  dm->ActionChiudiAnExecute();
  const int writes = folderWrites();
  dm->CaricaPaziente(12);
  EXPECT_EQ(folderWrites(), writes);

  // Excluding the done row: the matured amount and the balance follow.
  dm->IBClin->locate("AUTOID", 3);
  dm->IBClin->setTag(-100);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("STATO").setAsInteger(1);
  dm->IBClin->post();
  dm->IBClin->setTag(0);
  dm->IBClin->transaction()->commitRetaining();
  dm->RicalcoloTotali();
  EXPECT_EQ(folder("PREVENTIVO"), C("250.05"));
  EXPECT_EQ(folder("CUREMATURATE"), C("0"));
  EXPECT_EQ(folder("IMP_ESCLUSE"), C("189"));
  EXPECT_EQ(folder("SALDOPARZIALE"), C("-74"));
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 3);  // the row stays current
}

TEST_F(DMTotals, ModeOneCapsTheMaturedAmountAndAnInstalmentPlanGivesTheBalance) {
  sql("update CARTELLE set MOD_SCONTO = '1', DATA_PREVENTIVO = null where NUMERO_CARTELLA = 1");
  start();
  load(1);
  // Every quote row now: list 1350.05 (done 600), discounted 1215.05; matured = min(1215.05, 600).
  EXPECT_EQ(folder("PREVENTIVO"), C("1350.05"));
  EXPECT_EQ(folder("CUREMATURATE"), C("600"));
  dm->ActionChiudiAnExecute();

  // Following its plan: balance from the due dates (200 due, 1074 paid of kind 0).
  sql("update CARTELLE set CLIN_SCAD = '1' where NUMERO_CARTELLA = 1");
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 1, 50, 2, '2024-01-01', 2000)");
  dm->CaricaPaziente(12);
  EXPECT_EQ(folder("SALDOPARZIALE"), C("2000") - C("1070"));
  EXPECT_EQ(folder("CUREMATURATE"), C("930"));
}

TEST_F(DMTotals, AReadOnlyFolderKeepsItsStoredTotals) {
  // Every folder closed: the first in display order is shown, read-only.
  sql("update CARTELLE set DISATTIVA = '1'");
  sql("update CARTELLE set PREVENTIVO = 1, ACCONTI = 2 where NUMERO_CARTELLA = 1");
  start();
  const int writes = folderWrites();
  load(1);
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_EQ(folderWrites(), writes);
  EXPECT_EQ(folder("PREVENTIVO"), C("1"));
  EXPECT_EQ(folder("ACCONTI"), C("2"));
  EXPECT_EQ(dm->ps.Preventivo, C("1"));  // the summary shows what is stored
}

TEST_F(DMTotals, RowsWithoutViewNumbersGetThemInOrder) {
  sql("update CLINICA set VIEWID = null");
  start();
  load(1);
  EXPECT_EQ(rows("select VIEWID from CLINICA where NUMERO_CARTELLA = 1 order by DENTE, AUTOID"),
            (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(dm->ps.lastViewId, 8);
}

TEST_F(DMTotals, SupplierFolderKeepsPaidInvoicedAndTheirDifference) {
  sql("update ANAGRAFICA set CLI_FOR = 1 where CODICE_CLIENTE = 12");
  sql("update CONTAB set TIPO = 8 where TIPO = 0");
  sql("update CONTAB set TIPO = 7 where TIPO = 1");
  sql("update CONTAB set IMPORTORA = -10 where AUTOID = 5");
  start();
  dm->IsContabForn = true;
  dm->IBContabPag->setParam("TipoDoc", 8);
  dm->IBContabFat->setParam("TipoDoc", 7);
  dm->CaricaPaziente(12);
  // paid: 50 - 0.40 + 20 + 4.40 (taxes kept in supplier mode); invoiced: 80 - 0.30 - 10.
  EXPECT_EQ(folder("ACCONTI"), C("74"));
  EXPECT_EQ(folder("FATTURATO"), C("69.70"));
  EXPECT_EQ(folder("SALDOPARZIALE"), C("-4.30"));
  EXPECT_EQ(folder("PREVTOTSCONT"), C("74"));
  EXPECT_EQ(folder("PREVCONV"), C("69.70"));
  EXPECT_EQ(folder("PREVENTIVO"), C("-4.30"));
}

TEST_F(DMTotals, ALegacyDepositBecomesARowAndTheLastOneDeletedClearsTheBalance) {
  start();
  load(2);
  EXPECT_EQ(rows("select TIPO, IMPORTO, DATA, DESCRIZIONE from CONTAB where NUMERO_CARTELLA = 2"),
            QStringList{"12|150|2024-04-02T00:00:00|"});
  dm->ActionChiudiAnExecute();
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 2, 60, 12, '2024-05-03', -30)");
  load(2);
  EXPECT_EQ(folder("DEPOSITO_IMPORTO", 2), C("120"));
  EXPECT_EQ(rows("select DEPOSITO_DATA from CARTELLE where NUMERO_CARTELLA = 2").value(0).left(10), "2024-05-03");

  // Deleting: refused in silence under noCanc, asked otherwise; the last one clears the balance.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noCanc);
  dm->Action("ActionDepDel")->trigger();
  EXPECT_EQ(dm->IBContabDep->recordCount(), 2);
  dm->RecOpState().State.exclude(TOpState::noCanc);
  prompter.answer(ui::Button::No);
  dm->Action("ActionDepDel")->trigger();
  EXPECT_EQ(dm->IBContabDep->recordCount(), 2);
  ASSERT_TRUE(dm->IBContabDep->locate("AUTOID", 60));
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionDepDel")->trigger();
  EXPECT_EQ(folder("DEPOSITO_IMPORTO", 2), C("150"));
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionDepDel")->trigger();
  EXPECT_TRUE(rows("select AUTOID from CONTAB where NUMERO_CARTELLA = 2").isEmpty());
  EXPECT_EQ(folder("DEPOSITO_IMPORTO", 2), C("0"));
  dm->ActionChiudiAnExecute();
  load(2);  // and it stays gone
  EXPECT_TRUE(rows("select AUTOID from CONTAB where NUMERO_CARTELLA = 2").isEmpty());
}

TEST_F(DMTotals, NewDepositThroughItsDialogAndTheRefusals) {
  start();
  load(2);
  whenShown<TDepositoDatiDlg>([](TDepositoDatiDlg& d) {
    EXPECT_EQ(d.DBEditDescrizione->text(), "Deposito");
    EXPECT_EQ(d.cxDBCurrencyEditImporto->text(), "0,00");
    d.cxDBCurrencyEditImporto->setText("12,345");  // not cents: told, the dialog stays
    d.BtnOk->click();
    EXPECT_TRUE(d.isVisible());
    d.cxDBCurrencyEditImporto->setText("50,25");
    d.cxDBDateEditData->setDate(QDate::currentDate());
    d.BtnOk->click();
  });
  dm->Action("ActionDepNew")->trigger();
  EXPECT_TRUE(shown("Importo non valido"));
  EXPECT_EQ(folder("DEPOSITO_IMPORTO", 2), C("200.25"));
  EXPECT_EQ(rows("select AUTOID, TIPO, DESCRIZIONE, IMPORTO from CONTAB where NUMERO_CARTELLA = 2 and DATA = 'TODAY'"),
            QStringList{"102|12|Deposito|50.25"});

  // A cancelled new deposit leaves nothing.
  whenShown<TDepositoDatiDlg>([](TDepositoDatiDlg& d) { d.BtnCancel->click(); });
  dm->Action("ActionDepNew")->trigger();
  EXPECT_EQ(rows("select count(*) from CONTAB where NUMERO_CARTELLA = 2").value(0), "2");
  EXPECT_FALSE(dm->IBContabDep->isEditing());

  // A past deposit under noContOld cannot be changed.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noContOld);
  dm->IBContabDep->locate("DATA", QDate(2024, 4, 2));
  dm->Action("ActionDepMod")->trigger();
  EXPECT_TRUE(shown("Modifiche non consentite per movimenti contabili passati"));

  // From a credit note: the amount given.
  dm->RecOpState().FOPAv = false;
  whenShown<TDepositoDatiDlg>([](TDepositoDatiDlg& d) {
    EXPECT_EQ(d.cxDBCurrencyEditImporto->text(), "30,00");
    EXPECT_EQ(d.impPag, Currency::fromInt(30));
    d.BtnOk->click();
  });
  dm->ActionDepositoDaNotaCredito(Currency::fromInt(30));
  EXPECT_EQ(folder("DEPOSITO_IMPORTO", 2), C("230.25"));

  // A read-only folder: no new deposit, no deletion (45015).
  dm->SetReadOnly(true);
  dm->Action("ActionDepNew")->trigger();
  dm->Action("ActionDepDel")->trigger();
  EXPECT_TRUE(shown(LoadLocalizedString(45015)));
  EXPECT_EQ(rows("select count(*) from CONTAB where NUMERO_CARTELLA = 2").value(0), "3");
}

TEST_F(DMTotals, WithholdingTaxDueDateOfASupplierPayment) {
  struct Case { QDate paid; QDate due; };
  const Case cases[] = {{QDate(2024, 1, 20), QDate(2024, 2, 15)},   // a Thursday
                        {QDate(2024, 8, 31), QDate(2024, 9, 16)},   // the 15th a Sunday
                        {QDate(2025, 2, 1), QDate(2025, 3, 17)},    // the 15th a Saturday
                        {QDate(2024, 12, 5), QDate(2025, 1, 15)}};  // over the year's end
  for (const Case& k : cases) EXPECT_EQ(TDMClt::ScadenzaRA(k.paid), k.due) << k.paid.toString().toStdString();

  sql("update ANAGRAFICA set CLI_FOR = 1 where CODICE_CLIENTE = 12");
  sql("update CONTAB set TIPO = 8, IMPORTORA = -12.5, NUMERO = null, INTESTAZIONE = 'AB' where AUTOID = 4");
  start();
  dm->IsContabForn = true;
  dm->IBContabPag->setParam("TipoDoc", 8);
  dm->CaricaPaziente(12);
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 4));
  prompter.answer(ui::Button::No);
  dm->RegistraScadenzaRA();
  EXPECT_TRUE(rows("select AUTOID from CONTAB where TIPO = 2").isEmpty());
  prompter.answer(ui::Button::Yes);
  dm->RegistraScadenzaRA();
  EXPECT_EQ(rows("select DESCRIZIONE || '#', IMPORTO, INTESTAZIONE, CONTO, DATA from CONTAB where TIPO = 2"),
            QStringList{"Versamento R.A #|12.5|AB|_RA_|2024-04-15T00:00:00"});
}

TEST_F(DMTotals, PrintOptionsOfTheChosenTemplate) {
  cfg("insert into STAMPE (ID, TIPO, NOME_REPORT, SAVEPDF, NO_TRACE) values (900, 'Prova', 'Prova', '1', '1')");
  cfg("update IMP_CLINICA set NO_GEN_DOC = '1'");
  start();
  dm->IBStampe->open();
  ASSERT_TRUE(dm->IBStampe->locate("ID", 900));
  dm->savePdfReport = 1;
  dm->no_tracedoc = 1;
  dm->CanReadImpoStampePdf();
  // This workstation may not store PDFs: store-as-PDF impossible, no trace flag not read.
  EXPECT_EQ(dm->savePdfReport, -1);
  EXPECT_EQ(dm->no_tracedoc, 0);
  EXPECT_EQ(dm->Action("ActionMemorizzaPdf")->property("Tag").toInt(), -1);
  cfg("update IMP_CLINICA set NO_GEN_DOC = '0'");
  dm->IBIMP_CLIN->refresh();
  dm->CanReadImpoStampePdf();
  EXPECT_EQ(dm->savePdfReport, 1);
  EXPECT_EQ(dm->no_tracedoc, 1);
  // With the templates closed the flags fall back, never keep a stale value.
  dm->IBStampe->close();
  dm->CanReadImpoStampePdf();
  EXPECT_EQ(dm->savePdfReport, -1);
  EXPECT_EQ(dm->no_tracedoc, 0);
}

TEST_F(DMTotals, EmailToThePatient) {
  start();
  load(1);
  QStringList sent;
  dm->InviaEmailSingola = [&](const QString& to, const QString& name, const QStringList& att) {
    sent << to + "|" + name + "|" + att.join(",");
    return QString();
  };
  prompter.cancel();
  dm->Action("ActionEmail")->trigger();  // no address, the question cancelled: nothing sent
  EXPECT_TRUE(sent.isEmpty());
  prompter.answerText("mario@example.it");
  dm->Action("ActionEmail")->trigger();
  EXPECT_EQ(sent, QStringList{"ROSSI,MARIO,mario@example.it|Anagrafica|"});
}

}  // namespace

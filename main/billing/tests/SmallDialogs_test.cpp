// The small accounting dialogs: the settlement date of an invoice, the settling
// payment (of any folder of the patient), the payer's fiscal details of a record and
// the agreement-body summary.
#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "FetchAll.h"
#include "DepositoDati.h"
#include "ElencoPagamenti.h"
#include "IntestRecCont.h"
#include "MemDataSet.h"
#include "RegFatDataSaldo.h"
#include "RegPagCompensazione.h"
#include "RiepContEntePaz.h"

namespace {

using dmtest::whenShown;

// The actions open their windows through the shared DMDialogs() table. SetUp registers the ones
// needed, and TearDown empties the table so that no registration reaches another test.
class SmallDialogs : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterDepositDialogs();
    RegisterCostDialogs();
  }
  void TearDown() override {
    DMDialogs() = TDMDialogs{};
    BillingDialogTest::TearDown();
  }
};

TEST_F(SmallDialogs, SettlementDateFromTheInvoiceOrFromAPaymentOfAnyFolder) {
  // Every date here is different, so the stored result shows its source: 3 May is the invoice's
  // own date, 20 June the typed one and 15 July the payment's.
  sql("update CONTAB set DATA = '2025-05-03', DATASCAD = '2025-06-01' where AUTOID = 3");
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER) values (12, 2, 1, '0', 2)");
  // The payment is put in folder 2, created just above, to show that the list is not limited to
  // one folder.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, IMPORTO, DATA) values (12, 2, 90, 0, 40, '2025-07-15')");
  start();
  // Both the settlement window and the payment list act on the current invoice record.
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 3));
  // "Data Fattura" wins over a date typed before.
  whenShown<TRegFatDataSaldoDlg>([](TRegFatDataSaldoDlg& d) {
    d.cxDBDateEdit1->setDate(QDate(2025, 6, 20));
    click(d.BtnDataFattura);
  });
  EXPECT_TRUE(ApriDataSaldo(dm->IBContabFat, nullptr));
  EXPECT_EQ(rows("select DATASCAD from CONTAB where AUTOID = 3"), QStringList{"2025-05-03T00:00:00"});

  QString document;
  whenShown<TElencoPagamentiDlg>([&](TElencoPagamentiDlg& d) {
    document = d.LabelDocumento->text();
    // All rows are fetched before counting, so the count covers the whole list and row 0 is known
    // to exist when it is selected.
    ASSERT_EQ(dmtest::fetchAll(d.cxGrid1DBTableView1)->rowCount(), 1);
    d.cxGrid1DBTableView1->setCurrentIndex(d.cxGrid1DBTableView1->model()->index(0, 0));
    click(d.BtnSeleziona);
  });
  dm->Action("ActionFatElencoPag")->trigger();
  EXPECT_TRUE(document.startsWith("03/05/2025   3")) << document.toStdString();
  // Choosing the payment copies its date into the invoice's DATASCAD, replacing the 3 May set
  // above.
  EXPECT_EQ(rows("select DATASCAD from CONTAB where AUTOID = 3"), QStringList{"2025-07-15T00:00:00"});
}

TEST_F(SmallDialogs, PayerDetailsOfADepositStayInItsEditUntilItsOk) {
  start();
  whenShown<TDepositoDatiDlg>([](TDepositoDatiDlg& d) {
    // The payer window opens from inside the deposit window, so its handler is set up there,
    // before the click that opens it.
    whenShown<TintestreccontDlg>([](TintestreccontDlg& a) {
      a.DBEditCognome->setText("Neri");
      type(a.DBEditProvincia, "to");
      EXPECT_EQ(a.DBEditProvincia->text(), "TO");
      click(a.BtnOk);
    });
    click(d.BtnAnagrafica);
    type(d.cxDBCurrencyEditImporto, "10");
    // The payer window's OK came earlier. This second OK stores the deposit, and the row must then
    // hold the payer's details along with it.
    click(d.BtnOk);
  });
  dm->Action("ActionDepNew")->trigger();
  EXPECT_EQ(rows("select COGNOME, PROVINCIA from CONTAB where TIPO = 12"), QStringList{"Neri|TO"});
}

// Needs no database: the dialog reads one record of an in-memory set.
TEST(SmallDialogsAlone, SummaryShowsBothColumnsAndAsksForThePrint) {
  ds::MemDataSet q;
  for (const char* n : {"FatEnte", "FatPaz", "Deposito"}) q.addField(n, ds::FieldType::Currency);
  q.open();
  q.append();
  q.fieldByName("FatEnte").setAsCurrency(Currency::fromInt(300));
  q.fieldByName("FatPaz").setAsCurrency(Currency::fromInt(120));
  q.fieldByName("Deposito").setAsCurrency(Currency::fromInt(50));
  q.post();
  TRiepContEntePazDlg d(&q);
  // Column 0 holds the FatEnte side and column 1 the FatPaz side, with amounts shown in Italian
  // format with two decimals.
  EXPECT_EQ(d.cxVerticalGrid1->item(0, 0)->text(), "300,00");
  EXPECT_EQ(d.cxVerticalGrid1->item(0, 1)->text(), "120,00");
  EXPECT_EQ(d.cxVerticalGrid1->item(5, 0)->text(), "");  // the deposit is the patient's only
  EXPECT_EQ(d.cxVerticalGrid1->item(5, 1)->text(), "50,00");
  d.BtnStampa->click();
  // The click leaves the print request in stampa and ends the dialog as accepted.
  EXPECT_TRUE(d.stampa);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace

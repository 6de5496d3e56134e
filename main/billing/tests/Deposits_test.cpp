// The deposit window driven through the data module's deposit commands: the stamp
// duty threshold, receipt numbers drawn at "..." or at "Ok" with their duplicate and
// gap checks (a gap is recovered only while no other program is attached), the
// number given back by "Annulla", a deposit used for a payment with the split, and
// the move of a deposit to another open folder.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include "BillingDialogFixture.h"
#include "CartellaSelect.h"
#include "DepositoDati.h"
#include "DMClt.h"
#include "RegPagCompensazione.h"

namespace {

using dmtest::whenShown;

// Runs the deposit commands of the data module against real patient and configuration databases
// and checks what ends up stored. Each test seeds CONTAB and the heading's counter, starts the
// data module, registers a handler for the dialog it expects, and only then triggers the command.
// The handler plays the user while the dialog is open, so checks after the trigger see the
// finished result. Patient rows, the counter PROGRESSIVOD and the recorded prompts are compared
// separately, because a number can be right in one and wrong in another.
class Deposits : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterDepositDialogs();
    RegisterCostDialogs();
    // Amounts above 77 carry a stamp of 2. The counter below holds the last number used, so with
    // 10 the next receipt is 11.
    cfg("update IMP_CONTAB set INTESTAZIONE = 'H2', IMPMINBOLLO = 77, BOLLO = 2, NOCHECKNUMFATT = 0");
    cfg("update INTESTAZIONI set PROGRESSIVOD = 10 where SIGLA = 'H2'");
  }
  void TearDown() override {
    // The dialog registrations are reached through a shared accessor, so they are emptied here or
    // they would carry over into the next test.
    DMDialogs() = TDMDialogs{};
    BillingDialogTest::TearDown();
  }
  int counterD() {
    // The connection is a temporary that ends with this statement. One kept open would count as
    // another program and change how gaps are treated.
    return cfgtest::Conn(configPath()).scalar("select PROGRESSIVOD from INTESTAZIONI where SIGLA = 'H2'").toInt();
  }
  // Numbered receipts of this year, heading H2.
  void receipts(std::initializer_list<int> numbers) {
    // Seeded receipts take ids from 700 up, outside the range deposits() reads, so they influence
    // the numbering without appearing in its result.
    int id = 700;
    for (int n : numbers)
      money(id++, 12, "10", moneytest::thisYear(2), "NUMERO", QString("'%1'").arg(n));
  }
  QStringList deposits() {
    // The id range leaves out the seeded rows: hand-placed ones lie below 100, receipts() ones
    // start at 700. A missing stamp reads as 0 and a missing number as '-'.
    return rows("select IMPORTO, coalesce(IMPORTO_TASSE, 0), coalesce(NUMERO, '-') from CONTAB where TIPO = 12 and AUTOID between 100 and 699 "
                "order by AUTOID");
  }
  // A new deposit of that amount through its dialog, confirmed.
  void newDeposit(const QString& amount) {
    whenShown<TDepositoDatiDlg>([amount](TDepositoDatiDlg& d) {
      type(d.cxDBCurrencyEditImporto, amount);
      click(d.BtnOk);
    });
    dm->Action("ActionDepNew")->trigger();
  }
};

TEST_F(Deposits, StampDutyAboveTheThresholdAndTheReceiptNumberAtOk) {
  receipts({8, 9, 10});
  start();
  QString caption;
  whenShown<TDepositoDatiDlg>([&](TDepositoDatiDlg& d) {
    caption = d.LabelNumero->text();
    type(d.cxDBCurrencyEditImporto, "100");
    // Checked before OK: the stamp follows the typed amount at once, not only when the record is
    // saved.
    EXPECT_EQ(d.cxDBCurrencyEditBollo->text().left(1), "2");
    click(d.BtnOk);
  });
  dm->Action("ActionDepNew")->trigger();
  EXPECT_EQ(caption, "Numero (Assegn. su Ok)");
  newDeposit("50");
  newDeposit("77");  // exactly the threshold: no stamp
  // Only 100 exceeds 77 and gets the stamp of 2. The numbers run on from counter 10 in order of
  // confirmation: 11, 12, 13.
  EXPECT_EQ(deposits(), (QStringList{"100|2|11", "50|0|12", "77|0|13"}));
  EXPECT_EQ(counterD(), 13);
  // Receipts 8, 9 and 10 have no hole and end at the counter, so no gap notice may appear.
  EXPECT_FALSE(shown("mancante")) << promptTexts();
}

TEST_F(Deposits, RequestedNumberIsGivenBackByAnnullaAndNotTakenTwice) {
  receipts({8, 9, 10});
  start();
  whenShown<TDepositoDatiDlg>([&](TDepositoDatiDlg& d) {
    click(d.BtnNumDep);
    EXPECT_EQ(d.DBEditNumero->text(), "11");
    // The second click must be refused without drawing again, otherwise 12 would replace 11 in the
    // field.
    click(d.BtnNumDep);  // a number is there already
    EXPECT_EQ(d.DBEditNumero->text(), "11");
    click(d.BtnCancel);
  });
  dm->Action("ActionDepNew")->trigger();
  EXPECT_TRUE(shown("Numero assegnato. cancellare prima il valore esistente"));
  // Number 11 was drawn and then cancelled, so the counter is back at 10 and the next deposit can
  // have 11.
  EXPECT_EQ(counterD(), 10);
  EXPECT_TRUE(deposits().isEmpty());
}

TEST_F(Deposits, DuplicateIsToldAndKeptGapIsRecoveredOnlyWithoutOtherPrograms) {
  struct Case {
    const char* name;
    std::initializer_list<int> stored;
    int counter;
    bool otherProgram;
    QString numero;
    int counterAfter;
    QString message;
  };
  // Counter 9 proposes 10, which is already stored: the user is told, yet 10 is kept. With 7, 9,
  // 10 stored and counter 10, the missing 8 is used instead of 11 and the counter stays. With
  // another program attached, 8 is only reported and 11 is taken.
  const Case cases[] = {
      {"duplicate", {8, 9, 10}, 9, false, "10", 10, "Attenzione! il deposito numero 10 è già esistente"},
      {"gap recovered", {7, 9, 10}, 10, false, "8", 10,
       "N.B: il numero 8 è stato recuperato da una numerazione annullata al posto del numero 11."},
      {"gap left", {7, 9, 10}, 10, true, "11", 11, "N.B: il numero 8 è mancante."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one patient file. Without this, ids from 700 would collide and the final
    // query would also find the previous case's deposit of 30.
    sql("delete from CONTAB where TIPO = 12");
    receipts(c.stored);
    cfg(QString("update INTESTAZIONI set PROGRESSIVOD = %1 where SIGLA = 'H2'").arg(c.counter));
    if (!dm) start();
    // The rows were changed by direct SQL, so the dataset is reopened to read this case's receipts
    // and not those of the case before.
    dm->IBContabDep->close();
    dm->IBContabDep->open();
    prompter.clear();
    // Another program on the configuration database (a workstation that may hold an
    // unsaved receipt).
    std::unique_ptr<cfgtest::Conn> other;
    // Must stay open until the dialog has closed, since its presence is what forbids recovering
    // the gap. It is released right after the trigger so that the next case starts alone.
    if (c.otherProgram) other = std::make_unique<cfgtest::Conn>(configPath());
    QString numero;
    whenShown<TDepositoDatiDlg>([&](TDepositoDatiDlg& d) {
      type(d.cxDBCurrencyEditImporto, "30");
      click(d.BtnNumDep);
      numero = d.DBEditNumero->text();
      click(d.BtnOk);
    });
    dm->Action("ActionDepNew")->trigger();
    other.reset();
    EXPECT_EQ(numero, c.numero);
    EXPECT_EQ(counterD(), c.counterAfter);
    EXPECT_TRUE(shown(c.message)) << promptTexts();
    EXPECT_EQ(rows("select NUMERO from CONTAB where TIPO = 12 and IMPORTO = 30"), QStringList{c.numero});
  }
}

TEST_F(Deposits, UsingTheDepositForAPaymentShowsWhatIsLeftAndSplitsThePayment) {
  money(60, 12, "80", moneytest::thisYear(2));
  money(61, 0, "100", moneytest::thisYear(3), "NUMERO", "'7'");
  start();
  // The command works on the current payment, so the payment of 100 has to be selected first.
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 61));
  QString left, caption;
  whenShown<TDepositoDatiDlg>([&](TDepositoDatiDlg& d) {
    caption = d.LabelImporto->text();
    left = d.LabelTotVersVal->text();
    EXPECT_TRUE(d.CBTotVers->isVisibleTo(&d));
    // Ticking the box asks for the split: the deposit covers 80 of the 100 and the remaining 20
    // becomes a payment of its own.
    d.CBTotVers->setChecked(true);
    click(d.BtnOk);
  });
  // The rest opens in the payment dialog, stored already.
  whenShown<TRegPagDlg>([](TRegPagDlg& d) { click(d.BtnCancel); });
  dm->Action("ActionContabDeposito")->trigger();
  EXPECT_EQ(caption, "Importo da scalare");
  EXPECT_EQ(left, "20,00");
  // Use of a deposit is booked as a negative deposit row without a number. The original row, id
  // 60, is excluded by the id limit.
  EXPECT_EQ(rows("select IMPORTO, coalesce(NUMERO, '') from CONTAB where TIPO = 12 and AUTOID >= 100"), QStringList{"-80|"});
  // Both parts keep receipt number 7 and add up to the original 100. Cancelling the payment dialog
  // did not remove the second part.
  EXPECT_EQ(rows("select IMPORTO, NUMERO from CONTAB where TIPO = 0 order by AUTOID"), (QStringList{"80|7", "20|7"}));
}

TEST_F(Deposits, MovingADepositBooksBothRecordsAndNeedsAnotherOpenFolder) {
  money(60, 12, "200", moneytest::thisYear(2));
  start();
  // No other open folder: refused, nothing booked.
  EXPECT_FALSE(SpostaDepositoSuAltraCartella(nullptr));
  EXPECT_TRUE(shown("Il paziente non ha altre cartelle aperte"));
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 3, 1, '0', 3, '2025-02-01', 'Ortodonzia')");
  // A closed folder (DISATTIVA '1'), which must not be offered as a destination.
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 4, 1, '1', 4, '2025-03-01', 'Chiusa')");
  QStringList listed;
  whenShown<TCartellaSelectDlg>([&](TCartellaSelectDlg& d) {
    for (int i = 0; i < d.ListBoxCartelle->count(); ++i) listed << d.ListBoxCartelle->item(i)->text();
    EXPECT_EQ(d.cxCurrencyEditImporto->text(), "200,00");
    d.Conferma();
  });
  EXPECT_TRUE(SpostaDepositoSuAltraCartella(nullptr));
  EXPECT_EQ(listed, QStringList{"01/02/2025 Ortodonzia"});
  // The move is two rows that cancel out, -200 in the old folder and 200 in the new one, so the
  // patient's total does not change.
  EXPECT_EQ(rows("select NUMERO_CARTELLA, IMPORTO, DESCRIZIONE from CONTAB where TIPO = 12 and AUTOID >= 100 order by AUTOID"),
            (QStringList{"1|-200|Deposito spostato", "3|200|Deposito derivato"}));
  // The current folder's deposit balance is 200 - 200 = 0, already refreshed in the open dataset.
  EXPECT_EQ(dm->IBCart->fieldByName("DEPOSITO_IMPORTO").asCurrency(), Currency());
}

}  // namespace

// The due-date schedule without windows over a real data file: rows by side, grouping,
// the state lines, and the payment of one customer due date (whole, partial, refused,
// vanished) with its invoice and the folder's balances.
#include "DueDates.h"
#include "InvoiceFixture.h"
#include "LmError.h"

using namespace invtest;

namespace {

Currency C(qint64 units) { return Currency::fromInt(units); }

// Invoice rows (TIPO 1) leave PAGATO out, so it stays null until a payment settles them; the due
// dates (TIPO 2) start at '0' or '1'.
QStringList practice() {
  return {patient(7, "Rossi", "B7"), patient(8, "Verdi", ""), patient(9, "Forniture Srl", "F9", 1),
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, SALDOPARZIALE, ACCONTI) values (7, 0, 300, 0)",
          // invoice 5 of 300 in three due dates; invoice 6 of 100 in one
          contab({7, 10, 1, "2026-03-01", "5", "300"}), contab({7, 11, 2, "2026-03-10", "5", "100", {"DESCRIZIONE='rata 1'", "PAGATO='0'"}}),
          contab({7, 12, 2, "2026-03-20", "5", "100", {"DESCRIZIONE='rata 2'", "PAGATO='0'"}}),
          contab({7, 13, 2, "2026-03-25", "5", "100", {"DESCRIZIONE='rata 3'", "PAGATO='1'"}}),
          contab({7, 20, 1, "2026-03-01", "6", "100"}), contab({7, 21, 2, "2026-03-15", "6", "100", {"DESCRIZIONE='unica'", "PAGATO='0'"}}),
          contab({8, 30, 2, "2026-03-05", "", "40", {"PAGATO='0'"}}),
          contab({9, 40, 2, "2026-03-07", "F1", "500", {"PAGATO='0'", "CONTO='_RA_'"}})};
}

class DueDatesTest : public ::testing::Test {
protected:
  QString path;
  std::unique_ptr<db::Database> file;
  TDueDatePayment p;
  void SetUp() override {
    // Starts COD_CONTAB_GEN at 5000, well above the hand-written AUTOIDs 10 to 40, so numbers
    // drawn from it cannot repeat them.
    path = pattest::newFileWith(practice(), {{"COD_CONTAB_GEN", 5000}});
    file = pattest::open(path);
    // The two dates differ on purpose: a check on a written date can then tell which of them was
    // used.
    p.data = QDate(2026, 3, 31);
    p.dataPartita = QDate(2026, 3, 30);
    p.cassa = "B1";
    p.firstRevenueAccount = "RC";
  }
  // Reads through a second connection to the same file, so a payment shows up here only once it
  // has been committed.
  QStringList rows(const QString& sql) {
    auto d = pattest::open(path);
    return pattest::rows(d.get(), sql);
  }
};

TEST_F(DueDatesTest, RowsBySideGroupingAndStates) {
  TDueDateList l;
  l.from = QDate(2026, 3, 1);
  l.to = QDate(2026, 3, 31);
  l.Load({file.get()});
  EXPECT_EQ(l.Clienti.recordCount(), 4);  // unpaid: 11, 12, 21, 30
  EXPECT_EQ(l.Fornitori.recordCount(), 1);
  l.Totali.first();
  // The first totals row holds the customers: 100 + 100 + 100 + 40. The paid due date 13 is not in
  // it.
  EXPECT_EQ(l.Totali.fieldByName("Totale").asCurrency(), C(340));
  l.group = true;
  l.Load({file.get()});
  // patient 7's three due dates in one row; patient 8 has no badge: not grouped
  EXPECT_EQ(l.Clienti.recordCount(), 2);
  ASSERT_TRUE(l.Clienti.locate("Badge", "B7"));
  // Due dates 11, 12 and 21 add up across invoices 5 and 6, so the grouped row has no single
  // description to show and leaves it empty.
  EXPECT_EQ(l.Clienti.fieldByName("Importo").asCurrency(), C(300));
  EXPECT_TRUE(l.Clienti.fieldByName("Descrizione").asString().isEmpty());
  l.group = false;
  l.stato = 2;
  l.Load({file.get()});
  // State 2 takes in paid due dates as well, so 13 joins the four open ones.
  EXPECT_EQ(l.Clienti.recordCount(), 5);
  // Keeps only due dates on the account '_RA_'. Row 40 is the one that has it, and it was also
  // listed under the suppliers without this switch.
  l.isRA = true;
  l.Load({file.get()});
  EXPECT_EQ(l.Clienti.recordCount(), 0);
  EXPECT_EQ(l.Fornitori.recordCount(), 1);
}

TEST_F(DueDatesTest, PartialPaymentLeavesTheRestOpen) {
  p.partial = C(30);
  p.rowDescription = "rata 1";
  ASSERT_TRUE(PayCustomerDueDate(file.get(), 7, 0, 11, p));
  // The due date keeps its row and its unpaid mark: 100 - 30 leaves 70, and "parz" is added to the
  // description.
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE, PAGATO from CONTAB where AUTOID = 11"), QStringList{"70|rata 1 parz|0"});
  EXPECT_EQ(rows("select TIPO, IMPORTO, NUMERO, CONTO, DESCRIZIONE, CASSA_BANCA from CONTAB where TIPO = 0"),
            QStringList{"0|30|5|RC|Incasso rata 1|B1"});
  EXPECT_EQ(rows("select PAGATO from CONTAB where AUTOID = 10"), QStringList{""});  // invoice not settled
  // The folder's balance falls by what was paid, 300 - 30, and ACCONTI rises by the same 30.
  EXPECT_EQ(rows("select SALDOPARZIALE, ACCONTI from CARTELLE where CODICE_CLIENTE = 7"), QStringList{"270|30"});
}

TEST_F(DueDatesTest, WholePaymentsSettleTheInvoiceWhenCovered) {
  ASSERT_TRUE(PayCustomerDueDate(file.get(), 7, 0, 21, p));  // same amount as invoice 6
  // One payment of 100 covers the whole of invoice 6. Its DATASCAD becomes p.data, the 31st, not
  // p.dataPartita, the 30th.
  EXPECT_EQ(rows("select PAGATO, INSCADENZA, DATASCAD from CONTAB where AUTOID = 20"), QStringList{"1|0|2026-03-31T00:00:00"});
  ASSERT_TRUE(PayCustomerDueDate(file.get(), 7, 0, 11, p));
  EXPECT_EQ(rows("select coalesce(PAGATO, '-') from CONTAB where AUTOID = 10"), QStringList{"-"});
  // With this set the paid due date is removed instead of being kept as paid; its payment still
  // has to count towards the invoice.
  p.deleteDueDate = true;
  ASSERT_TRUE(PayCustomerDueDate(file.get(), 7, 0, 12, p));
  EXPECT_EQ(rows("select count(*) from CONTAB where AUTOID = 12"), QStringList{"0"});
  // 100 + 100 of 300: not yet (the third due date was marked paid without a payment)
  EXPECT_EQ(rows("select coalesce(PAGATO, '-') from CONTAB where AUTOID = 10"), QStringList{"-"});
}

TEST_F(DueDatesTest, RefusedOrVanishedDueDatesWriteNothing) {
  const QStringList before = rows("select AUTOID, IMPORTO, PAGATO from CONTAB order by AUTOID");
  struct Case {
    const char* name;
    qint64 partial;
    bool del;
  };
  // A partial amount must lie strictly between 0 and the due date's amount: 100 on a due date of
  // 100 is refused too. Deletion cannot go with a partial payment, because the rest must stay open
  // on that row.
  for (const Case& c : {Case{"not above 0", -5, false}, Case{"not below the due date", 100, false},
                        Case{"partial and deletion", 30, true}}) {
    p.partial = C(c.partial);
    p.deleteDueDate = c.del;
    EXPECT_THROW(PayCustomerDueDate(file.get(), 7, 0, 11, p), lm::Error) << c.name;
  }
  p.partial = C(0);
  p.deleteDueDate = false;
  // A due date that no longer exists is reported by the return value, not by an exception.
  EXPECT_FALSE(PayCustomerDueDate(file.get(), 7, 0, 999, p));
  // The query has no condition, so it would also reveal a payment row written before the refusal.
  EXPECT_EQ(rows("select AUTOID, IMPORTO, PAGATO from CONTAB order by AUTOID"), before);
  EXPECT_EQ(rows("select SALDOPARZIALE, ACCONTI from CARTELLE where CODICE_CLIENTE = 7"), QStringList{"300|0"});
}

}  // namespace

// The quote of a folder as one unit: the folder row with its NULL rules and the
// chart rows' prices and states; a failing row leaves everything as it was.
#include "DMClt.h"
#include "MoneyFixture.h"
#include "money/Money.h"

namespace {

class MoneyQuote : public moneytest::MoneyTest {
protected:
  void SetUp() override {
    MoneyTest::SetUp();
    // Discounts and quote number start out filled, so finding them NULL after a save proves that
    // the save cleared them.
    sql("update CARTELLE set PREVENTIVO = 10, PREVTOTSCONT = 9, SCONTO = 5, SCONTOIMPORTO = 1, NUMERO_PREV = '7' "
        "where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
    // Three equal rows in state 0: whatever differs after a save comes from the price list passed
    // to it.
    for (int id : {1, 2, 3})
      sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, PREZZOSC, STATO) "
                  "values (12, 1, %1, '16', 100, 100, 0)")
              .arg(id));
  }
  static TQuoteFolder folder() {
    TQuoteFolder f;
    f.Cliente = 12;
    f.Cartella = 1;
    f.Preventivo = Currency::fromInt(300);
    f.PrevTotScont = Currency::fromString("270.50");
    f.ModSconto = "0";
    f.ClinScad = "0";
    f.DescrPrev = "nota";
    f.Dottore = "DR";
    f.Intestazione = "H2";
    f.PrezzoConvManuale = "0";
    return f;
  }
  // One string for the folder's quote columns, compared before and after a save that must change
  // nothing.
  QString folderRow() {
    return rows("select PREVENTIVO, PREVTOTSCONT, SCONTO, SCONTOIMPORTO, SC_COMPLESSO, PREVCONV, NUMERO_PREV, "
                "DATA_PREVENTIVO, PREZZO_CONV_MANUALE, DESCR_PREV from CARTELLE where CODICE_CLIENTE = 12")
        .join("/");
  }
};

TEST_F(MoneyQuote, FolderAndRowsWrittenWithTheirNullRules) {
  start();
  // Row 3 is left out on purpose, to show that a row not listed keeps its prices and state.
  const QList<TQuoteRowPrice> prices = {{1, Currency::fromInt(100), Currency::fromString("90.25"), true},
                                        {2, Currency::fromInt(80), Currency::fromInt(70), false}};
  dm->Money().SalvaPreventivo(folder(), prices);
  const QStringList f = rows("select PREVENTIVO, PREVTOTSCONT, coalesce(SCONTO, -1), coalesce(SCONTOIMPORTO, -1), "
                             "coalesce(SC_COMPLESSO, 'null'), coalesce(NUMERO_PREV, 'null'), PREZZO_CONV_MANUALE, "
                             "DESCR_PREV from CARTELLE where CODICE_CLIENTE = 12");
  ASSERT_EQ(f.size(), 1);
  EXPECT_EQ(f[0], "300|270.5|-1|-1|null|null|0|nota") << f[0].toStdString();
  const QStringList r = rows("select AUTOID, PREZZO, PREZZOSC, STATO from CLINICA order by AUTOID");
  // With the flag true, row 1 keeps its discounted 90.25 and state 0; with it false, row 2 drops
  // the 70 passed, stores the full 80 as PREZZOSC too and goes to state 1.
  EXPECT_EQ(r, (QStringList{"1|100|90.25|0", "2|80|80|1", "3|100|100|0"})) << r.join(" ").toStdString();
}

TEST_F(MoneyQuote, AFailingRowLeavesFolderAndRowsAsTheyWere) {
  sql("alter table CLINICA add constraint CK_QUOTE_TEST check (PREZZOSC >= 0)");
  start();
  const QString before = folderRow();
  // Row 1 is valid and row 2 breaks the constraint. Row 2 needs the flag true: with false the full
  // price would replace the -1 and nothing would fail.
  const QList<TQuoteRowPrice> prices = {{1, Currency::fromInt(100), Currency::fromInt(50), true},
                                        {2, Currency::fromInt(100), Currency::fromInt(-1), true}};
  EXPECT_ANY_THROW(dm->Money().SalvaPreventivo(folder(), prices));
  EXPECT_EQ(folderRow(), before);
  // Row 1 back at 100, not 50, shows that the failure of row 2 undoes the valid row as well.
  EXPECT_EQ(rows("select PREZZOSC from CLINICA order by AUTOID"), (QStringList{"100", "100", "100"}));
}

}  // namespace

// The money gateway (TMoney) through its own interface, on a started data module:
// the order in which the money datasets' handler chains run, and the numbering,
// checks and totals a caller reaches through Money().
#include "DMClt.h"
#include "InvoiceCounter.h"
#include "MoneyFixture.h"
#include "SqlDataSet.h"
#include "money/Money.h"

namespace {

class MoneyGateway : public moneytest::MoneyTest {
protected:
  QStringList log;
  int autoid = 0;
  // Whether the row being posted is visible to another attachment (committed).
  QString stored() {
    return rows(QString("select count(*) from CONTAB where AUTOID = %1").arg(autoid)).value(0) == "1" ? "salvata"
                                                                                                  : "non salvata";
  }
  // Records the moments of a money post: the held number made final, the folder's
  // totals written, the invoice saved; each with the row's state for another workstation.
  void record() {
    SetInvoiceSaveHook([this](const QString& moment) { log << moment + ": riga " + stored(); });
    auto post = dm->IBCart->afterPost;
    dm->IBCart->afterPost = [this, post](ds::DataSet& r) {
      log << "totali: riga " + stored();
      if (post) post(r);
    };
  }
  void TearDown() override {
    SetInvoiceSaveHook({});
    MoneyTest::TearDown();
  }
};

// Each chain fires as it did on the data module itself: the held number is made
// final before the invoice row is committed, the folder's totals follow the commit;
// a payment's totals follow its commit; an abandoned invoice gives its number back.
TEST_F(MoneyGateway, HandlerChainsKeepTheirOrder) {
  struct Case {
    const char* name;
    bool heldNumber;  // NUMFATT_BEFOREPOST "1"
    bool invoice;     // else a payment
    bool cancel;
    QStringList moments;
    int counterAfter;
  };
  const Case cases[] = {
      {"fattura, numero tenuto fino al salvataggio", true, true, false,
       {"numero confermato: riga non salvata", "totali: riga salvata", "fattura salvata: riga salvata"}, 40},
      {"fattura numerata alla creazione", false, true, false, {"totali: riga salvata"}, 41},
      {"fattura abbandonata, numero tenuto", true, true, true, {}, 41},
      {"pagamento", false, false, false, {"totali: riga salvata"}, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg(QString("update IMP_CONTAB set NUMFATT_BEFOREPOST = '%1'").arg(c.heldNumber ? "1" : "0"));
    start();
    record();
    TMoney& money = dm->Money();
    ds::SqlDataSet* d = c.invoice ? money.IBContabFat : money.IBContabPag;
    d->append();
    autoid = d->fieldByName("AUTOID").asInteger();
    if (c.invoice && c.heldNumber) money.NuovoNumeroFatt("H2", d);
    d->fieldByName("IMPORTO").setAsCurrency(Currency::fromString("100"));
    if (c.cancel) d->cancel();
    else d->post();
    EXPECT_EQ(log, c.moments);
    EXPECT_EQ(counter("H2"), c.counterAfter);
    SetInvoiceSaveHook({});
    log.clear();
    frame.reset();
    dm.reset();
  }
}

// Numbering through the gateway, heading by heading: what is missing is told, the
// number is drawn and held until the row is stored, an abandoned row gives it back.
TEST_F(MoneyGateway, NumberingByHeading) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
  start();
  TMoney& money = dm->Money();
  struct Case {
    const char* sigla;
    bool exists;
    const char* missing;  // the start of NumeroFattMancante
    const char* drawn;    // nullptr: none drawn, the row stays without a number
    int counterAfterCancel;
  } cases[] = {
      {"H1", true, "Manca il numero della fattura", "1", 0},
      {"H2", true, "Manca il numero della fattura", "38", 40},  // the gap of 38 is recovered
      {"ZZ", false, "L'intestazione fiscale \"ZZ\" della fattura non esiste", nullptr, -1},
      {"", false, "Manca l'intestazione fiscale della fattura", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigla);
    EXPECT_EQ(money.IntestazioneEsiste(c.sigla), c.exists);
    EXPECT_TRUE(money.NumeroFattMancante(c.sigla).startsWith(c.missing)) << money.NumeroFattMancante(c.sigla).toStdString();
    ds::SqlDataSet* f = money.IBContabFat;
    f->append();
    EXPECT_EQ(f->fieldByName("NUMERO").asString(), "");  // drawn at the post, not at creation
    if (c.drawn) {
      money.NuovoNumeroFatt(c.sigla, f);
      EXPECT_EQ(f->fieldByName("NUMERO").asString(), c.drawn);
    } else {
      EXPECT_NO_THROW(money.NuovoNumeroFatt(c.sigla, f));
      EXPECT_EQ(f->fieldByName("NUMERO").asString(), "");
    }
    f->cancel();
    if (c.exists) EXPECT_EQ(counter(c.sigla), c.counterAfterCancel);
  }
}

}  // namespace

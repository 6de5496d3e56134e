// Defaults of new money records (invoice holder, the data an invoice needs) and
// their calculated totals.
#include "DMClt.h"
#include "MoneyFixture.h"

namespace {

class MoneyRecords : public moneytest::MoneyTest {};

TEST_F(MoneyRecords, AnInvoiceMissingHolderDataNamesTheEmptyField) {
  sql("update ANAGRAFICA set CITTA = 'ROMA', PROVINCIA = 'RM', INDIRIZZO = 'VIA ROMA 1', CAP = null where CODICE_CLIENTE = 12");
  cfg("update IMP_CONTAB set BLOCCANOCF = 1");
  start();
  const int before = counter("H2");
  try {
    dm->IBContabFat->append();
    FAIL() << "invoice created without its postal code";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Per la fatturazione manca il campo CAP. Impossibile fatturare");
  }
  EXPECT_FALSE(dm->IBContabFat->isEditing());
  EXPECT_EQ(counter("H2"), before);  // nothing drawn
}

TEST_F(MoneyRecords, HolderDataAndTotalsOfANewInvoice) {
  sql("update ANAGRAFICA set COGNOMEF = 'BIANCHI', NOMEF = 'ANNA', CFF = 'BNCNNA80A41H501X', PARENTELA = 'MADRE' "
      "where CODICE_CLIENTE = 12");
  start();
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  EXPECT_EQ(f->fieldByName("COGNOME").asString(), "BIANCHI");
  EXPECT_EQ(f->fieldByName("CF").asString(), "BNCNNA80A41H501X");
  EXPECT_EQ(f->fieldByName("PARENTELA").asString(), "MADRE");
  EXPECT_EQ(f->fieldByName("INTESTAZIONE").asString(), "H2");
  EXPECT_EQ(f->fieldByName("TIPO").asInteger(), 1);
  f->fieldByName("IMPORTO").setValue(QVariant::fromValue(Currency::fromString("100")));
  f->fieldByName("IMPORTO_ARROT").setValue(QVariant::fromValue(Currency::fromString("0.40")));
  f->fieldByName("IMPORTOIVA").setValue(QVariant::fromValue(Currency::fromString("22")));
  f->post();
  EXPECT_EQ(f->fieldByName("imptot").asCurrency(), Currency::fromString("100.40"));
  EXPECT_EQ(f->fieldByName("totale").asCurrency(), Currency::fromString("122.40"));
}

// A new practice: no default heading in the settings and none on the folder. The one
// heading there is takes the invoice, and a numbering without any heading names what
// to do instead of an empty name.
TEST_F(MoneyRecords, ANewInvoiceWithoutADefaultHeadingTakesTheOnlyOneThere) {
  cfg("update IMP_CONTAB set INTESTAZIONE = null");
  cfg("delete from INTESTAZIONI where SIGLA <> 'H2'");
  sql("update CARTELLE set INTESTAZIONE = null");
  start();
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  EXPECT_EQ(f->fieldByName("INTESTAZIONE").asString(), "H2");
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "38");  // the gap of the heading's numbers
  EXPECT_FALSE(shown("non trovata")) << promptTexts();
  f->cancel();
  cfg("delete from INTESTAZIONI");
  dm->IBIntestazioni->close();
  prompter.clear();
  f->append();
  EXPECT_TRUE(f->fieldByName("NUMERO").asString().isEmpty());
  EXPECT_TRUE(shown("Nessuna intestazione fiscale scelta: crearla o sceglierla in Configurazione generale > "
                    "Intestazioni fiscali"))
      << promptTexts();
  f->cancel();
}

}  // namespace

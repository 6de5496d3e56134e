// Stored quotes: "Memorizza" writes header and lines as one unit, the list shows
// the snapshots, "Vai a" shows one read-only, "Torna" and deleting the last one
// shown bring the current quote back as it was.
#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "QsLocale.h"
#include "RegPrev.h"
#include "SqlDataSet.h"
#include "StoredQuotes.h"

#include <QAction>
#include <QLabel>
#include <QTableView>

namespace {

using preventivo::ImportoConvTesto;
using preventivo::LeggiImportoConv;

// Reading takes one decimal separator, comma or dot. Empty text, letters, a trailing unit and a
// thousands dot next to a comma ("1.234,5") all give no value rather than a partly read one.
TEST(StoredQuotes, TheInsurerTotalIsWrittenWithACommaAndReadWithCommaOrDot) {
  struct Case {
    const char* text;
    std::optional<qint64> cents;
  };
  const Case read[] = {{"12,5", 1250}, {"12.5", 1250}, {"100", 10000}, {"-3,25", -325}, {"", std::nullopt},
                       {"abc", std::nullopt}, {"1.234,5", std::nullopt}, {"12,5 EUR", std::nullopt}};
  for (const Case& c : read) {
    const auto v = LeggiImportoConv(QString::fromUtf8(c.text));
    EXPECT_EQ(v.has_value(), c.cents.has_value()) << c.text;
    // The raw value counts ten-thousandths, so cents are multiplied by 100: "12,5" is 1250 cents
    // and raw 125000.
    if (v && c.cents) EXPECT_EQ(v->raw(), *c.cents * 100) << c.text;
  }
  // Writing drops trailing zeros and keeps up to four decimals: raw 125000 gives "12,5", raw 12345
  // gives "1,2345", and a default amount gives "0" rather than empty text.
  EXPECT_EQ(ImportoConvTesto(Currency::fromRaw(125000)), "12,5");
  EXPECT_EQ(ImportoConvTesto(Currency::fromInt(100)), "100");
  EXPECT_EQ(ImportoConvTesto(Currency::fromRaw(12345)), "1,2345");
  EXPECT_EQ(ImportoConvTesto(Currency()), "0");
}

// The folder holds two treatments, 300 and 200, so the undiscounted quote is 500 and 12 per cent
// takes 60 off it.
class RegPrevStored : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterRegPrevDialog();
    chart(1, "16", "1", "300", "300");
    chart(2, "26", "0", "200", "200");
  }
  void TearDown() override {
    // The dialog factory is global to the data module, so it is emptied here to keep this
    // fixture's registration out of later tests.
    DMDialogs().RegPrev = {};
    BillingDialogTest::TearDown();
  }
  // Walks the dataset itself, so its cursor is left at the end. Tests that need a particular line
  // must position it again afterwards.
  static QStringList lines(TRegPrevDlg& d) {
    QStringList out;
    ds::MemDataSet* t = d.kbmMemTable1;
    for (t->first(); !t->eof(); t->next())
      out << t->fieldByName("Descrizione").asString() + "|" + amount(t->fieldByName("Prezzo")) + "|" +
                 amount(t->fieldByName("PREZZO_CONV")) + "|" + amount(t->fieldByName("PREZZO_LISTINO"));
    return out;
  }
  // A null field becomes empty text while a real zero becomes "0,00", so the comparisons below can
  // tell a missing share from a share of nothing.
  static QString amount(ds::Field& f) { return f.isNull() ? QString() : f.asCurrency().toString(2); }
  static QString head(TRegPrevDlg& d, const char* f) { return d.MemTablePrevGen->fieldByName(f).asString(); }
  static void typePercent(TRegPrevDlg& d, const QString& text) {
    d.MemTablePrevGen->edit();
    d.MemTablePrevGen->fieldByName("ScontoPerc").setAsString(text);
    d.MemTablePrevGen->post();
  }
};

// The snapshots are taken at 12 per cent and the current quote is then set to 0, so the two differ
// in lines and total and a wrong restore would show.
TEST_F(RegPrevStored, StoreShowReturnAndDeleteTheOneShown) {
  start();
  QStringList current, shownLines, afterTorna, afterDelete;
  QString shownPerc, shownTot, percAfterDelete;
  bool okDisabled = false, tornaShown = false, okBack = false;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "12");
    // The answer has to be queued before the click, because the confirmation is asked while the
    // click is still being handled.
    prompter.answer(ui::Button::Ok);
    d.ButtonMemorizza->click();
    prompter.answer(ui::Button::Ok);
    d.ButtonMemorizza->click();  // twice the same day: two snapshots
    EXPECT_EQ(d.cxGridPrevMem->model()->rowCount(), 2);
    typePercent(d, "0");
    // Taken after the percentage went back to 0: this is the state that both "Torna" and the last
    // deletion must restore.
    current = lines(d);
    d.cxGridPrevMem->setCurrentIndex(d.cxGridPrevMem->model()->index(0, 0));
    d.ActionVaiA->trigger();
    okDisabled = !d.ButtonOk->isEnabled() && !d.ButtonMemorizza->isEnabled();
    tornaShown = !d.ButtonTorna->isHidden();
    shownPerc = head(d, "ScontoPerc");
    shownTot = d.LabelTotSC->text();
    shownLines = lines(d);
    d.ButtonTorna->click();
    afterTorna = lines(d);
    okBack = d.ButtonOk->isEnabled() && d.ButtonTorna->isHidden();
    // delete the second one, then the first while it is shown
    d.cxGridPrevMem->setCurrentIndex(d.cxGridPrevMem->model()->index(1, 0));
    // This deletion happens while the current quote is on screen, so it removes one snapshot and
    // leaves the other at row 0 for the next steps.
    prompter.answer(ui::Button::Yes);
    d.ActionEliminaPrev->trigger();
    d.cxGridPrevMem->setCurrentIndex(d.cxGridPrevMem->model()->index(0, 0));
    d.ActionVaiA->trigger();
    prompter.answer(ui::Button::Yes);
    // The snapshot being deleted is the one on show and the last left. The editor must leave the
    // read-only state by itself, without a click on "Torna".
    d.ActionEliminaPrev->trigger();
    afterDelete = lines(d);
    percAfterDelete = head(d, "ScontoPerc");
    EXPECT_TRUE(d.ButtonTorna->isHidden());
    EXPECT_FALSE(d.InPreventivoMemorizzato());
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_TRUE(okDisabled);
  EXPECT_TRUE(tornaShown);
  EXPECT_TRUE(okBack);
  EXPECT_EQ(shownPerc, "12");
  EXPECT_EQ(shownTot, "440,00");  // 500 less 12 per cent
  EXPECT_EQ(shownLines.size(), 3) << shownLines.join(" / ").toStdString();  // two rows and the discount line
  EXPECT_EQ(afterTorna, current);
  EXPECT_EQ(afterDelete, current);
  EXPECT_EQ(percAfterDelete, "0");
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 20"), "0");
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT"), "0");  // the lines went with their snapshots
}

// The first half checks what a confirmed store writes and that a cancelled one adds nothing. The
// second half makes the database refuse a line and expects no trace of the quote.
TEST_F(RegPrevStored, TheStoredColumnsAndAFailureThatWritesNothing) {
  start();
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "12");
    prompter.answer(ui::Button::Ok);
    d.ButtonMemorizza->click();
    prompter.answer(ui::Button::Cancel);
    d.ButtonMemorizza->click();  // not confirmed: nothing stored
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  })) << promptTexts();
  // In the header IMPORTO holds the discounted total, IMPORTO_TASSE the full one and IMPORTOIVA
  // the percentage: 500 less 12 per cent is 440. A single row also proves that the cancelled store
  // wrote no second header.
  EXPECT_EQ(rows("select TIPO || '|' || IMPORTO || '|' || IMPORTO_TASSE || '|' || IMPORTOIVA || '|' || PAGATO || '|' || "
                 "COGNOME from CONTAB where TIPO = 20"),
            QStringList{"20|440.00|500.00|12.00|0|" + one("select COGNOME from ANAGRAFICA where CODICE_CLIENTE = 12")});
  // The discount is stored as a line of its own with a negative price, so the lines add up to the
  // header: 300 + 200 - 60 = 440.
  EXPECT_EQ(rows("select PROGRESSIVO || '|' || DESCRIZIONE || '|' || PREZZO from DETTAGLIOFAT order by "
                 "PROGRESSIVO"),
            (QStringList{"1|Otturazione su 16|300.00", "2|Otturazione su 26|200.00", "3|" +
                                                                                    LoadLocalizedString(45023) + "|-60.00"}));

  // A line the database refuses: neither header nor lines stay.
  sql("delete from DETTAGLIOFAT");
  sql("delete from CONTAB where TIPO = 20");
  // The line of 300 breaks this check while the one of 200 meets it, so a store that was not a
  // single transaction could leave a header or a line behind.
  sql("alter table DETTAGLIOFAT add constraint CK_STORED_TEST check (PREZZO < 250)");
  prompter.setAcknowledgeBoxes(true);
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    prompter.answer(ui::Button::Ok);
    d.ButtonMemorizza->click();
    EXPECT_EQ(d.cxGridPrevMem->model()->rowCount(), 0);
    d.ButtonAnnulla->click();
  }));
  EXPECT_NE(promptTexts().find("non è stato memorizzato"), std::string::npos) << promptTexts();
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 20"), "0");
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT"), "0");
}

// Both snapshots are written by SQL to control the method in CONTO and the insurer total kept as
// text in DESCRMOV, including a text that is no amount.
TEST_F(RegPrevStored, AListPriceSnapshotAndAnUnreadableInsurerTotal) {
  money(90, 20, "400", "2026-01-10", "IMPORTO_TASSE, IMPORTOIVA, CONTO, DESCRMOV", "450, 0, '2', 'n/d'");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, "
      "PREZZO_CONV) values (12, 1, 90, 1, 'Corona', 400, 1, 450)");
  // The total is written with a dot here and must still be read as 30,50. Method '0' keeps
  // PREZZO_CONV as the insurer's share, unlike method '2' above.
  money(91, 20, "100", "2026-01-11", "IMPORTO_TASSE, CONTO, DESCRMOV", "100, '0', '30.5'");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, "
      "PREZZO_CONV) values (12, 1, 91, 1, 'Igiene', 100, 1, 30.5)");
  start();
  QStringList first, second;
  QString conv1, conv2;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    d.cxGridPrevMem->setCurrentIndex(d.cxGridPrevMem->model()->index(0, 0));
    d.ActionVaiA->trigger();
    first = lines(d);
    conv1 = amount(d.MemTablePrevGen->fieldByName("ImpConv"));
    d.cxGridPrevMem->setCurrentIndex(d.cxGridPrevMem->model()->index(1, 0));  // the scroll hook loads it
    second = lines(d);
    conv2 = amount(d.MemTablePrevGen->fieldByName("ImpConv"));
    d.ButtonTorna->click();
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(first, QStringList{"Corona|400,00||450,00"});  // method "2": the list price column
  EXPECT_TRUE(conv1.isEmpty());                       // "n/d" is no amount
  // The same stored column lands in a different place by method: 30.5 appears as the share here,
  // while 450 above appeared as the list price with the share left null.
  EXPECT_EQ(second, QStringList{"Igiene|100,00|30,50|0,00"});
  EXPECT_EQ(conv2, "30,50");
}

}  // namespace

// The stock movements driven through the stock main window on stock files of the
// fixture: loads with their invoice reference and VAT, losses, unloads tied to
// loads or written into another stock file, kits and their unloads, the unloads
// of treatments, the loading of an order, and the stock library the main
// program opens. Every write that spans rows is checked for all-or-nothing.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "BuildTree.h"
#include "StockWindowFixture.h"
#include "DMMag.h"
#include "Distinte.h"
#include "GridView.h"
#include "MagazMain.h"
#include "MemDataSet.h"
#include "Movimenti.h"
#include "MovimentiDlg.h"
#include "MovimentiF.h"
#include "MovimentiFrame.h"
#include "PropertyGrid.h"
#include "StockNavigator.h"

namespace {

// Seeds a stock file with two products, two loads, one unload and a two-line kit, then drives
// screens, frames, dialogs and free functions over it and reads the outcome back with plain SQL,
// so the expected counts start from those rows. Most tests fill the data module's datasets that
// the open screen works on, save through the frame, and check both the dataset state and the
// tables. Modal dialogs are answered through replaceable hooks, questions through the prompter,
// and the last message is read with told(). Write failures are provoked by adding a check
// constraint, CK_TEST, that one chosen row breaks.
class StockMovements : public stocktest::StockWindowTest {
protected:
  void SetUp() override {
    StockTest::SetUp();
    // Generated ids start above 100, clear of the small ids written by hand below. The kit test
    // also relies on this: its check ID_SCAR < 100 refuses any unload id that comes from the
    // generator.
    for (const char* g : {"ID_PROD_GEN", "ID_FORN_GEN", "ID_RAPP_GEN", "ID_CARICO_GEN", "ID_SCARICO_GEN", "ID_DIST_GEN",
                          "ID_DETTDIST_GEN"})
      stockSql(QString("set generator %1 to 100").arg(g));
    stockSql("insert into RAPPRESENTANTI (ID_RAPP, RAG_SOCIALE) values (3, 'Mario Agenti')");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE, ID_RAPP) values (7, 'Dental Sud', 3)");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE) values (8, 'Medical Nord')");
    stockSql("insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Iva 22%', 22)");
    stockSql("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('P1', 'Poltrona 1', 0)");
    // Product 1 has everything a load can propose: supplier 7, agent 3, price 4.5, quantity 10 and
    // VAT 22. The doubled quote stores the code GU'A01, so a code holding a quote goes through the
    // code matching of the other-file test. Product 2 has only a code, a name and supplier 8.
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_FORN, ID_RAPP, PREZZO_UACQ, QUANT_UACQ, ID_IVA) values "
             "(1, 'GU''A01', 'Guanti nitrile', 7, 3, 4.5, 10, '22')");
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_FORN) values (2, 'MAS02', 'Mascherine', 8)");
    // Only load 1 has a note and a serial number, which lets the tie test see them copied onto the
    // unload. Loads of 10 and 5 less the unload of 1 below leave 14 of product 1 on hand.
    stockSql("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO, NOTEPRODOTTO, MATRICOLA) values "
             "(1, 1, 'AB', '2026-01-10', 10, 2.5, 'lotto A', 'SN-1')");
    stockSql("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO) values (2, 1, 'AB', '2026-01-11', 5, 2.5)");
    stockSql("insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, TIPO_SCAR) values (1, 1, 'AB', '2026-02-01', 1, '0')");
    stockSql("insert into DISTINTA (ID_DIST, DESCRIZIONE) values (1, 'Otturazione')");
    // The kit takes 2 of product 1 and 1 of product 2. The copy test expects these as two rows
    // with a quantity sum of 3.
    stockSql("insert into DET_DISTINTA (ID_DETDIST, ID_DIST, ID_PROD, QUANTITA) values (1, 1, 1, 2)");
    stockSql("insert into DET_DISTINTA (ID_DETDIST, ID_DIST, ID_PROD, QUANTITA) values (2, 1, 2, 1)");
    stock::RegisterMovementScreens();
    // The hook is global and tests leave their own lambda in it, one of which holds a reference to
    // a local variable. Setting it again here keeps a test from running into the hook of the one
    // before.
    stock::RunStockDialog = [](QDialog& d) { return d.exec(); };
    stock::TargetStockFile().clear();
  }
  void TearDown() override {
    // The window goes before the global target is cleared and before the base class takes down the
    // rest of the fixture.
    wnd.reset();
    stock::TargetStockFile().clear();
    StockWindowTest::TearDown();
  }
};

// A plain TEST, because the price calculation is a free function that needs neither a stock file
// nor a window.
TEST(StockPrezzoIvato, FourDecimalsThenCents) {
  struct Case {
    const char* net;
    double rate;
    // The cases pin down the rounding of halves away from zero: 0.125 at 0% gives 0.13 and -1.005
    // gives -1.01, where rounding to even would give 0.12 and -1.00. At 22%, 0.125 becomes 0.1525
    // and then 0.15. The result has whole cents but is still printed with four decimals.
    const char* expected;
  } cases[] = {{"10", 22, "12.2000"}, {"0,125", 0, "0.1300"}, {"0,125", 22, "0.1500"}, {"3,3333", 10, "3.6700"},
               {"-1,005", 0, "-1.0100"}};
  for (const Case& c : cases) {
    bool ok = false;
    const Currency net = Currency::fromString(QString::fromUtf8(c.net), &ok);
    // The nets are written with a decimal comma, so a parsing failure has to stop the test before
    // a wrong net is taken for a wrong price.
    ASSERT_TRUE(ok) << c.net;
    EXPECT_EQ(stock::PrezzoIvato(net, c.rate).toPlainString().toStdString(), c.expected) << c.net << " " << c.rate;
  }
}

TEST_F(StockMovements, VatCalculatorShowsCentsAndKeepsPriceOnBadText) {
  start();
  auto* f = open<stock::TCarichiF>(2);
  ASSERT_NE(f, nullptr);
  // The product cursor is placed before the dialog is built: the dialog gets no product as an
  // argument, and the code 22 it opens on is the one of product 1.
  dm().IBProd.locate("ID_PROD", 1);
  stock::TCalcolaIvaDlg dlg(dm(), f);
  EXPECT_EQ(dlg.ComboIva->currentData().toString(), "22");
  dlg.EditImponibile->setText("10");
  // QLineEdit::setText does not emit textEdited, which Qt keeps for typing by the user, so the
  // signal is emitted by hand for the dialog to recalculate.
  emit dlg.EditImponibile->textEdited("10");
  EXPECT_EQ(dlg.imp.toPlainString(), "12.2000");
  EXPECT_TRUE(dlg.LabelPrezzo->text().contains("12,20")) << dlg.LabelPrezzo->text().toStdString();
  dlg.EditImponibile->setText("dieci");
  emit dlg.EditImponibile->textEdited("dieci");
  // Text that is not a number leaves the last good price, 12.2000, in place, and the message
  // quotes what was typed.
  EXPECT_EQ(dlg.imp.toPlainString(), "12.2000");
  EXPECT_TRUE(told().contains("dieci"));
  // Without a code the price is the net one.
  dlg.ComboIva->setCurrentIndex(0);
  dlg.EditImponibile->setText("0,125");
  emit dlg.EditImponibile->textEdited("0,125");
  // With no VAT code the net is taken as it is, 0.1250. It does not go through the rounding to
  // cents, which at a rate of 0 would give 0.1300.
  EXPECT_EQ(dlg.imp.toPlainString(), "0.1250");
}

TEST_F(StockMovements, SalvaContinuaCarriesInvoiceKeyOnlyWhileTheInvoiceStays) {
  start();
  auto* f = open<stock::TCarichiF>(2);
  ASSERT_NE(f, nullptr);
  stock::TCarichiFrame* fr = f->CarichiFrame;
  // The file already holds two loads, yet the screen's dataset opens empty.
  EXPECT_EQ(dm().IBCarico.recordCount(), 0) << "only the loads of this session";
  // These members are the invoice reference the frame holds; ApplyReference copies it into the row
  // being inserted. Supplier 8 is chosen to differ from product 1's own supplier 7, so the check
  // further down shows which of the two wins.
  fr->FID_Forn = 8;
  fr->FID_Fatt = 55;
  fr->Fnum_fat = "A1";
  fr->FData_Fatt = QDate(2026, 3, 1);
  ds::SqlDataSet& c = dm().IBCarico;
  c.append();
  fr->ApplyReference();
  // Setting the product field is enough to fill supplier, agent, price and quantity, so the row
  // has to be in insert and hold the reference before this line.
  c.fieldByName("ID_PROD").setAsInteger(1);  // as a drop-down choice
  // Inside an invoice the invoice's supplier stays; price and quantity from the product.
  EXPECT_EQ(c.fieldByName("ID_FORN").asInteger(), 8);
  EXPECT_EQ(c.fieldByName("PREZZO").asCurrency(), dm().IBProd.fieldByName("PREZZO_UACQ").asCurrency());
  EXPECT_EQ(c.fieldByName("QUANTITA").asFloat(), dm().IBProd.fieldByName("QUANT_UACQ").asFloat());
  EXPECT_EQ(c.fieldByName("ID_RAPP").asInteger(), 3);
  fr->SalvaContinua();
  // SalvaContinua stores the row and at once opens the next one, already carrying the invoice key
  // and number.
  ASSERT_EQ(c.state(), ds::State::Insert);
  EXPECT_EQ(c.fieldByName("ID_FATT").asInteger(), 55);
  EXPECT_EQ(c.fieldByName("NUM_FAT").asString(), "A1");
  c.fieldByName("ID_PROD").setAsInteger(2);
  c.fieldByName("QUANTITA").setAsInteger(3);
  // The number is changed on a row that still has key 55. That row is stored with both 55 and A2,
  // and the row opened after it has A2 and no key.
  c.fieldByName("NUM_FAT").setAsString("A2");
  fr->SalvaContinua();
  EXPECT_TRUE(c.fieldByName("ID_FATT").isNull()) << "another invoice number drops the key";
  EXPECT_EQ(c.fieldByName("NUM_FAT").asString(), "A2");
  // Outside an invoice the product's usual supplier is proposed.
  c.fieldByName("ID_PROD").setAsInteger(1);
  EXPECT_EQ(c.fieldByName("ID_FORN").asInteger(), 7);
  c.cancel();
  // The saved loads keep what they held; only the next one loses the key.
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_FATT = 55").toInt(), 2);
  EXPECT_EQ(scalar("select count(*) from CARICO where NUM_FAT = 'A2'").toInt(), 1);
  // The grid shows the two loads saved here; the cancelled third row and the two seeded loads are
  // not in it.
  EXPECT_EQ(f->cxGrid1DBTableView1->visibleRowCount(), 2);
  EXPECT_EQ(f->cxGrid1DBTableView1->table()->model()->index(0, 1).data().toString(), "Guanti nitrile");
}

TEST_F(StockMovements, RefusedMovementsStayInEditAndStoreNothing) {
  start();
  // Each case names a screen by its tag, the dataset behind it as a pointer to member, and what to
  // leave wrong. A prod of 0 means the product field is not set at all.
  struct Case {
    int tag;
    stock::TStockDataSet stock::TDMMag::*data;
    int prod;
    double q;
    const char* message;
  } cases[] = {{2, &stock::TDMMag::IBCarico, 0, 1, "Il Prodotto non è stato selezionato"},
               {3, &stock::TDMMag::IBScarico, 1, 0, "La quantità non può essere nulla"},
               {4, &stock::TDMMag::IBPerdite, 1, 0, "La quantità non può essere nulla"}};
  for (const Case& c : cases) {
    wnd->ScreenAction(c.tag)->trigger();
    // The frame is looked up by its base class, so one loop serves the load, unload and loss
    // screens.
    auto* frame = wnd->CurrentScreen()->findChild<stock::TMovimentoFrame*>();
    ASSERT_NE(frame, nullptr);
    ds::SqlDataSet& d = dm().*c.data;
    d.append();
    if (c.prod) d.fieldByName("ID_PROD").setAsInteger(c.prod);
    d.fieldByName("QUANTITA").setAsFloat(c.q);
    frame->SalvaContinua();
    EXPECT_EQ(told(), QString::fromUtf8(c.message)) << c.tag;
    EXPECT_EQ(d.state(), ds::State::Insert);
    // The refused row is still in insert and has to be dropped before the loop moves on to another
    // screen.
    d.cancel();
  }
  // The three counts are the seeded ones: two loads, one unload, no losses.
  EXPECT_EQ(scalar("select count(*) from CARICO").toInt(), 2);
  EXPECT_EQ(scalar("select count(*) from SCARICO").toInt(), 1);
  EXPECT_EQ(scalar("select count(*) from PERDITE").toInt(), 0);
}

// An unload that takes a product below zero is a question (default No): No keeps the
// row in edit and stores nothing, Yes stores it; the stock on hand itself, or a stored
// unload edited within what it already took, is not asked about.
TEST_F(StockMovements, UnloadBeyondTheStockOnHandIsAskedAbout) {
  start();
  auto* f = open<stock::TScarichiF>(3);
  ASSERT_NE(f, nullptr);
  ds::SqlDataSet& s = dm().IBScarico;
  const auto onHand = [&] { return scalar("select QGIACENZA from PRODOTTI where ID_PROD = 1").toDouble(); };
  // The cases below are worked out from this figure, so a wrong start stops the test.
  ASSERT_EQ(onHand(), 14);
  // The cases run in order and each starts from the stock the previous one left: 14 stays 14 after
  // a No to 20, becomes 0 when exactly 14 are taken, and -3 when 3 more are confirmed.
  struct Case {
    double q;
    ui::Button answer;  // None: nothing may be asked
    double after;
  } cases[] = {{20, ui::Button::No, 14}, {14, ui::Button::None, 0}, {3, ui::Button::Yes, -3}};
  for (const Case& c : cases) {
    // Counted before each save, so that the comparison after it sees only the questions of this
    // case.
    const int asked = prompter.asked().size();
    f->ScarichiFrame->AppendRemembered();
    s.fieldByName("ID_PROD").setAsInteger(1);
    s.fieldByName("QUANTITA").setAsFloat(c.q);
    // The answer is queued before the save because the question is put inside SalvaContinua, which
    // does not return until it is answered.
    if (c.answer != ui::Button::None) prompter.answer(c.answer);
    f->ScarichiFrame->SalvaContinua();
    EXPECT_EQ(prompter.asked().size(), asked + (c.answer == ui::Button::None ? 0 : 1)) << c.q;
    EXPECT_EQ(onHand(), c.after) << c.q;
    if (c.answer == ui::Button::No) {
      EXPECT_EQ(s.state(), ds::State::Insert);
      EXPECT_TRUE(told().contains("Giacenza insufficiente")) << told().toStdString();
      EXPECT_EQ(prompter.asked().last().defaultButton, ui::Button::No);
    }
    // Both outcomes can leave a row in insert, the refused one or the fresh one opened after a
    // save. It is dropped so that the next case starts clean.
    if (s.state() == ds::State::Insert) s.cancel();
  }
  // The last unload edited down: within what it took, nothing asked.
  s.last();
  // This row took 3 and left -3. Lowered to 2 it gives one back, hence -2: the stock is still
  // below zero, but the edit takes nothing more than before.
  s.edit();
  s.fieldByName("QUANTITA").setAsFloat(2);
  const int asked = prompter.asked().size();
  s.post();
  EXPECT_EQ(prompter.asked().size(), asked);
  EXPECT_EQ(onHand(), -2);
}

TEST_F(StockMovements, LossSavedAndLossDialogWithoutProductSavesNothing) {
  start();
  auto* f = open<stock::TPerditeF>(4);
  ASSERT_NE(f, nullptr);
  ds::SqlDataSet& p = dm().IBPerdite;
  p.append();
  p.fieldByName("ID_PROD").setAsInteger(2);
  p.fieldByName("QUANTITA").setAsInteger(2);
  f->PerditeFrame->SalvaContinua();
  // The loss is stored and the frame is already on the next empty row.
  EXPECT_EQ(p.state(), ds::State::Insert);
  EXPECT_EQ(scalar("select QPERDITA from PRODOTTI where ID_PROD = 2").toDouble(), 2);
  // The screen is left with that empty row still open; the final count of one loss shows that it
  // was not stored either.
  wnd->GoHome();
  std::unique_ptr<stock::TPerditeProdDlg> dlg(new stock::TPerditeProdDlg(dm()));
  // The dialog's frame has its own Data set. The product is left out on purpose, so that closing
  // with Accepted has an incomplete row to deal with.
  dlg->PerditeFrame->Data.append();
  dlg->PerditeFrame->Data.fieldByName("QUANTITA").setAsInteger(1);
  dlg->done(QDialog::Accepted);
  EXPECT_EQ(scalar("select count(*) from PERDITE").toInt(), 1);
}

TEST_F(StockMovements, TieAndUntieWriteBothSidesOrNothing) {
  start();
  // The first number is the unload, the second the load; the call with 900 and 2 below shows the
  // order, which two equal ids hide.
  stock::LegaScaricoCarico(dm(), 1, 1);
  // The tie copies serial, note and quantity from the load: the unload goes from 1 to 10. Joining
  // the columns with || gives null as soon as one of them is null, so a value that was not copied
  // fails the comparison.
  EXPECT_EQ(scalar("select ID_CAR || '|' || MATRICOLA || '|' || NOTEPRODOTTO || '|' || cast(QUANTITA as integer) from "
                   "SCARICO where ID_SCARICO = 1")
                .toString(),
            "1|SN-1|lotto A|10");
  EXPECT_EQ(scalar("select ID_SCAR from CARICO where ID_CARICO = 1").toInt(), 1);
  // The tied load is no longer free.
  std::unique_ptr<stock::TAssociaCaricoDlg> free(stock::TAssociaCaricoDlg::CreateEx(dm(), nullptr, 1, QVariant()));
  // Of product 1's two loads only load 2 is left to choose. The empty QVariant stands for an
  // unload with no tie, so the button that dissolves one is hidden.
  EXPECT_EQ(free->IBCarichi.recordCount(), 1);
  // isVisibleTo is asked instead of isVisible, which would be false for any child of a dialog that
  // has not been shown.
  EXPECT_FALSE(free->BtnDissassocia->isVisibleTo(free.get()));
  stock::SciogliScaricoCarico(dm(), 1, 1);
  EXPECT_TRUE(scalar("select ID_SCAR from CARICO where ID_CARICO = 1").isNull());
  EXPECT_TRUE(scalar("select ID_CAR from SCARICO where ID_SCARICO = 1").isNull());

  // A failure on the load's side leaves the unload untouched too.
  stockSql("alter table CARICO add constraint CK_TEST check (ID_SCAR is null or ID_SCAR < 500)");
  stockSql("insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA) values (900, 1, 'AB', '2026-02-02', 1)");
  EXPECT_ANY_THROW(stock::LegaScaricoCarico(dm(), 900, 2));
  EXPECT_TRUE(scalar("select ID_CAR from SCARICO where ID_SCARICO = 900").isNull());
  EXPECT_TRUE(scalar("select ID_SCAR from CARICO where ID_CARICO = 2").isNull());
}

TEST_F(StockMovements, UnloadFrameRemembersPatientAndTiesThroughTheDialog) {
  start();
  auto* f = open<stock::TScarichiF>(3);
  ASSERT_NE(f, nullptr);
  stock::TScarichiFrame* fr = f->ScarichiFrame;
  ds::SqlDataSet& s = dm().IBScarico;
  fr->AppendRemembered();
  s.fieldByName("ID_PROD").setAsInteger(1);
  s.fieldByName("QUANTITA").setAsInteger(1);
  s.fieldByName("PAZIENTE").setAsString("Rossi Mario");
  s.fieldByName("TERAPIA").setAsString("OTT");
  s.fieldByName("ID_DES").setAsString("P1");
  fr->SalvaContinua();
  // After the save the row in hand is the next one. Patient, treatment and recipient are carried
  // over; product and quantity are set again for each unload.
  EXPECT_EQ(s.fieldByName("PAZIENTE").asString(), "Rossi Mario");
  EXPECT_EQ(s.fieldByName("TERAPIA").asString(), "OTT");
  EXPECT_EQ(s.fieldByName("ID_DES").asString(), "P1");
  s.fieldByName("ID_PROD").setAsInteger(1);
  s.fieldByName("QUANTITA").setAsInteger(1);
  s.fieldByName("PAZIENTE").setAsString("Bianchi Anna");
  s.fieldByName("TERAPIA").clear();
  fr->SalvaContinua();
  EXPECT_EQ(s.fieldByName("PAZIENTE").asString(), "Bianchi Anna");
  EXPECT_TRUE(s.fieldByName("TERAPIA").isNull()) << "another patient drops the treatment";
  // The recipient is carried over whatever the patient, so it survives the change of name.
  EXPECT_EQ(s.fieldByName("ID_DES").asString(), "P1");
  s.cancel();
  // Tie the last unload to the first free load through the dialog.
  s.last();
  // The hook stands in for the user: it moves the dialog's load list to load 2 and returns
  // Accepted without showing anything. The caller then ties the load the list stands on. Any other
  // dialog is rejected, so it cannot be confirmed by accident.
  stock::RunStockDialog = [](QDialog& d) {
    auto* a = dynamic_cast<stock::TAssociaCaricoDlg*>(&d);
    if (!a) return int(QDialog::Rejected);
    a->IBCarichi.locate("ID_CARICO", 2);
    return int(QDialog::Accepted);
  };
  fr->Associa();
  const int id = s.fieldByName("ID_SCARICO").asInteger();
  EXPECT_EQ(s.fieldByName("ID_CAR").asInteger(), 2);
  // The same button ties or shows the load according to the state of the row, and its caption
  // follows; it goes back once the tie is dissolved.
  EXPECT_EQ(fr->BtnAssocia->text(), "Visu&alizza carico");
  EXPECT_EQ(scalar("select ID_SCAR from CARICO where ID_CARICO = 2").toInt(), id);
  // Dissassocia is a result code of its own beside Accepted and Rejected, and it is what makes
  // Associa dissolve the tie.
  stock::RunStockDialog = [](QDialog&) { return int(stock::TAssociaCaricoDlg::Dissassocia); };
  fr->Associa();
  EXPECT_TRUE(scalar("select ID_SCAR from CARICO where ID_CARICO = 2").isNull());
  EXPECT_EQ(fr->BtnAssocia->text(), "&Associare a un carico");
}

TEST_F(StockMovements, UnloadsIntoAnotherFileAllOrNothing) {
  start();
  const QString other = stockFile(dbcheck::StockCurrentVersion, "altro.fdb");
  // The same code has id 40 here and id 2 in the current file, so a match by id instead of by code
  // would show.
  stocktest::Conn(other).exec("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (40, 'MAS02', 'Mascherine altrove')");
  ds::MemDataSet rows;
  // The in-memory table gets its columns here and has to be prepared before the first append.
  stock::CreaTabellaScarichi(rows);
  auto add = [&](int prod, double q, const QString& tipo) {
    rows.append();
    rows.fieldByName("ID_PROD").setAsInteger(prod);
    rows.fieldByName("QUANTITA").setAsFloat(q);
    rows.fieldByName("TIPO_SCAR").setAsString(tipo);
    rows.fieldByName("ID_OP").setAsString("AB");
    rows.fieldByName("DATA").setAsDate(QDate(2026, 3, 2));
    // Every row names load 1 of the current file. A load id means nothing in another file, so the
    // unloads written there must have ID_CAR null.
    rows.fieldByName("ID_CAR").setAsInteger(1);
    rows.post();
  };
  add(1, 2, "0");   // a code with a quote, missing there: created
  add(2, 1, "0");   // matched by code
  add(77, 1, "0");  // not in this file: skipped
  // The result counts the rows written: three were given, and product 77 was left out without an
  // error.
  EXPECT_EQ(stock::ScaricaSuAltroFile(dm(), other, rows), 2);
  EXPECT_EQ(scalar("select NOME from PRODOTTI where CODICE = 'GU''A01'", other).toString(), "Guanti nitrile");
  EXPECT_EQ(scalar("select count(*) from SCARICO s join PRODOTTI p on p.ID_PROD = s.ID_PROD where p.CODICE = 'MAS02' "
                   "and s.ID_PROD = 40",
                   other)
                .toInt(),
            1);
  EXPECT_EQ(scalar("select count(*) from SCARICO where ID_CAR is not null", other).toInt(), 0);

  // A row the other file refuses half-way: nothing of this call is written there.
  stocktest::Conn(other).exec("alter table SCARICO add constraint CK_TEST check (QUANTITA < 100)");
  rows.emptyTable();
  // The first row is acceptable and the second breaks the check with 500. The count stays at the 2
  // of the earlier call only if the first is rolled back as well.
  add(2, 1, "0");
  add(2, 500, "0");
  EXPECT_THROW(stock::ScaricaSuAltroFile(dm(), other, rows), lm::Error);
  EXPECT_EQ(scalar("select count(*) from SCARICO", other).toInt(), 2);
  // An unreachable file is named.
  try {
    // The folder does not exist. ADD_FAILURE catches the case where no exception comes, which the
    // catch block alone would let pass.
    stock::ScaricaSuAltroFile(dm(), tmp.file("manca/nessuno.fdb"), rows);
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("nessuno.fdb"));
  }
}

TEST_F(StockMovements, UnloadDialogIntoTargetFileKeepsRowOnFailure) {
  start();
  const QString other = stockFile(dbcheck::StockCurrentVersion, "altro.fdb");
  std::unique_ptr<stock::TScaricoProdDlg> dlg(
      stock::TScaricoProdDlg::CreateEx(dm(), nullptr, "Rossi Mario", "OTT", "1", 2, 3, true));
  EXPECT_TRUE(dlg->File->BtnFile->isVisibleTo(dlg.get()));
  // Until another file is chosen, the global target is the current stock file.
  EXPECT_EQ(stock::TargetStockFile(), dm().IBDatabaseMagaz.databaseName());
  dlg->File->SetTarget(tmp.file("manca/nessuno.fdb"));
  dlg->File->SetTarget(other);
  int entries = 0;
  // Two targets were set, the first of them unreachable, and the menu must end up with a single
  // file entry, the reachable one. The entries are recognised by object name and the comparison
  // adds 0 or 1.
  for (QAction* a : dlg->File->PopupFile->actions()) entries += a->objectName() == "FileEntry";
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(dlg->File->FileEntry->isChecked());
  EXPECT_EQ(dlg->File->FileEntry->text(), other);
  // The dialog was made for a quantity of 3, so the check < 2 refuses exactly this row. Dropping
  // the check lets the same row go through on the second try without being filled in again.
  stockSql("alter table SCARICO add constraint CK_TEST check (QUANTITA < 2)", other);
  EXPECT_EQ(dlg->Scarica(false), QDialog::Rejected);
  EXPECT_EQ(dlg->ScarichiFrame->Data.state(), ds::State::Insert) << "the row stays to be written again";
  stockSql("alter table SCARICO drop constraint CK_TEST", other);
  EXPECT_EQ(dlg->Scarica(false), QDialog::Accepted);
  EXPECT_EQ(scalar("select PAZIENTE || '|' || TERAPIA || '|' || TIPO_SCAR from SCARICO", other).toString(), "Rossi Mario|OTT|1");
  EXPECT_EQ(scalar("select count(*) from SCARICO").toInt(), 1) << "nothing in the current file";
  // "File di default" writes here again.
  dlg->File->Default();
  EXPECT_FALSE(dlg->File->OtherFile());
}

TEST_F(StockMovements, KitUnloadChecksEveryRowThenWritesAllWithTies) {
  start();
  stock::CurrentOperator() = "AB";
  std::unique_ptr<stock::TScaricoDistintaDlg> dlg(stock::TScaricoDistintaDlg::CreateEx(dm(), nullptr, 1, "Rossi Mario", "OTT"));
  // The hook receives the kit dialog itself and plays the user on its table, which has one row for
  // each kit line. The patient comes from the CreateEx arguments; the first row is tied to load 1.
  stock::RunStockDialog = [](QDialog& d) {
    auto* k = dynamic_cast<stock::TScaricoDistintaDlg*>(&d);
    ds::MemDataSet& w = k->kbmMemScar;
    EXPECT_EQ(w.recordCount(), 2);
    w.first();
    EXPECT_EQ(w.fieldByName("PAZIENTE").asString(), "Rossi Mario");
    w.edit();
    w.fieldByName("ID_CAR").setAsInteger(1);
    w.post();
    w.next();
    w.edit();
    w.fieldByName("QUANTITA").setAsInteger(0);  // skipped without a message
    w.post();
    // done() is called because that is where the dialog acts on being accepted; result() then
    // hands back the outcome it settled on.
    k->done(QDialog::Accepted);
    return k->result();
  };
  EXPECT_EQ(dlg->Scarica(true), QDialog::Accepted);
  // Of the two kit lines only the one with a quantity is stored, marked with type 2.
  EXPECT_EQ(scalar("select count(*) from SCARICO where TIPO_SCAR = '2' and PAZIENTE = 'Rossi Mario' and TERAPIA = 'OTT'").toInt(), 1);
  const int id = scalar("select ID_SCARICO from SCARICO where TIPO_SCAR = '2'").toInt();
  EXPECT_EQ(scalar("select ID_SCAR from CARICO where ID_CARICO = 1").toInt(), id);

  // A row without product refuses the whole unload; a failure half-way writes nothing.
  ds::MemDataSet rows;
  stock::CreaTabellaScarichi(rows);
  // The second row has product 0, and it alone must keep the valid first row from being written.
  for (int prod : {2, 0}) {
    rows.append();
    rows.fieldByName("ID_PROD").setAsInteger(prod);
    rows.fieldByName("QUANTITA").setAsInteger(1);
    rows.post();
  }
  EXPECT_THROW(stock::ScriviScarichiDistinta(dm(), rows), lm::Error);
  rows.last();
  rows.edit();
  // The second row is made valid and tied to load 2, so the rows pass the checks and the failure
  // comes only later, when the tie is written.
  rows.fieldByName("ID_PROD").setAsInteger(1);
  rows.fieldByName("ID_CAR").setAsInteger(2);
  rows.post();
  // Load 1 already holds an unload id above 100, but Firebird does not test stored rows when a
  // check is added. Only the new tie to load 2 is refused.
  stockSql("alter table CARICO add constraint CK_TEST check (ID_SCAR is null or ID_SCAR < 100)");
  EXPECT_ANY_THROW(stock::ScriviScarichiDistinta(dm(), rows));
  // The seeded unload and the kit row of the first part; neither refused call has added anything.
  EXPECT_EQ(scalar("select count(*) from SCARICO").toInt(), 2);
  EXPECT_TRUE(scalar("select ID_SCAR from CARICO where ID_CARICO = 2").isNull());
}

TEST_F(StockMovements, KitCopyAndTreatmentRows) {
  start();
  // The name for the copy is queued here because Copia asks for it while it runs.
  prompter.answerText("Otturazione bis");
  {
    stock::TDistProdDlg dlg(dm());
    dm().IBDist.locate("ID_DIST", 1);
    const int copy = dlg.Copia();
    ASSERT_GT(copy, 1);
    // The copy has the same two lines, 2 and 1, under its own id, and the original keeps its own.
    EXPECT_EQ(scalar(QString("select count(*) from DET_DISTINTA where ID_DIST = %1").arg(copy)).toInt(), 2);
    EXPECT_EQ(scalar(QString("select sum(QUANTITA) from DET_DISTINTA where ID_DIST = %1").arg(copy)).toDouble(), 3);
    EXPECT_EQ(scalar("select count(*) from DET_DISTINTA where ID_DIST = 1").toInt(), 2);
  }
  stock::TTerapieDlg ter(dm());
  ds::SqlDataSet& t = dm().IBTerapia;
  t.append();
  t.fieldByName("TERAPIA").setAsString("OTT");
  t.fieldByName("ID_DIST").setAsInteger(1);
  // Kit and product exclude each other on a treatment, and the last one set wins. Setting the kit
  // also clears PROD_Q, since that quantity belongs to the product.
  t.fieldByName("ID_PROD").setAsInteger(2);
  EXPECT_TRUE(t.fieldByName("ID_DIST").isNull()) << "a product clears the kit";
  t.fieldByName("PROD_Q").setAsInteger(2);
  t.fieldByName("ID_DIST").setAsInteger(1);
  EXPECT_TRUE(t.fieldByName("ID_PROD").isNull());
  EXPECT_TRUE(t.fieldByName("PROD_Q").isNull());
  t.post();
  t.append();
  t.fieldByName("TERAPIA").setAsString("VUOTA");
  ter.done(QDialog::Accepted);  // "&Esci": the empty new row goes
  EXPECT_EQ(scalar("select count(*) from TERAPIA").toInt(), 1);
  // The test does not set TIPO_SCAR anywhere, so 1 is what a new treatment gets by default.
  EXPECT_EQ(scalar("select TIPO_SCAR from TERAPIA where TERAPIA = 'OTT'").toString(), "1");
}

TEST_F(StockMovements, TreatmentUnloadsKitOrProductByPhase) {
  start();
  // The same treatment has two phases: phase 0 unloads the kit with type 0, phase 1 unloads 4 of
  // product 2 with type 1.
  stockSql("insert into TERAPIA (TERAPIA, FASE, TIPO_SCAR, ID_DIST) values ('OTT', 0, '0', 1)");
  stockSql("insert into TERAPIA (TERAPIA, FASE, TIPO_SCAR, ID_PROD, PROD_Q) values ('OTT', 1, '1', 2, 4)");
  int asked = 0;
  stock::RunStockDialog = [&](QDialog& d) {
    ++asked;
    // accept() goes through done(), where the dialog stores its row; returning Accepted alone
    // would leave that out.
    d.accept();
    return int(QDialog::Accepted);
  };
  stock::CurrentOperator() = "AB";
  // "0" writes at once, below zero without a question; "1" shows the unload, and taking
  // the product below zero is then asked as for a typed unload.
  const int questions = prompter.asked().size();
  EXPECT_TRUE(stock::ScaricoDaTerapia(dm(), "Rossi Mario", "OTT", "cd", 0));
  EXPECT_EQ(asked, 0) << "\"0\" writes at once";
  EXPECT_EQ(prompter.asked().size(), questions);
  // Queued only after phase 0 has been shown to ask nothing. The kit has already taken product 2
  // from 0 to -1, and the 4 of phase 1 take it further down.
  prompter.answer(ui::Button::Yes);
  EXPECT_EQ(scalar("select count(*) from SCARICO where TERAPIA = 'OTT' and TIPO_SCAR = '2' and ID_OP = 'cd'").toInt(), 2);
  EXPECT_TRUE(stock::ScaricoDaTerapia(dm(), "Rossi Mario", "OTT", "cd", 1));
  EXPECT_EQ(asked, 1) << "\"1\" asks";
  EXPECT_TRUE(told().contains("Giacenza insufficiente")) << told().toStdString();
  // Product 2 now has two unloads; leaving out type 2 skips the kit's one.
  EXPECT_EQ(scalar("select cast(QUANTITA as integer) || '|' || TIPO_SCAR || '|' || PAZIENTE from SCARICO where "
                   "ID_PROD = 2 and TIPO_SCAR <> '2'")
                .toString(),
            "4|1|Rossi Mario");
  EXPECT_EQ(stock::CurrentOperator(), "AB") << "the program's operator is kept";
  EXPECT_FALSE(stock::ScaricoDaTerapia(dm(), "Rossi Mario", "NESSUNA", "cd", 0));
  // One seeded unload, two from the kit and one from phase 1; the unknown treatment returned false
  // and added none.
  EXPECT_EQ(scalar("select count(*) from SCARICO").toInt(), 4);
}

TEST_F(StockMovements, OrderLoadsEachLineWithItsFlagOnce) {
  start();
  stockSql("insert into ORDINI (ID_ORD, ID_OP, ID_FORN, STATO, NOME) values (5, 'AB', 7, 2, 'N. 1/2026')");
  stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO, ARRIVED, CARICATO) values (1, 5, 1, 3, 2, '1', '0')");
  stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO, ARRIVED, CARICATO) values (2, 5, 2, 200, 1, '1', '0')");
  stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, ARRIVED, CARICATO) values (3, 5, 2, 1, '0', '0')");
  stockSql("alter table CARICO add constraint CK_TEST check (QUANTITA < 100)");
  // The order was stored with state 2, so the order list has to be opened for that state to
  // contain it.
  dm().IBOrd.setParam("Stato", 2);
  dm().IBOrd.open();
  dm().IBDettOrd.open();
  auto* f = open<stock::TCarichiF>(2);
  ASSERT_NE(f, nullptr);
  stock::TCarichiF::RunOrderWindow = [](QDialog&) { return int(QDialog::Accepted); };
  EXPECT_EQ(f->CaricaDaOrdine(QDate(2026, 3, 5), "F-9"), -1) << "the second line fails";
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_ORD = 5").toInt(), 1);
  EXPECT_EQ(scalar("select CARICATO from DETT_ORDINI where ID_DETT_ORD = 1").toString(), "1");
  EXPECT_EQ(scalar("select CARICATO from DETT_ORDINI where ID_DETT_ORD = 2").toString(), "0") << "load and flag together";
  stockSql("update DETT_ORDINI set Q = 20 where ID_DETT_ORD = 2");
  // The quantity was changed by SQL behind the open dataset, which would otherwise still offer
  // 200.
  dm().IBDettOrd.refresh();
  EXPECT_EQ(f->CaricaDaOrdine(QDate(2026, 3, 5), "F-9"), 1) << "only the line not loaded yet";
  // Both arrived lines are flagged by now, so a third call finds nothing to load and does not
  // double the stock.
  EXPECT_EQ(f->CaricaDaOrdine(QDate(2026, 3, 5), "F-9"), 0);
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_ORD = 5 and NUM_FAT = 'F-9' and ID_FORN = 7").toInt(), 2);
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_PROD = 2 and ID_ORD = 5 and QUANTITA = 20").toInt(), 1);
  // SetUp does not restore this hook, unlike RunStockDialog, so the test has to put it back
  // itself.
  stock::TCarichiF::RunOrderWindow = [](QDialog& d) { return d.exec(); };
}

TEST_F(StockMovements, InvoiceDialogFindsSupplierIgnoringCase) {
  start();
  std::unique_ptr<stock::TCaricoFatDlg> dlg(
      stock::TCaricoFatDlg::CreateEx(dm(), nullptr, "F-1", "DENTAL sud", QDate(2026, 3, 1), 42, true));
  // The name is written in another case than the stored Dental Sud. Finding id 7 and still only
  // two suppliers shows that no second one was created for the spelling.
  EXPECT_EQ(dlg->CarichiFrame->FID_Forn.toInt(), 7);
  EXPECT_EQ(scalar("select count(*) from DITTE").toInt(), 2);
  ds::SqlDataSet& c = dm().IBCarico;
  // The dialog opens with a load already in insert that carries the invoice key.
  EXPECT_EQ(c.fieldByName("ID_FATT").asInteger(), 42);
  c.fieldByName("ID_PROD").setAsInteger(2);
  c.fieldByName("QUANTITA").setAsInteger(1);
  dlg->done(QDialog::Accepted);
  // Product 2's usual supplier is 8, but the load is stored with the invoice's supplier, 7.
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_FATT = 42 and ID_FORN = 7 and NUM_FAT = 'F-1'").toInt(), 1);
}

TEST_F(StockMovements, StockLibraryUnloadsATreatmentAndClosesItsFile) {
  start();
  // Type 0 is used because it writes without showing a dialog, which nobody would answer here.
  stockSql("insert into TERAPIA (TERAPIA, FASE, TIPO_SCAR, ID_PROD, PROD_Q) values ('IMP', 0, '0', 1, 1)");
  QLibrary lib(lmtest::builtPath(LM_MAGAZDYN));
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  using Apri = void (*)(quintptr);
  using Scarico = void (*)(const char*, const char*, const char*, int);
  using Chiudi = void (*)();
  // resolve() returns an untyped address, so the compiler cannot check these signatures against
  // the library. A change to an exported function has to be made in the matching alias too.
  auto apri = reinterpret_cast<Apri>(lib.resolve("ApriConfig"));
  auto scarico = reinterpret_cast<Scarico>(lib.resolve("ScaricoDaTerapia"));
  auto chiudi = reinterpret_cast<Chiudi>(lib.resolve("ChiudiConfig"));
  ASSERT_TRUE(apri && scarico && chiudi && lib.resolve("CaricoDaFattura"));
  apri(0);
  // Every use is framed by ApriConfig and ChiudiConfig. The results are read only after closing,
  // when the library has finished with the file.
  scarico("Verdi Luca", "IMP", "AB", 0);
  scarico("Verdi Luca", "NESSUNA", "AB", 0);  // no row: nothing
  chiudi();
  EXPECT_EQ(scalar("select count(*) from SCARICO where PAZIENTE = 'Verdi Luca' and ID_OP = 'AB'").toInt(), 1);
  // No stock file named, on the embedded engine: the file beside the others is made,
  // named in config.ini and unloaded into, without a word.
  useStockFile(QString());
  const QString beside = bin + "/database/MAGAZZINO.GDB";
  // Earlier messages are dropped, so the final check on texts covers only the runs that must stay
  // silent.
  prompter.clear();
  apri(0);
  scarico("Verdi Luca", "IMP", "AB", 0);  // a new file: the treatment has no materials there
  chiudi();
  ASSERT_TRUE(QFileInfo::exists(beside));
  EXPECT_EQ(settings::IniFile(bin + "/config.ini").ReadString("Database Mag", "File"), "MAGAZZINO.GDB");
  // The new file starts without materials, so the product and the treatment are added by hand. The
  // next run then has something to unload and shows that the file recorded in config.ini is the
  // one opened.
  stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (1, 'GA01', 'Garze')", beside);
  stockSql("insert into TERAPIA (TERAPIA, FASE, TIPO_SCAR, ID_PROD, PROD_Q) values ('IMP', 0, '0', 1, 1)", beside);
  apri(0);
  scarico("Verdi Luca", "IMP", "AB", 0);
  chiudi();
  EXPECT_EQ(scalar("select count(*) from SCARICO where PAZIENTE = 'Verdi Luca'", beside).toInt(), 1);
  EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
  // A database server named and no stock file: only the configuration can tell which
  // file it is; the message, nothing else.
  useStockFile(QString());
  // With a host set the library must not make a file on its own, as it did on the embedded engine.
  settings::IniFile(bin + "/config.ini").WriteString("Database", "host", "127.0.0.1");
  apri(0);
  scarico("Verdi Luca", "IMP", "AB", 0);
  chiudi();
  EXPECT_TRUE(told().contains("Nessun database configurato per il magazzino")) << told().toStdString();
  // Both files still have the single unload of the earlier runs, so the refused run wrote to
  // neither.
  EXPECT_EQ(scalar("select count(*) from SCARICO where PAZIENTE = 'Verdi Luca'").toInt(), 1);
  EXPECT_EQ(scalar("select count(*) from SCARICO where PAZIENTE = 'Verdi Luca'", beside).toInt(), 1);
}

}  // namespace

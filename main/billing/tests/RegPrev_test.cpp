// The quote editor opened by the data module's "Preventivo": rows chosen from the
// folder, a typed percentage spread over them, "Ok" writing folder and rows; a
// failing save keeps the window open and changes nothing.
#include "BillingDialogFixture.h"
#include "FetchAll.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "PrevImportoFinale.h"
#include "ConvImpManuale.h"
#include "PrevImp.h"
#include "PrintFrames.h"
#include "PropertyGrid.h"
#include "RegPrev.h"
#include "RegPrevSelectPrest.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

namespace {

// Rows 1, 2, 3 and 6 make up the quote: 333.33 + 333.33 + 333.34 + 50 = 1,050. Row 6 is paid, so
// discounts may change the price of the first three only, which add up to 1,000. Rows 4 and 5 stay
// outside the total, and most figures in the tests below derive from these sums.
class RegPrev : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterRegPrevDialog();
    chart(1, "16", "1", "333.33", "333.33");
    chart(2, "26", "0", "333.33", "333.33");
    chart(3, "36", "0", "333.34", "333.34");
    chart(4, "GL", "0", "200", "0", 1);           // excluded
    chart(5, "GL", "0", "80", "80", 2);           // not accepted: never in the quote
    chart(6, "11", "1", "50", "50", 0, "7");      // paid
  }
  void TearDown() override {
    // Undoes the global registration made in SetUp, so that no later test opens this editor by
    // accident.
    DMDialogs().RegPrev = {};
    BillingDialogTest::TearDown();
  }
  // The lines as the grid shows them: description and amount.
  static QStringList lines(TRegPrevDlg& d) {
    QStringList out;
    // Reads the view's own model, so the result follows the sorting on screen and not the order of
    // the dataset. Column 0 is the quantity, 1 the description and 2 the amount; the text puts the
    // description first, as in "Otturazione|4|1.050,00".
    QAbstractItemModel* m = d.cxGrid1DBTableView1->model();
    for (int r = 0; r < m->rowCount(); ++r)
      out << m->index(r, 1).data().toString() + "|" + m->index(r, 0).data().toString() + "|" +
                 m->index(r, 2).data().toString();
    return out;
  }
  // Sets the header field through the dataset, as a committed edit would. The post is what makes
  // the editor recompute, so the totals can be read right after this call.
  static void typePercent(TRegPrevDlg& d, const QString& text) {
    d.MemTablePrevGen->edit();
    d.MemTablePrevGen->fieldByName("ScontoPerc").setAsString(text);
    d.MemTablePrevGen->post();
  }
};

// Ten per cent of 1,050 is 105, and the paid row's share of it has to come from the others. Rows 1
// and 2 round to 300.00 each, and row 3, the last unpaid one, takes the remainder: 945 - 50 - 300
// - 300 = 295.
TEST_F(RegPrev, APercentageIsSpreadOverTheRowsAndOkWritesFolderAndRows) {
  start();
  QStringList lines;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    EXPECT_EQ(d.LabelTot->text(), "1.050,00");
    typePercent(d, "10");
    EXPECT_EQ(d.LabelTotSC->text(), "945,00");  // 1050 less 10 per cent; the paid row keeps its 50
    for (d.kbmMemTable1->first(); !d.kbmMemTable1->eof(); d.kbmMemTable1->next())
      lines << d.kbmMemTable1->fieldByName("Descrizione").asString() + "|" +
                   d.kbmMemTable1->fieldByName("PrInternal").asCurrency().toString(2);
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(lines.size(), 5) << lines.join(" / ").toStdString();  // four rows and the discount line
  // With a percentage and no lump sum, SCONTOIMPORTO is stored as null and not as zero. The
  // coalesce is needed because joining a null would turn the whole text into null.
  EXPECT_EQ(one("select PREVENTIVO || '|' || PREVTOTSCONT || '|' || SCONTO || '|' || coalesce(cast(SCONTOIMPORTO as varchar(20)), 'null') from "
                "CARTELLE where CODICE_CLIENTE = 12"),
            "1050.00|945.00|10|null");
  // Rows outside the discount are checked too: the excluded row 4 is stored at its full price of
  // 200, row 5 is left alone, and the paid row 6 keeps its 50.
  EXPECT_EQ(rows("select AUTOID, PREZZO, PREZZOSC, STATO from CLINICA order by AUTOID"),
            (QStringList{"1|333.33|300|0", "2|333.33|300|0", "3|333.34|295|0", "4|200|200|1", "5|80|80|2",
                         "6|50|50|0"}));
}

TEST_F(RegPrev, AFailingSaveKeepsTheWindowOpenAndChangesNothing) {
  // Rows 1 to 3 already hold prices above this limit and stay as they are. The check takes effect
  // when the save updates a row to 300.00, which is not below 300.
  sql("alter table CLINICA add constraint CK_QUOTE_TEST check (PREZZOSC < 300)");
  start();
  // PREVTOTSCONT may be null at this point. Without the coalesce the joined text would be null as
  // well, and the comparison after the failed save would prove little.
  const QString before = one("select PREVENTIVO || '|' || coalesce(PREVTOTSCONT, -1) from CARTELLE where CODICE_CLIENTE = 12");
  bool stillOpen = false;
  prompter.setAcknowledgeBoxes(true);
  prompter.answer(ui::Button::Yes);
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "10");
    d.ButtonOk->click();  // 300.00 is refused by the check
    // Has to be read inside the callback, between the refused "Ok" and "Annulla", since the editor
    // is closed once openQuote returns.
    stillOpen = d.isVisible();
    d.ButtonAnnulla->click();
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(one("select PREVENTIVO || '|' || coalesce(PREVTOTSCONT, -1) from CARTELLE where CODICE_CLIENTE = 12"), before);
  // The folder and the rows must fail together: neither the header total nor a single discounted
  // price may remain from the attempt.
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID < 4 order by AUTOID"),
            (QStringList{"333.33", "333.33", "333.34"}));
}

// The percentage must be a whole number. "10,5" is neither rounded nor cut to 10: the discounted
// total stays at the full 1.050,00 and a message tells the user.
TEST_F(RegPrev, ATypedPercentageWithDecimalsIsRefused) {
  start();
  prompter.setAcknowledgeBoxes(true);
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "10,5");
    EXPECT_EQ(d.LabelTotSC->text(), "1.050,00");
    d.ButtonOk->click();
  }));
  EXPECT_NE(promptTexts().find("numero intero"), std::string::npos) << promptTexts();
}

TEST_F(RegPrev, AFinalAmountAsPercentageLeavesTheRowsAddingUpToIt) {
  start();
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    // The handler is set up before the click because the amount dialog opens inside the click and
    // holds it until "Ok" closes the dialog.
    dmtest::whenShown<TprevimportofinaleDlg>([](TprevimportofinaleDlg& f) {
      // The percentage choice is the preset one, and the test relies on it: it types the amount
      // without touching the radio buttons, and MOD_SCONTO is stored as 1.
      EXPECT_TRUE(f.RBPercentuale->isChecked());
      f.EditImporto->setText("900,00");
      f.ButtonOk->click();
    });
    d.ButtonPev->click();
    EXPECT_EQ(d.LabelTotSC->text(), "900,00");
    d.ButtonOk->click();
  })) << promptTexts();
  // 14 per cent (the integer part of 14.28) and 3.00 lump sum; the cents left go to the last unpaid row.
  EXPECT_EQ(one("select SCONTO || '|' || SCONTOIMPORTO || '|' || PREVTOTSCONT || '|' || MOD_SCONTO from CARTELLE "
                "where CODICE_CLIENTE = 12"),
            "14|3.00|900.00|1");
  // Fourteen per cent off 333.33 leaves 286.66, and its share of the 3.00 lump sum, 3 x 333.33 /
  // 1,050 = 0.95, brings it to 285.71. Row 3 closes the sum: 900 - 50 - 285.71 - 285.71 = 278.58.
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID in (1, 2, 3, 6) order by AUTOID"),
            (QStringList{"285.71", "285.71", "278.58", "50"}));
}

// Unticking an unpaid row takes it out of the quote at once, while edits to a paid row are put
// back with a message. Both are tried in one visit to the dialog, so the totals must reflect the
// first change and none of the others.
TEST_F(RegPrev, TheTreatmentChoiceExcludesRowsAndPutsBackChangesToPaidRows) {
  start();
  prompter.setAcknowledgeBoxes(true);
  QString liveSum, paidPrice;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    dmtest::whenShown<TRegPrevSelectPrestDlg>([&](TRegPrevSelectPrestDlg& s) {
      QAbstractItemModel* m = dmtest::fetchAll(s.cxGrid1DBTableView1);
      ASSERT_EQ(m->rowCount(), 5);  // rows 1, 2, 3, 4 (excluded) and 6 (paid); 5 was not accepted
      EXPECT_FALSE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);  // "Zona"
      EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));  // row 2 out
      m->setData(m->index(4, 1), 70.0, Qt::EditRole);                              // the paid row's price
      m->setData(m->index(4, 0), Qt::Unchecked, Qt::CheckStateRole);               // and its inclusion
      // Read while the dialog is still open, to show that its sum follows each tick: 1,050 -
      // 333.33 = 716.67.
      liveSum = s.LabelImporto->text();
      // The check state is compared as a number, where 2 is Qt::Checked, so "50,00/2" means that
      // both the price and the inclusion of the paid row were put back.
      paidPrice = m->index(4, 1).data().toString() + "/" + QString::number(m->index(4, 0).data(Qt::CheckStateRole).toInt());
      s.ButtonEsci->click();
    });
    d.ButtonSeleziona->click();
    EXPECT_EQ(d.LabelTot->text(), "716,67");
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(liveSum, "716,67");
  EXPECT_EQ(paidPrice, "50,00/2");
  // One message for the price and one for the tick: each refused change is reported by itself.
  EXPECT_EQ(prompter.texts().filter("già pagata").size(), 2) << promptTexts();
  // Exclusion is stored as STATO 1 with PREZZO untouched, so the treatment keeps its price and can
  // be put back into the quote later.
  EXPECT_EQ(rows("select AUTOID || '|' || PREZZO || '|' || STATO from CLINICA where AUTOID in (2, 6) order by AUTOID"),
            (QStringList{"2|333.33|1", "6|50.00|0"}));
  EXPECT_EQ(one("select PREVENTIVO || '|' || PREVTOTSCONT from CARTELLE where CODICE_CLIENTE = 12"), "716.67|716.67");
}

// The settings belong to the practice, not to the quote. "Ok" in their dialog writes them to the
// configuration database at once, and leaving the quote with "Annulla" does not take them back.
TEST_F(RegPrev, PrintSettingsCommittedAndTheLinesComposedAgain) {
  cfg("update IMP_CONTAB set TESTOP = 0, PRESTNULLEP = '0'");
  start();
  QStringList before, after;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    before = lines(d);
    dmtest::whenShown<TPrevImpDlg>([](TPrevImpDlg& s) {
      // The entry is chosen by its stored data and not by its position, so the test still holds if
      // the list is put in another order.
      s.Frame->ComboTestoP->setCurrentIndex(s.Frame->ComboTestoP->findData("1"));  // "Raggruppa per prestazione"
      s.ButtonOk->click();
    });
    d.ButtonImpostazioni->click();
    EXPECT_EQ(d.tipoTesto, 1);
    after = lines(d);
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(before.size(), 4) << before.join(" / ").toStdString();
  // The four separate lines become one, with the quantity 4 and the sum of the four prices.
  // Grouping must not change the total.
  EXPECT_EQ(after, (QStringList{"Otturazione|4|1.050,00"})) << after.join(" / ").toStdString();
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TESTOP from IMP_CONTAB"), QStringList{"1"});
}

// The insurer's and the patient's shares always add up to the invoice amount, whichever of the two
// is typed. The first part tries this on the dialog alone, the second through the editor and its
// save.
TEST_F(RegPrev, TheManualReimbursementIsSplitBetweenInsurerAndPatient) {
  // The dialog on its own: typing one share gives the other.
  TconvimpmanualeDlg c;
  c.IMPORTOFAT = Currency::fromString("100");
  c.IMPORTOCONV = Currency::fromString("20");
  c.show();
  EXPECT_EQ(c.EditImportoPaz->text(), "80,00");
  // 100 - 30 = 70, and both the field shown and the IMPORTOCONV value the caller reads must
  // follow.
  type(c.EditImportoPaz, "30");
  EXPECT_EQ(c.IMPORTOCONV.toString(2), "70,00");
  EXPECT_EQ(c.EditImportoEnte->text(), "70,00");
  // An emptied share counts as zero, so the patient is left with the whole 100,00.
  type(c.EditImportoEnte, "");
  EXPECT_EQ(c.EditImportoPaz->text(), "100,00");
  c.close();

  // The flag is set before the editor opens because it is what puts the folder under manual
  // reimbursement. It must still be 1 after the save.
  sql("update CARTELLE set PREZZO_CONV_MANUALE = '1' where CODICE_CLIENTE = 12");
  start();
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    dmtest::whenShown<TconvimpmanualeDlg>([](TconvimpmanualeDlg& m) {
      EXPECT_EQ(m.LabelImportoFt->text(), "1.050,00");
      type(m.EditImportoEnte, "400");
      m.ButtonOk->click();
    });
    // The grid names the button after its row, with "Button" added, so the row's name has to be
    // asked from the grid first.
    auto* button = d.cxDBVerticalGrid1->findChild<QToolButton*>(d.cxDBVerticalGrid1->rowNameOf("ImpConv") + "Button");
    ASSERT_TRUE(button);
    button->click();
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(one("select PREVCONV || '|' || PREZZO_CONV_MANUALE from CARTELLE where CODICE_CLIENTE = 12"), "400.00|1");
}

// Under method 2 the price of a line is typed directly and the header discount is derived from it,
// the reverse of the percentage case. The difference is a lump sum: 1,050 - 1,016.67 = 33.33.
TEST_F(RegPrev, ManualMethodLinePricesMakeTheDiscountedTotal) {
  sql("update CARTELLE set MOD_SCONTO = '2' where CODICE_CLIENTE = 12");
  start();
  QString header;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    QAbstractItemModel* m = d.cxGrid1DBTableView1->model();
    ASSERT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);  // the price of a line
    EXPECT_TRUE(m->setData(m->index(0, 2), 300.0, Qt::EditRole));  // row 1: 333.33 -> 300
    EXPECT_EQ(d.LabelTotSC->text(), "1.016,67");
    header = d.MemTablePrevGen->fieldByName("ScontoPerc").asString() + "|" +
             d.MemTablePrevGen->fieldByName("ScontoImp").asCurrency().toString(2);
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(header, "0|33,33");
  // Here the percentage is the part without a value: the header shows 0, but SCONTO is stored as
  // null, which the coalesce turns into -1.
  EXPECT_EQ(one("select PREVTOTSCONT || '|' || SCONTOIMPORTO || '|' || coalesce(SCONTO, -1) from CARTELLE where "
                "CODICE_CLIENTE = 12"),
            "1016.67|33.33|-1");
  // The typed discount stays on its own row. It is not spread, so row 2 keeps its 333.33.
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID in (1, 2) order by AUTOID"), (QStringList{"300", "333.33"}));
}

TEST_F(RegPrev, LineToolsRefusedDeletionsSortAndExport) {
  start();
  prompter.setAcknowledgeBoxes(true);
  QTemporaryDir dir;
  const QString file = dir.filePath("preventivo.xlsx");
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "10");  // a discount line
    // "Salva" and "Annulla" for a line are enabled only while a line is being entered, hence the
    // checks before the addition, during it and after the save.
    EXPECT_FALSE(d.ButtonSalvaLinea->isEnabled());
    d.ButtonAggiungi->click();
    EXPECT_TRUE(d.ButtonSalvaLinea->isEnabled());
    d.kbmMemTable1->fieldByName("Descrizione").setAsString("Controllo annuale");
    d.ButtonSalvaLinea->click();
    EXPECT_FALSE(d.ButtonAnnullaLinea->isEnabled());
    // The discount line is not deleted.
    QAbstractItemModel* m = d.cxGrid1DBTableView1->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 1).data().toString() == "Sconto") d.cxGrid1DBTableView1->setCurrentIndex(m->index(r, 1));
    // The deletion is refused with a message, so six lines remain: four treatments, the one just
    // added and the discount.
    d.ButtonElimina->click();
    EXPECT_EQ(lines(d).size(), 6);
    // A click on the price header sorts the lines as shown, not as printed.
    QHeaderView* h = d.cxGrid1DBTableView1->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
    // The first click may sort either way. A second one is sent only if the order came out
    // descending, so the check below does not depend on the header's initial state.
    if (h->sortIndicatorOrder() != Qt::AscendingOrder)
      QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
    // The discount is a negative amount, 945 - 1,050 = -105, so a sort by value puts it first.
    EXPECT_TRUE(lines(d).first().startsWith("Sconto|")) << lines(d).join(" / ").toStdString();
    EXPECT_EQ(d.kbmMemTable1->recordCount(), 6);
    EXPECT_TRUE(d.EsportaExcel(file));
    prompter.answer(ui::Button::Yes);  // leave the changed quote
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_NE(promptTexts().find("La linea dello sconto"), std::string::npos) << promptTexts();
  QFile x(file);
  ASSERT_TRUE(x.open(QIODevice::ReadOnly));
  // An xlsx workbook is a ZIP archive, and those begin with the letters PK. This tells a real
  // workbook from an empty or plain text file.
  EXPECT_TRUE(x.read(2) == "PK");  // a workbook
}

// A patient whose agreement names a quote report of its own gets the rows without price as well,
// even though the practice's setting hides them. Row 7 costs nothing and would be missing from the
// lines without that override.
TEST_F(RegPrev, AnAgreementWithItsOwnQuoteReportListsRowsWithoutPrice) {
  chart(7, "12", "0", "0", "0");
  cfg("update IMP_CONTAB set TESTOP = 0, PRESTNULLEP = '0'");  // the practice lists no row without price
  cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE, REPORT_PREV) values ('ENT', 'Ente', 'PrevEnte')");
  // The patient is tied to the agreement by its description, "Ente", and not by its code, "ENT".
  sql("update ANAGRAFICA set CONVENZIONATO = 'Ente' where CODICE_CLIENTE = 12");
  start();
  QStringList agreement;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    EXPECT_EQ(d.PRESTNULLEP, "1");
    EXPECT_EQ(d.ReportPrev, "PrevEnte");
    agreement = lines(d);
    d.ButtonAnnulla->click();
  }));
  EXPECT_EQ(agreement.filter("su 12").size(), 1) << agreement.join(" / ").toStdString();
}

// The folder is changed through the data module while the editor is open, and the header is read
// right after the post. It has to follow by itself, with no reload or reopening.
TEST_F(RegPrev, TheFolderBalanceModeFollowsIntoTheHeader) {
  start();
  QString seen;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    dm->IBCart->edit();
    dm->IBCart->fieldByName("CLIN_SCAD").setAsString("1");
    dm->IBCart->post();
    seen = d.MemTablePrevGen->fieldByName("Clin_Scad").asString();
    d.ButtonAnnulla->click();
  }));
  EXPECT_EQ(seen, "1");
}

// A crown with two attached rows on 16 (type "PR", in TIPOLOGIE) and a filling on 26
// whose type "XX" is missing there, composed by the modes chosen in the settings dialog.
TEST_F(RegPrev, TheSettingsModesComposeAttachedRowsAndTypes) {
  cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('PR', 'Protesi')");
  cfg("update IMP_CONTAB set TESTOP = 0, PRESTNULLEP = '0', NOPREZZIP = '0', NOSCONTOP = '0'");
  // The fixture's own rows would mix with the crown and its attached rows, so the folder starts
  // empty here.
  sql("delete from CLINICA");
  // The last two figures are PROGRESSIVO and VIEWID. The crown has PROGRESSIVO 0 and its two
  // attached rows 10 on the same tooth, which is what mode 3 uses to fold them together.
  const char* rowsSql[] = {"10, '16', 'COR', 'Corona', 'PR', 500, 0, 1", "11, '16', 'PER', 'Perno', 'PR', 100, 10, 2",
                           "12, '16', 'RIC', 'Ricostruzione', 'PR', 50, 10, 3",
                           "13, '26', 'OTT', 'Otturazione', 'XX', 80, 0, 4"};
  for (const char* v : rowsSql)
    sql(QString("insert into CLINICA (AUTOID, DENTE, TERAPIA, DESCRIZIONE, TIPO, PREZZO, PROGRESSIVO, VIEWID, "
                "CODICE_CLIENTE, NUMERO_CARTELLA, FATTO, PREZZOSC, STATO) values (%1, 12, 1, '0', 0, 0)")
            .arg(v));
  start();
  QMap<int, QStringList> composed;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    composed[0] = lines(d);
    // The settings are changed twice in the same editor, so each mode must compose the lines
    // afresh from the treatments and not from the lines the previous mode left.
    for (int mode : {3, 2}) {
      dmtest::whenShown<TPrevImpDlg>([mode](TPrevImpDlg& s) {
        s.Frame->ComboTestoP->setCurrentIndex(s.Frame->ComboTestoP->findData(QString::number(mode)));
        s.ButtonOk->click();
      });
      d.ButtonImpostazioni->click();
      composed[mode] = lines(d);
    }
    prompter.answer(ui::Button::Yes);  // the folder never had a quote: leaving asks
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(composed[0], (QStringList{"Corona su 16|1|500,00", "Perno su 16|1|100,00", "Ricostruzione su 16|1|50,00",
                                      "Otturazione su 26|1|80,00"}));
  // Attached rows disappear into their main one: 500 + 100 + 50 = 650 with quantity 1, since it is
  // still a single crown.
  EXPECT_EQ(composed[3], (QStringList{"Corona su 16|1|650,00", "Otturazione su 26|1|80,00"}));
  // Grouping by type counts every row, hence the quantity 3. A type missing from TIPOLOGIE gives a
  // line with an empty description, but its 80,00 is kept so that the total stays right.
  EXPECT_EQ(composed[2], (QStringList{"Prestazioni di Protesi|3|650,00", "|1|80,00"}));
}

TEST_F(RegPrev, TheProgressPageTotalsTheHeaderAndDeleteClearsThePercentage) {
  start();
  QString progress, afterDelete;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "10");
    d.cxPageControl1->setCurrentIndex(1);  // "Avanzamento cure"
    ds::DataSet* h = d.MemTablePrevGen;
    // Done and to do are each totalled twice, at the discounted and at the list price. The list
    // figures are 333.33 + 50 = 383.33 and 333.33 + 333.34 = 666.67, together the full 1,050.
    progress = h->fieldByName("ImpFatte").asCurrency().toString(2) + "|" +
               h->fieldByName("ImpFatteListino").asCurrency().toString(2) + "|" +
               h->fieldByName("ImpNoFatte").asCurrency().toString(2) + "|" +
               h->fieldByName("ImpNoFatteListino").asCurrency().toString(2);
    EXPECT_FALSE(d.ButtonImpostazioni->isVisible());
    d.cxPageControl1->setCurrentIndex(0);
    // The key goes to the editor of the percentage row itself. Delete there clears the value and
    // applies it immediately, so the total is back at 1.050,00 without Enter or a change of focus.
    QWidget* perc = d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("ScontoPerc"));
    QTest::keyClick(perc, Qt::Key_Delete);
    afterDelete = d.LabelTotSC->text();
    d.ButtonAnnulla->click();
  })) << promptTexts();
  // Done: rows 1 (300.00 of 333.33) and 6 (paid, 50.00); to do: rows 2 and 3 (300.00 + 295.00).
  EXPECT_EQ(progress, "350,00|383,33|595,00|666,67");
  EXPECT_EQ(afterDelete, "1.050,00");
}

// The progress lists are filled where they are read: a print before the page was ever
// entered, the page itself, and a change made while the page is shown.
TEST_F(RegPrev, TheProgressListsFollowTheDiscountWhereverTheyAreRead) {
  start();
  // Gives row count and sum for the two lists, as in "2:350,00|2:595,00". It reads the datasets
  // and not the grids, so it works before the page has been shown.
  const auto sums = [](TRegPrevDlg& d) {
    QStringList out;
    for (ds::DataSet* t : {static_cast<ds::DataSet*>(d.kbTBFatte), static_cast<ds::DataSet*>(d.kbTBNoFatte)}) {
      Currency sum;
      int rows = 0;
      for (t->first(); !t->eof(); t->next(), ++rows) sum += t->fieldByName("Prezzo").asCurrency();
      out << QString::number(rows) + ":" + sum.toString(2);
    }
    return out.join("|");
  };
  QMap<QString, QString> seen;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    typePercent(d, "10");
    // Prepares the print while the progress page has never been opened. If the lists were filled
    // only on entering the page, they would be empty here.
    d.WMPreparaStampa();
    seen["print"] = sums(d);
    d.cxPageControl1->setCurrentIndex(1);  // "Avanzamento cure"
    seen["page"] = sums(d);
    seen["grids"] = QString::number(d.cxGridFatte->model()->rowCount()) + "|" +
                    QString::number(d.cxGridNoFatte->model()->rowCount());
    // The page stays in front while the discount changes, so no page switch can trigger the
    // refill: the change itself has to.
    typePercent(d, "20");
    seen["changed on the page"] = sums(d);
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  })) << promptTexts();
  // Done: rows 1 and 6 (paid, 50.00); to do: rows 2 and 3; the four add up to the discounted
  // 1,050.00 (945.00 at 10%, 840.00 at 20%).
  EXPECT_EQ(seen["print"], "2:350,00|2:595,00");
  EXPECT_EQ(seen["page"], "2:350,00|2:595,00");
  EXPECT_EQ(seen["grids"], "2|2");
  // At 20 per cent rows 1 and 2 become 266.66 each and row 3 takes the rest, 840 - 50 - 533.32 =
  // 256.68. Done is 266.66 + 50 = 316.66 and to do is 266.66 + 256.68 = 523.34.
  EXPECT_EQ(seen["changed on the page"], "2:316,66|2:523,34");
}

// The progress lists' share columns, captioned as the lines' own, show only when some
// treatment of the quote has an insurer share.
TEST_F(RegPrev, ProgressShareColumnsShowOnlyWithAnInsurerShare) {
  start();
  // The case without a share must come first, because the update below stays in the database for
  // the following pass.
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share ? "with a share" : "without");
    if (share) sql("update CLINICA set PREZZO_CONV = 30 where CODICE_CLIENTE = 12");
    QStringList shown;
    ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
      d.cxPageControl1->setCurrentIndex(1);  // "Avanzamento cure"
      for (QTableView* v : {d.cxGridFatte, d.cxGridNoFatte}) {
        QStringList heads;
        // The share columns are in the model in both cases and are merely hidden in the view, so
        // counting the model's columns would not show the difference.
        for (int c = 0; c < v->model()->columnCount(); ++c)
          if (!v->isColumnHidden(c)) heads << v->model()->headerData(c, Qt::Horizontal).toString();
        shown << heads.join(",");
      }
      d.ButtonAnnulla->click();
    })) << promptTexts();
    const QString expected = share ? "Descrizione,Pr. Sc.,Pr. Lis.,Quota Ente,Quota Paziente"
                                   : "Descrizione,Pr. Sc.,Pr. Lis.";
    EXPECT_EQ(shown, QStringList({expected, expected}));
  }
}

}  // namespace

// The quote editor opened by the data module's "Preventivo": rows chosen from the
// folder, a typed percentage spread over them, "Ok" writing folder and rows; a
// failing save keeps the window open and changes nothing.
#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "PrevImportoFinale.h"
#include "RegPrev.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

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
    DMDialogs().RegPrev = {};
    BillingDialogTest::TearDown();
  }
  bool open(std::function<void(TRegPrevDlg&)> act) {
    bool shown = false;
    dmtest::whenShown<TRegPrevDlg>([&](TRegPrevDlg& d) {
      shown = true;
      act(d);
    });
    dm->ActionPreventivoExecute();
    return shown;
  }
  static void typePercent(TRegPrevDlg& d, const QString& text) {
    d.MemTablePrevGen->edit();
    d.MemTablePrevGen->fieldByName("ScontoPerc").setAsString(text);
    d.MemTablePrevGen->post();
  }
};

TEST_F(RegPrev, APercentageIsSpreadOverTheRowsAndOkWritesFolderAndRows) {
  start();
  QStringList lines;
  ASSERT_TRUE(open([&](TRegPrevDlg& d) {
    EXPECT_EQ(d.LabelTot->text(), "1.050,00");
    typePercent(d, "10");
    EXPECT_EQ(d.LabelTotSC->text(), "945,00");  // 1050 less 10 per cent; the paid row keeps its 50
    for (d.kbmMemTable1->first(); !d.kbmMemTable1->eof(); d.kbmMemTable1->next())
      lines << d.kbmMemTable1->fieldByName("Descrizione").asString() + "|" +
                   d.kbmMemTable1->fieldByName("PrInternal").asCurrency().toString(2);
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(lines.size(), 5) << lines.join(" / ").toStdString();  // four rows and the discount line
  EXPECT_EQ(one("select PREVENTIVO || '|' || PREVTOTSCONT || '|' || SCONTO || '|' || coalesce(cast(SCONTOIMPORTO as varchar(20)), 'null') from "
                "CARTELLE where CODICE_CLIENTE = 12"),
            "1050.00|945.00|10|null");
  EXPECT_EQ(rows("select AUTOID, PREZZO, PREZZOSC, STATO from CLINICA order by AUTOID"),
            (QStringList{"1|333.33|300|0", "2|333.33|300|0", "3|333.34|295|0", "4|200|200|1", "5|80|80|2",
                         "6|50|50|0"}));
}

TEST_F(RegPrev, AFailingSaveKeepsTheWindowOpenAndChangesNothing) {
  sql("alter table CLINICA add constraint CK_QUOTE_TEST check (PREZZOSC < 300)");
  start();
  const QString before = one("select PREVENTIVO || '|' || coalesce(PREVTOTSCONT, -1) from CARTELLE where CODICE_CLIENTE = 12");
  bool stillOpen = false;
  prompter.setAcknowledgeBoxes(true);
  prompter.answer(ui::Button::Yes);
  ASSERT_TRUE(open([&](TRegPrevDlg& d) {
    typePercent(d, "10");
    d.ButtonOk->click();  // 300.00 is refused by the check
    stillOpen = d.isVisible();
    d.ButtonAnnulla->click();
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(one("select PREVENTIVO || '|' || coalesce(PREVTOTSCONT, -1) from CARTELLE where CODICE_CLIENTE = 12"), before);
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID < 4 order by AUTOID"),
            (QStringList{"333.33", "333.33", "333.34"}));
}

TEST_F(RegPrev, ATypedPercentageWithDecimalsIsRefused) {
  start();
  prompter.setAcknowledgeBoxes(true);
  ASSERT_TRUE(open([&](TRegPrevDlg& d) {
    typePercent(d, "10,5");
    EXPECT_EQ(d.LabelTotSC->text(), "1.050,00");
    d.ButtonOk->click();
  }));
  EXPECT_NE(promptTexts().find("numero intero"), std::string::npos) << promptTexts();
}

TEST_F(RegPrev, AFinalAmountAsPercentageLeavesTheRowsAddingUpToIt) {
  start();
  ASSERT_TRUE(open([&](TRegPrevDlg& d) {
    dmtest::whenShown<TprevimportofinaleDlg>([](TprevimportofinaleDlg& f) {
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
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID in (1, 2, 3, 6) order by AUTOID"),
            (QStringList{"285.71", "285.71", "278.58", "50"}));
}

}  // namespace

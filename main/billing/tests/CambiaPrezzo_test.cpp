// "Cambia Prezzo" and "Prezzi Convenzione" opened by the data module's commands on
// a folder whose rows come from a price list with component rows and three prices.
#include "BillingDialogFixture.h"
#include "CambiaPrezzo.h"
#include "DMClt.h"
#include "SqlDataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

using cambiaprezzo::LeggiImporto;
using cambiaprezzo::TIndiceListino;
using cambiaprezzo::TrovaPrestazione;

TEST(CambiaPrezzoRules, AManualAmountIsReadWithCommaOrDot) {
  struct Case {
    const char* typed;
    std::optional<qint64> cents;
  } cases[] = {{"12.5", 1250}, {" 12,5 ", 1250}, {"100", 10000}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
               {"", std::nullopt}, {"12,5€", std::nullopt}};
  for (const Case& c : cases) {
    const auto v = LeggiImporto(QString::fromUtf8(c.typed));
    EXPECT_EQ(v.has_value(), c.cents.has_value()) << c.typed;
    if (v && c.cents) EXPECT_EQ(v->raw(), *c.cents * 100) << c.typed;
  }
}

// The index finds what the plain search finds (the first main row of the code in the
// list's order), for a list in code order and for one out of order.
TEST(CambiaPrezzoRules, TheListIndexFindsTheFirstMainRowOfACode) {
  const auto list = [](std::initializer_list<std::pair<const char*, int>> rows) {
    QList<money::TPrezzoListino> out;
    for (const auto& [code, prog] : rows) out.append({QString::fromLatin1(code), prog, {}});
    return out;
  };
  const QList<QList<money::TPrezzoListino>> lists = {
      list({{"AAA", 0}, {"COR", 0}, {"COR", 1}, {"COR", 0}, {"IGI", 1}, {"IGI", 0}, {"ZZZ", 2}}),  // in code order
      list({{"IGI", 1}, {"COR", 1}, {"COR", 0}, {"AAA", 0}, {"IGI", 0}, {"COR", 0}, {"ZZZ", 2}}),  // out of order
  };
  for (const QList<money::TPrezzoListino>& l : lists) {
    const TIndiceListino index(l);
    for (const char* code : {"AAA", "COR", " COR ", "IGI", "ZZZ", "XXX", "", "CO"})
      EXPECT_EQ(index.Trova(QString::fromLatin1(code)), TrovaPrestazione(l, QString::fromLatin1(code)))
          << code << " in " << l.first().terapia.toStdString();
  }
}

class CambiaPrezzo : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterCambiaPrezzoDialog();
    cfg("create table COD_PROVA (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD "
        "integer not null, DESCRIZIONE varchar(60), PREZZO numeric(15,4), PREZZO1 numeric(15,4), PREZZO2 "
        "numeric(15,4), PREZZOTOT numeric(15,4), primary key (TERAPIA, PROGRESSIVO, ID_COD))");
    code("COR", 0, 1, 100, 80, 120);
    code("COR", 1, 2, 10, 8, 12);
    code("COR", 2, 3, 20, 16, 24);
    code("IGI", 0, 4, 50, 45, 40);
    sql("update CARTELLE set PREZZIARIO = 'COD_PROVA' where CODICE_CLIENTE = 12");
    row(1, "COR", 0, "0", 0, 80);
    row(2, "COR", 1, "0", 0, 5);  // attached to 1
    row(3, "COR", 1, "0", 0, 5);
    row(4, "COR", 1, "0", 0, 5);  // a third attached row: no component left
    row(5, "COR", 0, "0", 0, 80);
    row(6, "COR", 0, "1", 0, 80);  // done
    row(7, "IGI", 0, "0", 0, 50);
    row(8, "XXX", 0, "0", 0, 30);  // in no list
    row(9, "COR", 0, "0", 1, 80);  // excluded
  }
  void TearDown() override {
    DMDialogs().CambiaPrezzo = {};
    BillingDialogTest::TearDown();
  }
  void code(const char* t, int prog, int id, int p, int p1, int p2) {
    cfg(QString("insert into COD_PROVA (TERAPIA, PROGRESSIVO, ID_COD, PREZZO, PREZZO1, PREZZO2) values ('%1', %2, %3, "
                "%4, %5, %6)")
            .arg(t)
            .arg(prog)
            .arg(id)
            .arg(p)
            .arg(p1)
            .arg(p2));
  }
  void row(int id, const char* t, int prog, const char* fatto, int stato, int prezzo) {
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, "
                "PREZZO, PREZZOSC, STATO, PROGRESSIVO, VIEWID) values (12, 1, %1, '16', '%2', 'Prova', '%3', %4, %4, "
                "%5, %6, %1)")
            .arg(id)
            .arg(t, fatto)
            .arg(prezzo)
            .arg(stato)
            .arg(prog));
  }
  bool open(int autoid, int page, std::function<void(TCambiaPrezzoDlg&)> act) {
    EXPECT_TRUE(dm->IBClin->active());
    EXPECT_TRUE(dm->IBClin->locate("AUTOID", autoid));
    bool shown = false;
    dmtest::whenShown<TCambiaPrezzoDlg>([&](TCambiaPrezzoDlg& d) {
      shown = true;
      act(d);
    });
    dm->ActionClinPrezzoExecute(page);
    return shown;
  }
  QStringList prices() { return rows("select AUTOID || ':' || PREZZO from CLINICA order by AUTOID"); }
};

TEST_F(CambiaPrezzo, APriceForEveryPlannedRowOfTheCodeWithItsComponents) {
  start();
  bool prezzo1 = false;
  ASSERT_TRUE(open(1, 0, [&](TCambiaPrezzoDlg& d) {
    prezzo1 = d.RBPrezzo[1]->isChecked();  // 80 is "Prezzo 1"
    d.RBPrezzo[0]->click();
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_TRUE(prezzo1);
  EXPECT_EQ(prices(), (QStringList{"1:100.00", "2:10.00", "3:20.00", "4:5.00", "5:100.00", "6:80.00", "7:50.00",
                                   "8:30.00", "9:80.00"}));
}

TEST_F(CambiaPrezzo, AManualAmountOnTheRowThenAnnullaGivesTheStartingPricesBack) {
  start();
  QStringList during;
  ASSERT_TRUE(open(1, 0, [&](TCambiaPrezzoDlg& d) {
    d.CheckBoxTutte->setChecked(false);
    prompter.answerText("12.5");
    d.ButtonManuale->click();
    during = prices();
    prompter.setAcknowledgeBoxes(true);
    prompter.answerText("abc");
    d.ButtonManuale->click();  // not a number: nothing changes
    EXPECT_EQ(prices(), during);
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(during.mid(0, 5), (QStringList{"1:12.50", "2:12.50", "3:12.50", "4:5.00", "5:80.00"}));
  EXPECT_NE(promptTexts().find("non è un importo valido"), std::string::npos) << promptTexts();
  EXPECT_EQ(prices(), (QStringList{"1:80.00", "2:5.00", "3:5.00", "4:5.00", "5:80.00", "6:80.00", "7:50.00", "8:30.00",
                                   "9:80.00"}));
}

TEST_F(CambiaPrezzo, AltreAzioniRepricesEveryPlannedMainRowFoundInAList) {
  start();
  ASSERT_TRUE(open(7, 0, [&](TCambiaPrezzoDlg& d) {
    prompter.answer(ui::Button::Yes);
    d.ButtonAltreAzioni->menu()->actions().at(2)->trigger();  // "prezzo 2"
  })) << promptTexts();
  EXPECT_EQ(prices(), (QStringList{"1:120.00", "2:12.00", "3:24.00", "4:5.00", "5:120.00", "6:80.00", "7:40.00",
                                   "8:30.00", "9:80.00"}));
}

// An attached row already done is written on its own between the others (the chart
// rows' rules for done rows): the prices and discounted prices come out the same.
TEST_F(CambiaPrezzo, AltreAzioniWritesADoneAttachedRowInItsTurn) {
  sql("update CLINICA set FATTO = '1' where AUTOID = 3");
  start();
  ASSERT_TRUE(open(7, 0, [&](TCambiaPrezzoDlg& d) {
    prompter.answer(ui::Button::Yes);
    d.ButtonAltreAzioni->menu()->actions().at(2)->trigger();  // "prezzo 2"
  })) << promptTexts();
  EXPECT_EQ(prices(), (QStringList{"1:120.00", "2:12.00", "3:24.00", "4:5.00", "5:120.00", "6:80.00", "7:40.00",
                                   "8:30.00", "9:80.00"}));
  const QStringList discounted = rows("select PREZZOSC from CLINICA where AUTOID in (2, 3) order by AUTOID");
  ASSERT_EQ(discounted.size(), 2);
  EXPECT_DOUBLE_EQ(discounted[1].toDouble(), 2 * discounted[0].toDouble()) << discounted.join(" ").toStdString();  // 24 and 12, one discount
}

// A row refused by the file halfway through: the rows repriced before it stay
// written (committed: another connection sees them), the refused row keeps both its
// prices, and the rows after it are left as they were; the refusal is told.
TEST_F(CambiaPrezzo, AltreAzioniStoppedByARefusedRowKeepsWhatWasWrittenBeforeIt) {
  sql("create exception E_RIFIUTATA 'riga rifiutata'");
  sql("create trigger CLINICA_RIFIUTA for CLINICA before update as begin if (new.AUTOID = 5 and new.PREZZO <> "
      "old.PREZZO) then exception E_RIFIUTATA; end");
  start();
  prompter.setAcknowledgeBoxes(true);
  ASSERT_TRUE(open(7, 0, [&](TCambiaPrezzoDlg& d) {
    prompter.answer(ui::Button::Yes);
    d.ButtonAltreAzioni->menu()->actions().at(2)->trigger();  // "prezzo 2"
  })) << promptTexts();
  EXPECT_NE(promptTexts().find("riga rifiutata"), std::string::npos) << promptTexts();
  EXPECT_EQ(prices(), (QStringList{"1:120.00", "2:12.00", "3:24.00", "4:5.00", "5:80.00", "6:80.00", "7:50.00",
                                   "8:30.00", "9:80.00"}));
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID = 5"), QStringList{"80"});
}

TEST_F(CambiaPrezzo, TheAgreementSplitOfARow) {
  sql("update CLINICA set PREZZO = 100, PREZZOSC = 100, PREZZO_CONV = 30 where AUTOID = 7");
  start();
  QString paziente;
  ASSERT_TRUE(open(7, 1, [&](TCambiaPrezzoDlg& d) {
    paziente = d.EditPaziente->text();
    type(d.EditPaziente, "60,00");
    EXPECT_EQ(d.EditTotale->text(), "90,00");
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(paziente, "70,00");
  EXPECT_EQ(one("select PREZZO || '|' || PREZZOSC || '|' || PREZZO_CONV from CLINICA where AUTOID = 7"), "90.00|90.00|30.00");
}

}  // namespace

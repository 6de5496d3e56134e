// Compensation entries (101, 102), operator fees, the folder's costs and the change
// of a treatment's operator, driven through the data module's commands.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>

#include "BillingDialogFixture.h"
#include "CompensoOp.h"
#include "CostiCartella.h"
#include "DataSetModel.h"
#include "DMClt.h"
#include "RegPagCompensazione.h"
#include "SqlDataSet.h"
#include "StornoOp.h"

namespace {

using dmtest::whenShown;

// Each test puts its rows in the file, calls start(), and registers what to do in a dialog before
// triggering the command that opens it, because the command returns only when the dialog has
// closed.
class CostsFees : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterCostDialogs();
    // This is the amount that the compensation linked to a payment proposes as "2,00".
    cfg("update IMP_CONTAB set BOLLO = 2");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO, DISATTIVO) values ('AA', 'Dott. Bianchi', 30, 0, '0')");
    // A percentage of 0 is the special case of the fee dialog: it proposes the whole payment at
    // 100%.
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO, DISATTIVO) values ('BB', 'Dott. Verdi', 0, 0, '0')");
    sql("update CARTELLE set DOTTORE = 'AA' where NUMERO_CARTELLA = 1");
  }
  void TearDown() override {
    // Clears every dialog slot at once, as the base class resets only the three it knows; a slot
    // left filled would carry over into the next test.
    DMDialogs() = TDMDialogs{};
    BillingDialogTest::TearDown();
  }
  // Setting the index from code does not emit activated, which Qt sends only for a user's choice,
  // so it is emitted by hand. A code not in the list ends this helper only; the calling test goes
  // on.
  static void choose(QComboBox* box, const QString& code) {
    const int i = box->findData(code);
    ASSERT_GE(i, 0) << code.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  // A done chart row of folder 1 with its operator and date done.
  void done(int id, const char* op, const QDate& when) {
    // PROGRESSIVO 0 matters: the rows written by a reversal carry the AUTOID of the original
    // there, which is how the queries below find them.
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, DATAFATTO, "
                "DATA, PREZZO, PREZZOSC, PREZZO_CONV, STATO, DOTTORE, VIEWID, PROGRESSIVO) values (12, 1, %1, '11', 'OTT', "
                "'Otturazione', '1', '%2', '%2', 100, 100, 0, '0', '%3', %1, 0)")
            .arg(id)
            .arg(when.toString(Qt::ISODate), op));
  }
};

// Type 101 stands on its own and starts from the folder's balance; type 102 is tied to a payment
// through PARENTELA.
TEST_F(CostsFees, CompensationOfTheBalanceAndOfAPaymentsStampDuty) {
  money(61, 0, "100", moneytest::thisYear(3), "NUMERO, CASSA_BANCA, CONTO", "'12', 'CA', 'RX'");
  start();
  // Read before the dialog opens, because the compensation booked there can change the balance.
  const Currency balance = dm->IBCart->fieldByName("SALDOPARZIALE").asCurrency();
  QString proposed;
  whenShown<TRegPagCompensazioneDlg>([&](TRegPagCompensazioneDlg& d) {
    proposed = d.cxDBCurrencyEditImporto->text();
    // The comma is the decimal sign, so this is 1.234, with a third decimal that cents cannot
    // hold.
    d.cxDBCurrencyEditImporto->setText("1,234");  // not cents: told, the dialog stays
    click(d.BtnOk);
    EXPECT_TRUE(d.isVisible());
    d.cxDBCurrencyEditImporto->setText("150");
    click(d.BtnOk);
  });
  dm->Action("ActionPagCompensNew")->trigger();
  EXPECT_TRUE(shown("Importo non valido"));
  EXPECT_EQ(proposed, balance.toString(2));
  EXPECT_EQ(rows("select IMPORTO, coalesce(CASSA_BANCA, '-'), coalesce(CONTO, '-'), DESCRIZIONE from CONTAB where TIPO = 101"),
            QStringList{"150|-|-|importo di compensazione"});

  // The linked command works on the payment under the cursor, which must be put back on row 61.
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 61));
  whenShown<TRegPagCompensazioneDlg>([&](TRegPagCompensazioneDlg& d) {
    EXPECT_EQ(d.cxDBCurrencyEditImporto->text(), "2,00");
    EXPECT_EQ(d.DBEditDescrizione->text(), "compensazione bollo ft 12");
    click(d.BtnOk);
  });
  dm->Action("ActionPagCompensCollegatoNew")->trigger();
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE, PARENTELA from CONTAB where TIPO = 102"),
            QStringList{"2|compensazione bollo ft 12|61"});

  // Cancel books nothing.
  whenShown<TRegPagCompensazioneDlg>([](TRegPagCompensazioneDlg& d) { click(d.BtnCancel); });
  dm->Action("ActionPagCompensNew")->trigger();
  // Still the two entries booked above, one of each type.
  EXPECT_EQ(rows("select count(*) from CONTAB where TIPO in (101, 102)"), QStringList{"2"});
}

// The fee is the operator's percentage of the payment, 30% of 100 = 30, and takes over the
// payment's description.
TEST_F(CostsFees, OperatorFeeFromThePercentageIntoTheFolderCosts) {
  money(61, 0, "100", moneytest::thisYear(3), "DESCRIZIONE", "'Acconto'");
  start();
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 61));
  QStringList seen;
  whenShown<TCompensoOpDlg>([&](TCompensoOpDlg& d) {
    seen << d.LabelPagPaz->text() << d.cxCurrencyEditImporto->text() + " " + d.LabelPerc->text();
    choose(d.cxLookupComboBoxOp, "BB");
    seen << d.cxCurrencyEditImporto->text() + " " + d.LabelPerc->text();
    // Going back to AA must work the amount out again; the 100 proposed for BB would otherwise be
    // booked.
    choose(d.cxLookupComboBoxOp, "AA");
    d.CheckBoxPagato->setChecked(true);
    click(d.BtnOk);
  });
  dm->Action("ActionContabCompensiOp")->trigger();
  EXPECT_EQ(seen, (QStringList{QString::fromUtf8("Pagato dal paziente  100,00 €"), "30,00 30%", "100,00 100%"}));
  EXPECT_EQ(rows("select IMPORTO, DOTTORE, INSCADENZA, PAGATO, DESCRIZIONE from CONTAB where TIPO = 11"),
            QStringList{"30|AA|1|1|Acconto"});

  // The costs dialog: its rows, the totals per operator, a fee added while it is open
  // and a cost typed in its grid.
  QStringList totals;
  whenShown<TCostiCartellaClinicaDlg>([&](TCostiCartellaClinicaDlg& d) {
    EXPECT_EQ(d.IBContabCosti->recordCount(), 1);
    // Registered from inside the costs dialog, because the fee dialog opens on top of it when the
    // button is clicked.
    whenShown<TCompensoOpDlg>([](TCompensoOpDlg& f) { click(f.BtnOk); });
    click(d.BtnCompenso);
    EXPECT_EQ(d.IBContabCosti->recordCount(), 2);
    click(d.BtnNuovo);
    d.IBContabCosti->fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(15));
    d.IBContabCosti->fieldByName("DOTTORE").setAsString("BB");
    d.IBContabCosti->fieldByName("DESCRIZIONE").setAsString("Laboratorio");
    d.IBContabCosti->post();
    // Read after the post and before the dialog closes: AA has 30 + 30 = 60, BB the 15 just typed.
    for (int r = 0; r < d.cxGridTotOp->rowCount(); ++r)
      totals << d.cxGridTotOp->item(r, 0)->text() + "|" + d.cxGridTotOp->item(r, 1)->text() + "|" + d.cxGridTotOp->item(r, 2)->text();
    click(d.BtnEsci);
  });
  dm->Action("ActionContCostiClinica")->trigger();
  EXPECT_EQ(totals, (QStringList{"AA|Dott. Bianchi|60,00", "BB|Dott. Verdi|15,00"}));
  // Fees have INSCADENZA 1 and the typed cost 0; TIPOFAT is empty on the paid fee and 0 on the two
  // unpaid rows.
  EXPECT_EQ(rows("select IMPORTO, DOTTORE, INSCADENZA, PAGATO, TIPOFAT from CONTAB where TIPO = 11 order by AUTOID"),
            (QStringList{"30|AA|1|1|", "30|AA|1|0|0", "15|BB|0|0|0"}));
}

TEST_F(CostsFees, OperatorChangeWithAndWithoutTheReversal) {
  const QDate today = QDate::currentDate();
  // addMonths shortens the day where needed (31 March gives the end of February), so this date
  // falls in the previous month on any day the test runs.
  done(501, "AA", today.addMonths(-1));
  done(502, "AA", today);
  start();
  // The extra steps run before the operator is chosen and confirmed.
  auto change = [&](int id, const QString& to, std::function<void(TStornoOpDlg&)> more = {}) {
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", id));
    whenShown<TStornoOpDlg>([to, more](TStornoOpDlg& d) {
      if (more) more(d);
      choose(d.cxLookupComboBoxOp, to);
      click(d.BtnOk);
      // A refused change leaves the dialog open; without this the command would not return.
      if (d.isVisible()) click(d.BtnCancel);
    });
    dm->Money().ActionStornoOpExecute();
  };
  // Sorting by PROGRESSIVO and then price puts the original first, then the -100 row, then the
  // +100 row.
  auto chart = [&](const char* where) {
    return rows(QString("select DOTTORE, PREZZO, PREZZOSC, STATO, coalesce(PROGRESSIVO, 0), DATAFATTO from CLINICA where %1 "
                        "order by PROGRESSIVO, PREZZO").arg(where));
  };
  const QString day = today.toString(Qt::ISODate) + "T00:00:00";
  // The same operator is refused; nothing changes.
  change(501, "AA");
  EXPECT_TRUE(shown("Selezionare un operatore diverso"));
  // Done last month: the reversal panel is shown and ticked.
  bool panel = false;
  change(501, "BB", [&](TStornoOpDlg& d) { panel = d.PanelStorno->isVisibleTo(&d) && d.CheckBoxStorno->isChecked(); });
  EXPECT_TRUE(panel);
  // The original stays with AA in its own month. Two rows dated today move the amount: -100 for AA
  // and +100 for BB, both with STATO 4. Exactly three rows also shows that the refused attempt
  // wrote nothing.
  EXPECT_EQ(chart("AUTOID = 501 or PROGRESSIVO = 501"),
            (QStringList{"AA|100|100|0|0|" + today.addMonths(-1).toString(Qt::ISODate) + "T00:00:00",
                         "AA|-100|-100|4|501|" + day, "BB|100|100|4|501|" + day}));
  // Done this month: simply reassigned.
  change(502, "BB", [&](TStornoOpDlg& d) { panel = d.PanelStorno->isVisibleTo(&d); });
  EXPECT_FALSE(panel);
  // The row itself changes operator, keeps its date and gets no linked rows.
  EXPECT_EQ(chart("AUTOID = 502 or PROGRESSIVO = 502"), QStringList{"BB|100|100|0|0|" + day});

  // With a consolidation date the panel is locked and a change date on or before it is refused.
  cfg(QString("update IMP_CONTAB set DATA_CONSOLID = '%1'").arg(today.addDays(-1).toString(Qt::ISODate)));
  done(503, "AA", today.addDays(-3));
  // The row was inserted after the data set was opened, so it is reopened for the change to find
  // it.
  dm->IBClin->close();
  dm->IBClin->open();
  bool locked = false;
  QDate reset;
  // Two days ago lies before the consolidation of yesterday, so the date is refused and goes back
  // to today; the change is then confirmed with that date.
  change(503, "BB", [&](TStornoOpDlg& d) {
    locked = !d.CheckBoxStorno->isEnabled() && d.CheckBoxStorno->isChecked();
    d.cxDateEditCambio->setDate(today.addDays(-2));
    d.DataCambiata();
    reset = d.cxDateEditCambio->date();
  });
  EXPECT_TRUE(locked);
  EXPECT_TRUE(shown("La data non può essere inferiore al consolidamento"));
  EXPECT_EQ(reset, today);
  // Only the -100 and +100 rows count here, as the original has PROGRESSIVO 0.
  EXPECT_EQ(rows("select count(*) from CLINICA where PROGRESSIVO = 503"), QStringList{"2"});
}

}  // namespace

// The invoice editor driven as a user would, through the data module's invoice
// routine (EditInvoice) on an embedded patient file: treatments listed and linked
// (also those with IDFATT 0 or -10000 and those of another open folder), totals,
// numbers drawn, typed, given back, a failing save that leaves nothing behind,
// "Riemetti", the insurer share with its due dates, the refusals.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "DMClt.h"
#include "MoneyFixture.h"
#include "RecOp.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "RegPagDlg.h"
#include "RegPagFrm.h"

namespace {

// ISO text such as 2024-05-03, so it can be pasted into SQL literals and compared with the date
// part of the values that rows() returns.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// Fixture for the whole editor. A test first prepares rows with sql() and cfg(), then calls
// start(), then opens the editor through newInvoice or editInvoice with a function that plays the
// user, and at the end reads the tables back. What the user function sees is copied into locals,
// because the window is gone by the time the tables are checked.
class RegFat : public moneytest::MoneyTest {
protected:
  // Registered by address in SetUp, so it has to stay alive until TearDown has cleared the link.
  moneytest::RecordingCloud cloud;

  // The figures set here return in most of the tests. The billable rows of folder 1 are 501, 502
  // and 503, 100 + 50 + 30 = 180, and the stamp duty of 2 brings the total shown to 182. Row 507
  // of folder 2 adds 90 when all open folders are listed. Changing a price here changes the
  // expected amounts, shares and payments further down.
  void SetUp() override {
    MoneyTest::SetUp();
    RegisterRegFatDialog();
    SetCloudLink(&cloud);
    // With NUMFATT_BEFOREPOST null the number is drawn when the editor opens, which the tests on
    // returned numbers rely on; the test that needs it drawn at the save sets it to '1'.
    // SCONTABOLLO '0' puts the stamp duty on top of the lines instead of taking it out of the
    // first one.
    cfg("update IMP_CONTAB set TIPO = 1, TESTO = 0, NOSCONTO = '1', BOLLO = 2, IMPMINBOLLO = 77.47, NOBOLLO = '0', "
        "IVA = 22, RA = 20, SCONTABOLLO = '0', NUMFATT_BEFOREPOST = null, NOCHECKNUMFATT = 1");
    // Its counter stands at 10, so the first number drawn under it is 11 and can't be confused
    // with the low numbers of H1.
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV, SCORPOROIVA) values "
        "('H3', 'Iva inclusa', 10, 0, '2')");
    // The folder's heading becomes the heading of a new invoice, so the editor opens with number 1
    // of H1 already drawn. Tests that need an invoice without a heading set this back to null.
    sql("update CARTELLE set INTESTAZIONE = 'H1'");
    sql("update ANAGRAFICA set CASSA = 'C1'");  // the automatic payment has its cash desk
    // A second open folder of the patient.
    sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
        "INTESTAZIONE) values (12, 2, 1, '0', 2, '2024-01-01', 'H1')");
    // Done, done with IDFATT 0, done "to invoice with VAT", planned, excluded, invoiced,
    // and a done treatment of folder 2.
    treatment(501, 1, "16", "OTT", "Otturazione", "1", "0", "100", "null");
    treatment(502, 1, "21", "IGI", "Igiene", "1", "0", "50", "0");
    treatment(503, 1, "GL", "SBI", "Sbiancamento", "1", "0", "30", "-10000");
    treatment(504, 1, "11", "COR", "Corona", "0", "0", "400", "null");
    treatment(505, 1, "12", "EST", "Estrazione", "1", "1", "80", "null");
    treatment(506, 1, "13", "DEV", "Devitalizzazione", "1", "0", "200", "7");
    treatment(507, 2, "36", "OTT", "Otturazione", "1", "0", "90", "null");
  }
  // The link is cleared before the fixture's cloud object is destroyed, otherwise it would point
  // to a dead object. The dialog table is global too: resetting it drops both the invoice editor
  // and any stub a test put in, so nothing carries over to the next test.
  void TearDown() override {
    SetCloudLink(nullptr);
    DMDialogs() = TDMDialogs();
    MoneyTest::TearDown();
  }
  // Adds one chart row of patient 12. The arguments stato, price and idfatt go into the SQL
  // without quotes, so the text "null" becomes a real NULL while "0" and "-10000" become numbers;
  // the others are quoted strings.
  void treatment(int id, int folder, const char* tooth, const char* code, const char* descr, const char* done,
                 const char* stato, const char* price, const char* idfatt) {
    // Some places are used twice: %8 fills both the price and the discounted price, %9 both the
    // planned and the done date, %2 both AUTOID and VIEWID. QString reads %10 as place ten, not as
    // %1 followed by a zero. Tests that need the two dates to differ update the row afterwards.
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, STATO, "
                "PREZZO, PREZZOSC, DATA, DATAFATTO, IDFATT, PROGRESSIVO, VIEWID) values (12, %1, %2, '%3', '%4', '%5', "
                "'%6', %7, %8, %8, '%9', '%9', %10, 0, %2)")
            .arg(folder)
            .arg(id)
            .arg(tooth, code, descr, done, stato, price, moneytest::thisYear(2), idfatt));
  }
  // First row of the result, or an empty string when there is none. A NULL column also reads as an
  // empty string, so a check against "" can't tell a missing row from an empty value.
  QString one(const QString& q) { return rows(q).value(0); }
  int counterOf(const char* sigla) { return counter(sigla); }

  // Opens a new invoice in the editor and runs act on the shown window.
  bool newInvoice(std::function<void(TRegFatDlg&)> act) {
    // The function has to be queued before EditInvoice, which returns only after the window has
    // closed. It must therefore end by closing the window with Ok or Annulla. The result is true
    // after a successful save and false after a cancel.
    dmtest::whenShown<TRegFatDlg>(act);
    dm->IBContabFat->append();
    return dm->EditInvoice(-1);
  }
  bool editInvoice(int autoid, std::function<void(TRegFatDlg&)> act) {
    // EditInvoice works on the current row of IBContabFat, so the row is located first. An unknown
    // AUTOID is reported as a test failure but doesn't stop the helper.
    EXPECT_TRUE(dm->IBContabFat->locate("AUTOID", autoid));
    dmtest::whenShown<TRegFatDlg>(act);
    return dm->EditInvoice(-1);
  }
  // One text per line, description and price with two decimals and a decimal comma, such as
  // "Igiene su 21|50,00", so that contents and order are compared in one step.
  static QStringList lines(TRegFatDlg& d) {
    QStringList out;
    for (const fattura::TLine& l : d.Lines()) out << l.Descrizione + "|" + l.PrInternal.toString(2);
    return out;
  }
  // Gives null when the row's editor is not a line edit. IMPORTO for example is edited in a spin
  // box, so the manual correction test does its own cast.
  static QLineEdit* edit(TRegFatDlg& d, const char* column) { return qobject_cast<QLineEdit*>(d.RowEditor(column)); }
  // The grid knows its rows by their own names, so the column is translated first.
  static bool readOnly(TRegFatDlg& d, const char* column) {
    return d.cxDBVerticalGrid1->rowReadOnly(d.cxDBVerticalGrid1->rowNameOf(column));
  }
  // setText alone sends neither textEdited nor editingFinished, so both are sent by hand, in the
  // order a user would cause them. Without them the text would stand in the field while the slots
  // connected to these signals never ran.
  static void type(TRegFatDlg& d, const char* column, const QString& text) {
    QLineEdit* e = edit(d, column);
    e->setText(text);
    emit e->textEdited(text);
    emit e->editingFinished();
  }
};

TEST_F(RegFat, ANewInvoiceBillsTheDoneTreatmentsLinksThemInTheirFoldersAndIsPaid) {
  start();
  QStringList shownLines;
  QString total;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    // Taken before the folders are widened, so row 507 is not among these lines although it is
    // stored with the invoice later.
    shownLines = lines(d);
    // Every open folder of the patient.
    d.showCurCiclo = 1;
    // Setting showCurCiclo doesn't rebuild the list by itself here; this call does, and the total
    // read next is that of the new list: 100 + 50 + 30 + 90 = 270, plus 2.
    d.CreaElenco();
    total = d.LabelTot->text();
    EXPECT_TRUE(d.CheckBoxPag->isChecked());
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  // Planned, excluded and invoiced treatments are not listed; IDFATT 0 and -10000 are.
  EXPECT_EQ(shownLines, (QStringList{"Otturazione su 16|100,00", "Igiene su 21|50,00", "Sbiancamento|30,00"}));
  // Raised by row 503, whose IDFATT is -10000: it is billed like the others, but the user is told
  // about it.
  EXPECT_TRUE(shown("SBI da fatturare con Iva"));
  EXPECT_EQ(total, "272,00");  // 270 and the stamp
  const QString id = one("select AUTOID from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'");
  ASSERT_FALSE(id.isEmpty());
  // Tail of each expected link row: DATA_FATT is a timestamp, so the invoice's date comes back
  // with midnight added.
  const QString on = "|" + today() + "T00:00:00";
  // IMPORTO holds the lines alone, 270; the stamp duty is kept apart in IMPORTO_TASSE. Only the
  // total shown in the window adds the two.
  EXPECT_EQ(rows("select NUMERO, IMPORTO, IMPORTO_TASSE, PAGATO, TIPOFAT from CONTAB where AUTOID = " + id),
            QStringList{"1|270|2|1|P"});
  EXPECT_EQ(counterOf("H1"), 1);
  // PROGRESSIVO numbers the lines in their order on the invoice, which is not the order of AUTOID:
  // 507 stands before 503. IDTER ties each line back to its chart row.
  EXPECT_EQ(rows("select PROGRESSIVO, DESCRIZIONE, PREZZO, Q, IDTER from DETTAGLIOFAT where AUTOID = " + id +
                 " order by PROGRESSIVO"),
            (QStringList{"1|Otturazione su 16|100|1|501", "2|Igiene su 21|50|1|502", "3|Otturazione su 36|90|1|507",
                         "4|Sbiancamento|30|1|503"}));
  // Each treatment linked in its own folder, with the invoice's date.
  EXPECT_EQ(rows("select AUTOID, NUMERO_CARTELLA, IDFATT, DATA_FATT from CLINICA where IDFATT = " + id + " order by AUTOID"),
            (QStringList{"501|1|" + id + on, "502|1|" + id + on, "503|1|" + id + on, "507|2|" + id + on}));
  // Row 506 belonged to invoice 7 before the editor opened, and the save must not take it over.
  EXPECT_EQ(one("select IDFATT from CLINICA where AUTOID = 506"), "7");
  // "Registra pag.": the whole invoice paid.
  EXPECT_EQ(rows("select IMPORTO, IMPORTO_TASSE, NUMERO from CONTAB where TIPO = 0"), QStringList{"270|2|1"});
}

TEST_F(RegFat, TheStampAbsorbedIntoTheFirstLineIsStoredWithTheInvoice) {
  // With this setting the patient's total stays at the sum of the prices. The first line drops
  // from 100 to 98, the lines add up to 178, and the 2 of stamp duty brings the total back to 180.
  cfg("update IMP_CONTAB set SCONTABOLLO = '1'");
  start();
  QStringList shownLines;
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    shownLines = lines(d);
    EXPECT_EQ(d.LabelTot->text(), "180,00");
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(shownLines, (QStringList{"Otturazione su 16|98,00", "Igiene su 21|50,00", "Sbiancamento|30,00"}));
  // The 2 taken off is recorded as -2 in IMPORTO_ARROT, so the original 180 can still be worked
  // out from the stored row.
  EXPECT_EQ(rows("select IMPORTO, IMPORTO_TASSE, IMPORTO_ARROT from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"),
            QStringList{"178|2|-2"});
  EXPECT_EQ(one("select PREZZO from DETTAGLIOFAT where PROGRESSIVO = 1"), "98");
}

TEST_F(RegFat, ATreatmentInvoicedMeanwhileElsewhereIsNamedAndKeepsItsInvoice) {
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    // Runs after the list was built: the window still holds 502 as free while the table already
    // has it on invoice 99. Only a check against the table at the save can notice this.
    sql("update CLINICA set IDFATT = 99 where AUTOID = 502");  // another workstation
    d.CheckBoxPag->setChecked(false);
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok);
  // The message names the treatment by description and tooth. The save still succeeds, and the
  // other treatments are linked as usual.
  EXPECT_TRUE(shown("Igiene (21)")) << promptTexts();
  EXPECT_EQ(one("select IDFATT from CLINICA where AUTOID = 502"), "99");
  const QString id = one("select AUTOID from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'");
  EXPECT_EQ(one("select IDFATT from CLINICA where AUTOID = 501"), id);
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 0"), "0");
}

TEST_F(RegFat, AFailingSaveLeavesNeitherRowNorLinesNorLinksAndCancelGivesTheNumberBack) {
  sql("create exception E_RIFIUTO 'salvataggio rifiutato'");
  // The trigger refuses only this one description, so a test can make a save fail or succeed by
  // what it types, and the other rows of CONTAB are not affected.
  sql("create trigger T_RIFIUTO for CONTAB before insert as begin if (new.DESCRIZIONE = 'BOOM') then exception "
      "E_RIFIUTO; end");
  start();
  bool stayedOpen = false;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    type(d, "DESCRIZIONE", "BOOM");
    d.ButtonOk->click();
    stayedOpen = d.isVisible();
    // Answers are queued before the click, because the question is asked while the click is being
    // handled.
    prompter.answer(ui::Button::Yes);  // "Hai scelto di uscire annullando ..."
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(shown("salvataggio rifiutato")) << promptTexts();
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"), "0");
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT"), "0");
  // Comparing with > 0 leaves out NULL, 0 and -10000, which all mean "not on an invoice" in this
  // data; 7 is the older link of row 506. What remains would be links left behind by the failed
  // save.
  EXPECT_EQ(one("select count(*) from CLINICA where IDFATT > 0 and IDFATT <> 7"), "0");
  // Number 1 was drawn at opening. The failed save keeps it, since the window stays open for
  // another try, and the cancel puts the counter back to 0.
  EXPECT_EQ(counterOf("H1"), 0);
}

TEST_F(RegFat, OkIsRefusedWithoutAHeadingOrWithTheNumberEmptiedAndNoNumberIsLost) {
  sql("update CARTELLE set INTESTAZIONE = null");  // and the practice names none: nothing drawn
  start();
  // Counts rows with a NULL number as well as those with an empty one. It must stay at 0 after
  // both the successful save and the cancelled one.
  const QString unnumbered = "select count(*) from CONTAB where TIPO in (1, 6) and coalesce(NUMERO, '') = ''";
  QString number;
  bool refusedOpen = false;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    EXPECT_EQ(edit(d, "NUMERO")->text(), "");
    d.ButtonOk->click();
    refusedOpen = d.isVisible();
    // The heading chosen now gives the number.
    const int i = d.cxDBLookupComboBox1->findData("H1");
    // setCurrentIndex doesn't send activated, which Qt keeps for a choice made by the user, so the
    // signal is sent by hand. It is this signal that makes the editor draw the number.
    d.cxDBLookupComboBox1->setCurrentIndex(i);
    emit d.cxDBLookupComboBox1->activated(i);
    number = edit(d, "NUMERO")->text();
    d.ButtonOk->click();
  });
  EXPECT_TRUE(refusedOpen);
  EXPECT_TRUE(shown("Manca l'intestazione fiscale della fattura: la fattura non può essere numerata. Scegliere "
                    "l'intestazione in \"Intestazione fiscale\".")) << promptTexts();
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(number, "1");
  EXPECT_EQ(one(unnumbered), "0");
  EXPECT_EQ(one("select NUMERO from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"), "1");

  // A drawn number emptied by hand: refused, naming it; cancelled, it goes back.
  prompter.clear();
  const bool second = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    // The folder still has no heading, so it has to be chosen again; H1 has given out 1, and the
    // next number is 2.
    const int i = d.cxDBLookupComboBox1->findData("H1");
    d.cxDBLookupComboBox1->setCurrentIndex(i);
    emit d.cxDBLookupComboBox1->activated(i);
    EXPECT_EQ(edit(d, "NUMERO")->text(), "2");
    type(d, "NUMERO", "");
    d.ButtonOk->click();
    refusedOpen = d.isVisible();
    prompter.answer(ui::Button::Yes);  // "Hai scelto di uscire annullando ..."
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(second);
  EXPECT_TRUE(refusedOpen);
  EXPECT_TRUE(shown("Manca il numero della fattura: indicarlo nella riga \"Num.\" (il numero assegnato è 2).")) << promptTexts();
  EXPECT_EQ(one(unnumbered), "0");
  // The field was empty at the cancel, so the editor must remember the drawn number apart from the
  // typed text in order to return it: the counter goes from 2 back to 1.
  EXPECT_EQ(counterOf("H1"), 1);
}

TEST_F(RegFat, NoFiscalHeadingAtAllIsNamedAndNothingIsStored) {
  cfg("delete from INTESTAZIONI");
  sql("update CARTELLE set INTESTAZIONE = null");
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.ButtonOk->click();
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(shown("Aggiungere un'intestazione fiscale in Configurazione generale, pagina \"Intestazioni fiscali\"."))
      << promptTexts();
  // The payment box stays ticked in this test, so payments are counted together with invoices.
  // Rows with an AUTOID up to 100 are left out of the count.
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO in (0, 1, 6) and AUTOID > 100"), "0");
}

TEST_F(RegFat, AmountsPerOperatorAndTheUsersGridLayouts) {
  sql("update CLINICA set DOTTORE = 'D1' where AUTOID in (501, 502)");
  sql("update CLINICA set DOTTORE = 'D2' where AUTOID = 503");
  start();
  QStringList perOperator;
  int width = 0;
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    EXPECT_TRUE(d.ButtonImportiOp->isVisibleTo(&d));
    // Queued before the click for the same reason as the editor itself: the inner dialog is
    // handled while the click is still running. If the grid isn't found the list stays empty and
    // the comparison below fails without a crash.
    dmtest::whenShown<QDialog>([&](QDialog& op) {
      EXPECT_EQ(op.windowTitle(), "Importi per operatore");
      auto* grid = op.findChild<QTableView*>("cxGridImportiOp");
      for (int r = 0; grid && r < grid->model()->rowCount(); ++r)
        perOperator << grid->model()->index(r, 0).data().toString();
      op.reject();
    });
    d.ButtonImportiOp->click();
    d.cxGrid1DBRegFat->horizontalHeader()->resizeSection(2, 333);
    d.ButtonOk->click();
  })) << promptTexts();
  // Sorted because the order of the operators is not what is tested.
  perOperator.sort();
  EXPECT_EQ(perOperator, (QStringList{"D1", "D2"}));
  // The next invoice opens with the widths the user left.
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    width = d.cxGrid1DBRegFat->horizontalHeader()->sectionSize(2);
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(width, 333);
  // A stored invoice shows no per-operator amounts.
  const int id = one("select max(AUTOID) from CONTAB where TIPO = 1").toInt();
  // Starts with the value that would fail, so the test can't pass if the function never runs. The
  // same is done with other flags in these tests.
  bool shownOnStored = true;
  editInvoice(id, [&](TRegFatDlg& d) {
    shownOnStored = d.ButtonImportiOp->isVisibleTo(&d);
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(shownOnStored);
}

// Treatments a payment already paid: the new invoice proposes only the rest ("Acconto"
// of what is unpaid) and, when nothing is left, no payment at all and is stored paid.
TEST_F(RegFat, AnInvoiceOfPaidTreatmentsProposesOnlyWhatIsUnpaid) {
  // A payment that carries no invoice number. Which treatments it paid is decided only by IDPAG on
  // the chart rows, set anew for each case below.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, DESCRIZIONE) "
      "values (12, 1, 9000, 0, '" + moneytest::thisYear(2) + "', 180, 'C1', 'Acconto cure')");
  start();
  // In the second case 501 and 502 are paid, 150 of 180, so 30 is proposed and booked as a part
  // payment for invoice 2, which stays unpaid (PAGATO 0). With all three paid nothing is left, and
  // the stamp duty of 2 alone doesn't cause a payment.
  const struct {
    const char* paid;  // chart rows the payment 9000 paid
    bool proposed;     // "Registra pag." ticked at opening
    QStringList payments, invoice;
  } cases[] = {
      {"501, 502, 503", false, {"9000|180|Acconto cure"}, {"1|180|2|1"}},
      {"501, 502", true, {"9000|180|Acconto cure", "|30|Acconto ft 2"}, {"2|180|2|0"}},
  };
  for (const auto& c : cases) {
    // The invoice of the previous case linked these rows; without this they would no longer be
    // listed. The heading's counter is not reset, which is why the second case expects number 2.
    sql("update CLINICA set IDFATT = null, IDPAG = null where AUTOID in (501, 502, 503)");
    sql(QString("update CLINICA set IDPAG = 9000 where AUTOID in (%1)").arg(c.paid));
    sql("delete from CONTAB where TIPO = 1 or (TIPO = 0 and AUTOID <> 9000)");
    // The rows were changed by plain SQL behind the data module, so the patient is loaded again
    // before the editor opens.
    dm->ReloadPaziente();
    bool proposed = !c.proposed;
    ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
      proposed = d.CheckBoxPag->isChecked();
      d.ButtonOk->click();
    })) << promptTexts();
    EXPECT_EQ(proposed, c.proposed) << c.paid;
    // The AUTOID of a new payment can't be known beforehand, so it is printed as empty and only
    // 9000 is named. The descending order puts 9000 first, since the generated numbers are lower.
    EXPECT_EQ(rows("select case when AUTOID = 9000 then '9000' else '' end, IMPORTO, DESCRIZIONE from CONTAB "
                   "where TIPO = 0 order by AUTOID desc"),
              c.payments)
        << c.paid;
    EXPECT_EQ(rows("select NUMERO, IMPORTO, IMPORTO_TASSE, PAGATO from CONTAB where TIPO = 1"), c.invoice) << c.paid;
  }
}

// A payment the patient made on account (no invoice number, no treatment) pays a free
// invoice first: it takes the invoice's number, and only what it leaves unpaid is proposed.
TEST_F(RegFat, MoneyOnAccountPaysAFreeInvoiceBeforeANewPaymentIsProposed) {
  start();
  // The invoice is 100 plus 2 of stamp duty, and the money on account is compared with the 100. So
  // 60 leaves 40 to pay, while 150 covers it and keeps its full amount on the one row. Money given
  // under H2, or already used for a treatment, is not touched: its number stays empty and a full
  // payment of 100 is made.
  const struct {
    const char* name;
    const char* onAccount;  // amount, heading of the payment on account 9000
    const char* treatment;  // a treatment that payment paid (none: "null")
    bool proposed;          // "Registra pag." ticked once the line is typed
    bool told;              // the money on account is shown beside it
    QStringList payments, invoice;
  } cases[] = {
      {"equal", "100, null", "null", false, true, {"9000|100|1"}, {"1|100|2|1"}},
      {"less", "60, 'H1'", "null", true, true, {"9000|60|2", "|40|2"}, {"2|100|2|1"}},
      {"more", "150, null", "null", false, true, {"9000|150|3"}, {"3|100|2|1"}},
      {"other heading", "100, 'H2'", "null", true, false, {"9000|100|", "|100|4"}, {"4|100|2|1"}},
      {"paid treatments", "100, null", "9000", true, false, {"9000|100|", "|100|5"}, {"5|100|2|1"}},
  };
  for (const auto& c : cases) {
    // Payments and invoices of the previous case go, but the counter runs on, so the case in
    // position n expects invoice number n.
    sql("delete from CONTAB where TIPO in (0, 1)");
    sql("update CLINICA set IDPAG = null");
    // The text in onAccount stands for two SQL values, amount and heading, so it goes in unquoted:
    // "60, 'H1'" fills IMPORTO and INTESTAZIONE.
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, INTESTAZIONE, "
                "CASSA_BANCA, DESCRIZIONE) values (12, 1, 9000, 0, '%1', %2, 'C1', 'Versamento')")
            .arg(moneytest::thisYear(1), c.onAccount));
    sql(QString("update CLINICA set IDPAG = %1 where AUTOID = 504").arg(c.treatment));
    dm->ReloadPaziente();
    bool atOpening = false, proposed = !c.proposed;
    QString label;
    ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
      d.CambiaTipoFat("M");  // a free invoice: no treatments, one line typed
      atOpening = d.CheckBoxPag->isChecked();
      d.AddLine("Visita", Currency::fromInt(100));
      proposed = d.CheckBoxPag->isChecked();
      // Read only when the label is visible, so an empty string means that the user was told
      // nothing.
      label = d.LabelInConto->isVisibleTo(&d) ? d.LabelInConto->text() : QString();
      d.ButtonOk->click();
    })) << promptTexts();
    EXPECT_TRUE(atOpening) << c.name;  // nothing to compare with before the line
    EXPECT_EQ(proposed, c.proposed) << c.name;
    EXPECT_EQ(!label.isEmpty(), c.told) << c.name << label.toStdString();
    EXPECT_EQ(rows("select case when AUTOID = 9000 then '9000' else '' end, IMPORTO, NUMERO from CONTAB where TIPO = 0 "
                   "order by DATA, AUTOID"),
              c.payments)
        << c.name;
    EXPECT_EQ(rows("select NUMERO, IMPORTO, IMPORTO_TASSE, PAGATO from CONTAB where TIPO = 1"), c.invoice) << c.name;
  }
}

TEST_F(RegFat, TheAutomaticPaymentWithoutACashDeskIsCompletedInThePaymentDialog) {
  RegisterPaymentDialogs();
  cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
  sql("update ANAGRAFICA set CASSA = null");
  start();
  // Queued before the invoice editor opens, because the payment dialog appears while the editor's
  // Ok is being handled. Each function waits for its own window type, so the two don't get mixed
  // up.
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& p) {
    QComboBox* cassa = p.FrameRegPag->DBLookupComboBoxCassa;
    cassa->setCurrentIndex(cassa->findData("CA"));
    p.BtnOk->click();
  });
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    EXPECT_TRUE(d.CheckBoxPag->isChecked());
    d.ButtonOk->click();
  })) << promptTexts();
  // The prompt joins a fixed opening with the localized reason, so the test loads the same text by
  // its number and doesn't depend on its wording.
  EXPECT_TRUE(shown("Pagamento da completare: " + LoadLocalizedString(45127))) << promptTexts();
  // The invoice of 180.00 and 2.00 of stamp duty, paid in full, the stamp duty with it.
  EXPECT_EQ(rows("select NUMERO, IMPORTO, IMPORTO_TASSE, PAGATO from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"),
            QStringList{"1|180|2|1"});
  EXPECT_EQ(rows("select NUMERO, IMPORTO, IMPORTO_TASSE, CASSA_BANCA from CONTAB where TIPO = 0"),
            QStringList{"1|180|2|CA"});
}

TEST_F(RegFat, CancelAnsweredNoKeepsTheEditorAndANumberNoLongerLastStays) {
  start();
  bool open = false;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    prompter.answer(ui::Button::No);
    d.ButtonAnnulla->click();
    open = d.isVisible();
    // The editor still holds number 1. Once the counter stands at 5, putting it back would let
    // numbers be given out twice, so the cancel leaves it alone and tells the user.
    cfg("update INTESTAZIONI set PROGRESSIVO = 5 where SIGLA = 'H1'");  // others drew meanwhile
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(open);
  EXPECT_EQ(counterOf("H1"), 5);
  EXPECT_TRUE(shown("Il numero 1 non è l'ultimo emesso")) << promptTexts();
}

TEST_F(RegFat, TypedNumbersAreCheckedAndMayResetTheCounter) {
  // An invoice with number 3 and a counter at 3 agree with each other, so 4 is drawn at opening
  // and a typed 3 is a duplicate.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) values "
      "(12, 1, 90, 1, '" + moneytest::thisYear(1) + "', '3', 'H1')");
  cfg("update INTESTAZIONI set PROGRESSIVO = 3 where SIGLA = 'H1'");
  start();
  QStringList refusals;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    EXPECT_EQ(edit(d, "NUMERO")->text(), "4");
    struct Case { const char* typed; const char* message; };
    for (const Case& c : {Case{"3", "è già esistente"}, Case{"4a", "non è valido"}, Case{"-2", "non è valido"},
                          Case{"1234567890123456", "non è valido"}}) {
      type(d, "NUMERO", c.typed);
      // Three of the cases expect the same message, so the earlier ones are cleared to make sure
      // that each refusal is the case's own.
      prompter.clear();
      d.ButtonOk->click();
      EXPECT_TRUE(d.isVisible()) << c.typed;
      EXPECT_TRUE(shown(c.message)) << c.typed << promptTexts();
    }
    // A free number: the question; abort keeps the window, yes resets the counter.
    type(d, "NUMERO", "8");
    // The same question is asked at both clicks, once for each Ok, so one answer is queued before
    // each. After the abort the typed 8 is still in the field and the second click goes on from
    // there.
    prompter.answer(ui::Button::Abort);
    d.ButtonOk->click();
    EXPECT_TRUE(d.isVisible());
    prompter.answer(ui::Button::Yes);
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(one("select NUMERO from CONTAB where TIPO = 1 and AUTOID <> 90 and INTESTAZIONE = 'H1'"), "8");
  EXPECT_EQ(counterOf("H1"), 8);
}

TEST_F(RegFat, ANumberTypedAndKeptAsNotTheCounterGivesTheDrawnOneBack) {
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    type(d, "NUMERO", "7");
    // No here means that the typed number is kept but the counter doesn't follow it: 7 is stored,
    // and the drawn number 1 goes back, leaving the counter at 0.
    prompter.answer(ui::Button::No);
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(one("select NUMERO from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"), "7");
  EXPECT_EQ(counterOf("H1"), 0);
}

TEST_F(RegFat, HeadingChangeGivesTheNumberBackAndSplitsVatInclusivePrices) {
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    EXPECT_EQ(edit(d, "NUMERO")->text(), "1");
    // The change moves two counters: number 1 returns to H1, which ends at 0, and H3 goes from 10
    // to 11.
    const int i = d.cxDBLookupComboBox1->findData("H3");
    d.cxDBLookupComboBox1->setCurrentIndex(i);
    emit d.cxDBLookupComboBox1->activated(i);
    EXPECT_EQ(edit(d, "NUMERO")->text(), "11");
    EXPECT_FALSE(d.CheckBoxBollo->isVisibleTo(&d));
    EXPECT_TRUE(d.cxDBLookupComboBoxConto->isVisibleTo(&d));
    EXPECT_EQ(d.LabelTot->text(), "180,00");  // the gross: net and VAT add up to it
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(counterOf("H1"), 0);
  EXPECT_EQ(counterOf("H3"), 11);
  // The net amount is 180 / 1.22 = 147.54 and the VAT is the rest, 32.46. No stamp duty applies
  // under this heading, so IMPORTO_TASSE is empty and the expected text ends with the bar.
  EXPECT_EQ(rows("select NUMERO, CONIVA, IMPORTO, IMPORTOIVA, IMPORTO_TASSE from CONTAB where TIPO = 1 and INTESTAZIONE = 'H3'"),
            QStringList{"11|2|147.54|32.46|"});
  // The lines are stored net and rounded one by one: 81.97 + 40.98 + 24.59 = 147.54, which agrees
  // with the invoice's own net amount.
  EXPECT_EQ(one("select sum(PREZZO) from DETTAGLIOFAT"), "147.54");
}

// The insurer-share choices with "Registra pag." ticked: what is paid, what falls due.
struct InsurerCase {
  int choice;
  const char* payments;  // amounts of the payments made
  const char* dueDates;  // amounts of the due dates made
};
// The choice names the case (ctest's name of it stays the same from one build to the next).
void PrintTo(const InsurerCase& c, std::ostream* os) { *os << c.choice; }
class RegFatInsurer : public RegFat, public ::testing::WithParamInterface<InsurerCase> {};

TEST_P(RegFatInsurer, PaymentsAndDueDatesFollowTheInsurerShareChoice) {
  const InsurerCase c = GetParam();
  // The insurer carries 40 of the 100 of this treatment, which leaves the patient 140 of the 180.
  // The editor offers the choice of the insurer share on such an invoice.
  sql("update CLINICA set PREZZO_CONV = 40 where AUTOID = 501");
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    ASSERT_TRUE(d.ComboBoxScadConv->isVisibleTo(&d));
    EXPECT_TRUE(d.CheckBoxPag->isChecked());
    d.ComboBoxScadConv->setCurrentIndex(c.choice);
    emit d.ComboBoxScadConv->activated(c.choice);
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(rows("select IMPORTO, IMPORTOCONV from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"), QStringList{"180|40"});
  // The sort is on the number, so 40 comes before 140. Without rows the join gives an empty
  // string, which is how a case states that nothing was created.
  EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 0 order by IMPORTO").join(" "), c.payments);
  EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 2 order by IMPORTO").join(" "), c.dueDates);
  // The choice is also kept in the user's settings, and the test reads it from there, not from the
  // window.
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra", false));
  EXPECT_EQ(r.ReadInteger("ScadConv"), c.choice);
}

INSTANTIATE_TEST_SUITE_P(Choices, RegFatInsurer,
                         ::testing::Values(InsurerCase{0, "140", "40"},  // the patient pays his part, the insurer owes
                                           InsurerCase{1, "180", ""},    // the whole invoice paid
                                           InsurerCase{2, "140", ""},    // the insurer's part left out
                                           InsurerCase{3, "", "40 140"}  // both parts fall due, nothing paid
                                           ));

// Money on account pays the patient's part of an insurer invoice first, as it pays a free invoice.
TEST_F(RegFat, MoneyOnAccountPaysThePatientsPartOfAnInsurerInvoice) {
  sql("update CLINICA set PREZZO_CONV = 40 where AUTOID = 501");
  start();
  // The money on account counts towards the patient's 140 first. In choice 0 that leaves 140 - 100
  // = 40 to pay now, in choice 1 it leaves 180 - 100 = 80, and in choice 3 the patient's 40 falls
  // due beside the insurer's 40.
  const struct {
    int choice;
    const char* payments;  // amounts of the payments, the one on account (100) among them
    const char* dueDates;
    const char* paid;      // the invoice's PAGATO
  } cases[] = {
      {0, "40 100", "40", "0"},     // the patient's 140: 100 on account, 40 paid now; the insurer owes 40
      {1, "80 100", "", "1"},       // the whole 180: 100 on account, 80 paid now
      {2, "40 100", "", "0"},       // the insurer's part left out
      {3, "100", "40 40", "0"},     // nothing paid now: what the money on account leaves falls due
  };
  for (const auto& c : cases) {
    // Due dates are removed as well, otherwise those of the previous choice would be counted
    // again.
    sql("delete from CONTAB where TIPO in (0, 1, 2)");
    sql("update CLINICA set IDFATT = null, IDPAG = null where AUTOID in (501, 502, 503)");
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, DESCRIZIONE) "
                "values (12, 1, 9000, 0, '%1', 100, 'C1', 'Versamento')")
            .arg(moneytest::thisYear(1)));
    dm->ReloadPaziente();
    const bool ok = newInvoice([&](TRegFatDlg& d) {
      ASSERT_TRUE(d.ComboBoxScadConv->isVisibleTo(&d));
      // Ticked explicitly, so the result depends on the choice under test and not on what the
      // editor proposed at opening.
      d.CheckBoxPag->setChecked(true);
      d.ComboBoxScadConv->setCurrentIndex(c.choice);
      emit d.ComboBoxScadConv->activated(c.choice);
      d.ButtonOk->click();
    });
    ASSERT_TRUE(ok) << promptTexts();
    EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 0 order by IMPORTO").join(" "), c.payments) << c.choice;
    EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 2 order by IMPORTO").join(" "), c.dueDates) << c.choice;
    // the payment on account now carries the invoice's number
    EXPECT_EQ(rows("select count(*) from CONTAB p join CONTAB f on f.TIPO = 1 and f.NUMERO = p.NUMERO and "
                   "f.INTESTAZIONE = p.INTESTAZIONE where p.AUTOID = 9000"),
              QStringList{"1"})
        << c.choice;
    EXPECT_EQ(rows("select PAGATO from CONTAB where TIPO = 1"), QStringList{c.paid}) << c.choice;
  }
}

TEST_F(RegFat, ListVariantsAfterABalanceInvoiceFromAQuoteDateAndBelowTheMinimumDate) {
  // A balance invoice of the heading on the 5th: only treatments done after it.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, TIPOFAT, DATA, NUMERO, INTESTAZIONE) values "
      "(12, 1, 91, 1, 'S', '" + moneytest::thisYear(5) + "', '1', 'H1')");
  // Agrees with the balance invoice's number 1. The editor draws 2, and the cancel at the end has
  // to bring the counter back to 1.
  cfg("update INTESTAZIONI set PROGRESSIVO = 1 where SIGLA = 'H1'");
  treatment(510, 1, "17", "OTT", "Otturazione", "1", "0", "60", "null");
  // The two dates lie on either side of the balance invoice of the 5th, planned on the 3rd and
  // done on the 10th. The row is listed, so the date done decides. The rows from SetUp were done
  // on the 2nd and drop out.
  sql("update CLINICA set DATA = '" + moneytest::thisYear(3) + "', DATAFATTO = '" + moneytest::thisYear(10) +
      "' where AUTOID = 510");
  // A treatment dated before the quote start, another without price under an agreement
  // with an invoice template of its own (zero-price treatments are then invoiced).
  treatment(511, 1, "18", "VIS", "Visita", "1", "0", "0", "null");
  sql("update CLINICA set DATAFATTO = '" + moneytest::thisYear(11) + "' where AUTOID = 511");
  treatment(512, 1, "19", "OTT", "Otturazione", "1", "0", "70", "null");
  // Done after the balance invoice, but planned in June of last year, before the quote start of 1
  // January, so it is not listed.
  sql("update CLINICA set DATA = '" + QString::number(QDate::currentDate().year() - 1) + "-06-01', DATAFATTO = '" +
      moneytest::thisYear(12) + "' where AUTOID = 512");
  sql("update CARTELLE set DATA_PREVENTIVO = '" + QString::number(QDate::currentDate().year()) + "-01-01' where "
      "NUMERO_CARTELLA = 1");
  cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE, REPORT_FATT) values ('ENT', 'Ente', 'FattEnte')");
  // The patient names the agreement by its description, not by its SIGLA.
  sql("update ANAGRAFICA set CONVENZIONATO = 'Ente' where CODICE_CLIENTE = 12");
  // Both listed treatments, done on the 10th and the 11th, lie before this date. They are still
  // listed: the setting leads to a message, not to an exclusion.
  cfg("update IMP_CONTAB set DATAMIN_PREST_FAT = '" + moneytest::thisYear(20) + "'");
  start();
  QStringList listed, atOpening;
  int minMessages = 0;
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    // One message per build, however many treatments are below the minimum date.
    minMessages = prompter.texts().filter("data minina").size();
    atOpening = lines(d);
    const int saldo = d.dxDBImageTipoFat->findData("S");
    d.dxDBImageTipoFat->setCurrentIndex(saldo);
    prompter.answer(ui::Button::Yes);  // only the treatments done so far, when asked
    emit d.dxDBImageTipoFat->activated(saldo);
    listed = lines(d);
    EXPECT_TRUE(d.foundSaldo);
    // Manual kind: no lines at all.
    const int m = d.dxDBImageTipoFat->findData("M");
    d.dxDBImageTipoFat->setCurrentIndex(m);
    emit d.dxDBImageTipoFat->activated(m);
    EXPECT_TRUE(lines(d).isEmpty());
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(listed, (QStringList{"Otturazione su 17|60,00", "Visita su 18|0,00"}));
  EXPECT_EQ(atOpening, listed);
  EXPECT_EQ(minMessages, 1) << promptTexts();
  EXPECT_EQ(counterOf("H1"), 1);
}

TEST_F(RegFat, AnInvoiceFromAPaymentBillsThatPaymentsTreatments) {
  // The amount equals the two treatments tied to it below, 100 + 50, so the invoice made from this
  // payment is fully covered by it.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, INTESTAZIONE) values "
      "(12, 1, 60, 0, '" + today() + "', 150, 'H1')");
  sql("update CLINICA set IDPAG = 60 where AUTOID in (501, 502)");
  cfg("update IMP_CLINICA set IDLE_TIMER = 1");
  start();
  // The action bills the current payment, so the cursor has to stand on it.
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 60));
  QStringList listed;
  bool payBoxes = true;
  // The action opens the editor by itself, so the function is queued directly and newInvoice isn't
  // used.
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    listed = lines(d);
    // False only if the box is both hidden and unticked: a hidden box that stayed ticked would
    // still book a second payment.
    payBoxes = d.CheckBoxPag->isVisibleTo(&d) || d.CheckBoxPag->isChecked();
    d.ButtonOk->click();
  });
  dm->ActionFatturaPagamentoExecute();
  EXPECT_EQ(listed, (QStringList{"Otturazione su 16|100,00", "Igiene su 21|50,00"}));
  EXPECT_FALSE(payBoxes);
  const QString id = one("select AUTOID from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'");
  EXPECT_EQ(rows("select NUMERO, TIPOFAT, PAGATO, IMPORTO from CONTAB where AUTOID = " + id), QStringList{"1|P|1|150"});
  // Still a single payment, now carrying the invoice's number.
  EXPECT_EQ(rows("select AUTOID, NUMERO from CONTAB where TIPO = 0"), QStringList{"60|1"});
}

TEST_F(RegFat, NumbersDrawnAtTheSaveAreGivenBackWhenTheSaveFails) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
  sql("create exception E_RIFIUTO 'salvataggio rifiutato'");
  sql("create trigger T_RIFIUTO for CONTAB before insert as begin if (new.DESCRIZIONE = 'BOOM') then exception "
      "E_RIFIUTO; end");
  start();
  const bool ok = newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    // Empty at opening, since here the number is drawn only inside the save.
    EXPECT_EQ(edit(d, "NUMERO")->text(), "");
    type(d, "DESCRIZIONE", "BOOM");
    d.ButtonOk->click();
    EXPECT_TRUE(d.isVisible());
    // A second try in the same window. The first one drew 1 and gave it back when the trigger
    // refused the row; had it not, this save would store number 2.
    type(d, "DESCRIZIONE", "Cure");
    d.ButtonOk->click();
  });
  ASSERT_TRUE(ok) << promptTexts();
  EXPECT_EQ(rows("select NUMERO, DESCRIZIONE from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'"), QStringList{"1|Cure"});
  EXPECT_EQ(counterOf("H1"), 1);
  // Three lines, not six: those of the failed save were undone with it.
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT"), "3");
}

TEST_F(RegFat, ManualCorrectionKeepsTheTypedAmounts) {
  start();
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    d.ButtonOk->click();
  }));
  const int id = one("select AUTOID from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'").toInt();
  EXPECT_TRUE(editInvoice(id, [&](TRegFatDlg& d) {
    EXPECT_TRUE(readOnly(d, "IMPORTO"));
    // Answers the question asked when manual correction is switched on; from then on the amount
    // can be edited and the calculated total is hidden.
    prompter.answer(ui::Button::Yes);
    d.ButtonModificaManuale->click();
    EXPECT_FALSE(readOnly(d, "IMPORTO"));
    EXPECT_FALSE(d.LabelTot->isVisibleTo(&d));
    auto* importo = qobject_cast<QDoubleSpinBox*>(d.RowEditor("IMPORTO"));
    ASSERT_TRUE(importo);
    // setValue doesn't send editingFinished, so it follows by hand. The typed 175 no longer agrees
    // with the lines, which still add up to 180, and the save must store it without calculating it
    // again.
    importo->setValue(175);
    emit importo->editingFinished();
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(rows("select IMPORTO, IMPORTO_TASSE from CONTAB where AUTOID = " + QString::number(id)), QStringList{"175|2"});
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT where AUTOID = " + QString::number(id)), "3");
}

TEST_F(RegFat, ReissueDeletesTheOldLinesAndLinksOnlyWhenSaved) {
  start();
  // The line grid's column titles: the same on new, stored and reissued lines.
  const auto titles = [](TRegFatDlg& d) {
    QStringList out;
    QAbstractItemModel* m = d.cxGrid1DBRegFat->model();
    // The column with the patient's price is skipped, so that new and stored lines can be compared
    // with one expected list.
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() != "Prezzo Paz.")  // new lines only
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
  };
  // The blank after "Prezzo" belongs to the title; the comparison is exact.
  const QStringList expected{"Q",  "Sigla", "Descrizione", "Prezzo ", "Prezzo Conv.", "Sigla Conv", "Op", "St. Sett",
                             "Conto", "ID Prest."};
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    EXPECT_EQ(titles(d), expected);
    d.CheckBoxPag->setChecked(false);
    d.ButtonOk->click();
  }));
  const int id = one("select AUTOID from CONTAB where TIPO = 1 and INTESTAZIONE = 'H1'").toInt();
  const QStringList linked = rows("select AUTOID from CLINICA where IDFATT = " + QString::number(id) + " order by AUTOID");
  ASSERT_EQ(linked, (QStringList{"501", "502", "503"}));

  // "Riemetti", then "Annulla": the saved invoice keeps its lines and links.
  EXPECT_FALSE(editInvoice(id, [&](TRegFatDlg& d) {
    EXPECT_EQ(titles(d), expected);
    ASSERT_TRUE(d.ButtonRiemetti->isVisibleTo(&d));
    prompter.answer(ui::Button::Yes);
    d.ButtonRiemetti->click();
    // The lines are built anew from the chart although the three treatments are still linked:
    // those linked to this same invoice count as billable again.
    EXPECT_EQ(lines(d).size(), 3);
    EXPECT_EQ(titles(d), expected);
    d.ButtonAnnulla->click();
  }));
  // Had the reissue deleted anything at the click, the cancel would have left the saved invoice
  // without lines or links. This is why the deletion has to wait for the save.
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT where AUTOID = " + QString::number(id)), "3");
  EXPECT_EQ(rows("select AUTOID from CLINICA where IDFATT = " + QString::number(id) + " order by AUTOID"), linked);
  EXPECT_EQ(counterOf("H1"), 1);

  // "Riemetti" and "Ok" without one treatment: that one is free again, the number stays.
  EXPECT_TRUE(editInvoice(id, [&](TRegFatDlg& d) {
    prompter.answer(ui::Button::Yes);
    d.ButtonRiemetti->click();
    d.CheckBoxPag->setChecked(false);
    // EliminaLinea removes the current line of the memory table, so the cursor is placed first.
    // Its question takes the answer queued just before the call.
    d.kbmMemTable1->locate("IDTer", 502);
    prompter.answer(ui::Button::Yes);
    d.EliminaLinea();
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(rows("select IDTER from DETTAGLIOFAT where AUTOID = " + QString::number(id) + " order by PROGRESSIVO"),
            (QStringList{"501", "503"}));
  EXPECT_EQ(rows("select AUTOID from CLINICA where IDFATT = " + QString::number(id) + " order by AUTOID"),
            (QStringList{"501", "503"}));
  EXPECT_EQ(one("select IDFATT from CLINICA where AUTOID = 502"), "");
  // Without the 50 of the removed treatment, 100 + 30 = 130. The invoice keeps its row and number,
  // so the counter stays at 1.
  EXPECT_EQ(rows("select NUMERO, IMPORTO from CONTAB where AUTOID = " + QString::number(id)), QStringList{"1|130"});
  EXPECT_EQ(counterOf("H1"), 1);
}

TEST_F(RegFat, RightsAndAHealthServiceTransmissionLockTheEditor) {
  // A filled TS_PROTINVIO marks the invoice as already transmitted, which the caption of the
  // number row then tells the user.
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, IMPORTO, "
      "TS_PROTINVIO) values (12, 1, 90, 1, '" + today() + "', '3', 'H1', 100, 'P123')");
  start();
  TRecOp& op = dm->RecOpState();
  // The rights are set after start() and before the editor opens. They are set together with the
  // transmission mark, so the test checks their joint effect and doesn't show which of them locks
  // what.
  op.FOPAv = true;
  op.State.include(TOpState::noNumFtMod);
  op.State.include(TOpState::noModCont);
  bool numberLocked = false, okEnabled = true, riemetti = true, stsCaption = false;
  editInvoice(90, [&](TRegFatDlg& d) {
    numberLocked = readOnly(d, "NUMERO") && readOnly(d, "APICE");
    okEnabled = d.ButtonOk->isEnabled();
    riemetti = d.ButtonRiemetti->isVisibleTo(&d);
    stsCaption = d.cxDBVerticalGrid1->caption(d.cxDBVerticalGrid1->rowNameOf("NUMERO")) == "Num.(non modif. inviata a STS)";
    d.ButtonAnnulla->click();
  });
  EXPECT_TRUE(numberLocked);
  EXPECT_FALSE(okEnabled);
  EXPECT_FALSE(riemetti);
  EXPECT_TRUE(stsCaption);
}

TEST_F(RegFat, TheHolderIsTakenFromAnotherPatient) {
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, INDIRIZZO, CAP, CITTA, PROVINCIA) "
      "values (13, 'VERDI', 'ANNA', 'B13', 0, 'vrdnna80a41h501x', 'Via Roma 1', '00100', 'Roma', 'RM')");
  // Stands in for the patient search: it confirms at once and returns patient 13, so the click on
  // the selection button needs no second window.
  struct Search : ISearchAnDialog {
    void HideApplica() override {}
    void AppendCaption(const QString&) override {}
    void SetVisual(bool) override {}
    void ShowTutti() override {}
    bool Execute() override { return true; }
    int ID() const override { return 13; }
    int IDFile() const override { return 0; }
    QString CurNom() const override { return "VERDI ANNA"; }
  };
  DMDialogs().SearchAn = [] { return std::make_unique<Search>(); };
  start();
  // Inside this test the local list named shown hides the fixture's function of the same name, so
  // messages can't be checked here with shown(...).
  QStringList before, shown, chain;
  ASSERT_TRUE(newInvoice([&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    // The page's editors are made when it is first entered, in their place in the tab order.
    for (const char* c : {"COGNOME", "CF"})
      if (d.findChild<QLineEdit*>(c)) before << c;
    // The page has to be entered before the selection button is used, since its editors don't
    // exist until then; the loop above proves this by finding none.
    d.PageControl1->setCurrentWidget(d.PageIntestazione);
    d.ButtonSelIntest->click();
    for (const char* c : {"COGNOME", "CF", "PARENTELA"})
      if (QLineEdit* e = d.findChild<QLineEdit*>(c); e && e->isVisible()) shown << e->text();
    // The focus chain is a ring, so the walk ends when it comes back to the window. Only named
    // widgets that take the Tab key are kept, which gives the order a user meets.
    for (QWidget* w = d.nextInFocusChain(); w != &d; w = w->nextInFocusChain())
      if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) chain << w->objectName();
    d.ButtonOk->click();
  })) << promptTexts();
  EXPECT_EQ(before, QStringList());
  EXPECT_EQ(shown, (QStringList{"VERDI", "VRDNNA80A41H501X", " "}));
  const QStringList holder{"COGNOME", "NOME", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "CF", "PARENTELA", "NATO_A",
                           "SESSO", "ButtonSelIntest"};
  // The holder's fields must follow each other without a gap from this position. That shows that
  // editors made late were put in their place and not at the end of the chain.
  const qsizetype at = chain.indexOf("COGNOME");
  EXPECT_EQ(chain.mid(at, holder.size()), holder);
  EXPECT_GT(at, chain.indexOf("cxDBVerticalGrid1FLAG31"));
  EXPECT_LT(chain.indexOf("ButtonSelIntest"), chain.indexOf("ButtonFirma"));
  // The brackets make the single blank in PARENTELA visible. An empty value would give [], and a
  // NULL would make the whole expression NULL. The tax code comes back in capitals although the
  // patient's row has it in small letters.
  EXPECT_EQ(rows("select COGNOME, NOME, INDIRIZZO, CAP, CITTA, PROVINCIA, CF, '[' || PARENTELA || ']' from CONTAB where "
                 "TIPO = 1 and INTESTAZIONE = 'H1'"),
            QStringList{"VERDI|ANNA|Via Roma 1|00100|Roma|RM|VRDNNA80A41H501X|[ ]"});
}

}  // namespace

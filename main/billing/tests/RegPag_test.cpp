// The payment window driven through the data module's payment commands: the OK
// checks, the treatment lists and the links written, the split from invoice lines
// and its editor, the payment type's cash desk, treatments marked paid by hand, and
// a treatment that cannot be linked.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "RecOp.h"
#include "ContiDetPag.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "MemDataSet.h"
#include "PagPrestazioni.h"
#include "QsLocale.h"
#include "RegPagFrm.h"

namespace {

Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }

// Fixture shared by the payment window tests. A test fills the database with chart() and money(),
// calls start(), arms a handler with whenShown and only then triggers the data module's command.
// The handler drives the open window and copies what it sees into locals of the test, which are
// checked after the command returns.
class RegPag : public billingtest::BillingDialogTest {
protected:
  // MemClin as "AutoID:Includi" pairs.
  static QStringList listed(TRegPagDlg& d) {
    // A dataset that is not open gives an empty list, so a window that lists nothing compares as
    // empty rather than failing here. The walk leaves the cursor at the end, so code that needs a
    // row afterwards has to locate it again.
    QStringList out;
    ds::MemDataSet* m = d.MemClin();
    if (!m->active()) return out;
    for (m->first(); !m->eof(); m->next())
      out << QString("%1:%2").arg(m->fieldByName("AutoID").asInteger()).arg(m->fieldByName("Includi").asBoolean() ? 1 : 0);
    return out;
  }
  // Changes one row as the grid would: locate, edit, set, post. The assertion sits in a void
  // helper, so a missing id marks the test as failed and returns from the helper only; the handler
  // carries on.
  static void include(TRegPagDlg& d, int autoId, bool in) {
    ASSERT_TRUE(d.MemClin()->locate("AutoID", autoId));
    d.MemClin()->edit();
    d.MemClin()->fieldByName("Includi").setAsBoolean(in);
    d.MemClin()->post();
  }
  // Selects by the stored code, not by the displayed text. findData gives -1 for an unknown code,
  // which would clear the box, so that case is stopped first. Setting the index does not emit
  // activated(), which Qt keeps for a choice made by the user.
  static void choose(QComboBox* box, const QString& code) {
    const int i = box->findData(code);
    ASSERT_GE(i, 0) << code.toStdString();
    box->setCurrentIndex(i);
  }
  // Rows of kind 0 in CONTAB are the payments; due dates, invoices and costs share the table under
  // other kinds.
  int payments() { return one("select count(*) from CONTAB where TIPO = 0").toInt(); }
};

TEST_F(RegPag, ANewPaymentListsTheDoneUnpaidTreatmentsAndLinksThoseLeftIncluded) {
  // With this setting at 2 the window is expected to open with the treatment panel visible and
  // CheckBox1 clear. Of the six rows below only 501 and 502 qualify; each of the others breaks a
  // single condition, so a wrong filter shows up as one extra id.
  cfg("update IMP_CLINICA set IDLE_TIMER = 2");
  chart(501, "11", "1", "100", "90");
  chart(502, "12", "1", "50", "45");
  chart(503, "13", "0", "70", "70");       // not done
  chart(504, "14", "1", "80", "80", 0, "9");  // paid already
  chart(505, "15", "1", "0", "0");         // no price
  chart(506, "16", "1", "60", "60", 1);    // excluded from the quote
  start();
  QStringList shown;
  QString messageAtOk;
  bool stayedOpen = false;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    shown = listed(d);
    EXPECT_TRUE(d.PanelPrest->isVisible());
    EXPECT_FALSE(d.CheckBox1->isChecked());
    // Leaving 502 out makes the recalculated amount 90 instead of 90 + 45 = 135. The 90 also shows
    // that the second price of the chart row is summed, not the first one of 100.
    include(d, 502, false);
    click(d.BtnRicalcola);
    EXPECT_EQ(d.FrameRegPag->cxDBCurrencyEditImporto->text(), "90");
    d.FrameRegPag->DBLookupComboBoxCassa->setCurrentIndex(0);  // the blank entry
    // The number of prompts so far is the index of the next one, so value(before) is the first
    // message the click produces, or an empty string if it produces none.
    const int before = prompter.texts().size();
    click(d.BtnOk);  // no cash desk yet
    messageAtOk = prompter.texts().value(before);
    stayedOpen = d.isVisible();
    // The same window is used again after the refusal, which shows that a refused OK leaves it fit
    // to complete the payment.
    choose(d.FrameRegPag->DBLookupComboBoxCassa, "CA");
    click(d.BtnOk);
  });
  dm->Action("ActionPagNew")->trigger();
  EXPECT_EQ(shown, (QStringList{"501:1", "502:1"}));
  EXPECT_EQ(messageAtOk, LoadLocalizedString(45127));
  EXPECT_TRUE(stayedOpen);
  const QString id = one("select AUTOID from CONTAB where TIPO = 0");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  EXPECT_EQ(rows("select IMPORTO, CASSA_BANCA from CONTAB where TIPO = 0"), QStringList{"90|CA"});
  // 501 carries the new payment's id and today's date, 502 was left out and keeps link 0 with no
  // date, and 504 still points to payment 9, so the links of another payment are not touched.
  EXPECT_EQ(rows("select AUTOID, IDPAG, DATA_PAGATO from CLINICA where AUTOID in (501, 502, 504) order by AUTOID"),
            (QStringList{"501|" + id + "|" + today() + "T00:00:00", "502|0|", "504|9|"}));
}

TEST_F(RegPag, SelectorEntriesListTheirTreatmentsAndAnExistingPaymentKeepsItsLinks) {
  cfg("update IMP_CLINICA set IDLE_TIMER = 1");
  // Payment 57 already owns 501 and 502. 503 is not done and 504 is done but unpaid, which gives
  // each selector entry a different list.
  money(57, 0, "150", today(), "CASSA_BANCA", "'CA'");
  chart(501, "11", "1", "100", "90", 0, "57");
  chart(502, "12", "1", "50", "45", 0, "57");
  chart(503, "13", "0", "70", "70");
  chart(504, "14", "1", "80", "80");
  start();
  QStringList variants, tab;
  bool tabShown = false;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    tabShown = d.PageControl1->isTabVisible(2);
    // Moving to this page is enough to load the payment's own rows, without BtnMostra. The list is
    // read before the selector is used, since both fill the same dataset.
    d.PageControl1->setCurrentWidget(d.TabPrestazioni);  // the payment's own treatments
    tab = listed(d);
    for (int entry = 0; entry < 3; ++entry) {
      d.cxComboBoxSel->setCurrentIndex(entry);
      click(d.BtnMostra);
      variants << listed(d).join(",");
    }
    // Cancel discards this visit, so the second opening starts from the links stored at the
    // beginning.
    click(d.BtnCancel);
  });
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 57));
  dm->Action("ActionPagMod")->trigger();
  EXPECT_TRUE(tabShown);
  EXPECT_EQ(tab, (QStringList{"501:1", "502:1"}));
  // Done not paid; done paid or not; all (only the done ones included).
  EXPECT_EQ(variants, (QStringList{"504:1", "501:1,502:1,504:1", "501:1,502:1,503:0,504:1"}));

  // OK on the payment's own list leaves every link as it was.
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    d.PageControl1->setCurrentWidget(d.TabPrestazioni);
    click(d.BtnOk);
  });
  // The command works on the current row of the payments dataset, so the payment is located again
  // before it is reopened.
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 57));
  dm->Action("ActionPagMod")->trigger();
  // No restriction to payment 57: a link wrongly given to 504 would appear here as a third row.
  EXPECT_EQ(rows("select AUTOID, IDPAG from CLINICA where IDPAG > 0 order by AUTOID"), (QStringList{"501|57", "502|57"}));
}

TEST_F(RegPag, BadInputKeepsTheDialogOpenAndStoresNothing) {
  // Makes the payment type mandatory, without which the "no type" case would have nothing to
  // refuse.
  cfg("update IMP_CONTAB set MOD_PAG_NEED = '1'");
  start();
  struct Case {
    const char* name;
    std::function<void(TRegPagFrm&)> fill;
    QString message;
  };
  // Fills the whole form correctly. Each case calls it first and then spoils one thing, so the
  // message can only come from that one thing and not from another field still blank.
  auto valid = [](TRegPagFrm& f) {
    f.cxDBDateEditData->setDate(QDate::currentDate());
    type(f.cxDBCurrencyEditImporto, "100");
    f.DBLookupComboBoxCassa->setCurrentIndex(f.DBLookupComboBoxCassa->findData("CA"));
    f.DBLookupComboBoxTipoPag->setCurrentIndex(f.DBLookupComboBoxTipoPag->findData("CO"));
  };
  const Case cases[] = {
      {"no date", [&](TRegPagFrm& f) { valid(f); f.cxDBDateEditData->setDate(f.cxDBDateEditData->minimumDate()); },
       LoadLocalizedString(45128)},
      {"no amount", [&](TRegPagFrm& f) { valid(f); type(f.cxDBCurrencyEditImporto, ""); }, LoadLocalizedString(45129)},
      {"zero amount", [&](TRegPagFrm& f) { valid(f); type(f.cxDBCurrencyEditImporto, "0"); }, LoadLocalizedString(45129)},
      {"no type", [&](TRegPagFrm& f) { valid(f); f.DBLookupComboBoxTipoPag->setCurrentIndex(0); },
       "Inserire la modalità di pagamento"},
      {"earlier, noContOld", [&](TRegPagFrm& f) {
         valid(f);
         f.cxDBDateEditData->setDate(QDate::currentDate().addDays(-1));
         dm->RecOpState().FOPAv = true;
         dm->RecOpState().State.include(TOpState::noContOld);
       },
       "Modifiche non consentite per movimenti contabili passati"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString said;
    bool open = false;
    // Armed anew on each turn, because each case opens its own window. The cancel at the end
    // closes the window that the refused OK left open.
    dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
      c.fill(*d.FrameRegPag);
      const int before = prompter.texts().size();
      click(d.BtnOk);
      said = prompter.texts().value(before);
      open = d.isVisible();
      click(d.BtnCancel);
    });
    dm->Action("ActionPagNew")->trigger();
    // The operator state belongs to the data module and outlives the window, so it is put back
    // after each case, or the restriction would reach whatever runs next.
    dm->RecOpState().FOPAv = false;
    dm->RecOpState().State = {};
    EXPECT_EQ(said, c.message);
    EXPECT_TRUE(open);
    EXPECT_EQ(payments(), 0);
    // Cancel must also end the pending insert: a payments dataset left in edit state would carry
    // the rejected row into the next command.
    EXPECT_FALSE(dm->IBContabPag->isEditing());
  }
}

TEST_F(RegPag, APaymentTypeWithItsOwnDeskOffersIt) {
  start();
  QStringList asked;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    TRegPagFrm& f = *d.FrameRegPag;
    choose(f.DBLookupComboBoxCassa, "CA");
    type(f.cxDBCurrencyEditImporto, "10");
    const int before = prompter.texts().size();
    // A type without a desk asks nothing; a type with another desk asks, Yes takes it.
    for (const char* t : {"CO", "BA"}) {
      choose(f.DBLookupComboBoxTipoPag, t);
      // The question hangs on activated(), which setCurrentIndex does not emit, so the signal is
      // sent by hand to act as the user's choice.
      emit f.DBLookupComboBoxTipoPag->activated(f.DBLookupComboBoxTipoPag->currentIndex());
    }
    asked = prompter.texts().mid(before);
    // Chosen again while its desk is the payment's: nothing asked.
    emit f.DBLookupComboBoxTipoPag->activated(f.DBLookupComboBoxTipoPag->currentIndex());
    // Takes only prompts later than those already collected. With one question asked so far it
    // reads from before + 1, and a repeated question would become a second entry in the list.
    asked << prompter.texts().mid(before + asked.size());
    click(d.BtnOk);
  });
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionPagNew")->trigger();
  EXPECT_EQ(asked, QStringList{"Cambiare la cassa_banca in Banca"});
  // The payment began on desk CA; the Yes to the question for type BA moved it to BK, and that is
  // what OK stores.
  EXPECT_EQ(rows("select TIPOPAG, CASSA_BANCA from CONTAB where TIPO = 0"), QStringList{"BA|BK"});
}

// "Paga scadenza" on the second of two instalments, as the due-date list's menu
// runs it: the window opens on the instalment's amount; a patient without a cash
// desk of his own leaves the desk to choose (OK without it is refused, the window
// stays); then OK stores the payment, the invoice it completes is settled and the
// question on the due date follows.
TEST_F(RegPag, PayingTheLastInstalmentSettlesItsInvoice) {
  // Invoice 20 is worth 100 and has two due dates of 50. The first is already marked paid and
  // matched by payment 203, so paying 202 brings the total to 50 + 50 = 100 and completes the
  // invoice.
  cfg("update IMP_CLINICA set IDLE_TIMER = 1");
  chart(501, "11", "1", "100", "100");
  sql("update CONTAB set IMPORTO = 100 where AUTOID = 20");
  money(201, 2, "50", moneytest::thisYear(5), "NUMERO, DESCRIZIONE, PAGATO", "'20', 'ft n. 20', '1'");
  money(202, 2, "50", moneytest::thisYear(6), "NUMERO, DESCRIZIONE", "'20', 'ft n. 20'");
  money(203, 0, "50", moneytest::thisYear(5), "NUMERO, CASSA_BANCA", "'20', 'CA'");
  start();
  ASSERT_TRUE(dm->IBContabScad->locate("AUTOID", 202));
  QCoreApplication::processEvents();  // the command's state follows the row once idle
  ASSERT_TRUE(dm->Action("ActionPagaScadenza")->isEnabled());
  QString amount, refusal;
  bool shown = false, stayed = false;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    shown = true;
    amount = d.FrameRegPag->cxDBCurrencyEditImporto->text();
    const int before = prompter.texts().size();
    click(d.BtnOk);
    refusal = prompter.texts().value(before);
    stayed = d.isVisible();
    choose(d.FrameRegPag->DBLookupComboBoxCassa, "CA");
    click(d.BtnOk);
  });
  // The answer has to be set before the command runs, since the question comes up inside it. With
  // No the due date stays in the table, so its paid mark can still be read below.
  prompter.answer(ui::Button::No);  // keep the paid due date
  dm->Action("ActionPagaScadenza")->trigger();
  ASSERT_TRUE(shown);
  EXPECT_EQ(amount, "50");
  EXPECT_EQ(refusal, LoadLocalizedString(45127));
  EXPECT_TRUE(stayed);
  // Payment 203 was put there by the test and is filtered out; the one row left must be the new
  // payment, with the description and number of the invoice.
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE, NUMERO from CONTAB where TIPO = 0 and AUTOID <> 203"),
            QStringList{"50|ft n. 20|20"})
      << promptTexts();
  EXPECT_EQ(one("select PAGATO from CONTAB where AUTOID = 202"), "1");
  EXPECT_EQ(rows("select coalesce(PAGATO, '0'), INSCADENZA, DATASCAD from CONTAB where AUTOID = 20"),
            QStringList{"1|0|" + today() + "T00:00:00"})
      << promptTexts();
  EXPECT_TRUE(prompter.texts().contains(LoadLocalizedString(45016))) << promptTexts();
}

TEST_F(RegPag, PayingAnInvoiceSplitsThePaymentOverTheAccountsOfItsLines) {
  cfg("update IMP_CLINICA set IDLE_TIMER = 1");
  // The invoice is given desk CA, and the handler below presses OK without choosing one.
  sql("update CONTAB set IMPORTO = 180, IMPORTO_TASSE = 2, CASSA_BANCA = 'CA' where AUTOID = 5");
  int n = 0;
  // Three lines on two accounts, with A used twice and not in sequence, so the split has to add up
  // by account instead of copying lines. The counter numbers them 1 to 3.
  for (auto [conto, prezzo] : {std::pair{"A", 100}, std::pair{"B", 50}, std::pair{"A", 30}})
    sql(QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO, CONTO) values "
                "(12, 1, 5, %1, %2, '%3')")
            .arg(++n)
            .arg(prezzo)
            .arg(conto));
  chart(501, "11", "1", "100", "100");
  // Only 501 belongs to invoice 5. 502 is done and unpaid too, so it would be listed if the window
  // used its ordinary selection.
  sql("update CLINICA set IDFATT = 5 where AUTOID = 501");
  chart(502, "12", "1", "80", "80");
  start();
  QString button;
  bool includeShown = true;
  QStringList listedRows;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    button = d.FrameRegPag->ButtonConti->text();
    listedRows = listed(d);
    // "Includi" is the last column of the model, hence columnCount() - 1. It is hidden here
    // because the treatments follow from the invoice and are not chosen one by one.
    includeShown = !d.cxGridPrest->isColumnHidden(d.cxGridPrest->model()->columnCount() - 1);  // "Includi"
    click(d.BtnOk);
  });
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 5));
  dm->Action("ActionPagaFattura")->trigger();
  EXPECT_EQ(button, "D") << promptTexts();
  EXPECT_EQ(listedRows, QStringList{"501:1"});  // the invoice's treatments
  EXPECT_FALSE(includeShown);
  const QString id = one("select AUTOID from CONTAB where TIPO = 0");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  // Account A gets 100 + 30 = 130 and B gets 50; the 2 held in IMPORTO_TASSE becomes a third row
  // of its own under RBolli.
  EXPECT_EQ(rows("select PROGRESSIVO, CONTO, PREZZO, SIGLACONV, Q from DETTAGLIOFAT where AUTOID = " + id +
                 " order by PROGRESSIVO"),
            (QStringList{"1|A|130|-1|0", "2|B|50|-1|0", "3|RBolli|2|-1|0"}));
  // The account of that third row must exist in the configuration database. The three columns are
  // joined in the query, so "BolliR0" reads as description Bolli, type R and exclusion flag 0.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select DESCRIZIONE || TIPO || ESCLUSO_RED from CONTI where SIGLA = 'RBolli'").toString(),
            "BolliR0");
  EXPECT_EQ(one("select IDPAG from CLINICA where AUTOID = 501"), id);
}

TEST_F(RegPag, TheSplitEditorProposesTheRestAndCancelsARowLeftPending) {
  money(57, 0, "100", today(), "CASSA_BANCA", "'CA'");
  // One row of 60 out of a payment of 100, which leaves 40 for the editor to propose.
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO, CONTO, SIGLACONV) values "
      "(12, 1, 57, 1, 60, 'A', '-1')");
  cfg("update or insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Ordinaria', 22) matching (SIGLA)");
  start();
  QString before, after, total;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    before = d.FrameRegPag->ButtonConti->text();
    // The editor opens from within the payment window's handler, so its own handler must be armed
    // before ButtonConti is clicked.
    dmtest::whenShown<TContiDetPagDlg>([&](TContiDetPagDlg& s) {
      click(s.BtnInserisci);  // the rest of the payment: 40
      ds::DataSetModel* m = s.Model();
      const int row = m->currentRow();
      m->setData(m->index(row, m->columnOf("CONTO")), "B");
      m->setData(m->index(row, m->columnOf("TERAPIA")), "22");  // the code brings its rate
      // The last column is the total with tax: 40 plus 22% is 48.80, shown with a decimal comma.
      total = m->data(m->index(row, m->columnCount() - 1)).toString();
      click(s.BtnInserisci);  // nothing left: a row of 0, never posted
      click(s.BtnCancel);
    });
    d.FrameRegPag->ButtonConti->click();
    after = d.FrameRegPag->ButtonConti->text();
    click(d.BtnOk);
  });
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 57));
  dm->Action("ActionPagMod")->trigger();
  EXPECT_EQ(before, "D");
  EXPECT_EQ(after, "D");
  EXPECT_EQ(total, "48,80");
  // Row 2 is stored although the editor was closed with Cancel: the second insert had already
  // posted it. Cancel drops just the row of 0 still pending at that moment.
  EXPECT_EQ(rows("select PROGRESSIVO, CONTO, PREZZO, SIGLACONV, TERAPIA, IVA from DETTAGLIOFAT where AUTOID = 57 "
                 "order by PROGRESSIVO"),
            (QStringList{"1|A|60|-1||", "2|B|40|-1|22|22"}));
}

// A split payment: on the supplier side it is booked to no account of its own
// ("-1", stored) and its account box is locked; on the patient side it keeps both.
TEST_F(RegPag, ASplitPaymentIsBookedToNoAccountOnlyOnTheSupplierSide) {
  money(57, 0, "100", today(), "CONTO", "'A'");
  money(58, 0, "100", today(), "CONTO", "'A'");
  // Both payments get the same single split row, so the side passed to the frame is the one
  // difference between the two rounds.
  for (int id : {57, 58})
    sql(QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO, CONTO, "
                "SIGLACONV) values (12, 1, %1, 1, 100, 'B', 'B')")
            .arg(id));
  start();
  for (auto [id, patient, conto] : {std::tuple{57, false, "-1"}, std::tuple{58, true, "A"}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", id));
    // The frame is built straight on the dataset, without its window. It works on the current row,
    // and the side has to be set before VerificaConti, which depends on it.
    TRegPagFrm f(dm->IBContabPag);
    f.SetIsCliente(patient);
    f.VerificaConti();
    EXPECT_EQ(f.ButtonConti->text(), "D");
    EXPECT_EQ(f.DBLookupComboBoxConto->isEnabled(), patient);
    EXPECT_EQ(one(QString("select CONTO from CONTAB where AUTOID = %1").arg(id)), conto);
  }
}

TEST_F(RegPag, WithoutLinkingTreatmentsArePaidByHand) {
  // At 0 the window opens with CheckBox1 ticked and the treatment panel hidden, so a treatment is
  // marked through the separate list behind BtnPrest.
  cfg("update IMP_CLINICA set IDLE_TIMER = 0");
  chart(501, "11", "1", "100", "100");
  chart(502, "12", "1", "50", "50");
  start();
  bool ticked = false, panel = true;
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    ticked = d.CheckBox1->isChecked();
    panel = d.PanelPrest->isVisible();
    dmtest::whenShown<TPagPrestazioniDlg>([&](TPagPrestazioniDlg& p) {
      ds::DataSetTreeModel* m = p.Model();
      // The cell is found by the treatment's key, not by position, and ticked through the
      // check-state role as a click on the box would do.
      m->setData(m->indexOfKey(502, p.PagataColumn()), Qt::Checked, Qt::CheckStateRole);
      click(p.BtnOk);
    });
    click(d.BtnPrest);
    choose(d.FrameRegPag->DBLookupComboBoxCassa, "CA");
    // With no treatments listed there is nothing to total, so the amount is typed.
    type(d.FrameRegPag->cxDBCurrencyEditImporto, "50");
    click(d.BtnOk);
  });
  dm->Action("ActionPagNew")->trigger();
  EXPECT_TRUE(ticked);
  EXPECT_FALSE(panel);
  EXPECT_EQ(payments(), 1);
  EXPECT_EQ(rows("select AUTOID, coalesce(IDPAG, 0) from CLINICA order by AUTOID"), (QStringList{"501|0", "502|1"}));
}

// A chart row that refuses the link (here a rule of the database): the payment
// stays, the other rows are linked and the user is told which one is not.
TEST_F(RegPag, ATreatmentThatCannotBeLinkedIsToldAndThePaymentStays) {
  cfg("update IMP_CLINICA set IDLE_TIMER = 2");
  chart(501, "11", "1", "100", "100", 0, "null", "Otturazione");
  chart(502, "12", "1", "50", "50", 0, "null", "Corona");
  sql("create exception E_LINK 'collegamento rifiutato'");
  // The rule fires only when 502 receives a positive link; other updates of that row still pass.
  sql("create trigger T_LINK for CLINICA before update as begin if (new.AUTOID = 502 and new.IDPAG > 0) then "
      "exception E_LINK; end");
  start();
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    choose(d.FrameRegPag->DBLookupComboBoxCassa, "CA");
    click(d.BtnRicalcola);
    click(d.BtnOk);
  });
  dm->Action("ActionPagNew")->trigger();
  const QString id = one("select AUTOID from CONTAB where TIPO = 0");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  // The amount stays at 100 + 50 = 150 even though one link failed: the payment is not reduced or
  // undone.
  EXPECT_EQ(one("select IMPORTO from CONTAB where TIPO = 0"), "150");
  EXPECT_EQ(rows("select AUTOID, coalesce(IDPAG, 0) from CLINICA order by AUTOID"), (QStringList{"501|" + id, "502|0"}));
  ASSERT_TRUE(shown("non sono state associate")) << promptTexts();
  // The message names the refused row by its tooth and description, and the next check makes sure
  // that the linked one is not listed with it.
  EXPECT_TRUE(shown("12 Corona"));
  EXPECT_FALSE(shown("Otturazione"));
}

TEST_F(RegPag, UpdateTipoTurnsThePaymentIntoAnInvoice) {
  money(57, 0, "100", today(), "CASSA_BANCA", "'CA'");
  start();
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    // The command is the first action attached to the date label. It may close the window by
    // itself, so Cancel is pressed only if the window is still there.
    d.FrameRegPag->LabelData->actions().value(0)->trigger();
    if (d.isVisible()) click(d.BtnCancel);
  });
  prompter.answer(ui::Button::Yes);
  ASSERT_TRUE(dm->IBContabPag->locate("AUTOID", 57));
  dm->Action("ActionPagMod")->trigger();
  EXPECT_EQ(one("select TIPO from CONTAB where AUTOID = 57"), "1");
  EXPECT_TRUE(shown("Ricaricare il paziente per vedere la modifica"));
}

}  // namespace

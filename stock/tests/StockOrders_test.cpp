// The orders to suppliers driven through the stock main window on a stock file of
// the fixture: numbering and numbers given back, the state filter, each state step
// with arrival and loading, the order e-mail, the products below minimum and the
// order-product dialog; the counter held by a second workstation (a process of this
// test) on the loopback server.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTextStream>
#include <QToolButton>
#include <iostream>

#include "StockWindowFixture.h"
#include "DMMag.h"
#include "DbFixtures.h"
#include "GridView.h"
#include "MagazMain.h"
#include "MovimentiF.h"
#include "OrdCompilF.h"
#include "Ordini.h"
#include "PropertyGrid.h"
#include "SottoScortaF.h"
#include "StockNavigator.h"

namespace {

// Each test starts from the same seeded stock database and works through real widgets: it clicks
// buttons and triggers actions, then checks the result both in the data module's datasets and with
// direct SQL. Dialogs never wait for a person, because the static hooks for the order window,
// stock dialogs and mail opener are replaced by functions that fill in, accept or reject and
// return at once. SQL run beside the window is not seen by datasets already open, so tests reapply
// the filter or refresh before checking the screen. The counter test also starts this same
// executable as a second process, and the two keep in step through its standard output and input.
const QString kToday = QDate::currentDate().toString("dd/MM/yyyy");

class StockOrders : public stocktest::StockWindowTest {
protected:
  // URLs handed to the mail opener, oldest first. Nothing is really opened; tests clear the list
  // when they need to count the mails of a single click.
  QList<QUrl> opened;

  // The TMPDIR value found at the start, put back in TearDown. Empty stands for unset, so TearDown
  // then removes the variable instead of leaving it set to an empty string.
  QByteArray oldTmp;
  void SetUp() override {
    StockWindowTest::SetUp();
    // "send.eml" goes to the temporary folder: one of this test's own, so runs side by side never share it.
    oldTmp = qgetenv("TMPDIR");
    // The folder has to exist before TMPDIR points to it, since the mail file is written straight
    // into the temporary folder.
    QDir().mkpath(tmp.file("systmp"));
    qputenv("TMPDIR", QFile::encodeName(tmp.file("systmp")));
    // The rows below use hand-written keys up to 41. Starting the generators at 100 keeps the keys
    // they hand out from colliding with those.
    for (const char* g : {"ID_PROD_GEN", "ID_FORN_GEN", "ID_RAPP_GEN", "ID_CARICO_GEN", "ID_ORDINI_GEN", "ID_DETTORDINI_GEN"})
      stockSql(QString("set generator %1 to 100").arg(g));
    // Agent 3 has an e-mail address and agent 4 has none, as supplier 7 has one and supplier 8 has
    // none. The mail test combines them to get two, one or no recipients.
    stockSql("insert into RAPPRESENTANTI (ID_RAPP, RAG_SOCIALE, EMAIL) values (3, 'Mario Agenti', 'mario@agenti.it')");
    stockSql("insert into RAPPRESENTANTI (ID_RAPP, RAG_SOCIALE) values (4, 'Senza Posta')");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE, EMAIL) values (7, 'Dental \"Sud\" & C.', 'ordini@dentalsud.it')");
    stockSql("insert into DITTE (ID_FORN, RAG_SOCIALE) values (8, 'Medical Nord')");
    // Products: 1 and 2 of supplier 7, 3 of supplier 8, 4 of agent 4 only, 5 of nobody
    // and never bought; 6 exactly at its minimum, 7 without one.
    const char* prods[] = {
        "(1, 'GU01', 'Guanti <nitrile>', 7, null, 4.5, 10, 2, 3.5)", "(2, 'MA02', 'Mascherine', 7, null, 1.25, 50, 0, 5)",
        "(3, 'AG03', 'Aghi', 8, null, 0.3, 100, 1, 10)",             "(4, 'CO04', 'Cotone', null, 4, 2, 5, 0, 1)",
        "(5, 'FR05', 'Frese', null, null, 0, null, 0, 2)",           "(6, 'AL06', 'Alginato', 7, null, 9, 2, 3, 3)",
        "(7, 'CE07', 'Cemento', 7, null, 5, 1, 0, null)"};
    // The values follow the column list of the insert: product 6 ends in 9, 2, 3, 3, that is last
    // price 9, last quantity 2, initial load 3 and minimum 3. Several tests rely on these exact
    // figures.
    for (const char* p : prods)
      stockSql(QString("insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_FORN, ID_RAPP, PREZZO_UACQ, QUANT_UACQ, "
                       "QCARICO_INIZ, SOTTOSCORTA) values %1")
                   .arg(p));
    // Orders in every state; the counter at 41.
    stockSql("update PROGR_ORDINI set PROGRESSIVO = 41");
    // The only order in state 0, so the default filter shows exactly one. Orders 38 and 39 get no
    // lines, and the product panel test relies on that for order 39.
    stockSql("insert into ORDINI (ID_ORD, ID_OP, ID_FORN, ID_RAPP, STATO, NOME, NUMERO) values (40, 'AB', 7, 3, 0, 'N. 40/AB', 40)");
    stockSql("insert into ORDINI (ID_ORD, ID_OP, ID_FORN, STATO, NOME, NUMERO) values (41, 'AB', 8, 1, 'N. 41/AB', 41)");
    stockSql("insert into ORDINI (ID_ORD, ID_OP, STATO, NOME, NUMERO) values (39, 'AB', 2, 'N. 39/AB', 39)");
    stockSql("insert into ORDINI (ID_ORD, ID_OP, STATO, NOME, NUMERO) values (38, 'AB', 3, 'N. 38/AB', 38)");
    // Quotes, ampersand and angle brackets in the note are there on purpose: the mail test expects
    // each of them escaped in the HTML table.
    stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO, NOTE, ARRIVED, CARICATO) values "
             "(1, 40, 1, 2, 4.5, 'taglia \"M\" & <L>', '0', '0')");
    stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO, ARRIVED, CARICATO) values "
             "(2, 41, 3, 100, 0.3, '0', '0')");
    // A second line for order 41, of a product from another supplier. Its 5 x 4 gives the 20 that
    // the footer sum in the filter test counts on.
    stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO, ARRIVED, CARICATO) values "
             "(3, 41, 1, 5, 4, '0', '0')");
    stock::RegisterOrderScreens();
    stock::RegisterMovementScreens();
    // The hook is static but captures this fixture, so TearDown must replace it before the fixture
    // is destroyed. Returning true reports the mail as opened.
    stock::OrderMailOpener = [this](const QUrl& u) {
      opened << u;
      return true;
    };
    // Accepts without running the dialog's event loop; exec() would block the test waiting for
    // someone to close the window.
    stock::TCarichiF::RunOrderWindow = [](QDialog&) { return int(QDialog::Accepted); };
  }
  // Puts back plain versions of the static hooks set in SetUp, so nothing that refers to this
  // fixture outlives it, and then restores the environment before the base class cleans up.
  void TearDown() override {
    stock::TCarichiF::RunOrderWindow = [](QDialog& d) { return d.exec(); };
    stock::OrderMailOpener = [](const QUrl&) { return false; };
    if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
    StockWindowTest::TearDown();
  }
  int committedCounter() { return scalar("select PROGRESSIVO from PROGR_ORDINI").toInt(); }
  // Gives the text of the last mail opened. It is empty when there was none, when the URL is not a
  // local file (a mailto address) or when the file cannot be read, so a missing mail shows up as a
  // failed comparison rather than a crash.
  QString mailFile() {
    if (opened.isEmpty() || !opened.last().isLocalFile()) return {};
    QFile f(opened.last().toLocalFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

TEST_F(StockOrders, NumbersAreTakenAndGivenBack) {
  start();
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  ds::SqlDataSet& o = dm().IBOrd;
  // A new order numbered from the counter, held (not committed) until it is stored.
  f->OrdFrm->DBNavigator1->button(stock::TStockNavigator::Insert)->click();
  ASSERT_EQ(o.state(), ds::State::Browse) << "insert posts at once";
  EXPECT_EQ(o.fieldByName("NUMERO").asInteger(), 42);
  EXPECT_EQ(o.fieldByName("STATO").asInteger(), 0);
  EXPECT_EQ(o.fieldByName("NOME").asString(), "N. 42/AB del " + kToday);
  EXPECT_EQ(committedCounter(), 42);
  // Abandoning a new order before it is stored gives its number back at once.
  o.append();
  // The number is already given while the record is only appended, not posted: the stored counter
  // was 42, so this one gets 43.
  EXPECT_EQ(o.fieldByName("NUMERO").asInteger(), 43);
  // Read through the data module, the counter already stands at 43. After the cancel below, the
  // database must read 42 again.
  EXPECT_EQ(stock::ProgressivoOrdini(dm()), 43);
  o.cancel();
  EXPECT_EQ(committedCounter(), 42);
  // Deleting: the question; Cancel keeps the order; an order that is not the last keeps the counter.
  ASSERT_TRUE(o.locate("ID_ORD", 40));
  // The answer is set before the click because the question is asked and settled inside it.
  prompter.answer(ui::Button::Cancel);
  f->OrdFrm->DBNavigator1->button(stock::TStockNavigator::Delete)->click();
  EXPECT_EQ(told(), "Cancellare l'ordine N. 40/AB");
  EXPECT_EQ(scalar("select count(*) from ORDINI where ID_ORD = 40").toInt(), 1);
  prompter.answer(ui::Button::Ok);
  f->OrdFrm->DBNavigator1->button(stock::TStockNavigator::Delete)->click();
  EXPECT_EQ(scalar("select count(*) from ORDINI where ID_ORD = 40").toInt(), 0);
  EXPECT_EQ(scalar("select count(*) from DETT_ORDINI where ID_ORD = 40").toInt(), 0) << "lines go with their order";
  // Order 40 is gone but 42 is still the highest number given out. Stepping the counter back here
  // would hand out 42 a second time.
  EXPECT_EQ(committedCounter(), 42);
  // Order 42 holds the number the counter stands at, so deleting it is the case where the counter
  // steps back, from 42 to 41.
  ASSERT_TRUE(o.locate("NUMERO", 42));
  prompter.answer(ui::Button::Ok);
  f->OrdFrm->DBNavigator1->button(stock::TStockNavigator::Delete)->click();
  EXPECT_EQ(committedCounter(), 41) << "the last number comes back";
}

TEST_F(StockOrders, FilterListsEachStateOrAll) {
  // Gives the sum a thousands separator and decimals to format: 99 x 12,35 = 1222,65, plus 5 x 4 =
  // 20 from the other line, makes 1242,65.
  stockSql("update DETT_ORDINI set Q = 99, PREZZOUNITARIO = 12.35 where ID_DETT_ORD = 2");  // 1222,65 + 20
  start();
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  QTableView* orders = f->cxGrid1DBTableView1->table();
  QTableView* lines = f->cxGrid2DBTableView1->table();
  const int stato = f->cxGrid1DBTableView1->columnOfField("STATO");
  struct Case {
    int filter;
    QList<int> ids;
    bool arriv, caric, insert;
    const char* action;
  } cases[] = {{0, {40}, false, false, true, "Emetti l'ordine"},   {1, {41}, false, false, false, "Metti in arrivato"},
               {2, {39}, true, false, false, "Carica"},             {3, {38}, true, true, false, "Carica merce"},
               {4, {38, 39, 40, 41}, true, false, false, "Carica merce"}};
  // The filter index equals the STATO value for 0 to 3, and 4 lists every state. Each case gives
  // the expected orders, whether the arrived and loaded columns show, whether lines can be
  // inserted, and the caption of the action button.
  for (const Case& c : cases) {
    f->cxComboBoxStato->setCurrentIndex(c.filter);
    QList<int> ids;
    // Reads what the grid shows, not what the dataset holds: each visible row is mapped back to
    // its dataset row. The ids are then sorted, so the display order does not matter.
    for (int r = 0; r < f->cxGrid1DBTableView1->visibleRowCount(); ++r)
      ids << dm().IBOrd.valueAt(f->cxGrid1DBTableView1->datasetRow(r), dm().IBOrd.fieldByName("ID_ORD").index()).toInt();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << c.filter;
    EXPECT_EQ(f->CheckMostraTutti->isChecked(), c.filter == 4) << c.filter;
    // The state column appears only when all states are listed together; under a single state it
    // would repeat one value.
    EXPECT_EQ(!orders->isColumnHidden(stato), c.filter == 4) << c.filter;
    EXPECT_EQ(!lines->isColumnHidden(0), c.arriv) << c.filter;
    EXPECT_EQ(!lines->isColumnHidden(2), c.caric) << c.filter;
    // isVisibleTo() tells whether the button would show once its parents do, so the check does not
    // depend on the window being on screen.
    EXPECT_EQ(f->NavRighe->button(stock::TStockNavigator::Insert)->isVisibleTo(f), c.insert) << c.filter;
    EXPECT_EQ(f->BtnAzione->text(), c.action) << c.filter;
  }
  // The last case left the box checked with filter 4, so this click unchecks it and must bring the
  // list back to state 0, where order 40 is alone.
  f->CheckMostraTutti->click();
  EXPECT_EQ(f->cxComboBoxStato->currentIndex(), 0);
  EXPECT_EQ(dm().IBOrd.recordCount(), 1);
  // The lines follow the order and are summed in the footer.
  f->cxComboBoxStato->setCurrentIndex(1);
  EXPECT_EQ(dm().IBDettOrd.recordCount(), 2);
  EXPECT_EQ(f->cxGrid2DBTableView1->footerText("PREZZO"), "1.242,65") << "#,##0.00";
  EXPECT_EQ(f->cxGrid2DBTableView1->footerText("ID_PROD"), "2");
  EXPECT_TRUE(f->LabelDettaglio->text().contains("N. 41/AB"));
}

TEST_F(StockOrders, EachStepMovesTheStateArrivesAndLoadsOnce) {
  start();
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  // The loads window is shown by the state dialog it belongs to (a window that owned
  // its own host looped without end).
  QStringList loadsShown;
  // Stands in for running the loads window and records the order it is labelled with. An empty
  // string goes in when the window is missing, hidden or not parented by the state dialog, so the
  // comparison at the end of the test fails in those cases.
  stock::TCarichiF::RunOrderWindow = [&](QDialog& d) {
    auto* loads = d.findChild<stock::TCarichiF*>();
    loadsShown << (loads && loads->isVisibleTo(&d) && qobject_cast<stock::TEmettiOrdineDlg*>(d.parentWidget())
                       ? loads->LabelOrdine->text()
                       : QString());
    return int(QDialog::Accepted);
  };
  std::function<void(stock::TEmettiOrdineDlg&)> fill;
  bool accept = true;
  // Runs in place of the modal dialog: fill checks or types into it, then accept decides between
  // OK and Cancel. Both are captured by reference, so the test changes them between clicks without
  // installing the hook again. Other dialogs are rejected.
  stock::RunStockDialog = [&](QDialog& d) {
    auto* dlg = dynamic_cast<stock::TEmettiOrdineDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    if (fill) fill(*dlg);
    accept ? dlg->accept() : dlg->reject();
    return dlg->result();
  };
  const auto stateOf = [&](int id) { return scalar(QString("select STATO from ORDINI where ID_ORD = %1").arg(id)).toInt(); };
  // State 0: Cancel leaves it; OK issues it. The supplier's and agent's addresses: the agent decides.
  accept = false;
  fill = [](stock::TEmettiOrdineDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(d.LabelStato->text().endsWith("Emesso"));
    EXPECT_TRUE(d.BtnEmail->isVisibleTo(&d));
  };
  f->BtnAzione->click();
  // Cancelled, so the stored state is still 0 and the same button can be clicked again for the OK
  // case.
  EXPECT_EQ(stateOf(40), 0);
  accept = true;
  f->BtnAzione->click();
  EXPECT_EQ(stateOf(40), 1);
  EXPECT_EQ(dm().IBOrd.recordCount(), 0) << "the order left the filtered list";
  // State 1: arrived, every line marked.
  f->cxComboBoxStato->setCurrentIndex(1);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  fill = [](stock::TEmettiOrdineDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(d.CheckArrivata->isChecked());
    EXPECT_FALSE(d.BtnEmail->isVisibleTo(&d));
  };
  // Goes through the action instead of the button, so both ways of starting a step are covered.
  f->ActionArrivato->trigger();
  EXPECT_EQ(stateOf(41), 2);
  EXPECT_EQ(scalar("select count(*) from DETT_ORDINI where ID_ORD = 41 and ARRIVED = '1'").toInt(), 2);
  // State 2: loaded with the document's number and date.
  f->cxComboBoxStato->setCurrentIndex(2);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  fill = [](stock::TEmettiOrdineDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 2);
    d.EditNumDoc->setText("DDT-7");
    d.EditDataDoc->setDate(QDate(2026, 3, 5));
  };
  f->BtnAzione->click();
  EXPECT_EQ(stateOf(41), 3);
  EXPECT_EQ(scalar("select DATA_CARICATO from ORDINI where ID_ORD = 41").toDate(), QDate::currentDate());
  // Each line of the order makes one CARICO row carrying the document's number and date, hence 2
  // for the two lines of order 41.
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_ORD = 41 and NUM_FAT = 'DDT-7' and DATA_FATT = '2026-03-05'").toInt(), 2);
  EXPECT_EQ(scalar("select count(*) from DETT_ORDINI where ID_ORD = 41 and CARICATO = '1'").toInt(), 2);
  // State 3 again: only a line that arrived later is loaded.
  stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, ARRIVED, CARICATO) values (9, 41, 2, 4, '1', '0')");
  f->cxComboBoxStato->setCurrentIndex(3);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  fill = [](stock::TEmettiOrdineDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 3);
    EXPECT_TRUE(d.CheckCaricaDopo->isChecked());
  };
  f->BtnAzione->click();
  EXPECT_EQ(stateOf(41), 3);
  // Two rows from the first loading plus one for the late line. Loading every line again would
  // give 2 + 3 = 5.
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_ORD = 41").toInt(), 3);
  EXPECT_EQ(scalar("select count(*) from CARICO where ID_ORD = 41 and ID_PROD = 2 and QUANTITA = 4").toInt(), 1);
  // One entry for the loading from state 2 and one for the late loading from state 3. Issuing and
  // arrival show no loads window.
  EXPECT_EQ(loadsShown, QStringList({"N. 41/AB", "N. 41/AB"}));
}

TEST_F(StockOrders, MailHasEachAddressTheSubjectAndEscapedTable) {
  start();
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  const QString header =
      "<Table Border=1>\r\n<tr> <td>Articolo</td> <td>Note</td><td>Quantità</td><td align=\"right\">Prezzo unitario</td>"
      "<td align=\"right\">Prezzo</td></tr>";
  struct Case {
    QVariant forn, rapp;
    const char* to;
  } cases[] = {{7, 3, "To: <ordini@dentalsud.it>, <mario@agenti.it>"},
               {7, QVariant(), "To: <ordini@dentalsud.it>"},
               {8, 4, "To: "},
               {QVariant(), QVariant(), "To: "}};
  // The cases give two recipients, one, none because neither party has an address, and none
  // because the order has neither party. The last two still get an empty To line.
  for (const Case& c : cases) {
    stockSql(QString("update ORDINI set ID_FORN = %1, ID_RAPP = %2 where ID_ORD = 40")
                 .arg(c.forn.isNull() ? "null" : c.forn.toString(), c.rapp.isNull() ? "null" : c.rapp.toString()));
    // The update above went round the dataset, so the filter is applied again to fetch the order
    // with its new supplier and agent.
    f->FiltroChange(0);
    opened.clear();
    f->BtnEmail->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().toLocalFile(), QDir::temp().filePath("send.eml")) << "the temporary folder";
    const QStringList lines = mailFile().split("\r\n");
    // To, the six lines compared below (the last being the blank one that ends the headers) and at
    // least one line of body make 8. The check must stop the test before lines[0] is read from a
    // short list.
    ASSERT_GE(lines.size(), 8) << mailFile().toStdString();
    EXPECT_EQ(lines[0], c.to);
    EXPECT_EQ(lines.mid(1, 6), QStringList({"X-Unsent: 1", "Subject: Ordine n.N. 40/AB", "Date:", "MIME-Version: ",
                                            "Content-Type: text/html; charset=utf-8", ""}));
  }
  // Everything after the first blank line is the body. The total in its row is 2 x 4,5 = 9.
  const QString body = mailFile().section("\r\n\r\n", 1);
  const auto eur = [](double v) { return QLocale(QLocale::Italian).toCurrencyString(v, "€", 2); };
  EXPECT_EQ(body, header + "<tr> <td>GU01 - Guanti &lt;nitrile&gt;</td> <td> taglia &quot;M&quot; &amp; &lt;L&gt;</td> "
                           "<td>2</td><td align=\"right\">" + eur(4.5) + "</td><td align=\"right\">" + eur(9) +
                      "</td></tr>\r\n");
  EXPECT_TRUE(eur(4.5).startsWith("4,50"));
  // An order without lines: the opening tag and the header row only.
  stockSql("delete from DETT_ORDINI where ID_ORD = 40");
  f->FiltroChange(0);
  f->BtnEmail->click();
  EXPECT_EQ(mailFile().section("\r\n\r\n", 1), header);
  // A typed address never adds a header line.
  EXPECT_EQ(QString::fromUtf8(stock::OrderMailFile({"a@b.it\r\nBcc: x@y.it"}, "S", "B").split('\r').first()),
            "To: <a@b.itBcc: x@y.it>");
  // No body: a mailto address.
  stock::SendOrderMail({"a@b.it", "c@d.it"}, "Ordine n.1", QString());
  // toString() gives the readable form of the URL, so the space in the subject is compared as a
  // space and not as %20.
  EXPECT_EQ(opened.last().toString(), "mailto:a@b.it,c@d.it?subject=Ordine n.1");
}

TEST_F(StockOrders, BelowMinimumListsUnderTheThresholdAndWritesOnlyItsColumns) {
  start();
  auto* f = open<stock::TSottoScortaF>(9);
  ASSERT_NE(f, nullptr);
  QList<int> ids;
  for (f->IBSottoScorta.first(); !f->IBSottoScorta.eof(); f->IBSottoScorta.next())
    ids << f->IBSottoScorta.fieldByName("ID_PROD").asInteger();
  std::sort(ids.begin(), ids.end());
  // For product 1 the quantity is 2 against a minimum of 3.5, for product 4 it is 0 against 1.
  // Product 6 has 3 against 3 and stays out, because the comparison is strict.
  EXPECT_EQ(ids, QList<int>({1, 2, 3, 4, 5})) << "3 at 3 is not below; no minimum is never listed";
  // Raising the minimum to 3.5 puts the quantity of 3 below it, so product 6 joins the list after
  // the refresh and the count goes from 5 to 6.
  stockSql("update PRODOTTI set SOTTOSCORTA = 3.5 where ID_PROD = 6");
  f->IBSottoScorta.refresh();
  EXPECT_EQ(f->IBSottoScorta.recordCount(), 6);
  EXPECT_EQ(dm().IBOrd.recordCount(), 1) << "the orders being compiled";
  // Another workstation loads product 3 meanwhile; the supplier chosen here keeps that load.
  ASSERT_TRUE(f->IBSottoScorta.locate("ID_PROD", 3));
  stockSql("update PRODOTTI set QCARICO = 40 where ID_PROD = 3");
  QTableView* t = f->cxGrid1DBTableView1->table();
  // recNo() counts from 1 and model rows from 0, hence the minus one.
  const QModelIndex forn = t->model()->index(f->IBSottoScorta.recNo() - 1, f->cxGrid1DBTableView1->columnOfField("ID_FORN"));
  ASSERT_TRUE(t->model()->setData(forn, 7));
  // Supplier 7 is the edit made in the grid, 40 the load written behind its back. An update of the
  // whole row would have put back the quantity fetched earlier.
  EXPECT_EQ(scalar("select ID_FORN || '/' || cast(QCARICO as integer) from PRODOTTI where ID_PROD = 3").toString(), "7/40");
  EXPECT_EQ(t->itemDelegateForColumn(0)->createEditor(t, {}, t->model()->index(0, 0)), nullptr) << "the code is shown only";
}

TEST_F(StockOrders, ProductsGoIntoTheOrderOfTheirSupplierAgentOrTheCurrentOne) {
  // With no order in state 0 left, every product must find or create its own. The counter is still
  // at 41, so the first one created is number 42.
  stockSql("delete from ORDINI where STATO = 0");
  start();
  auto* f = open<stock::TSottoScortaF>(9);
  ASSERT_NE(f, nullptr);
  std::function<void(stock::TOrdineProdottoDlg&)> fill;
  bool accept = true;
  stock::RunStockDialog = [&](QDialog& d) {
    auto* dlg = dynamic_cast<stock::TOrdineProdottoDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    if (fill) fill(*dlg);
    accept ? dlg->accept() : dlg->reject();
    return dlg->result();
  };
  // An ASSERT inside a lambda leaves only the lambda, not the test: a product that is not found is
  // reported, and the steps after it still run.
  const auto order = [&](int idProd) {
    ASSERT_TRUE(f->IBSottoScorta.locate("ID_PROD", idProd));
    f->OrdinaProdotto(f->IBSottoScorta.recNo() - 1);
  };
  // Describes the open order holding a product as supplier/agent/number, with 0 for a missing
  // party: 0/4/44 is order 44 for agent 4 without a supplier.
  const auto orderOfLine = [&](int idProd) {
    return scalar(QString("select coalesce(o.ID_FORN, 0) || '/' || coalesce(o.ID_RAPP, 0) || '/' || o.NUMERO from "
                          "DETT_ORDINI d join ORDINI o on o.ID_ORD = d.ID_ORD where d.ID_PROD = %1 and o.STATO = 0")
                      .arg(idProd))
        .toString();
  };
  // Cancel: the prepared line is dropped, the order made for it stays, empty.
  accept = false;
  order(1);
  EXPECT_EQ(scalar("select count(*) from ORDINI where STATO = 0 and ID_FORN = 7").toInt(), 1);
  EXPECT_EQ(scalar("select count(*) from DETT_ORDINI d join ORDINI o on o.ID_ORD = d.ID_ORD where o.STATO = 0").toInt(), 0);
  accept = true;
  fill = [](stock::TOrdineProdottoDlg& d) {
    // The dialog proposes the product's last purchase: 10 pieces at 4,5 make 45.
    EXPECT_EQ(d.LabelPrezzoTot->text(), "Prezzo Totale: " + QLocale(QLocale::Italian).toCurrencyString(45.0, "€", 2));
  };
  // Reuses the empty order left by the cancelled attempt, which is why product 1 ends up in number
  // 42 and not 43.
  order(1);
  fill = {};
  order(2);
  order(3);
  order(4);
  EXPECT_EQ(orderOfLine(1), "7/0/42");
  EXPECT_EQ(orderOfLine(2), "7/0/42") << "same supplier, same order";
  EXPECT_EQ(orderOfLine(3), "8/0/43");
  EXPECT_EQ(orderOfLine(4), "0/4/44");
  ASSERT_TRUE(dm().IBOrd.locate("NUMERO", 42));
  ASSERT_EQ(f->cxGrid3DBTableView1->visibleRowCount(), 2);
  EXPECT_EQ(f->cxGrid3DBTableView1->footerText("PREZZO"), "107,50") << "10 x 4,5 + 50 x 1,25 as #,##0.00";
  // Quantity and unit price come from the product's last purchase, 100 at 0,3.
  EXPECT_EQ(scalar("select cast(Q as integer) || '|' || PREZZOUNITARIO from DETT_ORDINI where ID_PROD = 3").toString(), "100|0.30");
  // Never bought, of nobody: the current order; no quantity refuses OK until one is typed.
  ASSERT_TRUE(dm().IBOrd.locate("NUMERO", 43));
  int asked = 0;
  fill = [&](stock::TOrdineProdottoDlg& d) {
    ++asked;
    // Product 5 has no last quantity, so this first OK must be refused with the line still in
    // edit. Once 3 is typed, the accept() in the hook goes through.
    d.accept();
    EXPECT_EQ(told(), "La quantità non può essere nulla");
    EXPECT_EQ(d.result(), 0) << "OK refused";
    EXPECT_TRUE(dm().IBDettOrd.isEditing());
    dm().IBDettOrd.fieldByName("Q").setAsInteger(3);
  };
  order(5);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(orderOfLine(5), "8/0/43");
  // Still 44, the number of agent 4's order: product 5 went into an existing order and took no new
  // number.
  EXPECT_EQ(committedCounter(), 44);
  // "Nuovo ordine" takes the current product's supplier and agent.
  ASSERT_TRUE(f->IBSottoScorta.locate("ID_PROD", 4));
  f->BtnNuovoOrdine->click();
  EXPECT_EQ(scalar("select coalesce(ID_FORN, 0) || '/' || ID_RAPP from ORDINI where NUMERO = 45").toString(), "0/4");
}

// "Dati prodotto selezionato" shows the current line's product as stored: after a
// loading the quantities it added, and nothing once the list of orders is empty.
TEST_F(StockOrders, ProductPanelShowsTheCurrentLineAsStored) {
  start();
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  stock::RunStockDialog = [](QDialog& d) {
    auto* dlg = dynamic_cast<stock::TEmettiOrdineDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    dlg->accept();
    return dlg->result();
  };
  // Finds the panel's labels by object name, "Label" followed by the field name, so a renamed
  // label would make findChild return null here.
  const auto shown = [&](const char* field) { return f->findChild<QLabel*>(QString("Label") + field)->text(); };
  const auto panel = [&] { return shown("CODICE") + "|" + shown("QCARICO") + "|" + shown("QGIACENZA"); };
  // "Tutti": the order stays listed through its arrival.
  f->cxComboBoxStato->setCurrentIndex(4);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  ASSERT_TRUE(dm().IBDettOrd.locate("ID_PROD", 1));
  // Nothing loaded yet, so the stock on hand is just the initial quantity of 2.
  EXPECT_EQ(panel(), "GU01|0|2");
  f->ActionArrivato->trigger();
  // Loaded from "Arrivati": the order leaves the list; order 39 left there has no lines.
  f->cxComboBoxStato->setCurrentIndex(2);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  ASSERT_FALSE(shown("CODICE").isEmpty());
  f->ActionCarica->trigger();
  ASSERT_EQ(scalar("select count(*) from DETT_ORDINI where ID_ORD = 41 and CARICATO = '1'").toInt(), 2);
  EXPECT_EQ(panel(), "||") << "no line, no product (not the quantities before the loading)";
  f->cxComboBoxStato->setCurrentIndex(4);
  ASSERT_TRUE(dm().IBOrd.locate("ID_ORD", 41));
  const int prod = dm().IBDettOrd.fieldByName("ID_PROD").asInteger();
  // The expected text is read from the database for whichever line is current, so the test does
  // not depend on the order in which the lines are listed.
  EXPECT_EQ(panel(), scalar(QString("select CODICE || '|' || cast(QCARICO as integer) || '|' || cast(QGIACENZA as integer) "
                                    "from PRODOTTI where ID_PROD = %1").arg(prod)).toString());
  // The list emptied: by its last order deleted, by a state step, by a filter without orders.
  struct Case {
    const char* what;
    std::function<void()> empty;
  } cases[] = {{"last order deleted",
                [&] {
                  prompter.answer(ui::Button::Ok);
                  f->OrdFrm->DBNavigator1->button(stock::TStockNavigator::Delete)->click();
                }},
               {"order issued", [&] { f->ActionEmetti->trigger(); }},
               {"filter without orders",
                [&] {
                  stockSql("update ORDINI set STATO = 3 where ID_ORD = 40");
                  f->FiltroChange(0);
                }}};
  // Each round starts with order 40 alone in state 0, empties the list in its own way and then
  // builds the order again for the next one. The delete statements find nothing to remove after
  // the round that deleted it through the window.
  for (const Case& c : cases) {
    f->FiltroChange(0);  // order 40 alone, one line of product 1
    ASSERT_EQ(shown("CODICE"), "GU01") << c.what;
    c.empty();
    ASSERT_EQ(dm().IBOrd.recordCount(), 0) << c.what;
    EXPECT_EQ(panel(), "||") << c.what;
    stockSql("delete from DETT_ORDINI where ID_ORD = 40");
    stockSql("delete from ORDINI where ID_ORD = 40");
    stockSql("insert into ORDINI (ID_ORD, ID_OP, STATO, NOME, NUMERO) values (40, 'AB', 0, 'N. 40/AB', 40)");
    stockSql("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, ARRIVED, CARICATO) values (1, 40, 1, 2, '0', '0')");
  }
}

// The second workstation of the counter test: holds an uncommitted change of the
// counter until its standard input closes.
TEST(StockOrdersHolder, HoldsTheCounter) {
  const QString file = qEnvironmentVariable("LM_ORDERS_HOLD");
  // In a normal run the variable is not set and this test skips itself; otherwise it would have no
  // database to open.
  if (file.isEmpty()) GTEST_SKIP() << "started only by CounterHeldByAnotherWorkstation";
  db::Database d;
  d.setDatabaseName(file);
  d.setParams({"user_name=SYSDBA", "password=" + qEnvironmentVariable("LM_ORDERS_PWD")});
  d.open();
  db::Transaction tr(&d);
  // With nowait, a conflict on the counter row fails at once instead of leaving the process
  // waiting for the other side.
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.start();
  db::Query q(&d, &tr);
  q.setSQL("update PROGR_ORDINI set PROGRESSIVO = PROGRESSIVO + 1");
  q.execute();
  // The parent reads this word through a pipe to know the row is held. std::endl flushes it;
  // without that it could stay in the buffer while this process waits for input, and both would
  // wait.
  std::cout << "HELD" << std::endl;
  std::string line;
  // Blocks until the parent closes the channel. The update stays uncommitted all that time, which
  // is what holds the counter row.
  std::getline(std::cin, line);
  tr.rollback();
}

TEST_F(StockOrders, CounterHeldByAnotherWorkstationRefusesTheNewOrder) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "nessun server Firebird su loopback (LM_TEST_FB_HOST)";
  const QString name = QString("lmordini-%1.fdb").arg(QCoreApplication::applicationPid());
  const QString path = QDir(s.dir).filePath(name);
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(stockFile(), path));
  // The database server opens the copy itself, possibly under another account, so the file is made
  // readable and writable for everyone.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
  // Deletes the copy however the test ends, including the early return of a failed ASSERT.
  struct Remove {
    QString p;
    ~Remove() { QFile::remove(p); }
  } remove{path};
  settings::IniFile(bin + "/config.ini").WriteString("Database Mag", "pwd", s.password);
  start();
  dm().ApriFileMagazzino(s.connectionString(name));
  auto* f = open<stock::TOrdCompilF>(10);
  ASSERT_NE(f, nullptr);
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LM_ORDERS_HOLD", s.connectionString(name));
  env.insert("LM_ORDERS_PWD", s.password);
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StockOrdersHolder.HoldsTheCounter"});
  ASSERT_TRUE(other.waitForStarted());
  while (!other.readAllStandardOutput().contains("HELD")) ASSERT_TRUE(other.waitForReadyRead(60000));
  const int before = dm().IBOrd.recordCount();
  f->OrdFrm->NuovoOrdine();
  // The new order needs the counter row the other process has changed, so it is refused with a
  // message, and the dataset is left browsing with no half-made record.
  EXPECT_EQ(told(), stock::CounterBusyText());
  EXPECT_EQ(dm().IBOrd.state(), ds::State::Browse);
  EXPECT_EQ(dm().IBOrd.recordCount(), before) << "no order";
  // Closing the channel ends the other process's getline, and it rolls back. Waiting for its exit
  // makes sure the row is released before the second attempt.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(60000));
  f->OrdFrm->NuovoOrdine();
  EXPECT_EQ(dm().IBOrd.recordCount(), before + 1);
  // The counter was 41 and the other process's step to 42 was rolled back, so 42 is free. Had that
  // change been kept, this order would be 43.
  EXPECT_EQ(dm().IBOrd.fieldByName("NUMERO").asInteger(), 42) << "the other workstation gave its change up";
  // The window goes first, then the data modules, both before the guard above deletes the database
  // file they were working on.
  wnd.reset();
  stock::FreeStockDataModules();
}

}  // namespace

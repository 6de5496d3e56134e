// The accounting folder's rules without a window: the summary and the
// agreement-body arithmetic, how each grid draws its rows, and which command a
// double-click runs.
#include <gtest/gtest.h>

#include "ContabRules.h"

using namespace contab;

namespace {

// Amounts come in as text, so a figure such as 1234.5678 keeps its four decimals without passing
// through a double.
Currency money(const char* text) { return Currency::fromString(QString::fromLatin1(text)); }

}  // namespace

// The balance is the discounted quote less the payments: 1000 - 1200 gives "€ -200,00", and
// 1234.5678 - 0.0078 gives "€ 1.234,56". A zero rounding leaves its label empty while a negative
// one is still printed. The link to the agreement body needs a non-zero prevConv, and the deposit
// line a non-zero deposito.
TEST(ContabSummary, TotalBalanceRoundingAndVisibleLines) {
  struct Case {
    const char *prev, *acconti, *arrot, *prevConv, *deposito;
    const char* labelTot;
    const char* labelArrot;
    bool link, deposit;
  } cases[] = {
      {"1000", "1200", "0", "0", "0", "€ -200,00", "", false, false},
      {"1234.5678", "0.0078", "0.5", "0", "10", "€ 1.234,56", "Arrot. € 0,50", false, true},
      {"0", "0", "-0.25", "300", "0", "€ 0,00", "Arrot. € -0,25", true, false},
  };
  for (const Case& c : cases) {
    TFolderFigures f;
    f.prevTotSconto = money(c.prev);
    f.acconti = money(c.acconti);
    f.impArrot = money(c.arrot);
    f.prevConv = money(c.prevConv);
    f.deposito = money(c.deposito);
    const TSummaryView v = SummaryOf(f);
    EXPECT_EQ(v.labelTot, QString::fromUtf8(c.labelTot)) << c.prev;
    // The balance itself is compared as an amount, apart from the two-decimal text of the label.
    EXPECT_EQ(v.saldoTot, f.prevTotSconto - f.acconti);
    EXPECT_EQ(v.labelArrot, QString::fromUtf8(c.labelArrot)) << c.prev;
    EXPECT_EQ(v.linkEnteVisible, c.link) << c.prev;
    EXPECT_EQ(v.depositoLineVisible, c.deposit) << c.prev;
  }
  // Red means strictly above zero, down to the smallest step of 0.0001; a settled or overpaid
  // folder is not red.
  EXPECT_TRUE(PartialBalanceRed(money("0.0001")));
  EXPECT_FALSE(PartialBalanceRed(Currency()));
  EXPECT_FALSE(PartialBalanceRed(money("-5")));
}

// The patient's share is what is left once the body's is taken out: invoiced 700 - 250.5 = 449.5,
// paid 600 - 200 = 400, done 900 - 300 = 600. Still to do for the patient is (1000 - 400) - 600 =
// 0. The patient's balance on work done also takes off the deposit, 600 - 400 - 50 = 150, while
// the body's is 300 - 200 = 100.
TEST(ContabSummary, AgreementBodyRow) {
  TFolderFigures f;
  EXPECT_FALSE(QuadroPazOf(f).has_value());  // no agreement-body quote: the table is left alone

  f.prevConv = money("400");
  f.preventivoSC = money("1000");
  f.fatturato = money("700");
  f.fattConv = money("250.5");
  f.acconti = money("600");
  f.pagatoConv = money("200");
  f.cureFatte = money("900");
  f.prestFatteConv = money("300");
  f.deposito = money("50");
  const auto q = QuadroPazOf(f);
  // Must stop the test here, since the lines below dereference the optional.
  ASSERT_TRUE(q.has_value());
  const std::pair<Currency, const char*> expected[] = {
      {q->FatEnte, "250.5"},       {q->FatPaz, "449.5"},        {q->PagEnte, "200"},
      {q->PagPaz, "400"},          {q->FatDaPagEnte, "50.5"},   {q->FatDaPagPaz, "49.5"},
      {q->PrestFatteEnte, "300"},  {q->PrestFattePaz, "600"},   {q->PrestDafareEnte, "100"},
      {q->PrestDafarePaz, "0"},    {q->Deposito, "50"},         {q->SaldoPrestPaz, "150"},
      {q->SaldoPrestEnte, "100"}};
  // The wanted amount is the only label on a failure, and "100" stands for two fields,
  // PrestDafareEnte and SaldoPrestEnte.
  for (const auto& [value, want] : expected) EXPECT_EQ(value, money(want)) << want;
}

// The account "REnte" decides the background before the type does, so a 101 row on it is not
// green. Selection keeps the background and turns the text black for "REnte" only; a selected 102
// row gets no text colour. Grey text needs both an empty account and a date before the quote of 1
// March.
TEST(ContabDrawing, PaymentsAndDeposits) {
  const QDate quote(2024, 3, 1), today(2024, 6, 10);
  struct Case {
    TGrid grid;
    int tipo;
    const char* conto;
    QDate data;
    bool selected;
    std::optional<QColor> background, text;
  } cases[] = {
      {TGrid::Pagamenti, 0, "REnte", {2024, 4, 1}, false, colors::GradientInactiveCaption, std::nullopt},
      {TGrid::Pagamenti, 0, "REnte", {2024, 4, 1}, true, colors::GradientInactiveCaption, colors::Black},
      {TGrid::Depositi, 12, "", {2024, 2, 1}, false, std::nullopt, colors::Gray},  // before the quote
      {TGrid::Pagamenti, 0, "R1", {2024, 2, 1}, false, std::nullopt, std::nullopt},  // has an account
      {TGrid::Pagamenti, 0, "", {}, false, std::nullopt, colors::Gray},              // no date counts as before
      {TGrid::Pagamenti, 101, "", {2024, 4, 1}, false, colors::MoneyGreen, std::nullopt},
      {TGrid::Pagamenti, 102, "", {2024, 4, 1}, false, colors::InfoBk, std::nullopt},
      {TGrid::Pagamenti, 101, "REnte", {2024, 4, 1}, false, colors::GradientInactiveCaption, std::nullopt},
      {TGrid::Compensati, 102, "", {2024, 4, 1}, true, colors::InfoBk, std::nullopt},
  };
  for (const Case& c : cases) {
    TMoneyRow r;
    r.tipo = c.tipo;
    r.conto = QString::fromLatin1(c.conto);
    r.data = c.data;
    // The role Other keeps out the amount cells, which have their own text and a wider grey rule
    // (see AmountCells).
    const TCellLook look = CellLook(c.grid, TColumnRole::Other, r, c.selected, quote, today);
    EXPECT_EQ(look.background, c.background) << c.tipo << " " << c.conto << " " << c.selected;
    EXPECT_EQ(look.text, c.text) << c.tipo << " " << c.conto << " " << c.selected;
    EXPECT_FALSE(look.bold);
  }
  // without a quote date nothing is grey
  TMoneyRow old;
  // This row has no account and a very old date, so it would be grey against any later quote date.
  old.data = QDate(2001, 1, 1);
  EXPECT_FALSE(CellLook(TGrid::Pagamenti, TColumnRole::Other, old, false, QDate(), today).text);
}

// The total adds the withholding with its stored sign: 1250.50 + 10 + 2 - 2.25 = 1260.25.
TEST(ContabDrawing, AmountCells) {
  TMoneyRow r;
  r.data = QDate(2024, 2, 1);
  r.conto = QStringLiteral("R1");
  r.importo = money("1250.5");
  r.iva = money("10");
  r.ra = money("-2.25");
  r.tasse = money("2");
  const QDate today(2024, 6, 10);
  // In the due-date grid this row is also overdue and not marked paid, and its amount must still
  // come out grey.
  for (TGrid g : {TGrid::Pagamenti, TGrid::Depositi, TGrid::Fatture, TGrid::Scadenze}) {
    const TCellLook imp = CellLook(g, TColumnRole::Importo, r, false, QDate(), today);
    EXPECT_EQ(imp.display, QStringLiteral("€ 1.250,50"));
    EXPECT_TRUE(imp.rightAligned);
    const TCellLook tot = CellLook(g, TColumnRole::Totale, r, false, QDate(), today);
    EXPECT_EQ(tot.display, QStringLiteral("€ 1.260,25"));
    // the amount cells are grey before the quote date, whatever the account
    EXPECT_EQ(CellLook(g, TColumnRole::Importo, r, false, QDate(2024, 3, 1), today).text, colors::Gray);
  }
}

// Several marks can fall on one invoice, and the order in which they override each other is the
// rule here: grey replaces the navy of an unpaid invoice but leaves its bold, and the red of type
// 6 replaces both colours.
TEST(ContabDrawing, Invoices) {
  const QDate today(2024, 6, 10), quote(2024, 1, 1);
  auto invoice = [](int tipo, QDate data, const char* pagato) {
    TMoneyRow r;
    r.tipo = tipo;
    r.data = data;
    r.pagato = QString::fromLatin1(pagato);
    r.importo = money("100");
    return r;
  };
  // With the quote at 1 January 2024, the invoices of February 2024 fall after it and those of
  // February 2023 before it.
  auto look = [&](const TMoneyRow& r, TColumnRole role = TColumnRole::Other, bool selected = false) {
    return CellLook(TGrid::Fatture, role, r, selected, quote, today);
  };
  // unpaid: bold navy unless selected; paid or never marked: plain
  EXPECT_EQ(look(invoice(1, {2024, 2, 1}, "0")), (TCellLook{std::nullopt, colors::Navy, true}));
  EXPECT_EQ(look(invoice(1, {2024, 2, 1}, "0"), TColumnRole::Other, true), TCellLook{});
  EXPECT_EQ(look(invoice(1, {2024, 2, 1}, "1")), TCellLook{});
  // An empty pagato is not unpaid here, unlike in the due-date grid, where it counts as still
  // owed.
  EXPECT_EQ(look(invoice(1, {2024, 2, 1}, "")), TCellLook{});
  // before the quote: grey (also over the unpaid navy); pro-forma: bold red over everything
  EXPECT_EQ(look(invoice(1, {2023, 2, 1}, "0")), (TCellLook{std::nullopt, colors::Gray, true}));
  EXPECT_EQ(look(invoice(6, {2023, 2, 1}, "")), (TCellLook{std::nullopt, colors::Red, true}));
  // a credit note
  TMoneyRow credit = invoice(1, {2024, 2, 1}, "1");
  // The negative amount alone makes the credit note; its type stays 1.
  credit.importo = money("-40");
  EXPECT_EQ(look(credit).background, colors::GradientInactiveCaption);
  EXPECT_EQ(look(credit, TColumnRole::Other, true).text, colors::Black);
  // The row is paid, so this bold does not come from the unpaid mark.
  EXPECT_TRUE(look(credit, TColumnRole::Importo).bold);

  // "Data Saldo": red for an invoice after 2015 without a balance date
  struct Saldo {
    int tipo;
    QDate data, dataScad;
    bool red;
  } saldo[] = {{1, {2016, 1, 1}, {}, true},
               {1, {2015, 12, 31}, {}, false},
               {6, {2016, 1, 1}, {}, false},
               {1, {2016, 1, 1}, {2016, 2, 1}, false}};
  // The limit is exact: 1 January 2016 is red and 31 December 2015 is not. Type 6 is exempt, and a
  // filled dataScad clears the mark.
  for (const Saldo& s : saldo) {
    TMoneyRow r = invoice(s.tipo, s.data, "1");
    r.dataScad = s.dataScad;
    const TCellLook l = CellLook(TGrid::Fatture, TColumnRole::DataSaldo, r, false, QDate(), today);
    EXPECT_EQ(l.background == colors::Red, s.red) << s.tipo << " " << s.data.year();
  }

  // Without an apice the number stands alone, with no trailing space; with one, a single space
  // joins them.
  TMoneyRow numbered = invoice(1, {2024, 2, 1}, "1");
  numbered.numero = QStringLiteral("12");
  EXPECT_EQ(look(numbered, TColumnRole::Numero).display, QStringLiteral("12"));
  numbered.apice = QStringLiteral("A/2");
  EXPECT_EQ(look(numbered, TColumnRole::Numero).display, QStringLiteral("12 A/2"));
  TMoneyRow proforma = invoice(6, {2024, 2, 1}, "");
  proforma.tipoFat = QStringLiteral("M");
  EXPECT_EQ(look(proforma, TColumnRole::TipoFat).display, QStringLiteral("Avviso"));
  // No tipoFat leaves the display text unset, which is not the same as an empty string.
  EXPECT_FALSE(look(numbered, TColumnRole::TipoFat).display);
}

// The due day itself already counts as due: 10 June is highlighted when today is 10 June, and 11
// June is still to come. Paid, selected and undated rows get the empty look. A missing date is
// therefore not overdue, although the payments grid treats it as before the quote.
TEST(ContabDrawing, DueDates) {
  const QDate today(2024, 6, 10);
  struct Case {
    QDate data;
    const char* pagato;
    bool selected;
    TCellLook look;
  } cases[] = {
      {{2024, 6, 10}, "0", false, {colors::DueBackground, colors::HotLight, true}},  // due today
      {{2024, 5, 1}, "", false, {colors::DueBackground, colors::HotLight, true}},    // overdue
      {{2024, 6, 11}, "0", false, {std::nullopt, colors::MenuHighlight, true}},      // still to come
      {{2024, 5, 1}, "1", false, {}},                                                // paid
      {{2024, 5, 1}, "0", true, {}},                                                 // selected
      {{}, "0", false, {}},                                                          // no date
  };
  for (const Case& c : cases) {
    TMoneyRow r;
    r.data = c.data;
    r.pagato = QString::fromLatin1(c.pagato);
    EXPECT_EQ(CellLook(TGrid::Scadenze, TColumnRole::Other, r, c.selected, QDate(), today), c.look)
        << c.data.toString(Qt::ISODate).toStdString() << " " << c.pagato;
  }
}

// Only types 2 and 5 among those tried have a colour, and selection removes it. A negative balance
// counts as open, unlike in PartialBalanceRed, while zero and a missing value do not.
TEST(ContabDrawing, FolderRows) {
  EXPECT_EQ(FolderRowBackground(2, false), colors::InfoBk);
  EXPECT_EQ(FolderRowBackground(5, false), colors::MoneyGreen);
  EXPECT_FALSE(FolderRowBackground(2, true));
  EXPECT_FALSE(FolderRowBackground(1, false));
  EXPECT_TRUE(FolderOpenBalance(money("-3")));
  EXPECT_FALSE(FolderOpenBalance(Currency()));
  EXPECT_FALSE(FolderOpenBalance(std::nullopt));
}

// An empty grid offers the command for a new entry, a filled one the command that edits. The
// compensation grid and an unknown index such as 7 give an empty name, so the caller has to expect
// no command.
TEST(ContabDoubleClick, CommandPerGrid) {
  struct Case {
    int grid;
    bool empty;
    const char* command;
  } cases[] = {{GridPagamenti, true, "ActionPagNew"},  {GridPagamenti, false, "ActionPagMod"},
               {GridFatture, true, "ActionFatNew"},    {GridFatture, false, "ActionFatMod"},
               {GridScadenze, true, "ActionScadNew"},  {GridScadenze, false, "ActionScadMod"},
               {GridDepositi, true, "ActionDepNew"},   {GridDepositi, false, "ActionDepMod"},
               {GridCompensati, false, ""},            {7, false, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(DoubleClickCommand(c.grid, c.empty), QString::fromLatin1(c.command)) << c.grid << " " << c.empty;
}

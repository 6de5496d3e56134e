// The cash screens' money rules: filters, sides, opening sums, giro proposal, archive
// conditions, patient lists.
#include <gtest/gtest.h>

#include "CashRules.h"

using namespace cash;

namespace {
// Whole units only: C(100) is the amount 100, not 100 hundredths.
Currency C(qint64 units) { return Currency::fromInt(units); }
}  // namespace

TEST(CashRules, MovementFilterBindsCodesAndJoinsKinds) {
  struct Case {
    TMovementFilter f;
    QString sql;
    QVariantMap params;
    bool nothing;
  };
  // The filter as it starts out selects kinds 0, 8, 3, 4 and 5, with no desk, operator or heading
  // condition and so no parameters.
  TMovementFilter all;
  TMovementFilter none;
  none.clienti = none.fornitori = none.movGenerali = false;
  // With the three groups off and giros excluded no kind is left. The sql is then empty, which
  // alone could be read as "no restriction", so selectsNothing must be true to tell the two apart.
  none.escludiGiroconti = true;
  TMovementFilter onlyGiro = none;
  onlyGiro.escludiGiroconti = false;
  // The apostrophes show that typed values travel as parameters and never inside the sql. The
  // kinds left are 8 and 5, with depositi adding 12 between them. One desk value is bound twice,
  // as CB and BG, because a movement matches by its own desk or by its giro desk.
  TMovementFilter quoted;
  quoted.clienti = quoted.movGenerali = false;
  quoted.depositi = true;
  quoted.cassa = "C'1";
  quoted.operatore = "O'";
  quoted.intestazione = "H'x";
  const Case cases[] = {
      {all, "(CONTAB.tipo = 0 or CONTAB.tipo = 8 or CONTAB.tipo = 3 or CONTAB.tipo = 4 or CONTAB.tipo = 5)", {}, false},
      {none, "", {}, true},
      {onlyGiro, "(CONTAB.tipo = 5)", {}, false},
      {quoted,
       "(CONTAB.tipo = 8 or CONTAB.tipo = 12 or CONTAB.tipo = 5) and (CONTAB.Cassa_Banca = :CB or CONTAB.Banca_di_giro = :BG)"
       " and (CONTAB.DOTTORE = :OP) and CONTAB.Intestazione = :INTEST",
       {{"CB", "C'1"}, {"BG", "C'1"}, {"OP", "O'"}, {"INTEST", "H'x"}},
       false},
  };
  for (const Case& c : cases) {
    const TMovementCondition r = BuildMovementFilter(c.f);
    EXPECT_EQ(r.sql, c.sql);
    EXPECT_EQ(r.params, c.params);
    EXPECT_EQ(r.selectsNothing, c.nothing);
  }
}

TEST(CashRules, SidesByKindAndSign) {
  struct Case {
    int tipo;
    qint64 amount;
    qint64 bookIn, bookOut, regIn, regOut;
  };
  // Amounts in the results are positive: a negative one changes column instead of keeping its
  // sign. A Payment of -30 is 30 under uscita in the book, and an Expense of -5 is 5 under
  // entrata. NoCash is the kind whose sides differ between the two, 40 going out in the book and
  // in at the register. A zero amount leaves both columns at zero.
  const Case cases[] = {
      {Payment, 100, 100, 0, 0, 100},  {Payment, -30, 0, 30, 30, 0},     {SupplierPayment, 50, 0, 50, 0, 50},
      {SupplierPayment, -50, 50, 0, 50, 0}, {Deposit, 70, 70, 0, 0, 70}, {Income, 20, 20, 0, 20, 0},
      {Expense, -5, 5, 0, 5, 0},       {NoCash, 40, 0, 40, 40, 0},       {Payment, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TSides b = BookSides(c.tipo, C(c.amount));
    EXPECT_EQ(b.entrata, C(c.bookIn)) << c.tipo << " " << c.amount;
    EXPECT_EQ(b.uscita, C(c.bookOut)) << c.tipo << " " << c.amount;
    if (c.tipo == Deposit || c.tipo == Payment || c.tipo == SupplierPayment) continue;  // never in the register
    const TSides r = RegisterSides(c.tipo, C(c.amount));
    EXPECT_EQ(r.entrata, C(c.regIn)) << c.tipo << " " << c.amount;
    EXPECT_EQ(r.uscita, C(c.regOut)) << c.tipo << " " << c.amount;
  }
  // a giro: both columns in the register; debit or credit by its direction in a statement
  EXPECT_EQ(RegisterSides(Giro, C(9)).entrata, C(9));
  EXPECT_EQ(RegisterSides(Giro, C(9)).uscita, C(9));
  // The last argument gives the direction of the giro: true puts the 9 under uscita, false under
  // entrata.
  EXPECT_EQ(StatementSides(Giro, C(9), true).uscita, C(9));
  EXPECT_EQ(StatementSides(Giro, C(9), false).entrata, C(9));
  // DetailSides reports by its return value whether the kind has a detail line at all. A giro has
  // none, while a negative expense does and lands under entrata as 9.
  TSides d;
  EXPECT_FALSE(DetailSides(Giro, C(9), d));
  ASSERT_TRUE(DetailSides(Expense, C(-9), d));
  EXPECT_EQ(d.entrata, C(9));
}

// The opening effect is one signed amount, not a pair of columns: receipts and deposits add,
// expenses and supplier payments subtract.
TEST(CashRules, OpeningSumsCountDepositsAsReceiptsAndBalanceRuns) {
  EXPECT_EQ(OpeningEffect(Payment, C(10)), C(10));
  EXPECT_EQ(OpeningEffect(Income, C(10)), C(10));
  EXPECT_EQ(OpeningEffect(Deposit, C(10)), C(10));
  EXPECT_EQ(OpeningEffect(Expense, C(10)), C(-10));
  EXPECT_EQ(OpeningEffect(SupplierPayment, C(10)), C(-10));
  // carried 1150, then a receipt of 200, a row of nothing and a payment of 80
  const std::vector<Currency> b = RunningBalance(C(1150), {{}, {C(200), {}}, {}, {{}, C(80)}});
  // One balance per row, each including its own row. The first row is empty and so shows the
  // carried 1150 alone; then 1150 + 200 = 1350, the empty row repeats 1350, and 1350 - 80 = 1270.
  EXPECT_EQ(b, (std::vector<Currency>{C(1150), C(1350), C(1350), C(1270)}));
}

TEST(CashRules, GiroProposal) {
  // The proposal is the desk after the current one in list order. The last wraps round to the
  // first, and a code not in the list also gives the first.
  const QStringList desks{"B1", "B2", "C1"};
  EXPECT_EQ(NextCashDesk(desks, "B1"), "B2");
  EXPECT_EQ(NextCashDesk(desks, "C1"), "B1");
  EXPECT_EQ(NextCashDesk(desks, "XX"), "B1");
  EXPECT_EQ(GiroReferenceDescription(""), "");
  // The description is cut to 60 characters: the four of "G/C " and then 56 of the 70 given.
  // Without references it stays empty, with no bare prefix.
  const QString refs = QString(70, 'n');
  EXPECT_EQ(GiroReferenceDescription(refs), "G/C " + QString(56, 'n'));
}

TEST(CashRules, VatTextOfALine) {
  struct Case {
    const char* text;
    qint64 raw;
    bool ok;
  };
  // The raw value counts ten-thousandths, so 22.5 is 225000. Point and comma both serve as the
  // decimal separator, and blank text is a valid zero. Letters or a second separator clear ok, and
  // the value is then not compared.
  const Case cases[] = {{"22", 220000, true}, {"22.5", 225000, true}, {"4,5", 45000, true}, {"  ", 0, true},
                        {"iva", 0, false},   {"2.2.2", 0, false}};
  for (const Case& c : cases) {
    bool ok = false;
    const Currency v = VatTextValue(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v.raw(), c.raw) << c.text;
  }
}

TEST(CashRules, ArchiveConditionsByKindsAndSide) {
  struct Case {
    TArchiveKinds k;
    QStringList out;
  };
  // The flags in order are three kinds (p, f, m) and two sides (c, s). The sides narrow p and f
  // but not m.
  auto k = [](bool p, bool f, bool m, bool c, bool s) { return TArchiveKinds{p, f, m, c, s}; };
  // With all three kinds on, a single combined condition results, from which a missing side
  // removes its types: without c, 0 and 1 go; without s, 7 and 8 go. Otherwise each kind gives its
  // own condition, so p with both sides is 0,8 and f with s alone is 7. The m condition appears
  // even with both sides off, and sides without a kind give an empty list.
  const Case cases[] = {
      {k(1, 1, 1, 1, 1), {"(Tipo in(0,1,7,8,3,4,5) or (Tipo=11 and codice_cliente=0))"}},
      {k(1, 1, 1, 0, 1), {"(Tipo in(7,8,3,4,5) or (Tipo=11 and codice_cliente=0))"}},
      {k(1, 1, 1, 1, 0), {"(Tipo in(0,1,3,4,5) or (Tipo=11 and codice_cliente=0))"}},
      {k(1, 0, 1, 1, 1), {"Tipo in(0,8)", "Tipo in(3,4,5,11) and Codice_Cliente = 0"}},
      {k(0, 1, 0, 0, 1), {"Tipo in(7)"}},
      {k(1, 0, 0, 1, 0), {"Tipo in(0)"}},
      {k(0, 0, 1, 0, 0), {"Tipo in(3,4,5,11) and Codice_Cliente = 0"}},
      {k(0, 0, 0, 1, 1), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ArchiveConditions(c.k), c.out);
  // A kind that needs a side but has none gives no condition, and the optional second argument
  // receives the reason as text.
  QString why;
  EXPECT_TRUE(ArchiveConditions(k(1, 0, 0, 0, 0), &why).isEmpty());
  EXPECT_FALSE(why.isEmpty());
}

TEST(CashRules, PatientListsForSmsAndEmail) {
  // The fifth value steers the contact: 1 and 3 allow an SMS, 2 and 3 an e-mail, 0 neither.
  const std::vector<TListRow> rows = {
      {"1", "Rossi", "Ada", "333", "1", "ada@x.it"},
      {"2", "Rossi", "Ada", "333", "3", "ada@x.it"},   // same line: one SMS; same address: once
      {"3", "Bianchi", "Bo", "444", "2", "bo@x.it"},   // e-mail only
      {"4", "Verdi", "Ce", "", "3", "ce-at-x.it"},     // no number, no at sign
      {"5", "Neri", "Di", "555", "0", "di@x.it"},
  };
  EXPECT_EQ(SmsLines(rows), (QStringList{"Rossi,Ada,333"}));
  EXPECT_EQ(EmailEntries(rows, false, false), (QStringList{"ada@x.it", "bo@x.it", "di@x.it"}));
  EXPECT_EQ(EmailEntries(rows, true, false), (QStringList{"ada@x.it", "bo@x.it"}));
  // with the names the repeat test never matches
  EXPECT_EQ(EmailEntries(rows, false, true),
            (QStringList{"Rossi,Ada,ada@x.it", "Rossi,Ada,ada@x.it", "Bianchi,Bo,bo@x.it", "Neri,Di,di@x.it"}));
  // The flag only adds quotes round the code; the two spaces after it belong to the expected text.
  EXPECT_EQ(UnconfiguredPaymentText("ZZ", false), "Sigla di pagamento ZZ  non configurata");
  EXPECT_EQ(UnconfiguredPaymentText("ZZ", true), "Sigla di pagamento \"ZZ\"  non configurata");
}

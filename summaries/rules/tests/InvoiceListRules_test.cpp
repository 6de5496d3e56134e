// The invoice list's and the schedule's rules: kind conditions with the heading bound,
// invoice numbers, the numbering check, withholding taxables, open items, treatments by
// year and the partial payment of a due date.
#include <gtest/gtest.h>

#include "InvoiceListRules.h"

using namespace invoices;

namespace {
Currency C(qint64 units) { return Currency::fromInt(units); }
}  // namespace

TEST(InvoiceRules, KindConditionsBindTheHeading) {
  struct Case {
    State s;
    QString heading, sql;
  };
  // Type 7 belongs to both the ordinary and the pro-forma lists; ProForma swaps type 1 for 6. An
  // empty heading adds no condition.
  const Case cases[] = {
      {State::Tutte, "", "Contab.Tipo in (1,7)"},
      {State::Pagate, "", "Contab.Tipo in (1,7) and Contab.Pagato = 1"},
      {State::NonPagate, "", "Contab.Tipo in (1,7) and Contab.Pagato = 0"},
      {State::InScadenza, "", "Contab.Tipo in (1,7) and Contab.InScadenza = 1"},
      {State::ProForma, "", "Contab.Tipo in (6,7)"},
      {State::Tutte, "A'", "Contab.Tipo in (1,7) and Contab.Intestazione = :INTEST"},
  };
  for (const Case& c : cases) {
    const TInvoiceCondition r = InvoiceCondition(c.s, c.heading);
    EXPECT_EQ(r.sql, c.sql);
    // Without a heading the parameter is absent and value() gives an empty string, which equals
    // the empty heading, so one comparison serves every case.
    EXPECT_EQ(r.params.value("INTEST").toString(), c.heading) << c.sql.toStdString();
    EXPECT_FALSE(r.sql.contains('\'')) << "no typed text in the statement";
  }
}

TEST(InvoiceRules, NumbersAndTheNumberingCheck) {
  // Surrounding blanks are ignored, but a number with anything else in it counts as 0, the value
  // the numbering check skips. A blank suffix adds no trailing space to the text.
  EXPECT_EQ(InvoiceNumberValue(" 12 "), 12);
  EXPECT_EQ(InvoiceNumberValue("12/B"), 0);
  EXPECT_EQ(InvoiceNumberText("12", "B"), "12 B");
  EXPECT_EQ(InvoiceNumberText("12", " "), "12");
  // The check takes its wording from the caller, so these short texts show which numbers it
  // reports, and in what order.
  auto dup = [](int n) { return QString("dup %1").arg(n); };
  auto miss = [](int n) { return QString("miss %1").arg(n); };
  struct Case {
    const char* name;
    std::vector<TNumberedInvoice> rows;
    QStringList expected;
  };
  const QDate d(2026, 3, 1);
  // Rows are ordered by number before the check: 5, 1, 2, 2 becomes 1, 2, 2, 5, giving the
  // duplicate 2 and then the missing 3 and 4. Equality needs the whole text, so "12" and "12 B" do
  // not clash. Numbering may start anywhere, as 7, 8 reports nothing, and the date does not
  // separate equal numbers.
  const Case cases[] = {
      {"in order", {{1, "1", d}, {2, "2", d}, {3, "3", d}}, {}},
      {"gap and duplicate, unsorted input",
       {{5, "5", d}, {1, "1", d}, {2, "2", d}, {2, "2", d.addDays(1)}},
       {"dup 2", "miss 3", "miss 4"}},
      {"suffixes are no fault", {{12, "12", d}, {12, "12 B", d}, {13, "13", d}}, {}},
      {"carry-forward and non-numeric skipped", {{0, "", d}, {0, "X1", d}, {7, "7", d}, {8, "8", d}}, {}},
      {"two years: equal numbers are duplicates", {{1, "1", d}, {1, "1", d.addYears(-1)}}, {"dup 1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckInvoiceNumbering(c.rows, dup, miss), c.expected) << c.name;
}

TEST(InvoiceRules, WithholdingTaxables) {
  struct Case {
    const char* name;
    bool agreement;
    int agreementRa;
    qint64 importo, conv, invoiceRa, rowRa, ra, nonRa;
  };
  // A known agreement decides by itself: when subject, its share of 300 is taxable and the other
  // 700 is not; when not subject, the whole 1000 is free even though the invoice withholds 60.
  // With -1, or with no agreement, a non-zero withholding makes the whole amount taxable. In each
  // case ra and nonRa add up to importo.
  const Case cases[] = {
      {"agreement subject", true, 1, 1000, 300, 0, 0, 300, 700},
      {"agreement not subject", true, 0, 1000, 300, -60, -60, 0, 1000},
      {"unknown agreement, invoice withholds", true, -1, 1000, 0, -200, -200, 1000, 0},
      {"unknown agreement, no withholding", true, -1, 1000, 0, 0, 0, 0, 1000},
      {"no agreement, row withholds", false, -1, 500, 0, -100, -100, 500, 0},
      {"no agreement", false, -1, 500, 0, 0, 0, 0, 500},
  };
  for (const Case& c : cases) {
    const TWithholding w = WithholdingTaxables(c.agreement, c.agreementRa, C(c.importo), C(c.conv), C(c.invoiceRa), C(c.rowRa));
    EXPECT_EQ(w.ra, C(c.ra)) << c.name;
    EXPECT_EQ(w.nonRa, C(c.nonRa)) << c.name;
  }
}

TEST(InvoiceRules, OpenItemsTreatmentsVatAndPartialPayments) {
  // Mode 0 keeps an item whatever its amount, 1 only those with something open, 2 only those at
  // zero.
  EXPECT_TRUE(KeepOpenItem(0, C(0)));
  EXPECT_TRUE(KeepOpenItem(1, C(10)));
  EXPECT_FALSE(KeepOpenItem(1, C(0)));
  EXPECT_TRUE(KeepOpenItem(2, C(0)));
  EXPECT_FALSE(KeepOpenItem(2, C(10)));

  // The total sets the sign. The yearly sums come in positive, 100 + 50 + 0 + 20 = 170, and with a
  // total of -170 the second year becomes -50.
  const Currency sums[4] = {C(100), C(50), C(0), C(20)};
  const TTreatmentsByYear t = TreatmentsByYear(sums, C(170));
  EXPECT_EQ(t.anno[0], C(100));
  EXPECT_EQ(t.totale, C(170));
  const TTreatmentsByYear credit = TreatmentsByYear(sums, C(-170));
  EXPECT_EQ(credit.anno[1], C(-50));
  EXPECT_EQ(credit.totale, C(-170));

  // The rate is a percentage and the result is rounded to cents: 10% of 0.05 is 0.005, which
  // becomes 0.01.
  EXPECT_EQ(VatOf(C(1000), 22), C(220));
  EXPECT_EQ(VatOf(Currency::fromString("0.05"), 10), Currency::fromString("0.01"));  // half away from zero
  EXPECT_EQ(VatOf(Currency::fromString("-0.05"), 10), Currency::fromString("-0.01"));

  EXPECT_TRUE(CheckPartialPayment(C(0), C(100), true).isEmpty());  // no partial amount
  EXPECT_TRUE(CheckPartialPayment(C(30), C(100), false).isEmpty());
  // A partial payment must be positive and below the amount due: 100 of 100 is already refused.
  // The last flag refuses even a valid 30. An empty text means accepted.
  for (const auto& [p, del] : {std::pair{C(-5), false}, {C(100), false}, {C(120), false}, {C(30), true}})
    EXPECT_FALSE(CheckPartialPayment(p, C(100), del).isEmpty()) << p.toString().toStdString();
}

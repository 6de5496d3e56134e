// The hourly cost and its stored history, the icon and style codes, and the check
// of a price-list exchange file.
#include <QDomDocument>

#include <gtest/gtest.h>

#include "HourlyCost.h"
#include "IconStyles.h"
#include "PriceListEdit.h"

using namespace chart;

namespace {
// Amounts are built from decimal text, so they do not pass through a double on the way.
Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
}  // namespace

TEST(lmchart_PriceListRules, HourlyCost) {
  TCostoOrarioRow r = NewCostoOrarioRow(QDate(2024, 3, 1));
  r.spese[0] = C("100000");
  r.spese[12] = C("49500");
  // The four times are multiplied: 46 * 5 * 2 * 6.5 = 2990 hours. The costs add up to 100000 +
  // 49500 = 149500, and 149500 / 2990 gives the 50 expected below.
  r.t1 = 46;
  r.t2 = 5;
  r.t3 = 2;
  r.t4 = 6.5;
  EXPECT_EQ(r.TotCosti(), C("149500"));
  EXPECT_EQ(r.TotOre(), 2990);
  EXPECT_EQ(r.CostoOrario(), C("50"));
  // Any time left empty: no hours, no cost.
  for (int which = 0; which < 4; ++which) {
    // A fresh copy in each round, so exactly one of the four times is empty.
    TCostoOrarioRow e = r;
    if (which == 0) e.t1.reset();
    if (which == 1) e.t2.reset();
    if (which == 2) e.t3.reset();
    if (which == 3) e.t4.reset();
    EXPECT_EQ(e.TotOre(), 0) << which;
    // With zero hours the cost is zero as well, not a division by zero.
    EXPECT_EQ(e.CostoOrario(), Currency()) << which;
  }
}

TEST(lmchart_PriceListRules, HourlyCostHistory) {
  TCostoOrarioRow a = NewCostoOrarioRow(QDate(2023, 12, 31));
  a.spese[3] = C("1234.56");
  a.t4 = 6.5;
  // The angle brackets and the ampersand are markup in XML; they must be escaped on writing to
  // come back unchanged below.
  a.descrizione = "Anno 2023 <studio> & soci";
  // This row has a date and nothing else, to show that an empty amount comes back empty and not as
  // zero.
  TCostoOrarioRow b = NewCostoOrarioRow(QDate(2024, 1, 2));
  const QByteArray stored = WriteCostoOrario({a, b});
  // One Italian form: decimal comma, dd/MM/yyyy; empty fields left out.
  EXPECT_TRUE(stored.contains("<RE10>1234,56</RE10>")) << stored.constData();
  // The elements are numbered from RE7: spese[0] is RE7, so spese[3] is RE10. No row sets
  // spese[0], which is why RE7 must be missing.
  EXPECT_TRUE(stored.contains("<T4>6,5</T4>"));
  EXPECT_TRUE(stored.contains("<DATA>31/12/2023</DATA>"));
  EXPECT_FALSE(stored.contains("<RE7>"));
  bool ok = false;
  const auto back = ReadCostoOrario(stored, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].spese[3], C("1234.56"));
  EXPECT_EQ(back[0].t4, 6.5);
  EXPECT_EQ(back[0].descrizione, a.descrizione);
  EXPECT_EQ(back[1].data, QDate(2024, 1, 2));
  EXPECT_FALSE(back[1].spese[3]);

  // Written elsewhere with a decimal point and an ISO date: read the same.
  const auto dot = ReadCostoOrario("<CostoOrario><Record><RE7>10.5</RE7><T4>7.5</T4><DATA>2024-05-06</DATA>"
                                   "</Record></CostoOrario>", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_EQ(dot[0].spese[0], C("10.5"));
  EXPECT_EQ(dot[0].t4, 7.5);
  EXPECT_EQ(dot[0].data, QDate(2024, 5, 6));

  // Unreadable: the rows read so far, not ok.
  EXPECT_TRUE(ReadCostoOrario("not xml", &ok).empty());
  // ok was true after the call before, so the reader itself has to clear it.
  EXPECT_FALSE(ok);
  // The first record is good; the "x" in the second is not a number and ends the reading. The
  // caller gets the one good row together with ok false, so it must check ok and not just the
  // size.
  const auto partial = ReadCostoOrario("<CostoOrario><Record><T1>46</T1></Record><Record><T1>x</T1></Record>"
                                       "</CostoOrario>", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(partial.size(), 1u);
}

TEST(lmchart_PriceListRules, IconAndStyleCodes) {
  // The letter runs first and the digit after it: A1 to Z1, then A2. The first free code is taken,
  // so a gap such as B1 is filled before the list grows.
  EXPECT_EQ(NextTreatmentIconCode({"A1", "B1", "C1"}), "D1");
  EXPECT_EQ(NextTreatmentIconCode({"A1", "C1"}), "B1");
  QStringList all;
  for (int n = 1; n <= 9; ++n)
    for (char c = 'A'; c <= 'Z'; ++c) all << QChar(c) + QString::number(n);
  EXPECT_EQ(NextTreatmentIconCode(all.mid(0, 26)), "A2");  // after Z1
  // 26 letters times 9 digits: all the codes of two characters.
  EXPECT_EQ(all.size(), 234);
  EXPECT_EQ(NextTreatmentIconCode(all), "A10");  // three characters: refused by the table

  // Category icons are numbers: "10" is above "9".
  EXPECT_EQ(NextCategoryIconCode({"0", "1", "9", "10"}), "11");
  // Unlike the treatment codes, category numbers do not fill gaps: 2 to 8 were free above and the
  // result was still one more than the highest. An empty list starts at 0.
  EXPECT_EQ(NextCategoryIconCode({}), "0");
  EXPECT_EQ(CategoryIconCodes(3), (QStringList{"0", "1", "2"}));

  EXPECT_EQ(NextStyleId({"A", "B", "C"}), "D");
  EXPECT_EQ(NextStyleId({"B"}), "A");
  QStringList ids;
  // Ids are single characters with codes 65 to 253, and the first free one is given, as "A" was
  // above. Once the range is full the result is empty, which callers must handle.
  for (int c = 65; c <= 253; ++c) ids << QString(QChar(c));
  EXPECT_EQ(NextStyleId(ids), "");  // every letter used
}

TEST(lmchart_PriceListRules, StatementsAndExchangeCheck) {
  const TPriceListStatements s = PriceListStatements("COD_BASE");
  EXPECT_EQ(s.table, "COD_BASE");
  EXPECT_EQ(s.select, "select * from COD_BASE order by terapia,progressivo");
  EXPECT_TRUE(s.modify.startsWith("update  COD_BASE"));
  EXPECT_TRUE(s.modify.contains("ID_DOC4 = :ID_DOC4"));
  EXPECT_EQ(s.maxId, "Select max(ID_COD) from COD_BASE");
  // The table name becomes part of the SQL text, so a name with other characters is refused; the
  // empty table tells the caller so.
  EXPECT_TRUE(PriceListStatements("CODICI; drop table X").table.isEmpty());

  struct Case {
    const char* xml;
    bool ok;
  } cases[] = {
      {"<TabellaLumetra Sezione=\"Prestazioni\"><TableName>CODICI</TableName></TabellaLumetra>", true},
      {"<TabellaLumetra Sezione=\"Documenti\"><TableName>X</TableName></TabellaLumetra>", false},
      {"<Altro Sezione=\"Prestazioni\"><TableName>CODICI</TableName></Altro>", false},
      {"<TabellaLumetra Sezione=\"Prestazioni\"></TabellaLumetra>", false},
  };
  for (const Case& c : cases) {
    QDomDocument d;
    d.setContent(QByteArray(c.xml));
    // Root element, section and table name must all be right; each refused case breaks exactly one
    // of them.
    EXPECT_EQ(IsPriceListExchange(d.documentElement()), c.ok) << c.xml;
  }
  EXPECT_EQ(TempoMinutes(" 30 "), 30);
  // Text that is not a number as a whole counts as 0; the leading 1 is not taken from it.
  EXPECT_EQ(TempoMinutes("1h"), 0);
}

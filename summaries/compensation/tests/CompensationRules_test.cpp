// The money rules: roundings, fixed cost, an operator's share of a row, the note's
// taxes and the calculated values of a price-list code.
#include <gtest/gtest.h>

#include "CompensationRules.h"

using namespace compens;

namespace {
Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
std::string S(const Currency& c) { return c.toString(4).toStdString(); }
// The overloads show the type in the expected text: a plain Currency prints four decimals, an
// optional one prints two, or "-" when it holds nothing. That is why "834,0000" and "40,00" stand
// side by side below.
std::string S(const std::optional<Currency>& c) { return c ? c->toString(2).toStdString() : "-"; }
}  // namespace

TEST(CompensationRules, RoundingsAndFixedCost) {
  struct Case {
    const char* x;
    qint64 num, den;
    Halves h;
    const char* want;
  };
  // The amount is multiplied by num / den and then rounded to cents. 0,125 and 0,135 lie exactly
  // halfway: to even gives 0,12 and 0,14, while away from zero turns 0,125 into 0,13.
  const Case cases[] = {
      {"0,125", 1, 1, Halves::ToEven, "0,1200"},       {"0,135", 1, 1, Halves::ToEven, "0,1400"},
      {"0,125", 1, 1, Halves::AwayFromZero, "0,1300"}, {"-0,125", 1, 1, Halves::AwayFromZero, "-0,1300"},
      {"-0,125", 1, 1, Halves::ToEven, "-0,1200"},
      // one rounding only: 0,0165 x 30 / 100 = 0,00495 gives 0,00 (rounding to four
      // decimals first would give 0,0050 and then 0,01)
      {"0,0165", 30, 100, Halves::AwayFromZero, "0,0000"},
      {"100,01", 33, 100, Halves::AwayFromZero, "33,0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(RoundCents(C(c.x), c.num, c.den, c.h)), c.want) << c.x << " " << c.num;
  // A zero denominator is refused with an exception instead of giving an amount.
  EXPECT_THROW(RoundCents(C("1"), 1, 0, Halves::ToEven), std::domain_error);
  // Hourly cost times minutes over 60: 50 x 25 / 60 = 20,8333, rounded to 20,83.
  EXPECT_EQ(S(FixedCost(C("50"), 25)), "20,8300");
  EXPECT_EQ(S(FixedCost(C("60"), 90)), "90,0000");
  // 0,3 x 5 / 60 = 0,025: halves to even
  EXPECT_EQ(S(FixedCost(C("0,3"), 5)), "0,0200");
  // Blanks around the number are ignored and decimals are cut, so 12,7 is 12; empty or non-numeric
  // text counts as 0 minutes.
  for (auto [t, m] : {std::pair{"25", 25}, std::pair{" 90 ", 90}, std::pair{"12,7", 12}, std::pair{"", 0}, std::pair{"ab", 0}})
    EXPECT_EQ(MinutesOf(QString::fromLatin1(t)), m) << t;
}

TEST(CompensationRules, ShareOfARow) {
  TOperatorShares s;
  s.percOp = 40;
  s.listPercOp = {"IM=50", "CO=-1", "OR=33", "PR=abc", "ES = 12,5"};
  s.listImpFissi = {"IMP01=150,50", "VIS=80.25", "BAD=x"};
  struct Case {
    const char* name;
    const char* terapia;
    int progressivo;
    const char* tipo;
    const char* importo;
    std::optional<double> perc;
    const char* prezzo;
  };
  // The fixed amount of the code comes first, then the type's percentage, then percOp. An entry
  // that is not a number is passed over, so BAD=x ends at IM=50. perc is -1 for a fixed amount and
  // also for a type without a share; prezzo tells them apart. A further row of a fixed-amount code
  // gets 0 and no perc, so the amount is not paid twice.
  const Case cases[] = {
      {"fixed amount, main row", "IMP01", 0, "IM", "1000", -1, "150,5000"},
      {"fixed amount, point notation", "VIS", 0, "OR", "10", -1, "80,2500"},
      {"fixed amount, further row", "IMP01", 1, "IM", "1000", std::nullopt, "0,0000"},
      {"fixed amount not a number: the type's share", "BAD", 0, "IM", "100", 50, "50,0000"},
      {"per type", "X", 0, "IM", "200", 50, "100,0000"},
      {"per type, no share", "X", 0, "CO", "200", -1, "0,0000"},
      {"per type, four decimals", "X", 0, "OR", "100,01", 33, "33,0033"},
      {"per type, decimal comma", "X", 0, "ES", "100", 12.5, "12,5000"},
      {"type without a value: general", "X", 0, "ZZ", "100", 40, "40,0000"},
      {"type value not a number: general", "X", 0, "PR", "100", 40, "40,0000"},
      {"type case ignored", "X", 0, "im", "10", 50, "5,0000"},
  };
  for (const Case& c : cases) {
    const TRowShare r = CompensoRiga(s, c.terapia, c.progressivo, c.tipo, C(c.importo));
    EXPECT_EQ(r.perc, c.perc) << c.name;
    EXPECT_EQ(S(r.prezzo), c.prezzo) << c.name;
  }
  // a general -1 (mapped to 0 by the screen) and an empty section
  TOperatorShares none;
  none.percOp = MappedPercentage(-1);
  EXPECT_EQ(S(CompensoRiga(none, "X", 0, "IM", C("100")).prezzo), "0,0000");
  EXPECT_EQ(MappedPercentage(0), 100);
  EXPECT_EQ(MappedPercentage(35), 35);
  // GeneralShare rounds to cents, where CompensoRiga keeps 33,0033 for the same 33 % of 100,01. It
  // takes the unmapped percentage, 0 for the whole amount and -1 for nothing, so a 0 that came out
  // of MappedPercentage would here pay everything.
  EXPECT_EQ(S(GeneralShare(C("100,01"), 33)), "33,0000");
  EXPECT_EQ(S(GeneralShare(C("10,05"), 50)), "5,0300");  // 5,025 away from zero
  EXPECT_EQ(S(GeneralShare(C("100,01"), 0)), "100,0100");
  EXPECT_EQ(S(GeneralShare(C("100,01"), -1)), "0,0000");
}

TEST(CompensationRules, SurchargeWithholdingAndStampDuty) {
  // In order: surcharge percentage, withholding percentage, stamp duty threshold, stamp duty.
  const TFiscalSettings s{C("4"), C("20"), C("77,47"), C("2")};
  struct Case {
    const char* dovuto;
    int riv, ra;
    const char *rivalsa, *ritenuta, *bollo, *totale;
  };
  // The withholding is taken on the amount with its surcharge: 1000 + 40 = 1040, 20 % of that is
  // 208, and 1040 - 208 + 2 = 834. Without the surcharge it is 200 and the total 802.
  const Case cases[] = {
      {"1000", 1, 1, "40,00", "208,00", "2,00", "834,0000"},
      {"1000", 0, 1, "-", "200,00", "2,00", "802,0000"},
      {"1000", 0, 0, "-", "-", "2,00", "1002,0000"},
      // 10,125 x 4 % = 0,405: away from zero
      {"10,125", 1, 0, "0,41", "-", "-", "10,5350"},
      {"77,47", 0, 0, "-", "-", "-", "77,4700"},    // equal to the threshold: no stamp duty
      {"77,48", 0, 0, "-", "-", "2,00", "79,4800"},  // one cent above
  };
  for (const Case& c : cases) {
    const TFiscali f = CalcolaFiscali(C(c.dovuto), c.riv, c.ra, s);
    EXPECT_EQ(S(f.rivalsa), c.rivalsa) << c.dovuto;
    EXPECT_EQ(S(f.ra), c.ritenuta) << c.dovuto;
    EXPECT_EQ(S(f.bollo), c.bollo) << c.dovuto;
    EXPECT_EQ(S(f.totale), c.totale) << c.dovuto;
    EXPECT_EQ(f.showRivalsa, c.riv == 1);
    EXPECT_EQ(f.showRa, c.ra == 1);
  }
  // a flag without a percentage shows nothing
  EXPECT_FALSE(CalcolaFiscali(C("100"), 1, 1, TFiscalSettings{}).showRivalsa);
}

TEST(CompensationRules, PriceListValues) {
  TListinoInput in;
  in.prezzo = C("300");
  in.tempo = 90;
  in.q = 4;
  in.costoLab = C("50");
  in.costoMat = C("10");
  in.tipoPercOp = "1";
  in.percOp = 30;
  // 90 minutes at 60 an hour cost 90. The operator gets 30 % of 300 - 60, which is 72, so variable
  // costs are 60 + 72 = 132, all costs 222 and the margin 78; over 1,5 hours that is 52 an hour.
  TListinoValues v = ListinoValues(in, C("60"));
  EXPECT_EQ(v.tempoMedio, 22);
  EXPECT_EQ(S(v.totOrario), "90,00");
  EXPECT_EQ(S(v.totOp), "72,00");
  EXPECT_EQ(S(v.totCostiVar), "132,00");
  EXPECT_EQ(S(v.mdc), "168,00");
  EXPECT_EQ(S(v.totCosti), "222,00");
  EXPECT_EQ(S(v.totMargine), "78,00");
  EXPECT_EQ(S(v.percOrario), "30,0000");
  EXPECT_EQ(S(v.percCosti), "44,0000");
  EXPECT_EQ(S(v.percMargine), "26,0000");
  EXPECT_EQ(S(v.utileOrario), "52,00");
  // the operator's share by each rule (base 300 - 90 fixed - 60 lab and material)
  for (auto [rule, want] : {std::pair{"3", "90,00"}, std::pair{"2", "45,00"}, std::pair{"1", "72,00"}, std::pair{"4", "0,00"},
                            std::pair{"0", "63,00"}, std::pair{"", "63,00"}, std::pair{"9", "63,00"}}) {
    // At 30 %, "3" takes the full 300, "2" the 150 left after all three costs, "1" the 240 left
    // after lab and material, and "4" gives nothing. The other values tried, empty included, take
    // off just the fixed cost: 30 % of 210 is 63.
    in.tipoPercOp = rule;
    EXPECT_EQ(S(ListinoValues(in, C("60")).totOp), want) << rule;
  }
  // A percentage of 0 leaves the share empty, unlike rule "4", which gives an amount of 0,00.
  in.percOp = 0;
  EXPECT_EQ(S(ListinoValues(in, C("60")).totOp), "-");
  // no cost at all: percentages 0, nothing else
  TListinoInput bare;
  bare.prezzo = C("100");
  v = ListinoValues(bare, Currency());
  EXPECT_EQ(S(v.totCosti), "-");
  EXPECT_EQ(S(v.mdc), "-");
  EXPECT_TRUE(v.percOrario.isZero() && v.percCosti.isZero() && v.percMargine.isZero());
  // a price of 0: empty costs and margins
  in.prezzo = Currency();
  // These costs are empty although minutes, lab and material are still set, and the percentage is
  // 0, since a price of 0 cannot be divided by.
  v = ListinoValues(in, C("60"));
  EXPECT_EQ(S(v.totOrario), "-");
  EXPECT_EQ(S(v.totCostiVar), "-");
  EXPECT_TRUE(v.percOrario.isZero());
}

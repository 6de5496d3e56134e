// The body measures of the aesthetic chart as tables of cases: reading a typed
// measure, BMI classes, golden section, habitus, ABMI, harmonic weight, RVF,
// Windsor, age, measurement lines and bars, skin-fold values, BMR and AMA.
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include "EsteticaMisure.h"

using namespace estetica;

// Feeds the measure functions with typed texts or plain numbers and compares what comes back with
// figures worked out by hand. The tests need no window or database and share no state, so each can
// run alone and in any order. Most walk a table of cases whose rows sit on both sides of a limit,
// and the streamed input names the row that fails. Where a result cannot be computed, the
// functions with an optional result are expected to give std::nullopt, not zero.
TEST(EsteticaMisure, MeasuresAreReadWithPointOrCommaAndShownWithComma) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"70,5", 70.5}, {"70.5", 70.5}, {" 170 ", 170}, {"1,70", 1.7}, {"70 kg", std::nullopt},
               {"", std::nullopt}, {"1.234,5", std::nullopt}, {"abc", std::nullopt}, {"-3", -3}};
  for (const Case& c : cases) EXPECT_EQ(LeggiNumero(c.text), c.value) << c.text;

  // Plain digits are read straight, everything else through the Italian locale: both
  // give the same double, to the last bit, and refuse the same texts.
  QLocale italian(QLocale::Italian, QLocale::Italy);
  italian.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
  QStringList texts{"0",        "007",       "0,1",   "0.1",  "70,",   ",5",    "1,2,3", "1.2.3", "12345678901234567890",
                    "9,999999999999999999", "1e3", "٣", "70,5 ", "+70", "4294967296,25", "0,30000000000000004"};
  // For i = 7 this adds "7,07" and "7.259": the first fraction is padded to two digits, the second
  // is not.
  for (int i = 0; i < 2000; i += 7) texts << QString("%1,%2").arg(i).arg(i % 100, 2, 10, QChar('0')) << QString("%1.%2").arg(i).arg(i * 37 % 1000);
  for (const QString& t : texts) {
    QString comma = t;
    // Only the first point becomes a comma. "1.2.3" turns into "1,2.3", and the point left over is
    // a group separator, which the locale was told to reject.
    if (const auto dot = comma.indexOf('.'); dot >= 0) comma[dot] = ',';
    bool ok = false;
    const double expected = italian.toDouble(comma.trimmed(), &ok);
    const auto got = LeggiNumero(t);
    ASSERT_EQ(got.has_value(), ok) << t.toStdString();
    if (ok) EXPECT_EQ(*got, expected) << t.toStdString();
  }

  struct Whole {
    const char* text;
    int value;
  } wholes[] = {{"25,5", 25}, {"30", 30}, {"", 0}, {"x12", 0}, {"12cm", 12}, {" 12", 0}};
  // Unlike LeggiNumero, the leading digits are enough and reading stops at the first other
  // character. A leading space already yields 0, where LeggiNumero accepts " 170 ".
  for (const Whole& w : wholes) EXPECT_EQ(LeggiIntero(w.text), w.value) << w.text;

  EXPECT_EQ(MostraNumero(24.22), "24,22");
  EXPECT_EQ(MostraNumero(21), "21");
  EXPECT_EQ(MostraNumero(65.63), "65,63");
  EXPECT_EQ(MostraNumero(1.0 / 3.0), "0,3333333333");
}

TEST(EsteticaMisure, BmiAndItsClassBySex) {
  // Height in centimetres or metres; 9 is taken as metres; 0 computes nothing.
  EXPECT_EQ(CalcolaBMI(70, 170), 24.22);
  // 70 / 1.70² = 70 / 2.89 = 24.221, kept to two decimals.
  EXPECT_EQ(CalcolaBMI(70, 1.70), 24.22);
  EXPECT_EQ(CalcolaBMI(81, 9), 1.0);
  EXPECT_EQ(CalcolaBMI(70, 0), std::nullopt);
  // The same 24,22 lies above the woman's first limit of 24 but below the 26 that holds otherwise.
  EXPECT_EQ(TestoBMI(24.22, true), "24,22 : sovrappeso");
  EXPECT_EQ(TestoBMI(24.22, false), "24,22 : normopeso");

  struct Case {
    double bmi;
    int female, other;
  } limits[] = {{24, 0, 0},   {24.01, 1, 0}, {25, 1, 0},   {26, 1, 0},    {26.01, 1, 1}, {29.9, 1, 1},
                {29.91, 2, 2}, {34.9, 2, 2}, {34.91, 3, 3}, {39.9, 3, 3}, {39.91, 4, 3}, {40, 4, 3},
                {40.01, 4, 4}};
  // Each limit belongs to the lower class: 24 is still class 0 for a woman, 24.01 is class 1. The
  // sexes differ at the first limit (24 against 26) and at the last (39.9 against 40).
  for (const Case& c : limits) {
    EXPECT_EQ(ClasseBMI(c.bmi, true), c.female) << c.bmi;
    EXPECT_EQ(ClasseBMI(c.bmi, false), c.other) << c.bmi;
  }
  EXPECT_EQ(TestoClasseBMI(3), QString::fromUtf8(" : obesità 2° classe"));
  EXPECT_EQ(ColoreClasseBMI(0), QColor(0, 255, 0));
  EXPECT_EQ(ColoreClasseBMI(1), QColor(230, 206, 77));
  EXPECT_EQ(ColoreClasseBMI(4), QColor(255, 0, 0));
}

TEST(EsteticaMisure, GoldenSectionHabitusAbmiAndHarmonicWeight) {
  // 170 × 0.618 = 105.06. The height is not converted here, so 1.70 gives 1.05, in metres like the
  // input.
  EXPECT_EQ(SezioneAurea(170), 105.06);
  EXPECT_EQ(MostraNumero(SezioneAurea(1.70)), "1,05");

  struct Hab {
    double bi, bt;
    int item;
  } habitus[] = {{40, 38, 4}, {40, 35, 5}, {40, 34.9, 6}, {40, 40, 1}, {40, 42, 1},
                 {40, 45, 2}, {40, 45.5, 3}, {38.5, 40.5, 1}};
  // The difference between the two widths decides: 40 − 35 = 5 still gives 5, while 5.1 gives 6.
  // Equal widths fall into 1, with the cases where the second is slightly larger.
  for (const Hab& h : habitus) EXPECT_EQ(Habitus(h.bi, h.bt), h.item) << h.bi << " " << h.bt;

  struct Abmi {
    int habitus;
    double n, a;
    bool female;
    int age;
    double base;
  } abmi[] = {{1, 104, 105, false, 0, 21.4},  {1, 104, 107, false, 0, 20.9}, {1, 104, 109, false, 0, 20.4},
              {1, 104, 106, false, 0, 21.4},  {6, 110, 105, false, 0, 23.0}, {2, 104, 105, true, 61, 21.9},
              {2, 104, 105, true, 54, 20.9},  {2, 104, 105, true, 55, 21.4}, {2, 104, 105, false, 70, 20.9},
              {0, 104, 105, true, 30, 0}};
  // With habitus 1 the base drops by 0.5 as a − n goes from 1 to 3 and again at 5. A woman gains
  // 0.5 at 55 and 1.0 at 61, a man of 70 nothing; habitus 0 gives 0.
  for (const Abmi& c : abmi)
    EXPECT_DOUBLE_EQ(ABMI(c.habitus, c.n, c.a, c.female, c.age), c.base) << c.habitus << " " << c.a << " " << c.age;

  // 21.4 × 1.70² = 61.846, rounded to 61.85; height may again be in centimetres or metres.
  EXPECT_EQ(PesoArmonico(170, 21.4), 61.85);
  EXPECT_EQ(PesoArmonico(1.7, 21.4), 61.85);
  EXPECT_EQ(PesoArmonico(0, 21.4), std::nullopt);
}

TEST(EsteticaMisure, WaistToHipAndWindsor) {
  EXPECT_EQ(TestoRVF(95, 100, "M"), "0,95 : Tendenza Ginoide");
  EXPECT_EQ(TestoRVF(96, 100, "M"), "0,96 : Tendenza Androide");
  EXPECT_EQ(TestoRVF(83, 100, "F"), "0,83 : Tendenza Ginoide");
  // A sex other than "M" follows the women's limit: 0,84 would still be "Ginoide" for a man, whose
  // limit is 0,95.
  EXPECT_EQ(TestoRVF(84, 100, "X"), "0,84 : Tendenza Androide");
  EXPECT_EQ(TestoRVF(80, 0, "F"), std::nullopt);

  EXPECT_EQ(IndiceWindsor("120", "130"), 0.92);
  EXPECT_EQ(IndiceWindsor("130", "130"), 1.0);
  EXPECT_EQ(IndiceWindsor("120", "0"), std::nullopt);
  // Only whole numbers are taken, so a decimal comma leaves the index without a value.
  EXPECT_EQ(IndiceWindsor("120,5", "130"), std::nullopt);
}

TEST(EsteticaMisure, AgeInWholeYears) {
  const QDate today(2026, 12, 14);
  EXPECT_EQ(CalcolaEta(QDate(1965, 12, 14), today), 61);
  // The birthday itself counts as completed; one day before it the age is a year less.
  EXPECT_EQ(CalcolaEta(QDate(1965, 12, 15), today), 60);
  EXPECT_EQ(CalcolaEta(QDate(), today), 0);
  // Two-digit years: a birth date after today is a century earlier.
  EXPECT_EQ(CalcolaEta(QDate(2030, 1, 1), today, true), 96);
  // With the flag 2030 is read as 1930, hence 96; without it a future birth date gives 0, not a
  // negative age.
  EXPECT_EQ(CalcolaEta(QDate(2030, 1, 1), today, false), 0);
}

TEST(EsteticaMisure, MeasurementLinesAndTheirBars) {
  EXPECT_EQ(RigaPeso("14/12/26", "10:00:00", "70,5", "24,51 : normopeso"), "14/12/26 10:00:00=P 70,5 BMI 24,51 : normopeso");
  // An empty BMI text drops the word "BMI" too. BarraPeso, below, is given the part after the "=".
  EXPECT_EQ(RigaPeso("14/12/26", "10:00:00", "70,5", ""), "14/12/26 10:00:00=P 70,5");

  struct Case {
    const char* misura;
    bool bar;
    double value;
    const char* label;
    QColor colour;
  } cases[] = {
      // The colour follows the female limits for every patient: a man's 24,51 is drawn as overweight.
      {"P 102,55 BMI 24,51 : normopeso", true, 102.55, "102,55", QColor(230, 206, 77)},
      {"P 102,55", true, 102.55, "102,55", QColor(0, 255, 0)},
      {"P 80 BMI 24 : normopeso", true, 80, "80", QColor(0, 255, 0)},
      {"P 95 BMI 36,1 : obesità 2° classe", true, 95, "95", QColor(213, 106, 0)},
      {"P 95 BMI ? : x", true, 95, "95", QColor(0, 255, 0)},  // an unreadable BMI counts 0
      {"P 70 kg", true, 70, "70", QColor(0, 255, 0)},
      {"P settanta", false, 0, "", QColor()},
      {"P ", false, 0, "", QColor()},
  };
  for (const Case& c : cases) {
    // The weight is read up to the next space, so "P 70 kg" has a bar although LeggiNumero refuses
    // "70 kg".
    const auto b = BarraPeso(QString::fromUtf8(c.misura));
    ASSERT_EQ(b.has_value(), c.bar) << c.misura;
    if (!b) continue;
    EXPECT_EQ(b->valore, c.value) << c.misura;
    EXPECT_EQ(b->etichetta, c.label) << c.misura;
    EXPECT_EQ(b->colore, c.colour) << c.misura;
  }
}

TEST(EsteticaMisure, SkinFoldValues) {
  const TValoriPliche v = ValoriPliche("70", "25", "20");
  // 70 × 25 / 100 = 17.5 of fat leaves 52.5 lean; the ideal weight is 52.5 / (1 − 0.20) = 65.625.
  EXPECT_EQ(v.massaGrassa, "17,5");
  EXPECT_EQ(v.massaMagra, "52,5");
  EXPECT_EQ(v.pesoIdeale, "65,63");  // 65.625: the half away from zero
  // Taken from the rounded ideal weight: 70 − 65.63 = 4.37, whereas 70 − 65.625 = 4.375 would
  // round to 4,38.
  EXPECT_EQ(v.grassoEccesso, "4,37");
  // Anything missing or unreadable, or a normal share of 100 or more: nothing derived.
  for (const auto& [p, d, n] : {std::tuple{"", "25", "20"}, {"70", "", "20"}, {"70", "25", ""}, {"70 kg", "25", "20"},
                                {"70", "25", "100"}, {"70", "25", "120"}}) {
    const TValoriPliche e = ValoriPliche(p, d, n);
    // The four values stand or fall together: without the normal share even the fat mass stays
    // empty, though weight and fat share would be enough for it.
    EXPECT_TRUE(e.massaGrassa.isEmpty() && e.massaMagra.isEmpty() && e.pesoIdeale.isEmpty() && e.grassoEccesso.isEmpty())
        << p << "/" << d << "/" << n;
  }
}

TEST(EsteticaMisure, BasalMetabolismBandsAndArmMuscleArea) {
  struct Case {
    double w;
    int age;
    bool female;
    int kcal;
  } cases[] = {{60, 45, true, 1351}, {80, 29, false, 1903}, {80, 30, false, 1807}, {80, 59, false, 1807},
               {80, 60, false, 1652}, {80, 74, false, 1652}, {80, 75, false, 1491}, {60, 29, true, 1378},
               {60, 60, true, 1240}, {60, 75, true, 1212}, {60, 0, true, 1378}};
  // The bands change at 30, 60 and 75, and age 0 uses the youngest. A man of 80 kg aged 30 gives
  // 11.6 × 80 + 879 = 1807.
  for (const Case& c : cases) EXPECT_EQ(MetabolismoBasale(c.w, c.age, c.female), c.kcal) << c.w << " " << c.age;
  EXPECT_EQ(MetabolismoBasale(0, 40, true), std::nullopt);
  // Halves go to the even neighbour: 8.7 × 62.5 + 829 = 1372.75 -> 1373; 11.6 × 2.5 + 879 = 908 exactly.
  EXPECT_EQ(ArrotondaPari0(1372.5), 1372);
  EXPECT_EQ(ArrotondaPari0(1373.5), 1374);

  const auto man = AreaMuscolareBraccio(30, 10, 12, false);
  ASSERT_TRUE(man);
  // The figure matches (30 − 3.14 × 1.1)² / (4 × 3.14) − 10, where 1.1 is the mean of 10 and 12
  // divided by ten. With full π it would be about 46.070, outside the tolerance.
  EXPECT_NEAR(*man, 46.106, 1e-3);
  EXPECT_FALSE(AMANormale(*man, false));
  EXPECT_EQ(AreaMuscolareBraccio(0, 10, 12, true), std::nullopt);
  struct Range {
    double ama;
    bool female, normal;
  } ranges[] = {{30, true, true},   {35, true, true},    {29.99, true, false}, {35.01, true, false},
                {60, false, true},  {68, false, true},   {59.99, false, false}, {68.01, false, false}};
  // Both ends of a range are normal: 30 to 35 for women, 60 to 68 for men.
  for (const Range& r : ranges) EXPECT_EQ(AMANormale(r.ama, r.female), r.normal) << r.ama;
}

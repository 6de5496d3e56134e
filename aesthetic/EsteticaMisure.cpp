/*
 * Reads numbers typed as text, computes body measures from them and formats the results with a
 * decimal comma. The readers return an empty optional or a fallback for text they cannot use, and
 * several formulas do the same where a divisor would be zero. Results pass through shared rounding
 * helpers, so binary noise does not tip a value over a half or a class limit. The BMI class is a
 * number from 0 to 4 that selects both the wording and the colour. There is no shared state apart
 * from constant tables and one locale built on first use.
 */
#include "EsteticaMisure.h"

#include <QLocale>
#include <QStringList>
#include <charconv>
#include <cmath>

#include "EsteticaRecord.h"
#include "PatientRules.h"
#include "PriceList.h"

namespace estetica {

namespace {

// The value as written in decimals: the binary error of a product is dropped first.
double decimal(double v) { return std::round(v * 1e6) / 1e6; }

// Group separators are refused on reading, so a number written with them is not silently accepted.
const QLocale& italian() {
  static const QLocale l = [] {
    QLocale it(QLocale::Italian, QLocale::Italy);
    it.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return it;
  }();
  return l;
}

struct TClasse {
  const char* text;
  QRgb colour;
};
// Indexed by the result of ClasseBMI, so the order must follow its limits. The texts start with a
// blank and a colon because TestoBMI appends them straight to the number.
const TClasse kClassi[5] = {{" : normopeso", qRgb(0, 255, 0)},
                            {" : sovrappeso", qRgb(230, 206, 77)},
                            {" : obesità 1° classe", qRgb(236, 160, 47)},
                            {" : obesità 2° classe", qRgb(213, 106, 0)},
                            {" : obesità 3° classe", qRgb(255, 0, 0)}};

}  // namespace

std::optional<double> LeggiNumero(const QString& text) {
  // The common form, digits with at most one decimal point or comma (a leading or
  // trailing one too, as the locale reads it), read straight (a record's weights are read by the hundred); any other text, signs
  // and blanks included, goes through the locale. Both round to the nearest double.
  if (text.size() < 32) {
    // The size test above guarantees the text fits; no terminator is needed, as from_chars takes
    // an end pointer.
    char ascii[32];
    int separator = -1;
    bool plain = !text.isEmpty();
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (c >= u'0' && c <= u'9') {
        ascii[i] = char(c);
      } else if ((c == u'.' || c == u',') && separator < 0 && text.size() > 1) {
        separator = int(i);
        ascii[i] = '.';
      } else {
        plain = false;
      }
    }
    double v = 0;
    // Only the error code is checked, because the loop has already proved that the whole text is a
    // number: "12,5" arrives here as 12.5.
    if (plain && std::from_chars(ascii, ascii + text.size(), v).ec == std::errc()) return v;
  }
  bool ok = false;
  const double v = italian().toDouble(PuntoInVirgola(text).trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Takes the leading digits and stops at the first other character: "12a" gives 12, while "-5" and
// empty text give 0. The cap is tested after each digit, so the 64-bit sum cannot overflow.
int LeggiIntero(const QString& text) {
  qint64 v = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    v = v * 10 + (c.unicode() - '0');
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  }
  return int(v);
}

// Unlike LeggiIntero, the whole trimmed text must be an integer: "12a" and "12,5" give nothing.
std::optional<int> LeggiInteroStretto(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString MostraNumero(double v) {
  // Adding 0.0 turns a negative zero into a plain one, so "-0" is not shown. Ten significant
  // digits without trailing zeros: 22.50 becomes "22,5".
  QString s = QString::number(v + 0.0, 'g', 10);
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  return s;
}

// Halves go away from zero. 1.005 * 100 is slightly under 100.5 in binary; decimal() restores
// 100.5, which rounds to 101 and gives 1.01.
double ArrotondaLontano2(double v) { return std::round(decimal(v * 100.0)) / 100.0 + 0.0; }

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double ArrotondaPari0(double v) {
  const double x = decimal(v);
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

double AltezzaMetri(double h) { return std::trunc(h) >= 10 ? h / 100.0 : h; }

// Returns the first class whose upper limit is not exceeded, limits included: 25 is class 0 for a
// man and class 1 for a woman.
int ClasseBMI(double bmi, bool female) {
  const double limits[2][4] = {{26, 29.9, 34.9, 40}, {24, 29.9, 34.9, 39.9}};
  const double* l = limits[female ? 1 : 0];
  for (int i = 0; i < 4; ++i)
    if (bmi <= l[i]) return i;
  return 4;
}

QString TestoClasseBMI(int classe) { return QString::fromUtf8(kClassi[std::clamp(classe, 0, 4)].text); }

QColor ColoreClasseBMI(int classe) { return QColor(kClassi[std::clamp(classe, 0, 4)].colour); }

// 70 with a height of 175 gives 70 / 3.0625, rounded to 22.86.
std::optional<double> CalcolaBMI(double peso, double altezza) {
  const double h = AltezzaMetri(altezza);
  if (h == 0) return std::nullopt;
  return chart::RoundHalfEven2(peso / (h * h));
}

QString TestoBMI(double bmi, bool female) { return MostraNumero(bmi) + TestoClasseBMI(ClasseBMI(bmi, female)); }

double SezioneAurea(double altezza) { return chart::RoundHalfEven2(altezza * 0.618); }

// The grade is 1 up to a difference of 2, 2 up to 5, and 3 beyond. It is moved up by 3 when bi is
// the larger, so the result is 1 to 6, the range ABMI accepts: 30 and 26 give 5.
int Habitus(double bi, double bt) {
  const double d = decimal(bi > bt ? bi - bt : bt - bi);
  const int grade = d <= 2 ? 1 : d <= 5 ? 2 : 3;
  return bi > bt ? 3 + grade : grade;
}

double ABMI(int habitus, double n, double a, bool female, int eta) {
  static const double base[7] = {0, 21.4, 20.9, 19.9, 21.9, 22.9, 24.0};
  if (habitus < 1 || habitus > 6) return 0;
  double b = base[habitus];
  const double d = decimal(std::fabs(n - a));
  if (d > 2 && d < 5)
    b -= 0.5;
  else if (d >= 5)
    b -= 1.0;
  // The integer division counts full five-year steps past 50: at 54 nothing is added, at 57 0.5,
  // at 61 1.0.
  if (female && eta > 50) b += 0.5 * ((eta - 50) / 5);
  return decimal(b);
}

std::optional<double> PesoArmonico(double altezza, double abmi) {
  if (altezza == 0) return std::nullopt;
  const double h = AltezzaMetri(altezza);
  // The BMI formula turned round: 1.7 m with an index of 22 gives 63.58.
  return chart::RoundHalfEven2(h * (abmi * h));
}

std::optional<QString> TestoRVF(double vita, double fianchi, const QString& sesso) {
  if (fianchi == 0) return std::nullopt;
  // Rounded before the comparison, so the wording agrees with the number shown: 0.834 counts as
  // 0.83 and stays within that threshold.
  const double ratio = chart::RoundHalfEven2(vita / fianchi);
  const double threshold = sesso == QLatin1String("M") ? 0.95 : 0.83;
  return MostraNumero(ratio) +
         (ratio <= threshold ? QStringLiteral(" : Tendenza Ginoide") : QStringLiteral(" : Tendenza Androide"));
}

std::optional<double> IndiceWindsor(const QString& caviglia, const QString& omerale) {
  const auto ankle = LeggiInteroStretto(caviglia), arm = LeggiInteroStretto(omerale);
  if (!ankle || !arm || *arm == 0) return std::nullopt;
  return chart::RoundHalfEven2(double(*ankle) / double(*arm));
}

int CalcolaEta(const QDate& nascita, const QDate& oggi, bool anniADueCifre) {
  return std::max(AgeInYears(nascita, oggi, anniADueCifre), 0);
}

// The part after the equals sign, such as "P 70,5 BMI 22,86", has the layout that BarraPeso takes
// apart by position; change both together.
QString RigaPeso(const QString& data, const QString& ora, const QString& peso, const QString& bmi) {
  return bmi.isEmpty() ? QStringLiteral("%1 %2=P %3").arg(data, ora, peso)
                       : QStringLiteral("%1 %2=P %3 BMI %4").arg(data, ora, peso, bmi);
}

std::optional<TBarraPeso> BarraPeso(const QString& misura) {
  // Skips the leading "P " so that the weight runs up to the next blank.
  const QString rest = misura.mid(2);
  const int blank = rest.indexOf(QLatin1Char(' '));
  TBarraPeso b;
  b.etichetta = blank < 0 ? rest : rest.left(blank);
  const auto v = LeggiNumero(b.etichetta);
  if (!v) return std::nullopt;
  b.valore = *v;
  b.colore = ColoreClasseBMI(0);
  if (misura.contains(QLatin1String("BMI"))) {
    const QStringList words = misura.split(QLatin1Char(' '));
    // Split at blanks, the fourth word is the BMI; an unreadable one counts as 0 and gives class
    // 0.
    const double bmi = LeggiNumero(words.value(3)).value_or(0);
    b.colore = ColoreClasseBMI(ClasseBMI(bmi, true));
  }
  return b;
}

// The four texts are filled together or left empty together. With weight 80, fat share 30 and
// normal share 20: fat mass 24, lean mass 56, ideal weight 56 * 1.25 = 70, excess 10.
TValoriPliche ValoriPliche(const QString& peso, const QString& durnin, const QString& normale) {
  TValoriPliche r;
  if (peso.isEmpty() || durnin.isEmpty() || normale.isEmpty()) return r;
  const auto p = LeggiNumero(peso), d = LeggiNumero(durnin), n = LeggiNumero(normale);
  // A normal share of 100 or more has no ideal weight: nothing is derived.
  if (!p || !d || !n || *n >= 100) return r;
  const double grassa = ArrotondaLontano2(*d * *p / 100.0);
  const double magra = decimal(*p - grassa);
  const double ideale = ArrotondaLontano2(magra * (100.0 / (100.0 - *n)));
  r.massaGrassa = MostraNumero(grassa);
  r.massaMagra = MostraNumero(magra);
  r.pesoIdeale = MostraNumero(ideale);
  r.grassoEccesso = MostraNumero(decimal(*p - ideale));
  return r;
}

std::optional<int> MetabolismoBasale(double w, int eta, bool female) {
  if (w == 0) return std::nullopt;
  // Rows: below 30, 30-59, 60-74, 75 and over; columns: women a, b, men a, b.
  static const double k[4][4] = {{14.7, 496, 15.3, 679}, {8.7, 829, 11.6, 879}, {9.2, 688, 11.9, 700}, {9.8, 624, 8.4, 819}};
  const int band = eta < 30 ? 0 : eta < 60 ? 1 : eta < 75 ? 2 : 3;
  // Each row holds a slope and a constant for women, then for men. A man of 40 weighing 70 gets
  // 11.6 * 70 + 879 = 1691.
  const double* c = k[band] + (female ? 0 : 2);
  return int(ArrotondaPari0(c[0] * w + c[1]));
}

std::optional<double> AreaMuscolareBraccio(int mac, int pb, int pt, bool female) {
  // A zero measure yields no value; LeggiIntero also returns 0 for text without leading digits.
  if (mac == 0 || pb == 0 || pt == 0) return std::nullopt;
  // With 30, 10 and 10, x is 26.86 and the result is about 47.44 for a man, 50.94 for a woman.
  const double x = mac - (pb + pt) * 3.14 / 20.0;
  return x * x / 12.56 - (female ? 6.5 : 10.0);
}

// Both ends of each range count as normal.
bool AMANormale(double ama, bool female) { return female ? ama >= 30 && ama <= 35 : ama >= 60 && ama <= 68; }

}  // namespace estetica

#pragma once
// Body measures of the chart as plain functions: reading a typed measure, the
// body-mass index and its class, golden section, habitus, ABMI and harmonic
// weight, waist-to-hip ratio, Windsor index, age, weight measurement lines and
// their bars, the skin-fold values, basal metabolism and arm muscle area.
// No window: the chart binds them to its fields.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace estetica {

// A measure as typed: its first "." becomes "," and the text is read as an
// Italian decimal number (blanks around ignored, no thousands separators);
// nullopt when it is no number ("70 kg").
std::optional<double> LeggiNumero(const QString& text);
// A whole number from the leading digits: "25,5" is 25; empty or not starting
// with a digit is 0.
int LeggiIntero(const QString& text);
// A whole number written as such (sign allowed, blanks around ignored); nullopt otherwise.
std::optional<int> LeggiInteroStretto(const QString& text);
// General format, up to 10 significant digits, decimal comma: 24.22 -> "24,22", 21 -> "21".
QString MostraNumero(double v);

// Rounded to two decimals, halves away from zero, on the decimal value.
double ArrotondaLontano2(double v);
// Rounded to a whole number, halves to the even neighbour, on the decimal value.
double ArrotondaPari0(double v);

// A height of 10 or more (integer part) is in centimetres: metres.
double AltezzaMetri(double h);

// The weight classes (0 normopeso .. 4 obesità 3° classe) by BMI; the female
// limits are 24, 29.9, 34.9, 39.9, the others 26, 29.9, 34.9, 40.
int ClasseBMI(double bmi, bool female);
QString TestoClasseBMI(int classe);  // " : normopeso" ...
QColor ColoreClasseBMI(int classe);  // the female column's colours

// BMI := rounded half to even (w / h²) with h in metres (AltezzaMetri); nullopt when h is 0.
std::optional<double> CalcolaBMI(double peso, double altezza);
// BMI shown with its class: "24,22 : sovrappeso".
QString TestoBMI(double bmi, bool female);

// Golden section of the height as typed: rounded (h × 0.618).
double SezioneAurea(double altezza);
// Habitus item 1..6 of the shoulder (bi) and hip (bt) diameters.
int Habitus(double biomerale, double bitrocanterico);
// ABMI of a habitus item 1..6, navel height n, golden section a; a woman over 50
// adds 0.5 for each full five years over 50. 0 for another item.
double ABMI(int habitus, double ombelico, double aurea, bool female, int eta);
// Harmonic weight: rounded (h × base × h), h in metres; nullopt when h is 0.
std::optional<double> PesoArmonico(double altezza, double abmi);
// "0,95 : Tendenza Ginoide"; sex "M" compares with 0.95, any other with 0.83. nullopt when the hip is 0.
std::optional<QString> TestoRVF(double vita, double fianchi, const QString& sesso);
// Ankle / arm, rounded; nullopt when either is no whole number or the arm is 0.
std::optional<double> IndiceWindsor(const QString& caviglia, const QString& omerale);

// Whole years from the birth date to today; 0 without a birth date. With two-digit
// short dates a birth date after today is taken 100 years earlier.
int CalcolaEta(const QDate& nascita, const QDate& oggi, bool anniADueCifre = false);

// A weight measurement line "date time=P w[ BMI b]".
QString RigaPeso(const QString& data, const QString& ora, const QString& peso, const QString& bmi);
// The bar a measurement value ("P 70,5 BMI 24,51 : normopeso") gives.
struct TBarraPeso {
  double valore = 0;
  QString etichetta;  // the weight as entered
  QColor colore;
};
std::optional<TBarraPeso> BarraPeso(const QString& misura);

// Derived values of a skin-fold row; empty texts when weight, Durnin value or
// normal share is missing, no number, or the normal share is 100 or more.
struct TValoriPliche {
  QString massaGrassa, massaMagra, pesoIdeale, grassoEccesso;
};
TValoriPliche ValoriPliche(const QString& peso, const QString& durnin, const QString& normale);

// Basal metabolism in kcal (rounded half to even) of a weight and age; nullopt when the weight is 0.
std::optional<int> MetabolismoBasale(double peso, int eta, bool female);
// Corrected arm muscle area (unrounded); nullopt when any input is 0.
std::optional<double> AreaMuscolareBraccio(int mac, int plicaBicipite, int plicaTricipite, bool female);
// Within the normal range: women 30..35, men 60..68.
bool AMANormale(double ama, bool female);

}  // namespace estetica

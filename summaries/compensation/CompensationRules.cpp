/*
 * Works out operators' shares, the figures of an operator's note and price-list margins from the
 * values passed in, keeping no state between calls. Amounts scaled to cents go through RoundCents,
 * while CompensoRiga uses mulDiv for its percentage. A row is paid either by CompensoRiga, with
 * fixed amounts and per-type percentages, or by GeneralShare, which takes the raw percentage with
 * its own meaning of zero and negatives. CalcolaFiscali then works on the operator's total.
 */
#include "CompensationRules.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "TypedText.h"

namespace compens {

// Raw values count ten-thousandths, so 0.1250 (raw 1250) times 1/1 gives n = 1250, d = 100, q =
// 12, r = 50: a tie, which becomes 0.12 with ToEven and 0.13 with AwayFromZero.
Currency RoundCents(Currency x, qint64 num, qint64 den, Halves halves) {
  if (den == 0) throw std::domain_error("Divisione per zero");
  // in cents: x.raw * num / (den * 100)
  __int128 n = __int128(x.raw()) * num;
  __int128 d = __int128(den) * 100;
  // The divisor can be negative, for example a negative price in percentOf; moving the sign to n
  // lets the rounding work on magnitudes, so -x rounds as the mirror of x.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const bool negative = n < 0;
  const __int128 a = negative ? -n : n;
  __int128 q = a / d;
  const __int128 r = a % d;
  if (r * 2 > d || (r * 2 == d && (halves == Halves::AwayFromZero || (q % 2) != 0))) ++q;
  const __int128 cents = negative ? -q : q;
  const __int128 raw = cents * 100;
  // Checked while still in 128 bits, because the narrowing below would silently lose the high
  // bits.
  if (raw > std::numeric_limits<qint64>::max() || raw < std::numeric_limits<qint64>::min())
    throw std::overflow_error("Importo fuori dai limiti");
  return Currency::fromRaw(qint64(raw));
}

int MinutesOf(const QString& tempo) {
  const std::optional<double> v = settings::parseNumber(tempo.trimmed());
  // The limit keeps the conversion to int within range.
  if (!v || std::abs(*v) > 1e9) return 0;
  return int(std::trunc(*v));
}

Currency FixedCost(Currency hourly, int minutes) { return RoundCents(hourly, minutes, 60, Halves::ToEven); }

std::optional<double> SettingNumber(const QString& text) {
  QString t = text.trimmed();
  t.remove(QChar(0x20AC));  // a euro sign written with the amount
  return settings::parseNumber(t.trimmed());
}

int MappedPercentage(int raw) { return raw == 0 ? 100 : raw == -1 ? 0 : raw; }

namespace {
// The value of key in "key=value" lines; none when absent or not a number.
std::optional<double> lineValue(const QStringList& lines, const QString& key, Qt::CaseSensitivity cs) {
  for (const QString& l : lines) {
    const int eq = l.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    // The first line with the key decides: if its value is not a number the result is none, and
    // later duplicates are not tried.
    if (l.left(eq).trimmed().compare(key.trimmed(), cs) == 0) return SettingNumber(l.mid(eq + 1));
  }
  return std::nullopt;
}
}  // namespace

TRowShare CompensoRiga(const TOperatorShares& s, const QString& terapia, int progressivo, const QString& tipo,
                       Currency importo) {
  TRowShare out;
  if (!s.listImpFissi.isEmpty() && !terapia.trimmed().isEmpty()) {
    if (const std::optional<double> amount = lineValue(s.listImpFissi, terapia, Qt::CaseSensitive)) {
      // Only the row with progressivo 0 carries the fixed amount, marked by perc -1, so a code
      // spread over several rows is paid once.
      if (progressivo == 0) {
        out.perc = -1;
        out.prezzo = Currency::fromDouble(*amount);
      }
      return out;
    }
  }
  double p = s.percOp;
  if (!tipo.trimmed().isEmpty())
    if (const std::optional<double> v = lineValue(s.listPercOp, tipo, Qt::CaseInsensitive)) p = *v;
  out.perc = p;
  // A percentage of -1 leaves the price at zero.
  if (p == -1) return out;
  out.prezzo = importo.mulDiv(Currency::fromDouble(p), Currency::fromInt(100));
  return out;
}

Currency GeneralShare(Currency importo, int rawPerc) {
  if (rawPerc >= 1) return RoundCents(importo, rawPerc, 100, Halves::AwayFromZero);
  if (rawPerc == 0) return importo;
  return Currency();
}

// With 1000.00 due, 4% surcharge and 20% withholding: 40.00, then 20% of 1040.00 = 208.00, net
// 832.00. The stamp duty is added last and enters neither percentage.
TFiscali CalcolaFiscali(Currency dovuto, int ftRivalsa, int ftRa, const TFiscalSettings& s) {
  TFiscali f;
  const Currency zero;
  // percentages are Currency (four decimals): x * perc.raw / (100 * Scale)
  if (ftRivalsa == 1 && s.percInps > zero) {
    f.showRivalsa = true;
    f.rivalsa = RoundCents(dovuto, s.percInps.raw(), 100 * Currency::Scale, Halves::AwayFromZero);
  }
  const Currency rivalsa = f.rivalsa.value_or(zero);
  if (ftRa == 1 && s.percRa > zero) {
    f.showRa = true;
    f.ra = RoundCents(dovuto + rivalsa, s.percRa.raw(), 100 * Currency::Scale, Halves::AwayFromZero);
  }
  const Currency net = dovuto + rivalsa - f.ra.value_or(zero);
  if (net > s.impMinBollo) f.bollo = s.bollo;
  f.totale = net + f.bollo.value_or(zero);
  return f;
}

namespace {
std::optional<Currency> nonZero(Currency c) { return c.isZero() ? std::nullopt : std::optional<Currency>(c); }
// a share of p in percent with two decimals, halves to even
Currency percentOf(Currency part, Currency whole) {
  return RoundCents(part, 100 * Currency::Scale, whole.raw(), Halves::ToEven);
}
}  // namespace

TListinoValues ListinoValues(const TListinoInput& in, Currency hourly) {
  TListinoValues v;
  if (in.q != 0) v.tempoMedio = in.tempo / in.q;
  const Currency P = in.prezzo, zero;
  // A zero price ends here, which also keeps percentOf from dividing by zero.
  if (P.isZero()) return v;
  const int m = in.tempo;
  v.totOrario = nonZero(FixedCost(hourly, m));
  const Currency orario = v.totOrario.value_or(zero), lab = in.costoLab.value_or(zero), mat = in.costoMat.value_or(zero);
  if (in.percOp != 0) {
    const QString rule = in.tipoPercOp.trimmed();
    if (rule == QLatin1String("4")) {
      v.totOp = zero;
    } else {
      // the share's base by the rule written in the price list; any other rule:
      // the price less the fixed cost
      const Currency base = rule == QLatin1String("3")   ? P
                            : rule == QLatin1String("2") ? P - orario - lab - mat
                            : rule == QLatin1String("1") ? P - lab - mat
                                                         : P - orario;
      v.totOp = RoundCents(base, in.percOp, 100, Halves::ToEven);
    }
  }
  v.totCostiVar = nonZero(lab + mat + v.totOp.value_or(zero));
  const Currency T = v.totCostiVar.value_or(zero) + orario;
  if (T.isZero()) return v;
  v.mdc = P - v.totCostiVar.value_or(zero);
  v.totCosti = T;
  v.totMargine = P - T;
  v.percOrario = percentOf(orario, P);
  v.percCosti = percentOf(v.totCostiVar.value_or(zero), P);
  // Taken as the remainder, so the three percentages add up to exactly 100 despite rounding.
  v.percMargine = Currency::fromInt(100) - v.percOrario - v.percCosti;
  if (!v.totMargine->isZero() && m != 0) v.utileOrario = RoundCents(*v.totMargine, 60, m, Halves::ToEven);
  return v;
}

}  // namespace compens

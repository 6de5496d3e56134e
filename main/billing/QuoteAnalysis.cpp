/*
 * Turns a quote's rows into its economic analysis and keeps that record consistent as the discount
 * changes. AssegnaCostiPrestazioni prices the rows from one list and adds to the running totals.
 * CalcolaAnalisi builds a TAnalisi from those totals, the time and the booked costs. The slider
 * functions then rewrite only PrevScontato, TotSconto and MDC, so costs stay put while the
 * percentages, computed on demand, follow. FetteAnalisi reads those percentages for the pie.
 */
#include "QuoteAnalysis.h"

#include <cmath>

namespace preventivo {

namespace {

Currency percent(Currency part, Currency whole) {
  if (whole.isZero()) return Currency();
  // Both raw values carry the same scale, so it cancels: 30.00 of 120.00 gives 25.00.
  return Round2(part, 100 * Currency::Scale, whole.raw());
}

int whole(Currency c) { return int(std::lround(double(c.raw()) / Currency::Scale)); }

}  // namespace

bool AssegnaCostiPrestazioni(QList<TRow>& rows, const QHash<QString, money::TCostoListino>& listino, TCostiPrev& tot) {
  bool all = true;
  for (TRow& r : rows) {
    if (r.Fatturare == 0 || r.Progressivo != 0 || r.id_costo != 0) continue;
    const auto it = listino.constFind(r.Terapia.trimmed());
    if (it == listino.constEnd()) {
      all = false;
      continue;
    }
    const money::TCostoListino& c = *it;
    // Marks the row as priced, so a later call with another list skips it and adds nothing twice
    // to tot.
    r.id_costo = 1;
    if (!c.COSTOLAB.isZero()) r.costolab = c.COSTOLAB;
    if (!c.COSTOMAT.isZero()) r.costomat = c.COSTOMAT;
    if (c.PERCOP != 0) {
      // The base uses the lab and material costs just set. With code "1", 200.00 less 40.00 and
      // 10.00 leaves 150.00, and a PERCOP of 40 gives 60.00.
      Currency base;
      if (c.tipopercop == QLatin1String("3")) base = r.PrezzoTot;
      else if (c.tipopercop == QLatin1String("2")) base = r.PrezzoTot - r.costoorario - r.costolab - r.costomat;
      else if (c.tipopercop == QLatin1String("1")) base = r.PrezzoTot - r.costolab - r.costomat;
      else if (c.tipopercop == QLatin1String("4")) base = Currency();
      else base = r.PrezzoTot - r.costoorario;
      r.costoop = Round2(base, c.PERCOP, 100);
    }
    tot.CostiMat += r.costomat;
    tot.CostiLab += r.costolab;
    tot.CostiOp += r.costoop;
    tot.CostiTotali += r.costomat + r.costolab + r.costoop;
  }
  return all;
}

Currency TAnalisi::PercCostoFisso() const { return percent(TotCostoOrario, PrevScontato); }
Currency TAnalisi::PercCostiVar() const { return percent(TotCostiVar, PrevScontato); }
// Subtracting rounded parts makes the three whole numbers total 100: 33.50 and 20.50 become 34 and
// 21, leaving 45.
int TAnalisi::PercMargine() const { return 100 - whole(PercCostoFisso()) - whole(PercCostiVar()); }

double TAnalisi::PerSconto(Currency listino) const {
  if (listino.isZero()) return 0;
  const double v = (1.0 - double(PrevScontato.raw()) / double(listino.raw())) * 100.0;
  return std::round(v * 100.0) / 100.0;
}

TAnalisi CalcolaAnalisi(Currency listino, Currency impTotSCGen, int tempoTotale, Currency costoOrario,
                        const TCostiPrev& costi, ModoCosti modo, Currency costiSostenuti) {
  TAnalisi a;
  a.CostiSostenuti = modo == ModoCosti::SoloVariabili ? Currency() : costiSostenuti;
  const Currency variabili = modo == ModoCosti::SoloSostenuti ? Currency() : costi.CostiTotali;
  a.CostoMat = costi.CostiMat;
  a.CostoLab = costi.CostiLab;
  a.CostoOp = costi.CostiOp;
  a.TotCostiVar = a.CostiSostenuti + variabili;
  a.TotTempo = tempoTotale;
  a.PrevScontato = impTotSCGen;
  a.TotCostoOrario = Round2(costoOrario, tempoTotale, 60);
  a.TotSconto = listino - impTotSCGen;
  a.MDC = a.PrevScontato - a.TotCostiVar;
  return a;
}

void ApplicaSconto(TAnalisi& a, Currency listino, int d) {
  a.PrevScontato = Round2(listino, 100 - d, 100);
  a.TotSconto = listino - a.PrevScontato;
  a.MDC = a.PrevScontato - a.TotCostiVar;
}

void ApplicaMargine(TAnalisi& a, Currency listino, int m) {
  // At 100 the divisor below would be zero.
  if (m >= 100) return;
  const double l = double(listino.raw()) / Currency::Scale;
  const double costs = double(a.TotaleCosti().raw()) / Currency::Scale;
  // List 200, costs 90 and m 40 give (200 - 90 - 80) / 0.6 = 50, so the price is 150 and the
  // remaining 60 is 40% of it.
  const double sconto = (l - costs - l * m / 100.0) / (1.0 - m / 100.0);
  a.TotSconto = Currency::fromDouble(sconto);
  a.PrevScontato = listino - a.TotSconto;
  a.MDC = a.PrevScontato - a.TotCostiVar;
}

void AzzeraSconto(TAnalisi& a, Currency listino) {
  a.TotSconto = Currency();
  a.PrevScontato = listino;
  a.MDC = a.PrevScontato - a.TotCostiVar;
}

QList<TFetta> FetteAnalisi(const TAnalisi& a) {
  const double fissi = double(a.PercCostoFisso().raw()) / Currency::Scale;
  const double variabili = double(a.PercCostiVar().raw()) / Currency::Scale;
  const double margine = a.PercMargine();
  auto fetta = [](double v, const char* what) {
    TFetta f;
    f.value = v;
    // A slice of 0.4 keeps its value but gets no label; 0.5 is labelled with "0,50".
    if (std::lround(v) != 0) f.label = QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QString::fromUtf8(what);
    return f;
  };
  return {fetta(fissi, "% Costi Fissi"), fetta(variabili, "% Costi Variabili"), fetta(margine, "% Margine")};
}

}  // namespace preventivo

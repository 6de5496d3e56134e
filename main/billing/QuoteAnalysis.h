#pragma once
// The economic analysis of a quote ("Analisi economica") as plain functions:
// costs of the treatments from the price lists, the analysis record and its
// percentages, the two sliders and "Azzera Sconto". Exact Currency, except the
// discount percentage and the margin slider, which work in double precision.
#include <QHash>
#include <QList>

#include "Currency.h"
#include "QuoteRules.h"
#include "money/QuoteCosts.h"

namespace preventivo {

// Editor totals of the costs found (CostiTotali, CostiLab, CostiMat, CostiOp).
struct TCostiPrev {
  Currency CostiTotali, CostiLab, CostiMat, CostiOp;
};

// The costs of one price list given to the included main rows that have none yet
// (id_costo 0). False when some such row's code is not in the list.
bool AssegnaCostiPrestazioni(QList<TRow>& rows, const QHash<QString, money::TCostoListino>& listino, TCostiPrev& tot);

// Cost modes of "CBCostiSostenuti".
enum class ModoCosti { SoloVariabili = 0, VariabiliESostenuti = 1, SoloSostenuti = 2 };

// The analysis record (kbmMemTableCosti): stored fields, and the calculated ones.
struct TAnalisi {
  Currency PrevScontato;
  int TotTempo = 0;
  Currency TotCostoOrario, CostoLab, CostoMat, CostoOp, CostiSostenuti, TotCostiVar, TotSconto, MDC;
  Currency PercCostoFisso() const;   // TotCostoOrario × 100 / PrevScontato, 2 decimals (0 without a quote)
  Currency PercCostiVar() const;     // TotCostiVar × 100 / PrevScontato, 2 decimals
  int PercMargine() const;           // 100 less both percentages each rounded to a whole number
  double PerSconto(Currency listino) const;  // (1 − PrevScontato / list) × 100, 2 decimals; 0 without a list
  Currency TotaleCosti() const { return TotCostiVar + TotCostoOrario; }
  Currency TotUtile() const { return PrevScontato - TotaleCosti(); }
};

// Steps 4 to 6 of the computation: the record from the quote's totals, the costs
// found and the booked costs (counted in modes 1 and 2; mode 2 counts only them).
TAnalisi CalcolaAnalisi(Currency listino, Currency impTotSCGen, int tempoTotale, Currency costoOrario,
                        const TCostiPrev& costi, ModoCosti modo, Currency costiSostenuti);

// Discount slider at d per cent (negative: a surcharge).
void ApplicaSconto(TAnalisi& a, Currency listino, int d);
// Margin slider at m per cent (0 to 99): the discount that leaves that margin.
void ApplicaMargine(TAnalisi& a, Currency listino, int m);
// "Azzera Sconto": the list price.
void AzzeraSconto(TAnalisi& a, Currency listino);

// The pie's three slices: label (empty when the value rounds to 0) and value.
struct TFetta {
  QString label;
  double value = 0;
};
QList<TFetta> FetteAnalisi(const TAnalisi& a);

}  // namespace preventivo

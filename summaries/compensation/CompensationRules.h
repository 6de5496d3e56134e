#pragma once
// The money rules of the operators' compensation and of the price-list analysis,
// without databases or windows: the roundings, the fixed cost of a time, an
// operator's share of a row (per type, fixed amount or general percentage), the
// surcharge, withholding and stamp duty of an operator's note, and the calculated
// values of a price-list code.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "Currency.h"

namespace compens {

// x * num / den rounded once to cents, exactly (128-bit), halves to even or away
// from zero. den must not be 0.
enum class Halves { ToEven, AwayFromZero };
Currency RoundCents(Currency x, qint64 num, qint64 den, Halves halves);

// The whole minutes of a stored time ("25", " 90 "); anything else counts 0. A
// decimal number ("12,7") is truncated.
int MinutesOf(const QString& tempo);

// costo_orario x minutes / 60, cents, halves to even.
Currency FixedCost(Currency hourly, int minutes);

// A number of a setting (config.ini value, fixed-amount line): the one reading of
// typed numbers (comma or point); not a number: none.
std::optional<double> SettingNumber(const QString& text);

// The chosen operator's per-type percentages (its config.ini section, "type=perc"
// lines) and fixed amounts (PREZZI_PREST, "code=amount" lines), and its general
// percentage (0 to 100 after mapping).
struct TOperatorShares {
  double percOp = 0;
  QStringList listPercOp;
  QStringList listImpFissi;
};

// General percentage shown for a raw PERCENTUALE: 0 is 100, -1 is 0.
int MappedPercentage(int raw);

// The share of one detail row under per-type percentages and fixed amounts.
struct TRowShare {
  std::optional<double> perc;  // empty: left empty (further row of a fixed-amount code)
  Currency prezzo;
};
TRowShare CompensoRiga(const TOperatorShares& s, const QString& terapia, int progressivo, const QString& tipo,
                       Currency importo);

// What one row adds to Dovuto by the operator's raw PERCENTUALE: p >= 1 the share in
// cents (halves away from zero), 0 the whole amount, negative nothing.
Currency GeneralShare(Currency importo, int rawPerc);

// Surcharge, withholding and stamp duty of an operator's note.
struct TFiscalSettings {
  Currency percInps, percRa, impMinBollo, bollo;
};
struct TFiscali {
  bool showRivalsa = false, showRa = false;
  std::optional<Currency> rivalsa, ra, bollo;
  Currency totale;  // Dovuto + Rivalsa - Ra + Bollo
};
TFiscali CalcolaFiscali(Currency dovuto, int ftRivalsa, int ftRa, const TFiscalSettings& s);

// The calculated values of one price-list code (PREZZO the applied prices summed,
// TEMPO the minutes, Q the main rows done, COSTOLAB and COSTOMAT already per Q).
struct TListinoInput {
  Currency prezzo;
  int tempo = 0, q = 0;
  std::optional<Currency> costoLab, costoMat;
  QString tipoPercOp;
  int percOp = 0;
};
struct TListinoValues {
  std::optional<int> tempoMedio;
  std::optional<Currency> totOrario, totOp, totCostiVar, mdc, totCosti, totMargine, utileOrario;
  Currency percOrario, percCosti, percMargine;
};
TListinoValues ListinoValues(const TListinoInput& in, Currency hourly);

}  // namespace compens

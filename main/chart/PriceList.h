#pragma once
// Price lists: the name of a new list and its table, the group of a code (main
// code and its attachments), the values derived from a code for the price-list
// windows and the economic analysis, and the patient's share. Pure.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ds {
class DataSet;
}

namespace chart {

// --- names ---------------------------------------------------------------------

// The table of a new list from the name typed: upper case, "COD_" in front unless
// it already begins with "COD" (any case), every blank to "_", cut to 31
// characters. The result must be a plain table name ([A-Z0-9_]); anything else
// (quotes, semicolons, accented letters, an empty name) is refused: empty result
// and the reason in Italian in *error.
QString NewPriceListName(const QString& typed, QString* error = nullptr);
// The one CREATE TABLE of a new list (the layout of CODICI) for a checked name.
QString CreatePriceListSql(const QString& table);

// The caption of a price-list field as the price-list windows show it; empty for a
// field without one.
QString CodeFieldCaption(const QString& field);

// --- groups ----------------------------------------------------------------------

// Codes are read "order by Terapia,Progressivo,Id_cod": a main code (PROGRESSIVO
// 0) is followed by its attachments. Moves the cursor back to the main code of the
// current row (the first preceding row with PROGRESSIVO 0); false (cursor kept)
// when no main code precedes it.
bool MoveToMainCode(ds::DataSet& codes);
// From the current main code: calls fn for the main code, then for every row that
// follows with PROGRESSIVO 1 or more and the same TERAPIA, stopping at the first
// row that differs. The cursor is left on the main code. Returns the rows visited.
int WalkGroup(ds::DataSet& codes, const std::function<void(ds::DataSet& row, bool isMain)>& fn);

// --- derived values ------------------------------------------------------------------

// The columns of a code the derived values read; null columns stay empty.
struct TCodeCosts {
  std::optional<double> prezzo, prezzoTot, prezzoConv, costoLab, costoMat;
  QString convenzione;  // "1": the agreement pays the whole price
  QString tipoPercOp;   // basis of the operator's fee, "0".."4"; anything else is "0"
  int percOp = 0;       // whole percentage
  int tempoTot = 0;     // minutes of the whole group
};
TCodeCosts CodeCosts(const ds::DataSet& code);  // from the current row of a list

// The derived values; empty ones are left null. Amounts in euros rounded to two
// decimals, ties to even.
struct TDerivedValues {
  std::optional<double> TotOrario;     // "Costo Fisso"
  std::optional<double> TotOp;         // "Costo Op."
  std::optional<double> TotCostiVar;   // "Costo Variabile"
  std::optional<double> TotCosti;      // "Costo Totale"
  std::optional<double> MDC;           // "M.d.C."
  std::optional<double> TotMargine;    // "Utile Netto"
  std::optional<double> PercOrario;    // "% Costi Fissi"
  std::optional<double> PercCosti;     // "% Costi Variabili"
  std::optional<double> PercMargine;   // "% Utile"
  std::optional<double> UtileOrario;   // "Utile Orario"
  std::optional<double> PREZZOCONVPAZ; // "Pagato dal paziente"
};
// hourlyCost: IMP_CONTAB.COSTO_ORARIO.
TDerivedValues DerivedValues(const TCodeCosts& code, double hourlyCost);

// Patient share ("Pagato dal paziente"): 0 when CONVENZIONE is "1"; else PREZZO -
// PREZZO_CONV when PREZZO_CONV is not 0; else PREZZO (null counts as 0).
double PatientShare(const QString& convenzione, const std::optional<double>& prezzo,
                    const std::optional<double>& prezzoConv);

// Round to two decimals with ties to even, on the decimal value written (0.125
// gives 0.12, 0.135 gives 0.14).
double RoundHalfEven2(double v);

// The texts of the fee bases, '0' to '4', as offered to the user.
const QStringList& FeeBaseTexts();

}  // namespace chart

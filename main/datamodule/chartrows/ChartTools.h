#pragma once
// The chart tools of the current folder: replacing a treatment across the quote
// ("Sostituisci prestazioni"), the chart rows as a table ("Visione Tabellare"),
// typical folders kept as clinical cases ("Aggiungi a casi clinici", "Importa da
// cartelle tipiche"), every folder of the patient at once ("Mostra Unione
// Cartelle"). The windows are main/registry's, reached through ChartToolWindows();
// the amounts of a replacement are pure functions (ReplacePlan). What the tools read of
// the data module comes through a TChartRowsContext; the data module's callers use the
// overloads on TDMClt, defined beside it (DMCltChartRowsContext.cpp).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "ChartRowsContext.h"
#include "Currency.h"

class TDMClt;
namespace db {
class Database;
}
namespace ds {
class SqlDataSet;
}

namespace chartrows {

// --- replacing a treatment across the quote

// A chart row of the quote as the replacement reads it.
struct TQuoteRow {
  QString terapia, dente;
  bool fatto = false;
  int progressivo = 0;
  Currency prezzo;
};

// A code of the rows not done, and what replaces it.
struct TReplaceCode {
  QString terapia;     // the code
  Currency prezzo;     // "Prezzo di listino": the code's rows, then the new total
  int num = 0;         // rows that head a series
  QString terapiaMod;  // the replacement, at first the code itself
  QString listino;     // the replacement's price list, empty until one is chosen
  bool changes() const { return terapiaMod != terapia || !listino.isEmpty(); }
};

struct TReplaceZone {
  QString terapia, dente;
};

struct TReplacePlan {
  Currency prevFatte, prevDaFare, prevDaFareMod;
  QList<TReplaceCode> codes;  // in the order met
  QList<TReplaceZone> zones;  // head rows not done
  QStringList combo;          // codes of the rows not done, each once, in the order met
  Currency preventivo() const { return prevFatte + prevDaFare; }
  Currency prevMod() const { return prevFatte + prevDaFareMod; }
  bool anyChange() const;
};

// The plan of a quote's rows (ordered by tooth, code, key, series).
TReplacePlan LoadReplacePlan(const QList<TQuoteRow>& rows);
// "Sostituisci": the code chosen in the combo (its current replacement) gets newCode
// of price list listino at headPrice each; false (nothing changed) when no code has
// that replacement. The combo's item takes the new code.
bool ReplaceCode(TReplacePlan& plan, const QString& chosen, const QString& newCode, Currency headPrice,
                 const QString& listino);

// The quote of the current folder ("stato = 0"), read in a transaction of its own.
QList<TQuoteRow> ReadQuoteRows(db::Database& file, int codiceCliente, int numeroCartella);

// Applies the plan to the current folder: per changed code, its rows not done are
// deleted and the new code is added on the same teeth from its price list (skipped
// when the code is not there). A failure puts back the rows of the code being
// replaced, takes away what was added for it, and throws with that said; codes
// finished before stay replaced. Nothing on a read-only folder. Returns the
// number of codes replaced.
int ApplyReplacePlan(TChartRowsContext& dm, const TReplacePlan& plan);
int ApplyReplacePlan(TDMClt& dm, const TReplacePlan& plan);

// --- combined view of every folder

// The select with its second line ("and NUMERO_CARTELLA = ...") emptied or given back.
QString FolderCondition(const QString& select, bool allFolders);
void ActionMostraUnioneExecute(TChartRowsContext& dm);
void ActionMostraUnioneUpdate(TChartRowsContext& dm);
void ActionMostraUnioneExecute(TDMClt& dm);

// --- clinical cases (configuration database)

struct TCaseRow {
  int id = 0;
  QString descrizione;
};
// Stores the chart rows of the current folder as a case named name; 0 for an empty
// name, else the new case's key.
int StoreCase(TChartRowsContext& dm, const QString& name);
int StoreCase(TDMClt& dm, const QString& name);
// Adds the case's rows (series kept) and symbols to the current folder; the rows added.
int ImportCase(TChartRowsContext& dm, int idCaso);
int ImportCase(TDMClt& dm, int idCaso);
// Deletes a case with its rows and symbols, in one transaction.
void DeleteCase(db::Database& config, int idCaso);

// What the case window works on: the data module's case datasets.
struct TCaseDataSets {
  ds::SqlDataSet* IBCaso = nullptr;
  ds::SqlDataSet* IBCasoDet = nullptr;
  ds::SqlDataSet* IBCasoDetImg = nullptr;
  std::function<void(int idCaso)> remove;  // "Elimina" after the confirmation
};

// --- the windows (filled by main/registry)

struct TChartToolWindows {
  std::function<bool(TDMClt&)> SostituisciPrest;        // TClinSostituisciPrestDlg; true after OK
  std::function<bool(TDMClt&, bool editable)> Tabellare;  // TClinTabellareDlg; true after OK
  std::function<int(TCaseDataSets&)> CasoImporta;         // TCasoImportaFrm; the chosen case, 0 on cancel
};
TChartToolWindows& ChartToolWindows();

void BindChartToolCommands(TChartRowsContext& dm);
void BindChartToolCommands(TDMClt& dm);  // over the data module's context, which lives as long as it
void UpdateChartToolCommands(TDMClt& dm);

}  // namespace chartrows

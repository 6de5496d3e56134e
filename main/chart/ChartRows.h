#pragma once
// The vocabulary of the clinical chart shared by the chart windows, the data
// module, the quote, the invoice and the payment code: tooth and zone codes and
// zone lists, the chart row's STATO and FATTO, folder states and clinical modules,
// and the row predicates every caller asks the same way. Pure: no database, no
// data module; the DataSet overloads only read the row's own columns.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

#include "Currency.h"

namespace ds {
class DataSet;
}

namespace chart {

// --- tooth and zone codes -------------------------------------------------------

// The 55 fixed codes in their order: permanent teeth 18..11, 21..28, 48..41,
// 31..38; "GL" (whole mouth), "AS" (upper arch), "AI" (lower arch); deciduous
// 55..51, 61..65, 85..81, 71..75.
const QStringList& FixedZoneCodes();
inline constexpr int MaxZonesOffered = 55;   // places of the zone picker
inline constexpr int MaxZoneListLength = 23; // width of CLINICA.DENTE
inline const QString WholeMouth = QStringLiteral("GL");

// The codes offered: the zone names of the chart graphic loaded in the registered
// chart control, in its order and at most 55 (blank names left out), or the
// fixed list when none is given.
QStringList OfferedZoneCodes(const QStringList& chartZoneNames = QStringList());

// A zone list cut at each blank; every piece that is not among the codes offered
// (empty pieces of doubled blanks included) is ignored. Order kept as typed.
QStringList ParseZoneList(const QString& text, const QStringList& offered);
// The codes offered among codes, joined by single blanks, no trailing blank.
QString WriteZoneList(const QStringList& codes, const QStringList& offered);
// A zone list fits the chart row (at most 23 characters); callers refuse a longer
// one with text 45114.
bool ZoneListFits(const QString& zoneList);

// --- treatment code of a row ----------------------------------------------------

inline constexpr int TherapyCodeLength = 8;  // CLINICA.TERAPIA
QString CutTherapyCode(const QString& code);  // trimmed, at most 8 characters
// The chart row's IDFATT for a code's FTIVA: -10000 ("to invoice with VAT") for
// "1", else null.
QVariant IdFattForFtIva(const QString& ftIva);
inline constexpr int IdFattWithVat = -10000;

// --- STATO (quote state of a row) ----------------------------------------------

enum TStato : int {
  StatoInclusa = 0,              // part of the quote and of the totals (also null)
  StatoEsclusa = 1,              // listed in the quote, not billed; counts in IMP_ESCLUSE
  StatoNonAccettata = 2,         // refused by the patient; cannot be done
  StatoEsclusaNonAccettata = 3,  // both; cannot be done
  StatoEsclusaNonVisibile = 4,   // excluded and not drawn, not on the printed chart
};
// "Inclusa", "Esclusa", "Non accettata", "Esclusa e Non accettata",
// "Esclusa e Non Visibile"; empty for a value outside 0..4 (null is 0).
QString StatoCaption(const std::optional<int>& stato);

// --- FATTO (progress of a row) --------------------------------------------------

inline const QString FattoDaFare = QStringLiteral("0");
inline const QString FattoFatto = QStringLiteral("1");
inline const QString FattoInLavorazione = QStringLiteral("2");
// "Da fare", "Fatta", "In Lavorazione"; an empty or unknown value reads as to do.
QString FattoCaption(const QString& fatto);

// --- folder states (CARTELLE.DISATTIVA) ------------------------------------------

struct TFolderState {
  const char* code;  // "0".."5"
  const char* text;  // "Aperto", ...
  int image;         // picture in the folder grid
};
// "0" "Aperto", "1" "Chiuso" (read-only), "2" "In accettazione", "3" "Non
// accettato", "4" "Stato iniziale", "5" "Accettato Altro Preventivo".
const std::vector<TFolderState>& FolderStates();
QString FolderStateText(const QString& disattiva);  // empty for an unknown code
inline const QString FolderOpen = QStringLiteral("0");
inline const QString FolderClosed = QStringLiteral("1");
bool FolderReadOnly(const QString& disattiva);  // "1": "Ciclo di cure finito"

// --- clinical modules (CARTELLE.MODULO, LISTINODEF.MODULO) ------------------------

enum TModulo : int {
  ModuloNonAssegnato = 0,
  ModuloOdontoiatrico = 1,
  ModuloOrtodontico = 2,
  ModuloGenerale = 4,
  ModuloParodontale = 5,
  ModuloEstetico = 6,
  ModuloMedicinaEstetica = 7,
};
// "Clinica Odontoiatrica", "Cartella Ortodontica", "Clinica generale",
// "Cartella Parodontale", "Cartella Estetica", "Medicina Estetica"; empty for 0
// and unknown values.
QString ModuloCaption(int modulo);
bool ModuloHasZones(int modulo);  // general medicine and aesthetic medicine have none

// --- row predicates ---------------------------------------------------------------

// The columns of a chart row the predicates read; null columns stay empty.
struct TRowMarks {
  std::optional<int> stato;
  QString fatto;
  std::optional<int> idPag;
  std::optional<int> idFatt;
};
TRowMarks RowMarks(const ds::DataSet& row);  // STATO, FATTO, IDPAG, IDFATT of the current row

// Listed in the quote: STATO 0, null or 1 (1 as not to be billed).
bool InQuote(const std::optional<int>& stato);
// Counted in the quote total: STATO 0 or null.
bool QuoteBillable(const std::optional<int>& stato);
// Not invoiced yet: IDFATT null, 0 or -10000.
bool NotInvoiced(const std::optional<int>& idFatt);
// Offered to the invoice: done (any FATTO when allRows), STATO 0 or null, not invoiced.
bool ToInvoice(const TRowMarks& row, bool allRows = false);
bool IsPaid(const std::optional<int>& idPag);         // IDPAG > 0
bool IsInvoiced(const std::optional<int>& idFatt);    // IDFATT > 0
QString PaidMark(const std::optional<int>& idPag);     // "Si" / "No"
QString InvoicedMark(const std::optional<int>& idFatt);
// A -10000 row is listed as its code followed by " da fatturare con Iva".
QString ToInvoiceLabel(const QString& code, const std::optional<int>& idFatt);
bool OnPrintedChart(const std::optional<int>& stato);  // every STATO but 4
bool CanBeDone(const std::optional<int>& stato);       // not STATO 2 or 3

// Calculated fields of a chart dataset (PAG, FAT, PREZZO_PAZ): paid, invoiced,
// and the patient's share PREZZOSC - PREZZO_CONV (nulls count as 0).
Currency PrezzoPaz(Currency prezzoSc, Currency prezzoConv);

}  // namespace chart

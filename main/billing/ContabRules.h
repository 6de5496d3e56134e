#pragma once
// The rules of the accounting folder window that need no window: the summary
// arithmetic (total balance, rounding, agreement-body summary), how rows and
// cells of its grids are drawn, and what a double-click on a grid asks for.
// All amounts are Currency: differences are exact, nothing is rounded.
#include <QColor>
#include <QDate>
#include <QString>
#include <optional>

#include "Currency.h"

namespace contab {

// Windows' default colours of the names the drawing rules use.
namespace colors {
inline const QColor MoneyGreen{0xC0, 0xDC, 0xC0};               // clMoneyGreen
inline const QColor InfoBk{0xFF, 0xFF, 0xE1};                   // clInfoBk
inline const QColor GradientInactiveCaption{0xD7, 0xE4, 0xF2};  // clGradientInactiveCaption
inline const QColor HotLight{0x00, 0x66, 0xCC};                 // clHotLight
inline const QColor MenuHighlight{0x33, 0x99, 0xFF};            // clMenuHighlight
inline const QColor DueBackground{0xD9, 0xEA, 0xF7};            // a due date reached
inline const QColor Gray{0x80, 0x80, 0x80};                     // clGray
inline const QColor Navy{0x00, 0x00, 0x80};                     // clNavy
inline const QColor Red{0xFF, 0x00, 0x00};                      // clRed
inline const QColor Black{0x00, 0x00, 0x00};                    // clBlack
}  // namespace colors

// An amount as the window writes it: "€ 1.234,56", "€ -200,00".
QString CurrencyText(Currency amount);

// --- summary ("Quadro riassuntivo")

// The folder's figures the summary starts from (the folder row and the data
// module's folder summary).
struct TFolderFigures {
  Currency prevTotSconto;   // PREVTOTSCONT
  Currency acconti;         // ACCONTI
  Currency fatturato;       // FATTURATO
  Currency cureFatte;       // CUREFATTE
  Currency deposito;        // DEPOSITO_IMPORTO
  Currency impArrot;        // rounding total of the folder's invoices
  Currency prevConv;        // the quote's agreement-body part
  Currency preventivoSC;    // discounted quote
  Currency fattConv;        // invoiced to agreement bodies
  Currency pagatoConv;      // paid by agreement bodies
  Currency prestFatteConv;  // agreement-body value of the done treatments
};

struct TSummaryView {
  Currency saldoTot;               // PREVTOTSCONT - ACCONTI
  QString labelTot;                // LabelTot
  QString labelArrot;              // TBXLabelArrot: "Arrot. " + amount, empty without rounding
  bool linkEnteVisible = false;    // "Riepilogo Ente/Paziente"
  bool depositoLineVisible = false;  // "Saldo parziale netto deposito"
};
TSummaryView SummaryOf(const TFolderFigures& f);

// The agreement-body summary row (kbmQuadroPaz), in the fields' order.
struct TQuadroPaz {
  Currency FatEnte, FatPaz, PagEnte, PagPaz, FatDaPagEnte, FatDaPagPaz, PrestFatteEnte, PrestFattePaz,
      PrestDafareEnte, PrestDafarePaz, Deposito, SaldoPrestPaz, SaldoPrestEnte;
};
// Nothing when the quote has no agreement-body part (the table is left as it is).
std::optional<TQuadroPaz> QuadroPazOf(const TFolderFigures& f);

// " Saldo parziale" and "Saldo parziale netto deposito" are red above 0.
bool PartialBalanceRed(Currency value);

// --- drawing

enum class TGrid { Pagamenti, Depositi, Fatture, Scadenze, Compensati };
enum class TColumnRole { Other, Importo, Totale, DataSaldo, Numero, TipoFat };

// What a row of a money grid holds, as far as drawing goes.
struct TMoneyRow {
  int tipo = 0;
  QDate data;  // invalid: no date
  QString conto;
  QString pagato;  // PAGATO as stored ("1", "0" or empty)
  QDate dataScad;  // DATASCAD
  QString numero, apice, tipoFat;
  Currency importo, iva, ra, tasse;
};

// How one cell is drawn; unset members leave the grid's default.
struct TCellLook {
  std::optional<QColor> background;
  std::optional<QColor> text;
  bool bold = false;
  bool rightAligned = false;
  std::optional<QString> display;  // the text the cell shows instead of the field's
  bool operator==(const TCellLook&) const = default;
};

// quoteDate: the folder's quote start date (invalid: none); today: the day due
// dates are compared with.
TCellLook CellLook(TGrid grid, TColumnRole role, const TMoneyRow& row, bool selected, const QDate& quoteDate,
                   const QDate& today);

// A row dated before the quote's start date (rows without a date count as before).
bool BeforeQuoteDate(const QDate& rowDate, const QDate& quoteDate);
// IMPORTO + IMPORTOIVA + IMPORTORA + IMPORTO_TASSE.
Currency RowTotal(const TMoneyRow& row);

// Folder grid: background of a row that is neither focused nor selected, by module.
std::optional<QColor> FolderRowBackground(int modulo, bool focusedOrSelected);
// Folder grid: the open-balance mark shows when SALDOPARZIALE is set and not 0.
bool FolderOpenBalance(const std::optional<Currency>& saldoParziale);

// --- double-clicks and message 1186

// The grid numbers of message 1186.
enum TGridCode { GridPagamenti = 0, GridFatture = 1, GridScadenze = 2, GridCompensati = 3, GridDepositi = 4 };
// The data-module command a double-click on a grid runs: the "new" command of
// the kind on an empty grid, the "modify" one otherwise; empty for an unknown grid.
QString DoubleClickCommand(int gridCode, bool gridEmpty);

}  // namespace contab

#pragma once
// Stored quotes: dated snapshots of a folder's quote, without widgets. A snapshot
// is a CONTAB row of TIPO 20 (the data module's IBContabPrev) with its composed
// lines as DETTAGLIOFAT rows of that record. Header and lines are written as one
// unit in IBContabPrev's transaction (lines first, then the header's post, whose
// after-post handler commits); deleting removes the row and its lines as one unit.
// TRegPrevDlg binds it (RegPrevStored.cpp).
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "Currency.h"
#include "InvoiceRules.h"

class TDMClt;

namespace preventivo {

// The header of a snapshot, as CONTAB carries it.
struct TStoredQuote {
  QDate Data;
  Currency Importo;       // discounted total (IMPORTO)
  Currency ImportoTasse;  // list total (IMPORTO_TASSE)
  Currency ScontoPerc;    // discount percentage as an amount (IMPORTOIVA)
  Currency ScontoImp;     // lump-sum discount (IMPORTORA)
  QString Descrizione, Dottore, Intestazione, Numero, ModSconto;
  std::optional<Currency> ImpConv;  // insurer total (DESCRMOV as text); none when unreadable
};

// A stored line as read back.
struct TStoredLine {
  int Progressivo = 0;
  QString Terapia, Descrizione, Convenzione, SIGLACONV, DOTTORE;
  Currency Prezzo, PrezzoConv;
  int Q = 0;
};

// DESCRMOV: the amount with a decimal comma, no thousands separator, no trailing
// zeros ("12,5", "100"). Read with a comma or a dot; anything else is no amount.
QString ImportoConvTesto(Currency value);
std::optional<Currency> LeggiImportoConv(const QString& text);

// Stores a snapshot of the current folder: a new IBContabPrev row (the data
// module's new-record defaults, TIPO 20) and its lines numbered from 1. Header and
// lines become final together; a failure writes nothing and throws. Returns the
// new AUTOID; IBContabPrev stays on the new row.
int MemorizzaPreventivo(TDMClt& dm, const TStoredQuote& header, const QList<fattura::TLine>& lines);

// The current IBContabPrev row as a header.
TStoredQuote PreventivoMemorizzato(TDMClt& dm);
// The lines of the current IBContabPrev row, in PROGRESSIVO order.
QList<TStoredLine> LineeMemorizzate(TDMClt& dm);

// Deletes the current IBContabPrev row and its lines as one unit; a failure
// deletes nothing and throws.
void EliminaPreventivoMemorizzato(TDMClt& dm);

}  // namespace preventivo

#pragma once
// The lines of the invoice variants, without a window: a credit note made from an
// invoice or typed freely, the line of an advance invoice, and the deduction of a
// folder's advance invoices in its balance invoice.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "Currency.h"
#include "InvoiceRules.h"
#include "money/InvoiceSources.h"

namespace fattura {

// The refunded document's number: the number followed directly by its suffix.
QString RiferimentoRimborso(const QString& numero, const QString& apice);

// A credit note made from an invoice.
struct TCreditNote {
  std::optional<Currency> importo, importoRa, importoIva;  // the source's, opposite sign
  QString tsNumRimb;
  QDate tsDataRimb;
  QList<TLine> lines;
};
// Lines without TERAPIA (free text, discounts, deductions) are not copied; with no
// line copied, one line names the refunded invoice with the note's amount (0 when
// the source was not found).
TCreditNote NotaDiCreditoDa(const std::optional<money::TSourceInvoice>& source);

// The line of a credit note typed freely: number, date (either may be missing) and
// amount (always a refund: minus its absolute value; none when 0).
TLine NotaDiCreditoLibera(const QString& numero, const QDate& data, Currency importo);

// The advance amount as the line's counted price: its net part when the heading's
// prices include VAT.
Currency ImportoAcconto(Currency importo, bool scorporoIva, Currency iva);

// The deduction of the advance invoices in a balance invoice, after its treatment
// lines.
struct TDeductionInput {
  QList<money::TAdvanceInvoice> acconti;
  bool noPrezzi = false;         // NOPREZZI "1"
  bool disabilitaAcconti = false;  // "Disabilita acconti" (counts only with noPrezzi)
  Currency totalePrestazioni;    // the treatment lines' counted total
  Currency impArrot;             // the folder's rounding amount
};
// Appends the lines and returns ImpFtAcc (minus the advances' sum). With prices not
// printed and "Disabilita acconti" ticked there are no lines: the first line takes
// the deduction instead.
Currency DetraiAcconti(QList<TLine>& lines, const TDeductionInput& in);

// "Dati fattura": the first SIGLA free in the order A1, B1, ..., Z1, A2, ...
QString PrimaSiglaLibera(const QStringList& usate);

}  // namespace fattura

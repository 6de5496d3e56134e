#pragma once
// The invoice list's and the due-date schedule's money rules without windows or
// databases: the kind condition, invoice numbers, the numbering check, withholding
// taxables, open items, treatments by year and the partial payment of a due date.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "Currency.h"

namespace invoices {

// The state choice of the list ("Tutte" .. "Pro Forma").
enum class State { Tutte = 0, Pagate, NonPagate, InScadenza, ProForma };

// The kind condition and its values: the heading code is bound (:INTEST), never pasted.
struct TInvoiceCondition {
  QString sql;
  QVariantMap params;
};
TInvoiceCondition InvoiceCondition(State state, const QString& headingCode);

// NUMERO read as an integer; 0 when it is not a number.
int InvoiceNumberValue(const QString& numero);
// NUMERO followed by a blank and APICE when the invoice has a suffix.
QString InvoiceNumberText(const QString& numero, const QString& apice);

// One customer row for the numbering check, in the list's order ("NumeroFatt;data").
struct TNumberedInvoice {
  int numeroFatt = 0;  // 0: not numbered (carry-forward, non-numeric): skipped
  QString numero;      // the text shown, with its suffix
  QDate data;
};
// The lines of the check: duplicate(n) for an invoice number met twice with the same
// text, missing(n) for each number skipped. Rows are sorted here on number and date.
QStringList CheckInvoiceNumbering(std::vector<TNumberedInvoice> rows, const std::function<QString(int)>& duplicate,
                                  const std::function<QString(int)>& missing);

// Taxable amounts subject / not subject to withholding of one row.
struct TWithholding {
  Currency ra, nonRa;
};
// agreementRa: -1 no agreement of that name, else the agreement's RA (1 subject).
TWithholding WithholdingTaxables(bool hasAgreement, int agreementRa, Currency importo, Currency importoConv,
                                 Currency invoiceRa, Currency rowRa);

// Open items: which rows "Record finali" keeps (0 all, 1 open only, 2 closed only).
bool KeepOpenItem(int recordMode, Currency residuo);

// Treatments by year: the four sums as shown (negated for a credit note) and their total.
struct TTreatmentsByYear {
  Currency anno[4];
  Currency totale;
};
TTreatmentsByYear TreatmentsByYear(const Currency sums[4], Currency importo);

// VAT of an amount at an integer rate, to the cent (half away from zero).
Currency VatOf(Currency amount, int rate);

// The partial amount of one due date: 0 none; otherwise above 0 and below the due
// date's amount, and not together with "Cancella Scadenza Pagata". Empty when
// acceptable, else the Italian reason.
QString CheckPartialPayment(Currency partial, Currency dueAmount, bool deleteDueDate);

}  // namespace invoices

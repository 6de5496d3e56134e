#pragma once
// The invoice row's own values that saving an invoice decides on: kind, heading,
// number, suffix, date and amounts. The invoice editor reads them from its row into the
// save's draft; the save writes them back before the row is posted, so what is stored
// is what the draft says.
#include <QDate>
#include <QString>
#include <optional>

#include "Currency.h"

namespace ds {
class DataSet;
}

namespace money {

struct TInvoiceRow {
  int Kind = 1;      // TIPO: 1 invoice, 6 pro-forma, -1 provisional
  QString Heading;   // INTESTAZIONE
  QString Number;    // NUMERO; empty: drawn at the save
  QString Suffix;    // APICE
  QDate Date;        // DATA
  // IMPORTO, IMPORTO_TASSE (stamp duty), IMPORTORA, IMPORTOIVA, IMPORTO_ARROT, IMPORTOCONV
  // (the agreement body's share); empty for NULL, which stays NULL.
  std::optional<Currency> Amount, Stamp, Withholding, Vat, Rounding, AgreementShare;
};

// The values of the invoice dataset's current row.
TInvoiceRow ReadInvoiceRow(const ds::DataSet& invoice);
// Writes the values into the row being edited, touching only the columns whose value
// differs (the row's column handlers see no change the draft did not make). Columns the
// dataset lacks are left out.
void WriteInvoiceRow(ds::DataSet& invoice, const TInvoiceRow& values);

}  // namespace money

/*
 * Moves an invoice's values between a dataset's current row and a plain struct, in both
 * directions. Reading and writing go through the same column helpers and one shared table of
 * amounts, so the two directions cover the same columns. Each write is preceded by a comparison
 * with what the row holds.
 */
#include "InvoiceRow.h"

#include "DMCltMoney.h"

namespace money {
namespace {

using AmountMember = std::optional<Currency> TInvoiceRow::*;
struct AmountColumn {
  const char* column;
  AmountMember member;
};
constexpr AmountColumn Amounts[] = {
    {"IMPORTO", &TInvoiceRow::Amount},         {"IMPORTO_TASSE", &TInvoiceRow::Stamp},
    {"IMPORTORA", &TInvoiceRow::Withholding},  {"IMPORTOIVA", &TInvoiceRow::Vat},
    {"IMPORTO_ARROT", &TInvoiceRow::Rounding}, {"IMPORTOCONV", &TInvoiceRow::AgreementShare},
};

// Null when the dataset has no such column; callers test for it.
ds::Field* field(const ds::DataSet& d, const char* column) { return d.findField(QString::fromLatin1(column)); }

QString text(const ds::DataSet& d, const char* column) {
  const ds::Field* f = field(d, column);
  return f ? f->asString() : QString();
}

void setText(ds::DataSet& d, const char* column, const QString& v) {
  ds::Field* f = field(d, column);
  if (!f || f->asString() == v) return;
  // An empty value is stored as NULL, not as an empty string.
  if (v.isEmpty())
    f->clear();
  else
    f->setAsString(v);
}

}  // namespace

TInvoiceRow ReadInvoiceRow(const ds::DataSet& invoice) {
  TInvoiceRow r;
  // With TIPO absent or NULL, Kind keeps its default of 1.
  if (const ds::Field* f = field(invoice, "TIPO"); f && !f->isNull()) r.Kind = f->asInteger();
  r.Heading = text(invoice, "INTESTAZIONE");
  r.Number = text(invoice, "NUMERO");
  r.Suffix = text(invoice, "APICE");
  r.Date = DateOf(&invoice);
  for (const AmountColumn& a : Amounts)
    if (const ds::Field* f = field(invoice, a.column); f && !f->isNull()) r.*a.member = f->asCurrency();
  return r;
}

void WriteInvoiceRow(ds::DataSet& invoice, const TInvoiceRow& values) {
  if (ds::Field* f = field(invoice, "TIPO"); f && (f->isNull() || f->asInteger() != values.Kind))
    f->setAsInteger(values.Kind);
  setText(invoice, "INTESTAZIONE", values.Heading);
  setText(invoice, "NUMERO", values.Number);
  setText(invoice, "APICE", values.Suffix);
  if (DateOf(&invoice) != values.Date) SetDate(invoice, "DATA", values.Date);
  for (const AmountColumn& a : Amounts) {
    ds::Field* f = field(invoice, a.column);
    const std::optional<Currency>& v = values.*a.member;
    // Skipped when both sides are empty or both hold the same amount. NULL and zero differ: a
    // draft of 0 over NULL is written, and an empty draft over 0 clears the column.
    if (!f || (f->isNull() ? !v : v && f->asCurrency() == *v)) continue;
    if (v)
      f->setAsCurrency(*v);
    else
      f->clear();
  }
}

}  // namespace money

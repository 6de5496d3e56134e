/*
 * Works out the figures and checks behind the invoice list and the due-date schedule from values
 * passed in, keeping nothing between calls. InvoiceCondition returns SQL text together with the
 * values to bind, and the two must be used together. The remaining functions calculate on rows
 * already read: numbering gaps, withholding shares, open items, yearly sums, VAT and partial
 * payments.
 */
#include "InvoiceListRules.h"

#include <algorithm>

namespace invoices {

TInvoiceCondition InvoiceCondition(State state, const QString& headingCode) {
  TInvoiceCondition c;
  switch (state) {
    case State::Tutte: c.sql = QStringLiteral("Contab.Tipo in (1,7)"); break;
    case State::Pagate: c.sql = QStringLiteral("Contab.Tipo in (1,7) and Contab.Pagato = 1"); break;
    case State::NonPagate: c.sql = QStringLiteral("Contab.Tipo in (1,7) and Contab.Pagato = 0"); break;
    case State::InScadenza: c.sql = QStringLiteral("Contab.Tipo in (1,7) and Contab.InScadenza = 1"); break;
    case State::ProForma: c.sql = QStringLiteral("Contab.Tipo in (6,7)"); break;
  }
  if (!headingCode.isEmpty()) {
    c.sql += QStringLiteral(" and Contab.Intestazione = :INTEST");
    c.params.insert(QStringLiteral("INTEST"), headingCode);
  }
  return c;
}

// Text such as "12/A" or a number too large for int gives 0, the value that CheckInvoiceNumbering
// skips.
int InvoiceNumberValue(const QString& numero) {
  bool ok = false;
  const int n = numero.trimmed().toInt(&ok);
  return ok ? n : 0;
}

QString InvoiceNumberText(const QString& numero, const QString& apice) {
  const QString a = apice.trimmed();
  return a.isEmpty() ? numero.trimmed() : numero.trimmed() + QLatin1Char(' ') + a;
}

// Takes the rows by value because it sorts them. Numbers 1, 2, 2, 5, with the same text on both
// 2s, give duplicate(2), missing(3) and missing(4); nothing is reported before the first number.
QStringList CheckInvoiceNumbering(std::vector<TNumberedInvoice> rows, const std::function<QString(int)>& duplicate,
                                  const std::function<QString(int)>& missing) {
  std::stable_sort(rows.begin(), rows.end(), [](const TNumberedInvoice& a, const TNumberedInvoice& b) {
    return a.numeroFatt != b.numeroFatt ? a.numeroFatt < b.numeroFatt : a.data < b.data;
  });
  QStringList out;
  int prev = 0;
  QString remembered;
  for (const TNumberedInvoice& r : rows) {
    const int n = r.numeroFatt;
    // Skipped before prev is touched, so unnumbered rows neither open nor close a gap.
    if (n == 0) continue;
    if (prev != 0) {
      // The text is compared as well, so "12" and "12 A" pass as two invoices with one number.
      if (n == prev && r.numero == remembered) out << duplicate(n);
      for (int m = prev + 1; m < n; ++m) out << missing(m);
    }
    remembered = r.numero;
    prev = n;
  }
  return out;
}

// ra and nonRa add up to importo in every branch.
TWithholding WithholdingTaxables(bool hasAgreement, int agreementRa, Currency importo, Currency importoConv,
                                 Currency invoiceRa, Currency rowRa) {
  TWithholding w;
  if (hasAgreement) {
    if (agreementRa == 1) {
      // Only the agreement's share is subject: importo 100 with importoConv 60 gives ra 60 and
      // nonRa 40.
      w.ra = importoConv;
      w.nonRa = importo - importoConv;
    } else if (agreementRa >= 0) {
      w.nonRa = importo;
    } else if (!invoiceRa.isZero()) {
      w.ra = importo;
    } else {
      w.nonRa = importo;
    }
  } else if (!rowRa.isZero()) {
    // Without an agreement the row's own RA decides, and invoiceRa is not looked at.
    w.ra = importo;
  } else {
    w.nonRa = importo;
  }
  return w;
}

bool KeepOpenItem(int recordMode, Currency residuo) {
  if (recordMode == 1) return !residuo.isZero();
  if (recordMode == 2) return residuo.isZero();
  return true;
}

// sums is really a pointer, so the caller must supply four values.
TTreatmentsByYear TreatmentsByYear(const Currency sums[4], Currency importo) {
  TTreatmentsByYear t;
  const bool credit = importo <= Currency();
  for (int i = 0; i < 4; ++i) {
    t.anno[i] = credit ? -sums[i] : sums[i];
    t.totale += t.anno[i];
  }
  return t;
}

// 0.25 at 22 is 0.055 and gives 0.06.
Currency VatOf(Currency amount, int rate) { return amount.mulDiv(rate, 100).roundedCents(); }

QString CheckPartialPayment(Currency partial, Currency dueAmount, bool deleteDueDate) {
  // Tested first, so that a full payment, which has no partial amount, may still delete its due
  // date.
  if (partial.isZero()) return {};
  if (deleteDueDate)
    return QStringLiteral("Un importo parziale non può essere pagato con \"Cancella Scadenza Pagata\": la scadenza resta "
                          "aperta per il residuo");
  // The whole amount is refused too: for 100 due, 99.99 passes and 100 does not.
  if (partial < Currency() || partial >= dueAmount)
    return QStringLiteral("L'importo parziale deve essere maggiore di zero e minore dell'importo della scadenza");
  return {};
}

}  // namespace invoices

/*
 * Builds invoice lines in memory for credit notes, for credit notes typed by hand and for the
 * deduction of advances from a balance invoice, and picks the first free code for a heading.
 * Amounts and sources come in as values and the finished lines go back to the caller, so no
 * dataset is read or written here. Refunds and deductions are the source amounts with the sign
 * turned. The lines built with an amount carry Manual 1 and the same figure in PrInternal.
 */
#include "InvoiceVariants.h"

#include <QSet>


namespace fattura {

namespace {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// An absent amount stays absent instead of becoming zero. A source that is already negative comes
// back positive.
std::optional<Currency> negated(const std::optional<Currency>& v) {
  if (!v) return std::nullopt;
  return Currency() - *v;
}

}  // namespace

QString RiferimentoRimborso(const QString& numero, const QString& apice) { return numero.trimmed() + apice.trimmed(); }

TCreditNote NotaDiCreditoDa(const std::optional<money::TSourceInvoice>& source) {
  TCreditNote n;
  if (source) {
    n.importo = negated(source->Importo);
    n.importoRa = negated(source->ImportoRa);
    n.importoIva = negated(source->ImportoIva);
    n.tsNumRimb = RiferimentoRimborso(source->Numero, source->Apice);
    n.tsDataRimb = source->Data;
    for (const money::TStoredLine& s : source->Lines) {
      if (s.Terapia.isEmpty()) continue;
      TLine l;
      l.Descrizione = s.Descrizione;
      l.Terapia = s.Terapia;
      // A source line without a price keeps none, while PrInternal becomes zero.
      if (s.Prezzo) l.Prezzo = Currency() - *s.Prezzo;
      l.PrInternal = l.Prezzo.value_or(Currency());
      l.Q = s.Q;
      l.Convenzione = s.Convenzione;
      l.DOTTORE = s.Dottore;
      l.SIGLACONV = s.SiglaConv;
      l.IDTer = s.IdTer;
      l.STUDISETT = s.StudiSett;
      l.CONTO = s.Conto;
      if (s.PrezzoConv) l.prezzo_conv = Currency() - *s.PrezzoConv;
      l.Manual = 1;  // a user line: its counted amount is its price
      n.lines << l;
    }
  }
  if (n.lines.isEmpty()) {
    TLine l;
    l.Descrizione = QStringLiteral("Nota di credito per fattura ");
    if (!n.tsNumRimb.isEmpty()) l.Descrizione += n.tsNumRimb + QStringLiteral(" del ") + dateText(n.tsDataRimb);
    l.Prezzo = n.importo.value_or(Currency());
    l.PrInternal = *l.Prezzo;
    l.Q = 1;
    l.Manual = 1;
    n.lines << l;
  }
  return n;
}

TLine NotaDiCreditoLibera(const QString& numero, const QDate& data, Currency importo) {
  TLine l;
  l.Descrizione = QStringLiteral("Nota di credito per fattura ");
  if (!numero.trimmed().isEmpty()) l.Descrizione += numero.trimmed();
  if (data.isValid()) l.Descrizione += QStringLiteral(" del ") + dateText(data);
  if (!importo.isZero()) {
    // Either sign gives a refund: 50 and -50 both become -50.
    const Currency refund = importo < Currency() ? importo : Currency() - importo;
    l.Prezzo = refund;
    l.PrInternal = refund;
  }
  l.Q = 1;
  l.Manual = 1;
  return l;
}

Currency ImportoAcconto(Currency importo, bool scorporoIva, Currency iva) {
  return scorporoIva ? ScorporaIva(importo, iva).net : importo;
}

Currency DetraiAcconti(QList<TLine>& lines, const TDeductionInput& in) {
  Currency impFtAcc;
  // Both flags are needed: with noPrezzi alone the deduction lines are still appended.
  const bool noLines = in.noPrezzi && in.disabilitaAcconti;
  if (!noLines && !in.acconti.isEmpty()) {
    TLine empty;
    empty.Manual = 1;
    lines << empty;
    TLine total;
    total.Descrizione = QStringLiteral("Totale prestazioni ") + in.totalePrestazioni.toString(2, true);
    lines << total;
    if (!in.impArrot.isZero()) {
      TLine arrot;
      arrot.Descrizione = QStringLiteral("Sconto per arrotondamenti");
      arrot.Prezzo = in.impArrot;
      arrot.PrInternal = in.impArrot;
      arrot.Manual = 1;
      lines << arrot;
    }
  }
  for (const money::TAdvanceInvoice& a : in.acconti) {
    if (!noLines) {
      TLine l;
      l.Descrizione = QStringLiteral("Ns Fat. d'acconto n. %1 del %2").arg(a.Numero, dateText(a.Data));
      l.Prezzo = Currency() - a.Importo;
      l.PrInternal = *l.Prezzo;
      l.STUDISETT = a.StudiSett;
      l.CONTO = a.Conto;
      l.Manual = 1;
      lines << l;
    }
    // Summed whether or not lines are written: advances of 100 and 50 return -150.
    impFtAcc = impFtAcc - a.Importo;
  }
  // The first line's own price stays as it is: counted at 400 with advances of 150, it now counts
  // 250. With an empty list the deduction is found in the return value alone.
  if (noLines && !lines.isEmpty()) lines.first().PrInternal = lines.first().PrInternal + impFtAcc;
  return impFtAcc;
}

QString PrimaSiglaLibera(const QStringList& usate) {
  QSet<QString> used;
  // Trimmed and in upper case, so " a1" also takes A1.
  for (const QString& s : usate) used.insert(s.trimmed().toUpper());
  for (int n = 1;; ++n)
    for (char c = 'A'; c <= 'Z'; ++c) {
      const QString s = QChar::fromLatin1(c) + QString::number(n);
      if (!used.contains(s)) return s;
    }
}

}  // namespace fattura

/*
 * Builds invoice lines from treatment rows and computes the invoice's totals, with operator
 * shares, insurer shares, discount, VAT, withholding and stamp duty. CreaLinee filters the rows,
 * lets ApplicaQuotaOperatore adjust their prices, groups them according to the text mode and
 * finally adds the discount line and takes VAT out of inclusive prices. CalcolaTotali then works
 * on those lines and may change them, since the stamp can be absorbed into one. Its importoArrot
 * must be passed back on the next call so that the stamp is returned first. Amounts are Currency
 * values in ten-thousandths, and percentages are rounded to the cent.
 */
#include "InvoiceRules.h"

#include <algorithm>

namespace fattura {

namespace {

// Cents of num / den, halves away from zero, as a Currency.
Currency centsOf(__int128 num, __int128 den) {
  // The sign is moved to the numerator and rounding works on the magnitude: 250 / 100 gives 3
  // cents and -250 / 100 gives -3. The denominator must not be zero.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const bool neg = num < 0;
  const __int128 a = neg ? -num : num;
  __int128 q = a / den;
  if ((a % den) * 2 >= den) ++q;
  return Currency::fromRaw(qint64(neg ? -q : q) * 100);
}

bool isLetter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

Currency share(const TListRow& row) {
  // The insurer share of a treatment: its own agreement price, or the whole
  // discounted price when the treatment is covered by the agreement.
  return row.Convenzione == QLatin1String("1") ? row.PrezzoSC : row.IMP_CONV;
}

int lineOf(const QList<TLine>& lines, auto pred) {
  for (int i = 0; i < lines.size(); ++i)
    if (pred(lines[i])) return i;
  return -1;
}

// The pointer refers into the caller's list and holds only while that list is unchanged.
const TListRow* rowOf(const QList<TListRow>& list, int idTer) {
  for (const TListRow& r : list)
    if (r.IDTer == idTer) return &r;
  return nullptr;
}

// PrInternal carries the amount in every case; Prezzo stays unset when prices are not printed.
void addAmount(TLine& l, Currency m, bool printed) {
  l.PrInternal += m;
  if (printed) l.Prezzo = l.Prezzo.value_or(Currency()) + m;
}

// Leaves the amounts to the caller. Manual 0 marks a line standing for one treatment, which is
// what mode 3 looks for when it attaches rows.
TLine lineFrom(const TListRow& row, bool toothInText) {
  TLine l;
  l.Terapia = row.Terapia;
  l.Descrizione = toothInText ? DescrizioneSuZona(row.Descrizione, row.Dente) : row.Descrizione;
  l.IDTer = row.IDTer;
  l.Q = 1;
  l.Manual = 0;
  l.Convenzione = row.Convenzione;
  l.Progressivo = row.Progressivo;
  l.DOTTORE = row.Dottore;
  l.SIGLACONV = row.SIGLACONV;
  l.STUDISETT = row.STUDISETT;
  l.CONTO = row.CONTO;
  return l;
}

// A line that groups treatments (by code or by type), with its first amount.
TLine groupLine(const TListRow& row, const QString& code, const QString& text, Currency m, bool printed, Currency sh) {
  // IDTer is not set, as the line stands for several treatments; the quantity is left to the
  // caller.
  TLine l;
  l.Terapia = code;
  l.Descrizione = text;
  l.Manual = 1;
  l.STUDISETT = row.STUDISETT;
  l.CONTO = row.CONTO;
  l.PrInternal = m;
  if (printed) l.Prezzo = m;
  l.prezzo_conv = sh;
  return l;
}

}  // namespace

QString DescrizioneSuZona(const QString& descrizione, const QString& zona) {
  // A zone starting with a capital letter is not added to the text: "36" gives "... su 36", while
  // "A" leaves the description alone.
  const bool tooth = !zona.isEmpty() && !isLetter(zona.at(0));
  return tooth ? QStringLiteral("%1 su %2").arg(descrizione, zona) : descrizione;
}

// For 22% of 200.00: 2000000 * 220000 / 1e8 = 4400 cents, that is 44.00.
Currency PercentOf(Currency value, Currency percent) {
  // value.raw × percent.raw is in 1e-8 units; / 100 for the per cent, to cents (1e-2): / 1e8.
  return centsOf(__int128(value.raw()) * percent.raw(), __int128(100) * Currency::Scale * Currency::Scale / 100);
}

// The net returned is gross minus VAT, not the rounded net0, so the two parts add up to the gross.
// For 0.03 at 22%, net0 is 0.02 and its VAT rounds to 0.00, so the net is 0.03. The work is done
// on the magnitude and the sign restored on the VAT.
TScorporo ScorporaIva(Currency gross, Currency vatRate) {
  const qint64 a = gross.raw() < 0 ? -gross.raw() : gross.raw();
  // |x| × 100 / (100 + V) in cents, both in ten-thousandths: a × 1e4 / (1e6 + V).
  const Currency net0 = centsOf(__int128(a) * Currency::Scale, __int128(100) * Currency::Scale + vatRate.raw());
  Currency vat = PercentOf(net0, vatRate);
  if (gross.raw() < 0) vat = -vat;
  return {gross - vat, vat};
}

QString FilterRefusedText() {
  return QStringLiteral("Modalità di composizione del testo non compatibile con gli importi richiesti");
}

Currency SommaImportoOperatore(const TListRow& row, const QString& modSconto) {
  // With "2" a zero discounted price counts as zero; otherwise zero means that the list price
  // applies.
  if (modSconto == QLatin1String("2")) return row.PrezzoSC;
  return row.PrezzoSC.isZero() ? row.Prezzo : row.PrezzoSC;
}

// Changes P and D in place and adds to the matching heading. The result false means that the row
// counts for the heading but must give no line.
bool ApplicaQuotaOperatore(const TListRow& row, Currency& P, Currency& D, int suddivisiPerc, Currency opPerc,
                           QList<THeadingOp>& headings, bool& apriMulti) {
  if (suddivisiPerc == 3) {
    P = PercentOf(P, opPerc);
    D = PercentOf(D, opPerc);
    return true;
  }
  if (suddivisiPerc != 1 && suddivisiPerc != 4) return true;
  auto h = std::find_if(headings.begin(), headings.end(), [&](const THeadingOp& x) { return x.OP == row.Dottore; });
  // A row whose operator has no heading keeps its full prices.
  if (row.Dottore.isEmpty() || h == headings.end()) return true;
  apriMulti = true;
  if (suddivisiPerc == 4) {
    h->Importo += D;
    return true;
  }
  if (h->APPLPERCOP == QLatin1String("1")) {
    h->Importo += D;
    return false;
  }
  // With P 100, D 80 and 30%, the heading gains 24 and the row goes on with P 70 and D 56. The
  // share is taken from D before D is reduced.
  const Currency shareD = PercentOf(D, h->percentuale);
  h->Importo += shareD;
  P = P - PercentOf(P, h->percentuale);
  D = D - shareD;
  return true;
}

TVatPrint VatPrintTexts(const QString& conIva, Currency rate, const QString& exemption, Currency vat) {
  const QString c = conIva.trimmed();
  if (c.isEmpty() || c == QLatin1String("0")) {
    const QString row = exemption.trimmed().isEmpty() ? QStringLiteral("Esente") : exemption.trimmed();
    return {row, QStringLiteral("Operazione esente IVA ai sensi dell'art. 10, n. 18, D.P.R. 633/1972 (%1)").arg(row)};
  }
  // A whole rate is printed without decimals, another one with two.
  const QString pct = rate.toString(rate.raw() % Currency::Scale == 0 ? 0 : 2) + QLatin1Char('%');
  if (c == QLatin1String("1")) return {pct, QStringLiteral("IVA %1 € %2").arg(pct, vat.toString(2, true))};
  return {pct + QStringLiteral(" incl."), QStringLiteral("di cui IVA %1 € %2").arg(pct, vat.toString(2, true))};
}

Currency GiaPagato(const QList<TListRow>& rows, const QString& modSconto) {
  Currency paid;
  for (const TListRow& r : rows)
    if (r.Fatturare == 1 && r.IdPag > 0) paid += SommaImportoOperatore(r, modSconto);
  return paid;
}

bool TuttoPagato(const QList<TListRow>& rows) {
  // Without a row to invoice the answer is false, so an empty list does not count as paid.
  bool any = false;
  for (const TListRow& r : rows) {
    if (r.Fatturare != 1) continue;
    if (r.IdPag <= 0) return false;
    any = true;
  }
  return any;
}

// Takes payments in list order until the amount is covered. For 100 with payments of 60, 50 and
// 30, the first two are linked and the rest goes 40, -10, then 0; the second is linked whole
// although it exceeds what was left.
TUsoInConto UsaPagamentiInConto(Currency daPagare, const QList<TPagamentoInConto>& inConto) {
  TUsoInConto out;
  out.Resto = daPagare;
  for (const TPagamentoInConto& p : inConto) {
    if (out.Resto <= Currency()) break;
    if (p.Importo <= Currency()) continue;
    out.Collegati << p.AutoId;
    out.Resto -= p.Importo;
    // Keeps the latest date, so the payments need not be sorted by date.
    if (p.Data.isValid() && (!out.UltimaData.isValid() || p.Data > out.UltimaData)) out.UltimaData = p.Data;
  }
  if (out.Resto < Currency()) out.Resto = Currency();
  return out;
}

bool ProponiPagamento(Currency importo, Currency giaPagato, Currency inConto, bool tuttoPagato) {
  if (tuttoPagato) return false;
  const Currency covered = giaPagato + inConto;
  // No payment is proposed when a positive amount is fully covered; a zero or negative amount is
  // still proposed unless everything is paid.
  return !(covered > Currency() && importo > Currency() && importo <= covered);
}

// 2 keeps the rows with an insurer share, 1 keeps those without, and another value keeps all of
// them.
int FatturareForFilter(const TListRow& row, int prestConv) {
  const bool insured = row.Convenzione == QLatin1String("1") || !row.IMP_CONV.isZero();
  if (prestConv == 2) return insured ? 1 : 0;
  if (prestConv == 1) return (!row.Convenzione.isEmpty() && row.Convenzione != QLatin1String("0")) || !row.IMP_CONV.isZero() ? 0 : 1;
  return 1;
}

TLineResult CreaLinee(const QList<TListRow>& list, QList<THeadingOp> headings, const TLineSettings& s) {
  TLineResult out;
  int filter = s.amountFilter;
  // Only modes 0 and 3 can split prices by insurer share; for the others the filter is dropped and
  // the caller is told through filterRefused.
  if (filter != 0 && s.tipoTesto != 0 && s.tipoTesto != 3) {
    out.filterRefused = true;
    filter = 0;
  }
  // The headings are a copy, reset here so that sums from an earlier run are not counted twice.
  for (THeadingOp& h : headings) h.Importo = Currency();
  if (s.tipoFat == QLatin1String("A")) {  // the advance line is typed by hand
    out.headings = headings;
    return out;
  }
  const bool printed = !s.noPrezzi;
  const bool discountedLines = s.noSconto == QLatin1String("1");
  // In this case D is set to P further down, so g and q stay equal and no discount line arises,
  // unless the matured treatments reach the discounted total.
  const bool pAtList = s.tipoFat == QLatin1String("P") && s.modSconto == QLatin1String("1") &&
                       s.noSconto == QLatin1String("0");
  Currency g, q, r;
  QList<TLine>& lines = out.lines;

  for (const TListRow& row : list) {
    if ((s.suddivisiPerc == 3 || s.suddivisiPerc == 4) && row.Dottore != s.opIntest) continue;
    if (row.Prezzo.isZero() && !s.prestNulle) continue;
    if (row.Fatturare == 0) continue;
    if (!row.Dottore.isEmpty()) {
      // Added before the quota and the filter, so the operator's sum holds the full amount even of
      // a row that gives no line later.
      const Currency op = SommaImportoOperatore(row, s.modSconto);
      if (!op.isZero()) out.opImporti[row.Dottore] += op;
    }
    Currency P = row.Prezzo, D = row.PrezzoSC;
    // Has to run before the row can be dropped, because it also feeds the headings.
    const bool kept = ApplicaQuotaOperatore(row, P, D, s.suddivisiPerc, s.opPerc, headings, out.apriMulti);

    if (s.tipoTesto == 0 || s.tipoTesto == 3) {
      if (!kept) continue;
      Currency sh = share(row);
      if (pAtList) D = P;
      // Filter 1 bills the insurer share, filter 2 what remains. With P 100, D 80 and a share of
      // 30, they give 30 and 30, or 70 and 50. The share is then zeroed, or PrezzoPaz would
      // subtract it from the price again.
      if (filter == 1) {
        P = D = sh;
        sh = Currency();
      } else if (filter == 2) {
        P = P - sh;
        D = D - sh;
        sh = Currency();
      }
      if (filter != 0 && D.isZero()) continue;
      r += sh;
      const Currency m = discountedLines ? D : P;
      g += P;
      q += D;
      // Mode 3: an attached row adds to the line of its main treatment.
      const int key = s.tipoTesto == 3 ? (row.Progressivo != 0 ? row.Progressivo : row.IDTer) : -1;
      // In mode 0 the key is -1, so nothing is looked up and each row gets its own line.
      int at = key > 0 ? lineOf(lines, [&](const TLine& l) { return l.IDTer == key && l.Manual == 0; }) : -1;
      // The attached row came before its main treatment, or the main one is not invoiced. A line
      // with the main treatment's text is opened at zero; if the main row comes later, it finds
      // this line by IDTer and adds to it.
      if (at < 0 && s.tipoTesto == 3 && row.Progressivo != 0) {
        if (const TListRow* main = rowOf(list, row.Progressivo)) {
          TLine l = lineFrom(*main, true);
          if (printed) l.Prezzo = Currency();
          lines << l;
          at = int(lines.size()) - 1;
        }
      }
      if (at >= 0) {
        TLine& l = lines[at];
        l.prezzo_conv = sh;
        l.PrInternal += m;
        if (printed && !row.Prezzo.isZero()) l.Prezzo = l.Prezzo.value_or(Currency()) + m;
        continue;
      }
      TLine l = lineFrom(row, true);
      if (printed) l.Prezzo = m;
      l.PrInternal = m;
      l.prezzo_conv = sh;
      lines << l;
      continue;
    }
    if (!kept) continue;
    const Currency m = discountedLines ? D : P;
    g += P;
    q += D;
    // The insurer share of grouped lines grows by the treatment's share.
    Currency sh;
    // A covered treatment is charged whole to the insurer, at the price its line carries, so the
    // share follows the choice between P and D.
    if (row.Convenzione == QLatin1String("1")) sh = m;
    else if (!row.IMP_CONV.isZero()) sh = row.IMP_CONV;

    if (s.tipoTesto == 1) {
      if (row.Progressivo != 0) {
        const TListRow* main = rowOf(list, row.Progressivo);
        // The main treatment's line is opened at zero with quantity 1 and its own group number, so
        // the main row does not raise the quantity when it arrives.
        if (main && lineOf(lines, [&](const TLine& l) { return l.Terapia == main->Terapia; }) < 0) {
          TLine l;
          l.Terapia = main->Terapia;
          l.Descrizione = main->Descrizione;
          l.Q = 1;
          l.Manual = 1;
          l.Progressivo = main->IDTer;
          l.STUDISETT = main->STUDISETT;
          l.CONTO = main->CONTO;
          if (printed) l.Prezzo = Currency();
          lines << l;
        }
      }
      const int at = lineOf(lines, [&](const TLine& l) { return l.Terapia == row.Terapia; });
      if (at >= 0) {
        TLine& l = lines[at];
        addAmount(l, m, printed);
        // Rows of one group (a main treatment and those attached to it) count once.
        const int group = row.Progressivo != 0 ? row.Progressivo : row.IDTer;
        // Only the last group is remembered, so the count relies on rows of one group and code
        // following each other. With groups 7, 7 and 9 the quantity goes 1, 1, 2.
        if (l.Progressivo != group) l.Q = l.Q.value_or(0) + 1;
        l.Progressivo = group;
        l.prezzo_conv += sh;
      } else {
        TLine l = groupLine(row, row.Terapia, row.Descrizione, m, printed, sh);
        l.Q = 1;
        l.Progressivo = row.Progressivo != 0 ? row.Progressivo : row.IDTer;
        lines << l;
      }
      r += sh;
    } else if (s.tipoTesto == 2) {
      // In this mode Terapia holds the type, which serves as the grouping key.
      const int at = lineOf(lines, [&](const TLine& l) { return l.Terapia == row.Tipo; });
      if (at >= 0) {
        addAmount(lines[at], m, printed);
        lines[at].prezzo_conv += sh;
      } else {
        lines << groupLine(row, row.Tipo,
                           s.typeDescr.contains(row.Tipo) ? QStringLiteral("Prestazioni di ") + s.typeDescr.value(row.Tipo)
                                                          : QString(),
                           m, printed, sh);
      }
      r += sh;
    }
  }
  // Mode 3: a line that kept no amount (all its rows dropped) goes.
  if (s.tipoTesto == 3)
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const TLine& l) { return l.PrInternal.isZero(); }),
                lines.end());

  if (s.tipoTesto == 4) {
    // The loop made no lines in this mode, only the sums. With noSconto "0" the list total is
    // used, as the discount line below brings it down to q.
    const Currency amount = s.noSconto == QLatin1String("0") ? g : q;
    if (!amount.isZero()) {
      TLine l;
      l.Descrizione = s.descrFt.isEmpty() ? QStringLiteral("Ciclo di cure odontoiatrico") : s.descrFt;
      l.PrInternal = amount;
      if (printed) l.Prezzo = amount;
      l.Q = 1;
      l.Manual = 1;
      lines << l;
    }
  }

  // The discount line closes the gap between list and discounted prices.
  if (pAtList && s.cureMaturate == s.importoScontato) q = s.importoScontato;
  // With list prices of 100 and discounted ones of 80, the line is -20 and the lines add up to 80.
  if (q != g && s.noSconto == QLatin1String("0")) {
    TLine d;
    d.Descrizione = s.discountText;
    d.Prezzo = q - g;
    d.PrInternal = q - g;
    d.Manual = 1;
    // The discount takes its sector and account from the largest line that has one; on a tie the
    // first wins. These pointers refer into lines, so they must be read before the append below.
    const TLine* topSt = nullptr;
    const TLine* topConto = nullptr;
    for (const TLine& l : lines) {
      if (s.studiSett && !l.STUDISETT.isEmpty() && (!topSt || l.PrInternal > topSt->PrInternal)) topSt = &l;
      if (s.suddConti && !l.CONTO.isEmpty() && (!topConto || l.PrInternal > topConto->PrInternal)) topConto = &l;
    }
    if (topSt) d.STUDISETT = topSt->STUDISETT;
    if (topConto && !topConto->PrInternal.isZero()) d.CONTO = topConto->CONTO;
    lines << d;
  }

  // VAT-inclusive prices: every line carries its net; the nets together are the
  // net of the whole gross, so that net plus VAT gives the gross back exactly.
  if (s.scorporoIva) {
    // For three lines of 10.00 at 22%, each net is 8.20, together 24.60, but the net of 30.00 is
    // 24.59. The missing -0.01 goes to the first line with an amount, which becomes 8.19.
    Currency gross;
    for (const TLine& l : lines) gross += l.PrInternal;
    // Within a euro of the folder's partial balance the invoice bills that balance.
    if (s.saldoParziale) {
      const Currency d = *s.saldoParziale - gross;
      if (d > Currency::fromInt(-1) && d < Currency::fromInt(1)) gross = *s.saldoParziale;
    }
    Currency nets;
    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
      TLine& l = lines[i];
      if (l.PrInternal.isZero()) continue;
      if (first < 0) first = i;
      l.PrInternal = ScorporaIva(l.PrInternal, s.iva).net;
      // An unset or zero printed price stays as it is.
      if (l.Prezzo && !l.Prezzo->isZero()) l.Prezzo = l.PrInternal;
      nets += l.PrInternal;
    }
    const Currency delta = ScorporaIva(gross, s.iva).net - nets;
    if (first >= 0 && !delta.isZero()) {
      TLine& l = lines[first];
      l.PrInternal += delta;
      if (l.Prezzo && !l.Prezzo->isZero()) l.Prezzo = l.PrInternal;
    }
    // lordo stays unset when no line has an amount; CalcolaTotali then takes VAT as a percentage.
    if (first >= 0) out.lordo = gross;
  }
  out.r = r;
  out.headings = headings;
  return out;
}

// importoArrot is negative, as CalcolaTotali stores -B, so subtracting it raises the line: 98 with
// -2 becomes 100. The line is found by the same test as when absorbing, so the order of the lines
// must not change in between.
void RestituisciBollo(QList<TLine>& lines, Currency importoArrot) {
  if (importoArrot.isZero()) return;
  for (TLine& l : lines) {
    if (l.PrInternal.isZero()) continue;
    if (l.Prezzo && !l.Prezzo->isZero()) l.Prezzo = *l.Prezzo - importoArrot;
    l.PrInternal -= importoArrot;
    return;
  }
}

// Changes the lines when a stamp is returned or absorbed. The order of the steps matters:
// withholding and VAT switch off stamp flags that are read further down.
TTotals CalcolaTotali(const TTotalsInput& in, QList<TLine>& lines) {
  TTotals t;
  t.applicaBollo = in.applicaBollo;
  t.scontaBollo = in.scontaBollo;
  t.conIva = in.conIva;
  // A stamp absorbed before goes back to its line first: the threshold and a new
  // absorption are judged on the treatments' own amounts.
  RestituisciBollo(lines, in.importoArrot);
  Currency S, C;
  for (const TLine& l : lines) {
    S += l.PrInternal;
    C += l.prezzo_conv;
  }
  // 1. insurer share
  t.importoConv = in.prezzoConvManuale ? in.importoConv : C;
  // 2. taxable amount
  t.importo = S;
  const Currency absS = S < Currency() ? -S : S;
  // 3. withholding: on the taxable amount alone, negative on an invoice
  if (in.conRa) {
    // 20% on 1000 gives -200, and +200 when the taxable amount is negative. The stamp may still be
    // charged beside it, but no longer absorbed.
    const Currency ra = PercentOf(absS, in.ra);
    t.importoRa = S < Currency() ? ra : -ra;
    t.raSet = true;
    t.scontaBollo = false;
  }
  // 4. VAT, never beside the stamp
  if (in.conIva == QLatin1String("1") || in.conIva == QLatin1String("2")) {
    // Gross minus the nets, not a percentage, so that the total comes back to the exact gross:
    // 30.00 - 24.59 = 5.41.
    if (in.conIva == QLatin1String("2") && in.lordo) {
      t.importoIva = *in.lordo - S;
    } else {
      const Currency vat = PercentOf(absS, in.iva);
      t.importoIva = S < Currency() ? -vat : vat;
    }
    t.ivaSet = true;
    t.applicaBollo = false;
    t.scontaBollo = false;
  } else {
    t.conIva = QStringLiteral("0");
  }
  // 5. stamp duty: above the threshold, always positive
  if (t.applicaBollo && absS > in.impMinBollo) {
    t.importoTasse = in.bollo;
    t.tasseSet = true;
  }
  // 6. total
  t.totale = S + t.importoTasse + t.importoRa + t.importoIva;
  // 7. the stamp absorbed into the first line
  const Currency B = t.importoTasse;
  // With a line of 100 and a stamp of 2, the total goes from 102 back to 100, the line and the
  // taxable amount become 98, and importoArrot is -2 for the next call to undo.
  if (t.scontaBollo && t.importoRa.isZero() && t.importoIva.isZero() && t.totale > Currency() && !lines.isEmpty() &&
      B > Currency()) {
    for (TLine& l : lines) {
      if (l.PrInternal.isZero()) continue;
      if (l.Prezzo && !l.Prezzo->isZero()) l.Prezzo = *l.Prezzo - B;
      l.PrInternal -= B;
      break;
    }
    t.totale = t.totale - B;
    Currency sum;
    for (const TLine& l : lines) sum += l.PrInternal;
    t.importo = sum;
    t.importoArrot = -B;
  }
  return t;
}

// The patient's part is the printed price less the insurer share; an unset price counts as zero,
// and a zero result is shown blank.
QString PrezzoPaz(const TLine& line) {
  const Currency v = line.Prezzo.value_or(Currency()) - line.prezzo_conv;
  return v.isZero() ? QString() : v.toString(2, true);
}

}  // namespace fattura

/*
 * Works out the accounting folder's balances and decides how its grid cells look, as plain
 * functions that depend only on their arguments. SummaryOf and QuadroPazOf turn one set of folder
 * figures into the totals, the second only when the quote has an agreement-body part. CellLook is
 * the entry for drawing: it settles once whether the row precedes the quote, then hands over to
 * the function for that grid. Within those functions later assignments overwrite earlier ones, so
 * the order of the steps is the order of precedence between colours.
 */
#include "ContabRules.h"

namespace contab {

QString CurrencyText(Currency amount) { return QStringLiteral("€ ") + amount.toString(2, true); }

TSummaryView SummaryOf(const TFolderFigures& f) {
  TSummaryView v;
  v.saldoTot = f.prevTotSconto - f.acconti;
  v.labelTot = CurrencyText(v.saldoTot);
  if (!f.impArrot.isZero()) v.labelArrot = QStringLiteral("Arrot. ") + CurrencyText(f.impArrot);
  v.linkEnteVisible = !f.prevConv.isZero();
  v.depositoLineVisible = !f.deposito.isZero();
  return v;
}

std::optional<TQuadroPaz> QuadroPazOf(const TFolderFigures& f) {
  // No agreement-body part means no split to show, which the caller must tell apart from a row of
  // zeros.
  if (f.prevConv.isZero()) return std::nullopt;
  TQuadroPaz q;
  q.FatEnte = f.fattConv;
  // The patient's share is what remains of the whole after the agreement body's share, here and in
  // the lines below, so the two parts add up exactly.
  q.FatPaz = f.fatturato - f.fattConv;
  q.PagEnte = f.pagatoConv;
  q.PagPaz = f.acconti - f.pagatoConv;
  q.FatDaPagEnte = q.FatEnte - q.PagEnte;
  q.FatDaPagPaz = q.FatPaz - q.PagPaz;
  q.PrestFatteEnte = f.prestFatteConv;
  q.PrestFattePaz = f.cureFatte - f.prestFatteConv;
  q.PrestDafareEnte = f.prevConv - q.PrestFatteEnte;
  // With a discounted quote of 1000, 400 of it for the body, and 500 done, 300 of it for the body:
  // the patient has 200 done and 1000 - 400 - 200 = 400 to do, the body 100.
  q.PrestDafarePaz = f.preventivoSC - f.prevConv - q.PrestFattePaz;
  q.Deposito = f.deposito;
  // Done 200, paid 150 and deposit 80 give -30: a negative balance means the patient is ahead of
  // the work done.
  q.SaldoPrestPaz = q.PrestFattePaz - q.PagPaz - q.Deposito;
  q.SaldoPrestEnte = q.PrestFatteEnte - q.PagEnte;
  return q;
}

bool PartialBalanceRed(Currency value) { return value > Currency(); }

bool BeforeQuoteDate(const QDate& rowDate, const QDate& quoteDate) {
  // Without a valid quote date no row counts as before. A row dated on the quote date itself isn't
  // before it either.
  return quoteDate.isValid() && (!rowDate.isValid() || rowDate < quoteDate);
}

Currency RowTotal(const TMoneyRow& row) { return row.importo + row.iva + row.ra + row.tasse; }

namespace {

// Anything but exactly "1" is unpaid, an empty value included.
bool isPaid(const QString& pagato) { return pagato == QLatin1String("1"); }

// The amount cells of every money grid: the value written by the window, right-aligned.
void amountCell(TCellLook& look, Currency value, bool beforeQuote) {
  look.display = CurrencyText(value);
  look.rightAligned = true;
  // Callers run this last, so grey replaces a text colour they set earlier, even on a selected
  // row.
  if (beforeQuote) look.text = colors::Gray;
}

void paymentLook(TCellLook& look, TColumnRole role, const TMoneyRow& row, bool selected, bool beforeQuote) {
  // the kinds' styles first; the row's own drawing paints over them
  if (row.tipo == 101) look.background = colors::MoneyGreen;
  else if (row.tipo == 102) look.background = colors::InfoBk;
  const bool ente = row.conto == QLatin1String("REnte");
  if (ente) {
    // Replaces the green or yellow given by tipo just above.
    look.background = colors::GradientInactiveCaption;
    if (selected) look.text = colors::Black;
  } else if (row.conto.isEmpty() && beforeQuote) {
    look.text = colors::Gray;
  }
  if (role == TColumnRole::Importo) amountCell(look, row.importo, beforeQuote);
  else if (role == TColumnRole::Totale) amountCell(look, RowTotal(row), beforeQuote);
}

void invoiceLook(TCellLook& look, TColumnRole role, const TMoneyRow& row, bool selected, bool beforeQuote) {
  const bool credit = row.importo < Currency();
  if (credit) {
    look.background = colors::GradientInactiveCaption;
    if (selected) look.text = colors::Black;
  }
  if (!selected) {
    // An empty PAGATO gets no mark; only a filled value other than "1" turns bold navy.
    if (!row.pagato.isEmpty() && !isPaid(row.pagato)) {
      look.bold = true;
      look.text = colors::Navy;
    }
    // Grey covers the navy but leaves the bold; tipo 6 comes after it and so stays red even before
    // the quote date.
    if (beforeQuote) look.text = colors::Gray;
    if (row.tipo == 6) {
      look.bold = true;
      look.text = colors::Red;
    }
  }
  switch (role) {
    case TColumnRole::DataSaldo:
      // Applies to selected rows too, and the red replaces the background of a negative amount.
      if (row.tipo == 1 && row.data.isValid() && row.data.year() > 2015 && !row.dataScad.isValid())
        look.background = colors::Red;
      break;
    case TColumnRole::Numero:
      look.display = row.apice.isEmpty() ? row.numero : row.numero + QLatin1Char(' ') + row.apice;
      break;
    case TColumnRole::TipoFat:
      if (row.tipo == 6) look.display = QStringLiteral("Avviso");
      break;
    case TColumnRole::Importo:
      amountCell(look, row.importo, beforeQuote);
      if (credit) look.bold = true;
      break;
    case TColumnRole::Totale: amountCell(look, RowTotal(row), beforeQuote); break;
    case TColumnRole::Other: break;
  }
}

void dueDateLook(TCellLook& look, TColumnRole role, const TMoneyRow& row, bool selected, bool beforeQuote,
                 const QDate& today) {
  if (!selected && !isPaid(row.pagato) && row.data.isValid()) {
    look.bold = true;
    // A date equal to today already counts as reached; from tomorrow on only the text colour
    // changes. Undated and paid rows get neither.
    if (row.data <= today) {
      look.text = colors::HotLight;
      look.background = colors::DueBackground;
    } else {
      look.text = colors::MenuHighlight;
    }
  }
  if (role == TColumnRole::Importo) amountCell(look, row.importo, beforeQuote);
  else if (role == TColumnRole::Totale) amountCell(look, RowTotal(row), beforeQuote);
}

}  // namespace

TCellLook CellLook(TGrid grid, TColumnRole role, const TMoneyRow& row, bool selected, const QDate& quoteDate,
                   const QDate& today) {
  TCellLook look;
  const bool beforeQuote = BeforeQuoteDate(row.data, quoteDate);
  switch (grid) {
    case TGrid::Pagamenti:
    case TGrid::Depositi: paymentLook(look, role, row, selected, beforeQuote); break;
    case TGrid::Compensati:
      // This grid takes only the row colour: amounts keep the grid's own text, and rows before the
      // quote aren't greyed.
      if (row.tipo == 101) look.background = colors::MoneyGreen;
      else if (row.tipo == 102) look.background = colors::InfoBk;
      break;
    case TGrid::Fatture: invoiceLook(look, role, row, selected, beforeQuote); break;
    case TGrid::Scadenze: dueDateLook(look, role, row, selected, beforeQuote, today); break;
  }
  return look;
}

std::optional<QColor> FolderRowBackground(int modulo, bool focusedOrSelected) {
  if (focusedOrSelected) return std::nullopt;
  if (modulo == 2) return colors::InfoBk;      // the chart's orthodontic style
  if (modulo == 5) return colors::MoneyGreen;  // the periodontal style
  return std::nullopt;
}

bool FolderOpenBalance(const std::optional<Currency>& saldoParziale) {
  // An unset balance and a zero one both count as closed; a negative one counts as open.
  return saldoParziale && !saldoParziale->isZero();
}

QString DoubleClickCommand(int gridCode, bool gridEmpty) {
  const char* pair[2] = {nullptr, nullptr};  // new, modify
  switch (gridCode) {
    case GridPagamenti: pair[0] = "ActionPagNew", pair[1] = "ActionPagMod"; break;
    case GridFatture: pair[0] = "ActionFatNew", pair[1] = "ActionFatMod"; break;
    case GridScadenze: pair[0] = "ActionScadNew", pair[1] = "ActionScadMod"; break;
    case GridDepositi: pair[0] = "ActionDepNew", pair[1] = "ActionDepMod"; break;
    // GridCompensati falls here too, so a double-click on that grid asks for no command.
    default: return {};
  }
  return QString::fromLatin1(gridEmpty ? pair[0] : pair[1]);
}

}  // namespace contab

#pragma once
// The price summary of the current folder (the data module's `ps`) and the
// rounding of money to cents and of prices to steps. All money is Currency:
// sums are exact; products and quotients go through Currency::mulDiv (one
// rounding to the ten-thousandth, ties to even); cents round half away from
// zero on both sides of zero.
//
// The summary itself reads no database: the data module gives it the practice's
// default discount mode and the instalment balance as callbacks, so its
// arithmetic is tested on plain values.
#include <QDateTime>
#include <QString>
#include <functional>

#include "Currency.h"

namespace ds {
class DataSet;
}
namespace json {
class Object;
}

// An amount to cents, half away from zero (2.345 gives 2.35, -2.345 gives -2.35).
Currency RoundCents(Currency x);
// A price up to steps: type 1 step 1, type 2 step 5, type 3 step 10, type 4 step
// 50; 12.30 with step 5 gives 15, an amount already on a step (15.00) stays; other
// types give x unchanged.
Currency ArrotondaPrezzo(int type, Currency x);

class TPrezziStruct {
public:
  Currency Preventivo;      // quote at list prices (PREVENTIVO)
  Currency PreventivoSC;    // quote at discounted prices (PREVTOTSCONT)
  Currency ScontoImporto;   // fixed discount of the quote
  Currency CureFatteSC;     // done treatments at discounted prices (CUREMATURATE)
  Currency CureFattenosc;   // done treatments at list prices (CUREFATTE)
  Currency impArrot;        // roundings of the folder's invoices
  Currency prestfatteconv;  // convention value of the done treatments
  Currency fattconv;        // convention amount invoiced
  Currency pagatoconv;      // paid by the convention body
  Currency PrevConv;        // convention quote (PREVCONV)
  Currency PrevConvSC;      // discounted convention quote (PREVCONVSCONT)
  int Sconto = 0;           // percentage discount of the quote
  int ScontoConv = 0;
  QString Clin_Scad = QStringLiteral("0");  // "1": the balance follows the instalment plan
  int ModCalcCureFatte = 0;                 // 0, 1 or 2: how the matured amount is computed
  QDateTime datainit;                       // quote date; invalid = none
  int lastViewId = 0;                       // highest VIEWID of the folder's chart rows

  // The practice's default MOD_SCONTO; unset or failing: 0.
  std::function<int()> DefaultModSconto;
  // The balance of SALDO_DA_SCADENZE for the current folder; its failure propagates.
  std::function<Currency()> SaldoScadenze;
  // Called after SetPrezziCartella (the main window's price bar follows).
  std::function<void()> Changed;

  void Clear();
  // Loads every field stored on the folder row (the current row of cart).
  void SetPrezziCartella(ds::DataSet& cart);
  Currency PrezzoFinale() const;
  Currency PrezzoFinaleConv() const { return PrevConv; }
  // One amount with the quote's discount spread over it (quote and invoice windows).
  Currency ScontaSingoloImporto(Currency imp) const;
  // One amount with the percentage discount only (the chart row's discounted
  // price); oldImp is not used.
  Currency ScontaSingoloImporto2(Currency imp, Currency oldImp = Currency()) const;
  Currency SaldoDaScadenze() const;
  Currency CureMaturate() const;
  // Dates before the quote date (or none) are left out of every total.
  bool BeforeQuoteDate(const QDate& date) const { return datainit.isValid() && (!date.isValid() || date < datainit.date()); }
  json::Object ToJson() const;

private:
  Currency prezzoFinale(Currency preventivoSC) const;
};

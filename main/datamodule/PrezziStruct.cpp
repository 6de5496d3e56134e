// The folder's price summary and the money roundings.
#include "PrezziStruct.h"

#include "DataSet.h"
#include "Json.h"

Currency RoundCents(Currency x) { return x.roundedCents(); }

Currency ArrotondaPrezzo(int type, Currency x) {
  qint64 step = 0;
  switch (type) {
    case 1: step = 1; break;
    case 2: step = 5; break;
    case 3: step = 10; break;
    case 4: step = 50; break;
    default: return x;
  }
  // Up to the next whole step; an amount already on a step stays as it is.
  const qint64 unit = step * Currency::Scale;
  // Raw values count ten-thousandths: 12.30 with step 5 is 123000 / 50000, so q is 2 with a
  // remainder, is raised to 3 and gives 15.
  qint64 q = x.raw() / unit;
  // The division cuts toward zero, which is already upward for a negative amount: -12.30 with step
  // 5 gives -10. Only positive amounts need the extra step.
  if (x.raw() % unit != 0 && x.raw() > 0) ++q;
  return Currency::fromRaw(q * unit);
}

namespace {

Currency columnMoney(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f ? f->asCurrency() : Currency();
}

int integer(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  if (!f || f->isNull()) return 0;
  bool ok = false;
  // The value is parsed as text, so a fraction such as "12.5" is no whole number and counts as 0.
  const int v = f->asString().trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

// Puts the values back to an empty folder's but keeps the three callbacks. Changed is not called
// here, so a display that follows it does not hear of the reset.
void TPrezziStruct::Clear() {
  Preventivo = PreventivoSC = ScontoImporto = CureFatteSC = CureFattenosc = impArrot = prestfatteconv = fattconv =
      pagatoconv = PrevConv = PrevConvSC = Currency();
  Sconto = ScontoConv = 0;
  datainit = QDateTime();
  lastViewId = 0;
  Clin_Scad = QStringLiteral("0");
  ModCalcCureFatte = 0;
  if (DefaultModSconto) {
    try {
      ModCalcCureFatte = DefaultModSconto();
    } catch (...) {
      ModCalcCureFatte = 0;  // the settings could not be read: the plain mode
    }
  }
}

// impArrot, the convention amounts done, invoiced and paid, and lastViewId are not read from the
// row; they keep their earlier values until Clear or other code sets them.
void TPrezziStruct::SetPrezziCartella(ds::DataSet& cart) {
  // With a closed dataset the previous values stay and Changed is not called.
  if (!cart.active()) return;
  Preventivo = columnMoney(cart, "PREVENTIVO");
  PreventivoSC = columnMoney(cart, "PREVTOTSCONT");
  ScontoImporto = columnMoney(cart, "SCONTOIMPORTO");
  CureFatteSC = columnMoney(cart, "CUREMATURATE");
  CureFattenosc = columnMoney(cart, "CUREFATTE");
  PrevConv = columnMoney(cart, "PREVCONV");
  PrevConvSC = columnMoney(cart, "PREVCONVSCONT");
  Sconto = integer(cart, "SCONTO");
  ScontoConv = integer(cart, "SCONTOCONV");
  ds::Field* scad = cart.findField(QStringLiteral("CLIN_SCAD"));
  Clin_Scad = scad ? scad->asString().trimmed() : QString();
  ModCalcCureFatte = integer(cart, "MOD_SCONTO");
  ds::Field* date = cart.findField(QStringLiteral("DATA_PREVENTIVO"));
  datainit = date && !date->isNull() ? date->asDateTime() : QDateTime();
  // Comes last so that the listener finds all the fields of the new folder in place.
  if (Changed) Changed();
}

Currency TPrezziStruct::prezzoFinale(Currency preventivoSC) const {
  // A stored discounted total takes precedence over the calculation. Without one, a quote of 1000
  // with 10 percent and a fixed 50 off gives 900 - 50 = 850.
  if (!preventivoSC.isZero()) return preventivoSC;
  if (Preventivo.isZero()) return Currency();
  // P - P * Sconto / 100 - ScontoImporto in one rounding (the fixed discount is a
  // whole number of ten-thousandths, so subtracting it after the rounding is exact).
  return RoundCents(Preventivo.mulDiv(100 - Sconto, 100) - ScontoImporto);
}

Currency TPrezziStruct::PrezzoFinale() const { return prezzoFinale(PreventivoSC); }

Currency TPrezziStruct::ScontaSingoloImporto(Currency imp) const {
  if (imp.isZero()) return Currency();
  if (ModCalcCureFatte == 2) return imp;
  if (Sconto == 0 && ScontoImporto.isZero()) return imp;
  // Keeps the division below from having a zero divisor.
  if (Preventivo.isZero()) return imp;
  // The amount takes its share of the final price: 200 out of a quote of 1000 that ends at 850
  // gives 200 * 850 / 1000 = 170.
  return RoundCents(imp.mulDiv(PrezzoFinale(), Preventivo));
}

// With a percentage of 0 the amount is only rounded to cents, even if a fixed discount exists.
// With a percentage, the fixed discount is spread in too.
Currency TPrezziStruct::ScontaSingoloImporto2(Currency imp, Currency) const {
  if (Sconto == 0 && ScontoImporto.isZero()) return imp;
  if (ModCalcCureFatte == 2) return imp;
  if (Preventivo.isZero()) return imp;
  // The final price from the list total and both discounts, whatever the stored discounted total.
  const Currency x = Sconto != 0 ? prezzoFinale(Currency()).mulDiv(imp, Preventivo) : imp;
  return RoundCents(x);
}

// Without the callback the balance is zero.
Currency TPrezziStruct::SaldoDaScadenze() const { return SaldoScadenze ? SaldoScadenze() : Currency(); }

Currency TPrezziStruct::CureMaturate() const {
  // Tested before the quote, so a folder on an instalment plan has its balance even when the quote
  // is zero.
  if (Clin_Scad == QLatin1String("1")) return SaldoDaScadenze();
  if (Preventivo.isZero()) return Currency();
  switch (ModCalcCureFatte) {
    case 0:
    case 2: return CureFatteSC;
    // Done treatments count at list price up to the discounted quote: with a quote of 850, 300
    // done gives 300 and 900 done gives 850.
    case 1: return qMin(PreventivoSC, CureFattenosc);
    default: return Currency();
  }
}

json::Object TPrezziStruct::ToJson() const {
  json::Object o = json::Object::New();
  auto m = [&o](const char* key, Currency c) { o.set(QString::fromLatin1(key), c.toDouble()); };
  m("Preventivo", Preventivo);
  m("PreventivoSC", PreventivoSC);
  m("ScontoImporto", ScontoImporto);
  m("CureFatteSC", CureFatteSC);
  m("CureFattenosc", CureFattenosc);
  m("impArrot", impArrot);
  m("prestfatteconv", prestfatteconv);
  m("fattconv", fattconv);
  m("pagatoconv", pagatoconv);
  m("PrevConv", PrevConv);
  m("PrevConvSC", PrevConvSC);
  o.set(QStringLiteral("Sconto"), Sconto);
  o.set(QStringLiteral("ScontoConv"), ScontoConv);
  o.set(QStringLiteral("Clin_Scad"), Clin_Scad);
  o.set(QStringLiteral("ModCalcCureFatte"), ModCalcCureFatte);
  // An invalid date is written as an empty text, so the key is present either way.
  o.set(QStringLiteral("datainit"), datainit.isValid() ? datainit.toString(Qt::ISODate) : QString());
  o.set(QStringLiteral("lastViewId"), lastViewId);
  return o;
}

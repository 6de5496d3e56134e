#pragma once
// Rules of the stock summaries that do not need a window: the shares of the
// sector-study summary and the computed value of the unload breakdowns.
#include <vector>

#include "Currency.h"

namespace stock {

// Each amount's share of their total in whole percent, the nearest integer with
// halves to the even one (100, 100, 200 give 25, 25, 50; 1 and 7 give 12 and
// 88). The shares need not add up to 100. A total of 0 or less gives 0 shares.
std::vector<int> QuotePercentuali(const std::vector<Currency>& amounts);

// The value of an unload breakdown row: quantity x average price as a currency
// amount (four decimals, rounded to the nearest).
Currency ValoreScarico(double quantita, Currency prezzoMedio);

}  // namespace stock

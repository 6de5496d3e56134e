/*
 * Computes whole-percent shares in integer arithmetic and unload values through double.
 */
#include "QuoteRiepiloghi.h"

#include <cmath>

namespace stock {

std::vector<int> QuotePercentuali(const std::vector<Currency>& amounts) {
  qint64 total = 0;
  for (const Currency& a : amounts) total += a.raw();
  std::vector<int> shares(amounts.size(), 0);
  if (total <= 0) return shares;
  for (size_t i = 0; i < amounts.size(); ++i) {
    // Exact: amount * 100 / total in integers, ties to the even quotient.
    const __int128 num = __int128(amounts[i].raw()) * 100;
    __int128 q = num / total;
    __int128 r = num % total;
    // Division truncates toward zero, so a negative amount needs its remainder made positive: for
    // -1 of 8, -12 rest -4 becomes -13 rest 4, a tie that goes to the even -12.
    if (r < 0) {
      r += total;
      --q;
    }
    if (2 * r > total || (2 * r == total && (q % 2 != 0))) ++q;
    shares[i] = int(q);
  }
  return shares;
}

Currency ValoreScarico(double quantita, Currency prezzoMedio) { return Currency::fromDouble(quantita * prezzoMedio.toDouble()); }

}  // namespace stock

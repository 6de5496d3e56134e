/*
 * Keeps the fixed list of expense types, built once on the first call and handed out by reference,
 * and finds a value's position in it.
 */
#include "TipiSpesaTS.h"

const std::vector<TTipoSpesaTS>& TipiSpesaTS() {
  static const std::vector<TTipoSpesaTS> list = {
      {"AS", "AS Spese sanitarie"},
      {"TK", "TK Ticket"},
      {"FC", "FC Farmaco"},
      {"FV", "FV Farmaco per uso veterinario"},
      {"AD", "AD Dispositivo medico"},
      {"AA", "AA Altre Spese"},
      {"SR", "SR Prestazioni spec. ambulat."},
      {"CT", "CT Cure Termali"},
      {"PI", "PI Protesica e integrativi"},
      {"IC", "IC Intervento di chirurgia estetica"},
  };
  return list;
}

int TipoSpesaTSIndex(const QString& value) {
  const auto& l = TipiSpesaTS();
  int fallback = 0;
  for (int i = 0; i < int(l.size()); ++i) {
    if (l[i].value == value) return i;
    // Notes the default's place on the way: "SR" stands at 6, so "TK" gives 1, and "XX" gives 6.
    if (l[i].value == QLatin1String(kTipoSpesaTSDefault)) fallback = i;
  }
  return fallback;
}

#pragma once
// The expense types of the health-expense transmission (value and text), in the
// order the lists show them; the default is "SR". One list for the tax-card account
// dialog and the invoice editor's health-expense page.
#include <QString>
#include <vector>

struct TTipoSpesaTS {
  QString value;  // "AS", "TK" ...
  QString text;   // "AS Spese sanitarie" ...
};

const std::vector<TTipoSpesaTS>& TipiSpesaTS();
inline constexpr const char* kTipoSpesaTSDefault = "SR";
// Position of a value in TipiSpesaTS(); that of the default for an empty or unknown one.
int TipoSpesaTSIndex(const QString& value);

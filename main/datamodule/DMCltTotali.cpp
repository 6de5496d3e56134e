// Folder totals, money helpers and their dataset handlers.
#include "DMClt.h"

#include "LogFile.h"

void TDMClt::WireTotali() {}

void TDMClt::RicalcoloTotali() {
  // Not built yet: recomputing nothing must not look like a recomputation.
  WriteLogLine(QStringLiteral("RicalcoloTotali: servizio non ancora disponibile"), QStringLiteral("messaggi"));
}

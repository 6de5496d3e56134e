// Catalogue exchange files come from other practices and hand edits: the
// whole-data reader and the row decoder must refuse what they cannot take with
// an Italian message and never crash, hang or throw anything else.
#include <QCoreApplication>
#include <QDomDocument>
#include <cstddef>
#include <cstdint>

#include "EsteticaFarmaci.h"
#include "FuzzApplication.h"
#include "LmError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("farmaci_fuzz");
  const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
  static const estetica::TColonneTotali colonne = estetica::ColonneStandard();
  try {
    (void)estetica::LeggiEsportazioneTotale(xml, colonne);
  } catch (const lm::Error&) {
  }
  QDomDocument doc;
  if (doc.setContent(xml)) {
    try {
      (void)estetica::LeggiRecord(doc.documentElement(), colonne.farmaci, QStringLiteral("FARM_PREF"));
    } catch (const lm::Error&) {
    }
  }
  return 0;
}

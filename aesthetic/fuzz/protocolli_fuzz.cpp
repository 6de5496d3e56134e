// Single-list files and protocol files come from other practices and hand edits:
// their readers must refuse what they cannot take with an Italian message and
// never crash, hang or throw anything else.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

#include "EsteticaImporta.h"
#include "EsteticaProtocolli.h"
#include "FuzzApplication.h"
#include "LmError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("protocolli_fuzz");
  const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
  static const estetica::TColonneTotali colonne = estetica::ColonneStandard();
  try {
    (void)estetica::LeggiListaFarmaci(xml, colonne.farmaci);
  } catch (const lm::Error&) {
  }
  for (bool lista : {false, true}) {
    try {
      (void)estetica::LeggiProtocolli(xml, lista, colonne);
    } catch (const lm::Error&) {
    }
  }
  return 0;
}

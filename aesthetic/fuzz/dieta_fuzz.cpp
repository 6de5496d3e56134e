// Diet documents come back from the database and from exchanged files: loading
// one on a blank week either fills it or refuses with an Italian message, never
// crashes, and a week that loaded writes back to a document that loads and
// writes again to the same text.
#include <QApplication>
#include <QTableWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EsteticaDietaGriglia.h"
#include "FuzzApplication.h"
#include "LmError.h"

// The grid needs an application with fonts: Qt's font database keeps what it
// loaded until the process ends, which the leak check would report at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Gui\nleak:libfreetype\nleak:libharfbuzz\nleak:libfontconfig\nleak:libglib\n";
}

namespace {
// The document as a blank week loads it; false when it is refused.
bool carica(const QString& testo, QString& scritto) {
  QTableWidget grid;
  estetica::InizializzaGrigliaDieta(&grid);
  estetica::TAsgLoader l;
  l.asg = &grid;
  try {
    l.CaricaDieta(testo);
  } catch (const lm::Error&) {
    return false;
  }
  scritto = l.SalvaDieta();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QApplication>("dieta_fuzz");
  if (size > 8192) return 0;  // a week of meals is far smaller; big inputs only slow the search
  const QString testo = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  QString primo, secondo, terzo;
  if (!carica(testo, primo)) return 0;
  if (!carica(primo, secondo) || !carica(secondo, terzo)) std::abort();
  if (terzo != secondo) std::abort();
  return 0;
}

// Food catalogues and single-list files come from other practices and hand
// edits: each reader takes a text or refuses it (the list file with an Italian
// message), never crashes, and what the catalogue reader took writes back to a
// document that reads and writes again to the same text.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EsteticaAlimenti.h"
#include "FuzzApplication.h"
#include "LmError.h"
#include "MemDataSet.h"

namespace {
struct Catalogo {
  ds::MemDataSet t;
  QList<estetica::TVoceLista> categorie = estetica::CategorieAlimentiPredefinite(), liste;
  Catalogo() {
    estetica::DefinisciTabellaAlimenti(t);
    t.open();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("alimenti_fuzz");
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  Catalogo a;
  try {
    (void)estetica::LeggiListaAlimenti(text, a.t);
  } catch (const lm::Error&) {
  }
  if (!estetica::LeggiAlimenti(text, a.t, a.categorie, a.liste)) return 0;
  const QString first = estetica::ScriviAlimenti(a.t, a.categorie, a.liste);
  Catalogo b;
  if (!estetica::LeggiAlimenti(first, b.t, b.categorie, b.liste)) std::abort();
  Catalogo c;
  const QString second = estetica::ScriviAlimenti(b.t, b.categorie, b.liste);
  if (!estetica::LeggiAlimenti(second, c.t, c.categorie, c.liste)) std::abort();
  if (estetica::ScriviAlimenti(c.t, c.categorie, c.liste) != second) std::abort();
  return 0;
}

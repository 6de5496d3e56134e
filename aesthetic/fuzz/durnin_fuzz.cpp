// Skin-fold tables files come from other practices and hand edits: the reader
// must take them or refuse them, and a calculation on what was read must give a
// value or an Italian message, never crash.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

#include "EsteticaPliche.h"
#include "FuzzApplication.h"
#include "LmError.h"
#include "MemDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("durnin_fuzz");
  const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
  static ds::MemDataSet m, f, n;
  static const bool defined = [] {
    estetica::DefinisciTabellaDurnin(m, false);
    estetica::DefinisciTabellaDurnin(f, false);
    estetica::DefinisciTabellaDurnin(n, true);
    return true;
  }();
  (void)defined;
  const estetica::TTabelleDurnin t{&m, &f, &n};
  (void)estetica::DocumentoDurnin(xml);
  if (!estetica::LeggiTabelleDurnin(xml, t)) return 0;
  for (const char* sesso : {"M", "F"}) {
    try {
      (void)estetica::CalcolaDurnin(42, QStringLiteral("45"), QString::fromLatin1(sesso), t);
    } catch (const lm::Error&) {
    }
  }
  (void)estetica::ScriviTabelleDurnin(t);
  return 0;
}

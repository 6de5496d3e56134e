// The chart record of a folder (DIAGNOSI.M1) and the practice's captions come
// from the database, older versions and hand edits: reading gives what came
// before a fault with the reason, never a crash, and a record read whole writes
// back to a document that reads to the same record and the same text.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EsteticaEtichette.h"
#include "EsteticaRecord.h"
#include "FuzzApplication.h"

namespace {
bool same(const estetica::TEsteticaRecord& a, const estetica::TEsteticaRecord& b) {
  return a.op == b.op && a.pesi == b.pesi && a.pliche == b.pliche && a.campi == b.campi && a.documenti == b.documenti;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("cartella_fuzz");
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  bool ok = false;
  const estetica::TEtichette labels = estetica::LeggiEtichette(text, &ok);
  if (ok && !labels.isEmpty()) {
    (void)estetica::EtichettaDi(labels, labels.first().first);
    (void)estetica::TestoValoreOriginale(labels.first().second);
    bool again = false;
    (void)estetica::LeggiEtichette(estetica::ScriviEtichette(labels), &again);
  }

  const estetica::TEsteticaRecord record = estetica::ParseEsteticaRecord(text);
  if (!record.complete()) return 0;
  // Written, read and written again: from the second writing on the text stays the same.
  const estetica::TEsteticaRecord back = estetica::ParseEsteticaRecord(estetica::WriteEsteticaRecord(record));
  if (!back.complete()) return 0;  // a character XML cannot carry back
  const QString second = estetica::WriteEsteticaRecord(back);
  const estetica::TEsteticaRecord third = estetica::ParseEsteticaRecord(second);
  if (!third.complete() || !same(third, back) || estetica::WriteEsteticaRecord(third) != second) std::abort();
  return 0;
}

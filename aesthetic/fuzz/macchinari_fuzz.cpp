// The machines' document (IMP_MODULE row 12) and a folder's machine log
// (DIAGNOSI.M2) come from the database, the older ISO form and hand edits:
// reading, converting, the tags and the entries of every machine must never
// crash, and entries written back read again the same.
#include <QCoreApplication>
#include <QDomDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EsteticaMacchinari.h"
#include "FuzzApplication.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzApplication<QCoreApplication>("macchinari_fuzz");
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  QDomDocument doc;
  if (doc.setContent(text)) {
    if (estetica::FormaIso(text)) estetica::ConvertiFormaIso(doc);
    const int tag = estetica::ProssimoTagMacchina(doc, 3);
    estetica::RegistraTagMacchina(doc, tag);
    (void)estetica::TestoMacchinari(doc);
  }

  (void)estetica::MacchineRegistrate(text);
  estetica::TRegistroMacchine log = estetica::LeggiRegistroMacchine(text);
  if (!log.leggibile) return 0;
  for (int tag : estetica::MacchineRegistrate(text)) {
    const QList<estetica::TVoceMacchina> voci = estetica::VociMacchina(log, tag, 4);
    (void)estetica::DataMacchina(voci.isEmpty() ? QString() : voci.first().data);
    (void)estetica::ScriviVociMacchina(log, tag, voci);
    // The entries written into a log of their own read back the same.
    estetica::TRegistroMacchine fresh = estetica::LeggiRegistroMacchine(QString());
    const QString written = estetica::ScriviVociMacchina(fresh, tag, voci);
    if (written.isNull()) continue;
    const estetica::TRegistroMacchine again = estetica::LeggiRegistroMacchine(written);
    if (!again.leggibile) continue;  // a character XML cannot carry back
    const QList<estetica::TVoceMacchina> back = estetica::VociMacchina(again, tag, 4);
    if (back.size() != voci.size()) std::abort();
    for (int i = 0; i < back.size(); ++i)
      if (back[i].id != voci[i].id || back[i].data != voci[i].data || back[i].valori != voci[i].valori) std::abort();
  }
  return 0;
}

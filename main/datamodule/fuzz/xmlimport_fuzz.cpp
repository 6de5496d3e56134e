// Settings tables exchanged between practices are imported from XML files.
#include <QBuffer>

#include "DMCltXml.h"
#include "MemDataSet.h"
#include "XmlImportTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  ds::MemDataSet t;
  DefineXmlImportTable(t);
  // The input's length picks both flags, so the inputs reach all four combinations: sizes 1, 2, 3
  // and 4 give true/true, false/false, true/false and false/true.
  try {
    ImportXmlRows(t, source, size % 2 == 1, size % 3 == 1);
  } catch (const std::exception&) {
  }
  return 0;
}

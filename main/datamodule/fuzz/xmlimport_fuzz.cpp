// Settings tables exchanged between practices are imported from XML files.
#include <QBuffer>

#include "DMCltXml.h"
#include "MemDataSet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  ds::MemDataSet t;
  t.setName("IMPOSTAZIONI");
  t.addField("ID", ds::FieldType::Integer);
  t.addField("NOME", ds::FieldType::String, 10);
  ds::FieldDef amount;
  amount.name = "IMPORTO";
  amount.type = ds::FieldType::Currency;
  amount.scale = 2;
  amount.precision = 15;
  t.addFieldDef(amount);
  t.addField("DATA", ds::FieldType::Date);
  t.addField("FOTO", ds::FieldType::Blob);
  t.open();
  try {
    ImportXmlRows(t, source, size % 2 == 1, size % 3 == 1);
  } catch (const std::exception&) {
  }
  return 0;
}

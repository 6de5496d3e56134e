#pragma once
// The table the XML import target fills (and its seeds come from): a name, an
// integer, a short text, an amount, a date and a blob.
#include "MemDataSet.h"

inline void DefineXmlImportTable(ds::MemDataSet& t) {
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
}

#pragma once
// Price-list code rows in memory, as the treatment window's code dataset shows
// them, for the tests and the benchmark of chart rows born from the price list.
#include <initializer_list>
#include <memory>

#include "Currency.h"
#include "MemDataSet.h"

namespace pricelist {

// A code row: code, linked (PROGRESSIVO), description, price, operator, FTIVA,
// symbol, documents.
struct Code {
  const char* terapia;
  int progressivo;
  const char* descrizione;
  int prezzo;
  const char* dottore = "";
  const char* ftiva = "0";
  int simb = 0, doc1 = 0, doc4 = 0;
};

inline std::unique_ptr<ds::MemDataSet> codes(std::initializer_list<Code> rows) {
  auto d = std::make_unique<ds::MemDataSet>();
  for (const char* f : {"TERAPIA", "DESCRIZIONE", "DOTTORE", "FTIVA", "TIPO", "TEMPO", "SCONV", "SIGLACONV", "CONVENZIONE"})
    d->addField(QString::fromLatin1(f), ds::FieldType::String, 60);
  for (const char* f : {"PROGRESSIVO", "ID_SIMB", "ID_DOC1", "ID_DOC4", "ICONA"})
    d->addField(QString::fromLatin1(f), ds::FieldType::Integer);
  for (const char* f : {"PREZZO", "PREZZO_CONV"}) d->addField(QString::fromLatin1(f), ds::FieldType::Currency);
  d->open();
  for (const Code& c : rows) {
    d->append();
    d->fieldByName("TERAPIA").setAsString(c.terapia);
    d->fieldByName("PROGRESSIVO").setAsInteger(c.progressivo);
    d->fieldByName("DESCRIZIONE").setAsString(c.descrizione);
    d->fieldByName("PREZZO").setAsCurrency(Currency::fromInt(c.prezzo));
    d->fieldByName("DOTTORE").setAsString(c.dottore);
    d->fieldByName("FTIVA").setAsString(c.ftiva);
    d->fieldByName("ID_SIMB").setAsInteger(c.simb);
    d->fieldByName("ID_DOC1").setAsInteger(c.doc1);
    d->fieldByName("ID_DOC4").setAsInteger(c.doc4);
    d->fieldByName("CONVENZIONE").setAsString("0");
    d->post();
  }
  d->first();
  return d;
}

}  // namespace pricelist

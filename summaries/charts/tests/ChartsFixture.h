#pragma once
// Patient data files for the economic charts' tests: three files with done chart rows
// (types, codes, operators, states, invoiced and paid marks) and money records of every
// kind over five years, built on the clinical and account summaries' row helpers.
#include <gtest/gtest.h>

#include "../../accounts/tests/AccountsFixture.h"
#include "../../clinical/tests/ClinicalFixture.h"

namespace chartstest {

using clintest::chart;
using clintest::folder;
using clintest::insert;
using clintest::lit;
using clintest::patient;

// A done chart row of folder 1 of patient codice: code, type, operator, list and
// discounted price, done date; extra pairs (STATO, IDFATT, IDPAG ...).
inline QString done(int codice, int autoid, const QString& terapia, const QString& tipo, const QString& dottore,
                    const char* prezzo, const char* prezzosc, const char* datafatto, const QStringList& extra = {}) {
  return chart(codice, 1, autoid, terapia, "1", datafatto, datafatto, prezzosc,
               QStringList{"TIPO=" + lit(tipo), "DOTTORE=" + lit(dottore), QString("PREZZO=%1").arg(prezzo)} + extra);
}

// A money record: kind, date, amount, VAT, withholding, stamp duty, heading.
inline QString money(int autoid, int tipo, const char* data, const char* importo, const char* iva = "0", const char* ra = "0",
                     const char* bolli = "0", const QString& intest = "A") {
  return acctest::contab({1, autoid, tipo, data, "", importo,
                          {QString("IMPORTOIVA=%1").arg(iva), QString("IMPORTORA=%1").arg(ra),
                           QString("IMPORTO_TASSE=%1").arg(bolli), "INTESTAZIONE=" + lit(intest)}});
}

// The patients and open folders the chart rows hang on (CLINICA_AN lists open folders).
inline QStringList practice() {
  return {patient(1, "Rossi", "Ada"), folder(1, 1, "0"), patient(2, "Verdi", "Bruno"),
          insert("CARTELLE", {"CODICE_CLIENTE=2", "NUMERO_CARTELLA=1", "DISATTIVA='0'", "INTESTAZIONE='B'"})};
}

inline QString fileWith(const QStringList& rows) { return pattest::newFileWith(practice() + rows); }

}  // namespace chartstest

#pragma once
// Patient data files with money rows for the cash screens' tests, opened as the
// programs open them; rows are written with a small helper.
#include <gtest/gtest.h>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"

namespace cashtest {

// One CONTAB row: kind, date, amount, cash desk, giro destination, payment type,
// description, patient, autoid (and a document number).
struct Mov {
  int tipo;
  const char* data;
  const char* importo;
  const char* cassa = "";
  const char* giro = "";
  const char* tipopag = "";
  const char* descr = "";
  int codice = 0;
  int autoid = 0;
  const char* numero = "";
};

inline QString insertSql(const Mov& m) {
  auto lit = [](const char* s) { return QString(s).isEmpty() ? QString("null") : "'" + QString(s).replace("'", "''") + "'"; };
  return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, "
                 "BANCA_DI_GIRO, TIPOPAG, DESCRIZIONE, NUMERO) values (%1, 0, %2, %3, '%4', %5, %6, %7, %8, %9, %10)")
      .arg(m.codice)
      .arg(m.autoid)
      .arg(m.tipo)
      .arg(m.data, m.importo, lit(m.cassa), lit(m.giro), lit(m.tipopag), lit(m.descr), lit(m.numero));
}

// A new file with these movements (autoids 1, 2, ... unless given).
inline QString fileWith(std::vector<Mov> movs, const QStringList& more = {}) {
  QStringList sql;
  int id = 0;
  for (Mov& m : movs) {
    if (m.autoid == 0) m.autoid = ++id + 1000;
    sql << insertSql(m);
  }
  return pattest::newFileWith(sql + more, {{"COD_CONTAB_GEN", 5000}});
}

}  // namespace cashtest

#pragma once
// Patient data files for the account summaries' tests: money records of every kind,
// invoice and payment lines (sub-account lines too), kind-11 costs and registry rows.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"

namespace acctest {

inline QString lit(const QString& s) { return s.isNull() ? QString("null") : "'" + QString(s).replace("'", "''") + "'"; }

// One CONTAB row; extra: further "COLUMN=value" pairs.
struct Mov {
  int codice;
  int autoid;
  int tipo;
  const char* data;
  const char* conto;
  const char* importo;
  QStringList extra = {};
};

inline QString contab(const Mov& m) {
  QString cols = "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, CONTO, IMPORTO";
  QString vals = QString("%1, 0, %2, %3, '%4', %5, %6").arg(m.codice).arg(m.autoid).arg(m.tipo).arg(m.data, lit(m.conto), m.importo);
  for (const QString& e : m.extra) {
    cols += ", " + e.section('=', 0, 0);
    vals += ", " + e.section('=', 1);
  }
  return QString("insert into CONTAB (%1) values (%2)").arg(cols, vals);
}

// A DETTAGLIOFAT line: account (SIGLACONV), price, VAT code (TERAPIA), sub-account, VAT text.
inline QString line(int codice, int autoid, int prog, const QString& siglaconv, const QString& prezzo,
                    const QString& terapia = QString(), const QString& conto = QString(), const QString& descr = QString(),
                    int q = 1) {
  return QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, SIGLACONV, PREZZO, "
                 "TERAPIA, CONTO, DESCRIZIONE, Q) values (%1, 0, %2, %3, %4, %5, %6, %7, %8, %9)")
      .arg(codice)
      .arg(autoid)
      .arg(prog)
      .arg(lit(siglaconv), prezzo, lit(terapia), lit(conto), lit(descr))
      .arg(q);
}

inline QString patient(int codice, const QString& cognome, const QString& badge, int cliFor = 0,
                       const QStringList& extra = {}) {
  QString cols = "CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR";
  QString vals = QString("%1, %2, 'N', %3, %4").arg(codice).arg(lit(cognome), lit(badge)).arg(cliFor);
  for (const QString& e : extra) {
    cols += ", " + e.section('=', 0, 0);
    vals += ", " + e.section('=', 1);
  }
  return QString("insert into ANAGRAFICA (%1) values (%2)").arg(cols, vals);
}

inline QString fileWith(const QStringList& sql) { return pattest::newFileWith(sql, {{"COD_CONTAB_GEN", 5000}}); }

}  // namespace acctest

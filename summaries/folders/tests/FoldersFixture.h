#pragma once
// Patient data files for the folder lists' tests: folders of every state, balances from
// treatments and from due dates, deposits and money on deposit, patients in and out of
// care and in recall, notes, a supplier.
#include <gtest/gtest.h>

#include "../../accounts/tests/AccountsFixture.h"

namespace foldtest {

using acctest::lit;
using acctest::patient;

// A CARTELLE row: patient, folder, state (null: none), quote after discounts, list-price
// quote, deposits (null: none), treatments done, accrued, partial balance, due dates flag;
// extra: further "COLUMN=value" pairs.
inline QString folder(int codice, int cartella, const QString& disattiva, const QString& prevTotScont,
                      const QString& preventivo, const QString& acconti, const QString& cureFatte,
                      const QString& cureMaturate, const QString& saldoParziale, const QString& clinScad,
                      const QStringList& extra = {}) {
  QString cols = "CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA, PREVTOTSCONT, PREVENTIVO, ACCONTI, CUREFATTE, CUREMATURATE, "
                 "SALDOPARZIALE, CLIN_SCAD";
  QString vals = QString("%1, %2, %3, %4, %5, %6, %7, %8, %9, %10")
                     .arg(codice)
                     .arg(cartella)
                     .arg(lit(disattiva), prevTotScont, preventivo, acconti, cureFatte, cureMaturate, saldoParziale, lit(clinScad));
  for (const QString& e : extra) {
    cols += ", " + e.section('=', 0, 0);
    vals += ", " + e.section('=', 1);
  }
  return QString("insert into CARTELLE (%1) values (%2)").arg(cols, vals);
}

// A money record of a folder: kind 2 a due date, kind 0 a payment.
inline QString money(int codice, int cartella, int autoid, int tipo, const char* data, const char* importo) {
  return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (%1, %2, %3, %4, '%5', %6)")
      .arg(codice)
      .arg(cartella)
      .arg(autoid)
      .arg(tipo)
      .arg(data, importo);
}

// File A: Rossi (note, referrer with a quote and "%", agreement, deposit, two folders),
// Bianchi (not in care, in recall, balance from due dates 300), Verdi (settled, states
// 5, 4 and none), Neri (negative partial balance, due dates 100), Gialli (due dates 0),
// a supplier.
inline QStringList fileA() {
  return {patient(1, "Rossi", "B1", 0,
                  {"SMS='1'", "TELCELL='333'", "ALTRO='vecchia'", "INVIATO_DA='O''Hara 50%'", "CONVENZIONATO='ASL'",
                   "INDIRIZZO='Via Roma 1'", "CITTA='Torino'"}),
          patient(2, "Bianchi", "B2", 0, {"INCURA='1'", "IN_RICHIAMO=1", "SMS='3'", "TELCELL='444'"}),
          patient(3, "Verdi", "B3"),
          patient(4, "Neri", "B4"),
          patient(5, "Gialli", "B5"),
          patient(8, "Fornitore", "B8", 1),
          folder(1, 1, "0", "1000", "1200", "400", "700", "700", "300", "0",
                 {"DEPOSITO_IMPORTO=100", "DOTTORE='AA'", "CONTROLLO_GEST='01'", "DATA_APERTURA='2026-03-02'",
                  "CONVENZIONATO='ASL'", "TIPO='Protesi'"}),
          folder(1, 2, "1", "100", "100", "50", "100", "50", "50", "0", {"DATA_APERTURA='2025-01-10'", "DEPOSITO_IMPORTO=0"}),
          folder(2, 1, "0", "500", "500", "200", "0", "0", "0", "1"),
          money(2, 1, 1, 2, "2026-01-01", "500"),
          money(2, 1, 2, 0, "2026-01-05", "200"),
          folder(3, 1, "0", "200", "200", "200", "200", "200", "0", "0"),
          folder(3, 2, "5", "10", "10", "0", "0", "0", "0", "0"),
          folder(3, 3, "4", "10", "10", "0", "0", "0", "0", "0"),
          folder(3, 4, QString(), "50", "50", "0", "0", "0", "0", "0"),
          folder(4, 1, "0", "300", "300", "300", "0", "0", "-80", "1"),
          money(4, 1, 3, 2, "2026-01-01", "100"),
          folder(5, 1, "0", "0", "0", "0", "0", "0", "10", "1"),
          folder(8, 1, "0", "999", "999", "0", "0", "0", "500", "0")};
}

// File B (listed, not checked).
inline QStringList fileB() { return {patient(1, "Bianco", "X1"), folder(1, 1, "0", "999", "999", "0", "0", "0", "999", "0")}; }

// File C: Russo (patient code 1 too; no deposits, treatments done), Esposito (no
// deposits, nothing done).
inline QStringList fileC() {
  return {patient(1, "Russo", "B7", 0, {"ALTRO='c'", "SMS='1'", "TELCELL='555'"}),
          patient(6, "Esposito", "B6", 0, {"SMS='0'", "TELCELL='666'"}),
          folder(1, 1, "0", "300", "300", "null", "50", "50", "120", "0"),
          folder(6, 1, "0", "400", "400", "null", "0", "0", "0", "0")};
}

inline QString fileWith(const QStringList& sql) { return pattest::newFileWith(sql, {{"COD_CONTAB_GEN", 5000}}); }

}  // namespace foldtest

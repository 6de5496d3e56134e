#pragma once
// Patient data files with invoices for the invoice screens' tests: customers and a
// supplier in the registry, invoices of kinds 1, 6 and 7 with lines, payments, due
// dates and treatments, written with small helpers.
#include <gtest/gtest.h>

#include "../../dbcheck/tests/PatientTestFixtures.h"

namespace invtest {

inline QString lit(const QString& s) { return s.isNull() ? QString("null") : "'" + QString(s).replace("'", "''") + "'"; }

// A CONTAB row; columns beyond the usual ones as "COL=value" pairs (values as SQL).
struct Row {
  int codice, autoid, tipo;
  QString data, numero, importo;
  QStringList more = {};
};
inline QString contab(const Row& r) {
  QStringList cols{"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "TIPO", "DATA", "NUMERO", "IMPORTO"};
  QStringList vals{QString::number(r.codice), "0", QString::number(r.autoid), QString::number(r.tipo), lit(r.data),
                   lit(r.numero), r.importo};
  for (const QString& m : r.more) {
    cols << m.section('=', 0, 0);
    vals << m.section('=', 1);
  }
  return QString("insert into CONTAB (%1) values (%2)").arg(cols.join(", "), vals.join(", "));
}
inline QString line(int codice, int autoid, int prog, const QString& iva, const QString& prezzo, const QString& conto = "") {
  return QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA, PREZZO, CONTO) "
                 "values (%1, 0, %2, %3, %4, %5, %6)")
      .arg(codice)
      .arg(autoid)
      .arg(prog)
      .arg(lit(iva), prezzo, conto.isEmpty() ? "null" : lit(conto));
}
inline QString patient(int codice, const QString& cognome, const QString& badge, int cliFor = 0, const QString& extra = "") {
  return QString("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CONTO, CASSA%5) values (%1, %2, 'N', "
                 "%3, %4, 'RC', 'B1'%6)")
      .arg(codice)
      .arg(lit(cognome), lit(badge))
      .arg(cliFor)
      .arg(extra.isEmpty() ? QString() : ", " + extra.section('=', 0, 0), extra.isEmpty() ? QString() : ", " + extra.section('=', 1));
}
inline QString treatment(int codice, int autoid, int idfatt, const QString& prezzo, const QString& fatto, const QString& dataFatto) {
  return QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, FATTO, PREZZOSC, DATAFATTO, IDFATT) "
                 "values (%1, 0, %2, 0, %3, %4, %5, %6)")
      .arg(codice)
      .arg(autoid)
      .arg(lit(fatto), prezzo, dataFatto.isEmpty() ? "null" : lit(dataFatto))
      .arg(idfatt);
}

// The first file of the tests: patient 7 (customer), supplier 9, in March 2026.
inline QStringList practiceA() {
  return {patient(7, "Rossi", "B7", 0, "COGNOMEF='Bianchi'"),
          patient(9, "Forniture Srl", "F9", 1),
          // customer invoices: January (carry-forward), 1, 2 paid with a due date, 4 (3 missing), a pro-forma
          contab({7, 100, 1, "2026-01-15", "9", "300", {"IMPORTOIVA=10"}}),
          contab({7, 101, 1, "2026-03-02", "1", "100", {"COGNOME='Rossi'"}}),
          contab({7, 102, 1, "2026-03-05", "2", "200", {"IMPORTO_TASSE=2", "PAGATO='1'", "INSCADENZA='1'"}}),
          contab({7, 104, 1, "2026-03-10", "4", "50", {"APICE='B'"}}),
          contab({7, 105, 6, "2026-03-03", "1", "80"}),
          // payments of invoice 1 (one after the period), the paid due date of invoice 2
          contab({7, 201, 0, "2026-03-03", "1", "40"}),
          contab({7, 202, 0, "2026-04-10", "1", "30"}),
          contab({7, 203, 2, "2026-03-20", "2", "202", {"PAGATO='1'"}}),
          // treatments of invoice 1: this year, last year, not done
          treatment(7, 1, 101, "60", "1", "2026-02-01"), treatment(7, 2, 101, "25", "1", "2025-12-01"),
          treatment(7, 3, 101, "15", "0", ""),
          // the supplier invoice with three lines, one of them with an unknown VAT code
          contab({9, 301, 7, "2026-03-04", "F1", "1000", {"IMPORTOIVA=220", "COGNOME='Forniture Srl'"}}),
          line(9, 301, 1, "22", "600", "CA"), line(9, 301, 2, "10", "400", "CB"), line(9, 301, 3, "XX", "50")};
}

}  // namespace invtest

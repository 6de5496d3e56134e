/*
 * Writes the test data as SQL insert statements and builds the configuration database they belong
 * with. fillConfig sends its statements through a function the caller passes in, so a new database
 * from configWithLists and one a test already has open get the same contents. practice only
 * returns strings, which the caller runs in the order given. The codes and operators of the chart
 * rows match those of the price lists, and expected totals in the tests rest on these amounts, so
 * a change to one row changes them.
 */
#pragma once
// A configuration database with two price lists (variable costs, the analysis) and
// patient data files with chart rows, folders and extra compensations, for the
// compensation's tests.
#include <gtest/gtest.h>

#include <functional>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../accounts/tests/AccountsFixture.h"

namespace comptest {

using acctest::contab;
using acctest::lit;
using acctest::patient;

// A data file opened as the summaries program opens it (dialect 3).
inline std::unique_ptr<db::Database> open3(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  // Must come before open, which makes the connection with the settings given so far.
  d->setSqlDialect(3);
  d->open();
  return d;
}

// A folder: disattiva "0" open, "1" closed (on chiusura).
inline QString folder(int codice, int cartella, const char* disattiva, const char* chiusura = nullptr) {
  // A missing chiusura becomes an unquoted null, a given one a quoted date: the closed folder of
  // practice gets the values 1, 2, '1', '2026-03-20'.
  return QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA, DATA_CHIUSURA) values (%1, %2, '%3', %4)")
      .arg(codice)
      .arg(cartella)
      .arg(disattiva, chiusura ? "'" + QString(chiusura) + "'" : QString("null"));
}

// A chart row; extra: further "COLUMN=value" pairs (STATO, TEMPO, TIPO, IDPAG ...).
struct Row {
  int codice, cartella, autoid;
  const char* terapia;
  // 0 for the main row of a treatment, above 0 for a further one.
  int prog;
  const char* dottore;
  const char* datafatto;
  // Prices go into the statement unquoted, so they need a decimal point, as in 100.01; datafatto
  // gets its quotes from chart.
  const char* prezzo;
  const char* prezzosc;
  // Values are copied as written, so text and dates bring their own quotes: TIPO='IM', but
  // IDPAG=5.
  QStringList extra = {};
};
inline QString chart(const Row& r) {
  QString cols = "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TERAPIA, PROGRESSIVO, DOTTORE, DATAFATTO, PREZZO, PREZZOSC, FATTO, DESCRIZIONE";
  // Code and description pass through lit because a code may hold an apostrophe, as D'A does,
  // which would otherwise end the SQL literal.
  QString vals = QString("%1, %2, %3, %4, %5, %6, '%7', %8, %9, '1', %10")
                     .arg(r.codice)
                     .arg(r.cartella)
                     .arg(r.autoid)
                     .arg(lit(r.terapia))
                     .arg(r.prog)
                     .arg(lit(r.dottore), r.datafatto, r.prezzo, r.prezzosc, lit(QString("Descr ") + r.terapia));
  for (const QString& e : r.extra) {
    const QString c = e.section('=', 0, 0);
    // FATTO is already in the fixed column list, and naming a column twice would make the insert
    // fail, so the preset '1' is swapped instead. The search is by text: a row that overrides
    // FATTO must not have '1' as its code or operator.
    if (c == "FATTO") {
      vals.replace(", '1', ", ", " + e.section('=', 1) + ", ");
      continue;
    }
    cols += ", " + c;
    vals += ", " + e.section('=', 1);
  }
  return QString("insert into CLINICA (%1) values (%2)").arg(cols, vals);
}

// A configuration database: operators, IMP_CONTAB, LISTINODEF (CODICI first), the
// default list CODICI and a second list COD_B.
inline void fillConfig(const std::function<void(const QString&)>& exec) {
  const auto& c = exec;
  // Cleared first, so the rows below are the whole contents whatever the base database came with.
  // LISTINODEF is only updated and needs its MODULO 1 row to be there already.
  for (const char* sql : {"delete from OPERATORI", "delete from IMP_CONTAB", "delete from CODICI", "delete from TIPOLOGIE"})
    c(QString::fromLatin1(sql));
  c("update LISTINODEF set PREZZIARIO = 'CODICI' where MODULO = 1");
  // An hourly cost of 60 makes a minute cost exactly 1, so a row's fixed cost equals its minutes.
  c("insert into IMP_CONTAB (ID, COSTO_ORARIO, PERC_INPS, PERC_RA, IMPMINBOLLO, BOLLO) values (1, 60, 4, 20, 77.47, 2)");
  c("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('IM', 'Implantologia')");
  c("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('CO', 'Conservativa')");
  // operators: 40 %, 0 (100 %), -1 (none), one kept out of the summaries
  c("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO, FT_RIVALSA, FT_RA, NOME_COMPLETO, CODICE_AUT, "
         "PREZZI_PREST) values ('AA', 'Dott. Alfa', 40, 0, 1, 1, 'Alfa Rossi', 'RSSLFA80A01H501X', 'VIS=80')");
  c("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO) values ('BB', 'Dott. Beta', 0, 0)");
  c("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO) values ('CC', 'Igienista', -1, 0)");
  c("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE, OP_NO_CLINICO, NO_RIEPILOGHI) values ('ZZ', 'Escluso', 50, 0, 1)");
  // A null rule is written as SQL null, which keeps a missing rule apart from an empty one.
  auto code = [&c](const char* table, int id, const char* ter, int prog, const char* descr, const char* tipo,
                   const char* rule, int perc, const char* lab, const char* mat) {
    c(QString("insert into %1 (ID_COD, TERAPIA, PROGRESSIVO, DESCRIZIONE, TIPO, TIPOPERCOP, PERCOP, COSTOLAB, COSTOMAT) "
                   "values (%2, %3, %4, '%5', '%6', %7, %8, %9, %10)")
               .arg(table)
               .arg(id)
               .arg(lit(ter))
               .arg(prog)
               .arg(descr, tipo, rule ? lit(rule) : QString("null"))
               .arg(perc)
               .arg(lab, mat));
  };
  // The two IMP01 rows cost 60 and 10, so a lookup that took the further row would show.
  code("CODICI", 1, "IMP01", 0, "Impianto", "IM", "1", 30, "50", "10");
  code("CODICI", 2, "IMP01", 1, "Impianto, vite", "IM", "1", 0, "5", "5");
  code("CODICI", 3, "VIS", 0, "Visita", "CO", "4", 20, "0", "0");
  code("CODICI", 4, "OTT", 0, "Otturazione", "CO", nullptr, 10, "0", "3");
  // No row of practice uses this code, which leaves one list entry without treatments.
  code("CODICI", 5, "MAI", 0, "Mai fatta", "CO", "3", 10, "7", "0");
  // Firebird makes a new table usable at commit, so exec has to commit this statement before the
  // inserts that follow.
  c("create table COD_B (ID_COD integer not null, TERAPIA varchar(10), PROGRESSIVO smallint, DESCRIZIONE varchar(60), "
         "TIPO varchar(2), TIPOPERCOP char(1), PERCOP smallint, COSTOLAB numeric(15,2), COSTOMAT numeric(15,2))");
  // EST and D'A are in this list alone, so with CODICI as default their costs, 15 and 2, come from
  // the fallback search.
  code("COD_B", 1, "EST", 0, "Estrazione", "CO", "2", 50, "12", "3");
  code("COD_B", 2, "D'A", 0, "Codice con apice", "CO", "3", 0, "1", "1");
  // Also in CODICI, at 60: a cost of 999 would mean the default list was passed over.
  code("COD_B", 3, "IMP01", 0, "Impianto B", "IM", "3", 10, "999", "0");
}

inline QString configWithLists() {
  const QString path = cfgtest::newDatabase();
  cfgtest::Conn c(path);
  fillConfig([&c](const QString& sql) { c.exec(sql); });
  return path;
}

// Two patients, four folders (one closed on 20 March 2026), chart rows of every kind for
// March 2026 and extra compensations.
inline QStringList practice() {
  // Patients come first, then folders, then the rows that refer to them. Row 1 has different list
  // and applied prices, 1000 and 900, so a total shows which one was used. Rows 9 and 10 already
  // carry a PAG_OP, so a count of paid rows starts at 2.
  return {patient(1, "Rossi", "B1"), patient(2, "Verdi", "B2"),
          folder(1, 0, "0"), folder(1, 1, "0"), folder(1, 2, "1", "2026-03-20"), folder(2, 1, "0"),
          chart({1, 1, 1, "IMP01", 0, "AA", "2026-03-02", "1000", "900",
                 {"TEMPO='60'", "TIPO='IM'", "PREZZO_CONV=100", "IDPAG=5", "STATO=0"}}),
          chart({1, 1, 2, "IMP01", 1, "AA", "2026-03-02", "200", "200", {"TEMPO='30'", "TIPO='IM'"}}),  // no STATO
          chart({2, 1, 3, "VIS", 0, "BB", "2026-03-05", "100", "100.01", {"TIPO='CO'", "IDFATT=7", "STATO=0"}}),
          chart({2, 1, 4, "OTT", 0, "CC", "2026-03-06", "50", "50", {"TIPO='CO'", "STATO=1"}}),  // kept out of the quote
          chart({2, 1, 5, "EST", 0, "ZZ", "2026-03-07", "80", "80", {"STATO=0"}}),
          chart({1, 1, 6, "OTT", 0, "AA", "2026-02-15", "40", "40"}),                  // before the period
          chart({1, 1, 7, "OTT", 0, "AA", "2026-03-08", "70", "0"}),                   // applied price 0
          chart({1, 1, 8, "OTT", 0, "AA", "2026-03-09", "30", "30", {"FATTO='0'"}}),   // not done
          chart({1, 2, 9, "VIS", 0, "AA", "2025-12-01", "60", "60", {"STATO=0", "PAG_OP='2026-01-10'"}}),
          chart({1, 1, 10, "D'A", 0, "AA", "2026-03-10", "20", "20", {"DATA_PAGATO='2026-03-12'", "PAG_OP='2026-03-31'"}}),
          contab({1, 20, 11, "2026-03-15", "", "25", {"DOTTORE='AA'", "INSCADENZA='1'", "DESCRIZIONE='Extra'"}}),
          contab({1, 21, 11, "2026-03-16", "", "10", {"DOTTORE='ZZ'", "INSCADENZA='1'", "PAGATO='1'"}}),
          contab({1, 22, 11, "2026-03-16", "", "99", {"DOTTORE='AA'"}})};  // a cost, not an extra compensation
}

}  // namespace comptest

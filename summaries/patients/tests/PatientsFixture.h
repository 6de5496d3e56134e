/*
 * Builds insert statements as plain text and hands them to pattest::newFileWith, one call for each
 * practice file. patient and recall each return one finished statement, and both send their text
 * arguments through lit, so quoting is done in one place. practiceFiles joins these statements
 * with two start values per file and returns the three results in a fixed order. Codes are reused
 * between files, so a row is identified by its file and its code together.
 */
#pragma once
// Patient data files for the patient lists' tests: patients and suppliers with
// categories, agreements, family doctors, contacts, birth dates on 29 February and
// at the new year, recalls of every frequency and state, treatments and deposits.
#include <QStringList>
#include <algorithm>

#include "../../../dbcheck/tests/PatientTestFixtures.h"

namespace pattestlists {

// A null string becomes the SQL word null, while an empty one becomes a pair of quotes, so leaving
// an argument out differs from passing "". A quote inside is doubled: O'Neil gives 'O''Neil'.
inline QString lit(const QString& s) { return s.isNull() ? QString("null") : "'" + QString(s).replace("'", "''") + "'"; }

// An ANAGRAFICA row; extra: further "COLUMN=value" pairs (values as SQL).
inline QString patient(int codice, const QString& cognome, const QString& nome, const QString& badge,
                       const QStringList& extra = {}) {
  QString cols = "CODICE_CLIENTE, COGNOME, NOME, BADGE";
  // The three texts go into a single arg call, so a percent sign and digit inside a name are not
  // taken for a further placeholder.
  QString vals = QString("%1, %2, %3, %4").arg(codice).arg(lit(cognome), lit(nome), lit(badge));
  QStringList all = extra;
  // The default is added just when the caller gave no CLI_FOR; naming the column twice would make
  // the insert invalid.
  if (!std::any_of(all.begin(), all.end(), [](const QString& e) { return e.startsWith("CLI_FOR="); })) all << "CLI_FOR=0";
  for (const QString& e : all) {
    cols += ", " + e.section('=', 0, 0);
    // Takes everything after the first equals sign, so a value that itself holds one stays whole.
    vals += ", " + e.section('=', 1);
  }
  return QString("insert into ANAGRAFICA (%1) values (%2)").arg(cols, vals);
}

// A RICHIAMI row.
inline QString recall(int codice, int id, int stato, int mese, int anno, int freq, const QString& motivo,
                      const QString& data = QString(), const QString& venuto = QString(), const QString& dataVenuto = QString()) {
  // venuto is pasted as SQL and becomes null when empty, while motivo and the two dates are quoted
  // by lit. %10 is a marker of its own, since QString::arg reads two digits.
  return QString("insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, "
                 "DATA, VENUTO_RICHIAMO, DATA_VENUTO) values (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
      .arg(codice)
      .arg(id)
      .arg(stato)
      .arg(lit(motivo))
      .arg(mese)
      .arg(anno)
      .arg(freq)
      .arg(lit(data), venuto.isEmpty() ? QString("null") : venuto, lit(dataVenuto));
}

// Three files: the first with most cases, the second with two patients (one a
// supplier), the third with one patient and a recall.
inline QStringList practiceFiles() {
  // Recalls 2 and 3 differ only in the patient and in the two VENUTO values, so they separate a
  // recall that was answered from one that was not. The values 100 lie above every code and recall
  // id inserted here.
  const QString f1 = pattest::newFileWith(
      {patient(1, "Rossi", "Ada", "B1",
               {"PROVINCIA='RM'", "FFLAG='VI'", "CONVENZIONATO='Cassa D''Arco'", "INCURA='0'", "CAPOFAMIGLIA='1'",
                "EMAIL='ada@x.it'", "TELCELL='3331'", "SMS='1'", "DOTTORE='AA'", "MEDICO_CURANTE=7",
                "INTRO_DATE='2026-02-10'", "DATA_DI_NASCITA='1992-02-29'", "AZIENDA='Acme Srl'", "CF='RSSDAA92B69H501X'"}),
       patient(2, "Bianchi", "Bruno", "B2",
               {"PROVINCIA='MI'", "INCURA='1'", "TELCELL='3332'", "SMS='3'", "MEDICO_CURANTE=7",
                "INTRO_DATE='2025-06-01'", "DATA_DI_NASCITA='1990-12-30'"}),
       patient(3, "O'Neil", "Carla", "B3", {"PROVINCIA='RM'", "DATA_DI_NASCITA='1985-01-03'", "TELCELL='3333'", "SMS='1'"}),
       patient(4, "Neri", "Dino", "B4", {"INCURA='2'", "DATA_DI_NASCITA='2000-07-01'"}),
       patient(5, "Zeta Forniture", "", "F5", {"CLI_FOR=1", "PROVINCIA='RM'"}),
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DATAFATTO) values (1, 1, 1, '2026-03-01')",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DATA_ACCONTO) values (1, 1, '2026-02-01')",
       recall(1, 1, 1, 2, 2026, 0, "Igiene", "2026-01-05"),
       recall(2, 2, 1, 1, 2025, 3, "Controllo", "2025-01-05", "1", "2026-01-01"),
       recall(3, 3, 1, 1, 2025, 3, "Controllo", "2025-01-05"),
       recall(4, 4, 2, 0, 2026, 1, "Concluso", "2025-12-01"),
       recall(1, 5, 1, 4, 2026, 1, "Ortodonzia", "2026-05-10")},
      {{"COD_AN_GEN", 100}, {"ID_RICHIAMI_GEN", 100}});
  // Codes 1 and 2 occur in the first file too, for other people: code 1 is Rossi there and Verdi
  // here.
  const QString f2 = pattest::newFileWith({patient(1, "Verdi", "Elia", "C1", {"INCURA='0'", "DATA_DI_NASCITA='1970-01-10'"}),
                                           patient(2, "Alfa Spa", "", "C2", {"CLI_FOR=1"})},
                                          {{"COD_AN_GEN", 100}, {"ID_RICHIAMI_GEN", 100}});
  // Code 9 is in neither of the other files, and its recall leaves all three optional values null.
  const QString f3 = pattest::newFileWith({patient(9, "Gialli", "Fabio", "D9", {"DATA_DI_NASCITA='1960-03-14'"}),
                                           recall(9, 1, 1, 4, 2026, 0, "Igiene")},
                                          {{"COD_AN_GEN", 100}, {"ID_RICHIAMI_GEN", 100}});
  return {f1, f2, f3};
}

}  // namespace pattestlists

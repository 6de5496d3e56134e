#pragma once
// What the data module's benchmarks share: database files built once into /tmp
// and a program folder of its own with a started data module, as the tests make it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "AlertWindow.h"
#include "ConfigSchema.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "KeptFile.h"
#include "PatientFixture.h"
#include "PatientSchema.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"

class TDMClt;

namespace bench {

inline QString cached(const QString& name) { return QDir::temp().filePath(name); }

inline QString configFile() {
  return lmtest::keptFile(cached("lmdatamodule_bench_config_v1.fdb"), [](const QString& part) {
    db::Database d;
    d.setDatabaseName(part);
    d.setParams({"USER \"SYSDBA\" PASSWORD \"masterkey\" PAGE_SIZE 4096"});
    d.setSqlDialect(1);
    d.createDatabase();
    dbcheck::BuildConfigSchema(d);
    d.close();
  });
}

// Patient 1 (ROSSI MARIO) and its folder 1 on heading H1; extra folder columns
// and their values (SQL literals) are added to the folder row.
inline void addPatientFolder(db::Database& d, const QString& folderColumns = {}, const QString& folderValues = {}) {
  d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, CITTA) values "
                     "(1, 'ROSSI', 'MARIO', 'B1', 0, 'RSSMRA80A01H501U', 'Roma')");
  d.executeImmediate(QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, "
                             "INTESTAZIONE%1) values (1, 1, 1, '0', '2024-01-01', 'H1'%2)")
                         .arg(folderColumns.isEmpty() ? QString() : ", " + folderColumns,
                              folderValues.isEmpty() ? QString() : ", " + folderValues));
}

// Heading H1 in the configuration, IMP_CONTAB set by `impContab` (an update
// statement), both datasets reopened and patient 1 loaded.
void loadPatientOnH1(TDMClt& dm, const QString& impContab);

// A new patient file at `name` in /tmp, filled once by fill (lmtest::keptFile: one
// program builds while others wait; a stopped build leaves no file).
inline QString patientFile(const QString& name, const std::function<void(db::Database&)>& fill) {
  return lmtest::keptFile(cached(name), [&](const QString& part) {
    dbcheck::CreatePatientFile(part, dbcheck::fixtureUser(), dbcheck::fixturePassword(), settings::programFolder());
    db::Database d;
    d.setDatabaseName(part);
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.setSqlDialect(1);
    d.open();
    fill(d);
    d.close();
  });
}

// Patient 1 (ROSSI MARIO of Roma, badge B1) with his folder 1, opened on 2024-01-01.
inline void addPatientWithFolder(db::Database& d) {
  d.executeImmediate(
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CITTA) values (1, 'ROSSI', 'MARIO', 'B1', 0, 'Roma')");
  d.executeImmediate(
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) values (1, 1, 1, '0', '2024-01-01')");
}

// The chart rows the benchmarks load: `count` rows of `patient` (1), folder 1, tooth 11 to 18
// in turn, 40 treatments, price 100 discounted to 90, doctor "AB", state 0, on `date`;
// the other columns are expressions of the row number :I (from 0).
struct ChartRows {
  int count = 1000;
  int patient = 1;
  const char* date = "2021-03-01";
  const char* done = "MOD(:I, 2)";  // FATTO
  const char* group = "0";          // PROGRESSIVO
  const char* viewId = ":I + 1";
  const char* moreColumns = "";     // ", COLORE, ICONA"
  const char* moreValues = "";      // ", 0, MOD(:I, 3)"
};

inline void addChartRows(db::Database& d, const ChartRows& r) {
  d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO,
                         PREZZO, PREZZOSC, DATA, STATO, DOTTORE, VIEWID%6)
      VALUES (%8, 1, :I + 1, %4, '1' || MOD(:I, 8) + 1, 'T' || MOD(:I, 40), 'Terapia ' || :I, %3, 100, 90,
              '%2', 0, 'AB', %5%7);
    I = I + 1;
  END
END)")
                         .arg(r.count)
                         .arg(QLatin1String(r.date), QLatin1String(r.done), QLatin1String(r.group),
                              QLatin1String(r.viewId), QLatin1String(r.moreColumns), QLatin1String(r.moreValues))
                         .arg(r.patient));
}

// A program folder of its own, as the tests make it, and a started data module.
struct Program {
  QTemporaryDir tmp;
  QString patient;
  std::unique_ptr<ui::ScriptedPrompter> prompter;
  std::unique_ptr<TDMClt> dm;
  // files copies of the patient fixture are listed in the view (paz.gdb, paz2.gdb ...).
  explicit Program(const QString& patientFixture, int files = 1);
  ~Program();
};

// The patient lock taken and given back as a load and a close do (each committed).
inline void lockAndRelease(db::Database& d, db::Transaction& tr, int patient) {
  for (int code : {patient, 0}) {
    db::Query lock(&d, &tr);
    lock.setSQL("execute procedure PR_LOCKREC(:I, :A, :E, :P)");
    lock.bind("I", "BENCH");
    lock.bind("A", code);
    lock.bind("E", QString::number(code));
    lock.bind("P", "01");
    lock.execute();
    tr.commitRetaining();
  }
}

// A connection of its own to a file, as the programs open them (dialect 1).
inline std::unique_ptr<db::Database> openFile(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=SYSDBA", "password=masterkey"});
  d->setSqlDialect(1);
  d->open();
  return d;
}

// The main of a benchmark program: offscreen, the registered benchmarks run;
// atEnd, when given, runs while the application still exists (windows and data
// modules made by the benchmarks end there).
inline int run(int argc, char** argv, const std::function<void()>& atEnd = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (atEnd) atEnd();
  return 0;
}

}  // namespace bench

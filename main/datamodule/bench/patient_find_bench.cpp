// Patients across listed files: the contact text by personal code and the birthday list
// over five files of 50,000 patients each (the code in the fifth file only), and the folder
// tag search over three files of 100,000 folders each, each against the bare statements of
// the same rows on the same connections in the same run. Files built once into /tmp
// (lmdatamodule_bench_find_*.fdb) and copied.
//
//   build/bin/patient_find_bench [--benchmark_repetitions=6]
#include "BenchProgram.h"
#include "DMClt.h"
#include "patient/PatientSession.h"

namespace {

constexpr int kPatients = 50000;
// Ten folders to a patient, so 10,000 patients in each folder file.
constexpr int kFolders = 100000;

// Birthdays are spread over the 365 days of 1970: patient 1 is born on 2 January, patient 365 on 1
// January. Each day of the year thus has about 137 of the 50,000 patients.
QString patientsFile() {
  return bench::patientFile("lmdatamodule_bench_find_patients_v1.fdb", [](db::Database& d) {
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SMS, TELCELL, EMAIL, DATA_DI_NASCITA)
      VALUES (:I, 'COGNOME' || :I, 'NOME', 'B' || :I, 0, '3', '333.' || :I, 'p' || :I || '@x.it',
              DATEADD(MOD(:I, 365) DAY TO CAST('1970-01-01' AS DATE)));
    I = I + 1;
  END
END)")
                           .arg(kPatients));
  });
}

// A patient is inserted just before the first of his ten folders: I = 0 to 9 give patient 1 with
// folders 1 to 10, I = 10 starts patient 2. The tags run from Tag0 to Tag99, so each tag is on
// 1,000 folders of a file.
QString foldersFile() {
  return bench::patientFile("lmdatamodule_bench_find_folders_v1.fdb", [](db::Database& d) {
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    IF (MOD(:I, 10) = 0) THEN
      INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, ETA, CF)
        VALUES (:I / 10 + 1, 'COGNOME' || :I, 'NOME', 'B' || :I, 0, 'F', 40, 'CF' || :I);
    INSERT INTO CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, TAG, TIPO)
      VALUES (:I / 10 + 1, MOD(:I, 10) + 1, 6, '0', '2024-01-01', 'Tag' || MOD(:I, 100), 'Estetica');
    I = I + 1;
  END
END)")
                           .arg(kFolders));
  });
}

// The fifth file alone holds the code "LAST" (its patient 7).
bench::Program& patients() {
  // The code is changed inside the initializer, so once, and on the program's fifth file only.
  // Patient 7 has the code B7 in the other four, so a search for LAST has to go through them
  // before it finds him.
  static bench::Program* p = [] {
    auto* prog = new bench::Program(patientsFile(), 5);
    auto d = bench::openFile(prog->tmp.filePath("paz5.gdb"));
    d->executeImmediate("update ANAGRAFICA set BADGE = 'LAST' where CODICE_CLIENTE = 7");
    d->close();
    return prog;
  }();
  return *p;
}

bench::Program& folders() {
  static bench::Program p(foldersFile(), 3);
  return p;
}

// One file's read, as the searches do it: attached when closed, a read transaction.
template <class Fn>
void onEachFile(TDMClt& dm, Fn fn) {
  // The callback returns true to end the walk and false to go on to the next file. Its query is
  // local to it and is therefore destroyed before the commit here.
  for (auto& d : dm.listDB) {
    const bool wasConnected = d->connected();
    if (!wasConnected) d->open();
    db::Transaction tr(d.get());
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    const bool stop = fn(*d, tr);
    tr.commit();
    // A file that was closed is closed again, so each round pays for attaching it anew. This comes
    // before the stop, so that the file with the hit is released as well.
    if (!wasConnected) d->close();
    if (stop) break;
  }
}

void BM_ContactText(benchmark::State& state) {
  bench::Program& p = patients();
  for (auto _ : state) {
    QString text;
    if (!p.dm->CaricaPazientePerCodice("LAST", false, &text) || text.isEmpty()) state.SkipWithError("not found");
  }
}

void BM_ContactTextBare(benchmark::State& state) {
  bench::Program& p = patients();
  for (auto _ : state) {
    QStringList row;
    onEachFile(*p.dm, [&](db::Database& d, db::Transaction& tr) {
      db::Query q(&d, &tr);
      q.setSQL("select COGNOME,NOME,TELCELL,EMAIL,SMS,CODICE_CLIENTE from anagrafica where BADGE = :BADGE");
      q.bind("BADGE", QStringLiteral("LAST"));
      q.execute();
      // No row here means the code is not in this file, and the walk goes on.
      if (!q.next()) return false;
      for (int c = 0; c < 6; ++c) row << q.value(c).asString();
      return true;
    });
    if (row.isEmpty()) state.SkipWithError("not found");
  }
}

// A fixed day keeps the result the same on any date of the run. The three days from it are 28 and
// 29 February and 1 March 2024; nobody is born on the 29th, as 1970 was no leap year, so the bare
// statements find 2 x 137 = 274 patients a file.
const QDate kToday(2024, 2, 28);

void BM_Birthdays(benchmark::State& state) {
  bench::Program& p = patients();
  for (auto _ : state) benchmark::DoNotOptimize(p.dm->Patient().CercaPazienteCompleanni(kToday));
}

void BM_BirthdaysBare(benchmark::State& state) {
  bench::Program& p = patients();
  for (auto _ : state) {
    QStringList rows;
    onEachFile(*p.dm, [&](db::Database& d, db::Transaction& tr) {
      db::Query q(&d, &tr);
      q.setSQL(
          "select cognome, nome, data_di_nascita,telcell,badge,EXTRACT(YEAR FROM data_di_nascita) as anno "
          "from anagrafica where EXTRACT (DAY FROM data_di_nascita) = :d and EXTRACT(MONTH FROM data_di_nascita)= :m");
      // The statement is set once and executed three times with new values, and the cursor is
      // closed between the executions.
      for (int i = 0; i < 3; ++i) {
        const QDate day = kToday.addDays(i);
        q.bind("d", day.day());
        q.bind("m", day.month());
        q.execute();
        while (q.next()) rows << q.value(0).asString() + q.value(1).asString() + q.value(2).asString() +
                                     q.value(3).asString() + q.value(4).asString() + q.value(5).asString();
        q.close();
      }
      // Birthdays can be in each file, so the walk never stops early.
      return false;
    });
    benchmark::DoNotOptimize(rows);
  }
}

void BM_TagSearch(benchmark::State& state) {
  bench::Program& p = folders();
  // The search takes positions in listDB, here 0 to 2.
  QList<int> files;
  for (int i = 0; i < int(p.dm->listDB.size()); ++i) files << i;
  for (auto _ : state) {
    const auto rows = p.dm->Patient().SearchFolderTags(files, QStringLiteral("tag42"));
    // Tag42 is on 1,000 folders in each of three files. The lower-case text must find them all, so
    // the check also covers the case-insensitive match.
    if (rows.size() != 3000) state.SkipWithError("rows missing");
  }
}

void BM_TagSearchBare(benchmark::State& state) {
  bench::Program& p = folders();
  for (auto _ : state) {
    int rows = 0;
    onEachFile(*p.dm, [&](db::Database& d, db::Transaction& tr) {
      db::Query q(&d, &tr);
      q.setSQL(
          "SELECT CARTELLE.DATA_APERTURA, CARTELLE.TAG, CARTELLE.TIPO,\n"
          "ANAGRAFICA.COGNOME,ANAGRAFICA.NOME,ANAGRAFICA.SESSO,ANAGRAFICA.ETA,ANAGRAFICA.CF,ANAGRAFICA.codice_cliente\n"
          "FROM  CARTELLE, ANAGRAFICA   WHERE  CARTELLE.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
          "and  UPPER(CARTELLE.TAG) containing :TAG");
      // The statement upper-cases the column only, so the value is given in upper case.
      q.bind("TAG", QStringLiteral("TAG42"));
      q.execute();
      while (q.next()) {
        // All nine selected columns are turned into text, so the cost of decoding them is counted.
        for (int c = 0; c < 9; ++c) benchmark::DoNotOptimize(q.value(c).asString());
        ++rows;
      }
      return false;
    });
    if (rows != 3000) state.SkipWithError("rows missing");
  }
}

BENCHMARK(BM_ContactText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContactTextBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Birthdays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BirthdaysBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagSearchBare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

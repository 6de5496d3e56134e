// - the single-list import of 2,000 items ("Sostituisci tutto", one transaction,
//   the generator restarted) against the same rows inserted bare in one
//   transaction after the same delete; goal: at most 1.5 times;
// - a keystroke in a search box of "Tabella Inci" over 5,000 ingredients (the
//   other box emptied, the grid filtered and shown again); goal: under 100 ms.
//
//   build/bin/catalogo_bench [--benchmark_repetitions=6]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../main/datamodule/bench/BenchProgram.h"
#include "EsteticaFarmaci.h"
#include "EsteticaImporta.h"
#include "EsteticaInciDlg.h"
#include "FbDatabase.h"
#include "InciDatabase.h"
#include "SqlDataSet.h"

namespace {

// Members are destroyed in reverse order, so the connection c closes before dir removes the folder
// that holds its database file.
struct Fixture {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<cfgtest::Conn> c;
  std::vector<estetica::TRigaLista> righe;
  Fixture() {
    path = dir.filePath("CONFIG.GDB");
    QFile::copy(cfgtest::newDatabase(), path);
    // QFile::copy carries over the permissions of the source, so write access is set explicitly in
    // case the template is read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    c = std::make_unique<cfgtest::Conn>(path);
    estetica::TFarmaciStore s(c->db, &c->tr);
    s.AllineaSchema();
    for (int i = 1; i <= 2000; ++i)
      righe.push_back({{"ID_FARM_PREF", QString::number(i)},
                       {"SNOMECOMM", QString("Elemento %1").arg(i)},
                       {"SCODMINSAN", QString("C%1").arg(i)},
                       {"SPOSOLOGIA", "una applicazione al giorno, la sera"},
                       {"DESCRIZIONE", "descrizione dell'elemento"},
                       {"ID_PATOLOGIA", QString::number(i % 6)},
                       {"ID_AZIENDA", "1"},
                       {"ID_BIOTIPO", "2"},
                       {"LISTAFARM", "Bench"}});
    // Commits what is pending in c->tr, so other transactions, such as the one in BM_BareInserts,
    // can see it, while c->tr stays usable.
    c->tr.commitRetaining();
    // The ingredient database beside it, 5,000 rows.
    dbcheck::EnsureInciDatabase(path);
    cfgtest::Conn inci(dir.filePath("inci.gdb"));
    // The loop runs inside the server as one statement, which avoids a round trip per row. It
    // starts at 11 and leaves the lower ids alone; row 11 gets 'Funzione 2' and category 6, row 12
    // category 1.
    inci.exec(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 11;
BEGIN
  WHILE (I <= 5000) DO
  BEGIN
    INSERT INTO INCI (ID, INCI, ITALIANO, FUNZIONE, ID_CATEGORIA)
      VALUES (:I, 'INGREDIENT ' || :I || ' EXTRACT', 'Ingrediente ' || :I, 'Funzione ' || MOD(:I, 9), MOD(:I, 6) + 1);
    I = I + 1;
  END
END)");
  }
};

// Built at the first call, before that benchmark's timed loop starts, then shared by the
// benchmarks of this program, so the setup is paid once.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ImportaLista(benchmark::State& state) {
  Fixture& f = fixture();
  estetica::TFarmaciStore s(f.c->db, &f.c->tr);
  estetica::TImportaFarmaci imp(s, f.c->db);
  for (auto _ : state) {
    const estetica::TEsitoImport e = imp.ImportaLista(f.righe, estetica::SostituisciTutto, "Bench", QString());
    // A time for fewer or more rows could not be compared with BM_BareInserts, so a wrong count is
    // reported as an error.
    if (e.importate != 2000) state.SkipWithError("rows not imported");
  }
}
BENCHMARK(BM_ImportaLista)->Unit(benchmark::kMillisecond);

// The same rows inserted bare after the same delete, in one transaction.
void BM_BareInserts(benchmark::State& state) {
  Fixture& f = fixture();
  // These names serve both as keys of the row and as SQL parameters. ID_FARM_PREF is left out
  // because the generator supplies it.
  const QStringList cols{"SNOMECOMM", "SCODMINSAN", "SPOSOLOGIA", "DESCRIZIONE", "ID_PATOLOGIA", "ID_AZIENDA", "ID_BIOTIPO", "LISTAFARM"};
  for (auto _ : state) {
    db::Transaction tr(&f.c->db);
    tr.start();
    db::Query del(&f.c->db, &tr);
    // The filter matches what the insert below writes, so each pass removes the 2,000 rows of the
    // one before and the table does not grow.
    del.setSQL("delete from FARM_PREF where ID_RICETTA_PREF = 0 and LISTAFARM = 'Bench'");
    del.execute();
    db::Query q(&f.c->db, &tr);
    q.setSQL("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SCODMINSAN, SPOSOLOGIA, DESCRIZIONE, "
             "ID_PATOLOGIA, ID_AZIENDA, ID_BIOTIPO, LISTAFARM) values (gen_id(ID_FARM_PREF_GEN, 1), 0, :SNOMECOMM, "
             ":SCODMINSAN, :SPOSOLOGIA, :DESCRIZIONE, :ID_PATOLOGIA, :ID_AZIENDA, :ID_BIOTIPO, :LISTAFARM)");
    // The statement text is set once and run 2,000 times with new values, eight binds per row.
    for (const auto& r : f.righe) {
      for (const QString& c : cols) q.bind(c, r.value(c));
      q.execute();
    }
    // The commit lies inside the timed loop, so its cost counts as part of the pass.
    tr.commit();
  }
}
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond);

void BM_RicercaInci(benchmark::State& state) {
  Fixture& f = fixture();
  TEsteticaInciDlg dlg(nullptr);
  dlg.ptrConfig = &f.c->db;
  dlg.Apri();
  dlg.show();
  // Even passes write to EditInci and odd ones to EditItaliano, so the first box gets "ingr" and
  // "ingrediente 12", the second "4" and the empty text.
  const QStringList testi{"ingr", "4", "ingrediente 12", ""};
  int i = 0;
  for (auto _ : state) {
    QLineEdit* box = i % 2 ? dlg.EditItaliano : dlg.EditInci;
    box->setText(testi[i % testi.size()]);
    // Handles the pending events within the measured time, so queued repaints of the shown dialog
    // count too.
    QCoreApplication::processEvents();
    ++i;
  }
  dlg.reject();
}
BENCHMARK(BM_RicercaInci)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

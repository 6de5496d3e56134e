// - the whole-data import of a catalogue of 5,000 items and 500 protocols (with 5
//   members each) into a configuration database, against the same rows inserted
//   bare in one transaction after the same deletes; goal: at most 1.5 times;
// - the prescription dialog opened on a patient with 200 prescriptions of 10 lines
//   and a catalogue of 5,000 items (the list, the lines of the newest, the kinds and
//   the whole catalogue read), against the bare selects of the same rows; goal: at
//   most 1.3 times.
//
//   build/bin/farmaci_bench [--benchmark_repetitions=6]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../main/datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "EsteticaFarmaci.h"
#include "EsteticaPrescrDlg.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace {

// Builds a throwaway configuration database once and exports it to tot.xml: 5,000 catalogue items
// plus 500 protocols of 5 members, so 7,500 FARM_PREF rows inserted. Both import benchmarks take
// their rows from that file. Members are destroyed in reverse order, so the connection goes before
// the temporary directory that holds its database.
struct Fixture {
  QTemporaryDir dir;
  QString path, file;
  std::unique_ptr<cfgtest::Conn> c;
  Fixture() {
    path = dir.filePath("CONFIG.GDB");
    QFile::copy(cfgtest::newDatabase(), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    c = std::make_unique<cfgtest::Conn>(path);
    estetica::TFarmaciStore s(c->db, &c->tr);
    s.AllineaSchema();
    s.SeminaKinds();
    db::Query ins(&c->db, &c->tr);
    ins.setSQL("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SCODMINSAN, SPOSOLOGIA, DESCRIZIONE, "
               "ID_PATOLOGIA, ID_AZIENDA, ID_BIOTIPO, LISTAFARM, GUID) values (:I, :R, :N, :C, :P, :D, :T, 1, 2, :L, 1234)");
    for (int i = 1; i <= 5000; ++i) {
      ins.bind("I", i);
      // ID_RICETTA_PREF 0 marks a plain catalogue item; a protocol's member carries the protocol's
      // number, 1 to 500, instead.
      ins.bind("R", 0);
      ins.bind("N", QString("Elemento %1").arg(i));
      ins.bind("C", QString("C%1").arg(i));
      ins.bind("P", "una applicazione al giorno, la sera");
      ins.bind("D", "descrizione dell'elemento");
      ins.bind("T", i % 6);
      ins.bind("L", QString("Lista %1").arg(i % 7));
      ins.execute();
    }
    db::Query pr(&c->db, &c->tr);
    pr.setSQL("insert into RICETTA_PREF (ID_RICETTA_PREF, DESCRIZIONE, VIEWID, TIPO) values (:I, :D, :I, 1)");
    for (int p = 1; p <= 500; ++p) {
      pr.bind("I", p);
      pr.bind("D", QString("Protocollo %1").arg(p));
      pr.execute();
      for (int m = 0; m < 5; ++m) {
        // Member ids step by 7 for each protocol: protocol 1 gets 8 to 12, protocol 500 gets 3501
        // to 3505. They repeat ids of catalogue items, so ID_FARM_PREF alone does not identify a
        // row here. Only I, R and N are bound again; the other parameters are left as the last
        // catalogue item set them (C5000, Lista 2).
        ins.bind("I", 1 + (p * 7 + m) % 5000);
        ins.bind("R", p);
        ins.bind("N", QString("Elemento %1").arg(1 + (p * 7 + m) % 5000));
        ins.execute();
      }
    }
    c->tr.commitRetaining();
    file = dir.filePath("tot.xml");
    s.EsportaTutto(file);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Importa(benchmark::State& state) {
  Fixture& f = fixture();
  estetica::TFarmaciStore s(f.c->db, &f.c->tr);
  for (auto _ : state) s.Importa(f.file);
}
BENCHMARK(BM_Importa)->Unit(benchmark::kMillisecond);

// The same rows, read once beforehand, inserted bare.
void BM_BareInserts(benchmark::State& state) {
  Fixture& f = fixture();
  QFile in(f.file);
  in.open(QIODevice::ReadOnly);
  // Parsing happens once, outside the timed loop, so the baseline pays for the deletes, the
  // inserts and the commit but not for reading the XML.
  const estetica::TDatiTotali dati = estetica::LeggiEsportazioneTotale(in.readAll(), estetica::ColonneStandard());
  for (auto _ : state) {
    db::Transaction tr(&f.c->db);
    tr.start();
    for (const char* t : {"delete from POSOLOGIE", "delete from RICETTA_PREF", "delete from FARM_PREF"}) {
      db::Query q(&f.c->db, &tr);
      q.setSQL(t);
      q.execute();
    }
    // Inserts a table's rows through one query whose columns come from the first row's keys; a key
    // found only in a later row would not be inserted. Each parameter is named after its column,
    // so keys A and B give (A,B) values (:A,:B). An empty list must return early, as front() needs
    // a first row.
    auto bare = [&](const char* table, const std::vector<estetica::TRigaScambio>& rows) {
      if (rows.empty()) return;
      QStringList cols = rows.front().keys();
      cols.sort();
      QStringList params;
      for (const QString& c : cols) params << ":" + c;
      db::Query q(&f.c->db, &tr);
      q.setSQL(QString("insert into %1 (%2) values (%3)").arg(table, cols.join(','), params.join(',')));
      for (const auto& r : rows) {
        for (const QString& c : cols) q.bind(c, r.value(c));
        q.execute();
      }
    };
    bare("POSOLOGIE", dati.posologie);
    bare("RICETTA_PREF", dati.ricette);
    bare("FARM_PREF", dati.farmaci);
    tr.commit();
  }
}
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond);

struct Apertura {
  bench::Program prog;
  Apertura()
      : prog(bench::patientFile("lmfarmaci_bench_v1.fdb", [](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          // Prescription P is dated P days before 1 June 2025, so number 1 (31 May) is the newest.
          // Line ids are P * 100 + L: 101 to 110 for the first, 20001 to 20010 for the last, with
          // no overlap while a prescription has fewer than 100 lines.
          d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE P INTEGER = 1;
DECLARE L INTEGER;
BEGIN
  WHILE (P <= 200) DO
  BEGIN
    INSERT INTO PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, DATA, OP) VALUES (12, :P, CAST('2025-06-01' AS DATE) - :P, 'AB');
    L = 1;
    WHILE (L <= 10) DO
    BEGIN
      INSERT INTO PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, Q, SNOMECOMM, POSOLOGIA, ID_PATOLOGIA)
        VALUES (12, :P, :P * 100 + :L, 1, 'Elemento ' || :L, 'una volta al giorno', MOD(:L, 6));
      L = L + 1;
    END
    P = P + 1;
  END
END)");
        })) {
    db::Database* cfg = prog.dm->IBDatabaseConfig;
    // Cleared first so that the catalogue holds exactly the 5,000 rows the benchmark checks for.
    // MOD gives each a non-null ID_PATOLOGIA from 0 to 5, so the bare select's filter keeps them
    // all.
    cfg->executeImmediate("delete from FARM_PREF");
    cfg->executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 5000) DO
  BEGIN
    INSERT INTO FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SPOSOLOGIA, ID_PATOLOGIA, LISTAFARM, GUID)
      VALUES (:I, 0, 'Elemento ' || :I, 'una volta al giorno', MOD(:I, 6), 'Lista ' || MOD(:I, 7), 1234);
    I = I + 1;
  END
END)");
    prog.dm->CaricaPaziente(12);
    // The schema patched and the kinds seeded once, as the first opening does.
    TEsteticaPrescrDlg first(nullptr);
    first.show();
    first.reject();
  }
};

Apertura& apertura() {
  // Never deleted, so the program and its databases are not torn down by static destruction after
  // main has returned.
  static Apertura* a = new Apertura;
  return *a;
}

void BM_AperturaPrescrizioni(benchmark::State& state) {
  Apertura& a = apertura();
  for (auto _ : state) {
    auto* d = new TEsteticaPrescrDlg(nullptr);
    d->show();
    // Fetching to the end makes the timing cover the same rows the bare selects drain.
    d->Testa()->fetchAll();
    d->Righe()->fetchAll();
    d->IBFarmaci->fetchAll();
    if (d->Testa()->fetchedCount() != 200 || d->Righe()->fetchedCount() != 10 || d->IBFarmaci->fetchedCount() != 5000)
      state.SkipWithError("rows not read");
    state.PauseTiming();
    d->reject();
    delete d;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AperturaPrescrizioni)->Unit(benchmark::kMillisecond);

void BM_AperturaBare(benchmark::State& state) {
  Apertura& a = apertura();
  db::Database* paz = a.prog.dm->IBAn->database();
  db::Database* cfg = a.prog.dm->IBDatabaseConfig;
  auto drain = [](db::Database* d, const QString& sql) {
    db::Query q(d);
    q.setSQL(sql);
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int i = 0; i < q.columnCount(); ++i) benchmark::DoNotOptimize(q.value(i));
      ++n;
    }
    q.close();
    return n;
  };
  for (auto _ : state) {
    drain(paz, "select * from PRESCRIZIONE where CODICE_CLIENTE = 12 order by data desc");
    // Prescription 1 has the latest date, so these are the lines of the first row of the select
    // above.
    drain(paz, "select * from PRESCR_DETT where CODICE_CLIENTE = 12 and ID_PRESCRIZIONE = 1");
    for (int k = 0; k < 4; ++k)
      drain(cfg, QString("select * from POSOLOGIE where tipo = '%1' order by UPPER(DESCRIZIONE)").arg(k));
    drain(cfg, "select * from FARM_PREF where ID_PATOLOGIA is not null and ID_RICETTA_PREF = 0 order by UPPER(SNOMECOMM)");
  }
}
BENCHMARK(BM_AperturaBare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

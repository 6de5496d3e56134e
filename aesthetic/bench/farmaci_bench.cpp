// The whole-data import of a catalogue of 5,000 items and 500 protocols (with 5
// members each) into a configuration database, against the same rows inserted
// bare in one transaction after the same deletes; goal: at most 1.5 times.
//
//   build/bin/farmaci_bench [--benchmark_repetitions=6]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "EsteticaFarmaci.h"
#include "FbDatabase.h"

namespace {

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
  const estetica::TDatiTotali dati = estetica::LeggiEsportazioneTotale(in.readAll(), estetica::ColonneStandard());
  for (auto _ : state) {
    db::Transaction tr(&f.c->db);
    tr.start();
    for (const char* t : {"delete from POSOLOGIE", "delete from RICETTA_PREF", "delete from FARM_PREF"}) {
      db::Query q(&f.c->db, &tr);
      q.setSQL(t);
      q.execute();
    }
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

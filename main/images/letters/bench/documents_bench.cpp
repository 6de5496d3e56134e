// The documents window opened on a patient with 1,000 issued documents and a practice
// with 500 templates (issued page, then the templates of all categories), against the
// bare selects of the same rows (goal: at most 1.5x).
//
//   QT_QPA_PLATFORM=offscreen build/bin/documents_bench [--benchmark_repetitions=6]
#include "../../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "StampaLetteraDlg1.h"

#include <QCheckBox>

namespace {

// IDDOC runs from 1 to 1000, all for client 1, and i % 5 spreads IDTIPO over the kinds 0 to 4.
// ICONA is not set, so these rows pass the "icona is null" condition of the bare select.
QString patientFile() {
  return bench::patientFile("lmletters_bench_documents_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    for (int i = 1; i <= 1000; ++i)
      d.executeImmediate(QString("insert into DOCUMENTI (IDDOC, CODICE_CLIENTE, DATA, TITOLO, TIPO, IDTIPO, LINK) values "
                                 "(%1, 1, '2024-01-01', 'Documento %1', 'Lettere', '%2', '+\\doc\\%1.pdf')")
                             .arg(i)
                             .arg(i % 5));
  });
}

// The member program is built before the constructor body runs, so the configuration database is
// there when the templates go in. They are stored in its own DOCUMENTI table, separate from the
// patient's table of the same name.
struct Practice {
  bench::Program program{patientFile()};
  Practice() {
    db::Database& c = *program.dm->IBDatabaseConfig;
    db::Transaction tr(&c);
    tr.start();
    db::Query q(&c, &tr);
    q.setSQL("delete from DOCUMENTI");
    q.execute();
    q.setSQL("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TIPOLOGIA, TESTO) values "
             "(:ID, :GUID, :D, :T, 0, 'IM', :TESTO)");
    // One query is bound again for each row inside a single transaction. The categories take i %
    // 10, so the 500 templates fall into ten categories of 50.
    for (int i = 1; i <= 500; ++i) {
      q.bind("ID", i);
      q.bind("GUID", 1000 + i);
      q.bind("D", QString("Modello %1").arg(i));
      q.bind("T", QString("Categoria %1").arg(i % 10));
      q.bind("TESTO", QString("{\\rtf1\\ansi Testo del modello %1\\par}").arg(i));
      q.execute();
    }
    tr.commit();
    RegisterLetterWindows();
    program.dm->CaricaPaziente(1);
  }
};

// Built on the first call and shared by both benchmarks. They call it before their timing loop, so
// preparing the data is not measured.
Practice& practice() {
  static Practice p;
  return p;
}

void BM_OpenDocumentsWindow(benchmark::State& state) {
  TDMClt& dm = *practice().program.dm;
  for (auto _ : state) {
    // These data sets belong to the data module and outlive the window, so they are closed to make
    // each pass read the rows again.
    dm.IBDoc->close();
    dm.IBDocTemp->close();
    TStampaLetteraDlg1 w(dm);
    w.showsituazione = true;
    w.show();
    QCoreApplication::processEvents();
    if (dm.IBDoc->recordCount() != 1000) state.SkipWithError("documenti mancanti");
    w.CheckTutte->setChecked(true);
    w.ApriPagina3(false);
    if (w.Store->IBDocumenti.recordCount() != 500) state.SkipWithError("modelli mancanti");
    w.close();
  }
}
// Real time also counts waiting for the database, which CPU time would leave out.
BENCHMARK(BM_OpenDocumentsWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSelects(benchmark::State& state) {
  TDMClt& dm = *practice().program.dm;
  for (auto _ : state) {
    ds::SqlDataSet docs(dm.IBAn->database(), nullptr);
    docs.setSelectSQL("select * from DOCUMENTI where codice_cliente = :C and (icona is null or icona not in (-1, -3, -5)) "
                      "order by data, IDDOC");
    docs.setParam("C", 1);
    docs.open();
    ds::SqlDataSet templates(dm.IBDatabaseConfig, nullptr);
    templates.setSelectSQL("select * from DOCUMENTI order by TIPOLOGIA,descrizione");
    templates.open();
    if (docs.recordCount() != 1000 || templates.recordCount() != 500) state.SkipWithError("righe mancanti");
  }
}
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

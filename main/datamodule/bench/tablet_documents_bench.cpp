// The practice's standard documents prepared for a new patient on the tablet
// (InvioDocTable): three one-page letters added to his documents, each merged
// with his data and rendered into JPEG pages, and the offer made to the local
// data server; against the bare ExportJpeg of the same three reports (template
// loaded, text set, prepared, exported).
//
//   build/bin/tablet_documents_bench [--benchmark_repetitions=5]
#include <QTcpServer>

#include "BenchProgram.h"
#include "DMClt.h"
#include "IniFile.h"
#include "Report.h"
#include "ReportFormat.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"

namespace {

const char* const kLetter = "{\\rtf1\\ansi Gentile [\"Cognome\"] [Nome] di [\"Citta\"],\\par la informiamo che %1.\\par}";

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_tabletdocs_v1.fdb", [](db::Database& d) { bench::addPatientWithFolder(d); });
}

// The letters' template: its text in "Rich2" of the master band.
QByteArray letterTemplate() {
  rpt::Template t;
  rpt::Band b;
  b.type = rpt::BandType::ReportTitle;
  b.name = "MasterData2";
  b.height = 40;
  rpt::ReportObject rich;
  rich.kind = rpt::ObjectKind::RichText;
  rich.name = "Rich2";
  rich.width = 180;
  rich.height = 20;
  rich.stretch = true;
  b.objects.push_back(rich);
  t.bands.push_back(b);
  return rpt::WriteTemplate(t);
}

struct Setup {
  bench::Program p{patientFile()};
  Setup() {
    db::Database& c = *p.dm->IBDatabaseConfig;
    c.executeImmediate("delete from documenti");
    for (int i = 1; i <= 3; ++i) {
      db::Query q(&c);
      q.setSQL("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (:I, :G, :D, 'Lettera', 0, :T)");
      q.bind("I", i);
      q.bind("G", 300 + i);
      q.bind("D", QString("Lettera %1").arg(i));
      q.bind("T", QString(kLetter).arg(i));
      q.execute();
    }
    db::Query s(&c);
    s.setSQL("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT_FR4) values (900, 'Lettere', 'Tablet', :R)");
    s.bind("R", letterTemplate());
    s.execute();
    db::Query m(&c);
    m.setSQL("update or insert into IMP_MODULE (ID, TIPO1, STRUCT_1) values (27, 'ModDigitale', :S) matching (ID)");
    m.bind("S", QByteArray(R"({"Report":"Tablet","FirmaDoc":true,"doc":[{"guid":301},{"guid":302},{"guid":303}]})"));
    m.execute();
    c.defaultTransaction()->commit();
    // The offer goes to the server library on a free port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    settings::IniFile(settings::programFolder() + "/config.ini")
        .WriteString("HttpLocale", "Porta", QString::number(probe.serverPort()));
    probe.close();
    QFile::link(QCoreApplication::applicationDirPath() + "/libLmRestSvr.so", settings::programFolder() + "/libLmRestSvr.so");
  }
  void clearDocuments() { p.dm->listDB[0]->executeImmediate("delete from DOCUMENTI where CODICE_CLIENTE = 1"); }
};

// Made on first use and freed while the application still exists.
std::unique_ptr<Setup>& setupHolder() {
  static std::unique_ptr<Setup> s;
  return s;
}

Setup& setup() {
  if (!setupHolder()) setupHolder() = std::make_unique<Setup>();
  return *setupHolder();
}

void BM_InvioDocTable(benchmark::State& state) {
  Setup& s = setup();
  TDMClt& dm = *s.p.dm;
  db::Database* file = dm.listDB[0].get();
  // One run first, untimed: the first offer loads the local server's library.
  bool warm = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!warm) {
      warm = true;
      s.clearDocuments();
      dm.listTR[0]->startIfNeeded();
      ds::SqlDataSet row(file, dm.listTR[0].get());
      row.setSelectSQL("select * from ANAGRAFICA where CODICE_CLIENTE = 1");
      row.open();
      tablet::InvioDocTable(TabletContextOf(dm), row, 0);
      if (dm.listOpenJpeg) {
        for (const QString& f : *dm.listOpenJpeg) QFile::remove(f);
        dm.listOpenJpeg->clear();
      }
      dm.listTR[0]->commit();
    }
    s.clearDocuments();
    dm.listTR[0]->startIfNeeded();
    ds::SqlDataSet row(file, dm.listTR[0].get());
    row.setSelectSQL("select * from ANAGRAFICA where CODICE_CLIENTE = 1");
    row.open();
    state.ResumeTiming();
    const QJsonObject r = tablet::InvioDocTable(TabletContextOf(dm), row, 0);
    state.PauseTiming();
    if (!r.value("doc").toBool()) {
      state.SkipWithError("documenti non preparati");
      break;
    }
    if (dm.listOpenJpeg) {
      for (const QString& f : *dm.listOpenJpeg) QFile::remove(f);
      dm.listOpenJpeg->clear();
    }
    dm.listTR[0]->commit();
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InvioDocTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareExportJpeg(benchmark::State& state) {
  Setup& s = setup();
  TDMClt& dm = *s.p.dm;
  QTemporaryDir out;
  for (auto _ : state) {
    for (int i = 1; i <= 3; ++i) {
      rpt::Report report;
      dm.CaricaTipoReport(&report, "Lettere", "Tablet");
      report.FindObject("Rich2")->data = QString(kLetter).arg(i).toUtf8();
      if (!report.PrepareReport()) {
        state.SkipWithError("report non preparato");
        return;
      }
      const QStringList pages = report.ExportJpeg(out.filePath(QString("l%1").arg(i)));
      benchmark::DoNotOptimize(pages);
      for (const QString& f : pages) QFile::remove(f);
    }
  }
}
BENCHMARK(BM_BareExportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, [] { setupHolder().reset(); }); }

// The patient search over three data files of 100,000 patients each, for a
// two-letter surname fragment: the dialog's file search into its result table
// (rows appended, then sorted by surname, name and file), with the first page read
// beside it as the dialog does (the first file's rows from the whole search, the other
// files' from its workers; shown at the search's next check),
// against the bare statement of the same search reading the same columns into plain
// memory. Counters: first_page_ms (the first page in its table), rows.
// The files are built once into /tmp (lmsearch_bench_*.fdb) and kept.
//
//   build/bin/patient_search_bench [--benchmark_repetitions=6]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "FbDatabase.h"
#include "Folders.h"
#include "KeptFile.h"
#include "MemDataSet.h"
#include "PatientFixture.h"
#include "PatientSchema.h"
#include "PatientSearch.h"

namespace {

constexpr int kPatients = 100000;
const char* kFragment = "ro";

QString benchFile(int i) { return QDir::temp().filePath(QString("lmsearch_bench_v2_%1.fdb").arg(i)); }

std::unique_ptr<db::Database> openFile(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  d->setSqlDialect(1);
  d->open();
  return d;
}

// Patients with common Italian surnames, so that the fragment finds a realistic share.
void ensureFiles() {
  static const char* surnames[] = {"Rossi",    "Russo",   "Ferrari", "Esposito", "Bianchi", "Romano",  "Colombo",
                                   "Ricci",    "Marino",  "Greco",   "Bruno",    "Gallo",   "Conti",   "De Luca",
                                   "Mancini",  "Costa",   "Giordano", "Rizzo",   "Lombardi", "Moretti", "Barbieri",
                                   "Fontana",  "Santoro", "Mariani", "Rinaldi",  "Caruso",  "Ferrara", "Galli",
                                   "Martini",  "Leone",   "Longo",   "Gentile",  "Martinelli", "Vitale", "Lombardo"};
  const int n = int(sizeof surnames / sizeof *surnames);
  // Names of letters only (the fixture's are "NOME" and a number).
  static const char* names[] = {"Mario", "Giuseppe", "Anna", "Luca", "Giulia", "Marco", "Francesca", "Paolo",
                                "Chiara", "Andrea", "Sara", "Stefano", "Elena", "Davide", "Laura", "Matteo",
                                "Valentina", "Simone", "Alessia", "Roberto", "Silvia", "Giorgio", "Marta"};
  const int nn = int(sizeof names / sizeof *names);
  for (int f = 0; f < 3; ++f) {
    lmtest::keptFile(benchFile(f), [&](const QString& part) {
      dbcheck::CreatePatientFile(part, dbcheck::fixtureUser(), dbcheck::fixturePassword(), settings::programFolder());
      auto d = openFile(part);
      dbcheck::FillPatientFile(d.get(), kPatients, 0);
      QString cases;
      for (int i = 0; i < n; ++i) cases += QString(" when %1 then '%2'").arg(i).arg(surnames[i]);
      db::Query q(d.get(), d->defaultTransaction());
      d->defaultTransaction()->startIfNeeded();
      q.setSQL(QString("update ANAGRAFICA set COGNOME = case mod(CODICE_CLIENTE + %1, %2)%3 end where CODICE_CLIENTE > 0")
                   .arg(f * 7)
                   .arg(n)
                   .arg(cases));
      q.execute();
      QString nameCases;
      for (int i = 0; i < nn; ++i) nameCases += QString(" when %1 then '%2'").arg(i).arg(names[i]);
      q.setSQL(QString("update ANAGRAFICA set NOME = case mod(CODICE_CLIENTE * 7, %1)%2 end where CODICE_CLIENTE > 0")
                   .arg(nn)
                   .arg(nameCases));
      q.execute();
      d->defaultTransaction()->commit();
      // The old versions the updates left are cleaned up by the first reader: here, once,
      // not in the first timed search.
      d->defaultTransaction()->start();
      q.setSQL("select count(*) from ANAGRAFICA");
      q.execute();
      q.next();
      q.close();
      d->defaultTransaction()->commit();
      d->close();
    });
  }
}

struct Files {
  std::vector<std::unique_ptr<db::Database>> dbs;
  // The first page's attachments, kept from one search to the next as the dialog keeps them.
  std::vector<std::unique_ptr<db::Database>> pageDbs;
  std::vector<TSearchFirstPage::Source> pageSources;
  Files() {
    ensureFiles();
    for (int f = 0; f < 3; ++f) {
      dbs.push_back(openFile(benchFile(f)));
      pageDbs.push_back(openFile(benchFile(f)));
      pageSources.push_back({f, benchFile(f), dbs.back()->params(), 1, pageDbs.back().get()});
    }
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_SearchDialogFiles(benchmark::State& state) {
  Files& fs = files();
  TPatientSearchFilter filter;
  filter.Cognome = kFragment;
  ds::MemDataSet table;
  DefinePatientSearchTable(table);
  table.open();
  qint64 rows = 0, firstPageNs = 0, pages = 0;
  // As the dialog: the first file's first rows come from the whole search, the others' from workers.
  const std::vector<TSearchFirstPage::Source> sources(fs.pageSources.begin() + 1, fs.pageSources.end());
  const int cog = table.fieldByName("COG").index();
  // The grid's first rows, read as the grid reads them.
  auto readPage = [&table, cog] {
    QString seen;
    for (int r = 0; r < SearchPageRows && r < table.fetchedCount(); ++r) seen += table.valueAt(r, cog).toString();
    benchmark::DoNotOptimize(seen);
  };
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    qint64 pageNs = -1;
    TSearchFirstPage page(sources, filter, {});
    std::vector<TSearchRow> found;
    size_t firstFileRows = 0;
    const auto goOn = [&] {
      if (pageNs < 0 && firstFileRows > 0 && page.ready()) {
        std::vector<TSearchRow> rows;
        if (page.take(rows, &found, firstFileRows)) {
          FillSearchResults(rows, table);
          readPage();
          pageNs = t.nsecsElapsed();
        } else {
          pageNs = 0;  // no page: counted with the whole result
        }
      }
      return true;
    };
    int cid = 0;
    for (int f = 0; f < 3; ++f) {
      SearchPatientFile(*fs.dbs[f], *fs.dbs[f]->defaultTransaction(), filter, {}, f, found, cid, goOn);
      if (f == 0) {
        firstFileRows = found.size();
        goOn();
      }
    }
    page.cancel();
    FillSearchResults(found, table);
    readPage();
    firstPageNs += pageNs > 0 ? pageNs : t.nsecsElapsed();
    pages += pageNs > 0 ? 1 : 0;
    rows = cid;
  }
  state.counters["rows"] = double(rows);
  state.counters["first_page_ms"] = double(firstPageNs) / double(state.iterations()) / 1e6;
  state.counters["pages_shown"] = double(pages) / double(state.iterations());
}

// The first page alone: the three files' page statements at once, merged.
void BM_FirstPageAlone(benchmark::State& state) {
  Files& fs = files();
  TPatientSearchFilter filter;
  filter.Cognome = kFragment;
  const std::vector<TSearchFirstPage::Source>& sources = fs.pageSources;
  size_t shown = 0;
  for (auto _ : state) {
    TSearchFirstPage page(sources, filter, {});
    page.wait();
    std::vector<TSearchRow> rows;
    page.take(rows);
    shown = rows.size();
  }
  state.counters["rows"] = double(shown);
}

struct Row {
  QString cog, nom, cf;
  int id = 0, file = 0;
  QVariant flags[5];
  QDate born;
  QString web;
};

void BM_BareStatement(benchmark::State& state) {
  Files& fs = files();
  TPatientSearchFilter filter;
  filter.Cognome = kFragment;
  const TSearchStatement st = PatientSearchStatement(filter);
  std::vector<Row> out;
  for (auto _ : state) {
    out.clear();
    for (int f = 0; f < 3; ++f) {
      db::Database* d = fs.dbs[f].get();
      d->defaultTransaction()->startIfNeeded();
      db::Query q(d, d->defaultTransaction());
      q.setSQL(st.sql);
      for (const auto& [name, value] : st.params) q.bind(name, value);
      q.execute();
      while (q.next()) {
        Row r;
        r.cog = q.value(0).asString();
        r.nom = q.value(1).asString();
        r.cf = q.value(2).asString();
        r.id = q.value(3).asInteger();
        const int flagCols[] = {4, 6, 7, 8, 9};
        for (int k = 0; k < 5; ++k) r.flags[k] = q.value(flagCols[k]).variant();
        r.born = q.value(10).asDate();
        r.web = q.value(12).asString();
        r.file = f + 1;
        out.push_back(std::move(r));
      }
      q.close();
    }
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
      if (int c = QString::compare(a.cog, b.cog, Qt::CaseInsensitive)) return c < 0;
      if (int c = QString::compare(a.nom, b.nom, Qt::CaseInsensitive)) return c < 0;
      return a.file < b.file;
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rows"] = double(out.size());
}

BENCHMARK(BM_SearchDialogFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstPageAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareStatement)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

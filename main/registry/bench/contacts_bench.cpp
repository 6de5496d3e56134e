// The address book's cards: five data files of 12,000 patients each read by the loader
// (own attachments, every column, one sort on the name) against the bare selects of
// the same rows; and one filter keystroke over the 60,000 cards.
//
//   build/bin/contacts_bench [--benchmark_repetitions=3]
#include "../../datamodule/bench/BenchProgram.h"
#include "ContactStore.h"
#include "MemDataSet.h"

namespace {

// Compares a threaded loader with plain selects over the same generated files, then times
// filtering the loaded cards. Files creates the databases once and keeps only their connection
// details in use; the selects and the loader attach from those details on every pass. Each
// benchmark that reads the files calls files() before its loop, so building them is not timed.
constexpr int kFiles = 5;

QString contactsFile(int n) {
  return bench::patientFile(QString("lmregistry_bench_contacts_%1_v1.fdb").arg(n), [n](db::Database& d) {
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 12000) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, TELEFONO, TELCELL, EMAIL, INDIRIZZO, CITTA)
      VALUES (:I + 1, 'COGNOME' || MOD(:I * 7919 + %1, 12007), 'NOME' || :I, 'B' || :I, MOD(:I, 10) / 9,
              '011 ' || :I, '333 ' || :I, 'p' || :I || '@posta.it', 'Via Roma ' || :I, 'TORINO');
    I = I + 1;
  END
END)")
                           .arg(n * 131));
  });
}

struct Files {
  std::vector<std::unique_ptr<db::Database>> dbs;
  QList<contacts::TContactFile> list;
  Files() {
    for (int i = 0; i < kFiles; ++i) {
      dbs.push_back(bench::openFile(contactsFile(i)));
      list << contacts::ContactFileOf(*dbs.back());
      // Closed once its details are taken, so the timed code works through its own attachments.
      dbs.back()->close();
    }
  }
};

Files& files() {
  static Files f;
  return f;
}

// With everyColumn false only the first column of each row is read, which gives the cost of
// fetching alone.
void bareSelects(bool everyColumn) {
  for (const contacts::TContactFile& cf : files().list) {
    db::Database d;
    d.setDatabaseName(cf.databaseName);
    d.setParams(cf.params);
    d.setSqlDialect(cf.dialect);
    d.open();
    {
      db::Transaction tr(&d);
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL(contacts::ContactSql());
      q.execute();
      int n = 0;
      while (q.next()) {
        if (everyColumn)
          for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        else
          benchmark::DoNotOptimize(q.value(0).asString());
        ++n;
      }
      benchmark::DoNotOptimize(n);
      q.close();
      tr.commit();
    }
    d.close();
  }
}

void BM_ContactsBareSelects(benchmark::State& s) {
  files();
  for (auto _ : s) bareSelects(false);
}
BENCHMARK(BM_ContactsBareSelects)->Unit(benchmark::kMillisecond);

void BM_ContactsBareSelectsEveryColumn(benchmark::State& s) {
  files();
  for (auto _ : s) bareSelects(true);
}
BENCHMARK(BM_ContactsBareSelectsEveryColumn)->Unit(benchmark::kMillisecond);

void BM_ContactsLoader(benchmark::State& s) {
  files();
  for (auto _ : s) {
    // A new dataset on each pass, so the count checked below, 5 * 12000 = 60000, comes from this
    // load alone.
    ds::MemDataSet cards;
    contacts::TRubricaThread t(files().list, cards);
    t.start();
    t.wait();
    cards.first();
    if (!t.Completed() || cards.recordCount() != kFiles * 12000) s.SkipWithError("cards not read");
  }
}
BENCHMARK(BM_ContactsLoader)->Unit(benchmark::kMillisecond);

void BM_ContactsFilterKeystroke(benchmark::State& s) {
  files();
  static ds::MemDataSet cards;
  // Static, so the cards are loaded once even when the benchmark function is called again with
  // more iterations.
  static bool loaded = [] {
    contacts::TRubricaThread t(files().list, cards);
    t.start();
    t.wait();
    return t.Completed();
  }();
  if (!loaded) s.SkipWithError("cards not read");
  QString text;
  // The cards outlive this call, so the handler is set on every call to refer to the current text.
  cards.onFilterRecord = [&text](ds::DataSet& d) {
    return contacts::NameMatches(d.fieldByName("ALLCOG").asString(), text);
  };
  const QStringList keys = {"C", "CO", "COG", "COGNOME1", "COGNOME12", "X", ""};
  int k = 0;
  for (auto _ : s) {
    // The seven keys repeat in order, the empty text being followed by "C" again.
    text = keys[k++ % keys.size()];
    // Only the first pass switches the filter on; later ones must refilter, as the flag is already
    // set and only the text has changed.
    if (!cards.filtered())
      cards.setFiltered(true);
    else
      cards.refilter();
    cards.first();
    benchmark::DoNotOptimize(cards.recordCount());
  }
}
BENCHMARK(BM_ContactsFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

// Fetching 100,000 rows: the layer's Query with a raw copy of each row (what a
// dataset does) against a bare loop over the Firebird OO API.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QTemporaryDir>
#include <vector>

#include "FbDatabase.h"
#include "FbInternal.h"

namespace {

// Both benchmarks run this same text, so they differ only in how the rows are fetched.
const char* const kSelect = "SELECT ID, S, N, D FROM T";

// A temporary database with one table of 100,000 rows, IDs 0 to 99,999. `dir` is declared before
// `d` and so destroyed after it: the database object is gone before the directory is removed.
struct Fixture {
  QTemporaryDir dir;
  db::Database d;
  Fixture() {
    d.setDatabaseName(dir.filePath("bench.fdb"));
    d.createDatabase();
    d.executeImmediate("CREATE TABLE T (ID INTEGER, S VARCHAR(40), N NUMERIC(15,2), D DATE)");
    // The rows are generated inside the engine by one block, which avoids 100,000 separate
    // statements.
    d.executeImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
        "INSERT INTO T VALUES (:I, 'riga numero ' || :I, :I / 7.0, CURRENT_DATE); I = I + 1; END END");
  }
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void LayerRawRows(benchmark::State& state) {
  Fixture& f = fixture();
  // Each iteration times the whole cycle: transaction, prepare, execute, fetch and commit.
  for (auto _ : state) {
    db::Transaction t(&f.d);
    db::Query q(&f.d, &t);
    q.setSQL(kSelect);
    q.execute();
    std::vector<QByteArray> rows;
    rows.reserve(100000);
    while (q.next()) rows.push_back(q.rawRow());
    benchmark::DoNotOptimize(rows.size());
    t.commit();
  }
}

void BareOoApi(benchmark::State& state) {
  using namespace Firebird;
  Fixture& f = fixture();
  IAttachment* att = f.d.impl()->att;
  for (auto _ : state) {
    db::fb::Status st;
    ITransaction* tr = att->startTransaction(&st, 0, nullptr);
    // The 3 is the SQL dialect.
    IStatement* stmt = att->prepare(&st, tr, 0, kSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tr, nullptr, nullptr, meta, 0);
    std::vector<QByteArray> rows;
    rows.reserve(100000);
    // Every fetch overwrites `buf`, so each row is copied out, matching the copies made in
    // LayerRawRows.
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK)
      rows.emplace_back(reinterpret_cast<const char*>(buf.data()), int(buf.size()));
    benchmark::DoNotOptimize(rows.size());
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tr->commit(&st);
  }
}

}  // namespace

BENCHMARK(LayerRawRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOoApi)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

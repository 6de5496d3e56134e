// Fetching a patient-like table of 100,000 rows through SqlDataSet, against a
// bare Firebird OO-API loop over the same select, reading the same five
// columns into the same Qt types. Prints the ratio of the two at the end.
//
// The database is built once in the temporary folder and reused by later runs
// (delete lmdataset_bench_v1.fdb there to rebuild it).
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

#include "FbDatabase.h"
#include "SqlDataSet.h"

using namespace Firebird;

namespace {

constexpr int kRows = 100000;
// BM_BareFirebird reads columns by their position in this list, so reordering it means changing
// the cols array and the getScale index there too.
const char* const kSelect =
    "SELECT CODICE_CLIENTE, CODPERS, COGNOME, NOME, INDIRIZZO, CITTA, PROVINCIA, CAP, CODFISC,"
    " DATA_DI_NASCITA, LUOGO_NASCITA, SESSO, TELEFONO, TELCELL, EMAIL, SALDO, ETA, INCURA, DATA_INS, NOTE"
    " FROM ANAGRAFICA_B ORDER BY CODICE_CLIENTE";

QString benchPath() { return QDir::tempPath() + "/lmdataset_bench_v1.fdb"; }

// Builds under a temporary name and renames at the end: main only checks that the final file
// exists, so a build cut short must not leave one there.
void buildDatabase(const QString& path) {
  const QString part = path + ".part";
  QFile::remove(part);
  {
    db::Database d;
    d.setDatabaseName(part);
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.createDatabase();
    d.executeImmediate(
        "CREATE TABLE ANAGRAFICA_B (CODICE_CLIENTE INTEGER NOT NULL PRIMARY KEY, CODPERS VARCHAR(10),"
        " COGNOME VARCHAR(40), NOME VARCHAR(40), INDIRIZZO VARCHAR(60), CITTA VARCHAR(40), PROVINCIA CHAR(2),"
        " CAP VARCHAR(5), CODFISC VARCHAR(16), DATA_DI_NASCITA DATE, LUOGO_NASCITA VARCHAR(40), SESSO CHAR(1),"
        " TELEFONO VARCHAR(20), TELCELL VARCHAR(20), EMAIL VARCHAR(60), SALDO NUMERIC(15,2), ETA SMALLINT,"
        " INCURA CHAR(1), DATA_INS TIMESTAMP, NOTE BLOB SUB_TYPE TEXT)");
    // One block inserts all the rows inside the engine, without a round trip per row. MOD varies
    // the values: row 999 gets Cognome2 (999 - 997) and SALDO 999 * 1.25 = 1248.75.
    d.executeImmediate(QString(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
        " INSERT INTO ANAGRAFICA_B VALUES (:I, 'P' || :I, 'Cognome' || MOD(:I, 997), 'Nome' || MOD(:I, 313),"
        " 'Via Roma ' || MOD(:I, 200), 'Citta' || MOD(:I, 50), 'MI', '20100', 'RSSMRA80A01F205X',"
        " DATEADD(MOD(:I, 30000) DAY TO DATE '1930-01-01'), 'Milano', 'M', '02 1234567', '333 1234567',"
        " 'paziente' || :I || '@esempio.it', MOD(:I, 1000) * 1.25, MOD(:I, 90), '0',"
        " TIMESTAMP '2020-01-01 10:00:00', 'nota del paziente ' || :I);"
        " I = I + 1; END END").arg(kRows));
    d.close();
  }
  // QFile::rename does not overwrite, so an older file has to go first. The database is closed by
  // then.
  QFile::remove(path);
  QFile::rename(part, path);
}

// What both loops read from each row, so neither can skip the work.
struct Sink {
  // 64 bits are needed: the ids 1 to 100,000 alone add up to 5,000,050,000.
  qint64 ids = 0;
  qint64 chars = 0;
  qint64 days = 0;
  Currency total;
};

void BM_SqlDataSet(benchmark::State& state) {
  db::Database d;
  d.setDatabaseName(benchPath());
  d.setParams({"user_name=SYSDBA", "password=masterkey"});
  d.open();
  db::Transaction tr(&d);
  // The same isolation, nowait and read-only options as the tpb in BM_BareFirebird; change both
  // together or the ratio compares different transactions.
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  for (auto _ : state) {
    Sink s;
    // A new dataset per iteration puts prepare, open, fetch and close inside the timing, as in the
    // bare loop. Attaching and starting the transaction stay outside in both.
    ds::SqlDataSet q(&d, &tr);
    q.setSelectSQL(kSelect);
    q.open();
    // Fields are looked up by name once per opening, so the row loop measures only fetching and
    // decoding.
    ds::Field& id = q.fieldByName("CODICE_CLIENTE");
    ds::Field& cog = q.fieldByName("COGNOME");
    ds::Field& nom = q.fieldByName("NOME");
    ds::Field& nato = q.fieldByName("DATA_DI_NASCITA");
    ds::Field& saldo = q.fieldByName("SALDO");
    int rows = 0;
    for (q.first(); !q.eof(); q.next()) {
      s.ids += id.asInteger();
      s.chars += cog.asString().size() + nom.asString().size();
      s.days += nato.asDate().toJulianDay();
      s.total += saldo.asCurrency();
      ++rows;
    }
    q.close();
    if (rows != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareFirebird(benchmark::State& state) {
  db::ensureFirebirdEnvironment();
  IMaster* master = fb_get_master_interface();
  // This wrapper throws when a call reports an error, which is why no status is checked below.
  ThrowStatusWrapper st(master->getStatus());
  IProvider* prov = master->getDispatcher();
  IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  // Makes the engine deliver text as UTF-8, which the fromUtf8 call below relies on.
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  const QByteArray path = benchPath().toLocal8Bit();
  IAttachment* att = prov->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  dpb->dispose();
  const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                               isc_tpb_read};
  ITransaction* tra = att->startTransaction(&st, sizeof(tpb), tpb);
  for (auto _ : state) {
    Sink s;
    IStatement* stmt = att->prepare(&st, tra, 0, kSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned len = meta->getMessageLength(&st);
    std::vector<unsigned char> buf(len);
    // Select positions of CODICE_CLIENTE, COGNOME, NOME, DATA_DI_NASCITA and SALDO. The k taken by
    // isNull and text indexes this array, not the select list.
    const int cols[] = {0, 2, 3, 9, 15};
    unsigned off[5], nul[5];
    for (int k = 0; k < 5; ++k) {
      off[k] = meta->getOffset(&st, cols[k]);
      nul[k] = meta->getNullOffset(&st, cols[k]);
    }
    const int scale = meta->getScale(&st, 15);
    qint64 factor = 1;
    // Brings the stored integer to the four decimals of Currency's raw value. SALDO is
    // NUMERIC(15,2), so scale is -2 and factor becomes 10^2: 1.25 arrives as 125 and turns into
    // 12500.
    for (int k = 0; k < 4 + scale; ++k) factor *= 10;
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    int rows = 0;
    const auto isNull = [&](int k) { return *reinterpret_cast<const short*>(&buf[nul[k]]) != 0; };
    // A VARCHAR lies in the message as a two-byte length followed by its bytes, so this suits
    // COGNOME and NOME but not the CHAR columns, which have no length prefix.
    const auto text = [&](int k) {
      quint16 n;
      std::memcpy(&n, &buf[off[k]], 2);
      return QString::fromUtf8(reinterpret_cast<const char*>(&buf[off[k] + 2]), n);
    };
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
      if (!isNull(0)) {
        qint32 v;
        std::memcpy(&v, &buf[off[0]], 4);
        s.ids += v;
      }
      if (!isNull(1)) s.chars += text(1).size();
      if (!isNull(2)) s.chars += text(2).size();
      if (!isNull(3)) {
        ISC_DATE dd;
        std::memcpy(&dd, &buf[off[3]], 4);
        // ISC_DATE counts days from 17 November 1858, which is Julian day 2400001 in QDate. For 1
        // January 1970 it holds 40587, giving 2440588. Going through QDate builds the same type
        // that the dataset loop gets from asDate.
        s.days += QDate::fromJulianDay(qint64(dd) + 2400001).toJulianDay();
      }
      if (!isNull(4)) {
        qint64 v;
        std::memcpy(&v, &buf[off[4]], 8);
        s.total += Currency::fromRaw(v * factor);
      }
      ++rows;
    }
    rs->close(&st);
    // Metadata is reference counted and needs its own release; a successful close or free already
    // releases the cursor or the statement.
    meta->release();
    stmt->free(&st);
    if (rows != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(s);
  }
  tra->commit(&st);
  att->detach(&st);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Keeps the time per iteration of every run of each benchmark for the closing
// ratio. With --benchmark_repetitions=N (and
// --benchmark_enable_random_interleaving=true on a busy machine) it prints the
// ratio of the medians and of the best runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, std::vector<double>> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the library also reports aggregates such as mean and median; only real
    // iteration runs are kept, so that they do not count as further samples.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const std::string name = r.benchmark_name();
        // Options are appended to the name after a slash, as in
        // BM_SqlDataSet/min_time:2.000/real_time, so cutting there gives the key main asks for.
        // The value is wall seconds per iteration.
        seconds[name.substr(0, name.find('/'))].push_back(r.real_accumulated_time / double(r.iterations));
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double median(const std::string& name) {
    // Sorts a copy, leaving the runs in order. An even count averages the middle two, v[1] and
    // v[2] of four; a benchmark that did not run gives 0.
    std::vector<double> v = seconds[name];
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  double best(const std::string& name) {
    const std::vector<double>& v = seconds[name];
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
  }
};

}  // namespace

// Wall time is used because work the engine does outside this thread would be missing from its CPU
// time.
BENCHMARK(BM_BareFirebird)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SqlDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  if (!QFile::exists(benchPath())) {
    std::printf("building %s (%d rows)...\n", qPrintable(benchPath()), kRows);
    buildDatabase(benchPath());
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.median("BM_BareFirebird"), dset = reporter.median("BM_SqlDataSet");
  // Either median is 0 when a command-line filter left that benchmark out; then there is no ratio
  // to print.
  if (bare > 0 && dset > 0) {
    std::printf("SqlDataSet / bare loop = %.3f (goal <= 1.2)", dset / bare);
    // With a single run the median and the best are the same figure, so the second ratio appears
    // only with repetitions.
    if (reporter.seconds["BM_BareFirebird"].size() > 1)
      std::printf("; medians of %zu runs; best runs %.3f",
                  reporter.seconds["BM_BareFirebird"].size(),
                  reporter.best("BM_SqlDataSet") / reporter.best("BM_BareFirebird"));
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}

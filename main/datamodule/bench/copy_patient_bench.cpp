// Copying a patient into another data file: 1,000 chart rows, 300 money rows
// and 200 images kept in folders, through TCopyRunner ("Copia"), against the
// bare prepared selects and inserts of the same rows in one transaction plus
// the copies of the same files. Each iteration copies into a fresh destination.
// A third benchmark measures how long a running copy takes to stop after "X".
//
//   build/bin/copy_patient_bench [--benchmark_repetitions=5]
#include <QImage>
#include <map>
#include <thread>

#include "BenchProgram.h"
#include "patient/CopySpostaRun.h"

namespace {

QString sourceFile() {
  return bench::patientFile("lmdatamodule_bench_copy_v2.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    bench::addChartRows(d, bench::ChartRows{});
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 300) DO BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO, DATA)
      VALUES (1, 1, :I + 1, MOD(:I, 2) + 1, 'N' || :I, 10 + :I, '2024-01-01');
    I = I + 1;
  END
  I = 0;
  WHILE (I < 200) DO BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA)
      VALUES (1, 1, :I + 1, '+\immagini\img\' || CAST(:I + 1 AS INTEGER) || '.jpg', '11');
    I = I + 1;
  END
END)");
  });
}

QString emptyFile() {
  return bench::patientFile("lmdatamodule_bench_copy_dest_v1.fdb", [](db::Database&) {});
}

const QStringList kParams{"user_name=SYSDBA", "password=masterkey"};

struct Files {
  QTemporaryDir dir;
  QString src = dir.filePath("a/PAZ.GDB"), dst = dir.filePath("b/PAZ.GDB");
  Files() {
    QDir().mkpath(dir.filePath("a/immagini/img"));
    QDir().mkpath(dir.filePath("b"));
    QFile::copy(sourceFile(), src);
    QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner);
    QImage pic(640, 480, QImage::Format_RGB32);
    pic.fill(Qt::darkCyan);
    for (int i = 1; i <= 200; ++i) pic.save(dir.filePath(QString("a/immagini/img/%1.jpg").arg(i)), "JPG", 80);
  }
  // A fresh destination: the file and its image folder emptied.
  void freshDestination() {
    QDir(dir.filePath("b")).removeRecursively();
    QDir().mkpath(dir.filePath("b"));
    QFile::copy(emptyFile(), dst);
    QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
  }
  // What the copy must have written: every row and every file.
  QString checkCopy() {
    db::Database d;
    d.setDatabaseName(dst);
    d.setParams(kParams);
    d.setSqlDialect(1);
    d.open();
    db::Transaction tr(&d);
    tr.start();
    QStringList counts;
    for (const char* t : {"CLINICA", "CONTAB", "IMMAGINI"}) {
      db::Query q(&d, &tr);
      q.setSQL(QString("select count(*) from %1").arg(t));
      counts << q.scalar().toString();
    }
    tr.commit();
    int files = 0;
    std::function<void(const QString&)> walk = [&](const QString& dir) {
      for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        fi.isDir() ? walk(fi.filePath()) : void(files += fi.suffix() == "jpg");
    };
    walk(dir.filePath("b"));
    counts << QString::number(files);
    return counts.join(',') == "1000,300,200,200" ? QString() : "copia incompleta: " + counts.join(',');
  }
  std::unique_ptr<transfer::TCopyRunner> runner() {
    transfer::TPracticeStore practice;
    practice.cacheFolder = dir.filePath("cache") + "/";
    auto r = std::make_unique<transfer::TCopyRunner>(
        std::vector<transfer::TDataFileRef>{{src, kParams, 1}, {dst, kParams, 1}}, practice);
    r->missingImageText = [](const QString& p) { return "immagine mancante: " + p; };
    return r;
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_CopyPatient(benchmark::State& state) {
  Files& f = files();
  transfer::TCopySettings s;
  for (auto _ : state) {
    state.PauseTiming();
    f.freshDestination();
    auto r = f.runner();
    state.ResumeTiming();
    r->RunEntry({0, 1, 1, "ROSSI MARIO"}, s);
    state.PauseTiming();
    QString missing = r->errors.isEmpty() ? f.checkCopy() : r->errors.first();
    if (!missing.isEmpty()) {
      fprintf(stderr, "%s\n", qPrintable(missing));
      state.SkipWithError(qPrintable(missing));
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyPatient)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows read with prepared selects and written with prepared inserts of
// every column, one transaction, and the same 200 files copied.
void BM_BareSelectsInsertsAndFileCopies(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    f.freshDestination();
    state.ResumeTiming();
    db::Database src, dst;
    for (auto [d, p] : {std::pair{&src, f.src}, {&dst, f.dst}}) {
      d->setDatabaseName(p);
      d->setParams(kParams);
      d->setSqlDialect(1);
      d->open();
    }
    db::Transaction rt(&src), wt(&dst);
    rt.start();
    wt.start();
    static std::map<QString, QStringList> writable;  // the catalogue read once, outside the comparison
    for (const char* table : {"ANAGRAFICA", "CARTELLE", "CLINICA", "CONTAB", "IMMAGINI"}) {
      QStringList& names = writable[table];
      if (names.isEmpty()) names = transfer::WritableColumns(src, rt, table);
      QStringList marks;
      for (const QString& n : names) marks << ":" + n;
      db::Query sel(&src, &rt);
      sel.setSQL(QString("select %1 from %2 where CODICE_CLIENTE = 1").arg(names.join(','), table));
      sel.execute();
      db::Query ins(&dst, &wt);
      ins.setSQL(QString("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(',')));
      ins.prepare();
      while (sel.next()) {
        for (int i = 0; i < names.size(); ++i) {
          const QVariant v = sel.variant(i);
          if (v.isNull())
            ins.bindNull(names[i]);
          else
            ins.bind(names[i], v);
        }
        ins.execute();
      }
      ins.close();
      sel.close();
    }
    wt.commit();
    rt.commit();
    QDir().mkpath(f.dir.filePath("b/immagini/img"));
    for (int i = 1; i <= 200; ++i)
      QFile::copy(f.dir.filePath(QString("a/immagini/img/%1.jpg").arg(i)), f.dir.filePath(QString("b/immagini/img/%1.jpg").arg(i)));
  }
}
BENCHMARK(BM_BareSelectsInsertsAndFileCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

// "X" while the copy runs: the time from the stop to the end of the run.
void BM_StopWhileCopying(benchmark::State& state) {
  Files& f = files();
  transfer::TCopySettings s;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.freshDestination();
    auto r = f.runner();
    state.ResumeTiming();
    std::thread t([&] {
      try {
        r->RunEntry({0, 1, 1, "ROSSI MARIO"}, s);
      } catch (const transfer::TStopped&) {
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    QElapsedTimer clock;
    clock.start();
    r->stop = true;
    t.join();
    worst = std::max(worst, clock.nsecsElapsed() / 1e6);
  }
  state.counters["stop_ms_worst"] = worst;
}
BENCHMARK(BM_StopWhileCopying)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

// The sterilisation register over three data files of 50,000 cycles each, and the
// laboratory week over three files of 20,000 prescriptions each, against the bare
// selects of the same rows (the register's and the week's own work on top of them).
#include "BenchProgram.h"
#include "MemDataSet.h"
#include "registers/Registers.h"

namespace {

QString cyclesFile(int n) {
  return bench::patientFile(QString("lmdatamodule_bench_cycles_%1_v1.fdb").arg(n), [](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate("update or insert into ANAGRAFICA (CODICE_CLIENTE, CLI_FOR) values (0, -1) matching (CODICE_CLIENTE)");
    d.executeImmediate("update or insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (0, 0, '0') "
                       "matching (CODICE_CLIENTE, NUMERO_CARTELLA)");
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 50000) DO
  BEGIN
    INSERT INTO STERILIZZAZIONI (CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE, DATA, CODICE, FREQUENZA, OGGETTO,
                                 NOTE, ID_AUTOCLAVE, PROGR_AUTOCLAVE, OP, STATO_CICLO, ESITO_TEST, LOTTO_CARTINE)
      VALUES (MOD(:I, 2), MOD(:I, 2), :I + 1, DATEADD(MOD(:I, 360) DAY TO TIMESTAMP '2024-01-01 08:00'), 'KIT',
              SUBSTRING('0123456' FROM MOD(:I, 7) + 1 FOR 1), SUBSTRING('1234' FROM MOD(:I, 4) + 1 FOR 1), 'Ciclo ' || :I, '1',
              CAST(:I AS VARCHAR(10)), 'AB', SUBSTRING('1234' FROM MOD(:I, 4) + 1 FOR 1), SUBSTRING('123' FROM MOD(:I, 3) + 1 FOR 1), 'L7');
    I = I + 1;
  END
END)");
  });
}

QString prescriptionsFile(int n) {
  return bench::patientFile(QString("lmdatamodule_bench_prescr_%1_v1.fdb").arg(n), [](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 20000) DO
  BEGIN
    INSERT INTO PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO, PROVA_DISPOSITIVO, PROVA_DISPOSITIVO2, CONSEGNA_PER)
      VALUES (:I + 1, 1, '2024-01-01', 'LAB', DATEADD(MOD(:I, 6) DAY TO TIMESTAMP '2024-04-08 09:30'),
              DATEADD(MOD(:I, 5) DAY TO TIMESTAMP '2024-04-08 00:00'), DATEADD(MOD(:I, 300) DAY TO TIMESTAMP '2024-01-01'));
    I = I + 1;
  END
END)");
  });
}

struct Files {
  std::vector<std::unique_ptr<db::Database>> dbs;
  std::vector<registers::TDataFile> list;
  explicit Files(const std::function<QString(int)>& make) {
    for (int i = 0; i < 3; ++i) {
      dbs.push_back(bench::openFile(make(i)));
      list.push_back({dbs.back().get(), dbs.back()->databaseName()});
    }
  }
};

void bareSelect(Files& f, const QString& sql, const std::function<void(db::Query&)>& bind, bool everyColumn = false) {
  for (auto& d : f.dbs) {
    db::Transaction tr(d.get());
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL(sql);
    bind(q);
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
}

void BM_RegisterBareSelects(benchmark::State& s) {
  static Files f(cyclesFile);
  for (auto _ : s)
    bareSelect(f, registers::RegisterSql(), [](db::Query& q) {
      q.bind("D1", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
      q.bind("D2", QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    });
}
BENCHMARK(BM_RegisterBareSelects)->Unit(benchmark::kMillisecond);

// The same selects decoding every column of every row (what any reader of the rows pays).
void BM_RegisterBareSelectsEveryColumn(benchmark::State& s) {
  static Files f(cyclesFile);
  for (auto _ : s)
    bareSelect(
        f, registers::RegisterSql(),
        [](db::Query& q) {
          q.bind("D1", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
          q.bind("D2", QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        },
        true);
}
BENCHMARK(BM_RegisterBareSelectsEveryColumn)->Unit(benchmark::kMillisecond);

void BM_Register(benchmark::State& s) {
  static Files f(cyclesFile);
  ds::MemDataSet list;
  registers::DefineRegisterFields(list);
  for (auto _ : s) {
    list.close();
    list.open();
    list.emptyTable();
    registers::LeggiRegistro(list, f.list, {}, QDate(2024, 1, 1), QDate(2024, 12, 31));
    list.setIndexFieldNames("Data");
    list.first();
    benchmark::DoNotOptimize(list.recordCount());
  }
}
BENCHMARK(BM_Register)->Unit(benchmark::kMillisecond);

void BM_LabWeekBareSelects(benchmark::State& s) {
  static Files f(prescriptionsFile);
  for (auto _ : s)
    bareSelect(f, registers::LabWeekSql(false), [](db::Query& q) {
      q.bind("D1", QDateTime(QDate(2024, 4, 8), QTime(0, 0)));
      q.bind("D2", QDateTime(QDate(2024, 4, 14), QTime(0, 0)));
    });
}
BENCHMARK(BM_LabWeekBareSelects)->Unit(benchmark::kMillisecond);

void BM_LabWeekBareSelectsEveryColumn(benchmark::State& s) {
  static Files f(prescriptionsFile);
  for (auto _ : s)
    bareSelect(
        f, registers::LabWeekSql(false),
        [](db::Query& q) {
          q.bind("D1", QDateTime(QDate(2024, 4, 8), QTime(0, 0)));
          q.bind("D2", QDateTime(QDate(2024, 4, 14), QTime(0, 0)));
        },
        true);
}
BENCHMARK(BM_LabWeekBareSelectsEveryColumn)->Unit(benchmark::kMillisecond);

void BM_LabWeek(benchmark::State& s) {
  static Files f(prescriptionsFile);
  for (auto _ : s) benchmark::DoNotOptimize(registers::CompilaSettimana(f.list, QDate(2024, 4, 10), 0, {}).A[0].size());
}
BENCHMARK(BM_LabWeek)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

// The sterilisation register over three data files of 50,000 cycles each, and the
// laboratory week over three files of 20,000 prescriptions each, against the bare
// selects of the same rows (the register's and the week's own work on top of them); the
// image search by tag over three files of 70,000 images and the daily cash register over
// three files of 50,000 money rows, against their bare count and selects.
#include "BenchProgram.h"
#include "MemDataSet.h"
#include "registers/RegisterLists.h"
#include "registers/Registers.h"

namespace {

// The cycles alternate between patient 0 with folder 0 and patient 1 with folder 1, which is why
// the rows with code 0 are put in first. The dates run over 360 days from 1 January 2024, so the
// whole file falls in the year the benchmarks ask for. The coded columns take their digit by
// position: I = 9 gives FREQUENZA '2' (9 mod 7 = 2), OGGETTO '2' (9 mod 4 = 1) and ESITO_TEST '1'
// (9 mod 3 = 0).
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

// Both trial dates of each prescription fall in the week of Monday 8 April 2024: the first on the
// 8th to the 13th at 09:30, the second on the 8th to the 12th at midnight. The delivery dates are
// spread over 300 days from 1 January, so only a few of them are in that week.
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

// Even numbers get a tag with "rx" in it, odd ones do not: 35,000 images of each file match,
// 105,000 in the three.
QString imagesFile(int n) {
  return bench::patientFile(QString("lmdatamodule_bench_tagimages_%1_v1.fdb").arg(n), [](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 70000) DO
  BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, DATA, EXTFILE, COMMENTO, TAG)
      VALUES (1, 1, :I + 1, '11', DATEADD(MOD(:I, 360) DAY TO TIMESTAMP '2024-01-01 00:00'), '/srv/img/' || :I || '.jpg',
              'Immagine ' || :I, IIF(MOD(:I, 2) = 0, 'rx panoramica', 'foto intraorale'));
    I = I + 1;
  END
END)");
  });
}

// All rows have the same day, so a register of one day reads the whole file. The kind repeats
// every six rows, the payment code every two and the doctor every three, so each kind comes with
// one fixed pair: kind 0 with CO and DR, kind 3 with BO and AS. I = 7 gives kind 3 and an amount
// of 17.
QString moneyFile(int n) {
  return bench::patientFile(QString("lmdatamodule_bench_cash_%1_v1.fdb").arg(n), [](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 50000) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_TASSE, DOTTORE, TIPOPAG,
                        CASSA_BANCA, DESCRIZIONE)
      VALUES (1, 1, :I + 1, SUBSTRING('034812' FROM MOD(:I, 6) + 1 FOR 1), '2024-06-15', 10 + MOD(:I, 90), 2,
              IIF(MOD(:I, 3) = 0, 'DR', 'AS'), IIF(MOD(:I, 2) = 0, 'CO', 'BO'), IIF(MOD(:I, 2) = 0, 'CA', 'BA'),
              'Movimento ' || :I);
    I = I + 1;
  END
END)");
  });
}

// The connections belong to dbs, and list holds plain pointers to them, so list is valid only as
// long as dbs is. The pointers stay good while the vector grows, because the databases themselves
// do not move.
struct Files {
  std::vector<std::unique_ptr<db::Database>> dbs;
  std::vector<registers::TDataFile> list;
  // The number given to make goes into the file name, so the three data files are distinct.
  explicit Files(const std::function<QString(int)>& make) {
    for (int i = 0; i < 3; ++i) {
      dbs.push_back(bench::openFile(make(i)));
      list.push_back({dbs.back().get(), dbs.back()->databaseName()});
    }
  }
};

// The statement is prepared anew on each file, so bind is called once per file. Without
// everyColumn only the first column is decoded, which leaves little more than the cost of
// fetching.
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
  // Static, because the library may call the function several times to find its number of rounds:
  // the files are built and opened once, before the first timed round.
  static Files f(cyclesFile);
  for (auto _ : s)
    bareSelect(f, registers::RegisterSql(), [](db::Query& q) {
      q.bind("D1", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
      // The upper bound is the midnight after 31 December, the last day BM_Register asks for.
      q.bind("D2", QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    });
}
// Without UseRealTime the number of rounds is chosen from CPU time, not from elapsed time.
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

// The fields are defined once, while emptying, reading, sorting by date and counting are timed in
// each round.
void BM_Register(benchmark::State& s) {
  static Files f(cyclesFile);
  ds::MemDataSet list;
  registers::DefineRegisterFields(list);
  for (auto _ : s) {
    list.close();
    list.open();
    // Each round starts from an empty list, so that its time does not depend on the rounds before.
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
      // The 14th is the Sunday of the week. Its midnight lies after the last trial date in the
      // files, the 13th at 09:30.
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
  // The week is asked for by a day inside it, Wednesday the 10th, where the bare selects bind its
  // first and last day.
  for (auto _ : s) benchmark::DoNotOptimize(registers::CompilaSettimana(f.list, QDate(2024, 4, 10), 0, {}).A[0].size());
}
BENCHMARK(BM_LabWeek)->Unit(benchmark::kMillisecond);

// --- the image search by tag (count and the list the first page is shown from) and the
// daily cash register, against the bare count and selects decoding every column

const registers::TTagFilter kFilter{"rx", "", ""};
// The range is wide enough to take in each image of the files, all dated 2024, so the tag alone
// decides which rows are found.
const QDate kD1(1000, 1, 1), kD2(2030, 1, 1);

// The tag bound here must be the one in kFilter, from which the statements are built; change the
// two together.
void bindTag(db::Query& q) {
  q.bind("D1", QDateTime(kD1, QTime(0, 0)));
  q.bind("D2", QDateTime(kD2, QTime(0, 0)));
  q.bind("TAG_AND", QStringLiteral("rx"));
}

void BM_TagBareCountAndSelect(benchmark::State& s) {
  static Files f(imagesFile);
  for (auto _ : s) {
    // Count and select go through the three files one after the other, as two separate passes with
    // their own transactions.
    bareSelect(f, registers::TagCountSql(kFilter), bindTag, true);
    bareSelect(f, registers::TagImageSql(kFilter), bindTag, true);
  }
}
BENCHMARK(BM_TagBareCountAndSelect)->Unit(benchmark::kMillisecond);

void BM_TagCountAndFirstPage(benchmark::State& s) {
  static Files f(imagesFile);
  ds::MemDataSet table;
  registers::DefineTagFields(table);
  for (auto _ : s) {
    benchmark::DoNotOptimize(registers::ContaImmagini(f.list, kFilter, kD1, kD2));
    table.open();
    table.emptyTable();
    registers::LeggiImmagini(table, f.list, {}, kFilter, kD1, kD2);
    // The tags are collected from the table just filled, so this has to follow the read.
    benchmark::DoNotOptimize(registers::UsedTags(table).size());
  }
}
BENCHMARK(BM_TagCountAndFirstPage)->Unit(benchmark::kMillisecond);

void BM_CashBareSelects(benchmark::State& s) {
  static Files f(moneyFile);
  for (auto _ : s)
    bareSelect(
        f, registers::CashSql(),
        [](db::Query& q) {
          q.bind("D1", QDateTime(QDate(2024, 6, 15), QTime(0, 0)));
          // The bare select takes the midnight after the day, where BM_CashRegister gives 15 June
          // as both first and last day.
          q.bind("D2", QDateTime(QDate(2024, 6, 16), QTime(0, 0)));
        },
        true);
}
BENCHMARK(BM_CashBareSelects)->Unit(benchmark::kMillisecond);

void BM_CashRegister(benchmark::State& s) {
  static Files f(moneyFile);
  ds::MemDataSet list, t1, t2, t3;
  registers::DefineTotalFields(t1, false);
  registers::DefineTotalFields(t2, false);
  registers::DefineTotalFields(t3, true);
  // The code tables for payment, cash or bank, and doctor hold exactly the codes moneyFile writes;
  // a new code there needs an entry here.
  const registers::TCashLookups codes{{{"CO", "Contanti"}, {"BO", "Bonifico"}}, {{"CA", "Cassa"}, {"BA", "Banca"}},
                                      {{"DR", "Dottore"}, {"AS", "Assistente"}}};
  for (auto _ : s) {
    // The fields of the list are defined again in each round and are part of the time, unlike
    // those of the three totals tables.
    registers::DefineCashFields(list);
    list.open();
    registers::LeggiIncassi(list, f.list, {}, QDate(2024, 6, 15), QDate(2024, 6, 15), QString(), codes);
    // The totals are worked out from the list, so it must be filled first; the sort by date comes
    // last.
    registers::CalcolaTotali(list, t1, t2, t3, codes, QDate(2024, 6, 15));
    registers::SortByData(list);
    benchmark::DoNotOptimize(list.recordCount());
  }
}
BENCHMARK(BM_CashRegister)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

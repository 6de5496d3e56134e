// "Salva" of a multiple invoicing: 200 done treatments split among three headings
// (the practice's H1, H3 of operator DR at 40%, H4 of operator D2 taking whole
// treatments), three invoices stored with their lines and each treatment linked to
// the invoice that carries it, against the same statements run bare in one
// transaction (goal at most 1.5x).
//
//   build/bin/multiinvoice_bench [--benchmark_repetitions=3]
#include "../../datamodule/bench/BenchProgram.h"
#include <QCheckBox>
#include <QPushButton>

#include "DMClt.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "RegFat.h"
#include "RegFatPercentuali.h"
#include "SqlDataSet.h"
#include "InvoiceBench.h"

namespace {

using invoicebench::reset;

constexpr int Rows = 200;

// Treatment i (1..200): DR's when i % 3 == 1, D2's when i % 3 == 2, else nobody's.
QString patientFile() {
  return bench::patientFile("lmbilling_bench_multiinvoice_v1.fdb", [](db::Database& d) {
    bench::addPatientFolder(d);
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, STATO, PREZZO,
                         PREZZOSC, DATA, DATAFATTO, PROGRESSIVO, VIEWID, DOTTORE)
      VALUES (1, 1, :I + 1, CAST(CAST(11 + MOD(:I, 38) AS INTEGER) AS VARCHAR(3)), 'OTT', 'Otturazione', '1', 0, 80, 80,
              '2024-02-01', '2024-02-01', 0, :I + 1,
              CASE MOD(:I + 1, 3) WHEN 1 THEN 'DR' WHEN 2 THEN 'D2' ELSE NULL END);
    I = I + 1;
  END
END)")
                           .arg(Rows));
    d.executeImmediate("SET GENERATOR COD_CONTAB_GEN TO 10000");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile(), 1);
  static bool ready = [] {
    TDMClt& dm = *p.dm;
    for (const char* s : {"insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE) values ('DR', 'Rossi', 40)",
                          "insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE) values ('D2', 'Bianchi', 0)",
                          "insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV, OP, APPLPERCOP) "
                          "values ('H3', 'Dott. Rossi', 0, 0, 'DR', '0')",
                          "insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV, OP, APPLPERCOP) "
                          "values ('H4', 'Dott. Bianchi', 0, 0, 'D2', '1')"})
      dm.IBDatabaseConfig->executeImmediate(QString::fromLatin1(s));
    bench::loadPatientOnH1(dm, "update IMP_CONTAB set INTESTAZIONE = 'H1', TIPO = 1, TESTO = 0, NOSCONTO = '1', "
                               "BOLLO = 2, IMPMINBOLLO = 77.47, NOBOLLO = '1', IVA = 22, RA = 20, NOCHECKNUMFATT = 1");
    dm.IBDSOperatori->close();
    dm.IBDSOperatori->open();
    return true;
  }();
  Q_UNUSED(ready);
  return p;
}


int invoices(TDMClt& dm) {
  db::Query q(dm.IBContabFat->database(), dm.IBContabFat->transaction());
  q.setSQL("select count(*) from CONTAB where TIPO = 1");
  q.execute();
  return q.next() ? q.value(0).asInteger() : -1;
}

void BM_MultiSave(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  for (auto _ : state) {
    state.PauseTiming();
    reset(dm);
    dm.IBContabFat->append();
    auto d = std::make_unique<TRegFatDlg>(dm.IBContabFat);
    d->CheckBoxPag->setChecked(false);
    d->ButtonPercOp->click();
    auto* w = d->findChild<TregfattpercentualiFrm*>();
    if (!w || d->suddivisiPerc != 1) {
      state.SkipWithError("no multiple invoicing");
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
    w->Salva(false);
    state.PauseTiming();
    const int n = invoices(dm);
    d.reset();
    if (n != 3) {
      state.SkipWithError(("not saved: " + program().prompter->texts().join(" | ")).toUtf8().constData());
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
  reset(dm);
}
BENCHMARK(BM_MultiSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same rows, lines and links: H1 carries the 67 unassigned treatments whole and
// 60% of DR's 67, H3 40% of DR's, H4 D2's 66 whole; each treatment linked once.
void BM_MultiSaveBare(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  db::Database* d = dm.IBContabFat->database();
  int id = 50000;
  for (auto _ : state) {
    state.PauseTiming();
    reset(dm);
    state.ResumeTiming();
    db::Transaction tr(d);
    tr.start();
    db::Query row(d, &tr);
    row.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, TIPOFAT, DATA, NUMERO, INTESTAZIONE, "
               "IMPORTO, IMPORTO_TASSE) values (1, 1, :ID, 1, 'P', :D, '1', :H, :IMPORTO, 2)");
    db::Query line(d, &tr);
    line.setSQL(invoicebench::LineSql);
    db::Query link(d, &tr);
    link.setSQL(invoicebench::LinkSql);
    struct Inv {
      const char* heading;
      int of;  // the treatments' remainder mod 3 it carries, -1 for H1's two kinds
      int price;
      bool links;
    };
    // The price treatment i takes on inv, 0 when inv does not carry it.
    const auto priceOn = [](const Inv& inv, int i) {
      const int k = i % 3;
      if (inv.of == -1) return k == 2 ? 0 : k == 1 ? 48 : 80;
      return k == inv.of ? inv.price : 0;
    };
    for (const Inv& inv : {Inv{"H1", -1, 0, true}, Inv{"H3", 1, 32, false}, Inv{"H4", 2, 80, true}}) {
      ++id;
      Currency total;
      for (int i = 1; i <= Rows; ++i) total += Currency::fromInt(priceOn(inv, i));
      row.bind("ID", id);
      row.bind("D", QDate::currentDate());
      row.bind("H", QString::fromLatin1(inv.heading));
      row.bind("IMPORTO", QVariant::fromValue(total));
      row.execute();
      int p = 0;
      for (int i = 1; i <= Rows; ++i) {
        const int price = priceOn(inv, i);
        if (price == 0) continue;
        const int k = i % 3;
        line.bind("ID", id);
        line.bind("P", ++p);
        line.bind("DESCR", QString("Otturazione su %1").arg(11 + (i - 1) % 38));
        line.bind("PREZZO", QVariant::fromValue(Currency::fromInt(price)));
        line.bind("DOTTORE", k == 1 ? QVariant(QStringLiteral("DR")) : k == 2 ? QVariant(QStringLiteral("D2")) : QVariant());
        line.bind("IDTER", i);
        line.execute();
        if (!inv.links) continue;
        link.bind("PREZZO", QVariant::fromValue(Currency::fromInt(80)));
        link.bind("PREZZOSC", QVariant::fromValue(Currency::fromInt(80)));
        link.bind("IDFATT", id);
        link.bind("D", QDate::currentDate());
        link.bind("OLD_AUTOID", i);
        link.bind("SELF", id);
        link.execute();
      }
    }
    tr.commit();
  }
  reset(dm);
}
BENCHMARK(BM_MultiSaveBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }

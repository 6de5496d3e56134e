// The aesthetic chart on a folder whose record holds every field, 300 weights,
// 100 skin folds and 200 log records:
// - loading it (the folder's messages as the data module sends them) against its
//   bare selects (the record, the prescriptions, the machine logs) plus a bare
//   parse of the record; goal: at most 1.5 times;
// - saving it against the record written and a bare update of it; goal: at most
//   1.3 times;
// - a record of 500 weight measurements and 200 skin-fold rows read into the
//   weight list, the weight chart and the fold grid, against the bare select of
//   its row, a bare parse and the same chart made straight with Qt Charts; goal:
//   at most 1.5 times;
// - deleting one of 500 measurements, the bars rebuilt; goal: under 50 ms.
//
//   build/bin/estetica_bench [--benchmark_repetitions=6]
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QLineEdit>
#include <QSet>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QPlainTextEdit>

#include "../../main/datamodule/bench/BenchProgram.h"
#include <QListWidget>
#include <QTableView>

#include "DMClt.h"
#include "EsteticaCorpoWidgets.h"
#include "EsteticaDlg.h"
#include "EsteticaMacchinari.h"
#include "EsteticaMisure.h"
#include "EsteticaRecord.h"
#include "FbDatabase.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace {

QString fullRecord(TCartelleEstetica& w) {
  estetica::TEsteticaRecord rec;
  rec.hasRecordClinico = true;
  for (int i = 0; i < 200; ++i) rec.op.append({QString("%1/01/2024 10:%2:00").arg(1 + i % 28).arg(i % 60), "AB"});
  for (int i = 0; i < 300; ++i) rec.pesi.append({QString("%1/02/2024").arg(1 + i % 28), QString("%1,5").arg(60 + i % 30)});
  for (int i = 0; i < 100; ++i) {
    QList<estetica::TextPair> row;
    for (const QString& c : estetica::PlicaColumns()) row.append({c, c == "d" ? "01/03/2024" : QString::number(10 + i % 20)});
    rec.pliche.append(row);
  }
  for (int p = 0; p < 6; ++p)
    for (QWidget* c : w.listPanelClinica[size_t(p)].listchild) {
      if (auto* combo = qobject_cast<QComboBox*>(c))
        rec.campi.append({c->objectName(), combo->itemText(1)});
      else if (qobject_cast<QPlainTextEdit*>(c))
        rec.campi.append({c->objectName(), "Prima riga del campo\nseconda riga\nterza riga"});
      else
        rec.campi.append({c->objectName(), "valore " + c->objectName()});
    }
  return estetica::WriteEsteticaRecord(rec);
}

struct Fixture {
  bench::Program prog;
  std::unique_ptr<TCartelleEstetica> w;
  QString record;
  Fixture()
      : prog(bench::patientFile("lmestetica_bench_v2.fdb", [](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 1, 7, '0', 1, '2024-01-10', 'Estetica')");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 2, 7, '0', 2, '2024-01-11', 'Corpo')");
        })) {
    prog.dm->CaricaPaziente(12);
    w = std::make_unique<TCartelleEstetica>(nullptr, "AB");
    record = fullRecord(*w);
    store(1, record);
    // Folder 2: the body measures' record.
    estetica::TEsteticaRecord body;
    body.hasRecordClinico = true;
    body.campi.append(estetica::TextPair("LabeledPeso", "70,5"));
    for (int i = 0; i < 500; ++i)
      body.pesi.append({QString("%1/02/24 10:%2:00").arg(1 + i % 28, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                        QString("P %1,5 BMI %2,1 : sovrappeso").arg(60 + i % 40).arg(20 + i % 22)});
    for (int i = 0; i < 200; ++i) {
      QList<estetica::TextPair> row;
      for (const QString& c : estetica::PlicaColumns())
        row.append({c, c == "d" ? "01/03/2024" : c == "s" ? "F" : c == "t2" ? "20" : QString::number(10 + i % 20)});
      body.pliche.append(row);
    }
    bodyRecord = estetica::WriteEsteticaRecord(body);
    store(2, bodyRecord);
  }
  // A folder's record as stored (the save benchmark puts folder 1's back: each save of
  // a load adds a log line).
  void store(int folder, const QString& m1) {
    db::Database* file = prog.dm->IBAn->database();
    db::Query q(file, file->defaultTransaction());
    q.setSQL("update or insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (12, :F, :M1) "
             "matching (CODICE_CLIENTE, NUMERO_CARTELLA)");
    q.bind("F", folder);
    q.bind("M1", m1);
    q.execute();
    file->defaultTransaction()->commitRetaining();
  }
  QString bodyRecord;
  // The body record read as a folder load reads it: the row, the record, then
  // the list, the chart and the grid drawn.
  void loadBody(bool draw = true) {
    w->IBVisite->close();
    w->IBVisite->setParam("CODICE_CLIENTE", 12);
    w->IBVisite->setParam("NUMERO_CARTELLA", 2);
    w->IBVisite->open();
    w->CaricaScheda();
    w->IBVisite->close();
    if (draw) w->ChartPeso->Rebuild();
    auto* m = w->cxGridPliche->model();
    while (m->canFetchMore({})) m->fetchMore({});
    for (int r = 0; r < m->rowCount(); ++r)
      for (int c = 0; c < m->columnCount(); ++c) benchmark::DoNotOptimize(m->index(r, c).data());
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// The load with the steps it leaves to the event loop (the read-only state settled,
// the photo commands), run before the timer stops as the program runs them before the
// user's next event: each load measures the same work, and none piles up behind it.
void BM_LoadFolder(benchmark::State& state) {
  Fixture& f = fixture();
  QCoreApplication::sendPostedEvents();
  for (auto _ : state) {
    f.w->StatoPaziente(1, 0);
    QCoreApplication::sendPostedEvents();
    state.PauseTiming();
    if (f.w->listPesi.size() != 300 || f.w->listModifiche.size() != 200) {
      state.SkipWithError("record not loaded");
      break;
    }
    f.w->IsModified = false;
    f.w->StatoPaziente(0, 0);
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
}

// The load's statements as the chart runs them (the record, the prescriptions, the
// machine log, the diary's notes), every row fetched, the record parsed and the
// machines' tags read. Prepared once, as the chart's datasets keep theirs prepared
// from one folder to the next.
void BM_BareLoad(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  const char* const statements[] = {
      "select CODICE_CLIENTE,NUMERO_CARTELLA,  M1 from DIAGNOSI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N",
      "SELECT PRESCRIZIONE.DATA, PRESCR_DETT.SCODMINSAN, PRESCR_DETT.SNOMECOMM, PRESCR_DETT.Q, PRESCR_DETT.POSOLOGIA, "
      "PRESCR_DETT.ID_PATOLOGIA FROM PRESCR_DETT, PRESCRIZIONE WHERE PRESCR_DETT.CODICE_CLIENTE = :C AND "
      "PRESCR_DETT.CODICE_CLIENTE=PRESCRIZIONE.CODICE_CLIENTE AND PRESCR_DETT.ID_PRESCRIZIONE=PRESCRIZIONE.ID_PRESCRIZIONE "
      "order by PRESCR_DETT.ID_PATOLOGIA,PRESCRIZIONE.DATA",
      "select CODICE_CLIENTE,NUMERO_CARTELLA,  M2 from DIAGNOSI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N",
      "select * from NOTE where codice_cliente = :C and vis_clinica = '1' order by id_note"};
  std::vector<std::unique_ptr<db::Query>> queries;
  for (const char* sql : statements) {
    queries.push_back(std::make_unique<db::Query>(file, file->defaultTransaction()));
    queries.back()->setSQL(QString::fromLatin1(sql));
    queries.back()->prepare();
  }
  for (auto _ : state) {
    QString m1, m2;
    int rows = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
      db::Query& q = *queries[i];
      q.bind("C", 12);
      if (i == 0 || i == 2) q.bind("N", 1);
      q.execute();
      const bool diagnosi = i == 0 || i == 2;
      while (q.next()) {
        ++rows;
        if (diagnosi && q.value(2).isNull()) continue;
        if (diagnosi) (m1.isEmpty() ? m1 : m2) = q.value(2).asString();
      }
      q.close();
    }
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(estetica::ParseEsteticaRecord(m1).campi.size());
    if (!m2.isEmpty()) benchmark::DoNotOptimize(estetica::MacchineRegistrate(m2).size());
  }
}

void BM_SaveFolder(benchmark::State& state) {
  Fixture& f = fixture();
  f.w->StatoPaziente(1, 0);
  QCoreApplication::sendPostedEvents();
  for (auto _ : state) {
    state.PauseTiming();
    f.w->IsModified = true;
    state.ResumeTiming();
    f.w->SalvaScheda();
  }
  f.w->StatoPaziente(0, 0);
  QCoreApplication::sendPostedEvents();
  f.store(1, f.record);
}

// What a save must do: the record written from what the chart holds and stored,
// committed. The folder's row is not written: the chart writes it only when its
// header changed, and the benchmark's header does not change.
void BM_BareSave(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  const estetica::TEsteticaRecord rec = estetica::ParseEsteticaRecord(f.record);
  for (auto _ : state) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL("update DIAGNOSI set M1 = :M1 where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
    q.bind("M1", estetica::WriteEsteticaRecord(rec));
    q.execute();
    file->defaultTransaction()->commitRetaining();
  }
}

void BM_LoadBodyMeasures(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.loadBody();
    state.PauseTiming();
    if (f.w->listPesi.size() != 500 || f.w->ChartPeso->Bars().size() != 500 || f.w->kbmMemPliche->recordCount() != 200) {
      state.SkipWithError("record not loaded");
      break;
    }
    f.w->PulisciScheda();
    state.ResumeTiming();
  }
}

// The same without drawing the chart (its bars kept, drawn when "Corpo" shows).
void BM_LoadBodyMeasuresUndrawn(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.loadBody(false);
    state.PauseTiming();
    if (f.w->listPesi.size() != 500 || f.w->ChartPeso->Bars().size() != 500) {
      state.SkipWithError("record not loaded");
      break;
    }
    f.w->PulisciScheda();
    state.ResumeTiming();
  }
}

// The row read and its record parsed, then the same weight chart made straight with
// Qt Charts: a bar per measurement (its value, label and colour read from the
// measurement's text) on a category axis of the weights and a value axis to the top.
void BM_BareBodyMeasures(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  QChartView view;
  view.resize(440, 280);
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  view.setChart(chart);
  QList<QGraphicsRectItem*> bars;
  for (auto _ : state) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL("select CODICE_CLIENTE, NUMERO_CARTELLA, M1 from DIAGNOSI where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 2");
    q.execute();
    QString m1;
    while (q.next()) m1 = q.value(2).asString();
    q.close();
    const estetica::TEsteticaRecord rec = estetica::ParseEsteticaRecord(m1);
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
      chart->removeAxis(a);
      delete a;
    }
    qDeleteAll(bars);
    bars.clear();
    QStringList categories;
    QSet<QString> seen;
    double top = 0;
    for (const auto& p : rec.pesi) {
      const auto bar = estetica::BarraPeso(p.second);
      if (!bar) continue;
      QString c = bar->etichetta;
      while (seen.contains(c)) c += QChar(0x200B);
      seen.insert(c);
      categories.append(c);
      top = std::max(top, bar->valore);
      auto* r = new QGraphicsRectItem(chart);
      r->setBrush(bar->colore);
      r->setPen(QPen(bar->colore.darker(130), 1));
      bars.append(r);
    }
    auto* series = new QStackedBarSeries;
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    auto* y = new QValueAxis;
    y->setRange(0, top * 1.1);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    if (bars.size() != 500) state.SkipWithError("measurements not read");
  }
}

void BM_DeleteMeasurement(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.loadBody();
    f.w->HTMListboxPeso->setCurrentRow(250);
    state.ResumeTiming();
    f.w->ActionDelPeso->trigger();
    f.w->ChartPeso->Rebuild();
    state.PauseTiming();
    if (f.w->listPesi.size() != 499) {
      state.SkipWithError("not deleted");
      break;
    }
    f.w->PulisciScheda();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_LoadBodyMeasures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBodyMeasuresUndrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBodyMeasures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteMeasurement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv); }

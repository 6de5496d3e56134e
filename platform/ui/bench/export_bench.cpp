// The export of a 50,000-row grid: "Excel" through ExportGridToXlsx against
// libxlsxwriter writing the same cells directly (goal: at most 1.2 times), and the
// template export against a bare loop writing the same lines (goal: at most 1.5 times).
//   export_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include "Cp1252.h"
#include "GridExport.h"
#include "GridView.h"
#include "MemDataSet.h"
#include "XlsxExport.h"

namespace {

constexpr int kRows = 50000;
// The placeholders are the display labels set in Data, while BM_TemplateExport passes the field
// names beside them.
const QString kFormat = QStringLiteral("<Nome>;<Importo>;<Data>;<Nota>");

// The data set and the grid over it that all four benchmarks share. The rows follow from i alone,
// so each run measures the same content: row 4 is "Paziente 4", 5.00, 5 January 2026, with a note.
// mem is declared before grid, so the grid is destroyed while its data set still exists.
struct Data {
  ds::MemDataSet mem;
  ui::TGridView grid;
  Data() {
    mem.addField("NOME", ds::FieldType::String, 40).setDisplayLabel("Nome");
    mem.addField("IMPORTO", ds::FieldType::Currency).setDisplayLabel("Importo");
    mem.addField("DATA", ds::FieldType::Date).setDisplayLabel("Data");
    mem.addField("NOTA", ds::FieldType::String, 60).setDisplayLabel("Nota");
    mem.open();
    for (int i = 0; i < kRows; ++i) {
      mem.append();
      mem.fieldByName("NOME").setAsString(QString("Paziente %1").arg(i));
      mem.fieldByName("IMPORTO").setAsFloat(i * 1.25);
      mem.fieldByName("DATA").setAsDate(QDate(2026, 1, 1).addDays(i % 365));
      // Rows 0, 3, 6 and so on have an empty note, so the exports also meet cells without text.
      mem.fieldByName("NOTA").setAsString(i % 3 ? QString("visita di controllo") : QString());
      mem.post();
    }
    grid.setDataSet(&mem);
  }
};

// Built by the first call, which has to come after the QApplication exists because Data holds a
// widget.
Data& data() {
  static Data d;
  return d;
}

QString out(const char* name) { return QDir::temp().filePath(QString::fromLatin1(name)); }

// The grid's own model and header are passed, so the cost of reading through them is part of the
// time. The first export also opens the library.
void BM_XlsxExport(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state)
    if (!ExportGridToXlsx(*d.grid.table()->model(), d.grid.header(), out("lm_bench.xlsx")))
      state.SkipWithError("not written");
}

// The same cells as the grid shows them, written straight through libxlsxwriter.
void BM_XlsxBare(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    lxw_workbook* wb = workbook_new(out("lm_bench_bare.xlsx").toLocal8Bit().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "dd/mm/yyyy");
    const char* caps[] = {"Nome", "Importo", "Data", "Nota"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), caps[c], nullptr);
    int r = 1;
    // The walk moves the data set's own cursor, which the previous pass left at the end; first()
    // rewinds it for each iteration.
    for (d.mem.first(); !d.mem.eof(); d.mem.next(), ++r) {
      worksheet_write_string(ws, lxw_row_t(r), 0, d.mem.field(0).asString().toUtf8().constData(), nullptr);
      worksheet_write_number(ws, lxw_row_t(r), 1, d.mem.field(1).asFloat(), nullptr);
      const QDate dt = d.mem.field(2).asDate();
      lxw_datetime x = {dt.year(), dt.month(), dt.day(), 0, 0, 0};
      worksheet_write_datetime(ws, lxw_row_t(r), 2, &x, dateFmt);
      worksheet_write_string(ws, lxw_row_t(r), 3, d.mem.field(3).asString().toUtf8().constData(), nullptr);
    }
    // Closing writes the file, so it belongs inside the timed loop just as it does in
    // ExportGridToXlsx.
    workbook_close(wb);
  }
}

void BM_TemplateExport(benchmark::State& state) {
  Data& d = data();
  const QStringList fields = {"NOME", "IMPORTO", "DATA", "NOTA"};
  for (auto _ : state)
    if (!ui::WriteTemplateExport(kFormat, d.mem, fields, out("lm_bench_tpl.txt"))) state.SkipWithError("not written");
}

// The same lines written by a loop that knows the fields.
void BM_TemplateBare(benchmark::State& state) {
  Data& d = data();
  // Prepared once, outside the timing. Without group separators row 1000 gives "1250,00", not
  // "1.250,00"; a zero amount, as in row 0, is written as nothing.
  QLocale it(QLocale::Italian, QLocale::Italy);
  it.setNumberOptions(QLocale::OmitGroupSeparator);
  for (auto _ : state) {
    QString text;
    for (d.mem.first(); !d.mem.eof(); d.mem.next()) {
      const double v = d.mem.field(1).asFloat();
      text += d.mem.field(0).asString() + QLatin1Char(';') + (v == 0 ? QString() : it.toString(v, 'f', 2)) +
              QLatin1Char(';') + d.mem.field(2).asString() + QLatin1Char(';') + d.mem.field(3).asString() +
              QStringLiteral("\r\n");
    }
    QFile f(out("lm_bench_tpl_bare.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(settings::toWindows1252(text));
  }
}

}  // namespace

// Wall-clock time is used because waiting for the disk is part of an export and CPU time would
// leave it out.
BENCHMARK(BM_XlsxBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_XlsxExport)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TemplateBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TemplateExport)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Must be set before the QApplication is constructed, since that is when Qt loads its platform
  // plugin; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Fills the 50,000 rows now, so that the first benchmark does not pay for them.
  data();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

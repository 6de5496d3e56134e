// A 20-page invoice list (995 rows, a page header and footer, a summary
// sum) prepared and written as PDF, against a bare QPainter loop that draws the
// same texts and lines into QPdfWriter. Prints pages per second and the ratio
// of the best runs (goal: at most 1.5).
//   build/bin/report_bench [--benchmark_repetitions=6 --benchmark_enable_random_interleaving=true]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

#include "BenchSupport.h"
#include "MemDataSet.h"
#include "Report.h"

namespace {

// Times two routes to one invoice list over a single shared in-memory data set. buildTemplate
// describes the layout as bands for the report engine, while the bare loop repeats the same
// positions, page breaks and total by hand. A layout change therefore has to be made in both, or
// the ratio no longer compares equal work. main runs the two and divides their best times.
constexpr int kRows = 995;  // the summary still fits on page 20
// The sheet leaves 297 - 20 = 277 mm between its margins; less header and footer that is 252 mm,
// or 50 rows of 5 mm. Nineteen full pages take 950 rows, and the last 45 plus the summary go on
// page 20.
constexpr double kRow = 5, kHeader = 15, kFooter = 10;  // mm: 50 rows a page, 20 pages

ds::MemDataSet& data() {
  // Filled once, on the first call, and never deleted. Both benchmarks walk this one object and so
  // share its cursor, which is why a reader has to rewind it first.
  static ds::MemDataSet* d = [] {
    auto* m = new ds::MemDataSet;
    m->addField("NUMERO", ds::FieldType::Integer);
    m->addField("DATA", ds::FieldType::Date);
    m->addField("COGNOME", ds::FieldType::String, 60);
    m->addField("IMPORTO", ds::FieldType::Currency);
    m->open();
    for (int i = 1; i <= kRows; ++i) {
      m->append();
      m->fieldByName("NUMERO").setAsInteger(i);
      // The remainder keeps the offset within 0 to 364: row 1 gets 2 January, row 365 is back at 1
      // January.
      m->fieldByName("DATA").setAsDate(QDate(2024, 1, 1).addDays(i % 365));
      m->fieldByName("COGNOME").setAsString(QStringLiteral("Paziente %1 Cognome").arg(i));
      m->fieldByName("IMPORTO").setAsCurrency(Currency::fromRaw(qint64(i) * 12345));
      m->post();
    }
    return m;
  }();
  return *d;
}

rpt::ReportObject text(const char* name, const QString& value, double left, double width, rpt::HAlign a = rpt::HAlign::Left) {
  rpt::ReportObject o;
  o.name = QString::fromLatin1(name);
  o.text = value;
  o.left = left;
  o.width = width;
  o.height = kRow;
  o.halign = a;
  return o;
}

void buildTemplate(rpt::Report& r) {
  rpt::Template& t = r.Model();
  // The left margin stays at its default of 10 mm, so an object at left 20 prints 30 mm from the
  // sheet's edge, the figure the bare loop uses.
  t.page.top = t.page.bottom = 10;
  rpt::Band header{rpt::BandType::PageHeader, "PageHeader1", kHeader, {}, false, {}};
  header.objects.push_back(text("Titolo", "Elenco fatture - pagina [PAGE#]", 0, 190));
  // The summary's SUM refers to this band by its name, and "F" must match the name passed to
  // SetDataSet.
  rpt::Band rows{rpt::BandType::MasterData, "MasterData1", kRow, "F", false, {}};
  rows.objects.push_back(text("Num", "[F.NUMERO]", 0, 20));
  rows.objects.push_back(text("Data", "[F.DATA]", 20, 30));
  rows.objects.push_back(text("Cog", "[F.COGNOME]", 50, 90));
  rows.objects.push_back(text("Imp", "[F.IMPORTO]", 150, 40, rpt::HAlign::Right));
  rpt::ReportObject line;
  line.kind = rpt::ObjectKind::Line;
  line.name = "Riga";
  // Placed at the row's full height with no height of its own, the line runs along the bottom edge
  // of the row.
  line.top = kRow;
  line.width = 190;
  line.height = 0;
  line.lineWidth = 0.1;
  rows.objects.push_back(line);
  rpt::Band footer{rpt::BandType::PageFooter, "PageFooter1", kFooter, {}, false, {}};
  footer.objects.push_back(text("Piede", "Lumetra", 0, 190));
  rpt::Band summary{rpt::BandType::ReportSummary, "Summary1", kRow, {}, false, {}};
  summary.objects.push_back(text("Tot", "Totale [SUM(F.IMPORTO, MasterData1)]", 100, 90, rpt::HAlign::Right));
  // The list copies the bands, so their objects must all be added before this point.
  t.bands = {header, rows, footer, summary};
}

void BM_ReportToPdf(benchmark::State& state) {
  rpt::Report r;
  r.SetDataSet("F", &data());
  buildTemplate(r);
  r.PdfAuthor = QStringLiteral("Quor Software");
  const QString file = QStringLiteral("/tmp/lmreport_bench.pdf");
  int pages = 0;
  for (auto _ : state) {
    // A failed prepare skips the export, and either failure ends the run with the report's error
    // text.
    if (!r.PrepareReport() || !r.ExportPdf(file)) state.SkipWithError(r.ErrorText().toUtf8().constData());
    pages = r.PageCount();
  }
  state.counters["pages"] = pages;
  // kIsRate divides the total by the run's time: 20 pages over 10 iterations in 0.5 s give 400
  // pages/s.
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}

// The same texts and lines, placed by hand, into QPdfWriter.
void BM_BarePainterToPdf(benchmark::State& state) {
  ds::MemDataSet& d = data();
  // Must agree with the resolution set on the writer below; at 1200 dpi a millimetre is about
  // 47.24 pixels.
  const double u = 1200 / 25.4;  // device pixels a millimetre
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // With no margins the painter's origin is the sheet's corner, so the coordinates below add the
    // 10 mm themselves.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(1200);
    QPainter p(&pdf);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(10);
    p.setFont(f);
    int page = 1;
    // Top of the next free strip in millimetres, scaled by u only when drawing. pageTop moves it
    // past the header; pageEnd draws at a fixed height and leaves it alone.
    double y = 10;
    auto pageTop = [&] {
      p.drawText(QRectF(10 * u, y * u, 190 * u, kRow * u), Qt::AlignLeft, QStringLiteral("Elenco fatture - pagina %1").arg(page));
      y += kHeader;
    };
    auto pageEnd = [&] {
      p.drawText(QRectF(10 * u, (297 - 10 - kFooter) * u, 190 * u, kRow * u), Qt::AlignLeft, QStringLiteral("Lumetra"));
    };
    pageTop();
    Currency total;
    for (d.first(); !d.eof(); d.next()) {
      // The first row starts at 25 and the fiftieth ends at 275; another would reach 280, past the
      // limit of 277. The footer has to be drawn before newPage, since nothing can be added to the
      // old sheet afterwards.
      if (y + kRow > 297 - 10 - kFooter) {
        pageEnd();
        pdf.newPage();
        ++page;
        y = 10;
        pageTop();
      }
      const Currency amount = d.fieldByName("IMPORTO").asCurrency();
      total += amount;
      p.drawText(QRectF(10 * u, y * u, 20 * u, kRow * u), Qt::AlignLeft, d.fieldByName("NUMERO").asString());
      p.drawText(QRectF(30 * u, y * u, 30 * u, kRow * u), Qt::AlignLeft, d.fieldByName("DATA").asDate().toString("dd/MM/yyyy"));
      p.drawText(QRectF(60 * u, y * u, 90 * u, kRow * u), Qt::AlignLeft, d.fieldByName("COGNOME").asString());
      p.drawText(QRectF(160 * u, y * u, 40 * u, kRow * u), Qt::AlignRight, amount.toString(2, true));
      p.setPen(QPen(Qt::black, 0.1 * u));
      p.drawLine(QPointF(10 * u, (y + kRow) * u), QPointF(200 * u, (y + kRow) * u));
      y += kRow;
    }
    // Needs no page check: the 45 rows of page 20 end at 250 mm, well above the footer at 267.
    p.drawText(QRectF(110 * u, y * u, 90 * u, kRow * u), Qt::AlignRight, QStringLiteral("Totale ") + total.toString(2, true));
    pageEnd();
    // Finishes the document, so the buffer holds the whole PDF when its size is read.
    p.end();
    benchmark::DoNotOptimize(buffer.data().size());
  }
}

}  // namespace

BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterToPdf)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt picks its platform while QApplication is constructed, so the default has to be set before
  // that; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // A benchmark filter can leave one of the two out, and then there is no ratio to print. The 20
  // is the page count that follows from the constants, not one read from the run.
  if (times.best.size() == 2 && times.best["BM_BarePainterToPdf"] > 0)
    std::printf("report / bare QPainter = %.2f (goal <= 1.5); report: %.1f pages/s\n",
                times.best["BM_ReportToPdf"] / times.best["BM_BarePainterToPdf"], 20 / times.best["BM_ReportToPdf"]);
  benchmark::Shutdown();
  return 0;
}

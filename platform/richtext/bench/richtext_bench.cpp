// A clinical diary of about 1 MB of RTF (dated paragraphs with styles, a
// bulleted list, a table and a picture) read into a QTextDocument and written
// back, against QTextDocument taking and giving the same content as HTML.
// Prints both ratios at the end (goal: at most 1.5 each way).
//
// On a busy machine: --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
// (the ratios are those of the best runs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <cstdio>
#include <map>

#include "RichText.h"

namespace {

// Paragraphs are added until the text passes a million bytes, with variants chosen by remainders
// of i, so each run builds the same diary. Every piece switches off the bold, colour or font it
// switched on, because the next paragraph starts from the state it inherits.
QByteArray diaryRtf() {
  QByteArray r =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1040{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
      "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fswiss\\fcharset0 Arial;}}\r\n"
      "{\\colortbl ;\\red0\\green0\\blue128;\\red192\\green0\\blue0;\\red255\\green255\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\sa60\\f0\\fs20 ";
  int i = 0;
  // Captures i by reference, so the date follows the loop. Months have 28 days and years 336,
  // which keeps every date valid: i = 400 gives 09/03/2011.
  const auto day = [&i] {
    return QByteArray::number(1 + i % 28).rightJustified(2, '0') + '/' +
           QByteArray::number(1 + (i / 28) % 12).rightJustified(2, '0') + '/' + QByteArray::number(2010 + i / 336);
  };
  for (; r.size() < 1000000; ++i) {
    if (i == 2000) {  // the picture and the table, half way
      QImage img(320, 200, QImage::Format_RGB32);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
      QByteArray png;
      QBuffer buf(&png);
      buf.open(QIODevice::WriteOnly);
      img.save(&buf, "PNG");
      // The goal sizes are in twips, 15 to a pixel: 320 x 15 = 4800 and 200 x 15 = 3000, so the
      // picture is shown at its own size.
      r += "{\\pict\\pngblip\\picw320\\pich200\\picwgoal4800\\pichgoal3000\r\n" + png.toHex() + "}\\par\r\n";
      for (int row = 0; row < 30; ++row)
        r += "\\trowd\\trgaph108\\trleft0\\cellx1800\\cellx3600\\cellx9000\r\n\\pard\\intbl " + day() + "\\cell " +
             QByteArray::number(11 + row % 38) + "\\cell Otturazione in composito, \\b classe " +
             QByteArray::number(1 + row % 5) + "\\b0\\cell\\row\r\n";
      // Clears \intbl, which would otherwise keep the paragraphs that follow inside the table.
      r += "\\pard\\sa60 ";
    }
    r += "\\cf1\\b " + day() + "\\b0\\cf0\\tab ROS\\tab Controllo periodico: \\i detartrasi\\i0  e lucidatura; ";
    if (i % 7 == 0) r += "rilevata carie su 1.6, programmata l'otturazione pi\\'f9 avanti; ";
    if (i % 10 == 0) r += "{\\highlight3 allergia alla penicillina} segnalata dal paziente; ";
    if (i % 13 == 0) r += "\\f2\\fs24\\cf2 nota urgente per il medico curante\\f0\\fs20\\cf0 ; ";
    r += "paziente collaborante, igiene domiciliare da migliorare. Prossimo richiamo tra sei mesi.\\par\r\n";
    if (i % 50 == 0)
      r += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 spazzolino "
           "morbido\\par\r\n{\\pntext\\f1\\'B7\\tab}filo interdentale\\par\r\n\\pard\\sa60 ";
  }
  return r + "}\r\n";
}

// Built on the first call and then shared, so the timed loops read a ready buffer.
const QByteArray& rtf() {
  static const QByteArray r = diaryRtf();
  return r;
}

const QString& html() {
  // Made from the RTF by the reader being measured, so both sides of each ratio work on the same
  // content.
  static const QString h = [] {
    QTextDocument doc;
    richtext::ReadRtf(rtf(), &doc);
    return doc.toHtml();
  }();
  return h;
}

void BM_ReadRtf(benchmark::State& state) {
  // The document is created and destroyed inside the loop; BM_SetHtml does the same, so the ratio
  // compares like with like.
  for (auto _ : state) {
    QTextDocument doc;
    richtext::ReadRtf(rtf(), &doc);
    benchmark::DoNotOptimize(doc.characterCount());
  }
  state.SetBytesProcessed(state.iterations() * rtf().size());
}

void BM_SetHtml(benchmark::State& state) {
  for (auto _ : state) {
    QTextDocument doc;
    doc.setHtml(html());
    benchmark::DoNotOptimize(doc.characterCount());
  }
}

void BM_WriteRtf(benchmark::State& state) {
  // Filled before the loop, so reading is not part of the measured time; BM_ToHtml does the same.
  QTextDocument doc;
  richtext::ReadRtf(rtf(), &doc);
  for (auto _ : state) benchmark::DoNotOptimize(richtext::WriteRtf(&doc).size());
}

void BM_ToHtml(benchmark::State& state) {
  QTextDocument doc;
  richtext::ReadRtf(rtf(), &doc);
  for (auto _ : state) benchmark::DoNotOptimize(doc.toHtml().size());
}

// The best time per iteration of each benchmark over its runs.
class BestTimes : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> best;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Repetitions also report aggregates such as mean and median, which are no single run and
      // must not enter the minimum.
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const double t = r.real_accumulated_time / double(r.iterations);
      double& b = best[r.run_name.function_name];
      // operator[] inserts 0 for a new name, so 0 means no time yet.
      if (b == 0 || t < b) b = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which picks the platform plugin; a value already
  // in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // These calls also build both static inputs before any benchmark runs, so no timed loop pays for
  // them.
  std::printf("diary: %lld bytes of RTF, %lld characters of HTML\n", qlonglong(rtf().size()), qlonglong(html().size()));
  benchmark::Initialize(&argc, argv);
  BestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  const auto ratio = [&](const char* a, const char* b) {
    return times.best[b] > 0 ? times.best[a] / times.best[b] : 0.0;
  };
  // A filter on the command line can leave some of the four out. The size has to be tested before
  // ratio() is called, as its lookups insert missing names.
  if (times.best.size() == 4)
    std::printf("read RTF / setHtml = %.2f, write RTF / toHtml = %.2f (goal <= 1.5 each)\n",
                ratio("BM_ReadRtf", "BM_SetHtml"), ratio("BM_WriteRtf", "BM_ToHtml"));
  benchmark::Shutdown();
  return 0;
}

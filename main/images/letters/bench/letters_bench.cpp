// "Mini Word" opened on a letter of about 1 MB of RTF and saved back, against
// platform/richtext reading and writing the same text (goal: at most 1.2x).
// QT_QPA_PLATFORM=offscreen; on a busy machine --benchmark_repetitions=6.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

#include "RichMainForm.h"
#include "RichText.h"

namespace {

const QByteArray& letter() {
  static const QByteArray r = [] {
    QByteArray t = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}{\\f1\\fswiss Arial;}}"
                   "{\\colortbl ;\\red0\\green0\\blue128;}\\pard\\f0\\fs20 ";
    for (int i = 0; t.size() < 1000000; ++i)
      t += "\\b Gentile [\"Cognome\"] [\"Nome\"]\\b0 , le ricordiamo l'appuntamento del [DATE]. "
           "\\i Cordiali saluti\\i0 , \\cf1 lo studio\\cf0 .\\par\r\n" +
           QByteArray(i % 9 == 0 ? "\\qc\\f1\\fs28 Intestazione\\par\\ql\\f0\\fs20 " : "");
    return t + "}";
  }();
  return r;
}

void EditorOpenAndSave(benchmark::State& state) {
  for (auto _ : state) {
    TRichMainForm form;
    form.LoadRtf(letter());
    benchmark::DoNotOptimize(form.SaveRtf());
  }
}
BENCHMARK(EditorOpenAndSave)->Unit(benchmark::kMillisecond);

void ReadAndWriteRtf(benchmark::State& state) {
  for (auto _ : state) {
    QTextDocument doc;
    richtext::ReadRtf(letter(), &doc);
    benchmark::DoNotOptimize(richtext::WriteRtf(&doc));
  }
}
BENCHMARK(ReadAndWriteRtf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

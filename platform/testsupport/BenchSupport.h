#pragma once
// Header-only helpers of the benchmark programs (Google Benchmark) and the
// libFuzzer targets. Include them with this folder on the include path.
#include <QGuiApplication>
#include <map>
#include <string>
#include <vector>

// Fuzz targets (LM_FUZZ_TARGET) do not link the benchmark library, whose header
// alone already needs it.
#if !defined(LM_FUZZ_TARGET) && __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

namespace lmbench {

// The console reporter that also keeps the best time per iteration (seconds)
// of each benchmark over its runs, for the ratios a benchmark prints at the end.
class BestTimes : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> best;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const double t = r.real_accumulated_time / double(r.iterations);
      double& b = best[r.run_name.function_name];
      if (b == 0 || t < b) b = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace lmbench
#endif

namespace lmfuzz {

// The application object a fuzz target needs for fonts and documents, made once.
inline QGuiApplication* app(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QGuiApplication a(argc, argv);
  return &a;
}

}  // namespace lmfuzz

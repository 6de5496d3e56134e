#pragma once
// Read by the generated files that compile benchmark files into their folder's
// program (cmake/Lumetra.cmake, lm_bench_programs), before each file: a file's
// benchmarks are kept aside under its name and registered only when the program
// runs as that file's program (cmake/lm_bench_main.cpp), and its main() is
// renamed to lm_bench_main_<file>.
#include <benchmark/benchmark.h>

namespace lm_bench {

// The benchmark file's main, under its name.
struct Program {
  Program(const char* name, int (*main)(int, char**));
  Program(const char* name, int (*main)());
};

// A benchmark of the file named `program`, registered when that file's program runs.
benchmark::internal::Benchmark* add(const char* program, benchmark::internal::Benchmark* b);

}  // namespace lm_bench

#undef BENCHMARK
#define BENCHMARK(...)                          \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) =      \
      ::lm_bench::add(LM_BENCH_PROGRAM,         \
                      new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))
#define LM_BENCH_MAIN(name) static const ::lm_bench::Program lm_bench_program_##name(#name, &lm_bench_main_##name);

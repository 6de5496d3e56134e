// main() of a folder's benchmark program (cmake/Lumetra.cmake, lm_bench_programs).
// The program holds the benchmark files of its folder, each with its own main()
// and benchmarks; it runs as one of them, chosen by the name it was started by
// (build/bin/<file> is a link to the program) or by its first argument:
//   build/bin/orto_bench --benchmark_filter=...
//   build/bin/ortho_benches orto_bench --benchmark_filter=...
// Only that file's benchmarks are registered, so names two files share stay apart.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lm_bench.h"

namespace {

struct File {
  std::function<int(int, char**)> main;
  std::vector<benchmark::internal::Benchmark*> benchmarks;
};

// Filled while the program's static objects are made.
std::map<std::string, File>& files() {
  static std::map<std::string, File> all;
  return all;
}

std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

namespace lm_bench {

Program::Program(const char* name, int (*main)(int, char**)) { files()[name].main = main; }

Program::Program(const char* name, int (*main)()) {
  files()[name].main = [main](int, char**) { return main(); };
}

benchmark::internal::Benchmark* add(const char* program, benchmark::internal::Benchmark* b) {
  files()[program].benchmarks.push_back(b);
  return b;
}

}  // namespace lm_bench

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  auto it = files().find(baseName(argv[0]));
  if (it == files().end() && argc > 1) {
    it = files().find(argv[1]);
    if (it != files().end()) args.erase(args.begin() + 1);
  }
  if (it == files().end() || !it->second.main) {
    std::fprintf(stderr, "usage: %s PROGRAM [benchmark options]\nprograms:\n", argv[0]);
    for (const auto& [name, file] : files()) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  for (auto* b : it->second.benchmarks) benchmark::internal::RegisterBenchmarkInternal(b);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  return it->second.main(n, args.data());
}

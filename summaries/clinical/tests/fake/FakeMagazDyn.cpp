// A stock library for the tests: each entry appends one line with its arguments to the
// file named by LM_FAKE_MAGAZ_LOG. ScaricoDaTerapia fails (throws) for the treatment
// "ERR", as a library that refuses a call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
FILE* logFile() {
  const char* path = std::getenv("LM_FAKE_MAGAZ_LOG");
  return path ? std::fopen(path, "a") : nullptr;
}
}  // namespace

#define LM_EXPORT __attribute__((visibility("default")))

extern "C" {
LM_EXPORT void ApriConfig(unsigned long long handle) {
  if (FILE* f = logFile()) {
    std::fprintf(f, "ApriConfig %s\n", handle ? "handle" : "0");
    std::fclose(f);
  }
}
LM_EXPORT void ScaricoDaTerapia(const char* paziente, const char* terapia, const char* operatore, int fase) {
  if (std::strcmp(terapia, "ERR") == 0) throw std::runtime_error("Prodotto non trovato in magazzino");
  if (FILE* f = logFile()) {
    std::fprintf(f, "ScaricoDaTerapia %s|%s|%s|%d\n", paziente, terapia, operatore ? operatore : "(null)", fase);
    std::fclose(f);
  }
}
LM_EXPORT void ChiudiConfig() {
  if (FILE* f = logFile()) {
    std::fprintf(f, "ChiudiConfig\n");
    std::fclose(f);
  }
}
}

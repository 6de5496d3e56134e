// Stand-in for the conversion module in the connection helpers' tests: built
// twice by CMake, with the entry the helpers look for and without it. The entry
// calls back into the test through a function address the test puts in the
// environment, so each test decides what "converting" does.
#include <cstdint>
#include <cstdlib>

#ifdef LM_WITH_ENTRY
extern "C" __attribute__((visibility("default"))) void ModificaVersioneFile(void* stmt) {
  using Callback = void (*)(void*);
  const char* address = std::getenv("LM_FAKE_CONVERT");
  if (!address) return;
  auto callback = reinterpret_cast<Callback>(static_cast<std::uintptr_t>(std::strtoull(address, nullptr, 16)));
  callback(stmt);
}
#else
extern "C" __attribute__((visibility("default"))) void AltraFunzione() {}
#endif

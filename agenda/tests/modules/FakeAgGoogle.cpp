// A stand-in of the calendar library for the tests: Sincronizza keeps what it was
// given and its close notification; FakeChiudi(tag) closes the "window" as the
// library's would, and returns the close action the caller set.
#include <QString>

#include "AgGoogleLib.h"

namespace {
QString g_open, g_list;
TSincronizzaClose g_close = nullptr;
void* g_owner = nullptr;
}  // namespace

#ifdef LM_WITH_ENTRY
extern "C" void Sincronizza(const char16_t* fileOpen, const char16_t* listaFile, TSincronizzaClose onClose,
                            void* owner) {
  g_open = QString::fromUtf16(fileOpen);
  g_list = QString::fromUtf16(listaFile);
  g_close = onClose;
  g_owner = owner;
}
#endif

extern "C" int FakeChiudi(int tag) {
  int action = 0;
  if (g_close) g_close(g_owner, tag, &action);
  return action;
}

extern "C" const char16_t* FakeArgomenti() {
  static QString both;
  both = g_open + QStringLiteral("\n") + g_list;
  return reinterpret_cast<const char16_t*>(both.utf16());
}

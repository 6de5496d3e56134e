/*
 * Opens the connector library on demand and calls its entries by name. Each call goes through Load
 * first, so a library that cannot be opened throws, while a missing plain entry only gives false.
 */
#include "AgGoogleLib.h"

#include <QLibrary>

#include "Folders.h"
#include "LmError.h"

TAgGoogleLib::TAgGoogleLib() = default;

TAgGoogleLib::~TAgGoogleLib() {
  // QLibrary's own destructor leaves the library loaded, hence the explicit unload.
  if (m_lib) m_lib->unload();
}

QString TAgGoogleLib::FileName() { return settings::programFolder() + QStringLiteral("/libLMAgGoogle.so"); }

void TAgGoogleLib::Load() {
  if (Loaded()) return;
  auto lib = std::make_unique<QLibrary>(FileName());
  if (!lib->load()) throw lm::Error(QStringLiteral("Impossibile aprire libLMAgGoogle.so"));
  // Stored only after a successful load, so a failed attempt is repeated at the next call.
  m_lib = std::move(lib);
}

bool TAgGoogleLib::Loaded() const { return m_lib && m_lib->isLoaded(); }

bool TAgGoogleLib::Call(const char* entry) {
  Load();
  auto f = reinterpret_cast<void (*)()>(m_lib->resolve(entry));
  if (!f) return false;
  f();
  return true;
}

bool TAgGoogleLib::Call(const char* entry, const QString& text) {
  Load();
  auto f = reinterpret_cast<void (*)(const char16_t*)>(m_lib->resolve(entry));
  if (!f) return false;
  const std::u16string s = text.toStdU16String();
  f(s.c_str());
  return true;
}

void TAgGoogleLib::Sincronizza(const QString& fileOpen, const QString& listaFile, TSincronizzaClose onClose,
                               void* owner) {
  Load();
  auto f = reinterpret_cast<TSincronizzaEntry>(m_lib->resolve("Sincronizza"));
  if (!f) throw lm::Error(QStringLiteral("Funzione Sincronizza non trovata in  libLMAgGoogle.so"));
  // Both buffers end with this call; the pointers are not valid afterwards.
  const std::u16string a = fileOpen.toStdU16String(), b = listaFile.toStdU16String();
  f(a.c_str(), b.c_str(), onClose, owner);
}

/*
 * Loads the tablets' server library on demand and forwards typed calls to its entries.
 * LoadRestServerLibrary must succeed first: Entry then resolves names, and each wrapper calls what
 * it gets or returns false. m_handle is the state they share, and Unload puts it back to 0 after
 * stopping the server.
 */
#include "RestServerLibrary.h"

#include "LogFile.h"
#include "OnDemandLibrary.h"
#include "programs/ProgramStarter.h"
#include "Prompter.h"

TRestServerLibrary::TRestServerLibrary(QObject& owner) : QObject(&owner) {
  setObjectName(QStringLiteral("RestServerLibrary"));
}

TRestServerLibrary::~TRestServerLibrary() { Unload(); }

TRestServerLibrary& TRestServerLibrary::Of(QObject& owner) {
  // Only direct children are searched, so an object of the same name deeper in the tree is not
  // taken for this one.
  if (auto* g = owner.findChild<TRestServerLibrary*>(QStringLiteral("RestServerLibrary"), Qt::FindDirectChildrenOnly))
    return *g;
  return *new TRestServerLibrary(owner);
}

int TRestServerLibrary::LoadRestServerLibrary() {
  // Both results are remembered: 1 skips a second load, and -1 skips a second attempt and a second
  // message.
  if (m_handle != 0) return m_handle;
  if (!m_lib) {
    const QByteArray path = programs::LibraryPath(QStringLiteral("LmRestSvr.dll")).toLocal8Bit();
    m_lib = std::make_unique<loader::OnDemandLibrary>(path.constData(), loader::OnDemandLibrary::System);
  }
  if (!m_lib->load()) {
    m_handle = -1;
    WriteLogLine(m_lib->error(), QStringLiteral("messaggi"));
    ui::messageDlg(QStringLiteral("Impossibile caricare LmRestSvr.dll)"), ui::Kind::Information, {ui::Button::Ok},
                   ui::Button::Ok, QStringLiteral("Errore"));
    return m_handle;
  }
  m_handle = 1;
  return m_handle;
}

// The test is "> 0" because a failed load leaves -1, and after Unload() m_lib still exists
// although its code is gone.
void* TRestServerLibrary::Entry(const char* name) { return m_handle > 0 ? m_lib->resolve(name) : nullptr; }

void TRestServerLibrary::Unload() {
  // A running server is stopped before its code goes, also when the general
  // settings unload it: its threads would run on in unmapped code.
  if (auto stop = reinterpret_cast<void (*)()>(Entry("StopServer"))) stop();
  if (m_lib) m_lib->unload();
  // Clearing also a -1 allows a new attempt after a failed load. It comes after the stop, since
  // Entry() finds nothing once the handle is 0.
  m_handle = 0;
}

namespace {
// The pointer is valid only while the string lives unchanged, which covers the call it is passed
// to.
const char16_t* w(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }
}  // namespace

bool TRestServerLibrary::StartServer() {
  auto f = reinterpret_cast<void (*)()>(Entry("StartServer"));
  if (f) f();
  // True says that the entry was found and called, not that the server is running.
  return f != nullptr;
}

bool TRestServerLibrary::StartServerImmagini(int code, const QString& db, const QString& host, const QString& fullName,
                                             const QString& badge, int folder, int image) {
  using F = void (*)(int, const char16_t*, const char16_t*, const char16_t*, const char16_t*, int, int);
  // The types and their order in F must match the library's function, as the lookup compares the
  // name alone.
  auto f = reinterpret_cast<F>(Entry("StartServerImmagini"));
  if (f) f(code, w(db), w(host), w(fullName), w(badge), folder, image);
  return f != nullptr;
}

bool TRestServerLibrary::StartServerAnamnesi(int code, const QString& db, const QString& host, const QString& fullName,
                                             const QString& badge, const QString& sex, const QString& firstName) {
  using F = void (*)(int, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                     const char16_t*);
  auto f = reinterpret_cast<F>(Entry("StartServerAnamnesi"));
  if (f) f(code, w(db), w(host), w(fullName), w(badge), w(sex), w(firstName));
  return f != nullptr;
}

bool TRestServerLibrary::StartServerDoc(int code, const QString& db, const QString& host, const QString& fullName,
                                        const QString& badge, const QString& documents) {
  using F = void (*)(int, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*);
  auto f = reinterpret_cast<F>(Entry("StartServerDoc"));
  if (f) f(code, w(db), w(host), w(fullName), w(badge), w(documents));
  return f != nullptr;
}

bool TRestServerLibrary::CancellaDati(const QString& badge) {
  auto f = reinterpret_cast<void (*)(const char16_t*)>(Entry("CancellaDati"));
  if (f) f(w(badge));
  return f != nullptr;
}

/*
 * Binds the exported function of the external library at the first request and remembers the
 * result, with a mutex guarding the shared state. SistemaTSOperations returns null until a load
 * has succeeded.
 */
#include "SistemaTSLibrary.h"

#include <QLibrary>
#include <QMutex>

#include "ISistemaTS.h"
#include "Prompter.h"
#include "Folders.h"

namespace {
QMutex g_mutex;
std::intptr_t g_state = 0;  // 0 not tried, 1 bound, -1 failed
TGetSistemaTS g_get = nullptr;
}  // namespace

std::intptr_t LoadSistemaTSLibrary() {
  {
    QMutexLocker lock(&g_mutex);
    if (g_state != 0) return g_state;
    auto* lib = new QLibrary(settings::programFolder() + QStringLiteral("/lib") + QString::fromLatin1(kSistemaTSLibrary) +
                             QStringLiteral(".so"));  // kept loaded until the program ends
    if (lib->load()) g_get = reinterpret_cast<TGetSistemaTS>(lib->resolve(kSistemaTSExport));
    g_state = g_get ? 1 : -1;
    if (g_state == 1) return 1;
    delete lib;
  }
  // Shown after the lock is released, since a modal dialog runs an event loop that could call in
  // here again. Later calls return -1 silently until ForgetSistemaTSLibrary.
  ui::messageDlg(QStringLiteral("Impossibile caricare la dll QSSistemTS.dll"), ui::Kind::Error, {ui::Button::Ok},
                 ui::Button::Ok, QStringLiteral("Errore"));
  return -1;
}

ISistemaTS* SistemaTSOperations() {
  QMutexLocker lock(&g_mutex);
  return g_get ? g_get() : nullptr;
}

void ForgetSistemaTSLibrary() {
  QMutexLocker lock(&g_mutex);
  g_state = 0;
  g_get = nullptr;
}

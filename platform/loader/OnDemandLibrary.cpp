#include "OnDemandLibrary.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

namespace loader {

OnDemandLibrary::OnDemandLibrary(const char* file, Origin origin) : m_file(file), m_origin(origin) {}

QString OnDemandLibrary::suiteFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OnDemandLibrary::suiteFolder), &info) || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString OnDemandLibrary::path() const {
  const QString name = QString::fromLocal8Bit(m_file);
  return m_origin == Suite ? suiteFolder() + QLatin1Char('/') + name : name;
}

bool OnDemandLibrary::load() {
  std::lock_guard lock(m_mutex);
  if (!m_tried) {
    m_tried = true;
    // Local: the functions are reached through their addresses only, and the
    // library's names never take the place of the program's own.
    m_handle = dlopen(path().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
      const char* why = dlerror();
      m_error = QStringLiteral("Impossibile caricare la libreria %1: %2")
                    .arg(QString::fromLocal8Bit(m_file), QString::fromLocal8Bit(why ? why : ""));
    }
  }
  return m_handle != nullptr;
}

void OnDemandLibrary::unload() {
  std::lock_guard lock(m_mutex);
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
  m_tried = false;
  m_error.clear();
}

bool OnDemandLibrary::loaded() const {
  std::lock_guard lock(m_mutex);
  return m_handle != nullptr;
}

void* OnDemandLibrary::resolve(const char* symbol) {
  if (!load()) return nullptr;
  std::lock_guard lock(m_mutex);
  void* fn = m_handle ? dlsym(m_handle, symbol) : nullptr;
  if (!fn) {
    m_error = QStringLiteral("La libreria %1 non offre la funzione %2")
                  .arg(QString::fromLocal8Bit(m_file), QString::fromLatin1(symbol));
  }
  return fn;
}

QString OnDemandLibrary::error() const {
  std::lock_guard lock(m_mutex);
  return m_error;
}

bool OnDemandLibrary::isMapped(const char* file) {
  // The process's own map: a library counts under the name it was opened by or
  // under its real file's ("libcurl.so.4" is "libcurl.so.4.8.0" on disk).
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  const QByteArray name(file);
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype slash = line.lastIndexOf('/');
    if (slash >= 0 && line.mid(slash + 1).startsWith(name)) return true;
  }
  return false;
}

}  // namespace loader
